/*
 * Checks how animation clips are tied to a scene: binding resolves track names to indexes, and
 * each evaluation then reads keys through those indexes and writes to the environment, node,
 * transform, light, camera or material. Some tests call the binding functions directly; others
 * play a clip, often through a paused playback whose time is set by hand, so the result depends on
 * that time alone. A second fixture adds a host node whose keys start further animations by name.
 * The tests also drain the warning list, because binding reports stale references there while
 * evaluation is expected to stay silent.
 */
#include "scene_fixture.h"

#include <climits>
#include <cmath>
#include <memory>

using namespace qv;
using qv_test::SceneTest;
using qv_test::ms;
using qv_test::s;
using qv_test::Warnings;

namespace {

// Copies the keys in the order given, without sorting, so callers list them by ascending time.
// Fields of a key beyond time and value keep their defaults.
template <typename T> AnimTrackHermiteT<T> Track(const std::string &target, std::vector<std::pair<time_ns, T>> keys) {
	AnimTrackHermiteT<T> track{target, {}};
	for (const auto &[t, v] : keys)
		track.keys.push_back({t, v});
	return track;
}

// The same for the plain track type. Despite the name, quaternions on it are blended between keys:
// TransformChannels expects a value halfway between two of them.
template <typename T> AnimTrackT<T> StepTrack(const std::string &target, std::vector<std::pair<time_ns, T>> keys) {
	AnimTrackT<T> track{target, {}};
	for (const auto &[t, v] : keys)
		track.keys.push_back({t, v});
	return track;
}

// Binding looks at a track's target and its position in the group, so these tracks need no keys.
template <typename T> std::vector<AnimTrackHermiteT<T>> Named(std::initializer_list<const char *> targets) {
	std::vector<AnimTrackHermiteT<T>> tracks;
	for (const char *target : targets)
		tracks.push_back({target, {}});
	return tracks;
}

// x is the time in milliseconds at every millisecond from 0 to 4 s: keys evaluate to their own time, and
// between keys the Catmull-Rom segment of a straight line stays on it.
AnimTrackHermiteT<Vec3> MillisecondsTrack() {
	AnimTrackHermiteT<Vec3> track{"Position", {}};
	// The bound is inclusive: 4001 keys, the last at exactly 4 s with x = 4000, so a nested
	// animation ending at 4 s ends on a key.
	for (int i = 0; i <= 4000; ++i)
		track.keys.push_back({i * ms, Vec3(float(i), 0, 0)});
	return track;
}

// Adds to the scene fixture the steps from a clip to its effect: OneNode wraps a clip in a scene
// animation for one node, Paused binds and plays it, EvaluateAt applies it at a chosen time, and
// NodePart reads the bound record.
struct BindTest : SceneTest {
	Node WithTransform(const char *name = "n") {
		Node node = scene.CreateNode(name);
		node.SetTransform(scene.CreateTransform());
		return node;
	}
	gen_ref Clip(Anim clip) { return scene.AddAnim(std::move(clip)); }
	// The clip is stored in the scene first, because the scene animation holds only a reference to
	// it. The default end of 10 s lies past the keys that are used with it.
	SceneAnimRef OneNode(const Node &node, Anim clip, time_ns t_end = 10 * s, const std::string &name = "a") {
		SceneAnim anim;
		anim.name = name;
		anim.t_end = t_end;
		anim.node_anims.push_back({node.ref, Clip(std::move(clip))});
		return scene.AddSceneAnim(anim);
	}
	// A paused playback, evaluated at t on each call.
	ScenePlayAnimRef Paused(SceneAnimRef anim) {
		return scene.PlayAnim(anim, ALM_Once, E_Linear, UnspecifiedAnimTime, UnspecifiedAnimTime, true);
	}
	// Writes the time straight into the playback and then updates by zero, which applies the clip
	// at t without advancing it. The update walks the other playbacks in the scene too, so earlier
	// ones still present are applied again.
	void EvaluateAt(ScenePlayAnimRef playback, time_ns t) {
		SceneTestAccess::play_anim(scene, playback)->t = t;
		scene.UpdatePlayingAnims(0);
	}
	// The reference points into the playback's record in the scene's pool. Fetch it anew after
	// starting another playback, since the pool may move its records when it grows.
	const BoundToNodeAnim &NodePart(ScenePlayAnimRef playback, size_t i = 0) {
		return SceneTestAccess::play_anim(scene, playback)->bound.node_anims[i];
	}
};

} // namespace

