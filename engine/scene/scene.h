// A scene graph: nodes and their components in generational pools, the environment and canvas, the world
// matrices of every transform, and the animation clips with their playbacks. Nothing outside holds a pointer
// into it: its contents are named by gen_ref and by handles that stay safe after the record or the scene is
// gone. Everything here runs on the main thread.
#pragma once

#include "engine/render/material.h"
#include "engine/render/model_display_list.h"
#include "engine/render/resource_ref.h"
#include "engine/render/view_state.h"
#include "engine/scene/scene_anim.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "foundation/math/color.h"
#include "foundation/math/mat4.h"
#include "foundation/math/minmax.h"
#include "foundation/vector_list.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

struct PipelineInfo;
struct PipelineResources;
struct Reader;
struct Writer;
struct ReadProvider;
struct Handle;
class Scene;
struct SceneAnimPlayer;

enum NodeComponentIdx : int32_t { NCI_Transform = 0, NCI_Camera = 1, NCI_Object = 2, NCI_Light = 3, NCI_RigidBody = 4 };
inline constexpr int NodeComponentCount = 5;

// Node flags; the scene stores every other bit unchanged. A node is enabled when neither of the two
// disabling bits is set.
inline constexpr uint32_t NF_Disabled = 0x1;
inline constexpr uint32_t NF_Instantiated = 0x10000;     // created by an instance setup
inline constexpr uint32_t NF_InstanceDisabled = 0x20000; // disabled through the instance host above it
inline bool IsEnabledNodeFlags(uint32_t flags) { return (flags & (NF_Disabled | NF_InstanceDisabled)) == 0; }

// Stored with a playback; the advance does not read it.
enum Easing : uint8_t {
	E_Linear,
	E_Step,
	E_SmoothStep,
	E_InQuad,
	E_OutQuad,
	E_InOutQuad,
	E_OutInQuad,
	E_InCubic,
	E_OutCubic,
	E_InOutCubic,
	E_OutInCubic,
	E_InQuart,
	E_OutQuart,
	E_InOutQuart,
	E_OutInQuart,
	E_InQuint,
	E_OutQuint,
	E_InOutQuint,
	E_OutInQuint,
	E_InSine,
	E_OutSine,
	E_InOutSine,
	E_OutInSine,
	E_InExpo,
	E_OutExpo,
	E_InOutExpo,
	E_OutInExpo,
	E_InCirc,
	E_OutCirc,
	E_InOutCirc,
	E_OutInCirc,
	E_InElastic,
	E_OutElastic,
	E_InOutElastic,
	E_OutInElastic,
	E_InBack,
	E_OutBack,
	E_InOutBack,
	E_OutInBack,
	E_InBounce,
	E_OutBounce,
	E_InOutBounce,
	E_OutInBounce,
};

// Every invalid reference is the same value, all 64 bits set; each has an address of its own.
inline constexpr gen_ref InvalidNodeRef{};
inline constexpr gen_ref InvalidComponentRef{};
inline constexpr gen_ref InvalidAnimRef{};
inline constexpr gen_ref InvalidSceneAnimRef{};
inline constexpr gen_ref InvalidScenePlayAnimRef{};

using SceneAnimRef = gen_ref;
using ScenePlayAnimRef = gen_ref;

// The largest time: as a playback's start or end, the scene animation's own. Scripts may change it.
extern time_ns UnspecifiedAnimTime;

// What one load created, each list in creation order.
struct SceneView {
	std::vector<gen_ref> nodes;
	std::vector<gen_ref> anims;
	std::vector<gen_ref> scene_anims;

	// The first live scene animation of the list with exactly that name, else the invalid reference.
	gen_ref GetSceneAnim(const Scene &scene, const std::string &name) const;
	// One handle per listed node, none tested.
	std::vector<Node> GetNodes(const Scene &scene) const;
	// The first listed node of that name; a stale entry warns "Invalid node" and counts as unnamed. No cell
	// and the invalid reference when none matches.
	Node GetNode(const Scene &scene, const std::string &name) const;
};

// Filled by the scene loaders; zero-initialised by whoever starts a load.
struct LoadSceneContext {
	int32_t recursion_level = 0;
	SceneView view;
	std::map<uint32_t, gen_ref> node_refs; // node index in the file -> node created for it
};

enum ProbeType : uint8_t { PT_Sphere = 0, PT_Cube = 1 };

struct Probe {
	TextureRef irradiance_map;
	TextureRef radiance_map;
	ProbeType type = PT_Sphere;
	uint8_t parallax = 0;
	TransformTRS trs;
};

// Every parent-child relation of a scene at once: the children of a parent are children[offset, offset + count).
struct NodesChildren {
	struct Block {
		uint32_t count;
		uint32_t offset;
	};
	std::map<gen_ref, Block> parents;
	std::vector<gen_ref> children;

	std::vector<gen_ref> GetChildren(gen_ref parent) const;
};

class Scene {
public:
	struct Canvas {
		bool clear_z = true;
		bool clear_color = true;
		Color color{0.f, 0.f, 0.f, 1.f};
	};

	struct Environment {
		Color ambient{0.f, 0.f, 0.f, 0.f};
		Color fog_color{0.f, 0.f, 0.f, 0.f};
		float fog_near = 0.f;
		float fog_far = 0.f;
		Probe probe;
		TextureRef brdf_map;
	};

	struct Node_ {
		std::string name;
		gen_ref components[NodeComponentCount];
		uint32_t flags = 0;
	};

	struct Transform_ {
		Vec3 pos{0.f, 0.f, 0.f};
		Vec3 rot{0.f, 0.f, 0.f};
		Vec3 scl{1.f, 1.f, 1.f};
		gen_ref parent; // a node, not its transform
	};

