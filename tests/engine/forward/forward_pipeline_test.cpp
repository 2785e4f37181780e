// The forward pipeline on the Noop renderer: what creation makes, what each update writes, and what a draw
// hands to the kit.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/kit_matrix.h"
#include "engine/render/model_display_list.h"
#include "forward_fixture.h"
#include "foundation/clock.h"
#include "platform/kit/kit.h"

namespace {

// The order is part of what is tested, since other tests use the same indices:
// UpdateForwardPipeline writes 0 to 12, the AAA update 13 to 19 and the probe update 20 to 22. A
// new uniform has to be added here at its place in the pipeline, and the index ranges below
// adjusted.
const char *const kValueNames[] = {"uClock",
                                   "uFogColor",
                                   "uFogState",
                                   "uAmbientColor",
                                   "uLightPos",
                                   "uLightDir",
                                   "uLightDiffuse",
                                   "uLightSpecular",
                                   "uLinearShadowMatrix",
                                   "uLinearShadowSlice",
                                   "uSpotShadowMatrix",
                                   "uShadowState",
                                   "uResolution",
                                   "uProjection",
                                   "uMainProjection",
                                   "uMainInvProjection",
                                   "uPreviousViewProjection",
                                   "uViewProjUnjittered",
                                   "uAAAParams",
                                   "uMainInvView",
                                   "uProbeMatrix",
                                   "uInvProbeMatrix",
                                   "uProbeData"};

// Returns a std::string and not the character pointer, because the name lives in the local info.
std::string UniformName(bgfx::UniformHandle handle) {
	bgfx::UniformInfo info;
	bgfx::getUniformInfo(handle, info);
	return info.name;
}

// The floats a pipeline holds for the value uniform of that name; fails the test when it has none.
const std::vector<float> &Values(const qv::ForwardPipeline &pipeline, const std::string &name) {
	// The result refers to the pipeline's own vector, so a later update changes what an earlier
	// caller still holds.
	for (const qv::UniformSetValue &v : pipeline.uniform_values)
		if (UniformName(v.uniform) == name)
			return v.value;
	ADD_FAILURE() << "no uniform " << name;
	// ADD_FAILURE lets the test run on, so a reference must still be returned. The static vector
	// outlives the call.
	static const std::vector<float> none;
	return none;
}

// The pointer leads into the draw's own list and lives no longer than that; null means the draw
// did not set the uniform.
const qv::kit::RecordedUniform *FindUniform(const qv::kit::RecordedDraw &d, const std::string &name) {
	for (const qv::kit::RecordedUniform &u : d.uniforms)
		if (u.name == name)
			return &u;
	return nullptr;
}

// With equal sizes, finding each name of a in b is enough to prove the key sets equal. Handles are
// compared by idx.
bool SameHandles(const std::map<std::string, bgfx::TextureHandle> &a, const std::map<std::string, bgfx::TextureHandle> &b) {
	if (a.size() != b.size())
		return false;
	for (const auto &[name, handle] : a)
		if (!b.count(name) || b.at(name).idx != handle.idx)
			return false;
	return true;
}

// Builds the flat layout in which a uniform array is stored: four zeros repeated 8 times give the
// 32 floats of a light array.
std::vector<float> Repeat(std::vector<float> element, size_t count) {
	std::vector<float> out;
	for (size_t i = 0; i < count; ++i)
		out.insert(out.end(), element.begin(), element.end());
	return out;
}

class ForwardPipelineTest : public ForwardTest {
protected:
	// The base fixture is set up first, then the Noop renderer is started, so each test can create
	// kit resources from its first line.
	void SetUp() override {
		ForwardTest::SetUp();
		StartNoop();
	}

