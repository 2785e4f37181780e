// The memory report: the size of each scene type, one message each, in a fixed order with empty separators.
#include "scene_fixture.h"

#include "engine/scene/scene_memory.h"

namespace {

using SceneMemoryTest = qv_test::SceneTest;

TEST_F(SceneMemoryTest, LogsTheSizeOfEveryTypeInOrderAtMessageLevel) {
	const auto line = [](const char *name, size_t size) { return std::string(name) + ": " + std::to_string(size); };
	// Sizes come from sizeof, so a changed type layout doesn't break the test; a renamed, missing
	// or reordered line does.
	const std::vector<std::string> expected = {
	    line("sizeof(Scene)", sizeof(qv::Scene)),
	    "",
	    line("sizeof(Scene::Node_)", sizeof(qv::Scene::Node_)),
	    line("sizeof(Scene::Transform_)", sizeof(qv::Scene::Transform_)),
	    line("sizeof(Scene::Camera_)", sizeof(qv::Scene::Camera_)),
	    line("sizeof(Scene::Object_)", sizeof(qv::Scene::Object_)),
	    line("sizeof(Scene::Light_)", sizeof(qv::Scene::Light_)),
	    line("sizeof(Scene::RigidBody_)", sizeof(qv::Scene::RigidBody_)),
	    line("sizeof(Scene::Collision_)", sizeof(qv::Scene::Collision_)),
	    line("sizeof(Scene::Instance_)", sizeof(qv::Scene::Instance_)),
	    "",
	    line("sizeof(BoundToNodeAnim)", sizeof(qv::BoundToNodeAnim)),
	    line("sizeof(BoundToSceneAnim)", sizeof(qv::BoundToSceneAnim)),
	    line("sizeof(SceneBoundAnim)", sizeof(qv::SceneBoundAnim)),
	    "",
	    line("sizeof(Node)", sizeof(qv::Node)),
	    line("sizeof(Transform)", sizeof(qv::Transform)),
	    line("sizeof(Camera)", sizeof(qv::Camera)),
	    line("sizeof(Object)", sizeof(qv::Object)),
	    line("sizeof(Light)", sizeof(qv::Light)),
	    line("sizeof(RigidBody)", sizeof(qv::RigidBody)),
	    line("sizeof(Collision)", sizeof(qv::Collision)),
	    line("sizeof(Instance)", sizeof(qv::Instance)),
	};

	// The second pass shows that the report is written in full on each call, not once per process.
	for (int call = 0; call < 2; ++call) {
		qv::DumpSceneMemoryFootprint();
		std::vector<std::string> logged;
		// Reads the fixture's whole log, so a stray message of another kind fails the test as
		// well. Empty separators must have the same level and no details either.
		for (const qv_test::LogLine &l : lines) {
			EXPECT_EQ(l.level, qv::LL_Normal) << l.msg;
			EXPECT_FALSE(l.has_details) << l.msg;
			logged.push_back(l.msg);
		}
		EXPECT_EQ(logged, expected);
		// Without this the second pass would compare 46 lines, two reports of 23, with the
		// expected 23.
		lines.clear();
	}
}

} // namespace
