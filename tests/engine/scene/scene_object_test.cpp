/*
 * Checks a scene's objects: their model reference, material slots and names, bones and bounds.
 * Calls go through an Object handle, which holds the scene's cell and a generation reference, or
 * through the scene's members taking that reference, and both must reach the same record. An
 * object can be destroyed (stale) or lose its whole scene (orphaned), and the warning text tells
 * the two apart. TakeWarnings hands over what was collected and empties the store, so the checks
 * depend on the order of calls.
 */
#include "scene_fixture.h"

#include "engine/render/pipeline_resources.h"

#include <functional>
#include <limits>
#include <memory>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

using ObjectTest = SceneTest;

// Materials told apart by their variant.
Material Mat(int32_t variant) {
	Material m;
	m.variant = variant;
	return m;
}

std::vector<int32_t> Variants(const Object &o) {
	std::vector<int32_t> out;
	for (size_t i = 0; i < o.GetMaterialCount(); ++i)
		out.push_back(o.GetMaterial(i).variant);
	return out;
}

// The caller gives the count because names and materials are separate lists that can differ in
// length. Reading a name past the end of its list adds a warning, so count must not exceed the
// names there are.
std::vector<std::string> Names(Scene &scene, const Object &o, size_t count) {
	std::vector<std::string> out;
	for (size_t i = 0; i < count; ++i)
		out.push_back(scene.GetObjectMaterialName(o.ref, i));
	return out;
}

// Three names ("a", "b", "c") over the given materials.
Object Named(Scene &scene, std::vector<Material> materials) {
	Object o = scene.CreateObject(ModelRef{}, std::move(materials));
	o.SetMaterialName(0, "a");
	o.SetMaterialName(1, "b");
	// Given two materials, this leaves a name with no material behind it; MaterialByName depends
	// on that.
	o.SetMaterialName(2, "c");
	return o;
}