	// The fixture owns the pipeline, and a second call replaces it and ends the life of the
	// earlier reference. The destructor leaves the shadow maps alive, so a test that creates
	// several calls DestroyPipeline in between.
	qv::ForwardPipeline &Create(int n = 1024, bool spot_16bit = true) {
		pipeline = std::make_unique<qv::ForwardPipeline>(qv::CreateForwardPipeline(n, spot_16bit));
		return *pipeline;
	}
};

TEST_F(ForwardPipelineTest, CreationMakesTheShadowMapsTheirFrameBuffersAndTheUniformsInTableOrder) {
	for (bool spot_16bit : {true, false}) {
		SCOPED_TRACE(spot_16bit);
		qv::ForwardPipeline &p = Create(1024, spot_16bit);
		EXPECT_EQ(p.shadow_map_resolution, 1024);

		// The linear map is twice the requested resolution on each side, 2 * 1024 = 2048, and the
		// spot map has the resolution itself. The flag changes the format of the spot map only.
		struct Map {
			const char *name;
			uint16_t size;
			bgfx::TextureFormat::Enum format;
		} maps[] = {{"linear_shadow_map", 2048, bgfx::TextureFormat::D32},
		            {"spot_shadow_map", 1024, spot_16bit ? bgfx::TextureFormat::D16 : bgfx::TextureFormat::D32}};
		// These are assertions because the at() calls below would throw on a missing entry.
		ASSERT_EQ(p.textures.size(), 2u);
		ASSERT_EQ(p.framebuffers.size(), 2u);
		for (const Map &m : maps) {
			SCOPED_TRACE(m.name);
			const bgfx::TextureHandle texture = p.textures.at(m.name);
			const auto facts = qv::kit::GetTextureFacts(texture);
			ASSERT_TRUE(facts.has_value());
			EXPECT_EQ(facts->width, m.size);
			EXPECT_EQ(facts->height, m.size);
			EXPECT_EQ(facts->format, m.format);
			EXPECT_EQ(facts->mips, 1);
			EXPECT_EQ(facts->layers, 1);
			EXPECT_EQ(facts->flags, 0x1000020000u);
			EXPECT_EQ(qv::kit::GetDebugName(texture), m.name);
			EXPECT_EQ(qv::kit::GetDebugName(p.framebuffers.at(m.name)), m.name);
			// The frame buffer renders into the very texture that is later sampled, not into one
			// of its own.
			EXPECT_EQ(bgfx::getTexture(p.framebuffers.at(m.name)).idx, texture.idx);
		}

		ASSERT_EQ(p.uniform_values.size(), 23u);
		for (size_t i = 0; i < 23; ++i) {
			const std::string name = kValueNames[i];
			SCOPED_TRACE(name);
			bgfx::UniformInfo info;
			bgfx::getUniformInfo(p.uniform_values[i].uniform, info);
			EXPECT_EQ(std::string(info.name), name);
			// The type is derived from the name. "Proj" also matches uProjection, which is a
			// packed vec4, so the type check below excludes it again.
			const bool matrix = name == "uLinearShadowMatrix" || name == "uSpotShadowMatrix" ||
			                    name.find("Proj") != std::string::npos || name.find("InvView") != std::string::npos ||
			                    name.find("ProbeMatrix") != std::string::npos;
			// rfind with position 0 is a prefix test: it catches the four uLight arrays, which
			// have one element per light slot, and not the uLinear names. The 3 elements of
			// uAAAParams make 12 floats.
			const uint16_t count = name.rfind("uLight", 0) == 0 ? 8
			                       : name == "uLinearShadowMatrix" ? 4
			                       : name == "uAAAParams"          ? 3
			                                                       : 1;
			EXPECT_EQ(info.type, (matrix && name != "uProjection") ? bgfx::UniformType::Mat4 : bgfx::UniformType::Vec4);
			EXPECT_EQ(p.uniform_values[i].count, count);
			// A matrix starts as whatever Floats makes of Mat4::Zero, so the expectation goes
			// through the same conversion instead of listing sixteen numbers.
			const std::vector<float> zero = info.type == bgfx::UniformType::Mat4 ? Floats(qv::Mat4::Zero)
			                                                                     : std::vector<float>{0, 0, 0, 0};
			EXPECT_EQ(p.uniform_values[i].value, Repeat(zero, count));
		}

		const char *const samplers[] = {"uIrradianceMap", "uRadianceMap", "uSSIrradianceMap", "uSSRadianceMap",
		                                "uBrdfMap",       "uNoiseMap",    "uLinearShadowMap", "uSpotShadowMap"};
		ASSERT_EQ(p.uniform_textures.size(), 8u);
		// Textures occupy stages 8 to 15 in this order, which puts the linear shadow map at 8 + 6
		// = 14. Only the two shadow maps have a texture from the start; the first six entries stay
		// invalid until an update supplies one.
		for (size_t i = 0; i < 8; ++i) {
			const qv::UniformSetTexture &t = p.uniform_textures[i];
			SCOPED_TRACE(samplers[i]);
			bgfx::UniformInfo info;
			bgfx::getUniformInfo(t.uniform, info);
			EXPECT_EQ(std::string(info.name), samplers[i]);
			EXPECT_EQ(info.type, bgfx::UniformType::Sampler);
			EXPECT_EQ(t.stage, 8 + i);
			const bgfx::TextureHandle expected = i == 6   ? p.textures.at("linear_shadow_map")
			                                     : i == 7 ? p.textures.at("spot_shadow_map")
			                                              : bgfx::TextureHandle BGFX_INVALID_HANDLE;
			EXPECT_EQ(t.texture.handle.idx, expected.idx);
			EXPECT_EQ(t.texture.flags, i >= 6 ? 0x1000020000u : 0u);
		}
		// Has to come before the next round replaces the pipeline, since its destructor would not
		// release the maps.
		qv::DestroyPipeline(p);
	}
}

TEST_F(ForwardPipelineTest, TheDestructorKeepsTheMapsWhichDestroyPipelineReleasesWithEverythingElse) {
	// Counting first makes the final comparison independent of whatever the fixture already holds.
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	qv::ForwardPipeline kept = qv::CreateForwardPipeline(256, true);
	// A copy, because DestroyPipeline empties the map and the handles are still needed to look the
	// textures up.
	const std::map<std::string, bgfx::TextureHandle> textures = kept.textures;
	{
		// The end of this block runs the copy's destructor, while the original still uses the same
		// uniforms and textures.
		qv::ForwardPipeline copy = kept;
		EXPECT_TRUE(SameHandles(copy.textures, textures));
		EXPECT_EQ(copy.shadow_map_resolution, 256);
	}
	{
		// Moves the pipeline out and back, so that the destructor of the moved-from object runs
		// too. It must not give up the uniforms that kept holds again.
		qv::ForwardPipeline moved = std::move(kept);
		kept = std::move(moved);
	}
	// The copy gave its uniform references back, its textures and frame buffers stay.
	for (const auto &[name, texture] : textures)
		EXPECT_TRUE(qv::kit::GetTextureFacts(texture).has_value()) << name;
	EXPECT_EQ(kept.uniform_values.size(), 23u);
	EXPECT_EQ(Values(kept, "uLightPos").size(), 32u) << "the original keeps its uniforms";

	qv::DestroyPipeline(kept);
	// bgfx defers the destruction of resources to the frame, so the counts are read only after
	// frames have passed.
	bgfx::frame();
	bgfx::frame();
	EXPECT_TRUE(kept.textures.empty());
	EXPECT_TRUE(kept.framebuffers.empty());
	EXPECT_TRUE(kept.uniform_values.empty());
	const qv::kit::LiveCounts after = qv::kit::GetLiveCounts();
	EXPECT_EQ(after.textures, before.textures);
	EXPECT_EQ(after.frame_buffers, before.frame_buffers);
	EXPECT_EQ(after.uniforms, before.uniforms);
}

TEST_F(ForwardPipelineTest, ResolutionsAreTakenModulo65536) {
	// The argument is 33280, which fits into 16 bits; only the doubled size overflows, as 66560 -
	// 65536 = 1024.
	qv::ForwardPipeline &p = Create(65536 / 2 + 512, false); // 2N = 66560 reaches the kit as 1024
	const auto linear = qv::kit::GetTextureFacts(p.textures.at("linear_shadow_map"));
	ASSERT_TRUE(linear.has_value());
	EXPECT_EQ(linear->width, 1024);
}

TEST_F(ForwardPipelineTest, UpdatesWriteTheirUniformsAndNothingElse) {
	qv::ForwardPipeline &p = Create(1024);
	// Copies of the initial values, against which the uniforms of the other updates are compared
	// at the end.
	std::vector<std::vector<float>> created;
	for (const qv::UniformSetValue &v : p.uniform_values)
		created.push_back(v.value);

	// The first element, k + 1, is all that differs between the four matrices, which is enough to
	// notice a swapped or repeated one.
	qv::ForwardPipelineShadowData shadow;
	for (int k = 0; k < 4; ++k)
		shadow.linear_shadow_mtx[k] = qv::Mat44(float(k + 1), 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	shadow.linear_shadow_slice = {10, 50, 100, 500};
	shadow.spot_shadow_mtx = qv::Mat44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1);
	const qv::Mat4 at = qv::TranslationMat4({1, 2, 3});
	// The two lights land in slots 0 and 1, and their biases of 0.25 and 0.125 become z and w of
	// uShadowState. The point light casts no shadow, yet its bias is still written.
	std::vector<qv::ForwardPipelineLight> records = {
	    qv::MakeForwardPipelineLinearLight(at, {1, 1, 1}, {1, 1, 1}, qv::default_pssm_split, 1, qv::FPST_Map, 0.25f),
	    qv::MakeForwardPipelinePointLight(at, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 4, 1, qv::FPST_None, 0.125f)};
	const qv::ForwardPipelineLights lights = qv::PrepareForwardPipelineLights(records);
	qv::UpdateForwardPipeline(p, shadow, {0.1f, 0.2f, 0.3f, 0.4f}, lights, {5, 5, {1, 0, 0, 1}}, {640, 360});
	// The exact comparison with uClock needs get_clock to return the same value here as it did
	// inside the update. Nanoseconds are divided in double and narrowed to float only afterwards.
	const float clock = float(double(qv::get_clock()) / 1e9);

	// Both texel sizes in uShadowState are 1 / 1024, from the requested resolution, although the
	// linear map has 2048 texels on a side.
	struct Expected {
		const char *name;
		std::vector<float> values;
	} expected[] = {
	    {"uClock", {clock, 0, 0, 0}},
	    {"uFogColor", {1, 0, 0, 1}},
	    {"uFogState", {5, 0, 0, 0}}, // far = near: no fog
	    {"uAmbientColor", {0.1f, 0.2f, 0.3f, 0.4f}},
	    {"uLinearShadowSlice", {10, 50, 100, 500}},
	    {"uSpotShadowMatrix", Floats(shadow.spot_shadow_mtx)},
	    {"uShadowState", {1 / 1024.f, 1 / 1024.f, 0.25f, 0.125f}},
	    {"uResolution", {640, 360, -1, -1}},
	};
	for (const Expected &e : expected)
		EXPECT_EQ(Values(p, e.name), e.values) << e.name;
	std::vector<float> slices;
	for (const qv::Mat44 &m : shadow.linear_shadow_mtx)
		for (float f : Floats(m))
			slices.push_back(f);
	EXPECT_EQ(Values(p, "uLinearShadowMatrix"), slices);
	EXPECT_EQ(std::vector<float>(Values(p, "uLinearShadowMatrix").begin(), Values(p, "uLinearShadowMatrix").begin() + 4),
	          (std::vector<float>{1, 2, 3, 4})) << "kit order is column by column";
	const std::vector<float> &pos = Values(p, "uLightPos");
	ASSERT_EQ(pos.size(), 32u);
	// Slot 0 is the linear light with w 0, slot 1 the point light with 1 / 4, and slot 2 is empty.
	EXPECT_EQ(std::vector<float>(pos.begin(), pos.begin() + 12), (std::vector<float>{1, 2, 3, 0, 1, 2, 3, 0.25f, 0, 0, 0, 0}));

	// With near 2 and far 6 the second fog value is 1 / (6 - 2) = 0.25. For near = far, as above,
	// it is 0 instead of a division by zero.
	qv::UpdateForwardPipeline(p, shadow, {}, lights, {2, 6, {}}, {1, 1});
	EXPECT_EQ(Values(p, "uFogState"), (std::vector<float>{2, 0.25f, 0, 0}));

	// The AAA and probe uniforms are untouched by the plain update; the AO update changes nothing at all.
	std::vector<std::vector<float>> before;
	for (const qv::UniformSetValue &v : p.uniform_values)
		before.push_back(v.value);
	// Indices 13 to 22 belong to the AAA and probe updates, so after two plain updates they must
	// still have their creation values.
	for (size_t i = 13; i < 23; ++i)
		EXPECT_EQ(before[i], created[i]) << kValueNames[i];
	// The texture passed is a real one, so that storing it in any of the first six entries would
	// make the validity check below fail.
	qv::UpdateForwardPipelineAO(p, {0, bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8)});
	for (size_t i = 0; i < 23; ++i)
		EXPECT_EQ(p.uniform_values[i].value, before[i]) << kValueNames[i];
	for (size_t i = 0; i < 6; ++i)
		EXPECT_FALSE(bgfx::isValid(p.uniform_textures[i].texture.handle));
}

