/*
 * Checks the playback of scene animations. PlayAnim turns a scene animation into a playback record
 * with its own time, range, loop mode and speed. UpdatePlayingAnims then moves the time by the
 * scaled step, applies the loop mode, removes what has run out and writes the clips' values to the
 * node transforms, leaving alone the records an animation player manages. Times are whole
 * nanoseconds and the speed is held in sixteenths, so the expected times are exact.
 */
#include "scene_fixture.h"

#include <cmath>
#include <limits>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

constexpr time_ns s = 1000000000;
constexpr time_ns TMax = std::numeric_limits<time_ns>::max();
constexpr time_ns TMin = std::numeric_limits<time_ns>::min();

struct PlayAnimTest : SceneTest {
	SceneAnimRef AddSceneAnim(time_ns t_start, time_ns t_end, const std::string &name = "walk") {
		SceneAnim anim;
		anim.name = name;
		anim.t_start = t_start;
		anim.t_end = t_end;
		return scene.AddSceneAnim(anim);
	}
	Scene::ScenePlayAnim *Play(ScenePlayAnimRef ref) { return SceneTestAccess::play_anim(scene, ref); }

	// A node with a transform, and a clip whose "Position" x is factor times the time in seconds at every
	// whole second from 0 to 10 s.
	gen_ref NodeWithTransform() {
		const Node node = scene.CreateNode("n");
		scene.SetNodeTransform(node.ref, scene.CreateTransform().ref);
		return node.ref;
	}
	gen_ref SecondsClip(float factor) {
		AnimTrackHermiteT<Vec3> track{"Position", {}};
		// Eleven keys, both ends included. The tests evaluate at whole seconds, so the expected x
		// falls on a key and does not depend on the interpolation between keys.
		for (int i = 0; i <= 10; ++i)
			track.keys.push_back({i * s, Vec3(factor * float(i), 0, 0)});
		Anim clip;
		clip.vec3_tracks.push_back(track);
		return scene.AddAnim(clip);
	}
	float X(gen_ref node) { return scene.GetTransformPos(scene.GetNodeTransformRef(node)).x; }
	void SetX(gen_ref node, float x) { scene.SetTransformPos(scene.GetNodeTransformRef(node), Vec3(x, 0, 0)); }
};

} // namespace