TEST_F(ObjectTest, ModelReferenceAndCreators) {
	const Object fresh = scene.CreateObject();
	EXPECT_TRUE(fresh.IsValid());
	EXPECT_EQ(fresh.cell, SceneTestAccess::cell(scene));
	EXPECT_EQ(fresh.GetModelRef(), InvalidModelRef);
	EXPECT_EQ(fresh.GetMaterialCount(), 0u);
	EXPECT_EQ(fresh.GetBoneCount(), 0u);

	const ModelRef model{gen_ref{3, 1}};
	Object made = scene.CreateObject(model, {Mat(1), Mat(2)});
	EXPECT_EQ(made.GetModelRef(), model);
	EXPECT_EQ(Variants(made), (std::vector<int32_t>{1, 2}));
	EXPECT_EQ(made.GetBoneCount(), 0u);
	made.ClearModelRef();
	EXPECT_EQ(scene.GetObjectModel(made.ref), InvalidModelRef);
	made.SetModelRef(model);
	EXPECT_EQ(scene.GetObjectModel(made.ref), model);

	// Reserving moves the records: their vectors come along.
	scene.ReserveObjects(100);
	EXPECT_EQ(Variants(made), (std::vector<int32_t>{1, 2}));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(ObjectTest, MaterialSlotsAndNames) {
	Object two = scene.CreateObject(ModelRef{}, {Mat(1), Mat(2)});
	Object other = scene.CreateObject();
	// Index 5 is past the two slots, so this is the shared default. The addresses that follow show
	// one default for another object and for the scene's member, and reading it adds no warning.
	Material &shared = two.GetMaterial(5);
	EXPECT_EQ(&shared, &other.GetMaterial(0));
	EXPECT_EQ(&shared, &scene.GetObjectMaterial(two.ref, 2));
	EXPECT_EQ(shared.variant, 0);
	EXPECT_EQ(&two.GetMaterial(1), &scene.GetObjectMaterial(two.ref, 1)); // a reference into the record
	EXPECT_TRUE(TakeWarnings().empty());

	// Growing the materials leaves the names alone, and the other way round.
	Object one = scene.CreateObject(ModelRef{}, {Mat(1)});
	one.SetMaterialName(0, "first");
	// Writing slot 3 of a one-slot object grows it to four; slots 1 and 2 are filled with default
	// materials, hence 1, 0, 0, 9. The name list still has one entry, so asking for name 1 warns.
	one.SetMaterial(3, Mat(9));
	EXPECT_EQ(Variants(one), (std::vector<int32_t>{1, 0, 0, 9}));
	EXPECT_EQ(Names(scene, one, 1), (std::vector<std::string>{"first"}));
	EXPECT_EQ(one.GetMaterialName(1), "");
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid object material slot index"});
	scene.SetObjectMaterialName(one.ref, 5, "sixth");
	EXPECT_EQ(Names(scene, one, 6), (std::vector<std::string>{"first", "", "", "", "", "sixth"}));
	EXPECT_EQ(one.GetMaterialCount(), 4u);
	scene.SetObjectMaterial(one.ref, 0, Mat(4));
	EXPECT_EQ(Variants(one), (std::vector<int32_t>{4, 0, 0, 9}));

	// A script's -1 arrives as the largest index: nothing changes.
	const size_t minus_one = std::numeric_limits<size_t>::max();
	// Growing a list to index + 1 would wrap to size 0 for this index and empty it, so both calls
	// are refused with a warning each.
	one.SetMaterial(minus_one, Mat(7));
	one.SetMaterialName(minus_one, "x");
	EXPECT_EQ(TakeWarnings(), Warnings(2, "Invalid object material slot index"));
	EXPECT_EQ(Variants(one), (std::vector<int32_t>{4, 0, 0, 9}));
	EXPECT_EQ(Names(scene, one, 6), (std::vector<std::string>{"first", "", "", "", "", "sixth"}));

	Object three = Named(scene, {Mat(1), Mat(2), Mat(3)});
	three.SetMaterialName(0, "z");
	EXPECT_EQ(Names(scene, three, 3), (std::vector<std::string>{"z", "b", "c"}));
	// Unlike SetMaterial, setting the count resizes both lists. Cutting to 1 discards the names b
	// and c, so growing back to 2 gives slot 1 an empty name, not its old b, and that read no
	// longer warns.
	three.SetMaterialCount(1);
	EXPECT_EQ(Variants(three), (std::vector<int32_t>{1}));
	EXPECT_EQ(three.GetMaterialName(0), "z");
	EXPECT_EQ(three.GetMaterialName(1), "");
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid object material slot index"});
	scene.SetObjectMaterialCount(three.ref, 2);
	EXPECT_EQ(Variants(three), (std::vector<int32_t>{1, 0}));
	EXPECT_EQ(Names(scene, three, 2), (std::vector<std::string>{"z", ""}));
	EXPECT_TRUE(TakeWarnings().empty());
}

// A caller may write through the shared default; the next reader gets it fresh, at the same address.
TEST_F(ObjectTest, SharedDefaultMaterialIsResetForEachReader) {
	Object o = scene.CreateObject(ModelRef{}, {Mat(1)});
	Object stale = scene.CreateObject();
	scene.DestroyObject(stale.ref);
	auto other = std::make_unique<Scene>();
	Object orphan = other->CreateObject();
	other.reset();

	Material &shared = o.GetMaterial(1);
	const std::function<Material &()> readers[] = {
	    [&]() -> Material & { return o.GetMaterial(1); },
	    [&]() -> Material & { return scene.GetObjectMaterial(o.ref, 9); },
	    [&]() -> Material & { return stale.GetMaterial(0); },
	    [&]() -> Material & { return orphan.GetMaterial(0); },
	};
	for (const auto &read : readers) {
		// Dirty the default anew in each round; otherwise the first reader's reset would hide a
		// later reader that does not reset.
		shared.variant = 5;
		shared.flags = MF_EnableSkinning;
		shared.values["uColor"].value = {1.f, 2.f, 3.f, 4.f};
		Material &fresh = read();
		EXPECT_EQ(&fresh, &shared);
		EXPECT_EQ(fresh.variant, 0);
		EXPECT_EQ(fresh.flags, 0);
		EXPECT_TRUE(fresh.values.empty());
		EXPECT_EQ(fresh.state.state, Material{}.state.state);
	}
	EXPECT_EQ(o.GetMaterial(0).variant, 1); // a slot of the object is its own
	// One warning from the stale reader and one from the orphaned reader; the two reads past the
	// slots are silent.
	EXPECT_EQ(TakeWarnings(), (Warnings{"Invalid object component", "Orphaned object component"}));
}

TEST_F(ObjectTest, MaterialByName) {
	Object o = Named(scene, {Mat(1), Mat(2)});
	o.SetMaterialName(2, "b"); // "b" twice: the first slot of the name counts
	Material *b = o.GetMaterial(std::string("b"));
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b, &o.GetMaterial(1));
	EXPECT_EQ(scene.GetObjectMaterial(o.ref, std::string("a")), &o.GetMaterial(0));
	EXPECT_TRUE(TakeWarnings().empty());

	o.SetMaterialName(2, "c");
	EXPECT_EQ(o.GetMaterial(std::string("c")), nullptr); // named, but past the materials
	EXPECT_EQ(o.GetMaterial(std::string("")), nullptr);
	EXPECT_EQ(TakeWarnings(), (Warnings{"Object has no material named 'c'", "Object has no material named ''"}));
	// The length is passed because building from the literal alone would stop at the zero byte and
	// give plain "a", which does exist.
	EXPECT_EQ(o.GetMaterial(std::string("a\0", 2)), nullptr); // byte-wise, same length
	EXPECT_EQ(TakeWarnings().size(), 1u);
}

