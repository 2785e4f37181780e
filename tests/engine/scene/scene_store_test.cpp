/*
 * Checks the state a Scene stores directly: node slots, environment, canvas, current camera and
 * string values, and how it survives or resets. A handle pairs a shared cell with a slot and
 * generation, and the cell's count lets handles outlive their scene. TakeWarnings returns the
 * warnings gathered since its last call, so its place among the calls decides which of them a
 * check covers. SceneTestAccess reaches the cell and the matrix tables for the checks on counts
 * and clearing.
 */
#include "scene_fixture.h"

#include <memory>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

TextureRef Tex(uint32_t idx, uint32_t gen) { return TextureRef{gen_ref{idx, gen}}; }

// Compares exactly, without a tolerance. Scale defaults to one while position and rotation default
// to zero. Both a fresh and a cleared scene must pass, so a changed default has to be changed here
// too.
bool IsDefaultEnvironment(const Scene::Environment &e) {
	const TransformTRS &trs = e.probe.trs;
	return e.ambient == Color(0, 0, 0, 0) && e.fog_color == Color(0, 0, 0, 0) && e.fog_near == 0.f &&
	       e.fog_far == 0.f && e.probe.irradiance_map == InvalidTextureRef &&
	       e.probe.radiance_map == InvalidTextureRef && e.probe.type == PT_Sphere && e.probe.parallax == 0 &&
	       trs.pos == Vec3(0, 0, 0) && trs.rot == Vec3(0, 0, 0) && trs.scl == Vec3(1, 1, 1) &&
	       e.brdf_map == InvalidTextureRef;
}

} // namespace

