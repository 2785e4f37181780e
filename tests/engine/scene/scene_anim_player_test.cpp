/*
 * Drives a scene's animation players from outside and checks what reaches the node transforms,
 * which warnings come out and which playback records stay alive. A test builds nodes and clips
 * with the PlayerTest helpers, hands a list of scene animations to CreateAnimPlayer, calls Play,
 * advances time through UpdateAnimPlayers or UpdatePlayingAnims, and reads positions, rotations or
 * the player's data back. A player owns its channels from creation until it is stopped or
 * destroyed, even while nothing plays, and the ownership tests rest on that. TakeWarnings hands
 * over the warnings gathered since its last call, so an expectation covers just the steps since
 * then.
 */
#include "scene_fixture.h"

#include "engine/scene/scene_anim_player.h"

#include <functional>

using namespace qv;
using qv_test::ms;
using qv_test::Near;
using qv_test::s;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

// Builds nodes and clips with values that are easy to tell apart. Constant clips make the pose
// independent of clip time, so a blended value depends on the fade weight alone; Ramp is the clip
// to use when time itself matters.
struct PlayerTest : SceneTest {
	// Returns the node rather than its transform. Both share no reference value, so tests that
	// need the component ask for it with GetNodeTransformRef.
	gen_ref MakeNode(const char *name, const Vec3 &pos = {0, 0, 0}, gen_ref parent = InvalidNodeRef) {
		const Node node = scene.CreateNode(name);
		scene.SetNodeTransform(node.ref, scene.CreateTransform(pos, Vec3(0, 0, 0), Vec3(1, 1, 1), parent).ref);
		return node.ref;
	}
	// One key at 0 per Vec3 track: a clip that shows the same values at every time.
	gen_ref Constant(std::vector<std::pair<const char *, Vec3>> tracks, uint8_t flags = 0) {
		Anim clip;
		clip.flags = flags;
		for (const auto &[target, v] : tracks)
			clip.vec3_tracks.push_back({target, {{0, v}}});
		return scene.AddAnim(clip);
	}
	gen_ref ConstantX(float x) { return Constant({{"Position", Vec3(x, 0, 0)}}); }
	// Position x from 0 at 0 s to 10 at 1 s.
	gen_ref Ramp() {
		Anim clip;
		// The loop test compares x only at clip time 0 and from 1 s on, where it rests on a key
		// value and not on the shape of the curve between the keys.
		clip.vec3_tracks.push_back({"Position", {{0, Vec3(0, 0, 0)}, {s, Vec3(10, 0, 0)}}});
		return scene.AddAnim(clip);
	}
	// Only t_end is set; t_start keeps its default. Passing a t_end of 0 leaves no length to loop
	// over, which the refusal test for ALM_Loop needs.
	SceneAnimRef AddSceneAnim(const std::string &name, std::vector<NodeAnim> node_anims, time_ns t_end = s) {
		SceneAnim anim;
		anim.name = name;
		anim.t_end = t_end;
		anim.node_anims = std::move(node_anims);
		return scene.AddSceneAnim(anim);
	}
	Vec3 Pos(gen_ref node) { return scene.GetTransformPos(scene.GetNodeTransformRef(node)); }
	void SetPos(gen_ref node, const Vec3 &pos) { scene.SetTransformPos(scene.GetNodeTransformRef(node), pos); }
	size_t PlayerCount() { return SceneTestAccess::anim_player_count(scene); }
};

// Node n driven by clips "a" (x 10), "b" (x 20) and "c" (x 30); node m is animated by "a" only (y 5).
struct FadeTest : PlayerTest {
	// The rest positions, x 1 for n and y 1 for m, differ from the clip values, so a channel
	// driven back to rest cannot be mistaken for one that still shows a clip.
	gen_ref n, m;
	SceneAnimPlayer player;
	void SetUp() override {
		PlayerTest::SetUp();
		n = MakeNode("n", Vec3(1, 0, 0));
		m = MakeNode("m", Vec3(0, 1, 0));
		const SceneAnimRef a =
		    AddSceneAnim("a", {{n, ConstantX(10)}, {m, Constant({{"Position", Vec3(0, 5, 0)}})}});
		// The order of this list is the order of Data().clips: "a" is 0, "b" is 1 and "c" is 2.
		// PlayAndSettingRefusals reaches the clip of "b" by index 1.
		player = scene.CreateAnimPlayer({a, AddSceneAnim("b", {{n, ConstantX(20)}}),
		                                 AddSceneAnim("c", {{n, ConstantX(30)}})});
		ASSERT_TRUE(player.IsValid());
		// With a one second linear fade the blend weight equals the seconds elapsed, so 250 ms
		// gives 0.25.
		ASSERT_TRUE(player.SetCrossFadeDuration(s));
	}
	float X() { return Pos(n).x; }
	// Dereferences without a check, so the player must still be valid when this is called. GetData
	// returns null for an empty handle.
	SceneAnimPlayerData &Data() { return *player.GetData(); }
};

} // namespace

