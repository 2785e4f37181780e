// The texture and model load queues on the Noop back end: placeholders handed out at once and filled in place
// by the processing calls, the budget rules and stale entries.
#include "render_fixture.h"

#include <cstring>

#include "engine/render/model_file.h"
#include "engine/render/resource_load_queue.h"
#include "support/model_file.h"

namespace {

// A version-2 model of one triangle with float positions.
qv_test::ModelFile TriangleModel(bgfx::VertexLayout &layout) {
	layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
	qv_test::ModelFile file;
	std::memcpy(file.layout.data(), &layout, file.layout.size());
	file.lists.push_back({2, qv_test::indices16({0, 1, 2}), qv_test::floats({0, 0, 0, 1, 0, 0, 0, 1, 0}), {},
	                      {0, 0, 0, 1, 1, 0}, 0});
	return file;
}

class LoadQueueTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		StartNoop();
		log.lines.clear();
	}

	void TearDown() override {
		resources.DestroyAll();
		RenderTest::TearDown();
	}

	std::string path(const std::string &name) const { return (dir.path / name).string(); }

	std::string write_model(const std::string &name) {
		WriteBytes(path(name), qv_test::model_file_bytes(TriangleModel(layout)));
		return path(name);
	}

	qv::ModelRef queue_model(const std::string &name) {
		return qv::QueueLoadModel(qv::g_file_reader, RecordingReadProvider(), name.c_str(), resources);
	}

	qv_test::TempDir dir;
	qv::PipelineResources resources;
	bgfx::VertexLayout layout;
};

TEST_F(LoadQueueTest, AQueuedModelLandsInPlaceWithItsInfo) {
	const std::string name = write_model("m.qvff");
	const qv::ModelRef ref = queue_model(name);
	EXPECT_EQ(queue_model(name), ref);
	EXPECT_EQ(resources.model_loads.size(), 1u);
	EXPECT_TRUE(resources.models.Get(ref).lists.empty());
	EXPECT_TRUE(RecordedReads().opens.empty());

	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 4000000, false), 1u);
	EXPECT_TRUE(resources.model_loads.empty());
	ASSERT_TRUE(resources.models.IsValid(ref));
	ASSERT_EQ(resources.models.Get(ref).lists.size(), 1u);
	EXPECT_TRUE(bgfx::isValid(resources.models.Get(ref).lists[0].vertex_buffer));
	ASSERT_TRUE(resources.model_infos.contains(ref.ref));
	EXPECT_EQ(resources.model_infos[ref.ref].tri_count, 1u);
	EXPECT_EQ(std::memcmp(&resources.model_infos[ref.ref].vs, &layout, 78), 0); // all but the padding
	EXPECT_EQ(resources.models.Has(name.c_str()), ref);

	ASSERT_EQ(RecordedReads().opens.size(), 1u);
	EXPECT_EQ(RecordedReads().opens[0].path, name);
	EXPECT_FALSE(RecordedReads().opens[0].silent);
	EXPECT_EQ(RecordedReads().closes, 1);
	EXPECT_EQ(logged(qv::LL_Debug), std::vector<std::string>{"Queued model load '" + name + "'"});
}

TEST_F(LoadQueueTest, TheModelQueueKeepsQuietWhenSilent) {
	const std::string missing = path("missing.qvff");
	const qv::ModelRef ref = queue_model(missing);
	resources.model_infos[ref.ref].tri_count = 99; // replaced
	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 0, true), 1u);
	EXPECT_TRUE(log.lines.empty());
	ASSERT_EQ(RecordedReads().opens.size(), 1u);
	EXPECT_TRUE(RecordedReads().opens[0].silent);
	EXPECT_EQ(RecordedReads().closes, 1);
	EXPECT_TRUE(resources.models.IsValid(ref));
	EXPECT_TRUE(resources.models.Get(ref).lists.empty());
	EXPECT_EQ(resources.model_infos[ref.ref].tri_count, 0u);
}

TEST_F(LoadQueueTest, ModelsAreReservedQueuedOrLoadedAsAsked) {
	const std::string name = write_model("m.qvff");
	const qv::Reader &reader = qv::g_file_reader;
	const qv::ReadProvider &provider = RecordingReadProvider();

	// Only the name: nothing read or queued, and the reservation answers every later request.
	const qv::ModelRef reserved =
	    qv::SkipLoadOrQueueModelLoad(reader, provider, name.c_str(), resources, true, true, false);
	EXPECT_TRUE(resources.models.Get(reserved).lists.empty());
	EXPECT_EQ(qv::SkipLoadOrQueueModelLoad(reader, provider, name.c_str(), resources, true, false, false), reserved);
	EXPECT_EQ(qv::SkipLoadOrQueueModelLoad(reader, provider, name.c_str(), resources, false, false, false), reserved);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 0u);
	EXPECT_TRUE(RecordedReads().opens.empty());
	resources.models.Destroy(reserved);

	const qv::ModelRef queued =
	    qv::SkipLoadOrQueueModelLoad(reader, provider, name.c_str(), resources, true, false, false);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 1u);
	EXPECT_TRUE(resources.models.Get(queued).lists.empty());
	EXPECT_TRUE(RecordedReads().opens.empty());
	resources.models.Destroy(queued);
	resources.model_loads.clear();

	const qv::ModelRef loaded =
	    qv::SkipLoadOrQueueModelLoad(reader, provider, name.c_str(), resources, false, false, true);
	EXPECT_EQ(resources.models.Get(loaded).lists.size(), 1u);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 0u);
	EXPECT_EQ(RecordedReads().opens.size(), 1u);
}

TEST_F(LoadQueueTest, EachCallTakesAtLeastOneEntryAndStopsAfterTheBudget) {
	const std::string name = write_model("m.qvff");
	std::vector<qv::ModelRef> refs;
	for (const char *copy : {"a", "b", "c"}) {
		const std::string copy_path = path(copy);
		std::filesystem::copy_file(name, copy_path);
		refs.push_back(queue_model(copy_path));
	}
	for (size_t left = 3; left > 0; --left) {
		EXPECT_EQ(qv::GetQueuedResourceCount(resources), left);
		EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 0, true), 1u);
		EXPECT_EQ(resources.models.Get(refs[3 - left]).lists.size(), 1u); // front first
	}
	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, -5, true), 0u);

	for (const char *again : {"d", "e", "f"})
		queue_model(path(again));
	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, INT64_MAX, true), 3u);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 0u);
}

TEST_F(LoadQueueTest, AnEntryWhoseCacheEntryWasDestroyedIsCountedUntilDropped) {
	const qv::ModelRef gone = queue_model(path("gone.qvff"));
	const qv::ModelRef kept = queue_model(write_model("kept.qvff"));
	resources.models.Destroy(gone);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 2u);

	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 0, false), 1u); // dropped unloaded, and counted
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 1u);
	EXPECT_TRUE(RecordedReads().opens.empty());
	EXPECT_TRUE(log.lines.empty());
	EXPECT_FALSE(resources.model_infos.contains(gone.ref));

	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 0, false), 1u);
	EXPECT_EQ(resources.models.Get(kept).lists.size(), 1u);
}

} // namespace
