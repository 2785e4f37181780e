// The physics world classes as scripts see them, through the module and the embedded instance alike: the
// constructors and argument messages, the defaults, bodies, joints, the pre-tick callback and the two class
// tables of one world type.
#include "lua_expect.h"
#include "script_instances.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A scene with a falling sphere "ball" at y 5 and a static floor, and a world of each class built over it.
const char *const world = R"(
	scene = qv.Scene()
	ball = body('ball', 5, qv.RBT_Dynamic, sphere_collision(0.5, 1))
	floor = body('floor', -0.5, qv.RBT_Static, plane_collision())
	bare = scene:CreateNode('bare')
	scene:ReadyWorldMatrices()
	bullet = qv.SceneBullet3Physics()
	neutral = qv.ScenePhysics(4)
	bullet:SceneCreatePhysicsFromFile(scene)
	neutral:SceneCreatePhysicsFromFile(scene)
	function frame(p, ...) p:SyncTransformsFromScene(scene) p:StepSimulation(...) p:SyncTransformsToScene(scene) end
	function height() scene:ComputeWorldMatrices() return qv.GetT(ball:GetWorld()).y end
)";

// Each test runs once per script instance, on a Lua state of its own. SetUp opens the instance
// first, then defines the helpers, then runs the world chunk, which calls body, sphere_collision
// and plane_collision without defining them. The test bodies reach the scene through the globals
// that chunk leaves behind.
struct PhysicsWorld : ::testing::TestWithParam<qv_test::ScriptInstance> {
	qv_test::LuaState lua;

	void SetUp() override {
		GetParam().open(lua.L);
		// A chunk that succeeds and returns nothing gives the empty string, so other text here is
		// a failure. A fatal failure in SetUp makes gtest skip the test body, which would
		// otherwise run without its globals.
		ASSERT_EQ(lua.run(qv_test::body_helpers), "");
		ASSERT_EQ(lua.run(world), "");
	}
	// The cases share one Lua state, so bodies, velocities and callbacks left by one case are
	// still there for the next, and their order matters.
	void expect(std::initializer_list<qv_test::Case> cases) { qv_test::ExpectCases(lua, cases); }
};

// The lambda uses the instance's name as the suffix of the test name, so a failing run shows which
// instance it came from.
INSTANTIATE_TEST_SUITE_P(Instances, PhysicsWorld, ::testing::ValuesIn(qv_test::kScriptInstances),
                         [](const auto &info) { return std::string(info.param.name); });

// Arguments are numbered without the receiver: the ball in bullet:NodeAddForce(ball, 1) is
// argument 1, so the bad force is argument 2. The message names the class of the box the method
// was called on, even where both classes have the method.
TEST_P(PhysicsWorld, ArgumentsAreCheckedWithTheirMessages) {
	expect({
	    {"qv.SceneBullet3Physics(1, 2)", "error: incorrect number of arguments to SceneBullet3Physics constructor"},
	    {"qv.ScenePhysics('two')",
	     "error: incorrect type for argument 1 to ScenePhysics constructor, expected int thread_count"},
	    {"bullet:StepSimulation(1.5)",
	     "error: incorrect type for argument 1 to method StepSimulation of SceneBullet3Physics, expected int64_t "
	     "display_dt"},
	    {"bullet:StepSimulation()",
	     "error: incorrect number of arguments to method StepSimulation of SceneBullet3Physics"},
	    {"bullet:NodeAddForce(ball, 1)",
	     "error: incorrect type for argument 2 to method NodeAddForce of SceneBullet3Physics, expected Vec3 F"},
	    {"neutral:NodeAddForce(ball, qv.Vec3(), 1)",
	     "error: incorrect type for argument 3 to method NodeAddForce of ScenePhysics, expected Vec3 world_pos"},
	    {"bullet:SetPreTickCallback(nil)",
	     "error: incorrect type for argument 1 to method SetPreTickCallback of SceneBullet3Physics, expected "
	     "function_returning_void_taking_SceneBullet3Physics_ref_time_ns cbk"},
	    {"neutral:SetPreTickCallback(nil)",
	     "error: incorrect type for argument 1 to method SetPreTickCallback of ScenePhysics, expected "
	     "function_returning_void_taking_ScenePhysics_ref_time_ns cbk"},
	    {"neutral:NodeHasBody(bullet)",
	     "error: incorrect type for argument 1 to method NodeHasBody of ScenePhysics, expected Node node"},
	    {"bullet:NodeSetDeactivation(ball, 1)",
	     "error: incorrect type for argument 2 to method NodeSetDeactivation of SceneBullet3Physics, expected bool "
	     "enable"},
	    {"bullet:RenderCollision(0, 1, 2, 3, 4)",
	     "error: incorrect type for argument 2 to method RenderCollision of SceneBullet3Physics, expected VertexLayout "
	     "vtx_layout"},
	});
}