	struct Camera_ {
		float znear = 0.01f;
		float zfar = 1000.f;
		float fov = 0.6981317f; // 40 degrees
		bool ortho = false;
		float size = 1.f;
		tVec2<float> center_offset{0.f, 0.f};
	};

	// Material slot i serves the model's display lists of material index i; the names may be fewer or more.
	struct Object_ {
		struct MaterialInfo {
			std::string name;
		};
		ModelRef model;
		std::vector<Material> materials;
		std::vector<MaterialInfo> material_infos;
		std::vector<gen_ref> bones; // the node of each bone, in the model's bone order
	};

	struct Light_ {
		LightType type = LT_Point;
		LightShadowType shadow_type = LST_None;
		Color diffuse{1.f, 1.f, 1.f, 1.f};
		float diffuse_intensity = 1.f;
		Color specular{1.f, 1.f, 1.f, 1.f};
		float specular_intensity = 1.f;
		float radius = 0.f;
		float inner_angle = 0.5235988f; // 30 degrees
		float outer_angle = 0.7853982f; // 45 degrees
		Vec4 pssm_split{10.f, 50.f, 100.f, 200.f};
		float priority = 0.f;
		float shadow_bias = 0.0001f;
		float shadow_near = 0.1f;
		float shadow_far = 100.f;
	};

	// Scalar settings are unit fractions in a byte: q / 255.
	struct RigidBody_ {
		RigidBodyType type = RBT_Dynamic;
		uint8_t linear_damping = 0;
		uint8_t angular_damping = 0;
		uint8_t restitution = 0;
		uint8_t friction = 128;
		uint8_t rolling_friction = 0;
		bool continuous_collision_detection = false;
	};

	struct Collision_ {
		CollisionType type = CT_Sphere;
		float mass = 0.f;
		std::string path;
		Vec3 pos{0.f, 0.f, 0.f};
		Vec3 rot{0.f, 0.f, 0.f};
		Vec3 size{1.f, 1.f, 1.f}; // x the radius, y the height
	};

	struct Script_ {
		std::string path;
		std::map<std::string, ScriptParam> params;
	};

	struct Instance_ {
		std::string name; // path of the instance scene
		std::string anim; // scene animation played at setup; empty: none
		uint8_t loop_mode = ALM_Once;
		gen_ref play_anim_ref;
	};

	// A playback. Speed in sixteenths.
	struct ScenePlayAnim {
		static constexpr uint8_t Paused = 0x1;
		static constexpr uint8_t Managed = 0x2; // an animation player's record: the scene neither advances nor evaluates it

		std::string name;
		SceneBoundAnim bound;
		time_ns t = 0;
		time_ns t_start = 0;
		time_ns t_end = 0;
		int8_t t_scale = 0;
		uint8_t flags = 0;
		uint8_t loop_mode = ALM_Once;
		uint8_t easing = E_Linear;
	};

	Scene();
	~Scene();
	Scene(const Scene &) = delete;
	Scene &operator=(const Scene &) = delete;

	// Empties the scene; the canvas stays. Generations restart, except those of playbacks.
	void Clear();

	// A sphere probe with identity TRS over the two maps, and the BRDF map; the references are not tested.
	void SetProbe(TextureRef irradiance, TextureRef radiance, TextureRef brdf);
	// The stored reference, live or not.
	Node GetCurrentCamera() const;
	void SetCurrentCamera(const Node &camera);

	// The cell every handle of this scene holds; a handle made from it adds its own count.
	SceneRefCell *GetSceneRefCell() const { return cell; }

	// Live tests of the pools.
	bool IsValidNodeRef(gen_ref ref) const { return nodes.is_valid(ref); }
	// The slot's reference at its current generation; invalid_gen_ref for a slot out of range or free.
	gen_ref GetNodeRefOfSlot(uint32_t idx) const {
		return nodes.is_used(idx) && idx < nodes.generations.size() ? gen_ref{idx, nodes.generations[idx]} : invalid_gen_ref;
	}
	bool IsValidTransformRef(gen_ref ref) const { return transforms.is_valid(ref); }
	bool IsValidCameraRef(gen_ref ref) const { return cameras.is_valid(ref); }
	bool IsValidObjectRef(gen_ref ref) const { return objects.is_valid(ref); }
	bool IsValidLightRef(gen_ref ref) const { return lights.is_valid(ref); }
	bool IsValidRigidBodyRef(gen_ref ref) const { return rigid_bodies.is_valid(ref); }
	bool IsValidCollisionRef(gen_ref ref) const { return collisions.is_valid(ref); }
	bool IsValidScriptRef(gen_ref ref) const { return scripts.is_valid(ref); }
	bool IsValidInstanceRef(gen_ref ref) const { return instances.is_valid(ref); }
	bool IsValidAnimRef(gen_ref ref) const { return anims.is_valid(ref); }
	bool IsValidSceneAnimRef(gen_ref ref) const { return scene_anims.is_valid(ref); }

	// Nodes.
	Node CreateNode(std::string name);
	// Stops the animation players that use the node, even for a stale reference; components, children and
	// per-node lists stay.
	void DestroyNode(gen_ref node);
	// Room for count more records in the pool; false, with nothing reserved, for a count the pool cannot hold
	// beside its live records. The other Reserve methods do the same for their pools.
	bool ReserveNodes(size_t count);

	void EnableNode(gen_ref node) { EnableNode_(node, false); }
	void DisableNode(gen_ref node) { DisableNode_(node, false); }
	// from_instance switches NF_InstanceDisabled instead of NF_Disabled; both propagate into instance views.
	void EnableNode_(gen_ref node, bool from_instance) { SwitchNode_(node, from_instance, true); }
	void DisableNode_(gen_ref node, bool from_instance) { SwitchNode_(node, from_instance, false); }

	std::string GetNodeName(gen_ref node) const;
	void SetNodeName(gen_ref node, const std::string &name);
	uint32_t GetNodeFlags(gen_ref node) const;
	void SetNodeFlags(gen_ref node, uint32_t flags);

