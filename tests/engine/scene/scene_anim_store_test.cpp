/*
 * Checks how a scene stores clips and scene animations: slot reuse, lookup by name, duplication,
 * edits of a whole animation and the queries for running playbacks. ClipWithKeys and KeyTimes work
 * as a pair, one building a clip from key times and the other reading them back, so copies and
 * edits can be compared as plain lists. Several tests destroy a clip and go on using its
 * reference, to see how each operation treats a stale one.
 */
#include "scene_fixture.h"

using namespace qv;
using qv_test::SceneTest;
using qv_test::ms;
using qv_test::s;
using qv_test::Warnings;

namespace {

// A clip with one "Position" track keyed at the given times.
Anim ClipWithKeys(std::initializer_list<time_ns> times) {
	// The x values come from whole milliseconds, so keys only a few nanoseconds apart share the
	// same x. The tests tell clips apart by key time, not by value.
	AnimTrackHermiteT<Vec3> track{"Position", {}};
	for (const time_ns t : times)
		track.keys.push_back({t, Vec3(float(t / ms), 0, 0)});
	Anim clip;
	clip.vec3_tracks.push_back(track);
	return clip;
}

// Reads the first Vec3 track without checking that there is one, so it suits only clips made by
// ClipWithKeys or copied from them.
std::vector<time_ns> KeyTimes(const Anim &clip) {
	std::vector<time_ns> times;
	for (const auto &key : clip.vec3_tracks[0].keys)
		times.push_back(key.t);
	return times;
}

// Named adds an animation without any clips, which is enough for lookup, listing and PlayAnim.
struct AnimStoreTest : SceneTest {
	SceneAnimRef Named(const std::string &name, uint8_t flags = 0) {
		SceneAnim anim;
		anim.name = name;
		anim.flags = flags;
		return scene.AddSceneAnim(anim);
	}
};

} // namespace