// The slot is read as a decimal number with optional blanks and sign, stopping at the first other
// character: "4a" gives 4 and an empty slot gives 0. Numbers beyond int are clamped to its limits,
// and a negative one becomes a very large size_t, which the caller has to range-check. A trailing
// dot after the value name is dropped, but a missing value name or a further part makes the split
// fail.
TEST_F(BindTest, MaterialTargetNames) {
	const struct {
		const char *name;
		bool ok;
		size_t slot;
		const char *value;
	} rows[] = {
	    {"Material.0.uBaseOpacityColor", true, 0, "uBaseOpacityColor"},
	    {"Material.2.uColor.", true, 2, "uColor"},
	    {"Material. 3.x", true, 3, "x"},
	    {"Material.+7.x", true, 7, "x"},
	    {"Material.-1.x", true, size_t(-1), "x"},
	    {"Material.4a.x", true, 4, "x"},
	    {"Material..x", true, 0, "x"},
	    {"Material.1.", false, 0, ""},
	    {"Material.99999999999.x", true, size_t(INT_MAX), "x"},
	    {"Material.-99999999999.x", true, size_t(int64_t(INT_MIN)), "x"},
	    {"Material.1.a.b", false, 0, ""},
	    {"Material.0", false, 0, ""},
	    {"Material.", false, 0, ""},
	    {"Material", false, 0, ""},
	    {"material.0.x", false, 0, ""},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		// Start values that no row expects, so a success that left an output unwritten would show
		// up.
		size_t slot = 77;
		std::string value = "kept";
		EXPECT_EQ(SplitMaterialPropertyName(row.name, slot, value), row.ok);
		// What the outputs hold after a failure is left open.
		if (row.ok) {
			EXPECT_EQ(slot, row.slot);
			EXPECT_EQ(value, row.value);
		}
	}
}

// A bound field holds the index of its track within the group of that value type, not a running
// number over the clip. Where a name occurs twice the later track wins, except for materials,
// where each valid track gets an entry of its own.
TEST_F(BindTest, EveryTargetBindsItsFieldFromItsGroup) {
	Anim clip;
	// A name counts only in the group of its field's type: "Scale" is passed over as a bool, and
	// "Enable" at index 1 gives enable == 1, while the int and string tracks of that name, both at
	// index 0, have no effect.
	clip.bool_tracks = {StepTrack<bool>("Scale", {}), StepTrack<bool>("Enable", {})};
	clip.int_tracks = {StepTrack<int>("Enable", {})};
	// "Light.DiffuseIntensity" stands at 2 and 4 and binds to 4. Names are compared exactly: the
	// lower-case entry at 6 does not take camera_fov away from index 0.
	clip.float_tracks = Named<float>({"Camera.Fov", "FogNear", "Light.DiffuseIntensity", "Light.SpecularIntensity",
	                                  "Light.DiffuseIntensity", "FogFar", "camera.fov"});
	clip.vec2_tracks = Named<tVec2<float>>({"Position"});
	// The entry at 3 has a trailing blank and so does not replace "Position" at 1.
	clip.vec3_tracks = Named<Vec3>({"Rotation", "Position", "Scale", "Position ", "Light.Diffuse"});
	// Of these twelve, indexes 1, 2, 3, 10 and 11 bind. Indexes 4 to 6 do not split into slot and
	// value. Indexes 7, 8 and 9 do split, but their slots (INT_MAX, 256 and -1) do not fit the
	// uint8_t material field, whose largest value, 255, is used at index 10.
	clip.vec4_tracks = Named<Vec4>({"Light.Diffuse", "Material.0.uBaseOpacityColor", "Material.2.uColor.",
	                                "Material. 3.x", "Material.1.a.b", "Material.0", "Material.",
	                                "Material.99999999999.x", "Material.256.x", "Material.-1.x", "Material.255.y",
	                                "Material.0.uBaseOpacityColor"});
	clip.quat_tracks = {StepTrack<Quaternion>("Position", {}), StepTrack<Quaternion>("Rotation", {})};
	clip.color_tracks = Named<Color>({"Light.Specular", "AmbientColor", "Light.Diffuse", "FogColor"});
	clip.string_tracks = {StepTrack<std::string>("Enable", {})};
	const gen_ref anim = Clip(clip);

	const BoundToNodeAnim node = scene.BindNodeAnim(gen_ref{5, 3}, anim); // the node is not tested
	EXPECT_EQ(node.enable, 1);
	EXPECT_EQ(node.light_diffuse_intensity, 4);
	EXPECT_EQ(node.light_specular_intensity, 3);
	EXPECT_EQ(node.camera_fov, 0);
	EXPECT_EQ(node.position, 1);
	EXPECT_EQ(node.rotation, 0);
	EXPECT_EQ(node.scale, 2);
	EXPECT_EQ(node.quat_rotation, 1);
	EXPECT_EQ(node.light_diffuse, 2);
	EXPECT_EQ(node.light_specular, 0);
	EXPECT_EQ(node.node, (gen_ref{5, 3}));
	EXPECT_EQ(node.anim, anim);
	EXPECT_EQ(node.instance_key, 0); // no instance key
	EXPECT_EQ(node.instance_anim, nullptr);
	// Entries keep the order of the tracks, and the repeated uBaseOpacityColor appears twice, as
	// tracks 1 and 11.
	const struct {
		int8_t track;
		uint8_t material;
		const char *value;
	} materials[] = {{1, 0, "uBaseOpacityColor"}, {2, 2, "uColor"}, {3, 3, "x"}, {10, 255, "y"},
	                 {11, 0, "uBaseOpacityColor"}};
	ASSERT_EQ(node.materials.size(), std::size(materials));
	for (size_t i = 0; i < std::size(materials); ++i) {
		EXPECT_EQ(node.materials[i].track, materials[i].track);
		EXPECT_EQ(node.materials[i].material, materials[i].material);
		EXPECT_EQ(node.materials[i].value, materials[i].value);
	}

	// The same clip bound for the scene: the fog and ambient names are found among tracks that the
	// node binding passed over, with indexes again counted per group.
	const BoundToSceneAnim scene_part = scene.BindSceneAnim(anim);
	EXPECT_EQ(scene_part.fog_near, 1);
	EXPECT_EQ(scene_part.fog_far, 5);
	EXPECT_EQ(scene_part.fog_color, 3);
	EXPECT_EQ(scene_part.ambient_color, 1);
	EXPECT_EQ(scene_part.anim, anim);

	// Node targets are not scene targets and the other way round.
	Anim node_only;
	node_only.float_tracks = Named<float>({"Camera.Fov"});
	node_only.color_tracks = Named<Color>({"Light.Diffuse"});
	const BoundToSceneAnim none = scene.BindSceneAnim(Clip(node_only));
	EXPECT_EQ(none.fog_near, -1);
	EXPECT_EQ(none.fog_far, -1);
	EXPECT_EQ(none.fog_color, -1);
	EXPECT_EQ(none.ambient_color, -1);
	Anim scene_only;
	scene_only.float_tracks = Named<float>({"FogNear", "FogFar"});
	scene_only.color_tracks = Named<Color>({"AmbientColor", "FogColor"});
	// One instance key is enough to make the binding start with instance_key -1, meaning that no
	// key is current yet; the clip above has no such key and got 0.
	scene_only.instance_anim_track.keys.push_back({s, {"x", ALM_Once, 1.f}});
	const BoundToNodeAnim unbound = scene.BindNodeAnim(InvalidNodeRef, Clip(scene_only));
	// -1 marks a field without a track. 0 could not serve, being the index of the first track in a
	// group.
	for (const int8_t index : {unbound.enable, unbound.light_diffuse_intensity, unbound.light_specular_intensity,
	                           unbound.camera_fov, unbound.position, unbound.rotation, unbound.scale,
	                           unbound.quat_rotation, unbound.light_diffuse, unbound.light_specular})
		EXPECT_EQ(index, -1);
	EXPECT_TRUE(unbound.materials.empty());
	EXPECT_EQ(unbound.instance_key, -1); // the clip has an instance key
	EXPECT_TRUE(TakeWarnings().empty());
}

