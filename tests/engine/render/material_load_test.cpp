// Materials loaded with their program and textures resolved through the caches, material files and the
// material cache.
#include "engine/render/render_fixture.h"

#include "engine/render/material_file.h"
#include "foundation/assets.h"
#include "foundation/profiler.h"
#include "support/material_record.h"

namespace {

// Shared set-up for loading tests: each test gets its own empty caches and temporary folder, so a
// name is cached only if the test itself added or loaded it. Tests then check either the caches or
// the recorded opens to tell a cache hit from a read.
class MaterialLoadTest : public RenderTest {
protected:
	// The recorded reads and the log are cleared after the renderer has started, so what a test
	// finds there comes from its own loads and not from start-up.
	void SetUp() override {
		RenderTest::SetUp();
		StartNoop();
		RecordedReads() = {};
		log.lines.clear();
	}

	// Loads a material from memory while its program and textures go through the file reader with
	// the recording provider. The material's own bytes therefore do not show up in RecordedReads,
	// only opens made for what it refers to. The byte buffer has to live until the load returns.
	qv::Material LoadRecord(const qv_test::MaterialRecord &record, bool queue, bool do_not_load) {
		const qv_test::Bytes bytes = qv_test::material_record_bytes(record);
		const qv::Data data(bytes.data(), bytes.size());
		return qv::LoadMaterial(qv::g_data_reader, qv::DataReadHandle(data), qv::g_file_reader, RecordingReadProvider(),
		                        resources, pipeline, queue, do_not_load, true);
	}