TEST_F(SceneTest, FreshSceneAndProbe) {
	EXPECT_EQ(scene.GetAllNodeCount(), 0u);
	EXPECT_TRUE(scene.GetAllNodes().empty());
	EXPECT_EQ(scene.GetCurrentCamera().ref, InvalidNodeRef);
	EXPECT_TRUE(scene.canvas.clear_z);
	EXPECT_TRUE(scene.canvas.clear_color);
	EXPECT_EQ(scene.canvas.color, Color(0, 0, 0, 1));
	EXPECT_TRUE(IsDefaultEnvironment(scene.environment));

	// Values other than the defaults come first, so that the checks below show SetProbe resetting
	// type, parallax and transform besides storing the maps.
	scene.environment.probe.type = PT_Cube;
	scene.environment.probe.parallax = 200;
	scene.environment.probe.trs = {Vec3(1, 2, 3), Vec3(0.5f, 0, 0), Vec3(2, 2, 2)};
	scene.SetProbe(Tex(1, 2), Tex(3, 4), Tex(5, 6));
	const Probe &probe = scene.environment.probe;
	EXPECT_EQ(probe.type, PT_Sphere);
	EXPECT_EQ(probe.parallax, 0);
	EXPECT_EQ(probe.trs.pos, Vec3(0, 0, 0));
	EXPECT_EQ(probe.trs.rot, Vec3(0, 0, 0));
	EXPECT_EQ(probe.trs.scl, Vec3(1, 1, 1));
	EXPECT_EQ(probe.irradiance_map, Tex(1, 2));
	EXPECT_EQ(probe.radiance_map, Tex(3, 4));
	EXPECT_EQ(scene.environment.brdf_map, Tex(5, 6));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(SceneTest, CurrentCameraIsStoredUntested) {
	Scene other;
	const Node foreign = other.CreateNode("elsewhere");
	other.CreateNode("second");
	// A handle without a cell, whose reference names no node here, is still accepted: only the
	// reference is kept.
	const Node far = Node(nullptr, gen_ref{9, 9});
	scene.SetCurrentCamera(far);
	EXPECT_EQ(scene.GetCurrentCamera().ref, (gen_ref{9, 9}));
	scene.SetCurrentCamera(foreign);
	const Node camera = scene.GetCurrentCamera();
	EXPECT_EQ(camera.ref, foreign.ref);
	EXPECT_EQ(camera.cell, SceneTestAccess::cell(scene)); // this scene's cell, the other scene's reference
}

TEST_F(SceneTest, DestroyedSlotsComeBackWithTheNextGeneration) {
	const Node old = scene.CreateNode("old");
	EXPECT_EQ(SlotGen(old.ref), std::make_pair(0u, 0u));
	scene.DestroyNode(old.ref);
	// The list taken below holds one warning, owed to GetNodeName on the stale reference, so this
	// second destroy must stay silent.
	scene.DestroyNode(old.ref); // stale: nothing
	const Node reused = scene.CreateNode("new");
	EXPECT_EQ(SlotGen(reused.ref), std::make_pair(0u, 1u));
	EXPECT_EQ(scene.GetNodeName(old.ref), "");
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node"});
	EXPECT_EQ(scene.GetNodeName(reused.ref), "new");
	EXPECT_EQ(scene.GetNodeName(InvalidNodeRef), "");
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node"});
}

TEST_F(SceneTest, ClearRestartsGenerationsKeepsTheCanvasAndResetsTheRest) {
	const Node kept = scene.CreateNode("before");
	scene.CreateTransform();
	scene.SetCurrentCamera(kept);
	// Differs from the fresh canvas in clear_z and color, so that surviving Clear can be told from
	// being reset.
	scene.canvas = {false, true, Color(0.5f, 0.25f, 0, 1)};
	scene.environment.fog_near = 3;
	scene.environment.ambient = Color(1, 1, 1, 1);
	scene.SetProbe(Tex(1, 0), Tex(2, 0), Tex(3, 0));
	scene.SetValue("level", "2");
	// No update runs in this test, so these tables are filled by hand to give Clear something to
	// empty.
	SceneTestAccess::world_computed(scene).assign(64, true);
	SceneTestAccess::previous_world(scene).assign(64, Mat4::Identity);
	SceneTestAccess::previous_world_computed(scene).assign(64, true);

	scene.Clear();
	EXPECT_EQ(scene.GetAllNodeCount(), 0u);
	EXPECT_EQ(scene.GetCurrentCamera().ref, InvalidNodeRef);
	EXPECT_FALSE(scene.canvas.clear_z);
	EXPECT_EQ(scene.canvas.color, Color(0.5f, 0.25f, 0, 1));
	EXPECT_TRUE(IsDefaultEnvironment(scene.environment));
	EXPECT_TRUE(scene.GetKeys().empty());
	EXPECT_TRUE(SceneTestAccess::world(scene).empty());
	EXPECT_TRUE(SceneTestAccess::world_computed(scene).empty());
	EXPECT_TRUE(SceneTestAccess::previous_world(scene).empty());
	EXPECT_TRUE(SceneTestAccess::previous_world_computed(scene).empty());

	// A scene file loaded into a cleared scene may rely on references starting again at (0, 0).
	const Node after = scene.CreateNode("after");
	EXPECT_EQ(SlotGen(after.ref), std::make_pair(0u, 0u));
	// The old reference is (0, 0) too, so it now names the new node: generations cannot expose a
	// reference held across Clear.
	EXPECT_EQ(scene.GetNodeName(kept.ref), "after");
	EXPECT_EQ(SlotGen(scene.CreateTransform().ref), std::make_pair(0u, 0u));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(SceneTest, HandlesCountOnTheCellAndOutliveTheScene) {
	auto owned = std::make_unique<Scene>();
	SceneRefCell *cell = SceneTestAccess::cell(*owned);
	// The scene holds one count itself, and each live handle adds one: 1 + a + t gives the 3
	// below.
	EXPECT_EQ(cell->count, 1);
	Node a = owned->CreateNode("a");
	Transform t = owned->CreateTransform();
	EXPECT_EQ(cell->count, 3);
	{
		const std::vector<Node> all = owned->GetAllNodes();
		EXPECT_EQ(cell->count, 4);
	}
	EXPECT_EQ(cell->count, 3);
	t = Transform();
	EXPECT_EQ(cell->count, 2);

	Node b = a;
	EXPECT_EQ(cell->count, 3);
	// The scene gives up its own count, 3 to 2, while a and b keep the cell alive, so reading it
	// here is still valid.
	owned.reset();
	EXPECT_EQ(cell->count, 2);
	EXPECT_EQ(a.scene(), nullptr);
	EXPECT_EQ(b.scene(), nullptr);
	a = NullNode;
	EXPECT_EQ(cell->count, 1);
	EXPECT_EQ(b.cell, cell);
	b = NullNode; // the last holder frees the cell (ASan sees a leak or a double free otherwise)
	EXPECT_EQ(b.cell, nullptr);
}

TEST_F(SceneTest, KeyValues) {
	EXPECT_FALSE(scene.HasKey("a"));
	EXPECT_EQ(scene.GetValue("a"), "");
	scene.SetValue("b", "2");
	scene.SetValue("a", "1");
	scene.SetValue("a", "one");
	EXPECT_TRUE(scene.HasKey("a"));
	EXPECT_EQ(scene.GetValue("a"), "one");
	// Keys come back sorted rather than in insertion order, and setting "a" twice replaced its
	// value without adding a key.
	EXPECT_EQ(scene.GetKeys(), (std::vector<std::string>{"a", "b"}));
	scene.RemoveKey("a");
	scene.RemoveKey("missing");
	EXPECT_EQ(scene.GetKeys(), (std::vector<std::string>{"b"}));

	// Byte order; reading an absent key inserts nothing; values may be empty.
	scene.SetValue("B", "");
	scene.SetValue("a", "x");
	EXPECT_EQ(scene.GetValue("absent"), "");
	EXPECT_FALSE(scene.HasKey("absent"));
	EXPECT_TRUE(scene.HasKey("B"));
	// Upper case sorts first: 'B' is 0x42, 'a' is 0x61 and 'b' is 0x62.
	EXPECT_EQ(scene.GetKeys(), (std::vector<std::string>{"B", "a", "b"}));
}
