// Node handle members: the orphan test (silent), then the scene member on the node's reference, or the few
// members that read the scene's pools themselves.
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace qv {

namespace {

// call(scene) for a handle with a scene, else the fallback; never logs.
template <typename R, typename F> R OnScene(const Node &node, const R &fallback, F &&call) {
	// R is deduced from the fallback, which is why callers spell out 0u, size_t(0) or
	// std::string(): its type is the type returned.
	Scene *scene = node.scene();
	return scene ? call(*scene) : fallback;
}
template <typename F> void OnScene(const Node &node, F &&call) {
	if (Scene *scene = node.scene())
		call(*scene);
}

// A component handle on the node's cell with the stored reference; no cell when orphaned.
template <typename C> C ComponentOf(const Node &node, gen_ref (Scene::*get)(gen_ref) const) {
	const Scene *scene = node.scene();
	return scene ? C(node.cell, (scene->*get)(node.ref)) : C();
}

} // namespace

// False covers two cases: the scene is gone, or the slot's generation has moved past the one
// stored in ref.
bool Node::IsValid() const { return OnScene(*this, false, [&](Scene &s) { return s.IsValidNodeRef(ref); }); }

std::string Node::GetName() const {
	return OnScene(*this, std::string(), [&](Scene &s) { return s.GetNodeName(ref); });
}
void Node::SetName(const std::string &name) {
	OnScene(*this, [&](Scene &s) { s.SetNodeName(ref, name); });
}
// Zero from an orphaned handle looks like a node with no disabling flag; ask IsEnabled, which
// gives false there.
uint32_t Node::GetFlags() const { return OnScene(*this, 0u, [&](Scene &s) { return s.GetNodeFlags(ref); }); }
void Node::SetFlags(uint32_t flags) {
	OnScene(*this, [&](Scene &s) { s.SetNodeFlags(ref, flags); });
}
void Node::Enable() {
	OnScene(*this, [&](Scene &s) { s.EnableNode(ref); });
}
void Node::Disable() {
	OnScene(*this, [&](Scene &s) { s.DisableNode(ref); });
}

// Read without the scene's getter, which warns for a stale node.
bool Node::IsEnabled() const {
	// The validity test must stay first: it keeps the flags getter, and its warning, away from a
	// stale node.
	return OnScene(*this, false,
	               [&](Scene &s) { return s.IsValidNodeRef(ref) && IsEnabledNodeFlags(s.GetNodeFlags(ref)); });
}
// Ignores NF_InstanceDisabled: a node carrying that flag alone is itself enabled, while IsEnabled
// gives false.
bool Node::IsItselfEnabled() const {
	return OnScene(*this, false,
	               [&](Scene &s) { return s.IsValidNodeRef(ref) && !(s.GetNodeFlags(ref) & NF_Disabled); });
}

// Tests that the stored reference is live, not just set, so a component destroyed while the node
// still refers to it counts as absent. The next four work alike.
bool Node::HasTransform() const {
	return OnScene(*this, false, [&](Scene &s) { return s.IsValidTransformRef(s.GetNodeTransformRef(ref)); });
}
bool Node::HasCamera() const {
	return OnScene(*this, false, [&](Scene &s) { return s.IsValidCameraRef(s.GetNodeCameraRef(ref)); });
}
bool Node::HasObject() const {
	return OnScene(*this, false, [&](Scene &s) { return s.IsValidObjectRef(s.GetNodeObjectRef(ref)); });
}
bool Node::HasLight() const {
	return OnScene(*this, false, [&](Scene &s) { return s.IsValidLightRef(s.GetNodeLightRef(ref)); });
}
bool Node::HasRigidBody() const {
	return OnScene(*this, false, [&](Scene &s) { return s.IsValidRigidBodyRef(s.GetNodeRigidBodyRef(ref)); });
}
// The host entry of a destroyed node stays until the next collection: the node's liveness comes first.
bool Node::HasInstance() const {
	return OnScene(*this, false, [&](Scene &s) {
		return s.IsValidNodeRef(ref) && s.IsValidInstanceRef(s.GetNodeInstanceRef(ref));
	});
}

// A returned handle does not prove that the component exists: without one its reference is not
// live, and from an orphaned node it has no cell either. Test the matching Has member first.
Transform Node::GetTransform() const { return ComponentOf<Transform>(*this, &Scene::GetNodeTransformRef); }
Camera Node::GetCamera() const { return ComponentOf<Camera>(*this, &Scene::GetNodeCameraRef); }
Object Node::GetObject() const { return ComponentOf<Object>(*this, &Scene::GetNodeObjectRef); }
Light Node::GetLight() const { return ComponentOf<Light>(*this, &Scene::GetNodeLightRef); }
RigidBody Node::GetRigidBody() const { return ComponentOf<RigidBody>(*this, &Scene::GetNodeRigidBodyRef); }

// Only the reference is passed on and the handle's cell is dropped, so give a component of this
// node's own scene: slot and generation numbers have no meaning in another scene's pool.
void Node::SetTransform(const Transform &transform) {
	OnScene(*this, [&](Scene &s) { s.SetNodeTransform(ref, transform.ref); });
}
// Removal is the setter with the invalid reference; HasTransform is false afterwards. The other
// component kinds follow the same pattern.
void Node::RemoveTransform() {
	OnScene(*this, [&](Scene &s) { s.SetNodeTransform(ref, InvalidComponentRef); });
}
void Node::SetCamera(const Camera &camera) {
	OnScene(*this, [&](Scene &s) { s.SetNodeCamera(ref, camera.ref); });
}
void Node::RemoveCamera() {
	OnScene(*this, [&](Scene &s) { s.SetNodeCamera(ref, InvalidComponentRef); });
}
void Node::SetObject(const Object &object) {
	OnScene(*this, [&](Scene &s) { s.SetNodeObject(ref, object.ref); });
}
void Node::RemoveObject() {
	OnScene(*this, [&](Scene &s) { s.SetNodeObject(ref, InvalidComponentRef); });
}
void Node::SetLight(const Light &light) {
	OnScene(*this, [&](Scene &s) { s.SetNodeLight(ref, light.ref); });
}
void Node::RemoveLight() {
	OnScene(*this, [&](Scene &s) { s.SetNodeLight(ref, InvalidComponentRef); });
}
void Node::SetRigidBody(const RigidBody &rigid_body) {
	OnScene(*this, [&](Scene &s) { s.SetNodeRigidBody(ref, rigid_body.ref); });
}
void Node::RemoveRigidBody() {
	OnScene(*this, [&](Scene &s) { s.SetNodeRigidBody(ref, InvalidComponentRef); });
}

ViewState Node::ComputeCameraViewState(const tVec2<float> &aspect_ratio) const {
	return OnScene(*this, ViewState{}, [&](Scene &s) { return s.ComputeCameraViewState(ref, aspect_ratio); });
}

size_t Node::GetCollisionCount() const {
	return OnScene(*this, size_t(0), [&](Scene &s) { return s.GetNodeCollisionCount(ref); });
}
Collision Node::GetCollision(size_t i) const {
	return OnScene(*this, Collision(), [&](Scene &s) { return s.GetNodeCollision(ref, i); });
}
void Node::SetCollision(size_t i, const Collision &collision) {
	OnScene(*this, [&](Scene &s) { s.SetNodeCollision(ref, i, collision); });
}
void Node::RemoveCollision(gen_ref collision) {
	OnScene(*this, [&](Scene &s) { s.RemoveNodeCollision(ref, collision); });
}
// In lists handled by RemoveRefListEntry, later entries keep their index: removing 1 from three
// entries leaves a hole and a size of 3, and then removing 2 trims both, leaving a size of 1.
void Node::RemoveCollision(size_t i) {
	OnScene(*this, [&](Scene &s) { s.RemoveNodeCollision(ref, i); });
}

Instance Node::GetInstance() const {
	return OnScene(*this, Instance(), [&](Scene &s) { return s.GetNodeInstance(ref); });
}
void Node::SetInstance(const Instance &instance) {
	OnScene(*this, [&](Scene &s) { s.SetNodeInstance(ref, instance.ref); });
}
bool Node::SetupInstance(const Reader &reader, const ReadProvider &provider, PipelineResources &resources,
                         const PipelineInfo &pipeline, uint32_t flags) {
	// True comes back for an orphaned handle too, so it does not prove that an instance was made;
	// HasInstance tells.
	return OnScene(*this, true, [&](Scene &s) {
		return s.NodeSetupInstance(ref, reader, provider, resources, pipeline, flags, 1);
	});
}
bool Node::SetupInstanceFromFile(PipelineResources &resources, const PipelineInfo &pipeline, uint32_t flags) {
	return OnScene(*this, true,
	               [&](Scene &s) { return s.NodeSetupInstanceFromFile(ref, resources, pipeline, flags, 1); });
}
bool Node::SetupInstanceFromAssets(PipelineResources &resources, const PipelineInfo &pipeline, uint32_t flags) {
	return OnScene(*this, true,
	               [&](Scene &s) { return s.NodeSetupInstanceFromAssets(ref, resources, pipeline, flags, 1); });
}
void Node::DestroyInstance() {
	OnScene(*this, [&](Scene &s) { s.NodeDestroyInstance(ref); });
}
const SceneView &Node::GetInstanceSceneView() const {
	// Static because a reference is returned: the object must outlive the call. OnScene returns by
	// value, so using it here would return a reference to a temporary.
	static const SceneView none;
	const Scene *scene = this->scene();
	return scene ? scene->GetNodeInstanceSceneView(ref) : none;
}
gen_ref Node::GetInstanceSceneAnim(const std::string &name) const {
	return OnScene(*this, InvalidSceneAnimRef,
	               [&](Scene &s) { return s.GetNodeInstanceSceneView(ref).GetSceneAnim(s, name); });
}
void Node::StartOnInstantiateAnim() {
	OnScene(*this, [&](Scene &s) { s.NodeStartOnInstantiateAnim(ref); });
}
void Node::StopOnInstantiateAnim() {
	OnScene(*this, [&](Scene &s) { s.NodeStopOnInstantiateAnim(ref); });
}

size_t Node::GetScriptCount() const {
	return OnScene(*this, size_t(0), [&](Scene &s) { return s.GetNodeScriptCount(ref); });
}
Script Node::GetScript(size_t i) const {
	return OnScene(*this, Script(), [&](Scene &s) { return s.GetNodeScript(ref, i); });
}
void Node::SetScript(size_t i, const Script &script) {
	OnScene(*this, [&](Scene &s) {
		// Unlike SetCollision, this tests the reference, so storing an empty Script cannot clear
		// an entry; RemoveScript does that.
		if (s.IsValidScriptRef(script.ref))
			s.SetNodeScript(ref, i, script);
	});
}
void Node::RemoveScript(gen_ref script) {
	OnScene(*this, [&](Scene &s) { s.RemoveNodeScript(ref, script); });
}
void Node::RemoveScript(size_t i) {
	OnScene(*this, [&](Scene &s) { s.RemoveNodeScript(ref, i); });
}

Mat4 Node::GetWorld() const {
	return OnScene(*this, Mat4::Identity, [&](Scene &s) { return s.GetNodeWorldMatrix(ref); });
}
void Node::SetWorld(const Mat4 &world) {
	OnScene(*this, [&](Scene &s) { s.SetNodeWorldMatrix(ref, world); });
}
Mat4 Node::ComputeWorld() const {
	return OnScene(*this, Mat4::Identity, [&](Scene &s) { return s.ComputeNodeWorldMatrix(ref); });
}

Node Node::IsInstantiatedBy() const {
	return OnScene(*this, Node(), [&](Scene &s) { return Node(cell, s.IsInstantiatedBy(ref)); });
}

bool Node::GetMinMax(const PipelineResources &resources, MinMax &out) const {
	const Scene *scene = this->scene();
	if (!scene)
		return false;
	// An object takes precedence: the nodes of an instance on the same node are not counted, and
	// if the object gives no box the result is false without trying the instance.
	if (HasObject()) {
		if (!GetObject().GetMinMax(resources, out))
			return false;
		// Up to here out holds the model box. With a world matrix that only moves by 5 along x, a
		// box from 0 to 1 becomes 5 to 6.
		out = GetTransform().GetWorld() * out;
		return true;
	}
	// GetNodesMinMax calls back into GetMinMax for each node of the view, so instances within
	// instances are followed too.
	if (HasInstance())
		return GetNodesMinMax(scene->GetNodeInstanceSceneView(ref).GetNodes(*scene), resources, out);
	return false;
}

bool GetNodesMinMax(const std::vector<Node> &nodes, const PipelineResources &resources, MinMax &out) {
	bool any = false;
	for (const Node &node : nodes) {
		// A separate box per node keeps a failed attempt from altering the union so far.
		MinMax box;
		if (!node.GetMinMax(resources, box))
			continue;
		// The first box replaces whatever the caller had in out, which must not enter the union.
		// On x, boxes 0 to 1 and 4 to 6 give 0 to 6.
		out = any ? Union(out, box) : box;
		any = true;
	}
	return any;
}

} // namespace qv
