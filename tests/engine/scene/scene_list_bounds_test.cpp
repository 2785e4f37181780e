/*
 * Runs one table of setters against the shared limit on list length. Each row fills its own list
 * to the limit in a single call, then tries sizes past it and checks that the length holds and
 * that one warning comes out. Rows marked is_count pass a length, the others pass an index, which
 * is one less for the same list. The last lines check which error wins when the object itself is
 * gone.
 */
#include "scene_fixture.h"

#include <functional>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

using ListBoundsTest = SceneTest;

// Every list a script can index or size stops at 65,536 entries: the largest index stored is 65,535, the largest
// count 65,536; past that, and for a script's -1, the setter warns and the list stays as it was.
TEST_F(ListBoundsTest, ScriptFacingListsStopAt65536Entries) {
	const Script script = scene.CreateScript();
	const Collision collision = scene.CreateCollision();
	// Each row gets a target of its own, since a list filled by one row would spoil the size
	// another row reads.
	const gen_ref scripted = scene.CreateNode("scripts").ref;
	const gen_ref shaped = scene.CreateNode("collisions").ref;
	const gen_ref materials = scene.CreateObject().ref;
	const gen_ref names = scene.CreateObject().ref;
	const gen_ref counted = scene.CreateObject().ref;
	const gen_ref boned = scene.CreateObject().ref;
	// The name row reads material_infos straight from the stored object to get its size.
	auto &objects = SceneTestAccess::objects(scene);

	const struct {
		const char *what;
		bool is_count;
		std::function<void(size_t)> set;
		std::function<size_t()> size;
		const char *warning;
	} rows[] = {
	    {"scene script index", false, [&](size_t i) { scene.SetScript(i, script); },
	     [&] { return scene.GetScriptCount(); }, "Invalid scene script index"},
	    {"node script index", false, [&](size_t i) { scene.SetNodeScript(scripted, i, script); },
	     [&] { return scene.GetNodeScriptCount(scripted); }, "Invalid node script index"},
	    {"node collision index", false, [&](size_t i) { scene.SetNodeCollision(shaped, i, collision); },
	     [&] { return scene.GetNodeCollisionCount(shaped); }, "Invalid node collision index"},
	    {"object material slot", false, [&](size_t i) { scene.SetObjectMaterial(materials, i, Material{}); },
	     [&] { return scene.GetObjectMaterialCount(materials); }, "Invalid object material slot index"},
	    {"object material name slot", false, [&](size_t i) { scene.SetObjectMaterialName(names, i, "x"); },
	     [&] { return objects.get(names)->material_infos.size(); }, "Invalid object material slot index"},
	    {"object material count", true, [&](size_t n) { scene.SetObjectMaterialCount(counted, n); },
	     [&] { return scene.GetObjectMaterialCount(counted); }, "Invalid object material count"},
	    {"object bone count", true, [&](size_t n) { scene.SetObjectBoneCount(boned, n); },
	     [&] { return scene.GetObjectBoneCount(boned); }, "Invalid object bone count"},
	};
	for (const auto &row : rows) {
		// Index 65535 needs 65536 entries, so both kinds of row end at the same length.
		const size_t largest = row.is_count ? 65536 : 65535;
		row.set(largest);
		EXPECT_EQ(row.size(), 65536u) << row.what;
		EXPECT_TRUE(TakeWarnings().empty()) << row.what;
		// The first value is one past the limit. The last is all ones, where adding 1 for the
		// length would wrap to 0 and slip under a check made after the addition.
		for (const size_t refused : {largest + 1, size_t(1) << 40, ~size_t(0)}) {
			row.set(refused);
			EXPECT_EQ(row.size(), 65536u) << row.what << " " << refused;
			EXPECT_EQ(TakeWarnings(), Warnings{row.warning}) << row.what << " " << refused;
		}
	}
	// A stale object reports itself before the count.
	scene.DestroyObject(counted);
	// 65537 is refused for a live object too, so the message shows that the object is looked up
	// before the count is tested.
	scene.SetObjectMaterialCount(counted, 65537);
	scene.SetObjectBoneCount(counted, 65537);
	EXPECT_EQ(TakeWarnings(), Warnings(2, "Invalid object component"));
}

} // namespace
