/*
 * Checks what a scene hands to rendering: the display lists of its objects, the nodes with lights,
 * and the view state of a camera. Display lists are sorted four ways, opaque or transparent by
 * material and rigid or skinned by bones, and refer to matrices by transform slot and to models by
 * a 16-bit index. The helpers turn the entries into values that compare with ==, while materials
 * are compared by address. View states are compared exactly with those computed directly from a
 * world matrix and the camera's values.
 */
#include "scene_fixture.h"

#include "engine/render/pipeline_resources.h"
#include "foundation/math/rotation.h"

#include <tuple>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

using Rigid = std::tuple<const Material *, uint32_t, uint16_t, uint16_t>; // material, matrix, model, list

// Keeps the order of the entries, so the comparisons below also pin the order in which nodes and
// their lists come out.
std::vector<Rigid> Entries(const std::vector<ModelDisplayList> &lists) {
	std::vector<Rigid> out;
	for (const ModelDisplayList &l : lists)
		out.emplace_back(l.mat, l.mtx_idx, l.model, l.list_idx);
	return out;
}

struct Skinned {
	const Material *mat;
	// Copies of the first bone_count indices of an entry; what its arrays hold beyond that count
	// takes no part in the comparison.
	std::vector<uint32_t> mtx_idxs, bind_pose_idxs;
	uint16_t model, list_idx;
	friend bool operator==(const Skinned &, const Skinned &) = default;
};

std::vector<Skinned> Entries(const std::vector<SkinnedModelDisplayList> &lists) {
	std::vector<Skinned> out;
	for (const SkinnedModelDisplayList &l : lists)
		out.push_back({l.mat,
		               {l.mtx_idxs, l.mtx_idxs + l.bone_count},
		               {l.bind_pose_idxs, l.bind_pose_idxs + l.bone_count},
		               l.model,
		               l.list_idx});
	return out;
}

// The alpha blend mode in the render state is what sends a list to the transparent output; a
// default Material goes to the opaque one.
Material Transparent() {
	Material m;
	m.state = ComputeRenderState(BM_Alpha, true, true, true, true, true);
	return m;
}

// Display lists with material indices 0, 1, 2 in that order and the given bone tables.
Model ThreeLists(std::vector<std::vector<uint16_t>> bones_tables, size_t bind_pose_count) {
	// Reads bones_tables[0] to [2], so callers pass three tables, empty ones included. A
	// bind_pose_count of 0 gives a model without a bind pose.
	Model model;
	for (uint16_t j = 0; j < 3; ++j) {
		DisplayList list;
		list.bones_table = bones_tables[j];
		model.lists.push_back(list);
		model.mats.push_back(j);
		model.bounds.push_back(MinMax({0.f, 0.f, 0.f}, {1.f, 1.f, 1.f}));
	}
	model.bind_pose.assign(bind_pose_count, Mat4::Identity);
	return model;
}

// Holds the four output vectors across calls of Get, so a test can see whether leftovers are
// cleared and storage is reused. Models have to be added to resources before Get resolves the
// references of the objects.
struct DisplayListsTest : SceneTest {
	PipelineResources resources;
	std::vector<ModelDisplayList> opaque, transparent;
	std::vector<SkinnedModelDisplayList> opaque_skinned, transparent_skinned;

	void Get() { scene.GetModelDisplayLists(opaque, transparent, opaque_skinned, transparent_skinned, resources); }

	// A node with a transform (when asked) and an object of three materials, the middle one transparent.
	struct Drawn {
		gen_ref node;
		// The slot of the node's transform, expected as matrix index in the entries; 0xFFFFFFFF
		// when the node has no transform.
		uint32_t t;
		Object object;
		// Addresses of the object's own materials, taken right after creation. Comparing them with
		// the entries relies on objects added later not moving them.
		const Material *m0, *m1, *m2;
	};
	// Creates its transform, object and node anew on each call, so the same model can be drawn by
	// several nodes with different flags, bones or material counts.
	Drawn Add(ModelRef model, uint32_t flags = 0, bool with_transform = true) {
		const Node node = scene.CreateNode("n");
		uint32_t t = 0xFFFFFFFF;
		if (with_transform) {
			const Transform transform = scene.CreateTransform();
			scene.SetNodeTransform(node.ref, transform.ref);
			t = transform.ref.idx;
		}
		const Object object = scene.CreateObject(model, {Material{}, Transparent(), Material{}});
		scene.SetNodeObject(node.ref, object.ref);
		scene.SetNodeFlags(node.ref, flags);
		return {node.ref, t, object, &object.GetMaterial(0), &object.GetMaterial(1), &object.GetMaterial(2)};
	}
	// Makes a node that can serve as a bone. The transform's slot is written to the pointer when
	// one is given, because a skinned entry names that slot and not the node's.
	gen_ref NodeWithTransform(uint32_t *slot = nullptr) {
		const Node node = scene.CreateNode("bone");
		const Transform transform = scene.CreateTransform();
		scene.SetNodeTransform(node.ref, transform.ref);
		if (slot)
			*slot = transform.ref.idx;
		return node.ref;
	}
};

