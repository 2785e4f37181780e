// The resource store and the destroy family, on the Noop back end, with the kit's live counts as the witness
// of what was released.
#include "render_fixture.h"

#include "engine/render/pipeline_resources.h"
#include "foundation/file.h"

namespace {

// The memory-block count is left out, since blocks given to the kit may stay until a frame and
// most tests here run none. Being in this unnamed namespace, the operator is not found by gtest's
// EXPECT_EQ, which looks in the namespace of LiveCounts; hence the tests write EXPECT_TRUE(a ==
// b).
bool operator==(const qv::kit::LiveCounts &a, const qv::kit::LiveCounts &b) {
	return a.textures == b.textures && a.frame_buffers == b.frame_buffers && a.uniforms == b.uniforms &&
	       a.shaders == b.shaders && a.programs == b.programs && a.index_buffers == b.index_buffers &&
	       a.vertex_buffers == b.vertex_buffers;
}

// One position of three floats makes a stride of 12 bytes, so the nine floats of MakeDisplayList
// are exactly three vertices.
bgfx::VertexLayout PositionLayout() {
	bgfx::VertexLayout layout;
	layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
	return layout;
}

// Makes one index and one vertex buffer, owned by whoever takes the list. bgfx::copy duplicates
// the local arrays, so they may go out of scope before the kit reads them.
qv::DisplayList MakeDisplayList() {
	const uint16_t indices[3] = {0, 1, 2};
	const float vertices[9] = {};
	return {bgfx::createIndexBuffer(bgfx::copy(indices, sizeof indices)),
	        bgfx::createVertexBuffer(bgfx::copy(vertices, sizeof vertices), PositionLayout()),
	        {}};
}

// One of each record, every kit object it can name made; "s_albedo" is shared by the material and the program.
struct Store {
	qv::TextureRef texture;
	qv::ModelRef model;
	qv::MaterialRef material;
	qv::PipelineProgramRef program;
};

// Needs a running kit. The handles go into the store's records and the caller gets only
// references. The tests count on what is made: one texture, two index and two vertex buffers, one
// program with two shaders, and four distinct uniforms (u_color, s_albedo, u_tint and the shaders'
// s_texture).
Store Fill(qv::PipelineResources &res) {
	Store s;
	s.texture = res.textures.Add(
	    "t.png", qv::Texture{BGFX_SAMPLER_U_CLAMP, bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8)});

	qv::Model model;
	model.bounds = {qv::MinMax({-1, -1, -1}, {1, 1, 1}), qv::MinMax({0, 0, 0}, {2, 2, 2})};
	model.lists = {MakeDisplayList(), MakeDisplayList()};
	model.mats = {0, 1};
	s.model = res.models.Add("m.geo", std::move(model));

	qv::Material material;
	material.values["u_color"] = {
	    bgfx::UniformType::Vec4, {1, 0, 0, 1}, 1, bgfx::createUniform("u_color", bgfx::UniformType::Vec4)};
	// bgfx counts references to uniforms by name, so creating "s_albedo" again for the program
	// below returns the same uniform with one more reference. Each record must then give back its
	// own.
	material.textures["s_albedo"] = {s.texture, 0, bgfx::createUniform("s_albedo", bgfx::UniformType::Sampler)};
	s.material = res.materials.Add("mat", material);

	qv::PipelineProgram program;
	program.features = {qv::OptionalBaseColorOpacityMap};
	program.texture_uniforms = {{bgfx::createUniform("s_albedo", bgfx::UniformType::Sampler), s.texture, 0}};
	program.vec4_uniforms = {{bgfx::createUniform("u_tint", bgfx::UniformType::Vec4), {1, 1, 1, 1}, true}};
	// The second slot has no program, so releasing the record must step over an invalid handle.
	program.programs = {{MakeTestProgram("textured"), true}, {BGFX_INVALID_HANDLE, true}};
	program.name = "core/pbr";
	program.pipeline.name = "forward";
	s.program = res.programs.Add("core/pbr.hps", program);

	// These queued loads are never run here; they and the info entries show which side tables
	// DestroyAll clears.
	res.texture_loads.push_back({qv::g_file_reader, qv::g_file_read_provider, s.texture});
	res.texture_infos[s.texture.ref] = bgfx::TextureInfo{};
	res.model_loads.push_back({qv::g_file_reader, qv::g_file_read_provider, s.model});
	res.model_infos[s.model.ref] = qv::ModelInfo{};
	return s;
}