	// Links to the direct components: getters are silent (invalid for a stale node), setters do not test
	// the component reference.
	gen_ref GetNodeTransformRef(gen_ref node) const { return GetNodeComponentRef(node, NCI_Transform); }
	gen_ref GetNodeCameraRef(gen_ref node) const { return GetNodeComponentRef(node, NCI_Camera); }
	gen_ref GetNodeObjectRef(gen_ref node) const { return GetNodeComponentRef(node, NCI_Object); }
	gen_ref GetNodeLightRef(gen_ref node) const { return GetNodeComponentRef(node, NCI_Light); }
	gen_ref GetNodeRigidBodyRef(gen_ref node) const { return GetNodeComponentRef(node, NCI_RigidBody); }
	void SetNodeTransform(gen_ref node, gen_ref ref) { SetNodeComponent(node, NCI_Transform, ref); }
	void SetNodeCamera(gen_ref node, gen_ref ref) { SetNodeComponent(node, NCI_Camera, ref); }
	void SetNodeObject(gen_ref node, gen_ref ref) { SetNodeComponent(node, NCI_Object, ref); }
	void SetNodeLight(gen_ref node, gen_ref ref) { SetNodeComponent(node, NCI_Light, ref); }
	void SetNodeRigidBody(gen_ref node, gen_ref ref) { SetNodeComponent(node, NCI_RigidBody, ref); }

	// The first live node in slot order with that name; the invalid reference when none.
	Node GetNode(const std::string &name) const;
	// "a/b" is b below the root a, "a:c" is c at the top of the instance a loaded; only the first node of a
	// name is followed.
	Node GetNodeEx(const std::string &path) const;
	gen_ref GetNodeEx_(const std::vector<gen_ref> &candidates, const std::string &path) const;

	// A node without a live transform is a child of the invalid reference only.
	bool IsChildOf(gen_ref node, gen_ref parent) const;
	bool IsRoot(gen_ref node) const { return IsChildOf(node, InvalidNodeRef); }
	std::vector<gen_ref> GetNodeChildRefs(gen_ref parent) const;
	std::vector<Node> GetNodeChildren(gen_ref parent) const;
	NodesChildren BuildNodesChildren() const;

	// Lists in slot order; the first two leave out instantiated nodes. An index above NCI_RigidBody matches
	// nothing.
	std::vector<Node> GetNodes() const;
	std::vector<Node> GetAllNodes() const;
	std::vector<Node> GetNodesWithComponent(NodeComponentIdx idx) const;
	std::vector<Node> GetAllNodesWithComponent(NodeComponentIdx idx) const;
	size_t GetNodeCount() const;
	size_t GetAllNodeCount() const { return nodes.size(); }
	// The host whose instance view lists the node, else the invalid reference.
	gen_ref IsInstantiatedBy(gen_ref node) const;

	// A node's collision list; entries may be holes (the invalid reference).
	size_t GetNodeCollisionCount(gen_ref node) const;
	gen_ref GetNodeCollisionRef(gen_ref node, size_t i) const;
	Collision GetNodeCollision(gen_ref node, size_t i) const;
	// Resizes the list to i + 1 entries and stores the collision at i; an i of 65,536 or more is refused.
	void SetNodeCollision(gen_ref node, size_t i, const Collision &collision);
	// Holes in place of the removed entries, then trailing holes dropped.
	void RemoveNodeCollision(gen_ref node, gen_ref collision);
	void RemoveNodeCollision(gen_ref node, size_t i);

	// Transforms.
	// Also gives the new slot an identity world matrix; the creators with values leave that to the next update.
	Transform CreateTransform();
	Transform CreateTransform(const Vec3 &pos, const Vec3 &rot, const Vec3 &scale, gen_ref parent = InvalidNodeRef);
	Transform CreateTransform(const Mat4 &m, gen_ref parent = InvalidNodeRef);
	void DestroyTransform(gen_ref ref);
	bool ReserveTransforms(size_t count);
	bool ReserveCameras(size_t count);
	bool ReserveObjects(size_t count);
	bool ReserveLights(size_t count);

	Vec3 GetTransformPos(gen_ref ref) const;
	void SetTransformPos(gen_ref ref, const Vec3 &pos);
	Vec3 GetTransformRot(gen_ref ref) const;
	void SetTransformRot(gen_ref ref, const Vec3 &rot);
	Vec3 GetTransformScale(gen_ref ref) const;
	void SetTransformScale(gen_ref ref, const Vec3 &scale);
	TransformTRS GetTransformTRS(gen_ref ref) const;
	void SetTransformTRS(gen_ref ref, const TransformTRS &trs);
	gen_ref GetTransformParent(gen_ref ref) const;
	// Refuses a parent whose ancestors reach this transform ("Cyclical reference detected").
	void SetTransformParent(gen_ref ref, const gen_ref &parent);
	// Set the TRS from a local or a world matrix, and the current world matrix with it.
	void SetTransformLocalMatrix(gen_ref ref, const Mat4 &local);
	void SetTransformWorldMatrix(gen_ref ref, const Mat4 &world);

	// The stored matrices of a transform slot.
	Mat4 GetTransformWorldMatrix(uint32_t slot) const;
	Mat4 GetPreviousTransformWorldMatrix(uint32_t slot) const;
	// Every slot's stored matrix at once, for the renderers; valid until the next update readies them.
	const std::vector<Mat4> &GetWorldMatrices() const { return world; }
	const std::vector<Mat4> &GetPreviousWorldMatrices() const { return previous_world; }

