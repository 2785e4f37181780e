// The texture and model load queues on the Noop back end: placeholders handed out at once and filled in place
// by the processing calls, the budget rules and stale entries.
#include "resources_fixture.h"

#include <cstring>

#include "engine/render/model_file.h"
#include "engine/render/resource_load_queue.h"
#include "engine/render/resource_meta.h"
#include "support/model_file.h"

namespace {

// A version-2 model of one triangle with float positions.
qv_test::ModelFile TriangleModel(bgfx::VertexLayout &layout) {
	// The layout is filled for the caller as well, then copied byte for byte into the file's
	// layout field, so a test can compare it with what the loader reads back.
	layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
	qv_test::ModelFile file;
	std::memcpy(file.layout.data(), &layout, file.layout.size());
	// Three 16-bit indices over nine floats, that is three points of three coordinates. The six
	// numbers further on match the smallest and largest corner of those points, (0, 0, 0) and (1,
	// 1, 0).
	file.lists.push_back({2, qv_test::indices16({0, 1, 2}), qv_test::floats({0, 0, 0, 1, 0, 0, 0, 1, 0}), {},
	                      {0, 0, 0, 1, 1, 0}, 0});
	return file;
}

// Helpers that send requests through the recording provider, so a test can tell queueing, which
// leaves the model or image file unopened, from processing, which opens it. Paths double as cache
// names.
class LoadQueueTest : public ResourcesTest {
protected:
	std::string write_model(const std::string &name) {
		WriteBytes(path(name), qv_test::model_file_bytes(TriangleModel(layout)));
		return path(name);
	}

	qv::TextureRef queue_texture(const std::string &name, uint64_t flags = 0) {
		return qv::QueueLoadTexture(qv::g_file_reader, RecordingReadProvider(), name.c_str(), flags, resources);
	}

	// queue_load and do_not_load may both be set; do_not_load then wins and just the name is
	// reserved.
	qv::TextureRef skip_load_or_queue(const std::string &name, bool queue_load, bool do_not_load, bool silent) {
		return qv::SkipLoadOrQueueTextureLoad(qv::g_file_reader, RecordingReadProvider(), name.c_str(), resources,
		                                      queue_load, do_not_load, silent);
	}

	qv::ModelRef queue_model(const std::string &name) {
		return qv::QueueLoadModel(qv::g_file_reader, RecordingReadProvider(), name.c_str(), resources);
	}

	// Filled by write_model; the first test compares it with the loaded description.
	bgfx::VertexLayout layout;
};

TEST_F(LoadQueueTest, AQueuedModelLandsInPlaceWithItsInfo) {
	const std::string name = write_model("m.qvff");
	const qv::ModelRef ref = queue_model(name);
	// The same name gives the same reference and adds no second queue entry, so the file is read
	// once for both requests.
	EXPECT_EQ(queue_model(name), ref);
	EXPECT_EQ(resources.model_loads.size(), 1u);
	EXPECT_TRUE(resources.models.Get(ref).lists.empty());
	EXPECT_TRUE(RecordedReads().opens.empty());

	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 4000000, false), 1u);
	EXPECT_TRUE(resources.model_loads.empty());
	// The reference handed out at queueing stays valid: the loaded model replaces the placeholder
	// in its slot without a new generation, so holders need no update.
	ASSERT_TRUE(resources.models.IsValid(ref));
	ASSERT_EQ(resources.models.Get(ref).lists.size(), 1u);
	EXPECT_TRUE(bgfx::isValid(resources.models.Get(ref).lists[0].vertex_buffer));
	// contains is asked first because indexing could itself create the entry and hide that it was
	// absent.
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
	// A planted value: reading 0 afterwards proves that the description is written even when the
	// load fails, rather than left from before.
	resources.model_infos[ref.ref].tri_count = 99; // replaced
	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 0, true), 1u);
	EXPECT_TRUE(log.lines.empty());
	ASSERT_EQ(RecordedReads().opens.size(), 1u);
	EXPECT_TRUE(RecordedReads().opens[0].silent);
	// Close is called for the missing file as well, so opens and closes stay paired when a load
	// fails.
	EXPECT_EQ(RecordedReads().closes, 1);
	// The failed entry keeps its valid reference to an empty model and was counted as processed.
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
	// The three flags are queue_load, do_not_load and silent. The reserved name answers the
	// queueing and the loading request alike, so the reservation has to be destroyed before this
	// call can load the file.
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
	// Destroying the cache entry leaves the queue entry in place, which would still be counted, so
	// the queue is cleared by hand.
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
	// Separate copies under separate names, since a repeated name would join the entry already
	// queued.
	for (const char *copy : {"a", "b", "c"}) {
		const std::string copy_path = path(copy);
		std::filesystem::copy_file(name, copy_path);
		refs.push_back(queue_model(copy_path));
	}
	// With a budget of 0 a call still loads one entry, so a small budget slows the queue but does
	// not stall it. left runs 3, 2, 1, which checks refs[0], refs[1], refs[2].
	for (size_t left = 3; left > 0; --left) {
		EXPECT_EQ(qv::GetQueuedResourceCount(resources), left);
		EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 0, true), 1u);
		EXPECT_EQ(resources.models.Get(refs[3 - left]).lists.size(), 1u); // front first
	}
	// An empty queue returns 0: the one-entry minimum needs an entry to take.
	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, -5, true), 0u);

	for (const char *again : {"d", "e", "f"})
		queue_model(path(again));
	// d, e and f have no files behind them, and failed loads count like the rest.
	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, INT64_MAX, true), 3u);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 0u);
}

