// Binding scene animations to what they animate, and evaluating the bindings into the scene: the environment,
// node enable state, transforms, lights, cameras, material values and the nested playback of instances.
#include "engine/anim/anim_evaluate.h"
#include "engine/scene/scene.h"
#include "foundation/log.h"
#include "foundation/math/quaternion.h"
#include "foundation/string.h"
#include "foundation/time_saturated.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace qv {

namespace {

constexpr size_t MaterialPrefixLength = 9; // "Material."
constexpr size_t BindableTracks = 128;      // what an int8 index can hold
constexpr size_t BindableMaterialSlots = 256;

const char *const StaleAnim = "Invalid animation";

// The target of a track of one group: the field of the binding its index goes to.
template <typename Bound> struct TargetField {
	const char *target;
	int8_t Bound::*field;
};

// Sets each field to the index of the last track of the group with its target.
template <typename Bound, typename Group, size_t N>
void BindGroup(Bound &bound, const Group &group, const TargetField<Bound> (&targets)[N]) {
	const size_t count = std::min(group.size(), BindableTracks);
	for (size_t i = 0; i < count; ++i)
		for (const TargetField<Bound> &target : targets)
			if (group[i].target == target.target)
				bound.*target.field = int8_t(i);
}

constexpr TargetField<BoundToSceneAnim> SceneFloatTargets[] = {{"FogNear", &BoundToSceneAnim::fog_near},
                                                               {"FogFar", &BoundToSceneAnim::fog_far}};
constexpr TargetField<BoundToSceneAnim> SceneColorTargets[] = {{"AmbientColor", &BoundToSceneAnim::ambient_color},
                                                               {"FogColor", &BoundToSceneAnim::fog_color}};

constexpr TargetField<BoundToNodeAnim> NodeBoolTargets[] = {{"Enable", &BoundToNodeAnim::enable}};
constexpr TargetField<BoundToNodeAnim> NodeFloatTargets[] = {
    {"Light.DiffuseIntensity", &BoundToNodeAnim::light_diffuse_intensity},
    {"Light.SpecularIntensity", &BoundToNodeAnim::light_specular_intensity},
    {"Camera.Fov", &BoundToNodeAnim::camera_fov}};
constexpr TargetField<BoundToNodeAnim> NodeVec3Targets[] = {{"Position", &BoundToNodeAnim::position},
                                                            {"Rotation", &BoundToNodeAnim::rotation},
                                                            {"Scale", &BoundToNodeAnim::scale}};
constexpr TargetField<BoundToNodeAnim> NodeQuatTargets[] = {{"Rotation", &BoundToNodeAnim::quat_rotation}};
constexpr TargetField<BoundToNodeAnim> NodeColorTargets[] = {{"Light.Diffuse", &BoundToNodeAnim::light_diffuse},
                                                             {"Light.Specular", &BoundToNodeAnim::light_specular}};

// atoi's reading without its undefined overflow: leading white space, a sign, digits; saturates at the int
// range.
int ParseSaturatingInt(const std::string &text) {
	size_t i = 0;
	while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
		++i;
	bool negative = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		negative = text[i++] == '-';
	int64_t magnitude = 0;
	const int64_t limit = negative ? -int64_t(INT_MIN) : INT_MAX;
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
		magnitude = std::min(magnitude * 10 + (text[i] - '0'), limit);
	return int(negative ? -magnitude : magnitude);
}

// The track of a bound index, null when none is bound or the clip no longer has it.
template <typename Group> const typename Group::value_type *BoundTrack(const Group &group, int8_t index) {
	return index >= 0 && size_t(index) < group.size() ? &group[size_t(index)] : nullptr;
}

template <typename Track, typename T> void EvaluateInto(const Track *track, time_ns t, T &field, KeyCursor &cursor) {
	if (track)
		EvaluateHermite(*track, t, field, &cursor);
}

// The key's time scale in 1/256 steps, truncated toward zero; a scale beyond the 32-bit range is clamped to it,
// NaN is 0.
int64_t ScaleIn256ths(float t_scale) {
	const double s = double(t_scale) * 256.0;
	if (std::isnan(s))
		return 0;
	return int64_t(std::clamp(s, double(INT32_MIN), double(INT32_MAX)));
}

// The nested time of an instance key elapsed after it, within the nested animation's range [ts, te] for a
// looping key. A loop wraps with one remainder however many periods it covers.
time_ns NestedTime(time_ns elapsed, const InstanceAnimKey &key, const SceneAnim *nested) {
	time_ns local = time_mul_saturated(elapsed, ScaleIn256ths(key.t_scale)) / 256;
	const bool reverse = key.t_scale < 0;
	if (!nested || (!reverse && key.loop_mode != ALM_Loop))
		return local;
	const time_ns ts = nested->t_start, te = nested->t_end;
	if (reverse)
		local = time_add_saturated(local, te);
	if (key.loop_mode != ALM_Loop)
		return local;
	if (te <= ts)
		return ts;
	const uint64_t range = uint64_t(te) - uint64_t(ts);
	if (!reverse && local >= te)
		local = time_ns(uint64_t(ts) + (uint64_t(local) - uint64_t(ts)) % range);
	else if (reverse && local <= ts)
		local = time_ns(uint64_t(te) - (uint64_t(ts) - uint64_t(local)) % range);
	return local;
}

} // namespace