	// Cameras. The creators store their values as given; the setters clamp against the other field's
	// current value so that znear stays at least 0.0001 and zfar at least znear + 0.0001 where they can.
	Camera CreateCamera();
	Camera CreateCamera(float znear, float zfar, float fov);
	Camera CreateOrthographicCamera(float znear, float zfar, float size);
	void DestroyCamera(gen_ref ref);
	float GetCameraZNear(gen_ref ref) const;
	void SetCameraZNear(gen_ref ref, float znear);
	float GetCameraZFar(gen_ref ref) const;
	void SetCameraZFar(gen_ref ref, float zfar);
	// {0.01, 1000} for a stale reference.
	CameraZRange GetCameraZRange(gen_ref ref) const;
	// Clamped against the range given, not the stored one.
	void SetCameraZRange(gen_ref ref, CameraZRange range);
	float GetCameraFov(gen_ref ref) const;
	// Within [0.0001, 179.9999] degrees, in radians.
	void SetCameraFov(gen_ref ref, float fov);
	bool GetCameraIsOrthographic(gen_ref ref) const;
	// Silent for a stale reference.
	void SetCameraIsOrthographic(gen_ref ref, const bool &ortho);
	float GetCameraSize(gen_ref ref) const;
	// 0 becomes 0.0001; a negative size is kept.
	void SetCameraSize(gen_ref ref, float size);
	tVec2<float> GetCameraCenterOffset(gen_ref ref) const;
	void SetCameraCenterOffset(gen_ref ref, const tVec2<float> &offset);

	// Objects. A slot getter hands out a reference into the record (or to the one shared default material):
	// it stays usable until the object's materials are resized or the object is destroyed.
	Object CreateObject();
	Object CreateObject(const ModelRef &model, std::vector<Material> materials);
	void DestroyObject(gen_ref ref);
	ModelRef GetObjectModel(gen_ref ref) const;
	void SetObjectModel(gen_ref ref, const ModelRef &model);
	// Past the last slot, silently, the one shared default material, reset to Material{} first.
	Material &GetObjectMaterial(gen_ref ref, size_t slot_idx);
	// Grows the materials (not the names) to cover the slot; a slot of 65,536 or more is refused.
	void SetObjectMaterial(gen_ref ref, size_t slot_idx, Material mat);
	// The material of the first slot of that name; null when there is none or the slot has no material.
	Material *GetObjectMaterial(gen_ref ref, const std::string &name);
	std::string GetObjectMaterialName(gen_ref ref, size_t slot_idx) const;
	// Grows the names (not the materials) to cover the slot.
	void SetObjectMaterialName(gen_ref ref, size_t slot_idx, const std::string &name);
	size_t GetObjectMaterialCount(gen_ref ref) const;
	// Resizes the names, then the materials; a count above 65,536 is refused.
	void SetObjectMaterialCount(gen_ref ref, size_t count);
	size_t GetObjectBoneCount(gen_ref ref) const;
	// A count above 65,536 is refused.
	void SetObjectBoneCount(gen_ref ref, size_t count);
	bool SetObjectBone(gen_ref ref, size_t idx, gen_ref node);
	// Silent for a stale object.
	gen_ref GetObjectBone(gen_ref ref, size_t idx) const;
	// The union of the model's per-list boxes, in model space; false without a live model or boxes.
	bool GetObjectMinMax(gen_ref ref, const PipelineResources &resources, MinMax &out) const;

	// Lights. The angle and shadow-range setters clamp against the other field's current value so that
	// inner_angle stays at most outer_angle - 0.0001 and shadow_near at most shadow_far - 0.0001 where they
	// can; every setter warns on a stale reference.
	Light CreateLight();
	Light CreatePointLight(float radius, const Color &diffuse, float diffuse_intensity, const Color &specular,
	                       float specular_intensity, float priority, LightShadowType shadow_type, float shadow_bias);
	// The shadow range is clamped, the radius and angles are stored as given.
	Light CreateSpotLight(float radius, float inner_angle, float outer_angle, const Color &diffuse,
	                      float diffuse_intensity, const Color &specular, float specular_intensity, float priority,
	                      LightShadowType shadow_type, float shadow_bias, float shadow_near, float shadow_far);
	Light CreateLinearLight(const Color &diffuse, float diffuse_intensity, const Color &specular,
	                        float specular_intensity, float priority, LightShadowType shadow_type, float shadow_bias,
	                        const Vec4 &pssm_split);
	void DestroyLight(gen_ref ref);
	LightType GetLightType(gen_ref ref) const;
	void SetLightType(gen_ref ref, LightType type);
	LightShadowType GetLightShadowType(gen_ref ref) const;
	void SetLightShadowType(gen_ref ref, LightShadowType shadow_type);
	Color GetLightDiffuseColor(gen_ref ref) const;
	void SetLightDiffuseColor(gen_ref ref, const Color &color);
	float GetLightDiffuseIntensity(gen_ref ref) const;
	void SetLightDiffuseIntensity(gen_ref ref, float intensity);
	Color GetLightSpecularColor(gen_ref ref) const;
	void SetLightSpecularColor(gen_ref ref, const Color &color);
	float GetLightSpecularIntensity(gen_ref ref) const;
	void SetLightSpecularIntensity(gen_ref ref, float intensity);
	float GetLightRadius(gen_ref ref) const;
	void SetLightRadius(gen_ref ref, float radius); // negative and NaN: 0
	float GetLightInnerAngle(gen_ref ref) const;
	void SetLightInnerAngle(gen_ref ref, float angle);
	float GetLightOuterAngle(gen_ref ref) const;
	void SetLightOuterAngle(gen_ref ref, float angle);
	Vec4 GetLightPSSMSplit(gen_ref ref) const;
	void SetLightPSSMSplit(gen_ref ref, const Vec4 &split);
	float GetLightPriority(gen_ref ref) const;
	void SetLightPriority(gen_ref ref, float priority);
	float GetLightShadowBias(gen_ref ref) const;
	void SetLightShadowBias(gen_ref ref, float bias);
	float GetLightShadowNear(gen_ref ref) const;
	void SetLightShadowNear(gen_ref ref, float shadow_near);
	float GetLightShadowFar(gen_ref ref) const;
	void SetLightShadowFar(gen_ref ref, float shadow_far);