// Each case prepares one reason for refusal in its setup, and the loop below then expects exactly
// one warning, an empty handle, an unchanged player count and an untouched position.
TEST_F(PlayerTest, CreationRefusalsWarnAddNothingAndWriteNothing) {
	const char *Clips = "Animation player requires valid, uniquely named transform clips";
	const char *Tracks = "Animation player does not support invalid, duplicate, discrete or nested animation tracks";
	using Setup = std::function<std::vector<gen_ref>(gen_ref node, gen_ref other)>;
	// The inner function runs later, from the loop, when the parameter of with_clip is gone. It
	// therefore captures the clip by value.
	const auto with_clip = [&](Anim clip) {
		return [this, clip](gen_ref node, gen_ref) {
			return std::vector<gen_ref>{AddSceneAnim("x", {{node, scene.AddAnim(clip)}})};
		};
	};
	Anim bool_track, instance_key, light_diffuse, two_positions;
	bool_track.vec3_tracks.push_back({"Position", {{0, Vec3(1, 0, 0)}}});
	// The clip has a valid Position track as well, so the refusal comes from the bool track and
	// not from a lack of transform channels.
	bool_track.bool_tracks.push_back({"Enable", {{0, true}}});
	instance_key.instance_anim_track.keys.push_back({0, {"idle", ALM_Once, 1.f}});
	light_diffuse.color_tracks.push_back({"Light.Diffuse", {{0, Color(1, 1, 1, 1)}}});
	// A binding holds a single track index for position, so two tracks with the same target leave
	// no unique track to bind.
	two_positions.vec3_tracks = {{"Position", {{0, Vec3(1, 0, 0)}}}, {"Position", {{0, Vec3(2, 0, 0)}}}};
	const struct {
		const char *what;
		Setup setup;
		const char *warning;
	} cases[] = {
	    {"stale scene animation",
	     [&](gen_ref node, gen_ref) {
		     const SceneAnimRef ref = AddSceneAnim("x", {{node, ConstantX(1)}});
		     scene.DestroySceneAnim(ref);
		     return std::vector<gen_ref>{ref};
	     },
	     Clips},
	    {"scene-level clip",
	     [&](gen_ref node, gen_ref) {
		     const SceneAnimRef ref = AddSceneAnim("x", {{node, ConstantX(1)}});
		     // The scene-level clip has no tracks at all: having one is enough for the refusal,
		     // whatever it contains.
		     scene.GetSceneAnim(ref)->anim = scene.AddAnim(Anim{});
		     return std::vector<gen_ref>{ref};
	     },
	     Clips},
	    {"end before start",
	     [&](gen_ref node, gen_ref) {
		     const SceneAnimRef ref = AddSceneAnim("x", {{node, ConstantX(1)}});
		     // The end stays at the helper's default of 1 s, so the range runs from 2 s back to 1
		     // s.
		     scene.GetSceneAnim(ref)->t_start = 2 * s;
		     return std::vector<gen_ref>{ref};
	     },
	     Clips},
	    {"repeated name",
	     [&](gen_ref node, gen_ref other) {
		     // The two animate different nodes, which leaves the shared name as the only clash.
		     return std::vector<gen_ref>{AddSceneAnim("x", {{node, ConstantX(1)}}),
		                                 AddSceneAnim("x", {{other, ConstantX(1)}})};
	     },
	     Clips},
	    {"the same reference twice",
	     [&](gen_ref node, gen_ref) {
		     const SceneAnimRef ref = AddSceneAnim("x", {{node, ConstantX(1)}});
		     return std::vector<gen_ref>{ref, ref};
	     },
	     Clips},
	    {"stale clip",
	     [&](gen_ref node, gen_ref) {
		     const gen_ref clip = ConstantX(1);
		     // The clip is removed from the pool directly, before the scene animation is built, so
		     // that animation starts out with a reference that finds nothing.
		     SceneTestAccess::anims(scene).remove_ref(clip);
		     return std::vector<gen_ref>{AddSceneAnim("x", {{node, clip}})};
	     },
	     Tracks},
	    {"bool track", with_clip(bool_track), Tracks},
	    {"instance key", with_clip(instance_key), Tracks},
	    {"Light.Diffuse track", with_clip(light_diffuse), Tracks},
	    {"two Position tracks", with_clip(two_positions), Tracks},
	    {"node without transform",
	     [&](gen_ref, gen_ref) {
		     // CreateNode alone gives the node no transform; MakeNode is what adds one for the
		     // other nodes.
		     return std::vector<gen_ref>{AddSceneAnim("x", {{scene.CreateNode("bare").ref, ConstantX(1)}})};
	     },
	     Tracks},
	    {"node twice in one scene animation",
	     [&](gen_ref node, gen_ref) {
		     return std::vector<gen_ref>{AddSceneAnim("x", {{node, ConstantX(1)}, {node, ConstantX(2)}})};
	     },
	     Tracks},
	    {"two nodes, one transform",
	     [&](gen_ref node, gen_ref other) {
		     // After this both nodes refer to one component. Their references differ, so the check
		     // for a repeated node does not catch it, and two sets of bindings would write the
		     // same position.
		     scene.SetNodeTransform(other, scene.GetNodeTransformRef(node));
		     return std::vector<gen_ref>{AddSceneAnim("x", {{node, ConstantX(1)}, {other, ConstantX(2)}})};
	     },
	     "Animation player nodes share a transform component"},
	    {"empty list", [&](gen_ref, gen_ref) { return std::vector<gen_ref>{}; },
	     "Animation player has no transform channels"},
	    {"clips without keys",
	     [&](gen_ref node, gen_ref) {
		     Anim empty;
		     // A track without keys is accepted as a track but yields no channel. The result is
		     // the same warning as for an empty list, not the one about unsupported tracks.
		     empty.vec3_tracks.push_back({"Position", {}});
		     return std::vector<gen_ref>{AddSceneAnim("x", {{node, scene.AddAnim(empty)}})};
	     },
	     "Animation player has no transform channels"},
	    {"a channel of an active player",
	     [&](gen_ref node, gen_ref) {
		     // The handle is dropped at once, yet the player stays in the scene and owns the
		     // position of node without Play ever being called.
		     EXPECT_TRUE(scene.CreateAnimPlayer({AddSceneAnim("first", {{node, ConstantX(1)}})}).IsValid());
		     return std::vector<gen_ref>{AddSceneAnim("x", {{node, ConstantX(2)}})};
	     },
	     "Animation player channels already owned"},
	    {"an Enable playback on a parent",
	     [&](gen_ref node, gen_ref other) {
		     // node becomes a child of other, and the playback below keys Enable on other only.
		     // The refusal shows that creation also looks at playbacks on the parents of the nodes
		     // it would animate.
		     scene.SetTransformParent(scene.GetNodeTransformRef(node), other);
		     Anim enable;
		     enable.bool_tracks.push_back({"Enable", {{0, true}}});
		     EXPECT_TRUE(scene.IsPlaying(scene.PlayAnim(AddSceneAnim("on", {{other, scene.AddAnim(enable)}}))));
		     return std::vector<gen_ref>{AddSceneAnim("x", {{node, ConstantX(2)}})};
	     },
	     "Stop existing playback before creating this animation player"},
	};
	for (const auto &c : cases) {
		const gen_ref node = MakeNode("n", Vec3(7, 0, 0)), other = MakeNode("o", Vec3(8, 0, 0));
		const std::vector<gen_ref> clips = c.setup(node, other);
		// Counted after the setup, since one case leaves a player of its own in the scene.
		const size_t players = PlayerCount();
		// Drops whatever the setup reported, so that the comparison below sees only the warnings
		// of CreateAnimPlayer.
		TakeWarnings();
		const SceneAnimPlayer player = scene.CreateAnimPlayer(clips);
		EXPECT_EQ(TakeWarnings(), Warnings{c.warning}) << c.what;
		EXPECT_FALSE(player.IsValid()) << c.what;
		EXPECT_EQ(player.cell, nullptr) << c.what;
		EXPECT_EQ(PlayerCount(), players) << c.what;
		// A refused player that had left bindings behind could show up here. The position must
		// still be the 7 given by MakeNode and not the 1 or 2 of the clips.
		scene.UpdatePlayingAnims(s);
		EXPECT_EQ(Pos(node).x, 7.f) << c.what;
		// Removes the players and playbacks a case left behind, so the next one starts with an
		// empty scene.
		scene.Clear();
	}
}

