// The animable properties by target name, object materials by slot name, the node lookup of instance views
// and the bounds of a scene's objects.
#include "engine/scene/scene_animable.h"

#include "engine/scene/component.h"

#include <algorithm>

namespace qv {

namespace {

// Finds animated values by target name and reads or writes them without a clip. The node accessors
// turn the reference into a handle, check that it is valid, then compare the name with a short
// list of literals and pass the call on to the matching component handle. The Vec4 pair goes
// through FindMaterialValue instead, which walks from node to object to material slot to named
// value. The scene accessors need no handle and touch the environment fields directly. Names are
// matched exactly, case included, and a getter and its setter must list the same names. The file
// also holds the material search, the object bounds and the name lookup of a scene view.
constexpr float DefaultFloat = 1.f;

// Each node accessor works through a handle of its own, counted on the scene's cell for the call.
Node NodeOf(const Scene &scene, gen_ref ref) { return Node(scene.GetSceneRefCell(), ref); }

// The named value of a material slot of the node's object; null, silently, when any of them is missing.
Material::Value *FindMaterialValue(const Node &node, const std::string &name) {
	// Left unset until the split succeeds; nothing reads it before the test below has passed.
	size_t slot;
	std::string value_name;
	// The order counts: the split runs only for a valid node, and its two outputs are used only
	// when it returned true.
	if (!node.IsValid() || !SplitMaterialPropertyName(name, slot, value_name))
		return nullptr;
	const Object object = node.GetObject();
	// The range test has to come before GetMaterial. With one material, slot 0 passes and slot 1
	// stops here, since 1 >= 1.
	if (!object.IsValid() || slot >= object.GetMaterialCount())
		return nullptr;
	// Taken by reference, because the pointer handed back must reach the stored value for the Vec4
	// setter to change the material itself.
	auto &values = object.GetMaterial(slot).values;
	// A find and not operator[], so asking for an unknown name does not add an empty value to the
	// material.
	const auto it = values.find(value_name);
	return it == values.end() ? nullptr : &it->second;
}

} // namespace

bool GetAnimableNodePropertyBool(const Scene &scene, gen_ref ref, const std::string &name) {
	const Node node = NodeOf(scene, ref);
	// False stands for a disabled node as well as for an invalid node or another name; a caller
	// who must tell them apart has to check the node first.
	return node.IsValid() && name == "Enable" && node.IsEnabled();
}

void SetAnimableNodePropertyBool(Scene &scene, gen_ref ref, const std::string &name, bool v) {
	Node node = NodeOf(scene, ref);
	if (!node.IsValid() || name != "Enable")
		return;
	if (v)
		node.Enable();
	else
		node.Disable();
}

float GetAnimableNodePropertyFloat(const Scene &scene, gen_ref ref, const std::string &name) {
	const Node node = NodeOf(scene, ref);
	if (!node.IsValid())
		return DefaultFloat;
	if (name == "Light.DiffuseIntensity")
		return node.GetLight().GetDiffuseIntensity();
	if (name == "Light.SpecularIntensity")
		return node.GetLight().GetSpecularIntensity();
	if (name == "Camera.Fov")
		return node.GetCamera().GetFov();
	return DefaultFloat;
}

void SetAnimableNodePropertyFloat(Scene &scene, gen_ref ref, const std::string &name, float v) {
	const Node node = NodeOf(scene, ref);
	if (!node.IsValid())
		return;
	// A field of view written here goes through Camera::SetFov and is clamped on the way, so an
	// animated 0 is stored as 1.7453292e-6.
	if (name == "Light.DiffuseIntensity")
		node.GetLight().SetDiffuseIntensity(v);
	else if (name == "Light.SpecularIntensity")
		node.GetLight().SetSpecularIntensity(v);
	else if (name == "Camera.Fov")
		node.GetCamera().SetFov(v);
}

Vec3 GetAnimableNodePropertyVec3(const Scene &scene, gen_ref ref, const std::string &name) {
	const Node node = NodeOf(scene, ref);
	// Zeros are the fallback for scale too, so a missing node reads as scale 0 and not as 1.
	if (!node.IsValid())
		return Vec3::Zero;
	if (name == "Position")
		return node.GetTransform().GetPos();
	if (name == "Rotation")
		return node.GetTransform().GetRot();
	if (name == "Scale")
		return node.GetTransform().GetScale();
	return Vec3::Zero;
}

void SetAnimableNodePropertyVec3(Scene &scene, gen_ref ref, const std::string &name, const Vec3 &v) {
	const Node node = NodeOf(scene, ref);
	if (!node.IsValid())
		return;
	if (name == "Position")
		node.GetTransform().SetPos(v);
	else if (name == "Rotation")
		node.GetTransform().SetRot(v);
	else if (name == "Scale")
		node.GetTransform().SetScale(v);
}

// A value may hold fewer than four floats (a material file stores any count): the missing ones read 0.
Vec4 GetAnimableNodePropertyVec4(const Scene &scene, gen_ref ref, const std::string &name) {
	// The node handle is a temporary that is gone after this statement; the pointer stays usable
	// because it leads into the object's own material data.
	const Material::Value *value = FindMaterialValue(NodeOf(scene, ref), name);
	if (!value)
		return Vec4::Zero;
	float v[4] = {0.f, 0.f, 0.f, 0.f};
	// Copies at most four floats over the zeros: a value of {0.5, 0.25} gives (0.5, 0.25, 0, 0),
	// and a value of six floats gives its first four.
	std::copy_n(value->value.begin(), std::min<size_t>(value->value.size(), 4), v);
	return {v[0], v[1], v[2], v[3]};
}

void SetAnimableNodePropertyVec4(Scene &scene, gen_ref ref, const std::string &name, const Vec4 &v) {
	if (Material::Value *value = FindMaterialValue(NodeOf(scene, ref), name))
		value->value.assign({v.x, v.y, v.z, v.w});
}

Color GetAnimableNodePropertyColor(const Scene &scene, gen_ref ref, const std::string &name) {
	const Node node = NodeOf(scene, ref);
	if (!node.IsValid())
		return Color::Zero;
	if (name == "Light.Diffuse")
		return node.GetLight().GetDiffuseColor();
	if (name == "Light.Specular")
		return node.GetLight().GetSpecularColor();
	return Color::Zero;
}

void SetAnimableNodePropertyColor(Scene &scene, gen_ref ref, const std::string &name, const Color &v) {
	const Node node = NodeOf(scene, ref);
	if (!node.IsValid())
		return;
	if (name == "Light.Diffuse")
		node.GetLight().SetDiffuseColor(v);
	else if (name == "Light.Specular")
		node.GetLight().SetSpecularColor(v);
}

std::string GetAnimableNodePropertyString(const Scene &scene, gen_ref ref, const std::string &name) {
	const Node node = NodeOf(scene, ref);
	if (!node.IsValid() || name != "Instance.Anim")
		return {};
	const Instance instance = node.GetInstance();
	return instance.IsValid() ? instance.GetOnInstantiateAnim() : std::string();
}

// Only a new name restarts the animation.
void SetAnimableNodePropertyString(Scene &scene, gen_ref ref, const std::string &name, const std::string &v) {
	Node node = NodeOf(scene, ref);
	if (!node.IsValid() || name != "Instance.Anim")
		return;
	Instance instance = node.GetInstance();
	// A clip that writes the same name on every update stops here, so the running animation is not
	// restarted each time.
	if (!instance.IsValid() || instance.GetOnInstantiateAnim() == v)
		return;
	// The name is stored before the start, because the start call takes no name of its own.
	instance.SetOnInstantiateAnim(v);
	node.StartOnInstantiateAnim();
}

float GetAnimableScenePropertyFloat(const Scene &scene, const std::string &name) {
	if (name == "FogNear")
		return scene.environment.fog_near;
	if (name == "FogFar")
		return scene.environment.fog_far;
	return DefaultFloat;
}

void SetAnimableScenePropertyFloat(Scene &scene, const std::string &name, float v) {
	if (name == "FogNear")
		scene.environment.fog_near = v;
	else if (name == "FogFar")
		scene.environment.fog_far = v;
}

Color GetAnimableScenePropertyColor(const Scene &scene, const std::string &name) {
	if (name == "FogColor")
		return scene.environment.fog_color;
	if (name == "AmbientColor")
		return scene.environment.ambient;
	return Color::Zero;
}

void SetAnimableScenePropertyColor(Scene &scene, const std::string &name, const Color &v) {
	if (name == "FogColor")
		scene.environment.fog_color = v;
	else if (name == "AmbientColor")
		scene.environment.ambient = v;
}

// One entry per matching slot, so an object that uses the name in two slots appears twice. The
// pointers lead into the objects' own material vectors: use them before materials are added or
// removed or an object is destroyed.
std::vector<Material *> Scene::GetMaterialsWithName(const std::string &name) {
	std::vector<Material *> out;
	for (uint32_t i = objects.first_used(); i != objects.invalid_index; i = objects.next_used(i)) {
		Object_ &object = objects[i];
		// Names and materials are separate vectors that may differ in length. With three names and
		// two materials only slots 0 and 1 are compared, which keeps both lookups in range.
		const size_t count = std::min(object.material_infos.size(), object.materials.size());
		for (size_t slot = 0; slot < count; ++slot)
			if (object.material_infos[slot].name == name)
				out.push_back(&object.materials[slot]);
	}
	return out;
}

bool Scene::GetMinMax(const PipelineResources &resources, MinMax &out) const {
	// Only nodes with an object component contribute; lights, cameras and empty nodes do not widen
	// the bounds.
	return GetNodesMinMax(GetNodesWithComponent(NCI_Object), resources, out);
}

// The scene's own name getter warns for a stale entry and names it "".
Node SceneView::GetNode(const Scene &scene, const std::string &name) const {
	// A linear search in the order of the view's nodes: when several share the name, the first one
	// wins.
	for (const gen_ref ref : nodes)
		if (scene.GetNodeName(ref) == name)
			return NodeOf(scene, ref);
	// No match gives a default-made handle, which the caller should test with IsValid.
	return {};
}

} // namespace qv
