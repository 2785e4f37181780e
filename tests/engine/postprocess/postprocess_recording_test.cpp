// What the passes and effects record on the Noop back end: views, targets, samplers, values, dispatches, and
// what their creators make and give back.
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/postprocess/aaa_blur.h"
#include "engine/postprocess/bloom.h"
#include "engine/postprocess/dof.h"
#include "engine/postprocess/downsample.h"
#include "engine/postprocess/hiz.h"
#include "engine/postprocess/motion_blur.h"
#include "engine/postprocess/sao.h"
#include "engine/postprocess/ssgi.h"
#include "engine/postprocess/ssr.h"
#include "engine/postprocess/taa.h"
#include "engine/postprocess/temporal_accumulation.h"
#include "engine/postprocess/upsample.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/uniform_set.h"
#include "foundation/math/projection.h"
#include "postprocess_fixture.h"

namespace {

using qv::kit::RecordedDraw;
using qv::kit::RecordedFrame;

// Flattens a matrix in the order bgfx takes it, as a vector, so it compares directly with the
// values of a recorded uniform.
std::vector<float> Floats(const qv::Mat44 &m) {
	const std::array<float, 16> f = qv::to_bgfx(m);
	return {f.begin(), f.end()};
}

// Compares the bits, not the values: 0.f and -0.f count as different here, though == calls them
// equal.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The values a draw or dispatch was given for that uniform, or none.
std::vector<float> UniformValues(const std::vector<qv::kit::RecordedUniform> &uniforms, const std::string &name) {
	// The first match wins. A missing name gives an empty vector, which fails a comparison with
	// expected values, but a caller that indexes the result must check its size first.
	for (const qv::kit::RecordedUniform &u : uniforms)
		if (u.name == name)
			return u.values;
	return {};
}

// Needs no back end: the four jitter functions are plain lookups from a frame number, so this is a
// bare TEST and not one of the fixture.
TEST(TAAJitter, EveryEntryOfEveryTableWrapsByFrame) {
	struct Case {
		const char *name;
		qv::tVec2<float> (*jitter)(int);
		std::vector<std::array<float, 2>> table;
	};
	// Serves both Halton cases below: the table of 8 is the first half of the table of 16.
	const std::vector<std::array<float, 2>> halton = {
	    {0.f, -0.333333f},  {-0.5f, 0.333333f},   {0.5f, -0.777778f},  {-0.75f, -0.111111f},
	    {0.25f, 0.555556f}, {-0.25f, -0.555556f}, {0.75f, 0.111111f},  {-0.875f, 0.777778f},
	    {0.125f, -0.925926f}, {-0.375f, -0.259259f}, {0.625f, 0.407407f}, {-0.625f, -0.703704f},
	    {0.375f, -0.037037f}, {-0.125f, 0.62963f}, {0.875f, -0.481481f}, {-0.9375f, 0.185185f}};
	const std::vector<Case> cases = {
	    {"ProjectionJitter8",
	     qv::TAAProjectionJitter8,
	     {{-0.875f, 0.125f}, {-0.625f, -0.625f}, {-0.125f, -0.375f}, {0.375f, -0.875f}, {0.625f, -0.125f},
	      {0.875f, 0.875f}, {0.125f, 0.375f}, {-0.375f, 0.625f}}},
	    {"ProjectionJitter16",
	     qv::TAAProjectionJitter16,
	     {{-1.f, 0.f}, {-0.75f, -0.5f}, {-0.375f, -0.25f}, {-0.25f, -0.75f}, {0.125f, -0.125f}, {0.25f, -0.625f},
	      {0.75f, -0.875f}, {0.625f, -0.375f}, {0.5f, 0.125f}, {0.875f, 0.5f}, {0.375f, 0.625f}, {0.f, 0.875f},
	      {-0.125f, 0.375f}, {-0.5f, 0.75f}, {-0.875f, 1.f}, {-0.625f, 0.25f}}},
	    {"HaltonJitter8", qv::TAAHaltonJitter8, {halton.begin(), halton.begin() + 8}},
	    {"HaltonJitter16", qv::TAAHaltonJitter16, halton},
	};
	for (const Case &c : cases) {
		// The mask n - 1 stands for a modulo only because both table lengths, 8 and 16, are powers
		// of two.
		const int n = int(c.table.size());
		// Covers both sides of the wrap, later rounds, negative frames and a very large one. With
		// n = 8, frame 3 * n + 2 = 26 gives 26 & 7 = 2, and -n - 3 = -11 gives -11 & 7 = 5. A % in
		// place of the mask would give a negative index for the latter.
		for (int frame : {0, 1, 5, n - 1, n, n + 1, 3 * n + 2, -1, -n - 3, 1 << 30}) {
			const std::array<float, 2> &want = c.table[size_t(frame & (n - 1))];
			const qv::tVec2<float> got = c.jitter(frame);
			EXPECT_TRUE(SameBits(got.x, want[0]) && SameBits(got.y, want[1]))
			    << c.name << "(" << frame << ") = (" << got.x << ", " << got.y << ")";
		}
	}
	// Literal spot checks that don't go through the mask above: 9 & 7 = 1 picks the second entry.
	EXPECT_EQ(qv::TAAHaltonJitter8(9).x, -0.5f);
	EXPECT_EQ(qv::TAAHaltonJitter8(9).y, 0.333333f);
	// -1 & 15 = 15, the last entry of the table of 16.
	EXPECT_EQ(qv::TAAProjectionJitter16(-1).x, -0.625f);
	EXPECT_EQ(qv::TAAProjectionJitter16(-1).y, 0.25f);
}

// Common ground of the recording tests: each one records passes, ends the frame with bgfx::frame()
// and then reads back what the Noop back end kept of it.
class PostprocessRecording : public PostprocessTest {
protected:
	void SetUp() override {
		PostprocessTest::SetUp();
		StartNoop();
		Mount();
	}

	// The one draw of a view of the last frame.
	const RecordedDraw *draw_of(bgfx::ViewId id) {
		const qv::kit::View *v = recorded_view(id);
		// Null for a view that was not recorded and also for one with no draw or several, so a
		// non-null result proves that the pass submitted exactly once.
		if (!v || v->num_draws != 1)
			return nullptr;
		// The draws of all views lie in one list for the frame; a view knows only where its own
		// begin.
		return &last().draws[v->first_draw];
	}

