// The Lua helpers that tests running every case through both script instances use to build physics scenes; the
// instances themselves are kScriptInstances.
#pragma once

#include "scene_scripts.h"

namespace qv_test {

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
