// The scene loads in their script forms, over real binary scene files and JSON documents: each reads its own
// source with the flags it is given, and the two buffer forms serve what the scene names from files or from the
// assets.
#include "binding/adapters/scene_files.h"

#include "engine/scene/scene_load_binary.h"
#include "engine/scene/scene_load_json.h"
#include "foundation/assets.h"
#include "platform/glfw/glfw_fixture.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qv::LSSF_All;
using qv::LSSF_Nodes;

struct SceneFileAdapters : ::testing::Test {
	qv_test::TempDir dir;
	qv::PipelineResources resources;
	qv::PipelineInfo pipeline;
	LogCapture log; // the failed opens' messages

	void SetUp() override {
		Save("inner.scn", [](qv::Scene &scene) { scene.CreateNode("inner"); });
		for (const char *outer : {"outer.scn", "outer.json"})
			Save(outer, [](qv::Scene &scene) {
				scene.CreateNode("outer");
				scene.SetValue("level", "1");
			});
		ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	}
	void TearDown() override { qv::RemoveAssetsFolder(dir.path.c_str()); }

	std::string Path(const char *name) const { return (dir.path / name).string(); }

	// A ".json" name is saved as a JSON document, any other as a binary file.
	void Save(const std::string &name, const std::function<void(qv::Scene &)> &build) {
		qv::Scene scene;
		build(scene);
		const std::string path = Path(name.c_str());
		if (name.ends_with(".json"))
			ASSERT_TRUE(qv::SaveSceneJsonToFile(path.c_str(), scene, resources, LSSF_All));
		else
			ASSERT_TRUE(qv::SaveSceneBinaryToFile(path.c_str(), scene, resources, LSSF_All, false));
	}

	// A scene whose one node "host" hosts an instance of the named file, saved into a buffer at its cursor 0.
	qv::Data HostOf(const std::string &instance) {
		qv::Scene scene;
		const qv::Node host = scene.CreateNode("host");
		scene.SetNodeInstance(host.ref, scene.CreateInstance(instance).ref);
		qv::Data data;
		EXPECT_TRUE(qv::SaveSceneBinaryToData(data, scene, resources, LSSF_All, false));
		data.SetCursor(0);
		return data;
	}
};

bool Has(const qv::Scene &scene, const char *name) { return scene.GetNode(name).IsValid(); }

TEST_F(SceneFileAdapters, EachLoadReadsItsSourceWithTheGivenFlags) {
	using Load = std::function<bool(const char *, qv::Scene &, qv::PipelineResources &, const qv::PipelineInfo &,
	                                uint32_t)>;
	const struct {
		const char *form;
		Load load;
		bool by_path; // a file path, else an asset name
		const char *file;
	} forms[] = {
	    {"binary file", qv::bind::LoadSceneBinaryFromFile, true, "outer.scn"},
	    {"binary asset", qv::bind::LoadSceneBinaryFromAssets, false, "outer.scn"},
	    {"JSON file", qv::bind::LoadSceneJsonFromFile, true, "outer.json"},
	    {"JSON asset", qv::bind::LoadSceneJsonFromAssets, false, "outer.json"},
	    {"file, binary", qv::bind::LoadSceneFromFile, true, "outer.scn"},
	    {"file, JSON", qv::bind::LoadSceneFromFile, true, "outer.json"},
	    {"asset, binary", qv::bind::LoadSceneFromAssets, false, "outer.scn"},
	    {"asset, JSON", qv::bind::LoadSceneFromAssets, false, "outer.json"},
	};
	for (const auto &f : forms) {
		SCOPED_TRACE(f.form);
		const std::string outer = f.by_path ? Path(f.file) : f.file;
		const std::string missing = f.by_path ? Path("missing.scn") : "missing.scn";

		qv::Scene all, nodes_only, none;
		EXPECT_TRUE(f.load(outer.c_str(), all, resources, pipeline, LSSF_All));
		EXPECT_TRUE(Has(all, "outer"));
		EXPECT_EQ(all.GetValue("level"), "1");
		EXPECT_TRUE(f.load(outer.c_str(), nodes_only, resources, pipeline, LSSF_Nodes));
		EXPECT_TRUE(Has(nodes_only, "outer"));
		EXPECT_EQ(nodes_only.GetValue("level"), "") << "key/values left out by the flags";
		EXPECT_FALSE(f.load(missing.c_str(), none, resources, pipeline, LSSF_All));
		EXPECT_EQ(none.GetNodeCount(), 0u);

		// A second load into the same scene starts from a context of its own: its nodes come in addition.
		EXPECT_TRUE(f.load(outer.c_str(), all, resources, pipeline, LSSF_Nodes));
		EXPECT_EQ(all.GetNodeCount(), 2u);
	}
}

TEST_F(SceneFileAdapters, BufferFormsServeTheNamedFilesFromDiskOrFromTheAssets) {
	const struct {
		const char *form;
		bool (*load)(const qv::Data &, const char *, qv::Scene &, qv::PipelineResources &, const qv::PipelineInfo &,
		             uint32_t);
		bool named_by_path; // the instance is named by its file path, else by its asset name
		bool instance_found;
	} cases[] = {
	    {"file, path", qv::bind::LoadSceneBinaryFromDataAndFile, true, true},
	    {"file, asset name", qv::bind::LoadSceneBinaryFromDataAndFile, false, false},
	    {"assets, asset name", qv::bind::LoadSceneBinaryFromDataAndAssets, false, true},
	    {"assets, path", qv::bind::LoadSceneBinaryFromDataAndAssets, true, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.form);
		const qv::Data data = HostOf(c.named_by_path ? Path("inner.scn") : "inner.scn");
		qv::Scene scene;
		EXPECT_TRUE(c.load(data, "buffer", scene, resources, pipeline, LSSF_All));
		EXPECT_TRUE(Has(scene, "host"));
		EXPECT_EQ(Has(scene, "inner"), c.instance_found);
	}

	// The general form reads through the reader and provider it is given, from the buffer's cursor.
	const qv::Data data = HostOf("inner.scn");
	qv::Scene scene;
	EXPECT_TRUE(qv::bind::LoadSceneBinaryFromData(data, "buffer", scene, qv::g_assets_reader,
	                                              qv::g_assets_read_provider, resources, pipeline, LSSF_All));
	EXPECT_TRUE(Has(scene, "inner"));
	EXPECT_FALSE(qv::bind::LoadSceneBinaryFromData(data, "buffer", scene, qv::g_assets_reader,
	                                               qv::g_assets_read_provider, resources, pipeline, LSSF_All))
	    << "the cursor stands at the end of the scene just read";
}

} // namespace