TEST_F(ObjectTest, Bones) {
	Object o = scene.CreateObject();
	const Node bone = scene.CreateNode("bone");
	o.SetBoneCount(2);
	EXPECT_EQ(o.GetBone(1), InvalidNodeRef);
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_EQ(o.GetBone(2), InvalidNodeRef);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid bone index"});

	EXPECT_TRUE(o.SetBoneNode(1, bone));
	EXPECT_EQ(scene.GetObjectBone(o.ref, 1), bone.ref);
	const Node got = o.GetBoneNode(1);
	EXPECT_EQ(got.cell, o.cell);
	EXPECT_EQ(got.ref, bone.ref);
	// Setting a bone does not grow the list as setting a material does: the count has to come
	// first, and an index outside it returns false.
	EXPECT_FALSE(o.SetBone(2, bone.ref));
	EXPECT_FALSE(scene.SetObjectBone(o.ref, 5, bone.ref));
	const Node past = o.GetBoneNode(2);
	EXPECT_EQ(past.cell, o.cell);
	EXPECT_EQ(past.ref, InvalidNodeRef);
	EXPECT_EQ(TakeWarnings(), Warnings(3, "Invalid bone index"));
	scene.SetObjectBoneCount(o.ref, 3);
	EXPECT_EQ(o.GetBone(1), bone.ref); // kept by the resize
	EXPECT_EQ(o.GetBone(2), InvalidNodeRef);
	EXPECT_EQ(o.GetBoneCount(), 3u);
	EXPECT_TRUE(TakeWarnings().empty());

	// A stale object: the bone getters are silent, every other member warns.
	scene.DestroyObject(o.ref);
	scene.DestroyObject(o.ref);
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_EQ(o.GetBone(0), InvalidNodeRef);
	const Node stale = o.GetBoneNode(0);
	EXPECT_EQ(stale.cell, o.cell);
	EXPECT_EQ(stale.ref, InvalidNodeRef);
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(o.SetBone(0, bone.ref));
	EXPECT_EQ(o.GetBoneCount(), 0u);
	o.SetBoneCount(1);
	EXPECT_EQ(TakeWarnings(), Warnings(3, "Invalid object component"));
}

