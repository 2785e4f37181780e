// Component handles: a scene handle naming one record of a component pool. A handle stays safe after its
// record (stale) or its scene (orphaned) is gone: its members then warn and return neutral values.
#pragma once

#include "engine/render/resource_ref.h"
#include "engine/scene/scene_anim.h"
#include "engine/scene/node.h"
#include "foundation/math/color.h"
#include "foundation/math/mat4.h"
#include "foundation/math/minmax.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace qv {

struct PipelineResources;

// Local position, Euler rotation (radians, RO_YXZ) and scale of a transform.
struct TransformTRS {
	Vec3 pos{0.f, 0.f, 0.f};
	Vec3 rot{0.f, 0.f, 0.f};
	Vec3 scl{1.f, 1.f, 1.f};
};

struct CameraZRange {
	float znear{0.01f};
	float zfar{1000.f};
};

enum LightType : int32_t { LT_Point = 0, LT_Spot = 1, LT_Linear = 2 };
enum LightShadowType : int32_t { LST_None = 0, LST_Map = 1 };
enum RigidBodyType : uint8_t { RBT_Dynamic = 0, RBT_Kinematic = 1, RBT_Static = 2 };
// The convex-mesh creator stores 6, which has no name.
enum CollisionType : uint8_t { CT_Sphere = 0, CT_Cube = 1, CT_Cone = 2, CT_Capsule = 3, CT_Cylinder = 4, CT_Mesh = 5 };

// A named parameter of a script component: 0 none, 1 integer, 2 float, 3 string, 4 bool. The zero parameter
// (type 0, value 0, empty string) stands for its absence.
struct ScriptParam {
	int32_t type = 0;
	union {
		bool bv;
		int32_t iv = 0;
		float fv;
	};
	std::string sv;
};

// The two warnings of a component kind: used through an orphaned handle, used with a stale reference.
struct ComponentWarnings {
	const char *orphaned;
	const char *stale;
};

inline constexpr ComponentWarnings TransformWarnings{"Orphaned transform component", "Invalid transform component"};
inline constexpr ComponentWarnings CameraWarnings{"Orphaned camera component", "Invalid camera component"};
inline constexpr ComponentWarnings ObjectWarnings{"Orphaned object component", "Invalid object component"};
inline constexpr ComponentWarnings LightWarnings{"Orphaned light component", "Invalid light component"};
inline constexpr ComponentWarnings RigidBodyWarnings{"Orphaned rigidBody component", "Invalid rigid body"};
inline constexpr ComponentWarnings CollisionWarnings{"Orphaned collision component", "Invalid collision"};
inline constexpr ComponentWarnings ScriptWarnings{"Orphaned script component", "Invalid script"};
inline constexpr ComponentWarnings InstanceWarnings{"Orphaned instance component", "Invalid instance"};

// The handle's scene, or the orphaned warning and null.
Scene *SceneOrWarn(const SceneHandle &handle, const ComponentWarnings &warnings);

// call(scene) for a handle with a scene, else the orphaned warning and the fallback.
template <typename R, typename F>
R WithScene(const SceneHandle &handle, const ComponentWarnings &warnings, const R &fallback, F &&call) {
	Scene *scene = SceneOrWarn(handle, warnings);
	return scene ? call(*scene) : fallback;
}
template <typename F> void WithScene(const SceneHandle &handle, const ComponentWarnings &warnings, F &&call) {
	if (Scene *scene = SceneOrWarn(handle, warnings))
		call(*scene);
}

// Handle members that are their scene member on the handle's reference, after the orphan test.
template <typename R>
R ForwardGet(const SceneHandle &handle, const ComponentWarnings &warnings, const R &fallback,
             R (Scene::*get)(gen_ref) const) {
	Scene *scene = SceneOrWarn(handle, warnings);
	return scene ? (scene->*get)(handle.ref) : fallback;
}
template <typename A, typename V>
void ForwardSet(const SceneHandle &handle, const ComponentWarnings &warnings, void (Scene::*set)(gen_ref, A),
                V &&value) {
	if (Scene *scene = SceneOrWarn(handle, warnings))
		(scene->*set)(handle.ref, std::forward<V>(value));
}

struct Transform : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr Transform() = default;

	// Live cell, live scene and a live reference; never logs.
	bool IsValid() const;

	Vec3 GetPos() const;
	void SetPos(const Vec3 &pos);
	Vec3 GetRot() const;
	void SetRot(const Vec3 &rot);
	Vec3 GetScale() const;
	void SetScale(const Vec3 &scale);
	TransformTRS GetTRS() const;
	void SetTRS(const TransformTRS &trs);
	// Two reads (or writes), each tested and reported on its own.
	void GetPosRot(Vec3 &pos, Vec3 &rot) const;
	void SetPosRot(const Vec3 &pos, const Vec3 &rot);

	gen_ref GetParent() const;
	void SetParent(gen_ref parent);
	Node GetParentNode() const;
	void SetParentNode(const Node &node);

	void SetLocal(const Mat4 &local);
	void SetWorld(const Mat4 &world);
	// The stored world matrix of the handle's slot; only the slot index is tested.
	Mat4 GetWorld() const;
};