TEST_F(ForwardPipelineTest, AZeroResolutionMakesTheShadowTexelInfinite) {
	qv::ForwardPipeline &p = Create(0);
	// Creation accepts a resolution of 0, and the update divides 1 by it in floating point, which
	// gives infinity rather than an error.
	qv::UpdateForwardPipeline(p, {}, {}, {}, {}, {1, 1});
	EXPECT_TRUE(std::isinf(Values(p, "uShadowState")[0]));
}

TEST_F(ForwardPipelineTest, TheAAAUpdateWritesItsMatricesParametersAndTextures) {
	qv::ForwardPipeline &p = Create(512);
	// The views and projections of the two frames differ, so exchanging current and previous would
	// change the expected products.
	const qv::Mat4 view = qv::TranslationMat4({0, 0, 5}), previous_view = qv::TranslationMat4({0, 0, 4});
	const qv::Mat44 proj = qv::ComputePerspectiveProjectionMatrix(0.5f, 100, 2, {1.5f, 1});
	const qv::Mat44 previous_proj = qv::ComputePerspectiveProjectionMatrix(0.5f, 50, 2, {1, 1});
	qv::UpdateForwardPipelineAAA(p, {0, 0, 10, 10}, view, proj, previous_view, previous_proj, {0.25f, 0.5f},
	                             bgfx::BackbufferRatio::Double, bgfx::BackbufferRatio::Quarter, 0.1f, 0.2f, 1.5f, 0,
	                             16, 32, 7, 8);
	const std::vector<float> &params = Values(p, "uAAAParams");
	ASSERT_EQ(params.size(), 12u);
	// The back buffer ratios arrive as divisors: Double becomes 0.5 and Quarter becomes 4.
	EXPECT_EQ(std::vector<float>(params.begin(), params.begin() + 4), (std::vector<float>{0.5f, 4, 0.1f, 0.2f}));
	EXPECT_EQ(params[4], 1.5f);
	EXPECT_TRUE(std::isinf(params[5])) << "1 / gamma of 0";
	// The ten arguments fill the first ten floats, and the last two of the three vec4 are padding.
	EXPECT_EQ(std::vector<float>(params.begin() + 6, params.end()), (std::vector<float>{16, 32, 7, 8, 0, 0}));
	// Only four numbers of the projection are passed: the reciprocals of the two diagonal scales,
	// then the two terms of the depth row. That is why uProjection is a vec4 despite its name.
	EXPECT_EQ(Values(p, "uProjection"),
	          (std::vector<float>{1 / proj.m[0][0], 1 / proj.m[1][1], proj.m[2][2], proj.m[2][3]}));
	EXPECT_EQ(Values(p, "uMainProjection"), Floats(proj));
	EXPECT_EQ(Values(p, "uMainInvProjection"), Floats(qv::Inverse(proj)));
	EXPECT_EQ(Values(p, "uViewProjUnjittered"), Floats(proj * view));
	EXPECT_EQ(Values(p, "uPreviousViewProjection"), Floats(previous_proj * previous_view));
	EXPECT_EQ(Values(p, "uMainInvView"), Floats(qv::TranslationMat4({0, 0, -5})));

	const qv::Texture ssgi = {3, bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8)};
	const qv::Texture ssr = {5, bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8)};
	const qv::Texture noise = {7, bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8)};
	// This overload takes only the textures and fills entries 2 and 3. Entry 5 belongs to the
	// noise update, and entry 4 to the probe update. Distinct flags show that they travel along
	// with the handle.
	qv::UpdateForwardPipelineAAA(p, ssgi, ssr);
	qv::UpdateForwardPipelineNoise(p, noise);
	EXPECT_EQ(p.uniform_textures[2].texture.handle.idx, ssgi.handle.idx);
	EXPECT_EQ(p.uniform_textures[2].texture.flags, 3u);
	EXPECT_EQ(p.uniform_textures[3].texture.handle.idx, ssr.handle.idx);
	EXPECT_EQ(p.uniform_textures[5].texture.handle.idx, noise.handle.idx);
	EXPECT_EQ(p.uniform_textures[5].texture.flags, 7u);
}