// Inspects the player's data directly: node order, channel masks, clip bindings, rest poses and
// the initial state flags.
TEST_F(PlayerTest, AMadePlayerListsItsNodesByReferenceWithTheirKeyedChannelsAndRestPoses) {
	const gen_ref gone = MakeNode("gone");
	const gen_ref high = MakeNode("high", Vec3(1, 2, 3)); // slot 1, generation 0
	// Frees slot 0 so that the next node reuses it with a higher generation. The order check below
	// needs a node whose slot is low but whose reference value is high.
	scene.DestroyNode(gone);
	const gen_ref low = MakeNode("low"); // slot 0, generation 1: after high
	ASSERT_EQ(low.idx, 0u);
	ASSERT_EQ(low.gen, 1u);
	const gen_ref quat = MakeNode("quat"), euler_ignored = MakeNode("euler ignored");
	// Set before the player is created, because creation takes the rest poses from the current
	// transforms. A rotation that is not zero makes the conversion to a quaternion visible.
	scene.SetTransformRot(scene.GetNodeTransformRef(low), Vec3(0.3f, 0.2f, 0.1f));

	Anim both_rotations;
	// The flag selects the quaternion track, and the Euler track of the same target is then
	// neither used nor taken for a duplicate.
	both_rotations.flags = Anim::UseQuaternionForRotation;
	both_rotations.vec3_tracks.push_back({"Rotation", {{0, Vec3(1, 0, 0)}}});
	both_rotations.quat_tracks.push_back({"Rotation", {{0, Quaternion::Identity}}});
	// Keeps the flag and the Euler keys but empties the quaternion track. The Euler keys are not a
	// fallback, so a node with this clip gets no channel and is left out of the player, which ends
	// up with three nodes for the four animated.
	Anim quat_flag_euler_only = both_rotations;
	quat_flag_euler_only.quat_tracks[0].keys.clear();

	const SceneAnimRef a = AddSceneAnim("a", {{low, Constant({{"Rotation", Vec3(1, 0, 0)}})},
	                                          {high, Constant({{"Position", Vec3(0, 0, 0)}})}});
	const SceneAnimRef b = AddSceneAnim("b", {{high, Constant({{"Scale", Vec3(2, 2, 2)}})},
	                                          {quat, scene.AddAnim(both_rotations)},
	                                          {euler_ignored, scene.AddAnim(quat_flag_euler_only)}});
	// "b" is passed before "a" although it was added later: clips keep the order of the list.
	const SceneAnimPlayer player = scene.CreateAnimPlayer({b, a});
	ASSERT_TRUE(player.IsValid());
	EXPECT_EQ(TakeWarnings(), Warnings{});
	SceneAnimPlayerData &data = *player.GetData();

	// By the 64-bit reference value, generation first: the node in slot 0 of generation 1 comes last.
	ASSERT_EQ(data.nodes.size(), 3u);
	EXPECT_EQ(data.nodes[0].node, high);
	// The mask is the union over the clips: Position comes from "a" and Scale from "b".
	EXPECT_EQ(data.nodes[0].channels, AnimChannelPosition | AnimChannelScale);
	EXPECT_EQ(data.nodes[1].node, quat);
	EXPECT_EQ(data.nodes[1].channels, AnimChannelRotation);
	// As a number, high is 1 (slot 1, generation 0) while low is 1 << 32, or 4294967296 (slot 0,
	// generation 1). Sorting by slot alone would put low first.
	EXPECT_EQ(data.nodes[2].node, low);
	EXPECT_EQ(data.nodes[2].channels, AnimChannelRotation);
	EXPECT_EQ(data.nodes[2].transform, scene.GetNodeTransformRef(low));
	ASSERT_EQ(data.clips.size(), 2u);
	EXPECT_EQ(data.clips[0].name, "b");
	EXPECT_EQ(data.clips[1].scene_anim, a);
	// Bindings run parallel to the node list, so index 1 is quat and index 2 is low in both clips.
	EXPECT_EQ(data.clips[1].bindings[1].anim, InvalidAnimRef); // "a" does not animate quat
	// -1 marks a channel the clip has no track for; otherwise the value is the index of the track,
	// here the first one.
	EXPECT_EQ(data.clips[1].bindings[2].position, -1);
	EXPECT_EQ(data.clips[1].bindings[2].rotation, 0);

	EXPECT_TRUE(Near(data.rest_poses[0].position, Vec3(1, 2, 3)));
	const Quaternion rest = QuaternionFromEuler(Vec3(0.3f, 0.2f, 0.1f), RO_YXZ);
	EXPECT_FLOAT_EQ(data.rest_poses[2].rotation.x, rest.x);
	EXPECT_FLOAT_EQ(data.rest_poses[2].rotation.w, rest.w);
	// The pose buffers start as copies of the rest poses, so they hold defined values before the
	// first update writes any.
	for (const auto *poses : {&data.output_poses, &data.from_poses, &data.to_poses})
		for (size_t i = 0; i < 3; ++i) {
			EXPECT_EQ((*poses)[i].position, data.rest_poses[i].position);
			EXPECT_EQ((*poses)[i].scale, data.rest_poses[i].scale);
			EXPECT_EQ((*poses)[i].rotation.w, data.rest_poses[i].rotation.w);
		}
	EXPECT_EQ(data.instance_node, InvalidNodeRef);
	EXPECT_TRUE(data.active);
	// Active without playing is the state right after creation: the channels are owned, but
	// updates write nothing until Play.
	EXPECT_FALSE(data.playing || data.has_output || data.play_pending);
	EXPECT_EQ(data.current_clip, -1);
	EXPECT_EQ(data.crossfade_easing, E_Linear);

	scene.UpdatePlayingAnims(s); // not playing: nothing written
	EXPECT_TRUE(Near(Pos(high), Vec3(1, 2, 3)));
	EXPECT_EQ(scene.GetTransformScale(scene.GetNodeTransformRef(high)), Vec3(1, 1, 1));

	// The data stays where it is while the pool grows.
	for (int i = 0; i < 40; ++i)
		ASSERT_TRUE(scene.CreateAnimPlayer({AddSceneAnim("p" + std::to_string(i), {{MakeNode("p"), ConstantX(1)}})})
		                .IsValid());
	EXPECT_EQ(player.GetData(), &data);
}

