// The two instances of the script interface, each opened as the global qv, for tests that run every case
// through both; and the Lua helpers those tests use to build physics scenes.
#pragma once

#include "binding/bind_Lua.h"
#include "binding/embedded.h"

#include <lua.hpp>

#include <ostream>

namespace qv_test {

struct Instance {
	const char *name;
	void (*open)(lua_State *L);
};

inline const Instance instances[] = {
    {"module", [](lua_State *L) { luaL_requiref(L, "qv", luaopen_quorvel, 1), lua_pop(L, 1); }},
    {"embedded", [](lua_State *L) { qv_lua_bind_quorvel(L, "qv"); }},
};

inline void PrintTo(const Instance &instance, std::ostream *os) { *os << instance.name; }

// body(name, y, type, collision): a node of the global scene at height y with a rigid body of the type and the
// collision; sphere_collision(radius, mass) and plane_collision() make collisions (the plane a 20 x 1 x 20 box).
inline const char *const body_helpers = R"(
	function body(name, y, type, collision)
		local node = scene:CreateNode(name)
		node:SetTransform(scene:CreateTransform(qv.Vec3(0, y, 0)))
		local rb = scene:CreateRigidBody() rb:SetType(type) node:SetRigidBody(rb)
		node:SetCollision(0, collision)
		return node
	end
	function sphere_collision(radius, mass)
		local c = scene:CreateCollision() c:SetType(qv.CT_Sphere) c:SetRadius(radius) c:SetMass(mass) return c
	end
	function plane_collision()
		local c = scene:CreateCollision() c:SetType(qv.CT_Cube) c:SetSize(qv.Vec3(20, 1, 20)) c:SetMass(0) return c
	end
)";

} // namespace qv_test