TEST_F(ForwardPipelineTest, TheProbeUpdateSetsItsTexturesMatrixInverseAndData) {
	qv::ForwardPipeline &p = Create(512);
	const qv::Texture irradiance = {1, bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8)};
	const qv::Texture radiance = {2, bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8)};
	const qv::Texture brdf = {4, bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8)};
	const qv::Mat4 probe = qv::TransformationMat4({1, 2, 3}, qv::Vec3(0, 0.5f, 0), {2, 2, 2});
	// The textures go to entries 0, 1 and 4, which are not adjacent: the two screen space maps lie
	// between them.
	qv::UpdateForwardPipelineProbe(p, irradiance, radiance, brdf, qv::PT_Cube, probe, 0.75f);
	EXPECT_EQ(p.uniform_textures[0].texture.handle.idx, irradiance.handle.idx);
	EXPECT_EQ(p.uniform_textures[1].texture.handle.idx, radiance.handle.idx);
	EXPECT_EQ(p.uniform_textures[4].texture.handle.idx, brdf.handle.idx);
	EXPECT_EQ(p.uniform_textures[4].texture.flags, 4u);
	EXPECT_EQ(Values(p, "uProbeMatrix"), Floats(probe));
	// The comparison is exact, so the expectation uses InverseFast; another way to invert the
	// matrix could differ in the last bits.
	EXPECT_EQ(Values(p, "uInvProbeMatrix"), Floats(qv::InverseFast(probe)));
	// The probe type is stored as a number, 1 for PT_Cube, followed by the last argument; the
	// remaining two are filled with -1.
	EXPECT_EQ(Values(p, "uProbeData"), (std::vector<float>{1, 0.75f, -1, -1}));
}