	// Rigid bodies. The scalar settings are stored as unit fractions in a byte: clamped to [0, 1] (NaN to 0),
	// in steps of 1/255.
	RigidBody CreateRigidBody();
	void DestroyRigidBody(gen_ref ref);
	RigidBodyType GetRigidBodyType(gen_ref ref) const;
	void SetRigidBodyType(gen_ref ref, RigidBodyType type);
	float GetRigidBodyLinearDamping(gen_ref ref) const;
	void SetRigidBodyLinearDamping(gen_ref ref, float damping);
	float GetRigidBodyAngularDamping(gen_ref ref) const;
	void SetRigidBodyAngularDamping(gen_ref ref, float damping);
	float GetRigidBodyRestitution(gen_ref ref) const;
	void SetRigidBodyRestitution(gen_ref ref, float restitution);
	float GetRigidBodyFriction(gen_ref ref) const; // 0.5 for a stale reference
	void SetRigidBodyFriction(gen_ref ref, float friction);
	float GetRigidBodyRollingFriction(gen_ref ref) const;
	void SetRigidBodyRollingFriction(gen_ref ref, float rolling_friction);
	bool GetRigidBodyContinuousCollisionDetection(gen_ref ref) const;
	void SetRigidBodyContinuousCollisionDetection(gen_ref ref, bool enable);

	// Collisions. The shape creators start from CreateCollision() and set their own fields only.
	Collision CreateCollision();
	Collision CreateSphereCollision(float radius, float mass);
	Collision CreateCubeCollision(float x, float y, float z, float mass);
	Collision CreateConeCollision(float radius, float height, float mass);
	Collision CreateCapsuleCollision(float radius, float height, float mass);
	Collision CreateCylinderCollision(float radius, float height, float mass);
	Collision CreateMeshCollision(const std::string &path, float mass);
	Collision CreateMeshConvexCollision(const std::string &path, float mass); // type 6
	void DestroyCollision(gen_ref ref);
	CollisionType GetCollisionType(gen_ref ref) const;
	void SetCollisionType(gen_ref ref, CollisionType type);
	// Position and rotation (RO_YXZ); the scale of a matrix set is dropped.
	Mat4 GetCollisionLocalTransform(gen_ref ref) const;
	void SetCollisionLocalTransform(gen_ref ref, const Mat4 &m);
	Vec3 GetCollisionPosition(gen_ref ref) const;
	void SetCollisionPosition(gen_ref ref, const Vec3 &pos);
	Vec3 GetCollisionRotation(gen_ref ref) const;
	void SetCollisionRotation(gen_ref ref, const Vec3 &rot);
	float GetCollisionMass(gen_ref ref) const;
	void SetCollisionMass(gen_ref ref, float mass);
	// The size, its x (radius) and its y (height) read -1 for a stale reference.
	Vec3 GetCollisionSize(gen_ref ref) const;
	void SetCollisionSize(gen_ref ref, const Vec3 &size);
	float GetCollisionRadius(gen_ref ref) const;
	void SetCollisionRadius(gen_ref ref, float radius);
	float GetCollisionHeight(gen_ref ref) const;
	void SetCollisionHeight(gen_ref ref, float height);
	std::string GetCollisionResource(gen_ref ref) const;
	void SetCollisionResource(gen_ref ref, const std::string &path);

	// Script components.
	Script CreateScript();
	Script CreateScript(const std::string &path);
	// Lists that name the script keep the stale reference.
	void DestroyScript(gen_ref ref);
	bool ReserveScripts(size_t count);
	std::string GetScriptPath(gen_ref ref) const;
	void SetScriptPath(gen_ref ref, const std::string &path);
	bool ScriptHasParam(gen_ref ref, const std::string &name) const;
	// Inserts the parameter or replaces the one of that name; false for a stale reference.
	bool SetScriptParam(gen_ref ref, const std::string &name, const ScriptParam &param);
	// A copy; the zero parameter when the name is missing (with a warning) or the reference stale.
	ScriptParam GetScriptParam(gen_ref ref, const std::string &name) const;
	// A shared empty map for a stale reference.
	const std::map<std::string, ScriptParam> &GetScriptParams(gen_ref ref) const;
	// Every live script of the pool in slot order, once each, whichever lists hold it.
	std::vector<Script> GetScripts() const;
	std::vector<gen_ref> GetScriptRefs() const;

	// The scene-level and per-node script lists; entries may be holes (the invalid reference). Setting entry
	// i resizes the list to i + 1 entries (i below 65,536); the script handle is not tested.
	size_t GetScriptCount() const { return scene_scripts.size(); }
	void SetScript(size_t slot_idx, const Script &script);
	// Beyond the list: the empty handle (no cell).
	Script GetScript(size_t slot_idx) const;
	size_t GetNodeScriptCount(gen_ref node) const;
	// The empty handle (or the invalid reference) for a dead node, a missing entry or a hole, silently.
	Script GetNodeScript(gen_ref node, size_t idx) const;
	gen_ref GetNodeScriptRef(gen_ref node, size_t idx) const;
	// Every node's script list by node reference, the lists of dead nodes too until they are collected.
	const std::map<gen_ref, std::vector<gen_ref>> &GetNodeScriptLists() const { return node_scripts; }
	void SetNodeScript(gen_ref node, size_t idx, const Script &script);
	// Holes in place of the removed entries, then trailing holes dropped.
	void RemoveNodeScript(gen_ref node, gen_ref script);
	void RemoveNodeScript(gen_ref node, size_t idx);