using PipelineResourcesTest = RenderTest;

TEST_F(PipelineResourcesTest, AStoreDestroyedWhileUpReleasesEachKitObjectOnce) {
	StartNoop();
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	// Taken after the baseline, so it has to be destroyed before the last comparison. It keeps the
	// uniform alive past the store; one release too many would free the uniform and the name
	// lookup would fail.
	const bgfx::UniformHandle held = bgfx::createUniform("s_albedo", bgfx::UniformType::Sampler); // one more reference
	{
		// No DestroyAll is called: what is tested is the release made when the store's life ends
		// at the closing brace.
		qv::PipelineResources res;
		Fill(res);
		// Without this check the test would also pass if Fill made nothing.
		EXPECT_FALSE(qv::kit::GetLiveCounts() == before);
	}
	bgfx::UniformInfo info;
	bgfx::getUniformInfo(held, info);
	EXPECT_STREQ(info.name, "s_albedo") << "the store gave back more references than it held";
	bgfx::destroy(held);
	EXPECT_TRUE(qv::kit::GetLiveCounts() == before);
}

TEST_F(PipelineResourcesTest, DestroyAllWhileUpEmptiesTheCachesButKeepsModelInfos) {
	StartNoop();
	qv::PipelineResources res;
	const Store s = Fill(res);
	res.DestroyAll();
	EXPECT_EQ(res.textures.list.size() + res.models.list.size() + res.materials.list.size() + res.programs.list.size(),
	          0u);
	EXPECT_TRUE(res.texture_loads.empty());
	EXPECT_TRUE(res.texture_infos.empty());
	EXPECT_TRUE(res.model_loads.empty());
	// The model itself is gone, but its info can still be looked up under the old reference.
	EXPECT_EQ(res.model_infos.count(s.model.ref), 1u);
}

// Down: RenderShutdown ran, or the kit was started directly. Nothing is released; loads and texture infos go.
TEST_F(PipelineResourcesTest, DestroyAllWhileDownKeepsEveryEntry) {
	ASSERT_TRUE(bgfx::init()); // the renderer-up flag stays down
	const qv::kit::LiveCounts empty = qv::kit::GetLiveCounts();
	qv::PipelineResources res;
	const Store s = Fill(res);
	const qv::kit::LiveCounts filled = qv::kit::GetLiveCounts();
	// The raw index is saved so that the entry can be shown to hold the same handle after
	// DestroyAll, not merely some handle.
	const uint16_t texture = res.textures.Get(s.texture).handle.idx;

	res.DestroyAll();
	EXPECT_TRUE(qv::kit::GetLiveCounts() == filled);
	EXPECT_EQ(res.textures.Has("t.png"), s.texture);
	EXPECT_EQ(res.textures.Get(s.texture).handle.idx, texture);
	EXPECT_EQ(res.models.Get(s.model).lists.size(), 2u);
	EXPECT_TRUE(bgfx::isValid(res.materials.Get(s.material).values.at("u_color").uniform));
	EXPECT_EQ(res.programs.GetName(s.program), "core/pbr.hps");
	EXPECT_TRUE(res.texture_loads.empty());
	EXPECT_TRUE(res.texture_infos.empty());
	EXPECT_TRUE(res.model_loads.empty());
	EXPECT_EQ(res.model_infos.size(), 1u);

	// The destroy family marks handles invalid but gives nothing back to a kit it did not start.
	res.textures.Destroy(s.texture);
	// A local copy is destroyed, so its lists are emptied while the buffers they named stay live
	// in the kit.
	qv::Model model = res.models.Get(s.model);
	qv::Destroy(model);
	EXPECT_TRUE(model.lists.empty());
	EXPECT_TRUE(qv::kit::GetLiveCounts() == filled);

	// Nor does RenderShutdown stop it.
	qv::RenderShutdown();
	// A frame number above zero shows that the kit still runs, so this test has to shut it down
	// itself.
	EXPECT_GT(bgfx::frame(), 0u);
	bgfx::shutdown();
	EXPECT_TRUE(qv::kit::GetLiveCounts() == empty);
}

