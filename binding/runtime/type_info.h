// Descriptor of one bound type, as the two type registries of each instance hold it.
#pragma once

#include "binding/runtime/box.h"

#include <cstdint>

namespace qv::bind {

struct TypeInfo {
	uint32_t type_tag;  // CRC-32 of bound_name, fixed when the interface is generated
	const char *c_type; // the engine type's spelling, key of the second registry
	const char *bound_name;
	bool (*check)(lua_State *L, int idx);
	void (*to_c)(lua_State *L, int idx, void *out);
	int (*from_c)(lua_State *L, void *object, OwnershipPolicy policy);
};

} // namespace qv::bind
