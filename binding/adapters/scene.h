// Scene handles as scripts see them: equality, and the members whose script form differs from the engine's.
#pragma once

#include "binding/runtime/guarded.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_building.h"

#include <functional>
#include <string>
#include <vector>

namespace qv::bind {

// The same node or component of the same scene: one reference cell and one 64-bit reference. Two handles
// without a cell are equal when their references are.
inline bool SameHandle(const SceneHandle &a, const SceneHandle &b) { return a.cell == b.cell && a.ref == b.ref; }

// Scripts see a transform's parent as a node, never as a bare reference.
inline Node GetParent(const Transform &t) { return t.GetParentNode(); }
inline void SetParent(Transform &t, const Node &n) { t.SetParentNode(n); }
inline void ClearParent(Transform &t) { t.SetParentNode(NullNode); }

// Bones as nodes of the object's scene.
inline bool SetBone(Object &o, size_t idx, const Node &node) { return o.SetBoneNode(idx, node); }
inline Node GetBone(const Object &o, size_t idx) { return o.GetBoneNode(idx); }

// Whether mat is one of the live object's own material slots: a script's box on a slot is refused once
// the slots moved (a count change), the object went or its scene did.
inline bool HoldsMaterial(const Object &o, const Material *mat) {
	Scene *scene = o.cell ? o.cell->scene : nullptr;
	if (!scene || !scene->IsValidObjectRef(o.ref))
		return false;
	const size_t count = scene->GetObjectMaterialCount(o.ref);
	if (!count)
		return false;
	const Material *first = &scene->GetObjectMaterial(o.ref, 0);
	return std::less_equal<const Material *>()(first, mat) && std::less<const Material *>()(mat, first + count);
}

// The slot itself when the object holds it; null (an owning copy of the default) for a slot outside its
// materials or a dead object, so no script write reaches the engine's shared default.
inline Material *SlotMaterial(const Object &o, size_t slot_idx) {
	Material &mat = o.GetMaterial(slot_idx);
	return HoldsMaterial(o, &mat) ? &mat : nullptr;
}

// The slot index of the reference, read from the handle alone: a dead node keeps reporting its old slot.
inline uint32_t GetUid(const Node &n) { return n.ref.idx; }
// The handle forms pass the reference only.
inline void RemoveCollision(Node &n, const Collision &c) { n.RemoveCollision(c.ref); }
inline void RemoveScript(Node &n, const Script &s) { n.RemoveScript(s.ref); }
// A copy: the engine's view lives in the scene (or is shared by every orphaned handle).
inline SceneView GetInstanceSceneView(const Node &n) { return n.GetInstanceSceneView(); }

// Scene members that take a node or component pass its reference alone: a handle of another scene is not
// refused, and its reference may name something of this scene.
inline std::vector<Node> GetNodeChildren(const Scene &scene, const Node &node) {
	return scene.GetNodeChildren(node.ref);
}
inline bool IsChildOf(const Scene &scene, const Node &node, const Node &parent) {
	return scene.IsChildOf(node.ref, parent.ref);
}
inline bool IsRoot(const Scene &scene, const Node &node) { return scene.IsRoot(node.ref); }
template <void (Scene::*destroy)(gen_ref)> void DestroyByRef(Scene &scene, const SceneHandle &handle) {
	(scene.*destroy)(handle.ref);
}

// A count a pool cannot hold is refused, as a list's reserve refuses one.
inline void RefuseUnreserved(bool reserved, const char *records) {
	if (!reserved)
		refuse("cannot reserve room for that many %s in Scene", records);
}
inline void ReserveNodes(Scene &scene, size_t count) { RefuseUnreserved(scene.ReserveNodes(count), "nodes"); }
inline void ReserveTransforms(Scene &scene, size_t count) {
	RefuseUnreserved(scene.ReserveTransforms(count), "transforms");
}
inline void ReserveCameras(Scene &scene, size_t count) { RefuseUnreserved(scene.ReserveCameras(count), "cameras"); }
inline void ReserveObjects(Scene &scene, size_t count) { RefuseUnreserved(scene.ReserveObjects(count), "objects"); }
inline void ReserveLights(Scene &scene, size_t count) { RefuseUnreserved(scene.ReserveLights(count), "lights"); }
inline void ReserveScripts(Scene &scene, size_t count) { RefuseUnreserved(scene.ReserveScripts(count), "scripts"); }

inline Node CreateNode(Scene &scene) { return scene.CreateNode(std::string()); }
// Scripts give a transform no parent at creation.
inline Transform CreateTransform(Scene &scene, const Vec3 &T, const Vec3 &R, const Vec3 &S) {
	return scene.CreateTransform(T, R, S, InvalidNodeRef);
}

// The short light forms: diffuse and specular at intensity 1.
inline Light CreateLinearLight(Scene &scene, const Color &diffuse, const Color &specular, float priority,
                               LightShadowType shadow_type, float shadow_bias, const Vec4 &pssm_split) {
	return scene.CreateLinearLight(diffuse, 1.f, specular, 1.f, priority, shadow_type, shadow_bias, pssm_split);
}
inline Light CreatePointLight(Scene &scene, float radius, const Color &diffuse, const Color &specular, float priority,
                              LightShadowType shadow_type, float shadow_bias) {
	return scene.CreatePointLight(radius, diffuse, 1.f, specular, 1.f, priority, shadow_type, shadow_bias);
}
inline Light CreateSpotLight(Scene &scene, float radius, float inner_angle, float outer_angle, const Color &diffuse,
                             const Color &specular, float priority, LightShadowType shadow_type, float shadow_bias,
                             float shadow_near, float shadow_far) {
	return scene.CreateSpotLight(radius, inner_angle, outer_angle, diffuse, 1.f, specular, 1.f, priority, shadow_type,
	                             shadow_bias, shadow_near, shadow_far);
}

// The short linear light node without bias and splits, which the engine's form takes only together.
inline Node CreateLinearLightNode(Scene &scene, const Mat4 &mtx, const Color &diffuse, const Color &specular,
                                  float priority, LightShadowType shadow_type) {
	static const Vec4 pssm_split(10.f, 50.f, 100.f, 500.f);
	return qv::CreateLinearLight(scene, mtx, diffuse, specular, priority, shadow_type, 0.0001f, pssm_split);
}

} // namespace qv::bind