TEST_F(ForwardPipelineTest, UpdatesOfAPipelineWithoutUniformsWriteNothing) {
	// A default-constructed pipeline has no uniform or texture entries at all. The calls pass by
	// returning without touching a missing element.
	qv::ForwardPipeline empty;
	qv::UpdateForwardPipeline(empty, {}, {}, {}, {}, {1, 1});
	qv::UpdateForwardPipelineAAA(empty, {}, {});
	qv::UpdateForwardPipelineProbe(empty, {}, {}, {}, qv::PT_Sphere, qv::Mat4::Identity, 0);
	qv::ForwardPipeline &p = Create(64);
	qv::DestroyPipeline(p);
	// The second way to have no uniforms is a destroyed pipeline, and an update must not bring
	// them back.
	qv::UpdateForwardPipeline(p, {}, {}, {}, {}, {1, 1});
	EXPECT_TRUE(p.uniform_values.empty());
}

TEST_F(ForwardPipelineTest, TheForwardPipelineInfoListsItsTenConfigurations) {
	const qv::PipelineInfo &info = qv::GetForwardPipelineInfo();
	// Two calls give the same object, so a caller may keep the reference.
	EXPECT_EQ(&info, &qv::GetForwardPipelineInfo());
	EXPECT_EQ(info.name, "forward");
	const std::string prepass = "FORWARD_PIPELINE_AAA_PREPASS=1", aaa = "FORWARD_PIPELINE_AAA=1",
	                  forward = "FORWARD_PIPELINE=1", s0 = "SLOT0_SHADOWS=1", s1 = "SLOT1_SHADOWS=1";
	// The position in this list is the configuration number that appears as cfg in program names,
	// so the order matters as much as the contents. The draw test below relies on {forward} being
	// number 1.
	const std::vector<std::vector<std::string>> configs = {{prepass, aaa, forward},
	                                                       {forward},
	                                                       {forward, s0},
	                                                       {forward, s1},
	                                                       {forward, s0, s1},
	                                                       {aaa, forward},
	                                                       {aaa, forward, s0},
	                                                       {aaa, forward, s1},
	                                                       {aaa, forward, s0, s1},
	                                                       {"DEPTH_ONLY=1"}};
	EXPECT_EQ(info.configs, configs);
}

