/*
 * Checks the cameras of a scene through two routes that must agree: the Camera handle and the
 * scene members that take the handle's ref. The tests run from creation and the clamps in the
 * setters to handles whose camera or whose whole scene is gone, and end with the lookup of nodes
 * by component kind. TakeWarnings hands over the warnings gathered so far and empties the store,
 * so each check of it accounts for the calls since the previous one and has to keep its place
 * among them.
 */
#include "scene_fixture.h"

#include <functional>
#include <memory>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

using CameraTest = SceneTest;

// The lowest near plane a setter accepts, the gap left when one plane is pushed off the other, and
// the replacement for a size of zero.
constexpr float e = 0.0001f;

TEST_F(CameraTest, DefaultsCreatorsAndClamps) {
	const Camera fresh = scene.CreateCamera();
	EXPECT_TRUE(fresh.IsValid());
	EXPECT_EQ(fresh.cell, SceneTestAccess::cell(scene));
	EXPECT_EQ(fresh.GetZNear(), 0.01f);
	EXPECT_EQ(fresh.GetZFar(), 1000.f);
	EXPECT_EQ(fresh.GetFov(), 0.6981317f);
	EXPECT_FALSE(fresh.GetIsOrthographic());
	EXPECT_EQ(fresh.GetSize(), 1.f);
	EXPECT_EQ(fresh.GetCenterOffset(), tVec2<float>(0.f, 0.f));

	// Takes near, far and size, where CreateCamera takes near, far and field of view. The value
	// not given gets a default, and the default field of view differs between the two creators.
	const Camera ortho = scene.CreateOrthographicCamera(0.1f, 100.f, 10.f);
	EXPECT_EQ(ortho.GetFov(), 0.7853982f);
	EXPECT_TRUE(ortho.GetIsOrthographic());
	EXPECT_EQ(ortho.GetSize(), 10.f);
	EXPECT_EQ(scene.GetCameraZNear(ortho.ref), 0.1f);
	EXPECT_EQ(scene.GetCameraZFar(ortho.ref), 100.f);

	// The creators store what they are given, clamps or not.
	const Camera raw = scene.CreateCamera(0.f, -1.f, 10.f);
	EXPECT_EQ(raw.GetZNear(), 0.f);
	EXPECT_EQ(raw.GetZFar(), -1.f);
	EXPECT_EQ(raw.GetFov(), 10.f);
	EXPECT_FALSE(raw.GetIsOrthographic());
	EXPECT_EQ(raw.GetSize(), 1.f);
	const Camera raw_ortho = scene.CreateOrthographicCamera(5.f, 1.f, 0.f);
	EXPECT_EQ(raw_ortho.GetZRange().znear, 5.f);
	EXPECT_EQ(raw_ortho.GetZRange().zfar, 1.f);
	EXPECT_EQ(raw_ortho.GetSize(), 0.f);

	// Each row starts from a default camera; the expectations are the float expressions of the clamps.
	const struct {
		const char *what;
		// Makes the calls under test on the row's camera. Some rows need two calls, because the
		// limits of the second depend on the planes stored by the first.
		std::function<void(Camera &)> act;
		float znear, zfar, fov, size;
	} cases[] = {
	    {"near 0", [](Camera &c) { c.SetZNear(0.f); }, e, 1000.f, 0.6981317f, 1.f},
	    {"near past far", [](Camera &c) { c.SetZNear(2000.f); }, 1000.f - e, 1000.f, 0.6981317f, 1.f},
	    {"near kept", [](Camera &c) { c.SetZNear(3.f); }, 3.f, 1000.f, 0.6981317f, 1.f},
	    {"far 0", [](Camera &c) { c.SetZFar(0.f); }, 0.01f, 0.01f + e, 0.6981317f, 1.f},
	    {"far kept", [](Camera &c) { c.SetZFar(20.f); }, 0.01f, 20.f, 0.6981317f, 1.f},
	    {"range reversed",
	     [](Camera &c) {
		     // The far plane wins: 1 is kept, and the near plane comes down from 5 to 1 - e.
		     c.SetZRange({5.f, 1.f});
	     },
	     1.f - e, 1.f, 0.6981317f, 1.f},
	    {"range zero",
	     [](Camera &c) {
		     // The far plane is raised to e, not to near + e, so both planes end up on the same
		     // value.
		     c.SetZRange({0.f, 0.f});
	     },
	     e, e, 0.6981317f, 1.f},
	    {"range kept",
	     [](Camera &c) {
		     c.SetZRange({2.f, 3.f});
	     },
	     2.f, 3.f, 0.6981317f, 1.f},
	    // Against the range given, not the stored far plane.
	    {"range near against its own far",
	     [](Camera &c) {
		     c.SetZRange({2000.f, 3000.f});
	     },
	     2000.f, 3000.f, 0.6981317f, 1.f},
	    // A far plane closer than 2e leaves no room: the near plane falls below e.
	    {"near under a close far",
	     [](Camera &c) {
		     // Brings the far plane to e. The upper limit for the near plane, far - e, is then 0
		     // and lies below the lower limit e.
		     c.SetZRange({0.f, 0.f});
		     // 1 is over the upper limit and drops to it, which gives 0 rather than e.
		     c.SetZNear(1.f);
	     },
	     e - e, e, 0.6981317f, 1.f},
	    {"near below e under a close far",
	     [](Camera &c) {
		     c.SetZRange({0.f, 0.f});
		     // -1 is under the lower limit, and that limit decides: the result is e although far -
		     // e is 0.
		     c.SetZNear(-1.f);
	     },
	     e, e, 0.6981317f, 1.f},
	    {"fov 0", [](Camera &c) { c.SetFov(0.f); }, 0.01f, 1000.f, 1.7453292e-6f, 1.f},
	    {"fov 4", [](Camera &c) { c.SetFov(4.f); }, 0.01f, 1000.f, 3.1415908f, 1.f},
	    {"fov kept", [](Camera &c) { c.SetFov(1.f); }, 0.01f, 1000.f, 1.f, 1.f},
	    {"size 0", [](Camera &c) { c.SetSize(0.f); }, 0.01f, 1000.f, 0.6981317f, e},
	    {"size negative", [](Camera &c) { c.SetSize(-2.f); }, 0.01f, 1000.f, 0.6981317f, -2.f},
	};
	for (const auto &c : cases) {
		Camera camera = scene.CreateCamera();
		c.act(camera);
		EXPECT_EQ(camera.GetZNear(), c.znear) << c.what;
		EXPECT_EQ(camera.GetZFar(), c.zfar) << c.what;
		// The pair is read through the scene, so it has to match what the handle's single getters
		// return.
		const CameraZRange range = scene.GetCameraZRange(camera.ref);
		EXPECT_EQ(range.znear, c.znear) << c.what;
		EXPECT_EQ(range.zfar, c.zfar) << c.what;
		EXPECT_EQ(camera.GetFov(), c.fov) << c.what;
		EXPECT_EQ(camera.GetSize(), c.size) << c.what;
	}

	// The scene members clamp alike; the switch and the offset are stored as given.
	Camera camera = scene.CreateCamera();
	scene.SetCameraZNear(camera.ref, 0.f);
	scene.SetCameraFov(camera.ref, 4.f);
	scene.SetCameraIsOrthographic(camera.ref, true);
	camera.SetCenterOffset({0.25f, -0.5f});
	EXPECT_EQ(camera.GetZNear(), e);
	EXPECT_EQ(scene.GetCameraFov(camera.ref), 3.1415908f);
	EXPECT_TRUE(scene.GetCameraIsOrthographic(camera.ref));
	EXPECT_EQ(scene.GetCameraCenterOffset(camera.ref), tVec2<float>(0.25f, -0.5f));
	camera.SetIsOrthographic(false);
	scene.SetCameraSize(camera.ref, 4.f);
	EXPECT_FALSE(camera.GetIsOrthographic());
	EXPECT_EQ(camera.GetSize(), 4.f);
	EXPECT_TRUE(TakeWarnings().empty());
}

