/*
 * Starts the replaceable assertion handler as one that prints the failure to standard output and
 * then returns.
 */
#include "foundation/assert.h"

#include <cstdio>

namespace qv {

assert_handler trigger_assert = generic_trigger_assert;

void generic_trigger_assert(const char *, int, const char *, const char *condition, const char *message) {
	std::printf("Assertion failed (%s)\n", condition ? condition : "");
	if (message)
		std::printf("\tReason: %s\n", message);
}

} // namespace qv
