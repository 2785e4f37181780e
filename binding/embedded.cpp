/*
 * Copies a box into another Lua state in two steps: the source side yields the object's address,
 * then a protected call in the target builds the new box from it.
 */
#include "binding/embedded.h"

#include "binding/bind_Lua.h"

namespace {

struct CopyFrame {
	const qv::bind::TypeInfo *info;
	void *object;
};

// (frame): the new box. A refused copy raises here, inside the protected call.
int CopyBody(lua_State *L) {
	const auto *frame = static_cast<const CopyFrame *>(lua_touserdata(L, 1));
	return qv::bind::run_guarded(L, frame->info->bound_name,
	                             [&] { return frame->info->from_c(L, frame->object, qv::bind::Copy); });
}

} // namespace

extern "C" int qv_lua_copy_box(lua_State *from, int idx, lua_State *to) {
	const uint32_t tag = qv_lua_get_wrapped_object_type_tag(from, idx);
	const qv::bind::TypeInfo *info = tag ? qv_lua_get_bound_type_info(tag) : nullptr;
	if (!info)
		return 0;
	CopyFrame frame{info, nullptr};
	info->to_c(from, idx, &frame.object);
	if (!frame.object)
		return 0;
	lua_pushcfunction(to, CopyBody);
	// The frame is a local passed by address, which holds because lua_pcall finishes before this
	// function returns.
	lua_pushlightuserdata(to, &frame);
	return lua_pcall(to, 1, 1, 0) == LUA_OK ? 1 : -1;
}