// A stale handle outlived its camera, an orphaned one its scene. Both turn invalid, but they warn
// with different texts and differ in which calls stay silent.
TEST_F(CameraTest, StaleAndOrphanedUse) {
	Camera camera = scene.CreateCamera();
	camera.SetIsOrthographic(true);
	scene.DestroyCamera(camera.ref);
	scene.DestroyCamera(camera.ref); // stale: nothing, silently
	EXPECT_FALSE(camera.IsValid());
	EXPECT_TRUE(TakeWarnings().empty());

	// The pair falls back to the default planes, while the single getters below answer 0 for the
	// same two planes.
	const CameraZRange range = camera.GetZRange();
	EXPECT_EQ(range.znear, 0.01f);
	EXPECT_EQ(range.zfar, 1000.f);
	EXPECT_EQ(camera.GetZNear(), 0.f);
	EXPECT_EQ(camera.GetZFar(), 0.f);
	EXPECT_EQ(camera.GetFov(), 0.f);
	EXPECT_EQ(camera.GetSize(), 0.f);
	EXPECT_FALSE(camera.GetIsOrthographic());
	EXPECT_EQ(camera.GetCenterOffset(), tVec2<float>(0.f, 0.f));
	// One warning for each of the seven getters above.
	EXPECT_EQ(TakeWarnings(), Warnings(7, "Invalid camera component"));

	camera.SetZNear(1.f);
	camera.SetZFar(1.f);
	camera.SetZRange({1.f, 2.f});
	camera.SetFov(1.f);
	camera.SetSize(1.f);
	camera.SetCenterOffset({1.f, 1.f});
	EXPECT_EQ(TakeWarnings(), Warnings(6, "Invalid camera component"));

	// The switch alone is silent on a stale reference, and a new camera in the slot is not touched.
	const Camera next = scene.CreateCamera();
	// The checks below mean something only if the freed slot is reused: both handles then share an
	// index, and the generation alone keeps the stale writes off the new camera.
	ASSERT_EQ(next.ref.idx, camera.ref.idx);
	camera.SetIsOrthographic(true);
	scene.SetCameraIsOrthographic(camera.ref, true);
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(next.GetIsOrthographic());

	auto other = std::make_unique<Scene>();
	Camera orphan = other->CreateCamera();
	other.reset();
	EXPECT_FALSE(orphan.IsValid());
	EXPECT_TRUE(TakeWarnings().empty());
	// Unlike on a stale reference, the switch does warn on an orphan; it accounts for the first of
	// the four warnings below.
	orphan.SetIsOrthographic(true);
	EXPECT_EQ(orphan.GetZRange().zfar, 1000.f);
	EXPECT_EQ(orphan.GetFov(), 0.f);
	orphan.SetZNear(1.f);
	EXPECT_EQ(TakeWarnings(), Warnings(4, "Orphaned camera component"));
}