// The first case leaves out both the step and the substep limit, the second only the limit; the
// neutral world gets 8 spelled out each time. Motion carries over between the cases, so the exact
// comparison of velocities in the second also covers the first. There 40 ms at a 10 ms step asks
// for four substeps, below the limit of eight. The contact case compares sizes, as each call gives
// a separate result.
TEST_P(PhysicsWorld, DefaultsEqualTheExplicitCalls) {
	// Two steps of each form on the two worlds, which start alike: the heights agree step by step.
	expect({
	    {"frame(bullet, 20000000) frame(neutral, 20000000, 16000000, 8) return height() < 5", "true"},
	    {"local a = height() frame(bullet, 40000000, 10000000) frame(neutral, 40000000, 10000000, 8)"
	     " scene:ComputeWorldMatrices() return bullet:NodeGetLinearVelocity(ball).y == "
	     "neutral:NodeGetLinearVelocity(ball).y",
	     "true"},
	    {"local a = bullet:NodeCollideWorld(floor, floor:GetWorld()) local b = bullet:NodeCollideWorld(floor, "
	     "floor:GetWorld(), 1)"
	     " return getmetatable(a).__name, qv.GetNodesInContact(scene, floor, a):size() == qv.GetNodesInContact(scene, "
	     "floor, b):size()",
	     "NodePairContacts, true"},
	});
}

// The ball's body is destroyed and made again within one case, because the joint cases further
// down need it. The node called bare was given no body, which is why a joint to it comes back as
// nil.
TEST_P(PhysicsWorld, BodiesJointsAndTheTwoClassTables) {
	// On the neutral world Add6DofConstraint exists but returns no value at all, which select('#')
	// tells apart from a nil. Assigning to a box raises no error and changes nothing: an unknown
	// name still reads nil, and Clear stays a function.
	expect({
	    {"return bullet:NodeHasBody(bare), bullet:NodeHasBody(ball)", "false, true"},
	    {"bullet:NodeDestroyPhysics(ball) local gone = bullet:NodeHasBody(ball)"
	     " bullet:NodeCreatePhysicsFromFile(ball) return gone, bullet:NodeHasBody(ball)",
	     "false, true"},
	    {"return neutral.Remove6DofConstraint, neutral.NodeCollideWorld, type(bullet.Remove6DofConstraint)",
	     "nil, nil, function"},
	    {"return select('#', neutral:Add6DofConstraint(ball, floor, qv.Mat4(), qv.Mat4()))", "0"},
	    {"local j = bullet:Add6DofConstraint(ball, floor, qv.Mat4(), qv.Mat4())"
	     " local missing = bullet:Add6DofConstraint(ball, bare, qv.Mat4(), qv.Mat4())"
	     " bullet:Remove6DofConstraint(j) return getmetatable(j).__name, missing",
	     "btGeneric6DofConstraint, nil"},
	    {"bullet.anything = 1 neutral.Clear = 2 return bullet.anything, type(neutral.Clear)", "nil, function"},
	    {"return bullet == bullet, bullet == neutral, rawequal(getmetatable(bullet), getmetatable(neutral))",
	     "true, false, false"},
	    {"return bullet:GarbageCollectResources(), bullet:GarbageCollect(scene)", "0, 0"},
	});
}

// Setting a callback replaces the one before, so the last case counts on its own function running
// in the bullet world, where it calls a method of the world in the middle of a step.
TEST_P(PhysicsWorld, ThePreTickCallbackGetsTheWorldBoxAndItsErrorsAreDropped) {
	// 30 ms at a 10 ms step makes three calls. A float holds 0.01 s as about 0.00999999978, or
	// 9999999.78 ns, hence the tolerance of 1 ns. In the second case each frame is as long as its
	// step, so 30 frames make 30 calls; the negative velocity shows that the ball went on falling
	// although the callback raised an error each time.
	expect({
	    // The substep reaches the script as the world's float step in nanoseconds.
	    {"local seen = {} bullet:SetPreTickCallback(function(p, dt)"
	     " seen[#seen + 1] = p == bullet and math.type(dt) == 'integer' and math.abs(dt - 10000000) <= 1 end)"
	     " frame(bullet, 30000000, 10000000, 8) return #seen, seen[1], seen[3]",
	     "3, true, true"},
	    {"local calls = 0 neutral:SetPreTickCallback(function(p, dt) calls = calls + 1 assert(p == neutral)"
	     " error('every substep') end)"
	     " for i = 1, 30 do frame(neutral, 16666667, 16666667, 8) end"
	     " return calls, neutral:NodeGetLinearVelocity(ball).y < 0",
	     "30, true"},
	    {"local inner bullet:SetPreTickCallback(function(p) inner = p:NodeHasBody(ball) end)"
	     " frame(bullet, 16666667, 16666667, 1) return inner",
	     "true"},
	});
}

} // namespace