	// Instance components: a stale reference warns "Invalid instance" and changes nothing.
	Instance CreateInstance();
	Instance CreateInstance(const std::string &path);
	// Touches the pool only: the host's entry goes at the next collection.
	void DestroyInstance(gen_ref ref);
	std::string GetInstancePath(gen_ref ref) const;
	void SetInstancePath(gen_ref ref, const std::string &path);
	std::string GetOnInstantiateAnim(gen_ref ref) const;
	void SetOnInstantiateAnim(gen_ref ref, const std::string &name);
	void ClearOnInstantiateAnim(gen_ref ref);
	AnimLoopMode GetOnInstantiateAnimLoopMode(gen_ref ref) const;
	void SetOnInstantiateAnimLoopMode(gen_ref ref, AnimLoopMode loop_mode);
	ScenePlayAnimRef GetOnInstantiatePlayAnimRef(gen_ref ref) const;

	// Instance hosts. A node hosts at most one instance; neither reference is tested when it is recorded, and
	// the invalid instance reference erases the node's entry.
	Instance GetNodeInstance(gen_ref node) const;
	gen_ref GetNodeInstanceRef(gen_ref node) const;
	void SetNodeInstance(gen_ref node, gen_ref instance);
	// What the node's last setup created; a shared empty view, with a warning, when there is none.
	const SceneView &GetNodeInstanceSceneView(gen_ref node) const;
	// Loads the node's instance file into this scene below the node, at a nesting level of 1 to 4 (above 4
	// nothing is loaded and the result is true); a node set up before loses its earlier content first. False
	// when the node has no instance entry, the load fails, or the setup is nested in one that has already
	// created 1,000,000 nodes. What a failed load created is still recorded as the node's content.
	bool NodeSetupInstance(gen_ref node, const Reader &reader, const ReadProvider &provider,
	                       PipelineResources &resources, const PipelineInfo &pipeline, uint32_t flags,
	                       int recursion_level);
	bool NodeSetupInstanceFromFile(gen_ref node, PipelineResources &resources, const PipelineInfo &pipeline,
	                               uint32_t flags, int recursion_level);
	bool NodeSetupInstanceFromAssets(gen_ref node, PipelineResources &resources, const PipelineInfo &pipeline,
	                                 uint32_t flags, int recursion_level);
	// Removes what the node's setup created; the instance stays, so the node can be set up again.
	void NodeDestroyInstance(gen_ref node);
	// Hands the instance and its content over; nothing happens when either node is dead, when they are the
	// same node, or when `to` is part of the content being moved.
	void NodeMoveInstance(gen_ref from, gen_ref to);
	// Plays the instance's on-instantiate animation from the node's view; the playback, or the invalid
	// reference when there is nothing to play.
	ScenePlayAnimRef NodeStartOnInstantiateAnim(gen_ref node);
	void NodeStopOnInstantiateAnim(gen_ref node);

	// Garbage collection: components no live node (or, for scripts, the scene's list) refers to, map entries of
	// dead nodes, the content of views whose host lost its instance, and anims no scene animation uses. Runs
	// passes until one removes nothing; the count of everything removed.
	uint64_t GarbageCollect();
	uint64_t GarbageCollectPass();
	uint64_t GarbageCollectAnims();
	// Removes the view's live nodes, anims and scene animations, each after stopping the players that use it;
	// the lists stay as they are. The count of what was removed.
	uint64_t DestroyViewContent(const SceneView &view);

	// The binary scene file. The writer saves the listed nodes (null: every node) with what the flags' sections
	// ask for; false only for a handle that is not valid. The node forms save with LSSF_Nodes, LSSF_Physics and
	// LSSF_Scripts and load with LSSF_All.
	bool Save_binary(const Writer &writer, const Handle &handle, const PipelineResources &resources, uint32_t flags,
	                 const std::vector<gen_ref> *nodes) const;
	bool SaveNodes_binary(const Writer &writer, const Handle &handle, const std::vector<gen_ref> &nodes,
	                      const PipelineResources &resources) const;
	bool LoadNodes_binary(const Reader &reader, const Handle &handle, const char *path, const Reader &deps_reader,
	                      const ReadProvider &deps_provider, PipelineResources &resources,
	                      const PipelineInfo &pipeline, LoadSceneContext &ctx);

	// The JSON scene document of the listed nodes (null: every node) with what the flags' sections ask for,
	// filled into document (null or an object; flags 0 leave it as it is). Always true.
	bool Save_json(nlohmann::json &document, const PipelineResources &resources, uint32_t flags,
	               const std::vector<gen_ref> *nodes = nullptr) const;

	// The scene file readers, reached through LoadScene. Each appends what it creates to the context's view
	// and node_refs, then sets up the instance nodes it created (SetupLoadedInstances). Load_json is false
	// only for an empty document (null, [] or {}); the JSON library's exceptions pass through it.
	bool Load_binary(const Reader &reader, const Handle &handle, const char *path, const Reader &deps_reader,
	                 const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
	                 LoadSceneContext &ctx, uint32_t flags);
	bool Load_json(const nlohmann::json &document, const char *path, const Reader &deps_reader,
	               const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
	               LoadSceneContext &ctx, uint32_t flags);

	// The update: the previous matrices kept by an exchange, the current ones readied, the playbacks advanced,
	// every world matrix computed (parents first, each once), and new transforms given a previous matrix.
	void Update(time_ns dt);
	void StorePreviousWorldMatrices();
	void ReadyWorldMatrices();
	void ComputeTransformWorldMatrix(uint32_t slot);
	void ComputeWorldMatrices();
	void FixupPreviousWorldMatrices();
	// The stored matrix of the node's transform slot; the override keeps its computed bit set.
	Mat4 GetNodeWorldMatrix(gen_ref node) const;
	void SetNodeWorldMatrix(gen_ref node, const Mat4 &m);
	// From the local TRS of the parent chain now, without the stored matrices.
	Mat4 ComputeNodeWorldMatrix(gen_ref node) const;