// Track indexes are kept in an int8_t, so 127 is the largest that can be stored. Scale at 127
// binds, Position at 128 stays at -1 instead of wrapping, and of the 129 material tracks the last
// is left out.
TEST_F(BindTest, OnlyTheFirst128TracksOfAGroupBind) {
	Anim clip;
	for (int i = 0; i < 127; ++i)
		clip.vec3_tracks.push_back({"other", {}});
	clip.vec3_tracks.push_back({"Scale", {}});    // 127
	clip.vec3_tracks.push_back({"Position", {}}); // 128
	for (int i = 0; i < 129; ++i)
		clip.vec4_tracks.push_back({"Material.0.v", {}});
	const BoundToNodeAnim bound = scene.BindNodeAnim(InvalidNodeRef, Clip(clip));
	EXPECT_EQ(bound.scale, 127);
	EXPECT_EQ(bound.position, -1);
	ASSERT_EQ(bound.materials.size(), 128u);
	EXPECT_EQ(bound.materials.back().track, 127);
}

TEST_F(BindTest, StaleReferencesWarnAndBindNothing) {
	Anim keyed;
	keyed.float_tracks = Named<float>({"FogNear"});
	keyed.vec3_tracks = Named<Vec3>({"Position"});
	const gen_ref stale = Clip(keyed);
	scene.DestroyAnim(stale);
	// Added after the destroy, so it may take the freed slot; the old reference must count as
	// stale all the same.
	const gen_ref live = Clip(keyed);

	const BoundToSceneAnim scene_part = scene.BindSceneAnim(stale);
	EXPECT_EQ(scene_part.anim, InvalidAnimRef);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid animation"});

	// For a stale clip the node passed in is not kept either: both references in the result are
	// invalid.
	const BoundToNodeAnim inert = scene.BindNodeAnim(gen_ref{1, 0}, stale);
	EXPECT_EQ(inert.node, InvalidNodeRef);
	EXPECT_EQ(inert.anim, InvalidAnimRef);
	// The indexes are 0 here, not -1. An index alone therefore does not prove that a track is
	// bound; anim has to be looked at first.
	for (const int8_t index : {inert.enable, inert.light_diffuse_intensity, inert.light_specular_intensity,
	                           inert.camera_fov, inert.position, inert.rotation, inert.scale, inert.quat_rotation,
	                           inert.light_diffuse, inert.light_specular})
		EXPECT_EQ(index, 0);
	EXPECT_TRUE(inert.materials.empty());
	EXPECT_EQ(inert.instance_key, 0);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid animation"});

	// A record whose scene clip is stale, with two node clips, one stale.
	SceneAnim record;
	record.anim = stale;
	record.node_anims = {{gen_ref{1, 0}, live}, {gen_ref{2, 0}, stale}};
	const SceneBoundAnim bound = scene.BindAnim(record);
	EXPECT_EQ(bound.scene_anim.anim, InvalidAnimRef);
	// The stale clip keeps its place as an inert entry, so the binding's node_anims lines up with
	// the record's.
	ASSERT_EQ(bound.node_anims.size(), 2u);
	EXPECT_EQ(bound.node_anims[0].position, 0);
	EXPECT_EQ(bound.node_anims[1].anim, InvalidAnimRef);
	// The scene clip has its own wording and is reported before the node clip; the live clip adds
	// nothing.
	EXPECT_EQ(TakeWarnings(), (Warnings{"Invalid scene animation", "Invalid animation"}));

	// No scene clip at all is no fault.
	record.anim = InvalidAnimRef;
	// Drops the stale clip and leaves the live one, so nothing is left to warn about.
	record.node_anims.pop_back();
	const SceneAnimRef ref = scene.AddSceneAnim(record);
	EXPECT_EQ(scene.BindAnim(ref).node_anims.size(), 1u);
	EXPECT_TRUE(TakeWarnings().empty());

	scene.DestroySceneAnim(ref);
	// A destroyed record gives an empty binding and a single warning.
	const SceneBoundAnim empty = scene.BindAnim(ref);
	EXPECT_EQ(empty.scene_anim.anim, InvalidAnimRef);
	EXPECT_TRUE(empty.node_anims.empty());
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid scene animation reference"});
}

