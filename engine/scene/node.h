// Node handle: the scene reference cell of the node's scene and the node's reference. A handle stays safe
// to hold after its node (stale) or its whole scene (orphaned) is gone.
#pragma once

#include "engine/render/view_state.h"
#include "foundation/gen_ref.h"
#include "foundation/math/mat4.h"
#include "foundation/math/minmax.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class Scene;

// One per scene, shared by every handle made from it. The scene nulls `scene` when it is destroyed; the cell
// itself goes with its last holder.
struct SceneRefCell {
	Scene *scene = nullptr;
	int32_t count = 0; // the scene and every handle; a plain integer, handles live on the main thread
};

// What every scene handle holds: the cell, counted while held, and a reference into one of the scene's pools.
struct SceneHandle {
	SceneRefCell *cell = nullptr; // null: no scene, holds no count
	gen_ref ref;

	constexpr SceneHandle() = default;
	SceneHandle(SceneRefCell *cell, gen_ref ref) : cell(cell), ref(ref) { acquire(); }
	SceneHandle(const SceneHandle &o) : cell(o.cell), ref(o.ref) { acquire(); }
	SceneHandle &operator=(const SceneHandle &o) {
		SceneHandle copy(o);
		std::swap(cell, copy.cell);
		std::swap(ref, copy.ref);
		return *this;
	}
	~SceneHandle() { release(); }

	// The scene, or null once the handle is orphaned.
	Scene *scene() const { return cell ? cell->scene : nullptr; }

private:
	void acquire() {
		if (cell)
			++cell->count;
	}
	void release() {
		if (cell && --cell->count == 0)
			delete cell;
	}
};

struct Transform;
struct Camera;
struct Object;
struct Light;
struct RigidBody;
struct Collision;
struct Instance;
struct Script;
struct SceneView;
struct Reader;
struct ReadProvider;
struct PipelineResources;
struct PipelineInfo;

// Most members are the scene member of the same subject on the handle's reference: that member reports a
// stale node. An orphaned handle (no cell, or a cell whose scene is gone) calls nothing and logs nothing: it
// gives the neutral value of each member.
struct Node : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr Node() = default;

	// Not orphaned and live; never logs.
	bool IsValid() const;

	std::string GetName() const;
	void SetName(const std::string &name);
	uint32_t GetFlags() const;
	void SetFlags(uint32_t flags);
	void Enable();
	void Disable();
	// Neither disabling flag set, or only NF_Disabled clear; false for a stale node, silently.
	bool IsEnabled() const;
	bool IsItselfEnabled() const;

	// Whether the component of that kind (for instances the host entry) is live; silent.
	bool HasTransform() const;
	bool HasCamera() const;
	bool HasObject() const;
	bool HasLight() const;
	bool HasRigidBody() const;
	bool HasInstance() const;

	// The stored component reference on this scene's cell (the invalid reference for a stale node), silently.
	Transform GetTransform() const;
	Camera GetCamera() const;
	Object GetObject() const;
	Light GetLight() const;
	RigidBody GetRigidBody() const;

	// The setters store the component handle's reference untested, whatever scene it came from.
	void SetTransform(const Transform &transform);
	void RemoveTransform();
	void SetCamera(const Camera &camera);
	void RemoveCamera();
	void SetObject(const Object &object);
	void RemoveObject();
	void SetLight(const Light &light);
	void RemoveLight();
	void SetRigidBody(const RigidBody &rigid_body);
	void RemoveRigidBody();

	// All zeros when orphaned.
	ViewState ComputeCameraViewState(const tVec2<float> &aspect_ratio) const;

	size_t GetCollisionCount() const;
	Collision GetCollision(size_t i) const;
	void SetCollision(size_t i, const Collision &collision);
	void RemoveCollision(gen_ref collision);
	void RemoveCollision(size_t i);

	Instance GetInstance() const;
	void SetInstance(const Instance &instance);
	// At nesting level 1; true when orphaned.
	bool SetupInstance(const Reader &reader, const ReadProvider &provider, PipelineResources &resources,
	                   const PipelineInfo &pipeline, uint32_t flags);
	bool SetupInstanceFromFile(PipelineResources &resources, const PipelineInfo &pipeline, uint32_t flags);
	bool SetupInstanceFromAssets(PipelineResources &resources, const PipelineInfo &pipeline, uint32_t flags);
	void DestroyInstance();
	// An empty view shared by every orphaned handle.
	const SceneView &GetInstanceSceneView() const;
	gen_ref GetInstanceSceneAnim(const std::string &name) const;
	void StartOnInstantiateAnim();
	void StopOnInstantiateAnim();

	size_t GetScriptCount() const;
	Script GetScript(size_t i) const;
	// Only a script live in this node's scene is stored; anything else is dropped without a message.
	void SetScript(size_t i, const Script &script);
	void RemoveScript(gen_ref script);
	void RemoveScript(size_t i);

	// The identity when orphaned.
	Mat4 GetWorld() const;
	void SetWorld(const Mat4 &world);
	Mat4 ComputeWorld() const;

	// The host whose instance created this node, on this scene's cell.
	Node IsInstantiatedBy() const;

	// World-space bounds: the object's model box through the stored world matrix, else the union over the
	// nodes of the node's instance; false when neither gives a box.
	bool GetMinMax(const PipelineResources &resources, MinMax &out) const;
};

// The union of the bounds of the nodes that have one; false, out untouched, when none has.
bool GetNodesMinMax(const std::vector<Node> &nodes, const PipelineResources &resources, MinMax &out);

// No scene and the invalid reference.
inline const Node NullNode{};

} // namespace qv