TEST_F(DisplayListsTest, WhichNodesAndListsAreDrawnAndHow) {
	// Transform slots run ahead of node slots, so a matrix index that is a node slot shows.
	scene.CreateTransform();
	scene.CreateTransform();

	// The bone tables matter only for objects with enough bones; the others draw the same three
	// lists as rigid ones. The last table names bone 5, beyond the three bones used below, on
	// purpose.
	const ModelRef model = resources.models.Add("m", ThreeLists({{0, 1, 2}, {1}, {5, 0}}, 3));
	Model fallback = ThreeLists({{}, {}, {}}, 0);
	fallback.lists.pop_back();
	// Two lists with the materials swapped round: list 0 uses material 2 and list 1 material 0. An
	// entry made from the default model can thus be told from one of the real model.
	fallback.mats = {2, 0};
	resources.models.default_value = fallback;
	// The slot is occupied but the generation is one ahead, so the lookup has to fail and give the
	// default model.
	const ModelRef stale_model{gen_ref{model.ref.idx, model.ref.gen + 1}};

	// Disabled and therefore not drawn itself, yet its child below is: the flag is not inherited
	// through the transform parent.
	Drawn parent = Add(model, NF_Disabled);
	Drawn child = Add(model);
	scene.SetTransformParent(scene.GetNodeTransformRef(child.node), parent.node);
	Add(model, NF_InstanceDisabled);
	Add(model, 0, false); // no transform
	Drawn stale = Add(stale_model);
	Drawn two = Add(model);
	// Leaves materials 0 and 1. List 2 asks for material 2, which no longer exists, so that list
	// is skipped and the other two are still drawn.
	two.object.SetMaterialCount(2); // list 2's material index equals the count
	Drawn skinned = Add(model);
	uint32_t bone_slot = 0;
	const gen_ref live_bone = NodeWithTransform(&bone_slot);
	const gen_ref destroyed_bone = scene.CreateNode("gone").ref;
	scene.DestroyNode(destroyed_bone);
	const gen_ref bone_without_transform = scene.CreateNode("bare").ref;
	// Three bones match the three matrices of the bind pose, and the object is listed as skinned.
	skinned.object.SetBoneCount(3);
	skinned.object.SetBone(0, live_bone);
	skinned.object.SetBone(1, destroyed_bone);
	skinned.object.SetBone(2, bone_without_transform);
	Drawn too_few_bones = Add(model);
	// Two bones are fewer than the three bind pose matrices, so the object is drawn rigid with its
	// own transform, although bone 0 is valid.
	too_few_bones.object.SetBoneCount(2);
	too_few_bones.object.SetBone(0, live_bone);
	Drawn disabled_child = Add(model, NF_Disabled);
	scene.SetTransformParent(scene.GetNodeTransformRef(disabled_child.node), child.node);

	// Leftovers of a previous frame go; the storage stays.
	opaque.assign(64, {});
	transparent_skinned.assign(3, {});
	const size_t opaque_capacity = opaque.capacity();
	Get();
	EXPECT_EQ(opaque.capacity(), opaque_capacity);
	// Room for at least one entry per node is reserved, even though only three entries end up
	// here.
	EXPECT_GE(transparent.capacity(), scene.GetAllNodeCount());
	const uint16_t m = uint16_t(model.ref.idx);
	EXPECT_EQ(Entries(opaque), (std::vector<Rigid>{
	                               {child.m0, child.t, m, 0},
	                               {child.m2, child.t, m, 2},
	                               {stale.m2, stale.t, 0xFFFF, 0}, // the default model's lists
	                               {stale.m0, stale.t, 0xFFFF, 1},
	                               {two.m0, two.t, m, 0},
	                               {too_few_bones.m0, too_few_bones.t, m, 0},
	                               {too_few_bones.m2, too_few_bones.t, m, 2},
	                           }));
	// Material 1 is the transparent one, so list 1 of each object comes here. The stale object
	// adds nothing, since the default model uses materials 2 and 0 only.
	EXPECT_EQ(Entries(transparent), (std::vector<Rigid>{
	                                    {child.m1, child.t, m, 1},
	                                    {two.m1, two.t, m, 1},
	                                    {too_few_bones.m1, too_few_bones.t, m, 1},
	                                }));
	const uint32_t t = skinned.t;
	// Traced for the last table, {5, 0}: bone 5 is past the count of 3 and gives matrix t with
	// bind pose 0, then bone 0 gives bone_slot with its own bind pose 0.
	EXPECT_EQ(Entries(opaque_skinned), (std::vector<Skinned>{
	                                       // A destroyed bone node and a bone node without transform take the
	                                       // object node's slot; a bone past the bone count bind pose 0.
	                                       {skinned.m0, {bone_slot, t, t}, {0, 1, 2}, m, 0},
	                                       {skinned.m2, {t, bone_slot}, {0, 0}, m, 2},
	                                   }));
	EXPECT_EQ(Entries(transparent_skinned), (std::vector<Skinned>{{skinned.m1, {t}, {1}, m, 1}}));
	EXPECT_TRUE(TakeWarnings().empty());

	// A second frame lists the same again, not twice.
	Get();
	// Two entries from child, two from the stale model, one from the object with two materials and
	// two from the one with too few bones.
	EXPECT_EQ(opaque.size(), 7u);
	EXPECT_EQ(transparent_skinned.size(), 1u);
}