TEST_F(AnimStoreTest, GenerationTablesGrowBySixtyFourPastTheSlot) {
	const gen_ref first = scene.AddAnim(Anim{});
	EXPECT_EQ(SlotGen(first), std::make_pair(0u, 0u));
	// A slot beyond the table grows it to the slot number plus 64: slot 0 gives 64 entries, and
	// slot 64 gives 128 below.
	EXPECT_EQ(SceneTestAccess::anims(scene).generations, std::vector<uint32_t>(64, 0));
	for (int i = 1; i < 64; ++i)
		scene.AddAnim(Anim{});
	EXPECT_EQ(SceneTestAccess::anims(scene).generations.size(), 64u);
	EXPECT_EQ(SlotGen(scene.AddAnim(Anim{})), std::make_pair(64u, 0u));
	EXPECT_EQ(SceneTestAccess::anims(scene).generations.size(), 128u);
	EXPECT_EQ(scene.GetAnims().size(), 65u);

	EXPECT_NE(scene.GetAnim(first), nullptr);
	scene.DestroyAnim(first);
	EXPECT_EQ(scene.GetAnim(first), nullptr);
	EXPECT_EQ(std::as_const(scene).GetAnim(first), nullptr);
	EXPECT_EQ(scene.GetAnims().size(), 64u);
	EXPECT_EQ(scene.GetAnims()[0], (gen_ref{1, 0}));
	// The freed slot 0 is used again with generation 1. The old reference still says generation 0
	// and so never finds the new clip.
	EXPECT_EQ(SlotGen(scene.AddAnim(Anim{})), std::make_pair(0u, 1u));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(AnimStoreTest, NameLookupAndListingLeaveOutInstanceAnimations) {
	// Added first, so a lookup that did not skip instance animations would return this one for
	// "walk".
	const SceneAnimRef instance_walk = Named("walk", SceneAnim::InstanceOwned);
	const SceneAnimRef unnamed = Named("");
	const SceneAnimRef walk = Named("walk");
	const SceneAnimRef second_walk = Named("walk");
	EXPECT_EQ(scene.GetSceneAnim("walk"), walk);
	EXPECT_EQ(scene.GetSceneAnim(""), unnamed);
	EXPECT_EQ(scene.GetSceneAnim("wal"), InvalidSceneAnimRef);
	EXPECT_EQ(scene.GetSceneAnim("walk\0x"), walk); // the C string's length
	EXPECT_EQ(scene.GetSceneAnims(), (std::vector<SceneAnimRef>{unnamed, walk, second_walk}));
	ASSERT_NE(scene.GetSceneAnim(instance_walk), nullptr); // still reachable by reference
	EXPECT_EQ(scene.GetSceneAnim(instance_walk)->name, "walk");

	scene.DestroySceneAnim(walk);
	EXPECT_EQ(scene.GetSceneAnim(walk), nullptr);
	// With the first match gone, the lookup moves on to the next animation of that name.
	EXPECT_EQ(scene.GetSceneAnim("walk"), second_walk);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(AnimStoreTest, DuplicateCopiesTheLiveClips) {
	SceneAnim source;
	source.name = "run";
	source.t_start = -s;
	source.t_end = 3 * s;
	source.frame_duration = 20 * ms;
	// The clips get different key times, 0, 1, 2, 7 and 4, so each copy can be traced to its
	// source by its keys.
	source.anim = scene.AddAnim(ClipWithKeys({0}));
	const gen_ref stale = scene.AddAnim(ClipWithKeys({7}));
	source.node_anims = {{gen_ref{10, 0}, scene.AddAnim(ClipWithKeys({1}))},
	                     {gen_ref{11, 0}, scene.AddAnim(ClipWithKeys({2}))},
	                     {gen_ref{12, 0}, stale},
	                     {gen_ref{13, 0}, scene.AddAnim(ClipWithKeys({4}))}};
	scene.DestroyAnim(stale);
	// Enough clips that the copies grow the pool, which moves the source clips.
	for (int i = 0; i < 11; ++i)
		scene.AddAnim(Anim{});
	// 15 clips are live here, 4 from the source and 11 fillers, and the duplicate adds 4 more. One
	// filler reuses the slot of stale in a new generation, so that entry still finds nothing.
	const SceneAnimRef ref = scene.AddSceneAnim(source);

	const SceneAnimRef copy_ref = scene.DuplicateSceneAnim(ref);
	const SceneAnim &copy = *scene.GetSceneAnim(copy_ref);
	EXPECT_NE(copy_ref, ref);
	EXPECT_EQ(copy.name, "run");
	EXPECT_EQ(copy.t_start, -s);
	EXPECT_EQ(copy.t_end, 3 * s);
	EXPECT_EQ(copy.frame_duration, 20 * ms);
	EXPECT_EQ(copy.flags, 0);
	// Four entries became three: the one with the stale clip is dropped and the order of the rest
	// is kept.
	ASSERT_EQ(copy.node_anims.size(), 3u);
	const std::vector<gen_ref> nodes = {gen_ref{10, 0}, gen_ref{11, 0}, gen_ref{13, 0}};
	const std::vector<time_ns> keys = {1, 2, 4};
	for (size_t i = 0; i < 3; ++i) {
		EXPECT_EQ(copy.node_anims[i].node, nodes[i]);
		const gen_ref clip = copy.node_anims[i].anim;
		// Copy entry 2 comes from source entry 3, because source entry 2 was the stale one.
		EXPECT_NE(clip, scene.GetSceneAnim(ref)->node_anims[i == 2 ? 3 : i].anim);
		ASSERT_NE(scene.GetAnim(clip), nullptr);
		EXPECT_EQ(KeyTimes(*scene.GetAnim(clip)), std::vector<time_ns>{keys[i]});
	}
	EXPECT_NE(copy.anim, source.anim);
	EXPECT_EQ(KeyTimes(*scene.GetAnim(copy.anim)), std::vector<time_ns>{0});
	EXPECT_EQ(scene.GetSceneAnim("run"), ref); // the first of the two of that name
	EXPECT_EQ(scene.GetSceneAnims().size(), 2u);

	// The copy of an instance animation is one too; a stale scene-level clip is not copied.
	SceneAnim instance_anim;
	instance_anim.name = "idle";
	instance_anim.flags = SceneAnim::InstanceOwned;
	instance_anim.anim = gen_ref{99, 0};
	const SceneAnimRef instance_copy = scene.DuplicateSceneAnim(scene.AddSceneAnim(instance_anim));
	EXPECT_EQ(scene.GetSceneAnim(instance_copy)->flags, SceneAnim::InstanceOwned);
	EXPECT_EQ(scene.GetSceneAnim(instance_copy)->anim, InvalidAnimRef);
	EXPECT_EQ(scene.GetSceneAnim("idle"), InvalidSceneAnimRef);
	// Neither the instance animation nor its copy is listed, so the count stays at 2.
	EXPECT_EQ(scene.GetSceneAnims().size(), 2u);
	EXPECT_TRUE(TakeWarnings().empty());

	scene.DestroySceneAnim(copy_ref);
	EXPECT_EQ(scene.DuplicateSceneAnim(copy_ref), InvalidSceneAnimRef);
	EXPECT_EQ(scene.DuplicateSceneAnim(InvalidSceneAnimRef), InvalidSceneAnimRef);
	EXPECT_EQ(TakeWarnings(), (Warnings{"Invalid scene animation reference", "Invalid scene animation reference"}));
}

TEST_F(AnimStoreTest, EditsOfAWholeSceneAnimation) {
	const struct {
		const char *what;
		time_ns t_start, t_end;
		std::initializer_list<time_ns> keys;
		// A plain function pointer is enough: the lambdas capture nothing, and ReverseSceneAnim
		// has this signature already.
		void (*edit)(Scene &, SceneAnim &);
		time_ns want_start, want_end;
		std::vector<time_ns> want_keys;
	} rows[] = {
	    {"reverse", 0, 4 * s, {0, s, 3 * s}, ReverseSceneAnim, 0, 4 * s, {s, 3 * s, 4 * s}},
	    {"quantize", -25 * ms, 95 * ms, {-25 * ms, 15 * ms, 95 * ms},
	     [](Scene &sc, SceneAnim &a) { QuantizeSceneAnim(sc, a, 10 * ms); }, -20 * ms, 90 * ms,
	     {-20 * ms, 10 * ms, 90 * ms}},
	    {"quantize by 0", -25 * ms, 95 * ms, {-25 * ms}, [](Scene &sc, SceneAnim &a) { QuantizeSceneAnim(sc, a, 0); },
	     -25 * ms, 95 * ms, {-25 * ms}},
	    {"quantize by a negative step", -25 * ms, 95 * ms, {-25 * ms},
	     [](Scene &sc, SceneAnim &a) { QuantizeSceneAnim(sc, a, -10 * ms); }, -25 * ms, 95 * ms, {-25 * ms}},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		SceneAnim anim;
		anim.t_start = row.t_start;
		anim.t_end = row.t_end;
		anim.anim = scene.AddAnim(ClipWithKeys(row.keys));
		const gen_ref stale = scene.AddAnim(ClipWithKeys(row.keys));
		scene.DestroyAnim(stale);
		// The stale entry comes first, so the edit has to pass over it to reach the live clip. It
		// also stays in the list, as the final size shows.
		anim.node_anims = {{gen_ref{0, 0}, stale}, {gen_ref{1, 0}, scene.AddAnim(ClipWithKeys(row.keys))}};
		row.edit(scene, anim);
		EXPECT_EQ(anim.t_start, row.want_start);
		EXPECT_EQ(anim.t_end, row.want_end);
		EXPECT_EQ(KeyTimes(*scene.GetAnim(anim.anim)), row.want_keys);
		EXPECT_EQ(KeyTimes(*scene.GetAnim(anim.node_anims[1].anim)), row.want_keys);
		EXPECT_EQ(anim.node_anims.size(), 2u);
	}
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(AnimStoreTest, DeleteEmptyDropsReferencesAndKeepsClips) {
	SceneAnim anim;
	anim.anim = scene.AddAnim(Anim{});
	const gen_ref stale = scene.AddAnim(ClipWithKeys({0}));
	scene.DestroyAnim(stale);
	const gen_ref keyed = scene.AddAnim(ClipWithKeys({0}));
	// Three entries: a live clip without keys, a stale reference and a clip with a key. Only the
	// last one survives.
	anim.node_anims = {{gen_ref{0, 0}, scene.AddAnim(Anim{})}, {gen_ref{1, 0}, stale}, {gen_ref{2, 0}, keyed}};
	DeleteEmptySceneAnims(scene, anim);
	EXPECT_EQ(anim.anim, InvalidAnimRef);
	ASSERT_EQ(anim.node_anims.size(), 1u);
	EXPECT_EQ(anim.node_anims[0].anim, keyed);
	// The emptied references do not destroy their clips. The two empty clips and the keyed one are
	// still in the pool, and two more added below make 5.
	EXPECT_EQ(scene.GetAnims().size(), 3u);

	// A stale scene-level clip is left as it is.
	anim.anim = stale;
	DeleteEmptySceneAnims(scene, anim);
	EXPECT_EQ(anim.anim, stale);

	SceneAnim empty;
	empty.anim = scene.AddAnim(Anim{});
	empty.node_anims = {{gen_ref{0, 0}, scene.AddAnim(Anim{})}};
	DeleteEmptySceneAnims(scene, empty);
	EXPECT_EQ(empty.anim, InvalidAnimRef);
	EXPECT_TRUE(empty.node_anims.empty());
	EXPECT_EQ(scene.GetAnims().size(), 5u);
}

TEST_F(AnimStoreTest, PlaybackQueries) {
	EXPECT_TRUE(scene.GetPlayingAnimNames().empty());
	EXPECT_TRUE(scene.GetPlayingAnimRefs().empty());
	const SceneAnimRef walk = Named("walk");
	const SceneAnimRef run = Named("run");
	const ScenePlayAnimRef a = scene.PlayAnim(walk);
	const ScenePlayAnimRef b = scene.PlayAnim(run);
	// Playing the same animation again adds a second record with its own reference. The queries
	// list records in the order they started, so the name "walk" appears twice.
	const ScenePlayAnimRef c = scene.PlayAnim(walk);
	EXPECT_EQ(scene.GetPlayingAnimNames(), (std::vector<std::string>{"walk", "run", "walk"}));
	EXPECT_EQ(scene.GetPlayingAnimRefs(), (std::vector<ScenePlayAnimRef>{a, b, c}));
	scene.StopAnim(b);
	EXPECT_TRUE(scene.IsPlaying(a));
	EXPECT_FALSE(scene.IsPlaying(b));
	EXPECT_FALSE(scene.IsPlaying(InvalidScenePlayAnimRef));
	EXPECT_EQ(scene.GetPlayingAnimNames(), (std::vector<std::string>{"walk", "walk"}));
	EXPECT_EQ(scene.GetPlayingAnimRefs(), (std::vector<ScenePlayAnimRef>{a, c}));
}
