// The id of the JSON library's exception that a call raises, for tables of damaged documents.
#pragma once

#include <nlohmann/json.hpp>

namespace qv_test {

// 0 when the call raised nothing.
template <typename F> int JsonExceptionId(F &&call) {
	try {
		call();
	} catch (const nlohmann::json::exception &e) {
		return e.id;
	}
	return 0;
}

} // namespace qv_test