TEST_F(DisplayListsTest, SkinnedEntriesHoldAtMost32Bones) {
	// One index more than an entry can hold. The values alternate between bones 0 and 1, so a
	// shifted or repeated index would show in the loop below.
	std::vector<uint16_t> table(33);
	for (uint16_t k = 0; k < 33; ++k)
		table[k] = k % 2;
	// List 1 has an empty table and is transparent, list 2 names a single bone; both must still
	// come out as skinned entries.
	Model model = ThreeLists({table, {}, {0}}, 2);
	const ModelRef ref = resources.models.Add("m", model);
	Drawn drawn = Add(ref);
	uint32_t b0 = 0, b1 = 0;
	drawn.object.SetBoneCount(2);
	drawn.object.SetBone(0, NodeWithTransform(&b0));
	drawn.object.SetBone(1, NodeWithTransform(&b1));
	Get();
	ASSERT_EQ(opaque_skinned.size(), 2u);
	const SkinnedModelDisplayList &full = opaque_skinned[0];
	// The 33rd index is dropped, and the list is drawn with the first 32.
	EXPECT_EQ(full.bone_count, 32u);
	for (int k = 0; k < 32; ++k) {
		EXPECT_EQ(full.mtx_idxs[k], k % 2 ? b1 : b0) << k;
		EXPECT_EQ(full.bind_pose_idxs[k], uint32_t(k % 2)) << k;
	}
	EXPECT_EQ(transparent_skinned.size(), 1u);
	EXPECT_EQ(transparent_skinned[0].bone_count, 0u); // an empty bone table
	EXPECT_EQ(opaque_skinned[1].bone_count, 1u);
}