TEST_F(BindTest, FogAndAmbientFollowTheSceneClip) {
	// Set beforehand, so that the FogFar track can be seen to leave it alone.
	scene.environment.fog_far = 42;
	Anim clip;
	clip.float_tracks = {Track<float>("FogNear", {{0, 1.f}, {s, 3.f}}), Track<float>("FogFar", {})};
	clip.color_tracks = {Track<Color>("FogColor", {{0, Color(1, 0, 0, 1)}}),
	                     Track<Color>("AmbientColor", {{0, Color(0, 0, 0, 0)}, {2 * s, Color(0.5f, 0.5f, 0.5f, 1)}})};
	SceneAnim anim;
	anim.t_end = 2 * s;
	anim.anim = Clip(clip);
	scene.PlayAnim(scene.AddSceneAnim(anim));
	// Runs 1 s past the end. The values of the last keys are expected because the end is held: a
	// playback that wrapped would stand at 1 s, where ambient is only partway to 0.5.
	scene.Update(3 * s);
	EXPECT_EQ(scene.environment.fog_near, 3.f);
	EXPECT_EQ(scene.environment.fog_far, 42.f); // a track without keys
	EXPECT_EQ(scene.environment.fog_color, Color(1, 0, 0, 1));
	EXPECT_EQ(scene.environment.ambient, Color(0.5f, 0.5f, 0.5f, 1));
}