	qv::PipelineResources resources;
	qv::PipelineInfo pipeline{"forward", {{}}};
	qv_test::TempDir dir;
};

// With do_not_load set, a name still gets a valid cache entry, but its content stays empty.
TEST_F(MaterialLoadTest, DoNotLoadReservesEmptyEntriesUnderTheStoredNames) {
	qv_test::MaterialRecord record;
	record.program = "shaders/unknown";
	record.textures = {{"uDiffuseMap", 0, 1, "pictures/wall.png"}};
	record.flags = 0x01;
	qv::Material material = LoadRecord(record, false, true);
	EXPECT_TRUE(resources.programs.IsValid(material.program));
	EXPECT_EQ(resources.programs.GetName(material.program), "shaders/unknown");
	EXPECT_TRUE(resources.programs.Get(material.program).features.empty());
	// Flag 0x01 and a diffuse map are both present, yet an empty feature list gives them no bit to
	// set, so the variant is 0.
	EXPECT_EQ(material.variant, 0);
	const qv::TextureRef texture = material.textures.at("uDiffuseMap").texture;
	EXPECT_EQ(resources.textures.GetName(texture), "pictures/wall.png");
	// A valid reference says that the entry exists, not that there is a texture behind it.
	EXPECT_FALSE(bgfx::isValid(resources.textures.Get(texture).handle));
	EXPECT_TRUE(RecordedReads().opens.empty());
	EXPECT_TRUE(resources.texture_loads.empty());

	// The JSON form the same way, and a name already cached gives its entry.
	qv::Material again = qv::LoadMaterial(
	    qv::json::parse(R"({"program": "shaders/unknown", "textures": [{"name": "t", "stage": 1, "path": "pictures/wall.png"}]})"),
	    qv::g_file_reader, RecordingReadProvider(), resources, pipeline, false, true, true);
	EXPECT_EQ(again.program, material.program);
	// The entry name and stage differ from the first material; the path alone is the cache key.
	EXPECT_EQ(again.textures.at("t").texture, texture);
	qv::Destroy(material);
	qv::Destroy(again);
}

TEST_F(MaterialLoadTest, CachedNamesAreUsedAsTheyAreAndTheVariantIsComputedAtTheEnd) {
	qv::PipelineProgram program;
	// The position in this list decides the variant bit: skinning is bit 0 (value 1), the diffuse
	// map bit 1 (value 2). Two optional features make 1 << 2 = 4 programs.
	program.features = {qv::OptionalSkinning, qv::OptionalDiffuseMap};
	program.programs.resize(4);
	const qv::PipelineProgramRef program_ref = resources.programs.Add("shaders/pbr", program);
	const qv::TextureRef wall = resources.textures.Add("pictures/wall.png", qv::Texture{});

	qv_test::MaterialRecord record;
	record.program = "shaders/pbr";
	record.textures = {{"uDiffuseMap", 0, 1, "pictures/wall.png"}};
	record.flags = 0x01; // skinning
	qv::Material material = LoadRecord(record, false, false);
	EXPECT_EQ(material.program, program_ref);
	EXPECT_EQ(material.textures.at("uDiffuseMap").texture, wall);
	// Skinning from the flags gives 1 and the uDiffuseMap entry gives 2, together 3. Both must
	// have been read before the variant can be computed; the JSON material below has no texture
	// and gets 1.
	EXPECT_EQ(material.variant, 3);
	EXPECT_TRUE(RecordedReads().opens.empty());

	qv::Material from_json = qv::LoadMaterial(qv::json::parse(R"({"program": "shaders/pbr", "flags": ["EnableSkinning"]})"),
	                                          qv::g_file_reader, RecordingReadProvider(), resources, pipeline, false,
	                                          false, true);
	EXPECT_EQ(from_json.program, program_ref);
	EXPECT_EQ(from_json.variant, 1);
	qv::Destroy(material);
	qv::Destroy(from_json);
}

TEST_F(MaterialLoadTest, QueuedTexturesLeaveAPlaceholderAndAQueueEntry) {
	// The program is cached beforehand, so the texture is the one thing left to resolve.
	resources.programs.Add("shaders/pbr", qv::PipelineProgram{});
	qv_test::MaterialRecord record;
	record.program = "shaders/pbr";
	record.textures = {{"uDiffuseMap", 0, 1, (dir.path / "wall.png").string()}};
	qv::Material material = LoadRecord(record, true, false);
	const qv::TextureRef texture = material.textures.at("uDiffuseMap").texture;
	EXPECT_EQ(resources.textures.GetName(texture), (dir.path / "wall.png").string());
	// Asserted, because front() on an empty list is undefined.
	ASSERT_EQ(resources.texture_loads.size(), 1u);
	// The queue entry carries the reference the material already holds, so filling that cache
	// entry needs no change to the material.
	EXPECT_EQ(resources.texture_loads.front().ref, texture);
	qv::Destroy(material);
}

TEST_F(MaterialLoadTest, MissingFilesResolveTheEmptyProgramName) {
	const std::string missing = (dir.path / "missing.mat").string();
	// A failed open still returns a usable material with default state; its empty program name is
	// resolved like any other and gets an entry.
	qv::Material material = qv::LoadMaterialFromFile(missing.c_str(), resources, pipeline, false, false, true);
	EXPECT_TRUE(resources.programs.IsValid(material.program));
	EXPECT_EQ(resources.programs.GetName(material.program), "");
	EXPECT_TRUE(material.values.empty());
	EXPECT_EQ(material.state.state, 0x010000500000001Fu);
	qv::Destroy(material);

	// A cached name is not read again, but its missing asset is still reported.
	const qv::MaterialRef cached = resources.materials.Add("materials/gone.mat", qv::Material{});
	EXPECT_EQ(qv::LoadMaterialRefFromAssets("materials/gone.mat", resources, pipeline, false, true, true), cached);
	EXPECT_TRUE(log.Has(qv::LL_Warning, "Failed to open asset 'materials/gone.mat' (file not found)"));
}

TEST_F(MaterialLoadTest, FilesRoundTripAndTheCacheReadsANameOnce) {
	const qv::PipelineProgramRef program = resources.programs.Add("shaders/pbr", qv::PipelineProgram{});
	qv::Material source = qv::CreateMaterial(program, "uColor", qv::Vec4(1, 2, 3, 4));
	source.state.rgba = 0xABCDEF01;
	// A bit outside those the flag accessors use, which shows that the whole byte is stored.
	source.flags = 0x80;
	const std::string path = (dir.path / "a.mat").string();
	EXPECT_TRUE(qv::SaveMaterialToFile(path.c_str(), source, resources));
	// A folder that does not exist cannot be written: that is not a success.
	EXPECT_FALSE(qv::SaveMaterialToFile((dir.path / "no/such/b.mat").string().c_str(), source, resources));

	// Closes the frame that is open so far, so the capture below holds the task of this one load.
	qv::EndProfilerFrame();
	qv::Material read = qv::LoadMaterialFromFile(path.c_str(), resources, pipeline, false, false, true);
	EXPECT_EQ(read.program, program);
	EXPECT_EQ(read.values.at("uColor").value, (std::vector<float>{1, 2, 3, 4}));
	EXPECT_EQ(read.state.rgba, 0xABCDEF01u);
	EXPECT_EQ(read.flags, 0x80);
	const qv::ProfilerFrame frame = qv::CaptureProfilerFrame();
	ASSERT_EQ(frame.tasks.size(), 1u);
	EXPECT_EQ(frame.tasks[0].name, "LoadMaterial");
	EXPECT_EQ(frame.sections[frame.tasks[0].section_indices[0]].details, "");

	const qv::MaterialRef first = qv::LoadMaterialRefFromFile(path.c_str(), resources, pipeline, false, false, true);
	EXPECT_EQ(resources.materials.GetName(first), path);
	// A default material would not have 0x80, so the cached one really came from the file.
	EXPECT_EQ(resources.materials.Get(first).flags, 0x80);

	// The handle form reads nothing for a cached name.
	const qv_test::Bytes bytes = qv_test::material_record_bytes({});
	const qv::Data data(bytes.data(), bytes.size());
	EXPECT_EQ(qv::LoadMaterialRef(qv::g_data_reader, qv::DataReadHandle(data), path.c_str(), qv::g_file_reader,
	                              qv::g_file_read_provider, resources, pipeline, false, false, true),
	          first);
	// The record in memory differs from the saved file; a cursor still at 0 shows that not one
	// byte of it was consumed.
	EXPECT_EQ(data.GetCursor(), 0u);
	EXPECT_EQ(qv::LoadMaterialRefFromFile(path.c_str(), resources, pipeline, false, false, true), first);
	// These two belong to the test, which must destroy them itself; the material behind first is a
	// separate one held by the cache.
	qv::Destroy(source);
	qv::Destroy(read);
}

} // namespace