	// The default flags carry bits above the low 32 on purpose. A recorded sampler keeps 32 bits,
	// so the tests compare with uint32_t(flags), and the upper half must not leak into it.
	qv::Texture texture(uint64_t flags = 0x1234500000000ull | kPointClamp) { return MakeTexture(4, 4, Texel{}, flags); }
	// A fixed size of its own, so the sizes expected from factory-made targets don't depend on the
	// back buffer's kWidth and kHeight.
	qv::RenderBufferResourceFactory factory = qv::RenderBufferResourceFactory::Custom(1920, 1080);
};

TEST_F(PostprocessRecording, HiZBuildsEveryLevelOnItsOwnViewAndSSGIReadsTheLastInfo) {
	qv::HiZ hiz = qv::CreateHiZFromAssets("core", factory, bgfx::BackbufferRatio::Half);
	ASSERT_TRUE(qv::IsValid(hiz));
	const auto facts = qv::kit::GetTextureFacts(hiz.pyramid.handle);
	ASSERT_TRUE(facts);
	EXPECT_EQ(facts->format, bgfx::TextureFormat::RG32F);
	EXPECT_EQ(facts->flags, 0x10100000054aull);
	EXPECT_EQ(hiz.pyramid.flags, 0x10100000054aull);
	EXPECT_EQ(facts->width, 960);
	// Half of 1920 is 960, and 960, 480, 240, 120, 60, 30, 15, 7, 3, 1 makes ten levels.
	EXPECT_EQ(facts->mips, 10);
	EXPECT_EQ(qv::kit::GetDebugName(hiz.pyramid.handle), "hiz.pyramid");
	// The texture already has its ten levels, but the info still says one: ComputeHiZ is what
	// brings it up to date, as the checks after the call show.
	EXPECT_EQ(hiz.info.numMips, 1);
	EXPECT_EQ(hiz.info.numLayers, 1);

	const qv::Texture depth = texture();
	const qv::Mat44 projection = qv::ComputePerspectiveProjectionMatrix(0.1f, 100.f, 1.f, {1.f, 1.f});
	// Starts above zero, so a pass that ignored the caller's counter would land on the wrong view.
	uint16_t view = 3;
	qv::ComputeHiZ(view, {1920, 1080}, {0, 0, 960, 540}, projection, 0.25f, depth, hiz);
	// One view for each of the ten levels: 3 + 10 = 13, the next free one.
	EXPECT_EQ(view, 13);
	EXPECT_EQ(hiz.info.width, 960);
	EXPECT_EQ(hiz.info.height, 540);
	EXPECT_EQ(hiz.info.numMips, 10);
	EXPECT_EQ(hiz.info.format, bgfx::TextureFormat::RG32F);

	qv::SSGI ssgi = qv::CreateSSGIFromAssets("core");
	ASSERT_TRUE(qv::IsValid(ssgi));
	// Must follow ComputeHiZ, whose info it passes on to the shader. One texture stands in for all
	// five other inputs, since only the pyramid's sampler is looked at here.
	qv::ComputeSSGI(view, {0, 0, 960, 540}, bgfx::BackbufferRatio::Half, depth, depth, depth, depth, depth, hiz,
	                BGFX_INVALID_HANDLE, ssgi);
	EXPECT_EQ(view, 14);
	// Ends the frame. The recording is read from the last finished frame, so nothing above can be
	// checked before this.
	bgfx::frame();

	const RecordedFrame &frame = last();
	ASSERT_EQ(frame.dispatches.size(), 10u);
	EXPECT_EQ(recorded_view(3)->name, "HiZ copy");
	EXPECT_EQ(recorded_view(3)->rect.width, 960);
	const qv::kit::RecordedDispatch &copy = frame.dispatches[0];
	EXPECT_EQ(copy.view, 3);
	EXPECT_EQ(copy.program.idx, hiz.copy_program.idx);
	// Groups cover 16 by 16 texels, rounded up: 960 / 16 = 60, and 540 / 16 = 33.75 becomes 34.
	// Rounding down would leave the bottom rows unwritten.
	EXPECT_EQ((std::array<uint32_t, 3>{copy.groups[0], copy.groups[1], copy.groups[2]}),
	          (std::array<uint32_t, 3>{60, 34, 1}));
	EXPECT_EQ(UniformValues(copy.uniforms, "u_projection"), Floats(projection));
	// A single float travels as a whole vec4, with the rest zero.
	EXPECT_EQ(UniformValues(copy.uniforms, "u_zThickness"), (std::vector<float>{0.25f, 0, 0, 0}));
	ASSERT_EQ(copy.textures.size(), 1u);
	EXPECT_EQ(copy.textures[0].stage, 0);
	EXPECT_EQ(copy.textures[0].sampler_name, "u_depth");
	EXPECT_EQ(copy.textures[0].flags, uint32_t(depth.flags));
	ASSERT_EQ(copy.bindings.size(), 1u);
	EXPECT_EQ(copy.bindings[0].stage, 1);
	EXPECT_EQ(copy.bindings[0].mip, 0);
	EXPECT_EQ(copy.bindings[0].access, bgfx::Access::Write);
	EXPECT_EQ(copy.bindings[0].format, bgfx::TextureFormat::RG32F);
	// Each level reads the one before it and writes its own, which is why each needs a separate
	// dispatch in rising order. Level 1 is 480 by 270, so (480 + 15) / 16 = 30 groups by (270 +
	// 15) / 16 = 17.
	for (int i = 1; i <= 9; ++i) {
		const qv::kit::RecordedDispatch &level = frame.dispatches[size_t(i)];
		SCOPED_TRACE(i);
		EXPECT_EQ(recorded_view(bgfx::ViewId(3 + i))->name, "HiZ level " + std::to_string(i));
		EXPECT_EQ(level.program.idx, hiz.compute_program.idx);
		EXPECT_EQ(level.groups[0], uint32_t(((960 >> i) + 15) / 16));
		EXPECT_EQ(level.groups[1], uint32_t(std::max(1, 540 >> i) + 15) / 16);
		ASSERT_EQ(level.bindings.size(), 2u);
		EXPECT_EQ(level.bindings[0].mip, i - 1);
		EXPECT_EQ(level.bindings[0].access, bgfx::Access::Read);
		EXPECT_EQ(level.bindings[1].mip, i);
		EXPECT_EQ(level.bindings[1].access, bgfx::Access::Write);
		// The projection and thickness belong to the copy alone; they must not be carried over to
		// the level dispatches.
		EXPECT_TRUE(level.uniforms.empty());
	}
	const RecordedDraw *trace = draw_of(13);
	ASSERT_NE(trace, nullptr);
	// Width and height of level 0, then 0 and 9. The 9 is one less than the ten levels, so a pass
	// fed the info from before ComputeHiZ would show 0 there.
	EXPECT_EQ(UniformValues(trace->uniforms, "u_depthTexInfos"), (std::vector<float>{960, 540, 0, 9}));
	ASSERT_EQ(trace->textures.size(), 6u);
	EXPECT_EQ(trace->textures[5].sampler_name, "u_depthTex");
	EXPECT_EQ(trace->textures[5].texture.idx, hiz.pyramid.handle.idx);
	// The low 32 bits of the pyramid's own flags, 0x10100000054a.
	EXPECT_EQ(trace->textures[5].flags, 0x54au);

	qv::DestroySSGI(ssgi);
	qv::DestroyHiZ(hiz);
	EXPECT_FALSE(qv::IsValid(hiz));
	// A second destroy has to be harmless: the first one left the struct invalid, with nothing
	// more to release.
	qv::DestroyHiZ(hiz);
}

TEST_F(PostprocessRecording, HiZSizeFollowsItsRatioAndItsTopLevelsGetAGroup) {
	// The ratio and the full size passed in, then the level 0 size and level count expected from
	// them.
	struct Case {
		bgfx::BackbufferRatio::Enum ratio;
		int x, y;
		int width, height, mips;
	};
	// Double is expected to give the same as Equal. The last row passes 1280 by 720 while the
	// factory stays at 1920 by 1080, so the info has to follow the size given to the call. Its
	// longer side of 640 gives floor(log2(640)) + 1 = 10 levels.
	const Case cases[] = {
	    {bgfx::BackbufferRatio::Equal, 1920, 1080, 1920, 1080, 11},
	    {bgfx::BackbufferRatio::Double, 1920, 1080, 1920, 1080, 11},
	    {bgfx::BackbufferRatio::Quarter, 1920, 1080, 480, 270, 9},
	    {bgfx::BackbufferRatio::Half, 1280, 720, 640, 360, 10},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(int(c.ratio));
		qv::HiZ hiz = qv::CreateHiZFromAssets("core", factory, c.ratio);
		ASSERT_TRUE(qv::IsValid(hiz));
		uint16_t view = 0;
		qv::ComputeHiZ(view, {c.x, c.y}, {0, 0, c.width, c.height}, qv::Mat44::Identity, 0.f, texture(), hiz);
		bgfx::frame();
		EXPECT_EQ(hiz.info.width, c.width);
		EXPECT_EQ(hiz.info.height, c.height);
		ASSERT_EQ(hiz.info.numMips, c.mips);
		// The counter starts at 0, so it ends at the number of levels, one view each.
		EXPECT_EQ(view, c.mips);
		// Every level is dispatched, the last ones with one group even where a side has run out of rows.
		ASSERT_EQ(last().dispatches.size(), size_t(c.mips));
		// For 640 by 360 the last level is 9: 640 >> 9 = 1 but 360 >> 9 = 0. Without a lower limit
		// of 1 that side would get zero groups and the level would never be written.
		const qv::kit::RecordedDispatch &top = last().dispatches.back();
		EXPECT_EQ(top.groups[0], 1u);
		EXPECT_EQ(top.groups[1], 1u);
		qv::DestroyHiZ(hiz);
	}
}

TEST_F(PostprocessRecording, AAABlurGoesBackAndForthThreeTimesWithGrowingSteps) {
	qv::AAABlur blur = qv::CreateAAABlurFromAssets("core");
	ASSERT_TRUE(qv::IsValid(blur));
	// MakeTarget hands back the texture behind each frame buffer, needed below to tell which of
	// the two a pass reads.
	qv::Texture a_texture, b_texture;
	const bgfx::FrameBufferHandle a = MakeTarget(8, 8, &a_texture), b = MakeTarget(8, 8, &b_texture);
	const qv::Texture attr0 = texture();
	uint16_t view = 10;
	qv::ComputeAAABlur(view, {1, 2, 7, 8}, attr0, a, b, blur);
	EXPECT_EQ(view, 16);
	bgfx::frame();
	// Six passes use views 10 to 15, so the view the counter now points at must still be
	// untouched.
	EXPECT_EQ(recorded_view(16), nullptr);
	// One horizontal and one vertical pass for each step length, and the length doubles every
	// round: 1, 2, 4.
	const float dirs[6][2] = {{1, 0}, {0, 1}, {2, 0}, {0, 2}, {4, 0}, {0, 4}};
	for (int i = 0; i < 6; ++i) {
		SCOPED_TRACE(i);
		const qv::kit::View *v = recorded_view(bgfx::ViewId(10 + i));
		ASSERT_NE(v, nullptr);
		EXPECT_EQ(v->name, "AAA blur");
		// Even passes read a and write b, odd ones the reverse, so no pass reads the target it
		// writes. After six passes the result is back in a, where the caller put the input.
		EXPECT_EQ(v->frame_buffer.idx, (i % 2 ? a : b).idx);
		const RecordedDraw *d = draw_of(bgfx::ViewId(10 + i));
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(UniformValues(d->uniforms, "u_dir"), (std::vector<float>{dirs[i][0], dirs[i][1], 0, 0}));
		const std::vector<float> sigma = UniformValues(d->uniforms, "u_sigma");
		ASSERT_EQ(sigma.size(), 4u);
		// Compared by bits because 4.1000004f is the next float above 4.1f: a pass that used the
		// plain constant 4.1f would fail here.
		EXPECT_TRUE(SameBits(sigma[0], 4.1000004f) && sigma[1] == 32.f && SameBits(sigma[2], 1.1f) &&
		            SameBits(sigma[3], 0.1f));
		ASSERT_EQ(d->textures.size(), 2u);
		EXPECT_EQ(d->textures[0].sampler_name, "u_input");
		EXPECT_EQ(d->textures[0].texture.idx, (i % 2 ? b_texture : a_texture).handle.idx);
		EXPECT_EQ(d->textures[0].flags, 0xau);
		EXPECT_EQ(d->textures[1].sampler_name, "u_attr0");
		EXPECT_EQ(d->textures[1].flags, uint32_t(attr0.flags));
	}
	qv::DestroyAAABlur(blur);
}

TEST_F(PostprocessRecording, BloomChainHalvesFromTheRectCornerAndComesBack) {
	qv::Bloom bloom = qv::CreateBloomFromAssets("core/shader", factory, bgfx::BackbufferRatio::Equal);
	ASSERT_TRUE(qv::IsValid(bloom));
	for (bgfx::FrameBufferHandle fb : {bloom.in, bloom.out}) {
		const auto facts = qv::kit::GetTextureFacts(bgfx::getTexture(fb, 0));
		ASSERT_TRUE(facts);
		EXPECT_EQ(facts->format, bgfx::TextureFormat::RGBA16F);
		EXPECT_EQ(facts->flags, 0x100000000aull);
	}
	EXPECT_EQ(qv::kit::GetDebugName(bloom.in), "Bloom IN FB");
	EXPECT_EQ(qv::kit::GetDebugName(bloom.out), "Bloom OUT FB");
	// Kept because ApplyBloom exchanges bloom.in and bloom.out as it goes, so afterwards the
	// struct no longer tells which was which.
	const bgfx::FrameBufferHandle first_in = bloom.in, first_out = bloom.out;

	const qv::Texture input = texture();
	const bgfx::FrameBufferHandle output = MakeTarget(8, 8);
	uint16_t view = 0;
	qv::ApplyBloom(view, {0, 0, 1920, 1080}, input, {1920, 1080}, output, bloom, 1.f, 0.f, 0.75f);
	// The smaller side sets the depth: floor(log2(1080)) = 10, halved to 5 steps down and 5 up.
	// With the threshold and the combine that makes 12 views.
	EXPECT_EQ(view, 12);
	// Exchanged eleven times.
	EXPECT_EQ(bloom.in.idx, first_out.idx);
	// Every pass but the combine, which writes the caller's output, accounts for one exchange.
	// Eleven is odd, so the two end up swapped.
	EXPECT_EQ(bloom.out.idx, first_in.idx);
	bgfx::frame();

	struct Want {
		std::string name;
		int w, h;
	};
	// Sizes halve as integers, so 135 becomes 67 and then 33. The way up returns to the sizes of
	// the way down: upsample 0 is 67 high, where doubling 33 would give 66.
	const std::vector<Want> wants = {
	    {"Bloom threshold", 1920, 1080}, {"Bloom downsample 0", 960, 540}, {"Bloom downsample 1", 480, 270},
	    {"Bloom downsample 2", 240, 135}, {"Bloom downsample 3", 120, 67}, {"Bloom downsample 4", 60, 33},
	    {"Bloom upsample 0", 120, 67},   {"Bloom upsample 1", 240, 135},  {"Bloom upsample 2", 480, 270},
	    {"Bloom upsample 3", 960, 540},  {"Bloom upsample 4", 1920, 1080}, {"Bloom combine", 1920, 1080}};
	const std::array<float, 16> projection = qv::to_bgfx(qv::Compute2DProjectionMatrix(-1, 1, 1, 1, false));
	for (size_t i = 0; i < wants.size(); ++i) {
		SCOPED_TRACE(wants[i].name);
		const qv::kit::View *v = recorded_view(bgfx::ViewId(i));
		ASSERT_NE(v, nullptr);
		EXPECT_EQ(v->name, wants[i].name);
		// Each step draws into the corner of a full-size target, so its rect shrinks and grows
		// while the position stays at zero.
		EXPECT_EQ(v->rect.x, 0);
		EXPECT_EQ(v->rect.y, 0);
		EXPECT_EQ(v->rect.width, wants[i].w);
		EXPECT_EQ(v->rect.height, wants[i].h);
		EXPECT_EQ(std::vector<float>(v->proj, v->proj + 16), std::vector<float>(projection.begin(), projection.end()));
		EXPECT_EQ(v->clear_flags, 0);
		const RecordedDraw *d = draw_of(bgfx::ViewId(i));
		ASSERT_NE(d, nullptr);
		// No depth test bit here, unlike the other screen passes, whose state also holds
		// BGFX_STATE_DEPTH_TEST_ALWAYS.
		EXPECT_EQ(d->state, BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
		ASSERT_GE(d->textures.size(), 1u);
		EXPECT_EQ(d->textures[0].sampler_name, "u_source");
		EXPECT_EQ(d->textures[0].flags, 0xau);
		// Every step reads what the one before wrote.
		if (i > 0) {
			const qv::kit::View *before = recorded_view(bgfx::ViewId(i - 1));
			EXPECT_EQ(d->textures[0].texture.idx, bgfx::getTexture(before->frame_buffer, 0).idx);
		}
		if (i >= 1 && i <= 10) {
			const qv::kit::View *source = recorded_view(bgfx::ViewId(i - 1));
			const std::vector<float> source_rect = UniformValues(d->uniforms, "u_source_rect");
			// The source fills only part of its target, so the shader has to be told how much.
			// Upsample 0, for example, reads 60 by 33, the rect of downsample 4; sampling the
			// whole target would pick up leftovers of larger steps.
			EXPECT_EQ(source_rect, (std::vector<float>{0, 0, float(source->rect.width), float(source->rect.height)}));
		}
		// Views 6 to 10 are the upsamples. They alone are checked for the call's last argument,
		// 0.75, which goes in the third component.
		if (i >= 6 && i <= 10) {
			EXPECT_EQ(UniformValues(d->uniforms, "u_params"), (std::vector<float>{0, 0, 0.75f, 0}));
		}
	}
	const RecordedDraw *threshold = draw_of(0);
	ASSERT_NE(threshold, nullptr);
	// The second component is the product of the first two settings plus 0.000001: 1 * 0 +
	// 0.000001 here, and 2 * 0.5 + 0.000001 = 1.000001 in the small case below. The addition keeps
	// it above zero when the second setting is 0.
	EXPECT_EQ(UniformValues(threshold->uniforms, "u_params"), (std::vector<float>{1, 0.000001f, 0, 0}));
	EXPECT_EQ(threshold->textures[0].texture.idx, input.handle.idx);
	// The threshold writes the target that was bloom.out at the start; the exchange after it turns
	// that target into the next step's source.
	EXPECT_EQ(recorded_view(0)->frame_buffer.idx, first_out.idx);
	const RecordedDraw *combine = draw_of(11);
	// The combine needs both the end of the chain, at stage 0, and the untouched input, at stage
	// 1.
	ASSERT_EQ(combine->textures.size(), 2u);
	EXPECT_EQ(combine->textures[1].sampler_name, "u_input");
	EXPECT_EQ(combine->textures[1].texture.idx, input.handle.idx);
	EXPECT_EQ(combine->textures[1].flags, 0xau);
	EXPECT_EQ(recorded_view(11)->frame_buffer.idx, output.idx);

	// Twice applied: back in the first order.
	view = 0;
	qv::ApplyBloom(view, {0, 0, 1920, 1080}, input, {1920, 1080}, output, bloom, 1.f, 0.f, 0.75f);
	// Another eleven exchanges make 22, an even number. A caller must therefore not hold on to
	// either handle as the fixed input or output between calls.
	EXPECT_EQ(bloom.in.idx, first_in.idx);

	// A smaller side of 3: the threshold and the combine, which reads the threshold's result.
	bgfx::frame();
	view = 20;
	// floor(log2(3)) = 1, and 1 / 2 = 0 in integers, so there are no steps down or up and only
	// views 20 and 21 are used.
	qv::ApplyBloom(view, {0, 0, 3, 40}, input, {40, 3}, output, bloom, 2.f, 0.5f, 1.f);
	EXPECT_EQ(view, 22);
	bgfx::frame();
	EXPECT_EQ(recorded_view(20)->name, "Bloom threshold");
	EXPECT_EQ(recorded_view(21)->name, "Bloom combine");
	EXPECT_EQ(draw_of(21)->textures[0].texture.idx, bgfx::getTexture(recorded_view(20)->frame_buffer, 0).idx);
	EXPECT_EQ(UniformValues(draw_of(20)->uniforms, "u_params"), (std::vector<float>{2, 1.000001f, 0, 0}));

	// The short form sizes from the back buffer.
	view = 0;
	qv::ApplyBloom(view, {0, 0, kWidth, kHeight}, input, output, bloom, 1.f, 0.f, 1.f);
	// The same step count as for an explicit size, worked out from the back buffer, because this
	// overload takes no input size.
	const int n = int(std::floor(std::log2(std::min(kWidth, kHeight)))) / 2;
	EXPECT_EQ(view, 2 + 2 * n);

	qv::DestroyBloom(bloom);
	EXPECT_FALSE(qv::IsValid(bloom));
	qv::DestroyBloom(bloom);
}

// One screen pass per recording: its view, target, projection, state, one four-vertex draw and its samplers.
TEST_F(PostprocessRecording, EveryScreenPassIsOneQuadWithItsSamplersAtTheirStages) {
	// Five textures with different flags, so two inputs swapped between stages show up in the
	// flags as well as in the handle. The 0x22 sits above bit 31 and must be cut off in the
	// recording.
	const qv::Texture t0 = texture(0x11ull | kPointClamp), t1 = texture(0x22ull << 32 | BGFX_SAMPLER_U_CLAMP),
	                  t2 = texture(kPointClamp), t3 = texture(BGFX_SAMPLER_MIN_POINT), t4 = texture(0);
	const bgfx::FrameBufferHandle target = MakeTarget(8, 8);
	// The four numbers are two corners, not a corner and a size: 7 - 2 = 5 and 8 - 3 = 5, hence
	// the 5 by 5 view rect expected below.
	const qv::Rect<int> rect(2, 3, 7, 8);
	// Never computed in this test. SSGI and SSR need only its pyramid handle and info to record
	// their draw.
	qv::HiZ hiz = qv::CreateHiZFromAssets("core", factory, bgfx::BackbufferRatio::Equal);
	qv::SSGI ssgi = qv::CreateSSGIFromAssets("core");
	qv::SSR ssr = qv::CreateSSRFromAssets("core");
	qv::TAA taa = qv::CreateTAAFromAssets("core");
	qv::Downsample downsample = qv::CreateDownsampleFromAssets("core", factory);
	qv::Upsample upsample = qv::CreateUpsampleFromAssets("core");
	qv::TemporalAccumulation accumulation = qv::CreateTemporalAccumulationFromAssets("core");
	qv::Dof dof = qv::CreateDofFromAssets("core");
	qv::MotionBlur motion_blur = qv::CreateMotionBlurFromAssets("core");
	qv::SAO sao = qv::CreateSAOFromAssets("core", bgfx::BackbufferRatio::Equal);
	ASSERT_TRUE(qv::IsValid(hiz) && qv::IsValid(ssgi) && qv::IsValid(ssr) && qv::IsValid(taa) &&
	            qv::IsValid(downsample) && qv::IsValid(upsample) && qv::IsValid(accumulation) && qv::IsValid(dof) &&
	            qv::IsValid(motion_blur) && qv::IsValid(sao));
	const qv::Mat44 projection = qv::ComputePerspectiveProjectionMatrix(0.5f, 50.f, 2.f, {1.5f, 1.f});

	// One pass to record and what it should leave behind. The position of a pair in samplers is
	// the stage it is expected at, so the order of that list matters.
	struct Case {
		std::string name;
		std::function<void(uint16_t &)> record;
		bgfx::ProgramHandle program;
		bgfx::FrameBufferHandle target;
		std::vector<std::pair<std::string, const qv::Texture *>> samplers;
	};
	const std::vector<Case> cases = {
	    {"SSGI",
	     [&](uint16_t &v) {
		     // The arguments and the stages differ in order: t3 is passed before t4, yet u_noise
		     // at stage 3 gets t4 and u_probe at stage 4 gets t3. SSR does the same.
		     qv::ComputeSSGI(v, rect, bgfx::BackbufferRatio::Equal, t0, t1, t2, t3, t4, hiz, target, ssgi);
	     },
	     ssgi.program,
	     target,
	     {{"u_color", &t0}, {"u_attr0", &t1}, {"u_attr1", &t2}, {"u_noise", &t4}, {"u_probe", &t3},
	      {"u_depthTex", &hiz.pyramid}}},
	    {"SSR",
	     [&](uint16_t &v) {
		     qv::ComputeSSR(v, rect, bgfx::BackbufferRatio::Equal, t0, t1, t2, t3, t4, hiz, target, ssr);
	     },
	     ssr.program,
	     target,
	     {{"u_color", &t0}, {"u_attr0", &t1}, {"u_attr1", &t2}, {"u_noise", &t4}, {"u_probe", &t3},
	      {"u_hiz", &hiz.pyramid}}},
	    {"TAA",
	     [&](uint16_t &v) { qv::ApplyTAA(v, rect, t0, t1, t2, t3, target, taa); },
	     taa.program,
	     target,
	     {{"u_color", &t0}, {"u_prv_color", &t1}, {"u_attr0", &t2}, {"u_attr1", &t3}}},
	    {"Downsample",
	     [&](uint16_t &v) { qv::ComputeDownsample(v, rect, t0, t1, t2, downsample); },
	     downsample.program,
	     downsample.framebuffer,
	     {{"u_color", &t0}, {"u_attr0", &t1}, {"u_depth", &t2}}},
	    {"Upsample",
	     [&](uint16_t &v) { qv::ComputeUpsample(v, rect, t0, t1, t2, target, upsample); },
	     upsample.program,
	     target,
	     {{"u_input", &t0}, {"u_attr_lo", &t1}, {"u_attr_hi", &t2}}},
	    {"Temporal accumulation",
	     [&](uint16_t &v) { qv::ComputeTemporalAccumulation(v, rect, t0, t1, t2, target, accumulation); },
	     accumulation.program,
	     target,
	     {{"u_current", &t0}, {"u_previous", &t1}, {"u_attr1", &t2}}},
	    {"DoF",
	     [&](uint16_t &v) { qv::ApplyDof(v, rect, bgfx::BackbufferRatio::Half, t0, t1, target, dof, 12.f, 3.f); },
	     dof.program,
	     target,
	     {{"u_color", &t0}, {"u_attr0", &t1}}},
	    {"Motion Blur",
	     [&](uint16_t &v) { qv::ApplyMotionBlur(v, rect, t0, t1, t2, t3, target, motion_blur); },
	     motion_blur.program,
	     target,
	     {{"u_color", &t0}, {"u_attr0", &t1}, {"u_attr1", &t2}, {"u_noise", &t3}}},
	    {"SAO compute",
	     [&](uint16_t &v) { qv::ComputeSAO(v, rect, t0, t1, t2, target, sao, projection, 0.05f, 2.f, 12, 9.f); },
	     sao.prg_compute,
	     sao.fb0,
	     {{"u_attr0", &t0}, {"u_attr1", &t1}, {"u_noise", &t2}}},
	};
	// All nine passes share this projection and an identity view, so the expected matrices are
	// built once.
	const std::array<float, 16> pixels = qv::to_bgfx(qv::Compute2DProjectionMatrix(0, 100, 1, 1, false));
	const std::array<float, 16> identity = qv::to_bgfx(qv::Mat44::Identity);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Each case gets a frame of its own, so view 40 can be reused and holds nothing but the
		// pass under test.
		uint16_t view = 40;
		c.record(view);
		EXPECT_EQ(view, 41);
		bgfx::frame();
		const qv::kit::View *v = recorded_view(40);
		ASSERT_NE(v, nullptr);
		EXPECT_EQ(v->name, c.name);
		EXPECT_EQ((std::array<int, 4>{v->rect.x, v->rect.y, v->rect.width, v->rect.height}),
		          (std::array<int, 4>{2, 3, 5, 5}));
		// Downsample and SAO compute draw into a frame buffer the effect owns; the other passes
		// draw into the one the caller gave.
		EXPECT_EQ(v->frame_buffer.idx, c.target.idx);
		EXPECT_EQ(std::vector<float>(v->view, v->view + 16), std::vector<float>(identity.begin(), identity.end()));
		EXPECT_EQ(std::vector<float>(v->proj, v->proj + 16), std::vector<float>(pixels.begin(), pixels.end()));
		EXPECT_EQ(v->clear_flags, 0);
		EXPECT_EQ(v->clear_rgba, 0u);
		EXPECT_EQ(v->clear_depth, 1.f);
		const RecordedDraw *d = draw_of(40);
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(d->program.idx, c.program.idx);
		EXPECT_EQ(d->state, BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A | BGFX_STATE_DEPTH_TEST_ALWAYS);
		EXPECT_EQ(d->depth, 0u);
		ASSERT_EQ(d->streams.size(), 1u);
		EXPECT_EQ(d->streams[0].num, 4u);
		ASSERT_EQ(d->textures.size(), c.samplers.size());
		// Walks the stages in order: the recorded list must have no gaps and no extra sampler,
		// which the size check before it makes sure of.
		for (size_t stage = 0; stage < c.samplers.size(); ++stage) {
			EXPECT_EQ(d->textures[stage].stage, stage);
			EXPECT_EQ(d->textures[stage].sampler_name, c.samplers[stage].first);
			EXPECT_EQ(d->textures[stage].texture.idx, c.samplers[stage].second->handle.idx);
			EXPECT_EQ(d->textures[stage].flags, uint32_t(c.samplers[stage].second->flags)) << stage;
		}
	}

	// SAO's values: the radius, the pixels per unit, the bias, the count; the projection's inverse scales.
	uint16_t view = 0;
	qv::ComputeSAO(view, {0, 0, 64, 48}, t0, t1, t2, target, sao, projection, 0.05f, 2.f, 12, 9.f);
	bgfx::frame();
	const std::vector<float> params = UniformValues(draw_of(0)->uniforms, "u_params");
	ASSERT_EQ(params.size(), 8u);
	// The second value depends on the view's height, 48, and not on its width, 64; a square rect
	// could not tell the two apart. Only the first of the two vec4s is compared.
	EXPECT_EQ(std::vector<float>(params.begin(), params.begin() + 4),
	          (std::vector<float>{2.f, 48.f / (4.f * projection.m[1][1]), 0.05f, 12.f}));
	// The reciprocals of the two projection scales, then the two depth terms of the matrix as they
	// are.
	EXPECT_EQ(UniformValues(draw_of(0)->uniforms, "u_projection_infos"),
	          (std::vector<float>{1.f / projection.m[0][0], 1.f / projection.m[1][1], projection.m[2][2],
	                              projection.m[2][3]}));
	EXPECT_EQ(UniformValues(draw_of(0)->uniforms, "u_params").size(), 8u);
	EXPECT_EQ(UniformValues(draw_of(0)->uniforms, "u_params")[0], 2.f);

	// What the caller set just before reaches the pass's one draw.
	view = 0;
	// Has to come right before the pass: bgfx gives pending uniforms to the next submit. A count
	// of 3 means three vec4s, so 12 floats are expected on the draw.
	qv::SetUniforms({qv::MakeUniformSetValue("uAAAParams", qv::Vec4(1, 2, 0.1f, 4), 3)}, {});
	qv::ApplyTAA(view, rect, t0, t1, t2, t3, target, taa);
	bgfx::frame();
	EXPECT_EQ(UniformValues(draw_of(0)->uniforms, "uAAAParams").size(), 12u);

	qv::DestroyHiZ(hiz);
	qv::DestroySSGI(ssgi);
	qv::DestroySSR(ssr);
	qv::DestroyTAA(taa);
	qv::DestroyDownsample(downsample);
	qv::DestroyUpsample(upsample);
	qv::DestroyTemporalAccumulation(accumulation);
	qv::DestroyDof(dof);
	qv::DestroyMotionBlur(motion_blur);
	qv::DestroySAO(sao);
}

TEST_F(PostprocessRecording, DownsampleOwnsItsThreeHalfSizeTargets) {
	qv::Downsample downsample = qv::CreateDownsampleFromAssets("core", factory);
	ASSERT_TRUE(qv::IsValid(downsample));
	EXPECT_EQ(qv::kit::GetDebugName(downsample.framebuffer), "Downsample FB");
	// Holds a reference into the downsample struct, so the entries mean something only until
	// DestroyDownsample resets it.
	struct Want {
		const qv::Texture &texture;
		bgfx::TextureFormat::Enum format;
		const char *name;
	};
	// The order is that of the frame buffer's attachments; the loop uses the index for both.
	const Want wants[] = {{downsample.color, bgfx::TextureFormat::RGBA32F, "color.downsampled"},
	                      {downsample.attr0, bgfx::TextureFormat::RGBA16F, "attr0.downsampled"},
	                      {downsample.depth, bgfx::TextureFormat::R32F, "depth.downsampled"}};
	for (int i = 0; i < 3; ++i) {
		const Want &w = wants[i];
		SCOPED_TRACE(w.name);
		const auto facts = qv::kit::GetTextureFacts(w.texture.handle);
		ASSERT_TRUE(facts);
		EXPECT_EQ(facts->format, w.format);
		EXPECT_EQ(facts->flags, 0x100000054aull);
		EXPECT_EQ(w.texture.flags, 0x100000054aull);
		EXPECT_EQ((std::array<int, 3>{facts->width, facts->height, facts->mips}), (std::array<int, 3>{960, 540, 1}));
		EXPECT_EQ(qv::kit::GetDebugName(w.texture.handle), w.name);
		EXPECT_EQ(bgfx::getTexture(downsample.framebuffer, uint8_t(i)).idx, w.texture.handle.idx);
	}
	// Counted on both sides of the destroy, so the three textures and the frame buffer must each
	// be released, and only once.
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	qv::DestroyDownsample(downsample);
	const qv::kit::LiveCounts after = qv::kit::GetLiveCounts();
	EXPECT_EQ(before.textures - after.textures, 3u);
	EXPECT_EQ(before.frame_buffers - after.frame_buffers, 1u);
	EXPECT_FALSE(qv::IsValid(downsample));
	qv::DestroyDownsample(downsample);
}

// A creator that meets a missing program gives every handle back: the kit's counts are where they were.
TEST_F(PostprocessRecording, AMissingProgramLeavesNothingBehind) {
	const std::string missing = "core/nowhere";
	// The callback creates the effect and reports whether it is valid. Nothing here destroys the
	// result, so the counts can match only if the creator itself released what it had made before
	// it failed.
	struct Case {
		std::string name;
		std::function<bool()> create_destroy_valid;
		std::vector<std::string> warnings; // the creator's own, after the loader's
	};
	// SAO is left out because it behaves differently: it keeps its frame buffer when its program
	// is missing, as its own test below shows.
	const std::vector<Case> cases = {
	    {"HiZ", [&] { qv::HiZ p = qv::CreateHiZFromAssets(missing.c_str(), factory, bgfx::BackbufferRatio::Half);
	                  return qv::IsValid(p); }, {}},
	    {"SSGI", [&] { return qv::IsValid(qv::CreateSSGIFromAssets(missing.c_str())); }, {}},
	    {"SSR", [&] { return qv::IsValid(qv::CreateSSRFromAssets(missing.c_str())); }, {}},
	    {"TAA", [&] { return qv::IsValid(qv::CreateTAAFromAssets(missing.c_str())); }, {}},
	    {"Downsample", [&] { return qv::IsValid(qv::CreateDownsampleFromAssets(missing.c_str(), factory)); }, {}},
	    {"Upsample", [&] { return qv::IsValid(qv::CreateUpsampleFromAssets(missing.c_str())); }, {}},
	    {"TemporalAccumulation",
	     [&] { return qv::IsValid(qv::CreateTemporalAccumulationFromAssets(missing.c_str())); }, {}},
	    {"AAABlur", [&] { return qv::IsValid(qv::CreateAAABlurFromAssets(missing.c_str())); }, {}},
	    {"MotionBlur", [&] { return qv::IsValid(qv::CreateMotionBlurFromAssets(missing.c_str())); }, {}},
	    {"Dof", [&] { return qv::IsValid(qv::CreateDofFromAssets(missing.c_str())); },
	     {"failed to load depth of field programs."}},
	    {"Bloom",
	     [&] { return qv::IsValid(qv::CreateBloomFromAssets(missing.c_str(), factory, bgfx::BackbufferRatio::Equal)); },
	     {"failed to load bloom programs."}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Drops what earlier cases logged, so the list read at the end of this round belongs to
		// this case.
		TakeWarnings();
		const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
		EXPECT_FALSE(c.create_destroy_valid());
		bgfx::frame();
		const qv::kit::LiveCounts after = qv::kit::GetLiveCounts();
		EXPECT_EQ(after.textures, before.textures);
		EXPECT_EQ(after.frame_buffers, before.frame_buffers);
		EXPECT_EQ(after.uniforms, before.uniforms);
		EXPECT_EQ(after.programs, before.programs);
		EXPECT_EQ(after.shaders, before.shaders);
		const std::vector<std::string> warnings = TakeWarnings();
		ASSERT_FALSE(warnings.empty()); // the program loader's
		if (!c.warnings.empty()) {
			// Only the last entry is compared: the loader complains first, as often as it likes,
			// and the creator's own message closes the list.
			EXPECT_EQ(warnings.back(), c.warnings.back());
		}
	}
}

TEST_F(PostprocessRecording, ATAAIsValidOnlyWithItsProgram) {
	qv::TAA taa = qv::CreateTAAFromAssets("core");
	ASSERT_TRUE(qv::IsValid(taa));
	// Copies the handles, not what they stand for. Only taa is destroyed later; destroying the
	// copy too would release the same uniforms twice.
	qv::TAA without = taa;
	without.program = BGFX_INVALID_HANDLE;
	EXPECT_FALSE(qv::IsValid(without));
	qv::DestroyTAA(taa);
	EXPECT_FALSE(qv::IsValid(taa));
	qv::DestroyTAA(taa); // nothing left to release
}

TEST_F(PostprocessRecording, SAOKeepsWhatItMadeAndDrawsWithoutItsBlur) {
	// Taken before either SAO exists, so the comparison at the end covers both the good one and
	// the failed one.
	const qv::kit::LiveCounts start = qv::kit::GetLiveCounts();
	qv::SAO sao = qv::CreateSAOFromAssets("core", bgfx::BackbufferRatio::Half);
	ASSERT_TRUE(qv::IsValid(sao));
	EXPECT_EQ(sao.ratio, bgfx::BackbufferRatio::Half);
	EXPECT_TRUE(bgfx::isValid(sao.fb1) && bgfx::isValid(sao.prg_blur) && bgfx::isValid(sao.u_input));
	// This uniform is never created, and a valid SAO does not need it.
	EXPECT_FALSE(bgfx::isValid(sao.u_reserved));
	const auto facts = qv::kit::GetTextureFacts(bgfx::getTexture(sao.fb0, 0));
	ASSERT_TRUE(facts);
	EXPECT_EQ(facts->format, bgfx::TextureFormat::R8);
	EXPECT_EQ(facts->flags, 0x100000000aull);
	// SAO takes no factory, so its targets follow the back buffer: half of kWidth here.
	EXPECT_EQ(facts->width, kWidth / 2);

	// Without its compute program it cannot draw, and says so; nothing is logged of its own.
	TakeWarnings();
	qv::SAO missing = qv::CreateSAOFromAssets("core/nowhere", bgfx::BackbufferRatio::Equal);
	EXPECT_FALSE(qv::IsValid(missing));
	// Unlike the other creators, this one does not clean up after a missing program. A caller has
	// to call DestroySAO even when IsValid says no, or the frame buffer stays behind.
	EXPECT_TRUE(bgfx::isValid(missing.fb0));
	qv::DestroySAO(missing);
	qv::DestroySAO(missing);
	qv::DestroySAO(sao);
	EXPECT_FALSE(qv::IsValid(sao));
	bgfx::frame();
	const qv::kit::LiveCounts end = qv::kit::GetLiveCounts();
	EXPECT_EQ(end.uniforms, start.uniforms);
	EXPECT_EQ(end.frame_buffers, start.frame_buffers);
	EXPECT_EQ(end.textures, start.textures);
	EXPECT_EQ(end.programs, start.programs);
}

TEST_F(PostprocessRecording, DofUniformsAreReleasedWhenItsProgramIsMissing) {
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	TakeWarnings();
	qv::Dof dof = qv::CreateDofFromAssets("core/nowhere");
	EXPECT_FALSE(qv::IsValid(dof));
	// The handles must be reset as well as released; stale ones would look valid and could be
	// destroyed again.
	EXPECT_FALSE(bgfx::isValid(dof.u_color) || bgfx::isValid(dof.u_attr0) || bgfx::isValid(dof.u_params));
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, before.uniforms);
	const std::vector<std::string> warnings = TakeWarnings();
	ASSERT_FALSE(warnings.empty());
	EXPECT_EQ(warnings.back(), "failed to load depth of field programs.");

	qv::Dof good = qv::CreateDofFromAssets("core");
	ASSERT_TRUE(qv::IsValid(good));
	uint16_t view = 5;
	// The invalid frame buffer handle stands for the back buffer. The last two arguments should
	// arrive, in that order, as the first two components of u_params.
	qv::ApplyDof(view, {0, 0, 8, 8}, bgfx::BackbufferRatio::Equal, texture(), texture(), BGFX_INVALID_HANDLE, good, 7.f,
	             2.f);
	bgfx::frame();
	const std::vector<float> params = UniformValues(draw_of(5)->uniforms, "u_params");
	ASSERT_EQ(params.size(), 4u);
	EXPECT_EQ(params[0], 7.f);
	EXPECT_EQ(params[1], 2.f);
	qv::DestroyDof(good);
}

TEST_F(PostprocessRecording, WithoutRoomForItsQuadAPassKeepsItsViewAndDropsWhatWasPending) {
	qv::TAA taa = qv::CreateTAAFromAssets("core");
	ASSERT_TRUE(qv::IsValid(taa));
	const qv::Texture t = texture();
	bgfx::VertexLayout layout;
	layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
	bgfx::TransientVertexBuffer all;
	// Takes every vertex the transient buffer still has this frame, so the pass finds no room for
	// the four of its quad. The assertion after it confirms that the buffer is used up.
	bgfx::allocTransientVertexBuffer(&all, bgfx::getAvailTransientVertexBuffer(UINT32_MAX, layout), layout);
	ASSERT_EQ(bgfx::getAvailTransientVertexBuffer(4, layout), 0u);

	// Left pending on purpose: with no draw from the pass to take it, this uniform would otherwise
	// go to whatever is submitted next.
	qv::SetUniforms({qv::MakeUniformSetValue("uAAAParams", qv::Vec4(1, 2, 3, 4), 3)}, {});
	uint16_t view = 4;
	qv::ApplyTAA(view, {0, 0, 8, 8}, t, t, t, t, BGFX_INVALID_HANDLE, taa);
	// The view number is used up even though nothing was drawn, so the numbering of later passes
	// does not depend on whether a quad fitted.
	EXPECT_EQ(view, 5);
	// The next draw gets nothing of what the pass was given.
	bgfx::submit(6, taa.program);
	bgfx::frame();
	// The single draw is the bare submit to view 6, which proves that the pass submitted nothing
	// to view 4.
	ASSERT_EQ(last().draws.size(), 1u);
	EXPECT_EQ(last().draws[0].view, 6);
	// Both the caller's uniform and the samplers set by the pass must have been discarded. Had the
	// pass simply returned early, they would turn up on this draw.
	EXPECT_TRUE(last().draws[0].uniforms.empty());
	EXPECT_TRUE(last().draws[0].textures.empty());
	qv::DestroyTAA(taa);
}

} // namespace
