/*
 * Finalizes boxes and compares them by identity.
 */
#include "binding/runtime/box.h"

namespace qv::bind {

int wrapped_Object_gc(lua_State *L) {
	WrappedObject *box = to_box(L, 1);
	if (box && box->deleter) {
		void (*deleter)(void *) = box->deleter;
		void *object = box->object;
		// Both fields are cleared before the deleter runs, so a repeated or nested __gc finds
		// nothing to release.
		box->deleter = nullptr;
		box->object = nullptr;
		deleter(object);
	}
	return 0;
}

int default_eq(lua_State *L) {
	const WrappedObject *a = to_box(L, 1), *b = to_box(L, 2);
	const bool same = a && b && a->type_tag == b->type_tag && a->object == b->object;
	lua_pop(L, 2);
	lua_pushboolean(L, same);
	return 1;
}

} // namespace qv::bind