	// Playbacks of scene animations. UnspecifiedAnimTime stands for the scene animation's own start or end.
	ScenePlayAnimRef PlayAnim(SceneAnimRef ref, AnimLoopMode loop_mode = ALM_Once, Easing easing = E_Linear,
	                          time_ns t_start = UnspecifiedAnimTime, time_ns t_end = UnspecifiedAnimTime,
	                          bool paused = false, float t_scale = 1.f);
	void StopAnim(ScenePlayAnimRef ref);
	void StopAllAnims();
	void UpdatePlayingAnims(time_ns dt);
	// Stop the players that use the clip or scene animation, then remove it; its plain playbacks play on.
	void DestroyAnim(gen_ref ref);
	void DestroySceneAnim(SceneAnimRef ref);

	// Clips and scene animations. Pointers from the lookups live until the next add to the same pool; null
	// for a stale reference. The lists are in slot order; scene-wide listing and lookup by name leave out the
	// scene animations of instances (flags bit 0), which their instance's view reaches.
	gen_ref AddAnim(Anim anim);
	Anim *GetAnim(gen_ref ref);
	const Anim *GetAnim(gen_ref ref) const;
	std::vector<gen_ref> GetAnims() const;
	SceneAnimRef AddSceneAnim(SceneAnim anim);
	SceneAnim *GetSceneAnim(SceneAnimRef ref);
	const SceneAnim *GetSceneAnim(SceneAnimRef ref) const;
	SceneAnimRef GetSceneAnim(const char *name) const;
	std::vector<SceneAnimRef> GetSceneAnims() const;
	// A record of the same name and nodes over copies of the live clips; entries with a stale clip are dropped.
	SceneAnimRef DuplicateSceneAnim(SceneAnimRef ref);

	// Playbacks, read only.
	bool IsPlaying(ScenePlayAnimRef ref) const;
	std::vector<ScenePlayAnimRef> GetPlayingAnimRefs() const;
	std::vector<std::string> GetPlayingAnimNames() const;

	// Animation players (scene_anim_player.h). A refusal warns and returns the invalid handle, adding nothing.
	SceneAnimPlayer CreateAnimPlayer(const std::vector<gen_ref> &clips);
	// Over every scene animation of the node's instance view.
	SceneAnimPlayer CreateInstanceAnimPlayer(const Node &node);
	// A handle of another scene, or a stale one, is ignored.
	void DestroyAnimPlayer(const SceneAnimPlayer &player);
	// Advances and applies every player; a player whose node, transform or scene animation is gone, or whose
	// clip no longer samples, is destroyed.
	void UpdateAnimPlayers(time_ns dt);
	// Ends the player clip a playback record mirrors; false when no player owns the record.
	bool StopManagedAnim(ScenePlayAnimRef ref);
	void StopAllAnimPlayers();
	void ClearAnimPlayers();
	// Destroys every player that uses the node, the clip or the scene animation; any may be invalid.
	void InvalidateAnimPlayers(gen_ref node, gen_ref anim, gen_ref scene_anim);
	// Whether the binding writes a channel of an active player other than except.
	bool HasAnimPlayerConflict(const SceneBoundAnim &bound, const SceneAnimPlayerData *except) const;
	Transform GetNodeTransform(gen_ref node) const;

	// Binding resolves track targets to indices once; a stale clip warns "Invalid animation" and binds
	// nothing. The node is not tested here.
	BoundToSceneAnim BindSceneAnim(gen_ref anim) const;
	BoundToNodeAnim BindNodeAnim(gen_ref node, gen_ref anim) const;
	SceneBoundAnim BindAnim(const SceneAnim &anim) const;
	SceneBoundAnim BindAnim(SceneAnimRef ref) const;
	// Write the animated values at t into the environment or the node's components; a part whose clip or
	// node is stale writes nothing, silently. A node part also plays the node's instance keys.
	void EvaluateBoundAnim(const BoundToSceneAnim &bound, time_ns t);
	void EvaluateBoundAnim(const BoundToNodeAnim &bound, time_ns t);
	void EvaluateBoundAnim(const SceneBoundAnim &bound, time_ns t);

	// Every object material whose slot name is that name, objects and slots in order; valid until the
	// object's materials or the object pool change.
	std::vector<Material *> GetMaterialsWithName(const std::string &name);
	// The world bounds of the nodes with an object, instance content left out; false when none gave a box.
	bool GetMinMax(const PipelineResources &resources, MinMax &out) const;

	// What the pipelines draw. Display lists: the entries of every live node that has neither disabling flag
	// of its own, a live transform (the entries' matrix index) and a live object, in node slot order, then
	// display list order; split into opaque and transparent by the blend mode of the material, and into
	// rigid and skinned (bones given for the whole bind pose). A model that is not in the cache is drawn as
	// the cache's default model. The vectors are refilled, their storage kept.
	void GetModelDisplayLists(std::vector<ModelDisplayList> &opaque, std::vector<ModelDisplayList> &transparent,
	                          std::vector<SkinnedModelDisplayList> &opaque_skinned,
	                          std::vector<SkinnedModelDisplayList> &transparent_skinned,
	                          const PipelineResources &resources) const;
	// Every live node with a live light and a live transform, in slot order, enabled or not.
	std::vector<Node> GetLights() const;
	// From the world matrix stored by the last update; all zeros, with a warning, when the node lacks a live
	// transform or camera.
	ViewState ComputeCameraViewState(gen_ref node, const tVec2<float> &aspect_ratio) const;
	ViewState ComputeCurrentCameraViewState(const tVec2<float> &aspect_ratio) const;

	// The key/value store saved with the scene.
	bool HasKey(const std::string &key) const;
	std::vector<std::string> GetKeys() const;
	std::string GetValue(const std::string &key) const; // empty for a missing key
	void SetValue(const std::string &key, const std::string &value);
	void RemoveKey(const std::string &key);

