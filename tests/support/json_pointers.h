// Every place in a JSON document, for tables that replace each value of a fixture in turn.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace qv_test {

// The pointer of the value and of every member and element below it, the value's own first.
inline void CollectJsonPointers(const nlohmann::json &value, const nlohmann::json::json_pointer &at,
                                std::vector<nlohmann::json::json_pointer> &out) {
	out.push_back(at);
	if (value.is_object())
		for (const auto &[key, member] : value.items())
			CollectJsonPointers(member, at / key, out);
	else if (value.is_array())
		for (size_t i = 0; i < value.size(); ++i)
			CollectJsonPointers(value[i], at / i, out);
}

} // namespace qv_test