TEST_F(ForwardPipelineTest, EveryDrawSetsEveryValueUniformWithItsFullCount) {
	Mount();
	// No update is called, so the draw must carry the values from creation. That shows that even
	// uniforms nobody wrote are set.
	qv::ForwardPipeline &p = Create(256);
	const uint16_t plane = AddPlane(1);
	qv::Material &material = AddMaterial({1, 1, 1, 1}, {1, 0.5f, 0, 1});
	qv::DrawModelDisplayLists(0, {{&material, 0, plane, 0}}, 1, p.uniform_values, p.uniform_textures,
	                          {qv::Mat4::Identity}, *resources);
	// The recorded draws are read only after the frame has been submitted.
	bgfx::frame();
	const std::vector<qv::kit::RecordedDraw> &draws = last().draws;
	ASSERT_EQ(draws.size(), 1u);
	// Programs are stored variant by variant with ten configurations each: variant 0,
	// configuration 1 is element 0 * 10 + 1.
	EXPECT_EQ(draws[0].program.idx, resources->programs.Get(pbr).programs[0 * 10 + 1].handle.idx)
	    << "core/shader/pbr_var-0_pipe-forward-cfg-1";
	for (size_t i = 0; i < 23; ++i) {
		const qv::kit::RecordedUniform *u = FindUniform(draws[0], kValueNames[i]);
		// An assertion, because the pointer is dereferenced right below.
		ASSERT_NE(u, nullptr) << kValueNames[i];
		// An array is sent with its full count, 8 for the lights, even when the slots are empty.
		EXPECT_EQ(u->num, p.uniform_values[i].count) << kValueNames[i];
		EXPECT_EQ(u->values, p.uniform_values[i].value) << kValueNames[i];
	}
	const qv::kit::RecordedTexture *linear = nullptr;
	for (const qv::kit::RecordedTexture &t : draws[0].textures)
		if (t.stage == 14)
			linear = &t;
	ASSERT_NE(linear, nullptr);
	EXPECT_EQ(linear->texture.idx, p.textures.at("linear_shadow_map").idx);
	// The pipeline entry holds 0x1000020000, and the draw records just its low 32 bits, 0x20000.
	EXPECT_EQ(linear->flags, 0x20000u) << "the compare mode reaches the sampler";
}

} // namespace