// An instance player takes its clips from the view stored for the host node, and its targets must
// be among the nodes that view lists.
TEST_F(PlayerTest, InstancePlayersTakeTheViewsAnimationsAndRefuseForeignOrOutsideTargets) {
	const gen_ref host = MakeNode("host"), inside = MakeNode("inside"), outside = MakeNode("outside");
	const SceneAnimRef walk = AddSceneAnim("walk", {{inside, ConstantX(1)}});
	const SceneAnimRef stale = AddSceneAnim("stale", {{outside, ConstantX(1)}});
	scene.DestroySceneAnim(stale);
	// The view lists inside as its only node. The stale entry had targeted outside, yet the
	// warning below is about invalid clips and not about a target outside the view.
	SceneTestAccess::views(scene)[host] = SceneView{{inside}, {}, {stale, walk}};
	// Stale entries are skipped by the target test, and refused by creation.
	EXPECT_FALSE(scene.CreateInstanceAnimPlayer(Node(SceneTestAccess::cell(scene), host)).IsValid());
	EXPECT_EQ(TakeWarnings(), Warnings{"Animation player requires valid, uniquely named transform clips"});
	SceneTestAccess::views(scene)[host].scene_anims = {walk};

	// A Node carries the cell of its scene along with the reference. A host paired with the cell
	// of another scene is refused even though the same reference has a view in this one.
	Scene other;
	const gen_ref viewless = MakeNode("viewless");
	const gen_ref dead = MakeNode("dead");
	// dead is given a usable view before it is destroyed, so the refusal comes from the node no
	// longer being alive.
	SceneTestAccess::views(scene)[dead] = SceneView{{inside}, {}, {walk}};
	scene.DestroyNode(dead);
	for (const Node &node : {Node(SceneTestAccess::cell(other), host), Node(SceneTestAccess::cell(scene), dead),
	                         Node(SceneTestAccess::cell(scene), viewless), Node()}) {
		EXPECT_FALSE(scene.CreateInstanceAnimPlayer(node).IsValid());
		EXPECT_EQ(TakeWarnings(), Warnings{"Invalid animation player instance"});
	}

	const gen_ref host2 = MakeNode("host2");
	// This view lists only inside, while its animation keys outside.
	SceneTestAccess::views(scene)[host2] =
	    SceneView{{inside}, {}, {AddSceneAnim("reach", {{outside, ConstantX(1)}})}};
	EXPECT_FALSE(scene.CreateInstanceAnimPlayer(Node(SceneTestAccess::cell(scene), host2)).IsValid());
	EXPECT_EQ(TakeWarnings(), Warnings{"Instance animation targets a node outside its view"});
	EXPECT_EQ(PlayerCount(), 0u);

	const SceneAnimPlayer player = scene.CreateInstanceAnimPlayer(Node(SceneTestAccess::cell(scene), host));
	ASSERT_TRUE(player.IsValid());
	EXPECT_EQ(player.GetData()->instance_node, host);
	EXPECT_EQ(player.GetData()->clips[0].name, "walk");
	// Destroying the instance's host destroys the player.
	scene.InvalidateAnimPlayers(host, InvalidAnimRef, InvalidSceneAnimRef);
	EXPECT_FALSE(player.IsValid());
}