TEST_F(PlayAnimTest, StartingAdvancingAndEnding) {
	const SceneAnimRef walk = AddSceneAnim(2 * s, 12 * s);
	const time_ns Own = UnspecifiedAnimTime; // the scene animation's own start or end
	const struct {
		const char *what;
		AnimLoopMode loop;
		time_ns t_start, t_end;
		// Pausing stops the clock but not the end check: the play-once row whose start and end are
		// both 4 s is over after a step of 0.
		bool paused;
		float speed;
		// The speed in sixteenths, with the fraction dropped and the result clamped to int8_t: 2
		// gives 32, 0.05 gives 0.8 and so 0, which never moves, and 100 gives 1600 and so 127. NaN
		// becomes 0.
		int8_t stored_speed;
		// Steps passed to successive updates. A 10 s loop takes 25 s to 5 s and -3 s to 7 s;
		// landing exactly on the end gives the start, so the end itself is not part of a loop.
		std::vector<time_ns> steps;
		time_ns t; // after the steps
		bool live;
	} cases[] = {
	    {"defaults, halfway", ALM_Once, Own, Own, false, 1.f, 16, {5 * s}, 7 * s, true},
	    {"defaults, past the end", ALM_Once, Own, Own, false, 1.f, 16, {5 * s, 6 * s}, 12 * s, false},
	    {"twice the speed", ALM_Once, Own, Own, false, 2.f, 32, {2 * s}, 6 * s, true},
	    {"too slow to move", ALM_Once, Own, Own, false, 0.05f, 0, {100 * s}, 2 * s, true},
	    {"backward from the start", ALM_Once, Own, Own, false, -1.f, -16, {1}, 2 * s, false},
	    {"loop, 25 s in one frame", ALM_Loop, 0, 10 * s, false, 1.f, 16, {25 * s}, 5 * s, true},
	    {"loop backward to -3 s", ALM_Loop, 0, 10 * s, false, -1.f, -16, {3 * s}, 7 * s, true},
	    {"loop, exactly the end", ALM_Loop, 0, 10 * s, false, 1.f, 16, {10 * s}, 0, true},
	    {"infinite runs past the end", ALM_Infinite, 0, 10 * s, false, 1.f, 16, {25 * s}, 25 * s, true},
	    {"infinite runs before the start", ALM_Infinite, 0, 10 * s, false, -1.f, -16, {3 * s}, -3 * s, true},
	    {"an unknown mode plays once", AnimLoopMode(7), 0, 10 * s, false, 1.f, 16, {11 * s}, 10 * s, false},
	    {"paused keeps its time", ALM_Loop, 3 * s, 10 * s, true, 1.f, 16, {4 * s, 4 * s}, 3 * s, true},
	    {"paused once without range", ALM_Once, 4 * s, 4 * s, true, 1.f, 16, {0}, 4 * s, false},
	    {"own start, given end", ALM_Once, Own, 3 * s, false, 1.f, 16, {5 * s}, 3 * s, false},
	    {"speed clamped up", ALM_Infinite, 0, s, false, 100.f, 127, {16}, 127, true},
	    {"speed clamped down", ALM_Infinite, 0, s, false, -100.f, -128, {16}, -128, true},
	    {"NaN speed", ALM_Infinite, 0, s, false, std::nanf(""), 0, {s}, 0, true},
	};
	for (const auto &c : cases) {
		const ScenePlayAnimRef ref = scene.PlayAnim(walk, c.loop, E_InQuad, c.t_start, c.t_end, c.paused, c.speed);
		ASSERT_NE(ref, InvalidScenePlayAnimRef) << c.what;
		EXPECT_EQ(Play(ref)->t_scale, c.stored_speed) << c.what;
		EXPECT_EQ(Play(ref)->easing, E_InQuad) << c.what;
		EXPECT_EQ(Play(ref)->name, "walk") << c.what;
		for (const time_ns dt : c.steps)
			scene.UpdatePlayingAnims(dt);
		ASSERT_EQ(Play(ref) != nullptr, c.live) << c.what;
		if (c.live) {
			EXPECT_EQ(Play(ref)->t, c.t) << c.what;
		}
		// Where the playback has already ended, this first stop is given a stale reference too.
		scene.StopAnim(ref);
		scene.StopAnim(ref); // stale: nothing
		EXPECT_EQ(SceneTestAccess::play_anim_count(scene), 0u) << c.what;
	}
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(PlayAnimTest, AdvanceRoundsTowardMinusInfinity) {
	const SceneAnimRef anim = AddSceneAnim(0, 1000);
	// The step times the speed in sixteenths, divided by 16 and rounded down: at -1.5 a step of 3
	// gives 3 * -24 / 16 = -4.5 and so -5, where plain integer division would give -4.
	const struct {
		float speed;
		time_ns dt, added;
	} cases[] = {{1.5f, 3, 4}, {-1.5f, 3, -5}, {0.5f, 1, 0}, {-0.5f, 1, -1}, {1.f, -32, -32}};
	for (const auto &c : cases) {
		// The infinite mode keeps the playback from wrapping or ending when a step takes it below
		// its start of 100.
		const ScenePlayAnimRef ref = scene.PlayAnim(anim, ALM_Infinite, E_Linear, 100, 200, false, c.speed);
		scene.UpdatePlayingAnims(c.dt);
		EXPECT_EQ(Play(ref)->t - 100, c.added) << c.speed << " " << c.dt;
		scene.StopAnim(ref);
	}
}

TEST_F(PlayAnimTest, LoopsStayBoundedWhateverTheTimes) {
	const SceneAnimRef anim = AddSceneAnim(0, 10);
	// An hour is 3.6e12 ns, so wrapping by repeated subtraction would take that many rounds on the
	// 1 ns range. Its remainder by 7 is 5, so the 7 ns rows expect 45 forward and 42 backward.
	const time_ns hour = 3600 * s;
	const struct {
		const char *what;
		AnimLoopMode loop;
		// With an end at or before the start there is nothing to wrap into: going forward yields
		// the start and going backward the end, as in 9 and 2 for the range from 9 to 2.
		time_ns t_start, t_end;
		float speed;
		// The time saturates before it is wrapped. In the widest range the step of -8 * TMax stops
		// at TMin, one below the start, which wraps to one below the end: TMax - 2.
		time_ns dt, t;
	} cases[] = {
	    {"no range, forward", ALM_Loop, 5, 5, 1.f, 3, 5},
	    {"no range, backward", ALM_Loop, 5, 5, -1.f, 3, 5},
	    {"negative range, forward", ALM_Loop, 9, 2, 1.f, 100, 9},
	    {"negative range, backward", ALM_Loop, 9, 2, -1.f, 100, 2},
	    {"1 ns range, one hour", ALM_Loop, 40, 41, 1.f, hour, 40},
	    {"7 ns range, one hour", ALM_Loop, 40, 47, 1.f, hour, 40 + hour % 7},
	    {"7 ns range, one hour back", ALM_Loop, 40, 47, -1.f, hour, 47 - hour % 7},
	    {"the widest range", ALM_Loop, TMin + 1, TMax - 1, -8.f, TMax, TMax - 2},
	    {"time saturates", ALM_Infinite, TMax - 5, TMax - 1, 7.f, TMax, TMax},
	    {"time saturates backward", ALM_Infinite, TMin + 5, TMin + 9, -8.f, TMax, TMin},
	};
	for (const auto &c : cases) {
		const ScenePlayAnimRef ref = scene.PlayAnim(anim, c.loop, E_Linear, c.t_start, c.t_end, false, c.speed);
		scene.UpdatePlayingAnims(c.dt);
		ASSERT_NE(Play(ref), nullptr) << c.what;
		EXPECT_EQ(Play(ref)->t, c.t) << c.what;
		// Steps once more from the time just reached, TMax and TMin included, where adding again
		// must not overflow.
		scene.UpdatePlayingAnims(c.dt);
		scene.StopAnim(ref);
	}
}

TEST_F(PlayAnimTest, EvaluationAndOwnership) {
	const gen_ref a = NodeWithTransform(), b = NodeWithTransform();
	SceneAnim two_nodes;
	two_nodes.t_end = 10 * s;
	const gen_ref clip_b = SecondsClip(2);
	two_nodes.node_anims = {{a, SecondsClip(1)}, {b, clip_b}};
	const SceneAnimRef anim = scene.AddSceneAnim(two_nodes);
	const ScenePlayAnimRef paused = scene.PlayAnim(anim, ALM_Once, E_Linear, 4 * s, 10 * s, true);
	scene.UpdatePlayingAnims(s);
	EXPECT_EQ(X(a), 4);
	EXPECT_EQ(X(b), 8);
	SetX(a, -1);
	scene.UpdatePlayingAnims(s); // paused, still evaluated
	EXPECT_EQ(X(a), 4);
	EXPECT_EQ(Play(paused)->flags, 1);
	EXPECT_EQ(Play(paused)->bound.node_anims[1].anim, clip_b);

	// Two playbacks of one scene animation are independent; the later in slot order writes last.
	scene.StopAnim(paused);
	const ScenePlayAnimRef one = scene.PlayAnim(anim);
	const ScenePlayAnimRef two =
	    scene.PlayAnim(anim, ALM_Once, E_Linear, UnspecifiedAnimTime, UnspecifiedAnimTime, false, 2.f);
	scene.UpdatePlayingAnims(3 * s);
	EXPECT_EQ(Play(one)->t, 3 * s);
	EXPECT_EQ(Play(two)->t, 6 * s);
	EXPECT_EQ(X(a), 6);
	scene.StopAnim(one);
	EXPECT_EQ(Play(two)->t, 6 * s);

	// A playback an animation player manages is left to it.
	Scene::ScenePlayAnim record;
	record.t_end = 5 * s;
	record.bound = scene.BindAnim(anim);
	const ScenePlayAnimRef managed = SceneTestAccess::add_managed_play_anim(scene, record);
	// Leaves only the managed playback, so x staying at -1 shows that it was not evaluated. The 9
	// s step is past its 5 s end and does not end it either.
	scene.StopAnim(two);
	SetX(a, -1);
	scene.UpdatePlayingAnims(9 * s);
	EXPECT_EQ(Play(managed)->t, 0);
	EXPECT_EQ(X(a), -1);

	scene.StopAllAnims();
	EXPECT_EQ(Play(managed), nullptr);
	scene.StopAllAnims(); // empty: nothing
	EXPECT_EQ(SceneTestAccess::play_anim_count(scene), 0u);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(PlayAnimTest, StaleReferencesAndRemovals) {
	const SceneAnimRef gone = AddSceneAnim(0, 10 * s);
	scene.DestroySceneAnim(gone);
	EXPECT_EQ(scene.PlayAnim(gone), InvalidScenePlayAnimRef);
	EXPECT_EQ(scene.PlayAnim(InvalidSceneAnimRef), InvalidScenePlayAnimRef);
	EXPECT_EQ(TakeWarnings(), Warnings(2, "Invalid scene animation reference"));

	// A removed scene animation's playback plays on until it ends.
	const SceneAnimRef anim = AddSceneAnim(0, 10 * s);
	// Same slot, so the two references differ only in their generation. That difference is what
	// keeps the new record when the old reference is destroyed again below.
	EXPECT_EQ(anim.idx, gone.idx);
	const ScenePlayAnimRef playing = scene.PlayAnim(anim);
	scene.DestroySceneAnim(gone); // stale: the newer record stays
	EXPECT_TRUE(scene.IsValidSceneAnimRef(anim));
	scene.DestroySceneAnim(anim);
	EXPECT_FALSE(scene.IsValidSceneAnimRef(anim));
	scene.UpdatePlayingAnims(4 * s);
	EXPECT_EQ(Play(playing)->t, 4 * s);
	// The record keeps its own range, so the 10 s end still applies after the scene animation is
	// gone; 4 s + 7 s passes it.
	scene.UpdatePlayingAnims(7 * s);
	EXPECT_EQ(Play(playing), nullptr);

	const gen_ref clip = scene.AddAnim(Anim{});
	scene.DestroyAnim(clip);
	scene.DestroyAnim(clip);
	EXPECT_FALSE(scene.IsValidAnimRef(clip));
	// The second destroy was stale and did not count: the reused slot has generation 1, not 2.
	EXPECT_EQ(scene.AddAnim(Anim{}), (gen_ref{clip.idx, 1}));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(PlayAnimTest, ClearRaisesPlaybackGenerations) {
	const ScenePlayAnimRef before = scene.PlayAnim(AddSceneAnim(0, 10 * s), ALM_Loop);
	EXPECT_EQ(SlotGen(before), std::make_pair(0u, 0u));
	scene.Clear();
	EXPECT_EQ(Play(before), nullptr);
	const SceneAnimRef anim = AddSceneAnim(0, 10 * s);
	EXPECT_EQ(SlotGen(anim), std::make_pair(0u, 0u)); // scene animations start again
	// If playback generations started again too, this would equal the reference kept from before
	// Clear, and Play(before) would find the new playback.
	const ScenePlayAnimRef after = scene.PlayAnim(anim, ALM_Loop);
	EXPECT_EQ(SlotGen(after), std::make_pair(0u, 1u)); // playbacks do not
	EXPECT_EQ(Play(before), nullptr);
}

TEST_F(PlayAnimTest, TheUnspecifiedTimeIsReadAtEachCall) {
	const SceneAnimRef anim = AddSceneAnim(1 * s, 9 * s);
	const time_ns kept = UnspecifiedAnimTime;
	EXPECT_EQ(kept, TMax);
	// The marker is a variable, not a constant, and is set back below so that later calls see the
	// usual value.
	UnspecifiedAnimTime = -1;
	const ScenePlayAnimRef ref = scene.PlayAnim(anim); // the defaults read the marker as it is now
	const ScenePlayAnimRef literal = scene.PlayAnim(anim, ALM_Once, E_Linear, TMax, TMax);
	UnspecifiedAnimTime = kept;
	EXPECT_EQ(Play(ref)->t_start, 1 * s);
	EXPECT_EQ(Play(ref)->t_end, 9 * s);
	EXPECT_EQ(Play(literal)->t_start, TMax); // no longer the marker
	EXPECT_EQ(Play(literal)->t_end, TMax);
}