TEST_F(CameraTest, NodesWithCameraObjectOrLight) {
	// An index other than camera or object lands in the light slot. The component is passed on
	// unchecked, which lets the calls below plant a reference of the wrong kind.
	auto node_with = [&](const char *name, NodeComponentIdx idx, gen_ref component, uint32_t flags = 0) {
		const gen_ref n = scene.CreateNode(name).ref;
		if (idx == NCI_Camera)
			scene.SetNodeCamera(n, component);
		else if (idx == NCI_Object)
			scene.SetNodeObject(n, component);
		else
			scene.SetNodeLight(n, component);
		scene.SetNodeFlags(n, flags);
		return n;
	};
	const gen_ref camera = node_with("camera", NCI_Camera, scene.CreateCamera().ref);
	const gen_ref object = node_with("object", NCI_Object, scene.CreateObject().ref);
	const gen_ref light = node_with("light", NCI_Light, scene.CreateLight().ref);
	const gen_ref disabled_light = node_with("disabled", NCI_Light, scene.CreateLight().ref, NF_Disabled);
	const gen_ref instantiated = node_with("instantiated", NCI_Camera, scene.CreateCamera().ref, NF_Instantiated);
	const Light gone = scene.CreateLight();
	// Attached while the light still exists and destroyed afterwards, so the node is left holding
	// a reference to a light that is gone.
	node_with("stale", NCI_Light, gone.ref);
	scene.DestroyLight(gone.ref);
	// A camera reference in the light slot names no light.
	node_with("mismatched", NCI_Light, scene.CreateCamera().ref);

	auto refs = [](const std::vector<Node> &list) {
		std::vector<gen_ref> out;
		for (const Node &n : list)
			out.push_back(n.ref);
		return out;
	};
	// NF_Instantiated hides a node from this query but not from GetAllNodesWithComponent.
	// NF_Disabled hides nothing, as the light list below shows.
	EXPECT_EQ(refs(scene.GetNodesWithComponent(NCI_Camera)), (std::vector<gen_ref>{camera}));
	EXPECT_EQ(refs(scene.GetAllNodesWithComponent(NCI_Camera)), (std::vector<gen_ref>{camera, instantiated}));
	EXPECT_EQ(refs(scene.GetNodesWithComponent(NCI_Object)), (std::vector<gen_ref>{object}));
	EXPECT_EQ(refs(scene.GetNodesWithComponent(NCI_Light)), (std::vector<gen_ref>{light, disabled_light}));
	EXPECT_TRUE(TakeWarnings().empty());
}

} // namespace
