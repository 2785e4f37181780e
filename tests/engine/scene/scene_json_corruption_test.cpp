// Damaged JSON scene documents, run under the sanitizers too: every cut of the fixture's MessagePack and text,
// and every member and element of the fixture replaced in turn by values of other kinds and by numbers outside
// every array. A load may succeed, return false or raise the library's exception; nothing else may happen, and
// what it left in the scene can still be saved and collected.
#include "scene_fixture.h"
#include "scene_json_fixture.h"

#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene_load.h"
#include "engine/scene/scene_load_json.h"
#include "support/json_pointers.h"
#include "support/no_files.h"

#include <limits>

using namespace qv;
using qv_test::kNoFiles;

namespace {

struct SceneJsonCorruption : ::testing::Test {
	PipelineResources resources;
	PipelineInfo pipeline;

	void SetUp() override { set_log_hook([](const char *, int, const char *, void *) {}, nullptr); }
	void TearDown() override { set_log_hook(nullptr, nullptr); }

	// The load's outcome: 1 true, 0 false, -1 the library's exception. The scene is saved and collected after.
	int Load(const json &document, uint32_t flags) {
		Scene scene;
		LoadSceneContext ctx;
		int outcome = -1;
		try {
			outcome = scene.Load_json(document, "doc", g_data_reader, kNoFiles, resources, pipeline, ctx, flags);
		} catch (const json::exception &) {
		}
		json saved;
		scene.Save_json(saved, resources, LSSF_All);
		scene.GarbageCollect();
		return outcome;
	}
};

TEST_F(SceneJsonCorruption, EveryCutOfTheMessagePackAndTheTextFails) {
	const json fixture = qv_test::EveryKindScene();
	const std::vector<uint8_t> msgpack = json::to_msgpack(fixture);
	for (size_t size = 0; size < msgpack.size(); ++size) {
		const Data data(msgpack.data(), size);
		Scene scene;
		LoadSceneContext ctx;
		ASSERT_FALSE(LoadSceneJsonFromData(data, "cut", scene, g_data_reader, kNoFiles, resources, pipeline, ctx,
		                                   LSSF_All))
		    << size;
		ASSERT_EQ(SceneTestAccess::item_count(scene), 0u) << size;
	}

	const std::string text = fixture.dump();
	for (size_t size = 0; size < text.size(); ++size) {
		const Data data(text.data(), size);
		Scene scene;
		LoadSceneContext ctx;
		ASSERT_FALSE(LoadScene(g_data_reader, DataReadHandle(data), "cut", scene, g_data_reader, kNoFiles, resources,
		                       pipeline, ctx, LSSF_All))
		    << size;
	}
}

TEST_F(SceneJsonCorruption, EveryValueReplacedByOtherKindsAndFarNumbers) {
	const json fixture = qv_test::EveryKindScene();
	ASSERT_EQ(Load(fixture, LSSF_All), 1);
	std::vector<json::json_pointer> pointers;
	qv_test::CollectJsonPointers(fixture, json::json_pointer(), pointers);
	pointers.erase(pointers.begin()); // the whole document

	const json replacements[] = {nullptr,
	                             true,
	                             1,
	                             2,
	                             7,
	                             -1,
	                             1.5,
	                             4294967294,
	                             4294967296,
	                             1e300,
	                             -1e300,
	                             std::numeric_limits<double>::quiet_NaN(),
	                             std::numeric_limits<double>::infinity(),
	                             "x",
	                             json::array(),
	                             json::object(),
	                             json::array({1, 2, 3, 4, 5, 6}),
	                             json::array({nullptr})};
	size_t loaded = 0, raised = 0;
	for (const json::json_pointer &at : pointers)
		for (size_t r = 0; r < std::size(replacements); ++r) {
			json document = fixture;
			document[at] = replacements[r];
			const int outcome = Load(document, r % 2 ? LSSF_All : LSSF_All | LSSF_DoNotLoadResources);
			(outcome < 0 ? raised : loaded) += 1;
		}
	// Both roads are taken often: the table reaches the checks as well as what passes them.
	EXPECT_GT(loaded, pointers.size());
	EXPECT_GT(raised, pointers.size());
}

} // namespace