bool SplitMaterialPropertyName(const std::string &name, size_t &slot, std::string &value) {
	if (name.size() < MaterialPrefixLength || name.compare(0, MaterialPrefixLength, "Material.") != 0)
		return false;
	const std::vector<std::string> pieces = split(name.substr(MaterialPrefixLength), ".");
	if (pieces.size() != 2)
		return false;
	slot = size_t(ParseSaturatingInt(pieces[0]));
	value = pieces[1];
	return true;
}

BoundToSceneAnim Scene::BindSceneAnim(gen_ref ref) const {
	BoundToSceneAnim bound;
	const Anim *anim = anims.get(ref);
	if (!anim) {
		warn(StaleAnim);
		return bound;
	}
	bound.anim = ref;
	BindGroup(bound, anim->float_tracks, SceneFloatTargets);
	BindGroup(bound, anim->color_tracks, SceneColorTargets);
	return bound;
}

BoundToNodeAnim Scene::BindNodeAnim(gen_ref node, gen_ref ref) const {
	BoundToNodeAnim bound;
	const Anim *anim = anims.get(ref);
	if (!anim) {
		warn(StaleAnim);
		return bound;
	}
	bound = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, node, ref, {}, 0, {}, {}};
	BindGroup(bound, anim->bool_tracks, NodeBoolTargets);
	BindGroup(bound, anim->float_tracks, NodeFloatTargets);
	BindGroup(bound, anim->vec3_tracks, NodeVec3Targets);
	BindGroup(bound, anim->quat_tracks, NodeQuatTargets);
	BindGroup(bound, anim->color_tracks, NodeColorTargets);
	// A slot beyond a byte would animate another material through its low bits.
	const size_t count = std::min(anim->vec4_tracks.size(), BindableTracks);
	for (size_t i = 0; i < count; ++i) {
		size_t slot;
		std::string value;
		if (SplitMaterialPropertyName(anim->vec4_tracks[i].target, slot, value) && slot < BindableMaterialSlots)
			bound.materials.push_back({int8_t(i), uint8_t(slot), std::move(value)});
	}
	bound.instance_key = anim->instance_anim_track.keys.empty() ? 0 : -1;
	return bound;
}

SceneBoundAnim Scene::BindAnim(const SceneAnim &scene_anim) const {
	SceneBoundAnim bound;
	if (scene_anim.anim != InvalidAnimRef) {
		if (anims.is_valid(scene_anim.anim))
			bound.scene_anim = BindSceneAnim(scene_anim.anim);
		else
			warn("Invalid scene animation");
	}
	bound.node_anims.reserve(scene_anim.node_anims.size());
	for (const NodeAnim &node_anim : scene_anim.node_anims)
		bound.node_anims.push_back(BindNodeAnim(node_anim.node, node_anim.anim));
	return bound;
}

SceneBoundAnim Scene::BindAnim(SceneAnimRef ref) const {
	const SceneAnim *scene_anim = scene_anims.get(ref);
	if (!scene_anim) {
		warn("Invalid scene animation reference");
		return {};
	}
	return BindAnim(*scene_anim);
}

void Scene::EvaluateBoundAnim(const BoundToSceneAnim &bound, time_ns t) {
	const Anim *anim = anims.get(bound.anim);
	if (!anim)
		return;
	EvaluateInto(BoundTrack(anim->float_tracks, bound.fog_near), t, environment.fog_near, bound.cursors.fog_near);
	EvaluateInto(BoundTrack(anim->float_tracks, bound.fog_far), t, environment.fog_far, bound.cursors.fog_far);
	EvaluateInto(BoundTrack(anim->color_tracks, bound.fog_color), t, environment.fog_color, bound.cursors.fog_color);
	EvaluateInto(BoundTrack(anim->color_tracks, bound.ambient_color), t, environment.ambient,
	             bound.cursors.ambient_color);
}