TEST_F(FadeTest, ACrossFadeBlendsFromTheShownClipAndDrivesUnanimatedChannelsBackToRest) {
	const ScenePlayAnimRef a = player.Play("a");
	EXPECT_TRUE(scene.IsPlaying(a));
	EXPECT_FALSE(player.IsTransitioning()); // the first Play cuts
	// An update of 0 advances no time but still writes the pose.
	scene.UpdateAnimPlayers(0);
	EXPECT_EQ(X(), 10.f);
	EXPECT_EQ(Pos(m).y, 5.f);

	// ALM_Infinite keeps the record of b alive after its end at 1 s, which is just where the fade
	// finishes. An ALM_Once record would be gone by then and IsPlaying(b) would fail.
	const ScenePlayAnimRef b = player.Play("b", ALM_Infinite);
	EXPECT_TRUE(scene.IsPlaying(a)); // fading out
	EXPECT_TRUE(player.IsTransitioning());
	scene.UpdateAnimPlayers(250 * ms);
	// A quarter of the way from 10 to 20: 10 + 10 * 0.25 = 12.5.
	EXPECT_FLOAT_EQ(X(), 12.5f);
	// "b" has no track for m, so the target is the rest pose: 5 + (1 - 5) * 0.25 = 4.
	EXPECT_FLOAT_EQ(Pos(m).y, 4.f); // m's rest y 1 while b plays
	scene.UpdateAnimPlayers(750 * ms);
	EXPECT_EQ(X(), 20.f);
	EXPECT_EQ(Pos(m).y, 1.f);
	EXPECT_FALSE(player.IsTransitioning());
	// The record of the clip that faded out lives as long as the fade, and previous_clip returns
	// to -1 with it.
	EXPECT_FALSE(scene.IsPlaying(a));
	EXPECT_TRUE(scene.IsPlaying(b));
	EXPECT_EQ(Data().previous_clip, -1);

	ASSERT_TRUE(player.SetCrossFadeEasing(E_SmoothStep));
	player.Play("a");
	scene.UpdateAnimPlayers(250 * ms);
	// Smoothstep at 0.25 is 3 * 0.0625 - 2 * 0.015625 = 0.15625, so x is 18.4375 where a linear
	// fade would give 17.5.
	EXPECT_FLOAT_EQ(X(), 20.f - 10.f * 0.15625f);
	EXPECT_EQ(TakeWarnings(), Warnings{});
}

// Walks one player through successive Play calls. The steps build on each other: the pose left by
// one step is the source of the next fade, so their order matters.
TEST_F(FadeTest, PlayTransitionsCutsAndRepeats) {
	const ScenePlayAnimRef a = player.Play("a");
	scene.UpdateAnimPlayers(100 * ms);

	// The same clip, mode and no restart changes nothing.
	EXPECT_EQ(player.Play("a"), a);
	EXPECT_EQ(Data().current_time, 100 * ms);
	EXPECT_FALSE(player.IsTransitioning());
	// Another mode starts again, fading from the pose shown.
	const ScenePlayAnimRef again = player.Play("a", ALM_Infinite);
	EXPECT_NE(again, a);
	EXPECT_EQ(Data().current_time, 0);
	EXPECT_TRUE(player.IsTransitioning());

	// B then C before an update: both records of the fade go, C fades from the pose shown before both.
	scene.UpdateAnimPlayers(s);
	ASSERT_EQ(X(), 10.f);
	const ScenePlayAnimRef shown = Data().current_playback;
	const ScenePlayAnimRef b = player.Play("b");
	player.Play("c");
	EXPECT_FALSE(scene.IsPlaying(shown));
	EXPECT_FALSE(scene.IsPlaying(b));
	scene.UpdateAnimPlayers(500 * ms);
	// Halfway from 10 to 30. "b" was never shown because no update ran between the two calls, so
	// its 20 is not the source of the fade.
	EXPECT_FLOAT_EQ(X(), 20.f);

	// Halfway through that fade, a new Play fades for the whole second from the pose shown.
	player.Play("a");
	scene.UpdateAnimPlayers(500 * ms);
	// The source is the blended 20 shown above and the target is 10, so halfway is 15. The 500 ms
	// left over from the interrupted fade are not carried into the new one, which needs a whole
	// second.
	EXPECT_FLOAT_EQ(X(), 15.f);
	scene.UpdateAnimPlayers(500 * ms);
	EXPECT_FLOAT_EQ(X(), 10.f);
	EXPECT_FALSE(player.IsTransitioning());

	// Setting 0: the record shown before goes at once and the first update shows only the new clip.
	ASSERT_TRUE(player.SetCrossFadeDuration(0));
	const ScenePlayAnimRef before = Data().current_playback;
	player.Play("b");
	EXPECT_FALSE(scene.IsPlaying(before));
	scene.UpdateAnimPlayers(0);
	EXPECT_EQ(X(), 20.f);

	// The first Play after Stop never fades.
	ASSERT_TRUE(player.SetCrossFadeDuration(s));
	player.Stop();
	EXPECT_EQ(X(), 20.f); // the transform keeps what was written
	player.Play("c");
	EXPECT_FALSE(player.IsTransitioning());
	scene.UpdateAnimPlayers(0);
	EXPECT_EQ(X(), 30.f);
	EXPECT_EQ(TakeWarnings(), Warnings{});
}