TEST_F(LoadQueueTest, AnEntryWhoseCacheEntryWasDestroyedIsCountedUntilDropped) {
	const qv::ModelRef gone = queue_model(path("gone.qvff"));
	const qv::ModelRef kept = queue_model(write_model("kept.qvff"));
	resources.models.Destroy(gone);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 2u);

	// The stale entry uses up this call's one turn, which is why kept needs a second call. No
	// description may be stored under the dead reference.
	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 0, false), 1u); // dropped unloaded, and counted
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 1u);
	EXPECT_TRUE(RecordedReads().opens.empty());
	EXPECT_TRUE(log.lines.empty());
	EXPECT_FALSE(resources.model_infos.contains(gone.ref));

	EXPECT_EQ(qv::ProcessModelLoadQueue(resources, 0, false), 1u);
	EXPECT_EQ(resources.models.Get(kept).lists.size(), 1u);
}

TEST_F(LoadQueueTest, AQueuedTextureLandsInPlaceWithThePlaceholdersFlags) {
	const std::string name = write_png("t.png");
	const std::string missing = path("missing.png");
	const uint64_t flags = BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_MIN_POINT;
	const qv::TextureRef ref = queue_texture(name, flags);
	// The flags of a repeated request are ignored: the placeholder keeps those of the first.
	EXPECT_EQ(queue_texture(name, 0), ref);
	const qv::TextureRef lost = queue_texture(missing, flags);
	EXPECT_EQ(resources.texture_loads.size(), 2u);
	EXPECT_EQ(resources.textures.Get(ref).flags, flags);
	EXPECT_FALSE(bgfx::isValid(resources.textures.Get(ref).handle));
	EXPECT_TRUE(RecordedReads().opens.empty()); // no sidecar either

	// Changed between queueing and processing, to show that the flags are read when the load runs,
	// not remembered from the request.
	resources.textures.GetBySlot(ref.ref.idx).flags = BGFX_SAMPLER_V_MIRROR; // the load takes the placeholder's
	resources.texture_infos[lost.ref].width = 99;                           // replaced
	EXPECT_EQ(qv::ProcessTextureLoadQueue(resources, INT64_MAX, true), 2u);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 0u);

	const qv::Texture &loaded = resources.textures.Get(ref);
	EXPECT_TRUE(bgfx::isValid(loaded.handle));
	EXPECT_EQ(loaded.flags, BGFX_SAMPLER_V_MIRROR);
	EXPECT_EQ(resources.textures.Has(name.c_str()), ref);
	ASSERT_TRUE(resources.texture_infos.contains(ref.ref));
	EXPECT_EQ(resources.texture_infos[ref.ref].width, 1);
	EXPECT_EQ(resources.texture_infos[ref.ref].height, 1);

	// A missing file keeps its invalid handle, and its description is written all the same.
	EXPECT_TRUE(resources.textures.IsValid(lost));
	EXPECT_FALSE(bgfx::isValid(resources.textures.Get(lost).handle));
	EXPECT_EQ(resources.textures.Get(lost).flags, flags);
	ASSERT_TRUE(resources.texture_infos.contains(lost.ref));
	EXPECT_EQ(resources.texture_infos[lost.ref].width, 0);

	// The queue's own line is written also when silent.
	EXPECT_EQ(logged(qv::LL_Debug), (std::vector<std::string>{"Queued texture load '" + name + "'",
	                                                          "Queued texture load '" + missing + "'"}));
}