// Nothing here adds a playback (the caller walks the playback pool by reference) nor a node or clip (the
// records read through pointers would move): instance keys bind and evaluate their nested animation directly.
void Scene::EvaluateBoundAnim(const BoundToNodeAnim &bound, time_ns t) {
	const Anim *anim = anims.get(bound.anim);
	const Node_ *node = nodes.get(bound.node);
	if (!anim || !node)
		return;

	if (const AnimTrackT<bool> *track = BoundTrack(anim->bool_tracks, bound.enable)) {
		bool enabled = !(node->flags & NF_Disabled);
		if (Evaluate(*track, t, enabled)) {
			if (enabled)
				EnableNode_(bound.node, false);
			else
				DisableNode_(bound.node, false);
		}
	}

	if (Transform_ *transform = transforms.get(node->components[NCI_Transform])) {
		EvaluateInto(BoundTrack(anim->vec3_tracks, bound.position), t, transform->pos, bound.cursors.position);
		if (anim->flags & Anim::UseQuaternionForRotation) {
			Quaternion q = Quaternion::Identity;
			if (const AnimTrackT<Quaternion> *track = BoundTrack(anim->quat_tracks, bound.quat_rotation))
				if (EvaluateLinear(*track, t, q, &bound.cursors.quat_rotation))
					transform->rot = ToEuler(Normalize(q), RO_YXZ);
		} else
			EvaluateInto(BoundTrack(anim->vec3_tracks, bound.rotation), t, transform->rot, bound.cursors.rotation);
		EvaluateInto(BoundTrack(anim->vec3_tracks, bound.scale), t, transform->scl, bound.cursors.scale);
	}

	if (Light_ *light = lights.get(node->components[NCI_Light])) {
		EvaluateInto(BoundTrack(anim->color_tracks, bound.light_diffuse), t, light->diffuse,
		             bound.cursors.light_diffuse);
		EvaluateInto(BoundTrack(anim->color_tracks, bound.light_specular), t, light->specular,
		             bound.cursors.light_specular);
		EvaluateInto(BoundTrack(anim->float_tracks, bound.light_diffuse_intensity), t, light->diffuse_intensity,
		             bound.cursors.light_diffuse_intensity);
		EvaluateInto(BoundTrack(anim->float_tracks, bound.light_specular_intensity), t, light->specular_intensity,
		             bound.cursors.light_specular_intensity);
	}

	// Through the setter, so that an animated field of view keeps its range.
	const gen_ref camera = node->components[NCI_Camera];
	if (Camera_ *record = cameras.get(camera))
		if (const AnimTrackHermiteT<float> *track = BoundTrack(anim->float_tracks, bound.camera_fov)) {
			float fov = record->fov;
			if (EvaluateHermite(*track, t, fov, &bound.cursors.camera_fov))
				SetCameraFov(camera, fov);
		}

	if (Object_ *object = objects.get(node->components[NCI_Object]))
		for (const BoundToNodeMaterialAnim &material : bound.materials) {
			if (material.material >= object->materials.size())
				continue;
			auto &values = object->materials[material.material].values;
			const auto value = values.find(material.value);
			const AnimTrackHermiteT<Vec4> *track = BoundTrack(anim->vec4_tracks, material.track);
			Vec4 v;
			if (value != values.end() && track && EvaluateHermite(*track, t, v, &material.cursor))
				value->second.value.assign({v.x, v.y, v.z, v.w});
		}

	EvaluateInstanceKeys(bound, *anim, t);
}

void Scene::EvaluateInstanceKeys(const BoundToNodeAnim &bound, const Anim &anim, time_ns t) {
	if (node_instance_view.empty()) // before touching the clip again: most scenes play no instance keys
		return;
	const auto &keys = anim.instance_anim_track.keys;
	if (keys.empty())
		return;
	const auto view = node_instance_view.find(bound.node);
	if (view == node_instance_view.end())
		return;

	int32_t k = int32_t(keys.size()) - 1;
	while (k >= 0 && keys[size_t(k)].t > t)
		--k;
	if (k != bound.instance_key) {
		bound.instance_anim.reset();
		if (k >= 0)
			if (const SceneAnimRef ref = view->second.GetSceneAnim(*this, keys[size_t(k)].v.anim_name);
			    ref != InvalidSceneAnimRef)
				bound.instance_anim = std::make_shared<SceneBoundAnim>(BindAnim(ref));
		bound.instance_key = k;
	}
	if (!bound.instance_anim)
		return;

	const auto &key = keys[size_t(k)].v;
	const SceneAnim *nested = nullptr;
	if (key.t_scale < 0 || key.loop_mode == ALM_Loop)
		nested = scene_anims.get(view->second.GetSceneAnim(*this, key.anim_name));
	const time_ns local = NestedTime(time_sub_saturated(t, keys[size_t(k)].t), key, nested);
	const std::shared_ptr<SceneBoundAnim> playing = bound.instance_anim; // held while it plays
	EvaluateBoundAnim(*playing, local);
}

void Scene::EvaluateBoundAnim(const SceneBoundAnim &bound, time_ns t) {
	EvaluateBoundAnim(bound.scene_anim, t);
	for (const BoundToNodeAnim &node_anim : bound.node_anims)
		EvaluateBoundAnim(node_anim, t);
}

} // namespace qv