// The entry's model index is 16 bits wide: a model past slot 65534 is drawn as the default model rather
// than as the model whose slot its low bits name, and its bounds are the default model's alike.
TEST_F(DisplayListsTest, ModelsPastTheSixteenBitIndexAreTheDefaultModel) {
	Model one_list;
	one_list.lists.resize(1);
	one_list.mats = {0};
	one_list.bounds = {MinMax({0.f, 0.f, 0.f}, {1.f, 1.f, 1.f})};
	Model other = one_list;
	other.bounds = {MinMax({5.f, 5.f, 5.f}, {6.f, 6.f, 6.f})};
	// Fills slots 0 to 65536, the last being the first index that does not fit in 16 bits.
	std::vector<ModelRef> refs(65537);
	// Slot 0 gets bounds of its own because 65536 cut to 16 bits is 0: a wrapped index would pick
	// this model, and its box from 5 to 6 would give that away.
	for (uint32_t i = 0; i < 65537; ++i)
		refs[i] = resources.models.Add(std::to_string(i).c_str(), i == 0 ? other : one_list);
	ASSERT_EQ(refs[65536].ref.idx, 65536u);
	Model fallback = one_list;
	fallback.bounds = {MinMax({-2.f, -2.f, -2.f}, {-1.f, -1.f, -1.f})};
	resources.models.default_value = fallback;

	const struct {
		uint32_t slot;
		// 0xFFFF stands for the default model in an entry. Slot 65535 would have that same value
		// as its index, which leaves 65534 as the last slot that can be named.
		uint16_t model;
		MinMax bounds;
	} cases[] = {
	    {0, 0, other.bounds[0]},
	    {65534, 65534, one_list.bounds[0]},
	    {65535, 0xFFFF, fallback.bounds[0]},
	    {65536, 0xFFFF, fallback.bounds[0]},
	};
	for (const auto &c : cases) {
		Drawn drawn = Add(refs[c.slot]);
		Get();
		ASSERT_EQ(opaque.size(), 1u) << c.slot;
		EXPECT_EQ(opaque[0].model, c.model) << c.slot;
		MinMax box;
		EXPECT_TRUE(drawn.object.GetMinMax(resources, box)) << c.slot;
		EXPECT_EQ(box, c.bounds) << c.slot;
		// Without this the node would be listed again in the next round, and the check for exactly
		// one entry would fail.
		scene.DestroyNode(drawn.node);
	}
}

// A node is listed when it has a live light and a transform. The flags play no part: disabled and
// instance-disabled nodes are in the result.
TEST_F(DisplayListsTest, LightsOfEveryNodeWithALightAndATransform) {
	auto add = [&](bool light, bool transform, uint32_t flags) {
		const Node node = scene.CreateNode("n");
		if (light)
			scene.SetNodeLight(node.ref, scene.CreateLight().ref);
		if (transform)
			scene.SetNodeTransform(node.ref, scene.CreateTransform().ref);
		scene.SetNodeFlags(node.ref, flags);
		return node.ref;
	};
	const gen_ref lit = add(true, true, 0);
	add(true, false, 0);
	add(false, true, 0);
	const gen_ref disabled = add(true, true, NF_Disabled);
	const gen_ref instantiated = add(true, true, NF_Instantiated | NF_InstanceDisabled);
	const gen_ref stale = add(true, true, 0);
	// The node keeps its transform and a reference to the destroyed light, which must not be
	// enough to list it.
	scene.DestroyLight(scene.GetNodeLightRef(stale));
	const gen_ref gone = add(true, true, 0);
	scene.DestroyNode(gone);

	std::vector<gen_ref> got;
	for (const Node &n : scene.GetLights()) {
		EXPECT_EQ(n.cell, SceneTestAccess::cell(scene));
		got.push_back(n.ref);
	}
	EXPECT_EQ(got, (std::vector<gen_ref>{lit, disabled, instantiated}));
	EXPECT_TRUE(TakeWarnings().empty());
}

// Compares exactly, without a tolerance, so expected states have to come from the same computation
// with the same arguments. The view has three rows and the projection four, hence the test on r
// before view is read.
bool Same(const ViewState &a, const ViewState &b) {
	for (size_t i = 0; i < 6; ++i)
		if (a.frustum[i].x != b.frustum[i].x || a.frustum[i].y != b.frustum[i].y || a.frustum[i].z != b.frustum[i].z ||
		    a.frustum[i].w != b.frustum[i].w)
			return false;
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			if (a.proj.m[r][c] != b.proj.m[r][c] || (r < 3 && a.view.m[r][c] != b.view.m[r][c]))
				return false;
	return true;
}

// The answer expected on failure. The planes are zeroed by hand, while the matrices keep what the
// default construction of ViewState gives them.
const ViewState Zero = [] {
	ViewState z;
	for (Vec4 &plane : z.frustum)
		plane = Vec4(0.f, 0.f, 0.f, 0.f);
	return z;
}();

using ViewStateTest = SceneTest;