TEST_F(PipelineResourcesTest, ACopyNamesTheSameObjectsAndReleasesNone) {
	StartNoop();
	qv::PipelineResources res;
	const Store s = Fill(res);
	const qv::kit::LiveCounts filled = qv::kit::GetLiveCounts();
	{
		// The copy holds the same handle values without owning them. Its DestroyAll therefore
		// empties its own lists and leaves both the live counts and the original's entries as they
		// were.
		qv::PipelineResources copy(res);
		EXPECT_EQ(copy.textures.Get(s.texture).handle.idx, res.textures.Get(s.texture).handle.idx);
		EXPECT_EQ(copy.texture_loads.size(), 1u);
		EXPECT_EQ(copy.model_infos.size(), 1u);
		copy.DestroyAll();
		EXPECT_EQ(copy.textures.list.size(), 0u);
		EXPECT_TRUE(qv::kit::GetLiveCounts() == filled);
		// Gives the emptied copy an entry again, so that its end is also tested with something in
		// the list.
		copy.textures.Add("other", qv::Texture{});
	}
	EXPECT_TRUE(qv::kit::GetLiveCounts() == filled);
	EXPECT_TRUE(res.textures.IsValid(s.texture));
	EXPECT_EQ(res.texture_loads.size(), 1u);
}

// Each record released in place (Update with the stored value itself), then read back.
TEST_F(PipelineResourcesTest, DestroyFamily) {
	StartNoop();
	qv::PipelineResources res;
	const Store s = Fill(res);
	auto live = [] { return qv::kit::GetLiveCounts(); };
	// Taken again between records, so that each difference below belongs to one release.
	qv::kit::LiveCounts before = live();

	// The argument is the very value the store holds. Update releases its kit object and leaves
	// the entry in place, with an invalid handle and the flags kept.
	res.textures.Update(s.texture, res.textures.Get(s.texture));
	const qv::Texture &texture = res.textures.Get(s.texture);
	EXPECT_FALSE(bgfx::isValid(texture.handle));
	EXPECT_EQ(texture.flags, BGFX_SAMPLER_U_CLAMP);
	EXPECT_EQ(live().textures, before.textures - 1);

	before = live();
	res.models.Update(s.model, res.models.Get(s.model));
	const qv::Model &model = res.models.Get(s.model);
	EXPECT_TRUE(model.lists.empty());
	EXPECT_EQ(model.bounds.size(), 2u);
	// The parentheses keep the preprocessor from splitting the macro argument at the comma inside
	// the braces.
	EXPECT_EQ(model.mats, (std::vector<uint16_t>{0, 1}));
	EXPECT_EQ(live().index_buffers, before.index_buffers - 2);
	EXPECT_EQ(live().vertex_buffers, before.vertex_buffers - 2);
	before = live();
	res.models.Update(s.model, res.models.Get(s.model));
	EXPECT_TRUE(live() == before) << "a destroyed model releases nothing again";

	res.materials.Update(s.material, res.materials.Get(s.material));
	const qv::Material &material = res.materials.Get(s.material);
	ASSERT_EQ(material.values.size(), 1u);
	ASSERT_EQ(material.textures.size(), 1u);
	EXPECT_FALSE(bgfx::isValid(material.values.at("u_color").uniform));
	EXPECT_EQ(material.values.at("u_color").value, (std::vector<float>{1, 0, 0, 1}));
	EXPECT_FALSE(bgfx::isValid(material.textures.at("s_albedo").uniform));
	EXPECT_EQ(material.textures.at("s_albedo").texture, s.texture);
	// Of the four uniforms made by Fill three are left: s_albedo had two references and loses one,
	// while u_color had one and goes. The program's release below accounts for the other three.
	EXPECT_EQ(live().uniforms, before.uniforms - 1) << "u_color goes; s_albedo is still the program's";

	before = live();
	res.programs.Update(s.program, res.programs.Get(s.program));
	const qv::PipelineProgram &program = res.programs.Get(s.program);
	EXPECT_TRUE(program.features.empty());
	EXPECT_TRUE(program.texture_uniforms.empty());
	EXPECT_TRUE(program.vec4_uniforms.empty());
	EXPECT_TRUE(program.programs.empty());
	// Only the lists that held kit objects or features are emptied; the descriptive fields
	// survive.
	EXPECT_EQ(program.name, "core/pbr");
	EXPECT_EQ(program.pipeline.name, "forward");
	// One, not two: the slot with the invalid handle never counted.
	EXPECT_EQ(live().programs, before.programs - 1);
	EXPECT_EQ(live().shaders, before.shaders - 2) << "the program's shaders go with it";
	EXPECT_EQ(live().uniforms, before.uniforms - 3) << "s_albedo, u_tint, and s_texture of the shaders";
}

} // namespace