TEST_F(BindTest, EnableIsAppliedOnEveryEvaluation) {
	Node node = WithTransform();
	Anim clip;
	// A bool holds from its key up to the next one: false at 1 s, true from exactly 2 s.
	clip.bool_tracks = {StepTrack<bool>("Enable", {{0, false}, {2 * s, true}})};
	const ScenePlayAnimRef playback = scene.PlayAnim(OneNode(node, clip));
	scene.Update(s);
	EXPECT_FALSE(node.IsEnabled());
	scene.Update(s);
	EXPECT_TRUE(node.IsEnabled());
	// A change made from outside lasts until the next evaluation, which writes the key's value
	// again although the current key is still the same.
	node.Disable();
	scene.Update(s);
	EXPECT_TRUE(node.IsEnabled());
	EXPECT_TRUE(scene.IsPlaying(playback));

	// A track without keys leaves the state alone.
	Node other = WithTransform();
	other.Disable();
	Anim empty;
	empty.bool_tracks = {StepTrack<bool>("Enable", {})};
	scene.PlayAnim(OneNode(other, empty));
	scene.Update(s);
	EXPECT_FALSE(other.IsEnabled());
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(BindTest, TransformChannels) {
	// A value that no row's tracks contain, so a channel that was not written can be recognised.
	const Vec3 start(0.25f, 0.5f, 0.75f);
	// The components are x, y, z, w: sine and cosine of half of 90 degrees, both 0.7071.
	const Quaternion quarter_turn_y(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
	// The clip's flag alone picks which rotation group is read; the first two rows show that there
	// is no fallback to the other. In the third, the blended (0, 2, 0, 2) is divided by its length
	// to (0, 0.7071, 0, 0.7071), which is an angle of 2 * atan2(0.7071, 0.7071) = 1.5708. In the
	// last, the second position track runs from 0 to 10 over 2 s and gives 5 at 1 s, and the
	// rotation track without keys leaves its channel alone.
	const struct {
		const char *what;
		uint8_t flags;
		std::vector<AnimTrackHermiteT<Vec3>> vec3;
		std::vector<AnimTrackT<Quaternion>> quat;
		Vec3 pos, rot, scl;
	} rows[] = {
	    {"quaternion flag with only a Vec3 rotation",
	     Anim::UseQuaternionForRotation,
	     {Track<Vec3>("Rotation", {{0, Vec3(1, 2, 3)}})},
	     {},
	     start,
	     start,
	     start},
	    {"no flag with only a quaternion rotation",
	     0,
	     {},
	     {StepTrack<Quaternion>("Rotation", {{0, quarter_turn_y}})},
	     start,
	     start,
	     start},
	    {"quaternion rotation, normalised and turned into Euler angles",
	     Anim::UseQuaternionForRotation,
	     {Track<Vec3>("Rotation", {{0, Vec3(1, 2, 3)}})},
	     // halfway: (0, 2, 0, 2), a quarter turn about y of length 2.8
	     {StepTrack<Quaternion>("Rotation", {{0, Quaternion(0, 0, 0, 1)}, {2 * s, Quaternion(0, 4, 0, 3)}})},
	     start,
	     Vec3(0, 1.5707964f, 0),
	     start},
	    {"quaternion track without keys",
	     Anim::UseQuaternionForRotation,
	     {},
	     {StepTrack<Quaternion>("Rotation", {})},
	     start,
	     start,
	     start},
	    {"the later of two position tracks",
	     0,
	     {Track<Vec3>("Position", {{0, Vec3(9, 9, 9)}}), Track<Vec3>("Scale", {{0, Vec3(2, 2, 2)}}),
	      Track<Vec3>("Position", {{0, Vec3(0, 0, 0)}, {2 * s, Vec3(10, 0, 0)}}), Track<Vec3>("Rotation", {})},
	     {},
	     Vec3(5, 0, 0),
	     start,
	     Vec3(2, 2, 2)},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		Node node = WithTransform();
		Transform transform = node.GetTransform();
		transform.SetPos(start);
		transform.SetRot(start);
		transform.SetScale(start);
		Anim clip;
		clip.flags = row.flags;
		clip.vec3_tracks = row.vec3;
		clip.quat_tracks = row.quat;
		EvaluateAt(Paused(OneNode(node, clip)), s);
		EXPECT_TRUE(qv_test::Near(transform.GetPos(), row.pos));
		EXPECT_TRUE(qv_test::Near(transform.GetRot(), row.rot)) << transform.GetRot().y;
		EXPECT_TRUE(qv_test::Near(transform.GetScale(), row.scl));
		// Without this the next row's update would evaluate this row's playback again as well.
		scene.StopAllAnims();
	}
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(BindTest, LightsCamerasAndMaterials) {
	Node node = WithTransform();
	node.SetLight(scene.CreateLight());
	node.SetCamera(scene.CreateCamera(0.1f, 100.f, 1.f));
	Material material;
	// The three values tell the cases apart: one with the track's own four components, one matrix,
	// and one whose track has no keys.
	SetMaterialValue(material, "uColor", Vec4(1, 1, 1, 1));
	SetMaterialValue(material, "uMatrix", Mat4::Identity);
	SetMaterialValue(material, "uUntouched", Vec4(7, 7, 7, 7));
	node.SetObject(scene.CreateObject(ModelRef{}, {material}));

	Anim clip;
	clip.float_tracks = {Track<float>("Light.DiffuseIntensity", {{0, 2.f}}),
	                     Track<float>("Light.SpecularIntensity", {{0, 3.f}}),
	                     Track<float>("Camera.Fov", {{0, 100.f}})}; // beyond the camera's range
	clip.color_tracks = {Track<Color>("Light.Diffuse", {{0, Color(1, 0, 0, 1)}}),
	                     Track<Color>("Light.Specular", {{0, Color(0, 1, 0, 1)}})};
	// A track changes a value that already exists in an existing slot and creates nothing.
	// uMissing is not in the material and slot 1 lies beyond the object's single material; both
	// are passed over without a warning.
	clip.vec4_tracks = {Track<Vec4>("Material.0.uColor", {{0, Vec4(0.5f, 0.25f, 0, 1)}}),
	                    Track<Vec4>("Material.0.uMatrix", {{0, Vec4(1, 2, 3, 4)}}),
	                    Track<Vec4>("Material.0.uMissing", {{0, Vec4(1, 2, 3, 4)}}),
	                    Track<Vec4>("Material.1.uColor", {{0, Vec4(9, 9, 9, 9)}}),
	                    Track<Vec4>("Material.0.uUntouched", {})};
	EvaluateAt(Paused(OneNode(node, clip)), s);

	const Light light = node.GetLight();
	EXPECT_EQ(light.GetDiffuseIntensity(), 2.f);
	EXPECT_EQ(light.GetSpecularIntensity(), 3.f);
	EXPECT_EQ(light.GetDiffuseColor(), Color(1, 0, 0, 1));
	EXPECT_EQ(light.GetSpecularColor(), Color(0, 1, 0, 1));
	// The field of view is in radians, so the keyed 100 is clamped to 179.9999 degrees, about
	// 3.14159.
	EXPECT_NEAR(node.GetCamera().GetFov(), 179.9999f * 3.14159265f / 180.f, 1e-4f);
	const Material &animated = scene.GetObjectMaterial(node.GetObject().ref, 0);
	EXPECT_EQ(animated.values.at("uColor").value, (std::vector<float>{0.5f, 0.25f, 0, 1}));
	// The track's four floats replace the stored ones, while type and count stay as they were set.
	const Material::Value &matrix = animated.values.at("uMatrix");
	EXPECT_EQ(matrix.value, (std::vector<float>{1, 2, 3, 4}));
	EXPECT_EQ(matrix.type, bgfx::UniformType::Mat4);
	EXPECT_EQ(matrix.count, 1);
	EXPECT_EQ(animated.values.at("uUntouched").value, (std::vector<float>{7, 7, 7, 7}));
	EXPECT_FALSE(animated.values.contains("uMissing"));

	// An object without material takes nothing.
	Node bare = WithTransform("bare");
	// The object exists but has no materials, so slot 0 is already out of range.
	bare.SetObject(scene.CreateObject());
	Anim material_only;
	material_only.vec4_tracks = {Track<Vec4>("Material.0.uColor", {{0, Vec4(1, 2, 3, 4)}})};
	EvaluateAt(Paused(OneNode(bare, material_only)), s);
	EXPECT_EQ(bare.GetObject().GetMaterialCount(), 0u);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(BindTest, ADestroyedNodeIsSkippedSilently) {
	Node node = WithTransform();
	node.SetLight(scene.CreateLight());
	// Taken while the node still exists, so the position can be read through the transform's own
	// reference afterwards.
	const Transform transform = node.GetTransform();
	Anim clip;
	clip.bool_tracks = {StepTrack<bool>("Enable", {{0, false}})};
	clip.vec3_tracks = {Track<Vec3>("Position", {{0, Vec3(1, 2, 3)}})};
	clip.float_tracks = {Track<float>("Light.DiffuseIntensity", {{0, 5.f}})};
	// The node is bound before it is destroyed, so the playback holds a reference that is stale by
	// the time it is evaluated. Neither a write nor a warning may follow.
	const ScenePlayAnimRef playback = Paused(OneNode(node, clip));
	scene.DestroyNode(node.ref);
	EvaluateAt(playback, s);
	EXPECT_EQ(scene.GetTransformPos(transform.ref), Vec3(0, 0, 0));
	EXPECT_TRUE(TakeWarnings().empty());
}

namespace {

// A host node whose instance view lists the content and the scene animations by hand, as a set-up would.
struct InstanceKeyTest : BindTest {
	// These initialisers run while the fixture is being constructed, after the base's scene
	// exists. The host gets no transform: instance keys work without one.
	Node content = WithTransform("content");
	Node host = scene.CreateNode("host");

	// The nested animation: content's x is the nested time in milliseconds.
	SceneAnimRef AddNested(const std::string &name, time_ns t_start = 0, time_ns t_end = 4 * s) {
		Anim clip;
		clip.vec3_tracks = {MillisecondsTrack()};
		SceneAnim anim;
		anim.name = name;
		anim.t_start = t_start;
		anim.t_end = t_end;
		anim.flags = SceneAnim::InstanceOwned;
		anim.node_anims.push_back({content.ref, Clip(clip)});
		return scene.AddSceneAnim(anim);
	}
	// The subscript creates the view of a node that has none yet. The animation name in an
	// instance key is looked up in this list.
	void List(const Node &at, SceneAnimRef anim) { SceneTestAccess::views(scene)[at.ref].scene_anims.push_back(anim); }
	// The parent clip has instance keys and no tracks, so content can move only through a nested
	// animation. It ends at 100 s, which keeps parent times such as 90 s inside its range.
	ScenePlayAnimRef PlayKeys(std::vector<std::pair<time_ns, InstanceAnimKey>> keys, const Node &on) {
		Anim clip;
		for (const auto &[t, key] : keys)
			clip.instance_anim_track.keys.push_back({t, key});
		return Paused(OneNode(on, clip, 100 * s, "parent"));
	}
	float X() { return content.GetTransform().GetPos().x; }
};

} // namespace

TEST_F(InstanceKeyTest, NestedTimeFollowsTheKey) {
	SceneTestAccess::views(scene)[host.ref].nodes = {content.ref};
	List(host, AddNested("nested", 0, 4 * s));
	List(host, AddNested("range", 0, 2 * s));
	// The nested time is the parent's time since the key, times the scale, counted from t_start
	// or, for a negative scale, back from t_end: at 3 s, a key at 2 s with scale 0.5 gives 500 ms.
	// Once clamps to the range and loop wraps into it: 7 s in a 2 s range leaves 1 s. Backwards, 5
	// s before the end at 2 s is -3 s, which wraps to 1 s, while 4 s before it gives the end and
	// not the start.
	const struct {
		const char *what;
		// The scale acts in steps of 1/256: 0.3 * 256 = 76.8 is cut to 76, and 76/256 of 1000 ms
		// is 296.875. The product saturates at 2^63 - 1 before the division, which leaves
		// 36028797018963967 ns, or 1018.963967 ms after wrapping by 2 s.
		InstanceAnimKey key;
		time_ns parent_t;
		float x;
	} rows[] = {
	    {"half speed", {"nested", ALM_Once, 0.5f}, 3 * s, 500},
	    {"reverse from the end", {"nested", ALM_Once, -1.f}, 3 * s, 3000},
	    {"0.3 acts as 76/256", {"nested", ALM_Once, 0.3f}, 3 * s, 296.875f},
	    {"once holds the last key", {"nested", ALM_Once, 1.f}, 90 * s, 4000},
	    {"loop wraps into the range", {"range", ALM_Loop, 1.f}, 9 * s, 1000},
	    {"reverse loop wraps into (ts, te]", {"range", ALM_Loop, -1.f}, 7 * s, 1000},
	    {"reverse loop at ts gives te", {"range", ALM_Loop, -1.f}, 6 * s, 2000},
	    {"a NaN scale stays at the key", {"nested", ALM_Once, NAN}, 3 * s, 0},
	    {"a huge scale saturates", {"nested", ALM_Once, 1e30f}, 3 * s, 4000},
	    {"a huge looping scale wraps once", {"range", ALM_Loop, 1e30f}, 90 * s, 1018.963967f}, // (2^63 - 1) / 256 mod 2 s
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// No row expects -1, so a position that was never written cannot pass, not even where 0 is
		// expected.
		content.GetTransform().SetPos(Vec3(-1, 0, 0));
		EvaluateAt(PlayKeys({{2 * s, row.key}}, host), row.parent_t);
		EXPECT_NEAR(X(), row.x, 1e-3f);
		// Playbacks of earlier rows would move the same content node during the next row's update.
		scene.StopAllAnims();
	}
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(InstanceKeyTest, AnEmptyLoopRangePlaysItsStart) {
	// Start and end are equal, so there is no length to wrap by. The nested time is then t_start,
	// 1500 ms, though the parent is 10 s past its key.
	List(host, AddNested("flat", 1500 * ms, 1500 * ms));
	EvaluateAt(PlayKeys({{0, {"flat", ALM_Loop, 1.f}}}, host), 10 * s);
	EXPECT_NEAR(X(), 1500, 1e-3f);
}

TEST_F(InstanceKeyTest, TheNestedBindingIsMadeOncePerKeyChange) {
	List(host, AddNested("first"));
	// Keys 0 and 2 name the same animation; key 1 between them has a name that nothing is listed
	// under yet.
	const ScenePlayAnimRef playback =
	    PlayKeys({{s, {"first", ALM_Once, 1.f}}, {2 * s, {"later", ALM_Once, 1.f}}, {3 * s, {"first", ALM_Once, 1.f}}},
	             host);
	EXPECT_EQ(NodePart(playback).instance_key, -1);

	EvaluateAt(playback, 0);
	EXPECT_EQ(NodePart(playback).instance_key, -1);
	EXPECT_EQ(NodePart(playback).instance_anim, nullptr);

	EvaluateAt(playback, s + 10 * ms);
	// A weak pointer watches the binding without keeping it alive, and the use count of 1 shows
	// that the playback's record is its sole owner.
	const std::weak_ptr<SceneBoundAnim> first = NodePart(playback).instance_anim;
	ASSERT_FALSE(first.expired());
	EXPECT_EQ(first.use_count(), 1);
	EXPECT_NEAR(X(), 10, 1e-3f);
	EvaluateAt(playback, s + 20 * ms);
	EXPECT_EQ(NodePart(playback).instance_anim, first.lock()); // the same binding
	EXPECT_NEAR(X(), 20, 1e-3f);

	// "later" is missing: not bound, and not looked up again while its key stays current.
	EvaluateAt(playback, 2 * s);
	EXPECT_TRUE(first.expired());
	// The key is recorded as current even though its name was not found, and this record is what
	// prevents a second lookup.
	EXPECT_EQ(NodePart(playback).instance_key, 1);
	EXPECT_EQ(NodePart(playback).instance_anim, nullptr);
	// Listed now, but key 1 has already been resolved, so content must keep the -1 set on the next
	// line.
	List(host, AddNested("later"));
	content.GetTransform().SetPos(Vec3(-1, 0, 0));
	EvaluateAt(playback, 2 * s + 30 * ms);
	EXPECT_EQ(NodePart(playback).instance_anim, nullptr);
	EXPECT_EQ(X(), -1);

	// Key 2 names "first" again, but the old binding was released at key 1, so a new one is made
	// here.
	EvaluateAt(playback, 3 * s + 40 * ms);
	EXPECT_EQ(NodePart(playback).instance_key, 2);
	EXPECT_NEAR(X(), 40, 1e-3f);
	const std::weak_ptr<SceneBoundAnim> third = NodePart(playback).instance_anim;
	EvaluateAt(playback, 0); // back before the first key: released
	EXPECT_EQ(NodePart(playback).instance_key, -1);
	EXPECT_TRUE(third.expired());

	// Without a view on the node, instance keys do nothing.
	Node plain = WithTransform("plain");
	// "first" is listed on host only. On a node without a view not even the current key is
	// recorded, hence -1 at a time past the key.
	const ScenePlayAnimRef elsewhere = PlayKeys({{0, {"first", ALM_Once, 1.f}}}, plain);
	EvaluateAt(elsewhere, s);
	EXPECT_EQ(NodePart(elsewhere).instance_key, -1);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(InstanceKeyTest, NestedInstancesPlayTheirOwnKeys) {
	// host's animation "outer" keys the inner host, whose "inner" moves the content.
	Node inner_host = scene.CreateNode("inner host");
	// A key's name is looked up in the view of the node being animated, so "inner" has to be
	// listed on the inner host and not on host.
	List(inner_host, AddNested("inner"));
	Anim outer_clip;
	outer_clip.instance_anim_track.keys.push_back({s, {"inner", ALM_Once, 1.f}});
	SceneAnim outer;
	outer.name = "outer";
	outer.t_end = 10 * s;
	outer.flags = SceneAnim::InstanceOwned;
	outer.node_anims.push_back({inner_host.ref, Clip(outer_clip)});
	List(host, scene.AddSceneAnim(outer));

	// Parent key at 1 s plays "outer" from 0; its key at 1 s plays "inner" from 0.
	EvaluateAt(PlayKeys({{s, {"outer", ALM_Once, 1.f}}}, host), 2 * s + 250 * ms);
	EXPECT_NEAR(X(), 250, 1e-3f);
	EXPECT_TRUE(TakeWarnings().empty());
}

// Evaluation adds no playback, node or clip: the playback pool at capacity, an instance key and an "Enable"
// track on the host must leave the record the update walks where it is (ASan sees it otherwise).
TEST_F(InstanceKeyTest, EvaluationAddsNothingToThePoolsItWalks) {
	// The nested clip has no "Enable" track, so the enabled state of content checked below can
	// come only from the host, through this list.
	SceneTestAccess::views(scene)[host.ref].nodes = {content.ref};
	List(host, AddNested("nested"));
	Anim clip;
	clip.bool_tracks = {StepTrack<bool>("Enable", {{0, false}, {s, true}})};
	clip.instance_anim_track.keys.push_back({0, {"nested", ALM_Loop, 1.f}});
	const SceneAnimRef anim = OneNode(host, clip);
	// Not paused: the updates below advance it by their own steps, to 500 ms and then to 1200 ms.
	const ScenePlayAnimRef playback = scene.PlayAnim(anim);
	// Fills the pool to its capacity, so that a playback added during an update would force it to
	// grow and move its records. The fillers loop so that they do not end.
	while (SceneTestAccess::play_anim_count(scene) < SceneTestAccess::play_anim_capacity(scene))
		scene.PlayAnim(scene.AddSceneAnim(SceneAnim{}), ALM_Loop);
	const size_t capacity = SceneTestAccess::play_anim_capacity(scene);
	scene.UpdatePlayingAnims(500 * ms);
	EXPECT_FALSE(host.IsEnabled());
	EXPECT_FALSE(content.IsEnabled());
	// Disabled nodes are animated all the same: content has moved although it is disabled at this
	// point.
	EXPECT_NEAR(X(), 500, 1e-3f);
	scene.UpdatePlayingAnims(700 * ms);
	EXPECT_TRUE(host.IsEnabled());
	EXPECT_TRUE(content.IsEnabled());
	EXPECT_NEAR(X(), 1200, 1e-3f);
	EXPECT_EQ(SceneTestAccess::play_anim_capacity(scene), capacity);
	EXPECT_TRUE(scene.IsPlaying(playback));
	EXPECT_TRUE(TakeWarnings().empty());
}