// Runs each loop mode over a clip of 1 s and checks the clip time, whether the record survives,
// and x. An x of -1 in the table means that x is not compared.
TEST_F(PlayerTest, LoopModesAdvanceTheClipTime) {
	const gen_ref n = MakeNode("n");
	SceneAnimPlayer player = scene.CreateAnimPlayer({AddSceneAnim("ramp", {{n, Ramp()}})});
	SceneAnimPlayerData &data = *player.GetData();
	const struct {
		AnimLoopMode mode;
		std::vector<time_ns> steps;
		time_ns t;
		bool record;
		float x;
	} cases[] = {
	    {ALM_Loop, {900 * ms, 300 * ms}, 200 * ms, true, -1},
	    {ALM_Loop, {500 * ms, 500 * ms}, 0, true, 0},
	    {ALM_Loop, {2500 * ms}, 500 * ms, true, -1},
	    {ALM_Once, {400 * ms, 2 * s}, s, false, 10},
	    {ALM_Once, {s}, s, false, 10},
	    {ALM_Infinite, {3 * s}, 3 * s, true, 10},
	    {ALM_Infinite, {s, -5 * s}, s, true, 10}, // a negative dt advances nothing
	};
	for (const auto &c : cases) {
		// Without this, a Play with the mode of the previous row would return the running record
		// and keep its time. After Stop, Play begins at 0 without a fade.
		player.Stop();
		const ScenePlayAnimRef ref = player.Play("ramp", c.mode);
		for (const time_ns dt : c.steps)
			scene.UpdateAnimPlayers(dt);
		EXPECT_EQ(data.current_time, c.t) << int(c.mode) << " " << c.steps[0];
		EXPECT_EQ(scene.IsPlaying(ref), c.record) << int(c.mode) << " " << c.steps[0];
		if (c.x >= 0) {
			EXPECT_FLOAT_EQ(Pos(n).x, c.x) << int(c.mode) << " " << c.steps[0];
		}
	}

	// A finished ALM_Once clip holds its end pose: it is written again every frame, even with a negative dt.
	const ScenePlayAnimRef once = player.Play("ramp", ALM_Once);
	scene.UpdateAnimPlayers(2 * s);
	EXPECT_FALSE(scene.IsPlaying(once));
	// Only the record ends with the clip. The player itself goes on playing, and that is why it
	// keeps writing the end pose.
	EXPECT_TRUE(data.playing);
	EXPECT_FALSE(player.IsTransitioning());
	// A value written from outside does not last: the next update puts the end pose back.
	SetPos(n, Vec3(99, 0, 0));
	scene.UpdateAnimPlayers(-s);
	EXPECT_FLOAT_EQ(Pos(n).x, 10.f);
	// ... and a Play of the same name starts it again.
	const ScenePlayAnimRef restarted = player.Play("ramp", ALM_Once);
	EXPECT_TRUE(scene.IsPlaying(restarted));
	EXPECT_EQ(data.current_time, 0);
	EXPECT_EQ(TakeWarnings(), Warnings{});
}

TEST_F(PlayerTest, ChannelsOutsideANodesMaskAreNeverWritten) {
	const gen_ref n = MakeNode("n");
	const gen_ref transform = scene.GetNodeTransformRef(n);
	SceneAnimPlayer player = scene.CreateAnimPlayer({AddSceneAnim("a", {{n, ConstantX(4)}})});
	// Rotation and scale change after the player took its rest poses. If it wrote channels outside
	// the mask, the rest values, rotation 0 and scale 1, would replace these.
	scene.SetTransformRot(transform, Vec3(0.5f, 0, 0));
	scene.SetTransformScale(transform, Vec3(3, 3, 3));
	player.Play("a");
	scene.UpdateAnimPlayers(10 * ms);
	EXPECT_EQ(Pos(n).x, 4.f);
	EXPECT_EQ(scene.GetTransformRot(transform), Vec3(0.5f, 0, 0));
	EXPECT_EQ(scene.GetTransformScale(transform), Vec3(3, 3, 3));
}

TEST_F(PlayerTest, RotationsBlendAsNormalisedSlerpAndQuaternionTracksAreNormalised) {
	const gen_ref n = MakeNode("n");
	Anim quat;
	quat.flags = Anim::UseQuaternionForRotation;
	// Scaled to length 3 on purpose. The same turn of 1 radian about y has to come out, which
	// requires normalising the key before it is used.
	quat.quat_tracks.push_back({"Rotation", {{0, QuaternionFromEuler(Vec3(0, 1, 0), RO_YXZ) * 3.f}}});
	SceneAnimPlayer player = scene.CreateAnimPlayer({AddSceneAnim("q", {{n, scene.AddAnim(quat)}}),
	                                                 AddSceneAnim("e", {{n, Constant({{"Rotation", Vec3(0, 0, 0)}})}})});
	player.SetCrossFadeDuration(s);
	player.Play("q");
	scene.UpdateAnimPlayers(0);
	EXPECT_TRUE(Near(scene.GetTransformRot(scene.GetNodeTransformRef(n)), Vec3(0, 1, 0)));
	player.Play("e");
	scene.UpdateAnimPlayers(500 * ms);
	// Halfway between 1 radian and 0 about the same axis is 0.5.
	EXPECT_TRUE(Near(scene.GetTransformRot(scene.GetNodeTransformRef(n)), Vec3(0, 0.5f, 0)));
}

