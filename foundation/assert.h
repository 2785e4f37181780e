// Assertions report through a replaceable handler and execution carries on afterwards.
#pragma once

namespace qv {

typedef void (*assert_handler)(const char *source, int line, const char *function, const char *condition,
                               const char *message);

extern assert_handler trigger_assert; // starts as generic_trigger_assert; a host may assign its own

// Prints "Assertion failed (<condition>)" and, when message is not null, "\tReason: <message>".
void generic_trigger_assert(const char *source, int line, const char *function, const char *condition,
                            const char *message);

} // namespace qv

#define QV_ASSERT(condition, message)                                                                                  \
	do {                                                                                                               \
		if (!(condition))                                                                                              \
			qv::trigger_assert(__FILE__, __LINE__, __func__, #condition, message);                                     \
	} while (0)