	Canvas canvas;
	Environment environment;

private:
	friend struct SceneTestAccess;
	friend struct SceneAnimPlayer;
	friend struct SceneView;
	friend struct BinarySceneFile;
	friend struct JsonSceneDocument;

	// One instantiation: an outermost NodeSetupInstance with every setup nested in it. It may create 1,000,000
	// nodes; a nested setup that would start past that loads nothing.
	struct Instantiation {
		int depth = 0;
		uint64_t first_node = 0; // nodes_created when the outermost setup started
		bool warned = false;
		std::string path; // of the outermost instance
	};
	// Whether node is listed in the host's view or in a view nested below it.
	bool IsInstanceContentOf(gen_ref host, gen_ref node) const;
	void MarkInstanceContent(gen_ref host, bool host_enabled, const SceneView &view);

	// A live player's data, else null.
	SceneAnimPlayerData *GetAnimPlayerData(gen_ref ref) const;
	void StopAnimPlayer(SceneAnimPlayerData &player);
	void RemoveAnimPlayer(gen_ref ref);
	// A live playback record's removal; anything else is ignored.
	void RemovePlayAnim(gen_ref ref) { play_anims.remove_ref(ref); }
	ScenePlayAnimRef PlayAnimPlayer(SceneAnimPlayerData &player, const std::string &name, AnimLoopMode loop_mode,
	                                bool restart);
	bool OwnsAnimPlayerChannel(const SceneAnimPlayerData &player) const;
	bool PlaybackWritesAnimPlayer(const SceneAnimPlayerData &player) const;

	// The nested playback of a node part's instance keys at the parent's time t.
	void EvaluateInstanceKeys(const BoundToNodeAnim &bound, const Anim &anim, time_ns t);

	void SwitchNode_(gen_ref node, bool from_instance, bool enable);
	const SceneView *SwitchNodeFlag(gen_ref ref, bool from_instance, bool enable);
	bool IsLiveComponent(NodeComponentIdx idx, gen_ref ref) const;
	gen_ref GetNodeComponentRef(gen_ref node, NodeComponentIdx idx) const {
		const Node_ *record = nodes.get(node);
		return record ? record->components[idx] : InvalidComponentRef;
	}
	void SetNodeComponent(gen_ref node, NodeComponentIdx idx, gen_ref ref);
	// The node-list edits shared by collisions and scripts: a dead node logs "Invalid node" and changes nothing.
	void SetNodeListEntry(std::map<gen_ref, std::vector<gen_ref>> &lists, gen_ref node, size_t i, gen_ref ref,
	                      const char *bad_index_warning);
	void RemoveNodeListEntries(std::map<gen_ref, std::vector<gen_ref>> &lists, gen_ref node, gen_ref ref);
	void RemoveNodeListEntry(std::map<gen_ref, std::vector<gen_ref>> &lists, gen_ref node, size_t i);
	std::vector<Node> ListNodes(bool instantiated_too, int component) const;
	Transform_ *GetTransform_(gen_ref ref) { return transforms.get(ref); }
	const Transform_ *GetTransform_(gen_ref ref) const { return transforms.get(ref); }
	void CoverTransformSlots();
	template <typename ParentOf>
	void ComputeTransformChain(uint32_t slot, std::vector<uint32_t> &chain, ParentOf &&parent_of);
	bool FindParentSlots();
	void ComputeFromParent(uint32_t slot, uint32_t parent);
	// The slot of the parent's live transform, else 0xFFFFFFFF.
	uint32_t ParentTransformSlot(const Transform_ &transform) const;
	// The node's live transform slot within the world table, else a warning and 0xFFFFFFFF.
	uint32_t NodeWorldSlot(gen_ref node) const;
	// The live transform of the node named by a parent field, else the invalid reference.
	gen_ref GetParentTransformRef(const Transform_ &transform) const {
		const gen_ref ref = GetNodeTransformRef(transform.parent);
		return transforms.is_valid(ref) ? ref : InvalidComponentRef;
	}

	std::map<std::string, std::string> key_values;
	SceneRefCell *cell;

	generational_vector_list<Node_> nodes;
	generational_vector_list<Transform_> transforms;
	generational_vector_list<Camera_> cameras;
	generational_vector_list<Object_> objects;
	generational_vector_list<Light_> lights;
	generational_vector_list<RigidBody_> rigid_bodies;
	generational_vector_list<Collision_> collisions;
	std::map<gen_ref, std::vector<gen_ref>> node_collisions;

	generational_vector_list<Script_> scripts;
	std::vector<gen_ref> scene_scripts;
	std::map<gen_ref, std::vector<gen_ref>> node_scripts;

	generational_vector_list<Instance_> instances;
	std::map<gen_ref, gen_ref> node_instance;
	std::map<gen_ref, SceneView> node_instance_view;

	std::vector<Mat4> world;
	std::vector<bool> world_computed;
	std::vector<Mat4> previous_world;
	std::vector<bool> previous_world_computed;

	generational_vector_list<Anim> anims;
	generational_vector_list<SceneAnim> scene_anims;
	generational_vector_list<ScenePlayAnim> play_anims;
	generational_vector_list<std::shared_ptr<SceneAnimPlayerData>> anim_players;

	gen_ref current_camera;

	uint64_t nodes_created = 0; // every CreateNode ever, for the instantiation budget
	Instantiation instantiation;

	// Scratch of ComputeWorldMatrices: the parent transform slot of each transform slot, kept between updates
	// so that its storage is not allocated again.
	std::vector<uint32_t> parent_slots;
};

// One handle per reference, in order, none tested.
std::vector<Node> NodeRefsToNodes(const Scene &scene, const std::vector<gen_ref> &refs);

} // namespace qv