// Goes through the requests a player turns down and checks that a refusal leaves its settings and
// its other clips usable.
TEST_F(FadeTest, PlayAndSettingRefusals) {
	// Ends at 0 and so has no length. Looping it is refused below, while ALM_Once is accepted.
	const SceneAnimRef zero = AddSceneAnim("zero", {{MakeNode("z"), ConstantX(1)}}, 0);
	SceneAnimPlayer zero_player = scene.CreateAnimPlayer({zero});
	const struct {
		SceneAnimPlayer handle;
		const char *name;
		AnimLoopMode mode;
	} requests[] = {
	    {SceneAnimPlayer(), "a", ALM_Once},
	    {player, "nope", ALM_Once},
	    {player, "a", AnimLoopMode(3)},
	    {zero_player, "zero", ALM_Loop},
	};
	for (const auto &r : requests) {
		SceneAnimPlayer handle = r.handle;
		EXPECT_EQ(handle.Play(r.name, r.mode), InvalidScenePlayAnimRef) << r.name;
		EXPECT_EQ(TakeWarnings(), Warnings{"Invalid animation player request"}) << r.name;
	}
	EXPECT_NE(zero_player.Play("zero", ALM_Once), InvalidScenePlayAnimRef);

	// Another active player took the channels while this one was stopped.
	player.Stop();
	SceneAnimPlayer rival = scene.CreateAnimPlayer({AddSceneAnim("rival", {{n, ConstantX(5)}})});
	EXPECT_EQ(TakeWarnings(), Warnings{});
	ASSERT_TRUE(rival.IsValid());
	EXPECT_EQ(player.Play("a"), InvalidScenePlayAnimRef);
	EXPECT_EQ(TakeWarnings(), Warnings{"Animation player channels already owned"});
	scene.DestroyAnimPlayer(rival);

	// A paused scene playback of the node.
	const ScenePlayAnimRef paused =
	    scene.PlayAnim(AddSceneAnim("plain", {{n, ConstantX(6)}}), ALM_Once, E_Linear, UnspecifiedAnimTime,
	                   UnspecifiedAnimTime, true);
	ASSERT_TRUE(scene.IsPlaying(paused));
	EXPECT_EQ(player.Play("a"), InvalidScenePlayAnimRef);
	EXPECT_EQ(TakeWarnings(), Warnings{"Animation player conflicts with existing playback"});
	scene.StopAnim(paused);

	// A clip edited after binding: the bound index is past its tracks.
	const gen_ref b_clip = scene.GetSceneAnim(Data().clips[1].scene_anim)->node_anims[0].anim;
	// Editing the clip in place destroys nothing, so the player stays valid and the mismatch shows
	// up only when Play checks the bound index.
	scene.GetAnim(b_clip)->vec3_tracks.clear();
	EXPECT_EQ(player.Play("b"), InvalidScenePlayAnimRef);
	EXPECT_EQ(TakeWarnings(), Warnings{"Animation player clip was invalidated"});
	// Only the edited clip is refused; the player still plays its others.
	EXPECT_NE(player.Play("a"), InvalidScenePlayAnimRef);
	EXPECT_EQ(TakeWarnings(), Warnings{});

	// A refused setting returns false and keeps the old value, as the getters below confirm.
	EXPECT_FALSE(player.SetCrossFadeDuration(-1));
	EXPECT_EQ(TakeWarnings(), Warnings{"Negative crossfade duration"});
	EXPECT_EQ(player.GetCrossFadeDuration(), s);
	EXPECT_FALSE(player.SetCrossFadeEasing(E_Step));
	EXPECT_EQ(TakeWarnings(), Warnings{"Unsupported crossfade easing"});
	EXPECT_FALSE(player.SetCrossFadeEasing(Easing(200)));
	EXPECT_EQ(TakeWarnings(), Warnings{"Unsupported crossfade easing"});
	EXPECT_EQ(player.GetCrossFadeEasing(), E_Linear);

	// Apart from Play, the calls on an empty handle do nothing, return false or defaults, and give
	// no warning.
	SceneAnimPlayer none;
	EXPECT_FALSE(none.SetCrossFadeDuration(s));
	EXPECT_FALSE(none.SetCrossFadeEasing(E_SmoothStep));
	EXPECT_EQ(none.GetCrossFadeDuration(), 0);
	EXPECT_EQ(none.GetCrossFadeEasing(), E_Linear);
	EXPECT_FALSE(none.IsTransitioning());
	EXPECT_EQ(none.GetData(), nullptr);
	none.Stop();
	scene.DestroyAnimPlayer(none);
	EXPECT_EQ(TakeWarnings(), Warnings{});
}