TEST_F(LoadQueueTest, TexturesAreReservedQueuedOrLoadedAsAsked) {
	const std::string name = write_png("t.png");
	qv_test::write_text(name + ".meta", R"({"profiles": {"default": {"min-filter": "Nearest", "wrap-U": "Clamp"}}})");
	const uint64_t meta_flags = qv::LoadTextureMetaFromFile(name, false);
	// Guards the checks below: if the sidecar gave the same flags as no sidecar, they would pass
	// without it being read.
	ASSERT_NE(meta_flags, qv::LoadTextureMetaFromFile(path("none.png"), false));

	// Both flags: only the name, with flags 0, nothing read or queued.
	const qv::TextureRef reserved = skip_load_or_queue(name, true, true, false);
	EXPECT_EQ(resources.textures.Get(reserved).flags, 0u);
	EXPECT_FALSE(bgfx::isValid(resources.textures.Get(reserved).handle));
	// A name the cache already has is answered from there, without opening its sidecar.
	EXPECT_EQ(skip_load_or_queue(name, true, false, false), reserved);
	EXPECT_EQ(skip_load_or_queue(name, false, true, false), reserved);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 0u);
	EXPECT_TRUE(RecordedReads().opens.empty());
	resources.textures.Destroy(reserved);

	// Queued behind a placeholder with the sidecar's flags; only the sidecar is read.
	const qv::TextureRef queued = skip_load_or_queue(name, true, false, true);
	EXPECT_EQ(resources.textures.Get(queued).flags, meta_flags);
	EXPECT_FALSE(bgfx::isValid(resources.textures.Get(queued).handle));
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 1u);
	// The placeholder needs its flags at once, so the sidecar is read at queueing time, while the
	// image waits for processing.
	ASSERT_EQ(RecordedReads().opens.size(), 1u);
	EXPECT_EQ(RecordedReads().opens[0].path, name + ".meta");
	resources.textures.Destroy(queued);
	resources.texture_loads.clear();

	// Loaded now through the cache.
	const qv::TextureRef loaded = skip_load_or_queue(name, false, false, true);
	EXPECT_TRUE(bgfx::isValid(resources.textures.Get(loaded).handle));
	EXPECT_EQ(resources.textures.Get(loaded).flags, meta_flags);
	EXPECT_TRUE(resources.texture_infos.contains(loaded.ref));
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 0u);
}

TEST_F(LoadQueueTest, TheTextureQueueFollowsTheBudgetRulesAndDropsStaleEntries) {
	const std::string name = write_png("t.png");
	std::vector<qv::TextureRef> refs;
	for (const char *copy : {"a.png", "b.png", "c.png"}) {
		std::filesystem::copy_file(name, path(copy));
		refs.push_back(queue_texture(path(copy)));
	}
	for (size_t left = 3; left > 0; --left) {
		EXPECT_EQ(qv::ProcessTextureLoadQueue(resources, 0), 1u);
		EXPECT_TRUE(bgfx::isValid(resources.textures.Get(refs[3 - left]).handle)); // front first
		EXPECT_EQ(qv::GetQueuedResourceCount(resources), left - 1);
	}

	const qv::TextureRef gone = queue_texture(path("gone.png"));
	// This entry stays valid, so it shows that the call below stops after the dropped one: two
	// queued, one left.
	queue_texture(path("d.png"));
	resources.textures.Destroy(gone);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 2u);
	// The loads above wrote their lines; they are cleared so that an empty log speaks for the
	// dropped entry alone.
	log.lines.clear();
	EXPECT_EQ(qv::ProcessTextureLoadQueue(resources, 0), 1u); // dropped, counted, no line
	EXPECT_TRUE(log.lines.empty());
	EXPECT_FALSE(resources.texture_infos.contains(gone.ref));
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 1u);
}

TEST_F(LoadQueueTest, ProcessingBothQueuesRunsModelsFirstEachWithTheWholeBudget) {
	const std::string model = write_model("m.qvff");
	const std::string texture = write_png("t.png");
	for (const char *copy : {"1", "2"}) {
		std::filesystem::copy_file(model, path(std::string(copy) + ".qvff"));
		std::filesystem::copy_file(texture, path(std::string(copy) + ".png"));
	}
	queue_texture(path("1.png"));
	queue_texture(path("2.png"));
	queue_model(path("1.qvff"));
	queue_model(path("2.qvff"));
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 4u);

	// Textures were queued first, yet the log below lists the model first. A budget of 0 still
	// takes one entry from each queue, so the sum is 2.
	EXPECT_EQ(qv::ProcessLoadQueues(resources, 0), 2u); // one of each
	EXPECT_EQ(resources.model_loads.size(), 1u);
	EXPECT_EQ(resources.texture_loads.size(), 1u);
	EXPECT_EQ(logged(qv::LL_Debug), (std::vector<std::string>{"Queued model load '" + path("1.qvff") + "'",
	                                                          "Queued texture load '" + path("1.png") + "'"}));

	queue_model(path("3.qvff"));
	// One model and one texture are left over, and 3.qvff, which has no file, makes three.
	EXPECT_EQ(qv::ProcessLoadQueues(resources, INT64_MAX, true), 3u);
	EXPECT_EQ(qv::GetQueuedResourceCount(resources), 0u);
	EXPECT_EQ(qv::ProcessLoadQueues(resources), 0u);
}

} // namespace