// Every member but IsValid tests the handle's scene, then forwards to the scene member.
struct Camera : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr Camera() = default;
	bool IsValid() const;

	float GetZNear() const;
	void SetZNear(float znear);
	float GetZFar() const;
	void SetZFar(float zfar);
	CameraZRange GetZRange() const;
	void SetZRange(CameraZRange range);
	float GetFov() const;
	void SetFov(float fov);
	bool GetIsOrthographic() const;
	void SetIsOrthographic(bool ortho); // silent for a stale reference
	float GetSize() const;
	void SetSize(float size);
	tVec2<float> GetCenterOffset() const;
	void SetCenterOffset(const tVec2<float> &offset);
};

// Every member but IsValid tests the handle's scene, then forwards to the scene member.
struct Object : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr Object() = default;
	bool IsValid() const;

	ModelRef GetModelRef() const;
	void SetModelRef(ModelRef model);
	void ClearModelRef();
	Material &GetMaterial(size_t slot_idx) const;
	void SetMaterial(size_t slot_idx, Material mat);
	Material *GetMaterial(const std::string &name) const;
	std::string GetMaterialName(size_t slot_idx) const;
	void SetMaterialName(size_t slot_idx, const std::string &name);
	size_t GetMaterialCount() const;
	void SetMaterialCount(size_t count);
	size_t GetBoneCount() const;
	void SetBoneCount(size_t count);
	bool SetBone(size_t idx, gen_ref node);
	gen_ref GetBone(size_t idx) const; // silent for a stale object
	// Always on this handle's cell; the invalid reference on any failure.
	Node GetBoneNode(size_t idx) const;
	bool SetBoneNode(size_t idx, const Node &node);
	bool GetMinMax(const PipelineResources &resources, MinMax &out) const;
};

// Every member but IsValid tests the handle's scene, then forwards to the scene member.
struct Light : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr Light() = default;
	bool IsValid() const;

	LightType GetType() const;
	void SetType(LightType type);
	LightShadowType GetShadowType() const;
	void SetShadowType(LightShadowType shadow_type);
	Color GetDiffuseColor() const;
	void SetDiffuseColor(const Color &color);
	float GetDiffuseIntensity() const;
	void SetDiffuseIntensity(float intensity);
	Color GetSpecularColor() const;
	void SetSpecularColor(const Color &color);
	float GetSpecularIntensity() const;
	void SetSpecularIntensity(float intensity);
	float GetRadius() const;
	void SetRadius(float radius);
	float GetInnerAngle() const;
	void SetInnerAngle(float angle);
	float GetOuterAngle() const;
	void SetOuterAngle(float angle);
	Vec4 GetPSSMSplit() const;
	void SetPSSMSplit(const Vec4 &split);
	float GetPriority() const;
	void SetPriority(float priority);
	float GetShadowBias() const;
	void SetShadowBias(float bias);
	float GetShadowNear() const;
	void SetShadowNear(float shadow_near);
	float GetShadowFar() const;
	void SetShadowFar(float shadow_far);
};

// Every member but IsValid forwards to the scene member, which reports a stale reference.
struct RigidBody : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr RigidBody() = default;
	bool IsValid() const;

	RigidBodyType GetType() const;
	void SetType(RigidBodyType type);
	float GetLinearDamping() const;
	void SetLinearDamping(float damping);
	float GetAngularDamping() const;
	void SetAngularDamping(float damping);
	float GetRestitution() const;
	void SetRestitution(float restitution);
	float GetFriction() const;
	void SetFriction(float friction);
	float GetRollingFriction() const;
	void SetRollingFriction(float rolling_friction);
	bool GetContinuousCollisionDetection() const;
	void SetContinuousCollisionDetection(bool enable);
};

// Every member but IsValid forwards to the scene member, which reports a stale reference.
struct Collision : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr Collision() = default;
	bool IsValid() const;

	CollisionType GetType() const;
	void SetType(CollisionType type);
	// Position and rotation only: a collision has no scale.
	Mat4 GetLocalTransform() const;
	void SetLocalTransform(const Mat4 &m);
	Vec3 GetPosition() const;
	void SetPosition(const Vec3 &pos);
	Vec3 GetRotation() const;
	void SetRotation(const Vec3 &rot);
	float GetMass() const;
	void SetMass(float mass);
	Vec3 GetSize() const;
	void SetSize(const Vec3 &size);
	float GetRadius() const;
	void SetRadius(float radius);
	float GetHeight() const;
	void SetHeight(float height);
	std::string GetCollisionResource() const;
	void SetCollisionResource(const std::string &path);

	// Restitution and friction belong to the rigid body: these read 0 and store nothing, handle or not.
	float GetRestitution() const;
	void SetRestitution(float restitution);
	float GetFriction() const;
	void SetFriction(float friction);
};

// The path of a scene file to load below a host node, and the scene animation to play once it is loaded.
struct Instance : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr Instance() = default;
	bool IsValid() const;

	std::string GetPath() const;
	void SetPath(const std::string &path);
	std::string GetOnInstantiateAnim() const;
	void SetOnInstantiateAnim(const std::string &name);
	void ClearOnInstantiateAnim();
	AnimLoopMode GetOnInstantiateAnimLoopMode() const;
	void SetOnInstantiateAnimLoopMode(AnimLoopMode loop_mode);
	gen_ref GetOnInstantiatePlayAnimRef() const;
};

struct Script : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr Script() = default;
	bool IsValid() const;

	std::string GetPath() const;
	void SetPath(const std::string &path);
	bool HasParam(const std::string &name) const;
	ScriptParam GetParam(const std::string &name) const;
	bool SetParam(const std::string &name, const ScriptParam &param);
};

} // namespace qv