// Ownership works both ways: an active player blocks playbacks and players on its channels, and
// Stop opens them to both.
TEST_F(FadeTest, ScenePlaybacksAndPlayersDoNotShareChannels) {
	const SceneAnimRef plain = AddSceneAnim("plain", {{n, ConstantX(6)}});
	// The player has not played yet; being active is enough to block the playback.
	EXPECT_EQ(scene.PlayAnim(plain), InvalidScenePlayAnimRef);
	EXPECT_EQ(TakeWarnings(), Warnings{"Animation targets are owned by an animation player"});
	// A scene animation of other channels plays.
	EXPECT_NE(scene.PlayAnim(AddSceneAnim("turn", {{n, Constant({{"Rotation", Vec3(1, 0, 0)}})}})),
	          InvalidScenePlayAnimRef);
	EXPECT_FALSE(scene.CreateAnimPlayer({AddSceneAnim("second", {{n, ConstantX(2)}})}).IsValid());
	EXPECT_EQ(TakeWarnings(), Warnings{"Animation player channels already owned"});

	player.Stop();
	EXPECT_NE(scene.PlayAnim(plain), InvalidScenePlayAnimRef);
	// Playbacks of the same channels would make the creation below fail, so they are stopped
	// first.
	scene.StopAllAnims();
	EXPECT_TRUE(scene.CreateAnimPlayer({AddSceneAnim("third", {{n, ConstantX(2)}})}).IsValid());
	EXPECT_EQ(TakeWarnings(), Warnings{});
}

TEST_F(FadeTest, StoppingThroughTheScenesPlaybacks) {
	// The scene's own update skips the player's records and runs the players after its playbacks.
	const ScenePlayAnimRef a = player.Play("a");
	scene.UpdatePlayingAnims(300 * ms);
	EXPECT_EQ(X(), 10.f);
	const Scene::ScenePlayAnim *record = SceneTestAccess::play_anim(scene, a);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->name, "a");
	// The player keeps its time in its own data, so the record's t is still 0 after 300 ms.
	EXPECT_EQ(record->t, 0);
	EXPECT_EQ(record->flags, 2);
	EXPECT_EQ(scene.GetPlayingAnimNames(), std::vector<std::string>{"a"});

	// Stopping the previous record: the fade goes on from the frozen source pose.
	const ScenePlayAnimRef b = player.Play("b");
	scene.UpdatePlayingAnims(250 * ms);
	// At this point x is 12.5. The source pose outlives the record of a, so the next 250 ms bring
	// x to 15, halfway from 10 to 20, just as without the stop.
	scene.StopAnim(a);
	EXPECT_FALSE(scene.IsPlaying(a));
	EXPECT_EQ(Data().previous_clip, -1);
	EXPECT_TRUE(player.IsTransitioning());
	scene.UpdatePlayingAnims(250 * ms);
	EXPECT_FLOAT_EQ(X(), 15.f);

	// Stopping the current record stops the whole player.
	scene.StopAnim(b);
	EXPECT_FALSE(scene.IsPlaying(b));
	// The current record stands for the player as a whole, so stopping it also gives up the
	// channels. The transform keeps the last blended value.
	EXPECT_FALSE(Data().playing || Data().active);
	scene.UpdatePlayingAnims(s);
	EXPECT_FLOAT_EQ(X(), 15.f);

	// Makes the player active again, so Clear has both a live player and a live record to remove.
	player.Play("c");
	scene.Clear();
	EXPECT_FALSE(player.IsValid());
	EXPECT_EQ(PlayerCount(), 0u);
	EXPECT_EQ(SceneTestAccess::play_anim_count(scene), 0u);
	EXPECT_EQ(TakeWarnings(), Warnings{});
}

// Destroys one thing the player depends on per case and checks that both the player and its record
// disappear.
TEST_F(PlayerTest, APlayerGoesWithWhatItAnimates) {
	const struct {
		const char *what;
		std::function<void(gen_ref node, gen_ref clip, SceneAnimRef scene_anim)> destroy;
		// True when the destroying call removes the player itself, false when the player notices
		// the change only at its next update.
		bool at_once;
	} cases[] = {
	    {"node", [&](gen_ref node, gen_ref, SceneAnimRef) { scene.DestroyNode(node); }, true},
	    {"clip", [&](gen_ref, gen_ref clip, SceneAnimRef) { scene.DestroyAnim(clip); }, true},
	    {"scene animation", [&](gen_ref, gen_ref, SceneAnimRef ref) { scene.DestroySceneAnim(ref); }, true},
	    {"transform",
	     [&](gen_ref node, gen_ref, SceneAnimRef) { scene.DestroyTransform(scene.GetNodeTransformRef(node)); }, false},
	    {"transform replaced",
	     [&](gen_ref node, gen_ref, SceneAnimRef) { scene.SetNodeTransform(node, scene.CreateTransform().ref); },
	     false},
	};
	for (const auto &c : cases) {
		const gen_ref node = MakeNode("n"), clip = ConstantX(3);
		const SceneAnimRef ref = AddSceneAnim("a", {{node, clip}});
		SceneAnimPlayer player = scene.CreateAnimPlayer({ref});
		const ScenePlayAnimRef playback = player.Play("a");
		c.destroy(node, clip, ref);
		EXPECT_EQ(player.IsValid(), !c.at_once) << c.what;
		// An update of 0 is enough for the player to find that a transform is missing or was
		// replaced.
		scene.UpdateAnimPlayers(0);
		EXPECT_FALSE(player.IsValid()) << c.what;
		EXPECT_FALSE(scene.IsPlaying(playback)) << c.what;
		scene.Clear();
	}

	Scene other;
	const gen_ref node = MakeNode("n");
	SceneAnimPlayer player = scene.CreateAnimPlayer({AddSceneAnim("a", {{node, ConstantX(3)}})});
	// Through another scene the handle is ignored without a warning, and the player lives on in
	// its own scene.
	other.DestroyAnimPlayer(player);
	EXPECT_TRUE(player.IsValid());
	scene.DestroyAnimPlayer(player);
	EXPECT_FALSE(player.IsValid());
	EXPECT_EQ(TakeWarnings(), Warnings{});
}