TEST_F(ObjectTest, StaleAndOrphanedUse) {
	Object o = scene.CreateObject(ModelRef{gen_ref{1, 0}}, {Mat(1)});
	// The new object has no materials, so this is the shared default. The reference stays usable
	// after the temporary handle is gone because it does not point into that object's record.
	Material &shared = scene.CreateObject().GetMaterial(0);
	scene.DestroyObject(o.ref);
	EXPECT_FALSE(o.IsValid());
	EXPECT_EQ(o.GetModelRef(), InvalidModelRef);
	EXPECT_EQ(&o.GetMaterial(0), &shared);
	EXPECT_EQ(o.GetMaterial(std::string("a")), nullptr);
	EXPECT_EQ(o.GetMaterialName(0), "");
	EXPECT_EQ(o.GetMaterialCount(), 0u);
	o.SetModelRef(ModelRef{});
	o.ClearModelRef();
	o.SetMaterial(0, Mat(2));
	o.SetMaterialName(0, "a");
	o.SetMaterialCount(2);
	PipelineResources resources;
	MinMax out;
	EXPECT_FALSE(o.GetMinMax(resources, out));
	// Eleven warnings from the five getters, the five changing calls and GetMinMax; IsValid is
	// silent.
	EXPECT_EQ(TakeWarnings(), Warnings(11, "Invalid object component"));

	auto other = std::make_unique<Scene>();
	Object orphan = other->CreateObject(ModelRef{}, {Mat(1)});
	orphan.SetBoneCount(1);
	other.reset();
	EXPECT_FALSE(orphan.IsValid());
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_EQ(&orphan.GetMaterial(0), &shared);
	EXPECT_EQ(orphan.GetMaterial(std::string("a")), nullptr);
	// On an orphan the bone getters do warn, unlike on a stale object; they account for two of the
	// seven warnings below.
	EXPECT_EQ(orphan.GetBone(0), InvalidNodeRef);
	const Node bone = orphan.GetBoneNode(0);
	EXPECT_EQ(bone.cell, orphan.cell); // the handle's cell, though its scene is gone
	EXPECT_EQ(bone.ref, InvalidNodeRef);
	EXPECT_FALSE(orphan.SetBoneNode(0, NullNode));
	EXPECT_FALSE(orphan.GetMinMax(resources, out));
	orphan.ClearModelRef();
	EXPECT_EQ(TakeWarnings(), Warnings(7, "Orphaned object component"));
}

TEST_F(ObjectTest, ModelBounds) {
	PipelineResources resources;
	Model boxes;
	// The expected union takes the smallest minimum and the largest maximum on each axis: x from
	// -1 to 1, y from 0 to 2, z from 0 to 1. Neither box alone gives it.
	boxes.bounds = {MinMax({0.f, 0.f, 0.f}, {1.f, 1.f, 1.f}), MinMax({-1.f, 0.5f, 0.f}, {0.5f, 2.f, 0.5f})};
	const ModelRef with_boxes = resources.models.Add("boxes", boxes);
	const ModelRef without_boxes = resources.models.Add("empty", Model{});
	const ModelRef gone = resources.models.Add("gone", boxes);
	resources.models.Destroy(gone);
	resources.models.default_value = boxes; // not used for references that are not live

	// A failed GetMinMax must leave the caller's box as it was, so the cases start from this value
	// and the failing ones expect it back.
	const MinMax untouched({7.f, 7.f, 7.f}, {8.f, 8.f, 8.f});
	const struct {
		const char *what;
		ModelRef model;
		bool ok;
		MinMax out;
	} cases[] = {
	    {"two boxes", with_boxes, true, MinMax({-1.f, 0.f, 0.f}, {1.f, 2.f, 1.f})},
	    {"no boxes", without_boxes, false, untouched},
	    {"invalid reference", InvalidModelRef, false, untouched},
	    {"destroyed model", gone, false, untouched},
	};
	for (const auto &c : cases) {
		const Object o = scene.CreateObject(c.model, {});
		MinMax out = untouched;
		EXPECT_EQ(o.GetMinMax(resources, out), c.ok) << c.what;
		EXPECT_EQ(out, c.out) << c.what;
	}
	// A missing model or one without boxes is a plain false, with no warning, unlike the dead
	// object and the dead scene in StaleAndOrphanedUse.
	EXPECT_TRUE(TakeWarnings().empty());
}

} // namespace