TEST_F(ViewStateTest, FailuresInTheirOrder) {
	const tVec2<float> aspect(1.5f, 1.f);
	// No current camera has been set yet, so the very first check, the one on the node, fails.
	EXPECT_TRUE(Same(scene.ComputeCurrentCameraViewState(aspect), Zero));
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node"});

	const gen_ref bare = scene.CreateNode("bare").ref;
	const gen_ref camera_only = scene.CreateNode("camera only").ref;
	scene.SetNodeCamera(camera_only, scene.CreateCamera().ref);
	const gen_ref transform_only = scene.CreateNode("transform only").ref;
	scene.SetNodeTransform(transform_only, scene.CreateTransform().ref);
	const gen_ref destroyed = scene.CreateNode("destroyed").ref;
	scene.DestroyNode(destroyed);
	for (const gen_ref node : {bare, camera_only, transform_only, destroyed})
		EXPECT_TRUE(Same(scene.ComputeCameraViewState(node, aspect), Zero));
	// The node is checked first, then its transform, then its camera, and the first failure ends
	// the call: the bare node lacks both components but warns about the transform alone.
	EXPECT_EQ(TakeWarnings(),
	          (Warnings{"Invalid node transform", "Invalid node transform", "Invalid node camera", "Invalid node"}));

	// A transform made by a value creator in a new scene has no stored matrix before the first update: the
	// identity stands in.
	Scene fresh;
	const gen_ref early = fresh.CreateNode("before the update").ref;
	fresh.SetNodeTransform(early, fresh.CreateTransform(Vec3(5.f, 0.f, 0.f), Vec3::Zero, Vec3::One).ref);
	fresh.SetNodeCamera(early, fresh.CreateCamera().ref);
	EXPECT_TRUE(Same(fresh.ComputeCameraViewState(early, aspect),
	                 ComputePerspectiveViewState(Mat4::Identity, 0.6981317f, 0.01f, 1000.f, aspect,
	                                             tVec2<float>(0.f, 0.f), tVec2<float>(0.f, 0.f))));
	// The missing matrix is reported, but the view state is computed all the same, unlike in the
	// failures above.
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid transform index"});
}

TEST_F(ViewStateTest, FromTheStoredWorldMatrix) {
	const tVec2<float> aspect(16.f / 9.f, 1.f);
	const Node node = scene.CreateNode("camera");
	Transform transform = scene.CreateTransform(Vec3(1.f, 2.f, -3.f), Vec3(0.2f, 0.5f, 0.f), Vec3(1.f, 1.f, 1.f));
	scene.SetNodeTransform(node.ref, transform.ref);
	Camera camera = scene.CreateCamera(0.5f, 200.f, 1.1f);
	camera.SetCenterOffset({0.25f, -0.125f});
	scene.SetNodeCamera(node.ref, camera.ref);
	scene.SetCurrentCamera(node);
	// Stores the world matrix that the view is computed from; the transform's values alone would
	// not reach it.
	scene.Update(0);
	const Mat4 world = scene.GetNodeWorldMatrix(node.ref);
	// With an identity matrix the comparisons below could not tell a stored world matrix from the
	// fallback.
	ASSERT_FALSE(world == Mat4::Identity);

	const ViewState perspective =
	    ComputePerspectiveViewState(world, 1.1f, 0.5f, 200.f, aspect, tVec2<float>(0.f, 0.f), {0.25f, -0.125f});
	EXPECT_TRUE(Same(scene.ComputeCameraViewState(node.ref, aspect), perspective));
	EXPECT_TRUE(Same(scene.ComputeCurrentCameraViewState(aspect), perspective));

	// Moved after the update: still the view the update placed.
	transform.SetPos(Vec3(50.f, 0.f, 0.f));
	EXPECT_TRUE(Same(scene.ComputeCurrentCameraViewState(aspect), perspective));

	// Camera settings are read when the view is computed, so this takes effect without another
	// Update, in contrast to the moved transform above.
	camera.SetIsOrthographic(true);
	camera.SetSize(8.f);
	const ViewState orthographic =
	    ComputeOrthographicViewState(world, 8.f, 0.5f, 200.f, aspect, tVec2<float>(0.f, 0.f)); // no offset
	EXPECT_TRUE(Same(scene.ComputeCurrentCameraViewState(aspect), orthographic));
	// Guards the check before it: if both expected states were equal, it would not show that the
	// projection had switched.
	EXPECT_FALSE(Same(orthographic, perspective));
	EXPECT_TRUE(TakeWarnings().empty());
}

} // namespace
