// The passes' and effects' shaders on OpenGL: what each does to small images made here.
#include <algorithm>
#include <cmath>
#include <random>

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
#include "engine/render/program.h"
#include "engine/render/uniform_set.h"
#include "foundation/math/projection.h"
#include "postprocess_fixture.h"

namespace {

// Runs the effects on inputs with a predictable outcome and checks the pixels that come back. A
// test builds its images on the CPU or draws a small scene, runs an effect into a target, then
// runs frames until the texels have been copied to memory, and compares them with values worked
// out here or with bounds. View ids decide the order of work inside a frame, so inputs drawn or
// blitted in the same frame take a lower id than the effect. The fixture's lists own the textures
// and frame buffers put in them until TearDown, while each test destroys its own effect objects.
constexpr float kEmpty = 1e30f;

// Decodes an IEEE 754 half: one sign bit, five exponent bits, ten mantissa bits. For example
// 0x5640 has exponent 21 and mantissa 576, so it is (1024 + 576) * 2^(21 - 25) = 100.
float HalfToFloat(uint16_t h) {
	const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
	const float sign = (h & 0x8000) ? -1.f : 1.f;
	// Exponent 0 holds zero and the subnormals, which have no implied leading bit: the mantissa
	// simply counts steps of 2^-24.
	if (exponent == 0)
		return sign * std::ldexp(float(mantissa), -24);
	if (exponent == 31)
		return mantissa ? NAN : sign * INFINITY;
	// 0x400 puts back the implied leading bit. The 25 is the exponent bias of 15 plus the 10
	// mantissa bits that are read here as an integer.
	return sign * std::ldexp(float(mantissa | 0x400), exponent - 25);
}

class PostprocessPixels : public PostprocessTest {
protected:
	// GTEST_SKIP returns from SetUp and the test body does not run. Mount comes after it, so a
	// skipped test leaves mounted false and TearDown has no assets folder to remove.
	void SetUp() override {
		PostprocessTest::SetUp();
		if (!StartOpenGL())
			GTEST_SKIP() << "the kit has no OpenGL back end here";
		Mount();
	}

	void TearDown() override {
		// The streamed message is evaluated only when the check fails, so front() is not called on
		// an empty list. The check comes before the base TearDown, which destroys the resources.
		EXPECT_TRUE(kit_warnings.lines.empty()) << kit_warnings.lines.front();
		PostprocessTest::TearDown();
	}

	// The values the forward pipeline would give the passes, on the next submit.
	static void SetPipelineValues(const qv::Mat44 &projection, float weight, float motion, float rays,
	                              float distance) {
		const qv::Mat44 &m = projection;
		// The first value packs the projection's inverse x and y scales with its two depth terms.
		// The inverse view is the identity because the scenes here are seen from the origin, so
		// view space and world space are the same.
		qv::SetUniforms({qv::MakeUniformSetValue("uProjection",
		                                         qv::Vec4(1.f / m.m[0][0], 1.f / m.m[1][1], m.m[2][2], m.m[2][3])),
		                 qv::MakeUniformSetValue("uMainProjection", m),
		                 qv::MakeUniformSetValue("uMainInvView", qv::Mat44::Identity),
		                 qv::MakeUniformSetValue("uAmbientColor", qv::Vec4(0.1f, 0.1f, 0.1f, 1.f)),
		                 AAAParams(weight, motion, rays, distance)},
		                {});
	}

	static qv::UniformSetValue AAAParams(float weight, float motion, float rays = 0, float distance = 0) {
		// The value is an array of three vectors. The count of 3 declares that, and the twelve
		// floats assigned next fill it: weight and motion end the first vector, rays and distance
		// end the second, and the third is zero.
		qv::UniformSetValue v = qv::MakeUniformSetValue("uAAAParams", qv::Vec4(1, 1, weight, motion), 3);
		v.value = {1, 1, weight, motion, 1, 1, rays, distance, 0, 0, 0, 0};
		return v;
	}

	// A factory whose textures can be read back.
	static qv::RenderBufferResourceFactory Readable(uint16_t width, uint16_t height) {
		qv::RenderBufferResourceFactory f = qv::RenderBufferResourceFactory::Custom(width, height);
		// Copied before f.texture2d is replaced, and captured by value. The new function can then
		// call the one it replaces rather than itself, and it stays usable after this function has
		// returned.
		const auto plain = f.texture2d;
		f.texture2d = [plain](bgfx::BackbufferRatio::Enum ratio, bool mips, uint16_t layers,
		                      bgfx::TextureFormat::Enum format, uint64_t flags) {
			return plain(ratio, mips, layers, format, flags | BGFX_TEXTURE_READ_BACK);
		};
		return f;
	}

	KitWarnings kit_warnings;
};

// Works out the pyramid on the CPU and compares it exactly with the one ComputeHiZ makes. The
// 45x27 case has odd sizes on several levels and is checked on each level; the half-ratio case at
// 1280x720 is checked on its last level only, which depends on all the levels before it.
TEST_F(PostprocessPixels, HiZLevelsHoldTheRangeOfTheirBlocks) {
	const bgfx::ProgramHandle copy_mip =
	    qv::LoadComputeProgramFromFile((std::string(QV_RENDER_TEST_SHADERS) + "/copy_mip.sc").c_str(), false);
	ASSERT_TRUE(bgfx::isValid(copy_mip));

	struct Case {
		bgfx::BackbufferRatio::Enum ratio;
		int size_x, size_y; // the full-size target
		int depth_x, depth_y;
		bool every_level;
	};
	const Case cases[] = {{bgfx::BackbufferRatio::Equal, 45, 27, 45, 27, true},
	                      {bgfx::BackbufferRatio::Half, 1280, 720, 640, 360, false}};
	// A fixed seed gives the same image on each run, so a failure can be repeated.
	std::mt19937 random(7);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.size_x);
		std::vector<Texel> attr0(size_t(c.depth_x) * c.depth_y);
		// About one texel in five gets depth 0, which stands for nothing drawn. The others range
		// from 1 to 100.9.
		for (Texel &t : attr0)
			t = {0, 0, 1, random() % 5 == 0 ? 0.f : 1.f + float(random() % 1000) / 10.f};
		const qv::Texture depth = MakeTexture(c.depth_x, c.depth_y, attr0);
		qv::HiZ hiz = qv::CreateHiZFromAssets("core", qv::RenderBufferResourceFactory::Custom(uint16_t(c.size_x),
		                                                                                          uint16_t(c.size_y)),
		                                      c.ratio);
		ASSERT_TRUE(qv::IsValid(hiz));
		uint16_t view = 0;
		const float thickness = 0.5f;
		qv::ComputeHiZ(view, {c.size_x, c.size_y}, {0, 0, c.depth_x, c.depth_y}, qv::Mat44::Identity, thickness, depth,
		               hiz);

		// The expected pyramid, level by level.
		std::vector<std::vector<std::array<float, 2>>> levels(1);
		std::vector<std::array<int, 2>> sizes = {{c.depth_x, c.depth_y}};
		// Each texel starts as a range from its depth to its depth plus the thickness, so a depth
		// of 10 gives {10, 10.5}. An empty texel gets kEmpty at both ends, which keeps it from
		// winning a minimum over a drawn one.
		for (const Texel &t : attr0)
			levels[0].push_back(t.a == 0 ? std::array<float, 2>{kEmpty, kEmpty} : std::array<float, 2>{t.a, t.a + thickness});
		for (int i = 1; i < hiz.info.numMips; ++i) {
			// Taken by value, since sizes grows at the end of this loop and a reference into it
			// could be left dangling.
			const auto [sw, sh] = sizes.back();
			const int w = std::max(1, sw / 2), h = std::max(1, sh / 2);
			std::vector<std::array<float, 2>> level;
			for (int y = 0; y < h; ++y)
				for (int x = 0; x < w; ++x) {
					// The inverted start makes the first texel set both ends. A block with an
					// empty texel in it ends up with kEmpty as its maximum, while its minimum is
					// still the nearest drawn depth.
					std::array<float, 2> r = {INFINITY, -INFINITY};
					// The last column and row take in whatever halving leaves over. With 45
					// columns going to 22, column 21 covers source columns 42 to 44, so column 44
					// is not lost. When the source is one texel wide, the same rule stops the
					// block at 1 instead of reading past the row.
					const int ex = x == w - 1 ? sw : 2 * x + 2, ey = y == h - 1 ? sh : 2 * y + 2;
					for (int yy = 2 * y; yy < ey; ++yy)
						for (int xx = 2 * x; xx < ex; ++xx) {
							const auto &s = levels.back()[size_t(yy) * sw + xx];
							r = {std::min(r[0], s[0]), std::max(r[1], s[1])};
						}
					level.push_back(r);
				}
			levels.push_back(level);
			sizes.push_back({w, h});
		}

		// Each level copied out by a test compute program.
		std::vector<qv::Texture> copies;
		std::vector<std::vector<Texel>> read(levels.size());
		std::vector<uint32_t> ready;
		for (size_t i = 0; i < levels.size(); ++i) {
			// A level passed over here keeps an empty read buffer, which is how the check below
			// knows to pass over it too. The last level is always copied, so ready has at least
			// one entry.
			if (!c.every_level && i + 1 < levels.size())
				continue;
			const auto [w, h] = sizes[i];
			const uint64_t flags = BGFX_TEXTURE_COMPUTE_WRITE | BGFX_TEXTURE_READ_BACK | kPointClamp;
			const bgfx::TextureHandle t =
			    bgfx::createTexture2D(uint16_t(w), uint16_t(h), false, 1, bgfx::TextureFormat::RGBA32F, flags);
			textures.push_back(t);
			bgfx::setImage(0, hiz.pyramid.handle, uint8_t(i), bgfx::Access::Read);
			bgfx::setImage(1, t, 0, bgfx::Access::Write);
			// The group count is rounded up in units of 16 so that the edges are covered: 45
			// columns give 60 / 16 = 3 groups. Each copy has a view of its own, and bgfx runs
			// views in ascending order.
			bgfx::dispatch(view++, copy_mip, uint32_t(w + 15) / 16, uint32_t(h + 15) / 16, 1);
			// bgfx fills this buffer some frames after readTexture is called, so it must not be
			// resized or freed before the wait below. The -1 fill cannot match an expected value,
			// so a read that does not arrive shows up as wrong texels.
			read[i].assign(size_t(w) * h, Texel{-1, -1, -1, -1});
			ready.push_back(bgfx::readTexture(t, read[i].data()));
		}
		// Waits for the latest of the reads. The limit of 8 frames turns a read that never
		// completes into a failed comparison instead of a hang.
		for (int f = 0; f < 8 && bgfx::frame() < *std::max_element(ready.begin(), ready.end()); ++f) {
		}
		for (size_t i = 0; i < levels.size(); ++i) {
			if (read[i].empty())
				continue;
			// Mismatches are counted so that a broken level gives one message and not one per
			// texel. The comparison is exact because minimum and maximum only pick values and do
			// not round.
			int wrong = 0;
			for (size_t k = 0; k < levels[i].size(); ++k)
				wrong += read[i][k].r != levels[i][k][0] || read[i][k].g != levels[i][k][1];
			EXPECT_EQ(wrong, 0) << "level " << i << " of " << sizes[i][0] << "x" << sizes[i][1];
		}
		qv::DestroyHiZ(hiz);
	}
	bgfx::destroy(copy_mip);
}

// Gives each texel its own value, so the output shows which inputs it came from. Colour must be
// the mean of a 2x2 block, while attributes and depth must be copied from one texel, since
// averaging depths across an edge would make up a surface that is not there.
TEST_F(PostprocessPixels, DownsampleAveragesColourAndKeepsTheFirstTexelOfAttributes) {
	constexpr int kSize = 8;
	std::vector<Texel> color, attr0, depth;
	for (int i = 0; i < kSize * kSize; ++i) {
		color.push_back({float(i), float(i % 7), 1.f, 0.5f});
		attr0.push_back({0.f, 1.f, 0.f, float(100 + i)});
		depth.push_back({float(i) / 64.f, 0, 0, 0});
	}
	qv::Downsample pass = qv::CreateDownsampleFromAssets("core", Readable(kSize, kSize));
	ASSERT_TRUE(qv::IsValid(pass));
	uint16_t view = 0;
	qv::ComputeDownsample(view, {0, 0, kSize / 2, kSize / 2}, MakeTexture(kSize, kSize, color),
	                      MakeTexture(kSize, kSize, attr0), MakeTexture(kSize, kSize, depth), pass);
	const std::vector<Texel> out_color = Read(pass.color.handle, kSize / 2, kSize / 2);
	// This target holds four half floats per texel, so 4 * 4 texels need 64 entries, which is
	// kSize * kSize. Depth has a single float per texel and needs a quarter of that.
	std::vector<uint16_t> out_attr0(kSize * kSize, 0);
	std::vector<float> out_depth(kSize * kSize / 4, -1);
	// Both reads are pending at once, so the wait is for the later of their two frame numbers.
	const uint32_t ready = std::max(bgfx::readTexture(pass.attr0.handle, out_attr0.data()),
	                                bgfx::readTexture(pass.depth.handle, out_depth.data()));
	for (int f = 0; f < 8 && bgfx::frame() < ready; ++f) {
	}
	for (int y = 0; y < kSize / 2; ++y)
		for (int x = 0; x < kSize / 2; ++x) {
			SCOPED_TRACE(testing::Message() << x << ", " << y);
			// The index of the block's texel with the lowest row and column. For x = 1, y = 1 it
			// is 2 * 8 + 2 = 18: the red mean is (18 + 19 + 26 + 27) / 4 = 22.5, the attribute
			// alpha is 118 and the depth is 18 / 64.
			const int first = 2 * y * kSize + 2 * x;
			float r = 0, g = 0;
			for (int k : {first, first + 1, first + kSize, first + kSize + 1})
				r += color[size_t(k)].r / 4, g += color[size_t(k)].g / 4;
			const Texel &c = out_color[size_t(y * kSize / 2 + x)];
			EXPECT_FLOAT_EQ(c.r, r);
			EXPECT_FLOAT_EQ(c.g, g);
			EXPECT_FLOAT_EQ(c.b, 1.f);
			EXPECT_EQ(HalfToFloat(out_attr0[size_t(y * kSize / 2 + x) * 4 + 3]), float(100 + first));
			EXPECT_EQ(HalfToFloat(out_attr0[size_t(y * kSize / 2 + x) * 4 + 1]), 1.f);
			EXPECT_FLOAT_EQ(out_depth[size_t(y * kSize / 2 + x)], float(first) / 64.f);
		}
	qv::DestroyDownsample(pass);
}

TEST_F(PostprocessPixels, UpsampleTakesTheNeighbourOnItsOwnSideOfADepthStep) {
	// Full size 8x4 with a depth step between columns 4 and 5; the half-size image is red up to its column 2
	// (full columns 4 and 5), green after.
	constexpr int kW = 8, kH = 4;
	std::vector<Texel> hi, lo, input;
	for (int y = 0; y < kH; ++y)
		for (int x = 0; x < kW; ++x)
			hi.push_back({0, 0, 1, x <= 4 ? 10.f : 30.f});
	for (int y = 0; y < kH / 2; ++y)
		for (int x = 0; x < kW / 2; ++x) {
			lo.push_back({0, 0, 1, x <= 2 ? 10.f : 30.f});
			input.push_back(x <= 2 ? Texel{1, 0, 0, 1} : Texel{0, 1, 0, 1});
		}
	qv::Upsample pass = qv::CreateUpsampleFromAssets("core");
	ASSERT_TRUE(qv::IsValid(pass));
	qv::Texture out;
	const bgfx::FrameBufferHandle target = MakeTarget(kW, kH, &out);
	uint16_t view = 0;
	qv::ComputeUpsample(view, {0, 0, kW, kH}, MakeTexture(kW / 2, kH / 2, input), MakeTexture(kW / 2, kH / 2, lo),
	                    MakeTexture(kW, kH, hi), target, pass);
	const std::vector<Texel> texels = Read(out.handle, kW, kH);
	for (int y = 0; y < kH; ++y)
		for (int x = 0; x < kW; ++x) {
			const Texel &t = texels[size_t(y * kW + x)];
			// Full column 5 lies over half column 2, which is red at depth 10, but its own depth
			// is 30, so it has to take green from half column 3. The exact comparison also rules
			// out a blend of the two colours.
			if (x <= 4)
				EXPECT_TRUE(t.r == 1 && t.g == 0) << x << ", " << y;
			else
				EXPECT_TRUE(t.r == 0 && t.g == 1) << x << ", " << y;
		}
	qv::DestroyUpsample(pass);
}

// A frame buffer whose colour can be filled by a blit and read back.
bgfx::FrameBufferHandle MakeFilledTarget(int width, int height, const qv::Texture &fill,
                                         qv::Texture &texture, uint16_t blit_view) {
	const uint64_t flags = BGFX_TEXTURE_RT | BGFX_TEXTURE_READ_BACK | BGFX_TEXTURE_BLIT_DST | kPointClamp;
	const bgfx::TextureHandle t =
	    bgfx::createTexture2D(uint16_t(width), uint16_t(height), false, 1, bgfx::TextureFormat::RGBA32F, flags);
	texture = {flags, t};
	// The copy happens in blit_view, so the passes that use the target need a higher view id in
	// the same frame. The touch makes bgfx process the view although nothing is drawn in it.
	bgfx::blit(blit_view, t, 0, 0, fill.handle);
	bgfx::touch(blit_view);
	// The last argument hands the texture to the frame buffer. The caller should list only the
	// frame buffer for TearDown, as the texture goes with it and would otherwise be destroyed
	// twice.
	return bgfx::createFrameBuffer(1, &t, true);
}

TEST_F(PostprocessPixels, AAABlurSpreadsSevenPixelsOnAPlaneAndStopsAtADepthStep) {
	constexpr int kSize = 32;
	// Two bright pixels on black, both in row 10. The one at column 10 measures the reach on a
	// flat plane, and the one at column 26 sits near the depth step at column 28, well within the
	// reach of the blur.
	std::vector<Texel> image(kSize * kSize, Texel{0, 0, 0, 1}), attr0;
	image[10 * kSize + 10] = {100, 100, 100, 1};
	image[10 * kSize + 26] = {100, 100, 100, 1}; // two columns short of the step
	for (int y = 0; y < kSize; ++y)
		for (int x = 0; x < kSize; ++x)
			attr0.push_back({0, 0, 1, x < 28 ? 10.f : 50.f});
	qv::AAABlur pass = qv::CreateAAABlurFromAssets("core");
	ASSERT_TRUE(qv::IsValid(pass));
	qv::Texture a_texture, b_texture;
	const bgfx::FrameBufferHandle a = MakeFilledTarget(kSize, kSize, MakeTexture(kSize, kSize, image), a_texture, 0);
	const bgfx::FrameBufferHandle b = MakeTarget(kSize, kSize, &b_texture);
	frame_buffers.push_back(a);
	uint16_t view = 1;
	// Target a is both the input and the result, and b holds the image between the passes, so the
	// result is read from a's texture. The views start at 1 because view 0 does the blit that
	// fills a.
	qv::ComputeAAABlur(view, {0, 0, kSize, kSize}, MakeTexture(kSize, kSize, attr0), a, b, pass);
	const std::vector<Texel> out = Read(a_texture.handle, kSize, kSize);
	auto at = [&](int x, int y) { return out[size_t(y * kSize + x)].r; };
	EXPECT_GT(at(10, 10), 0.1f);
	EXPECT_LT(at(10, 10), 100.f);
	// The offset {7, 7} can only be reached if the blur spreads in both directions, one after the
	// other.
	for (auto [dx, dy] : {std::pair{7, 0}, {-7, 0}, {0, 7}, {0, -7}, {7, 7}})
		EXPECT_GT(at(10 + dx, 10 + dy), 1e-4f) << dx << ", " << dy;
	// Column 18 is 8 away from both bright pixels, so neither may reach it and an exact zero can
	// be asked for.
	for (auto [dx, dy] : {std::pair{8, 0}, {-8, 0}, {0, 8}, {0, -8}})
		EXPECT_EQ(at(10 + dx, 10 + dy), 0.f) << dx << ", " << dy;
	// Column 27 is on the near side of the step and has to receive light. This shows that the dark
	// columns from 28 on come from the depth test and not from a blur that failed to run.
	EXPECT_GT(at(27, 10), 1e-3f);
	for (int x = 28; x < kSize; ++x)
		EXPECT_LT(at(x, 10), 1e-6f) << x;
	qv::DestroyAAABlur(pass);
}

TEST_F(PostprocessPixels, TemporalAccumulationBlendsAndFollowsTheVelocity) {
	constexpr int kW = 16, kH = 4;
	qv::TemporalAccumulation pass = qv::CreateTemporalAccumulationFromAssets("core");
	ASSERT_TRUE(qv::IsValid(pass));
	qv::Texture out;
	const bgfx::FrameBufferHandle target = MakeTarget(kW, kH, &out);

	uint16_t view = 0;
	// With still pixels the output is the current value times the weight plus the history times
	// the rest: 0.1 * 1 + 0.9 * 0 = 0.1.
	qv::SetUniforms({AAAParams(0.1f, 0)}, {});
	qv::ComputeTemporalAccumulation(view, {0, 0, kW, kH}, MakeTexture(kW, kH, Texel{1, 1, 1, 1}),
	                                MakeTexture(kW, kH, Texel{0, 0, 0, 0}), MakeTexture(kW, kH, Texel{0, 0, 0, 0}),
	                                target, pass);
	for (const Texel &t : Read(out.handle, kW, kH))
		EXPECT_NEAR(t.r, 0.1f, 1e-6f);

	// A quarter of the width to the right since the last frame: the history four columns to the left; before
	// them, nothing to follow.
	std::vector<Texel> previous;
	// Red holds the column number, so each output texel tells which history column it was taken
	// from.
	for (int i = 0; i < kW * kH; ++i)
		previous.push_back({float(i % kW), 0, 0, 1});
	view = 0;
	// A weight of 0 takes the history alone, so the current value of 100 can appear only where
	// there is no history to follow.
	qv::SetUniforms({AAAParams(0.f, 0)}, {});
	qv::ComputeTemporalAccumulation(view, {0, 0, kW, kH}, MakeTexture(kW, kH, Texel{100, 0, 0, 1}),
	                                MakeTexture(kW, kH, previous), MakeTexture(kW, kH, Texel{0.25f, 0, 0, 0}), target,
	                                pass);
	const std::vector<Texel> moved = Read(out.handle, kW, kH);
	// A velocity of 0.25 over 16 columns is 4 columns: column 10 must show 6, and columns 0 to 3
	// would look left of the image and so keep 100. Row 1 stands for the others, as the rows are
	// alike.
	for (int x = 0; x < kW; ++x)
		EXPECT_EQ(moved[size_t(kW + x)].r, x < 4 ? 100.f : float(x - 4)) << x;
	qv::DestroyTemporalAccumulation(pass);
}

TEST_F(PostprocessPixels, TAAConvergesToTheJitterAverageAndLeavesNoGhost) {
	constexpr int kSize = 32;
	const bgfx::ProgramHandle fill = MakeTestProgram("fill");
	ASSERT_TRUE(bgfx::isValid(fill));
	const bgfx::UniformHandle u_fill = bgfx::createUniform("u_fill", bgfx::UniformType::Vec4);
	qv::TAA taa = qv::CreateTAAFromAssets("core");
	ASSERT_TRUE(qv::IsValid(taa));
	qv::Texture color, history[2];
	const bgfx::FrameBufferHandle color_fb = MakeTarget(kSize, kSize, &color);
	// Two histories take turns, since a pass cannot read the texture it is drawing into.
	const bgfx::FrameBufferHandle history_fb[2] = {MakeTarget(kSize, kSize, &history[0]),
	                                               MakeTarget(kSize, kSize, &history[1])};
	const qv::Texture attr = MakeTexture(kSize, kSize, Texel{0, 0, 1, 10}), still = MakeTexture(kSize, kSize, Texel{});
	bgfx::VertexLayout layout;
	layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();

	// A square turned by 0.1 radians: its edges are shallow, so a pixel that some jitter covers always has a
	// neighbour that this one covers, and the neighbourhood clamp keeps its history.
	auto draw = [&](uint16_t view, int frame) {
		const qv::tVec2<float> jitter = qv::TAAHaltonJitter8(frame);
		// Over the view size in clip space: half of that in the 0..1 space of this projection.
		const float jx = jitter.x / kSize / 2, jy = jitter.y / kSize / 2;
		const std::array<float, 16> projection = qv::to_bgfx(qv::Compute2DProjectionMatrix(0, 1, 1, 1, false));
		const std::array<float, 16> identity = qv::to_bgfx(qv::Mat44::Identity);
		bgfx::setViewRect(view, 0, 0, kSize, kSize);
		bgfx::setViewFrameBuffer(view, color_fb);
		bgfx::setViewClear(view, BGFX_CLEAR_COLOR, 0x000000ff);
		bgfx::setViewTransform(view, identity.data(), projection.data());
		bgfx::TransientVertexBuffer tvb;
		bgfx::allocTransientVertexBuffer(&tvb, 6, layout);
		float *v = reinterpret_cast<float *>(tvb.data);
		// Half the side, 0.3, turned by the angle. The corners below are (±0.3, ±0.3) rotated
		// about the origin, then moved to the centre at 0.5.
		const float c = std::cos(0.1f) * 0.3f, s = std::sin(0.1f) * 0.3f;
		const float corners[4][2] = {{-c + s, -s - c}, {c + s, s - c}, {c - s, s + c}, {-c - s, -s + c}};
		for (int k : {0, 1, 2, 0, 2, 3}) {
			*v++ = 0.5f + corners[k][0] + jx;
			*v++ = 0.5f + corners[k][1] + jy;
			*v++ = 0.f;
		}
		const float white[4] = {1, 1, 1, 1};
		bgfx::setUniform(u_fill, white);
		bgfx::setVertexBuffer(0, &tvb);
		bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
		bgfx::submit(view, fill);
	};

	// The average of the eight jittered images.
	std::vector<float> average(kSize * kSize, 0.f);
	// Each image is drawn and read back by itself, without TAA, to give the reference that the
	// accumulated history is compared with later.
	for (int f = 0; f < 8; ++f) {
		draw(0, f);
		for (size_t i = 0; const Texel &t : Read(color.handle, kSize, kSize))
			average[i++] += t.r / 8;
	}

	std::vector<std::vector<Texel>> frames(40, std::vector<Texel>(kSize * kSize));
	uint32_t ready = 0;
	for (int f = 0; f < 40; ++f) {
		draw(0, f);
		uint16_t view = 1;
		// The first frame has no history: all of it is the current one.
		qv::SetUniforms({AAAParams(f == 0 ? 1.f : 0.2f, 0)}, {});
		// Frame f reads what frame f - 1 wrote and writes the other texture: frame 5 reads
		// history[0] and writes history[1]. The effect's views start at 1, after the drawing in
		// view 0.
		qv::ApplyTAA(view, {0, 0, kSize, kSize}, color, history[(f + 1) % 2], attr, still, history_fb[f % 2], taa);
		// Only late frames are read back. At a weight of 0.2 the first frame's share shrinks by
		// 0.8 each time, and by frame 31 it is about 0.001.
		if (f >= 31)
			ready = bgfx::readTexture(history[f % 2].handle, frames[size_t(f)].data());
		bgfx::frame();
	}
	for (int f = 0; f < 8 && bgfx::frame() < ready; ++f) {
	}
	int moving = 0, off = 0;
	float worst = 0;
	for (size_t i = 0; i < average.size(); ++i) {
		float mean = 0;
		// The mean runs over eight frames, as many as the reference took, which evens out the sway
		// that the newest jitter gives a single frame.
		for (int f = 32; f < 40; ++f)
			mean += frames[size_t(f)][i].r / 8;
		worst = std::max(worst, std::abs(mean - average[i]));
		off += std::abs(mean - average[i]) > 3.f / 255;
		// Where every jitter gives the same colour, the history has settled.
		if (average[i] == 0.f || average[i] == 1.f)
			moving += std::abs(frames[39][i].r - frames[38][i].r) >= 1.f / 255;
	}
	EXPECT_EQ(off, 0) << "worst " << worst;
	EXPECT_EQ(moving, 0);

	// A history far outside what the neighbourhood now holds is clamped away at once.
	qv::Texture out;
	const bgfx::FrameBufferHandle target = MakeTarget(kSize, kSize, &out);
	uint16_t view = 0;
	qv::SetUniforms({AAAParams(0.1f, 0)}, {});
	// The current image has one colour, so its neighbourhood allows only that colour and the
	// history of 10 must be clamped to it. Without the clamp red would be 0.1 * 0.5 + 0.9 * 10 =
	// 9.05.
	qv::ApplyTAA(view, {0, 0, kSize, kSize}, MakeTexture(kSize, kSize, Texel{0.5f, 0.25f, 0.5f, 1}),
	             MakeTexture(kSize, kSize, Texel{10, 10, 10, 1}), attr, still, target, taa);
	for (const Texel &t : Read(out.handle, kSize, kSize))
		ASSERT_TRUE(t.r == 0.5f && t.g == 0.25f && t.b == 0.5f) << t.r << " " << t.g;

	qv::DestroyTAA(taa);
	bgfx::destroy(u_fill);
	bgfx::destroy(fill);
}

TEST_F(PostprocessPixels, BloomSpreadsWhatPassesTheThresholdAndKeepsTheRest) {
	constexpr int kSize = 64;
	qv::Bloom bloom = qv::CreateBloomFromAssets("core/shader", qv::RenderBufferResourceFactory::Custom(kSize, kSize),
	                                            bgfx::BackbufferRatio::Equal);
	ASSERT_TRUE(qv::IsValid(bloom));
	qv::Texture out;
	const bgfx::FrameBufferHandle target = MakeTarget(kSize, kSize, &out);

	// One bright texel off the centre, in row 44 from row 0.
	std::vector<Texel> image(kSize * kSize, Texel{0, 0, 0, 1});
	image[44 * kSize + 20] = {100, 100, 100, 1};
	uint16_t view = 0;
	qv::ApplyBloom(view, {0, 0, kSize, kSize}, MakeTexture(kSize, kSize, image), {kSize, kSize}, target, bloom, 5.f,
	               0.f, 1.f);
	const std::vector<Texel> glow = Read(out.handle, kSize, kSize);
	auto at = [&](int x, int y) { return glow[size_t(y * kSize + x)].r; };
	for (auto [dx, dy] : {std::pair{8, 0}, {-8, 0}, {0, 8}, {0, -8}})
		EXPECT_GT(at(20 + dx, 44 + dy), 0.01f) << dx << ", " << dy;
	EXPECT_LT(at(kSize - 1, 0), 0.01f);
	// Row 63 - 44 = 19 is where the glow would land if a pass flipped the image. The bright texel
	// was put off the centre so that such a flip can be seen.
	EXPECT_LT(at(20, kSize - 1 - 44), 0.01f); // not mirrored
	// The glow is added to the source, so the bright texel must end above its own 100.
	EXPECT_GT(at(20, 44), 100.f);

	// An image of 1 everywhere does not pass the threshold, so it must come back unchanged, with
	// no glow added and no loss of brightness.
	view = 0;
	qv::ApplyBloom(view, {0, 0, kSize, kSize}, MakeTexture(kSize, kSize, Texel{1, 1, 1, 1}), {kSize, kSize}, target,
	               bloom, 5.f, 0.f, 1.f);
	for (const Texel &t : Read(out.handle, kSize, kSize))
		ASSERT_TRUE(std::abs(t.r - 1.f) < 1e-3f && std::abs(t.g - 1.f) < 1e-3f) << t.r;
	qv::DestroyBloom(bloom);
}

// max - min of the red channel over the centre of an image.
float Contrast(const std::vector<Texel> &texels, int size) {
	// For a size of 64 this covers texels 16 to 47 in both directions, which keeps the image's
	// clamped borders out of the measurement.
	float low = INFINITY, high = -INFINITY;
	for (int y = size / 4; y < 3 * size / 4; ++y)
		for (int x = size / 4; x < 3 * size / 4; ++x)
			low = std::min(low, texels[size_t(y * size + x)].r), high = std::max(high, texels[size_t(y * size + x)].r);
	return high - low;
}

TEST_F(PostprocessPixels, DofKeepsTheFocusDepthSharpAndBlursBehindIt) {
	constexpr int kSize = 64;
	std::vector<Texel> checker;
	for (int y = 0; y < kSize; ++y)
		for (int x = 0; x < kSize; ++x)
			checker.push_back(((x / 2 + y / 2) % 2) ? Texel{1, 1, 1, 1} : Texel{0, 0, 0, 1});
	// These flags replace the point sampling default, so the colour is sampled with linear
	// filtering.
	const qv::Texture color = MakeTexture(kSize, kSize, checker, BGFX_SAMPLER_UVW_CLAMP);
	qv::Dof dof = qv::CreateDofFromAssets("core");
	ASSERT_TRUE(qv::IsValid(dof));
	qv::Texture out;
	const bgfx::FrameBufferHandle target = MakeTarget(kSize, kSize, &out);
	// The first depth equals the focus distance passed to ApplyDof, where the 2x2 checker must
	// keep its full contrast of exactly 1. The second lies far behind it, where black and white
	// must mix to less than half of that.
	for (float z : {10.f, 50.f}) {
		uint16_t view = 0;
		qv::ApplyDof(view, {0, 0, kSize, kSize}, bgfx::BackbufferRatio::Equal, color,
		             MakeTexture(kSize, kSize, Texel{0, 0, 1, z}), target, dof, 10.f, 20.f);
		const float contrast = Contrast(Read(out.handle, kSize, kSize), kSize);
		if (z == 10.f)
			EXPECT_EQ(contrast, 1.f);
		else
			EXPECT_LT(contrast, 0.5f);
	}
	qv::DestroyDof(dof);
}

TEST_F(PostprocessPixels, MotionBlurSmearsAlongTheVelocityOnly) {
	constexpr int kSize = 32;
	std::vector<Texel> bar;
	for (int y = 0; y < kSize; ++y)
		for (int x = 0; x < kSize; ++x)
			bar.push_back(x >= 14 && x < 18 && y >= 10 && y < 22 ? Texel{1, 1, 1, 1} : Texel{0, 0, 0, 1});
	const qv::Texture color = MakeTexture(kSize, kSize, bar, BGFX_SAMPLER_UVW_CLAMP);
	qv::MotionBlur pass = qv::CreateMotionBlurFromAssets("core");
	ASSERT_TRUE(qv::IsValid(pass));
	qv::Texture out;
	const bgfx::FrameBufferHandle target = MakeTarget(kSize, kSize, &out);
	const qv::Texture attr0 = MakeTexture(kSize, kSize, Texel{0, 0, 1, 10}),
	                  noise = MakeTexture(4, 4, Texel{0.5f, 0.5f, 0.5f, 0.5f});
	// A velocity of 0.1 is 3.2 of the 32 columns, enough to carry the bar's edges outward. The
	// second run, with no velocity, must return the image exactly, although motion is still set to
	// 1.
	for (float velocity : {0.1f, 0.f}) {
		uint16_t view = 0;
		qv::SetUniforms({AAAParams(0.f, 1.f)}, {});
		qv::ApplyMotionBlur(view, {0, 0, kSize, kSize}, color, attr0, MakeTexture(kSize, kSize, Texel{velocity, 0, 0, 0}),
		                    noise, target, pass);
		const std::vector<Texel> texels = Read(out.handle, kSize, kSize);
		auto at = [&](int x, int y) { return texels[size_t(y * kSize + x)].r; };
		if (velocity == 0.f) {
			for (size_t i = 0; i < bar.size(); ++i)
				ASSERT_EQ(texels[i].r, bar[i].r) << i;
		} else {
			// The bar fills columns 14 to 17 and rows 10 to 21. Columns 13 and 18 are the first
			// ones outside, so light in both shows a smear on either side, and the bar's inside
			// has to lose some to the black around it.
			EXPECT_GT(at(13, 16), 0.05f);
			EXPECT_GT(at(18, 16), 0.05f);
			EXPECT_LT(at(16, 16), 1.f);
			// Rows 9 and 22 touch the bar, and the velocity has no vertical part, so even the
			// smallest amount of light there is a failure.
			for (int x = 0; x < kSize; ++x) {
				EXPECT_EQ(at(x, 9), 0.f) << x;
				EXPECT_EQ(at(x, 22), 0.f) << x;
			}
		}
	}
	qv::DestroyMotionBlur(pass);
}

// A floor at y = -1 from z = 0.5 to 12 and, when asked, a wall facing the eye at z = 6, drawn by the test
// attribute shader into attr0 and attr1 (RGBA32F, read back) over a depth buffer, seen from the origin. The
// size of the back buffer, as targets made at ratio Equal are.
class PostprocessScene : public PostprocessPixels {
protected:
	static constexpr int kW = kWidth, kH = kHeight;
	// A view of its own: the passes' views keep no clear of it.
	static constexpr bgfx::ViewId kSceneView = 200;

	// Draws the scene, runs a frame and leaves the results in attr0 and attr1, so it has to be
	// called before a pass that reads them. A second call replaces both with new textures; the
	// earlier ones live on until TearDown.
	void DrawScene(bool wall, float roughness) {
		const uint64_t flags = BGFX_TEXTURE_RT | BGFX_TEXTURE_READ_BACK | kPointClamp;
		const bgfx::TextureHandle targets[3] = {
		    bgfx::createTexture2D(kW, kH, false, 1, bgfx::TextureFormat::RGBA32F, flags),
		    bgfx::createTexture2D(kW, kH, false, 1, bgfx::TextureFormat::RGBA32F, flags),
		    bgfx::createTexture2D(kW, kH, false, 1, bgfx::TextureFormat::D24, BGFX_TEXTURE_RT_WRITE_ONLY)};
		attr0 = {flags, targets[0]};
		attr1 = {flags, targets[1]};
		// The frame buffer owns its three textures, so attr0 and attr1 are not added to the
		// textures list.
		frame_buffers.push_back(bgfx::createFrameBuffer(3, targets, true));
		const bgfx::ProgramHandle program = MakeTestProgram("attributes");
		const bgfx::UniformHandle u_normal = bgfx::createUniform("u_normal", bgfx::UniformType::Vec4);
		const bgfx::UniformHandle u_surface = bgfx::createUniform("u_surface", bgfx::UniformType::Vec4);
		const std::array<float, 16> identity = qv::to_bgfx(qv::Mat44::Identity), proj = qv::to_bgfx(projection);
		bgfx::setViewRect(kSceneView, 0, 0, kW, kH);
		bgfx::setViewFrameBuffer(kSceneView, frame_buffers.back());
		// Clearing the colour to 0 gives alpha 0 where nothing is drawn, which the tests and the
		// HiZ pass take as empty.
		bgfx::setViewClear(kSceneView, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0, 1.f);
		bgfx::setViewTransform(kSceneView, identity.data(), proj.data());
		bgfx::touch(kSceneView);
		bgfx::VertexLayout layout;
		layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
		// The normal is passed in and not worked out from the corners. The draw state has no
		// culling, so the order of the corners does not hide a quad.
		auto quad = [&](std::array<qv::Vec3, 4> corners, qv::Vec4 normal) {
			bgfx::TransientVertexBuffer tvb;
			bgfx::allocTransientVertexBuffer(&tvb, 6, layout);
			float *v = reinterpret_cast<float *>(tvb.data);
			for (int k : {0, 1, 2, 0, 2, 3}) {
				*v++ = corners[size_t(k)].x;
				*v++ = corners[size_t(k)].y;
				*v++ = corners[size_t(k)].z;
			}
			const float surface[4] = {0, 0, roughness, 0};
			bgfx::setUniform(u_normal, &normal.x);
			bgfx::setUniform(u_surface, surface);
			bgfx::setVertexBuffer(0, &tvb);
			// The depth test lets the wall at z = 6 hide the part of the floor that goes on behind
			// it to z = 12, whichever is drawn first.
			bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A | BGFX_STATE_WRITE_Z | BGFX_STATE_DEPTH_TEST_LESS);
			bgfx::submit(kSceneView, program);
		};
		quad({qv::Vec3(-20, -1, 0.5f), qv::Vec3(20, -1, 0.5f), qv::Vec3(20, -1, 12), qv::Vec3(-20, -1, 12)},
		     qv::Vec4(0, 1, 0, 0));
		if (wall)
			quad({qv::Vec3(-20, -1, 6), qv::Vec3(20, -1, 6), qv::Vec3(20, 20, 6), qv::Vec3(-20, 20, 6)},
			     qv::Vec4(0, 0, -1, 0));
		// The scene needs a frame of its own. Its view id of 200 is above those the passes use, so
		// in a shared frame it would be drawn after the passes that read it.
		bgfx::frame();
		bgfx::destroy(u_normal);
		bgfx::destroy(u_surface);
		bgfx::destroy(program);
	}

	qv::Texture attr0, attr1;
	// Used for drawing and handed to the passes as well, so the positions they rebuild from depth
	// match what was drawn.
	qv::Mat44 projection = qv::ComputePerspectiveProjectionMatrix(0.1f, 100.f, 1.f, {float(kW) / kH, 1.f});
};

TEST_F(PostprocessScene, SAODarkensTheCreaseOfAFloorAndAWall) {
		qv::SAO sao = qv::CreateSAOFromAssets("core", bgfx::BackbufferRatio::Equal);
	ASSERT_TRUE(qv::IsValid(sao));
	const qv::Texture noise = MakeTexture(4, 4, Texel{0.3f, 0.6f, 0.9f, 0.1f});
	const uint64_t flags = BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK;
	const bgfx::TextureHandle copy = bgfx::createTexture2D(kWidth, kHeight, false, 1, bgfx::TextureFormat::R8, flags);
	textures.push_back(copy);

	for (bool wall : {true, false}) {
		SCOPED_TRACE(wall ? "floor and wall" : "floor");
		DrawScene(wall, 0.5f);
		const std::vector<Texel> attr = Read(attr0.handle, kW, kH);
		uint16_t view = 1;
		qv::ComputeSAO(view, {0, 0, kW, kH}, attr0, attr1, noise, BGFX_INVALID_HANDLE, sao,
		               projection, 0.01f, 1.f, 16, 1.f);
		// The result is copied to a texture made for read-back. The copy goes in the view id left
		// after the SAO call, so it comes after the passes.
		bgfx::blit(view, copy, 0, 0, bgfx::getTexture(sao.fb0, 0));
		bgfx::touch(view);
		std::vector<uint8_t> ao(size_t(kWidth) * kHeight, 0);
		const uint32_t ready = bgfx::readTexture(copy, ao.data());
		for (int f = 0; f < 8 && bgfx::frame() < ready; ++f) {
		}
		// Up the middle column from row 0: the floor, then (with the wall) the wall from the crease on.
		const int x = kW / 2;
		// Finds the first drawn row whose normal no longer points up: green is 1 on the floor and
		// 0 on the wall. It stays -1 when there is only the floor.
		int crease = -1;
		for (int y = 0; y < kH && crease < 0; ++y)
			if (attr[size_t(y * kW + x)].a > 0 && attr[size_t(y * kW + x)].g < 0.5f)
				crease = y;
		// Scales the byte to 0..1, where 1 means fully open and lower values are darker.
		auto occlusion = [&](int y) { return float(ao[size_t(y) * kWidth + x]) / 255.f; };
		const float open = occlusion(1);
		EXPECT_GT(open, 0.9f);
		EXPECT_GT(attr[size_t(1 * kW + x)].a, 0.f);
		if (wall) {
			// Keeps the row next to the crease apart from row 1, which serves as the open
			// reference, so that the two are not compared with themselves.
			ASSERT_GT(crease, 3);
			EXPECT_LT(occlusion(crease - 1), open - 0.2f) << "crease at row " << crease;
		} else {
			// A floor alone has nothing to shade it, so a dark row here would mean that the flat
			// surface is shading itself.
			EXPECT_EQ(crease, -1);
			for (int y = 0; y < kH; ++y)
				if (attr[size_t(y * kW + x)].a > 0) {
					EXPECT_GT(occlusion(y), 0.9f) << y;
				}
		}
	}
	qv::DestroySAO(sao);
}

TEST_F(PostprocessScene, SSGIAndSSRGiveFiniteNonNegativeLight) {
		DrawScene(true, 0.3f);
	qv::HiZ hiz = qv::CreateHiZFromAssets("core", qv::RenderBufferResourceFactory::Custom(kW, kH),
	                                      bgfx::BackbufferRatio::Equal);
	qv::SSGI ssgi = qv::CreateSSGIFromAssets("core");
	qv::SSR ssr = qv::CreateSSRFromAssets("core");
	ASSERT_TRUE(qv::IsValid(hiz) && qv::IsValid(ssgi) && qv::IsValid(ssr));
	std::vector<Texel> lit;
	// Red rises from 0 at the left to nearly 1 at the right, while green and blue are constant and
	// above zero, so any hit on the image brings back some light.
	for (int i = 0; i < kW * kH; ++i)
		lit.push_back({float(i % kW) / kW, 0.5f, 0.25f, 1});
	const qv::Texture color = MakeTexture(kW, kH, lit, BGFX_SAMPLER_UVW_CLAMP);
	std::vector<Texel> random_texels;
	std::mt19937 random(3);
	for (int i = 0; i < 16; ++i)
		random_texels.push_back({float(random() % 256) / 256, float(random() % 256) / 256, 0.5f, 0.5f});
	const qv::Texture noise = MakeTexture(4, 4, random_texels);
	// One texel for each of the cube's six faces, all the same colour, so the probe gives the same
	// light in each direction.
	const std::vector<Texel> sky(6, Texel{0.2f, 0.3f, 0.4f, 1});
	const bgfx::TextureHandle cube = bgfx::createTextureCube(1, false, 1, bgfx::TextureFormat::RGBA32F, 0,
	                                                        bgfx::copy(sky.data(), uint32_t(sky.size() * sizeof(Texel))));
	textures.push_back(cube);
	const qv::Texture probe = {0, cube};

	uint16_t view = 0;
	// The pyramid comes first because both effects take it as an input.
	qv::ComputeHiZ(view, {kW, kH}, {0, 0, kW, kH}, projection, 0.2f, attr0, hiz);
	qv::Texture ssgi_out, ssr_out;
	const bgfx::FrameBufferHandle ssgi_fb = MakeTarget(kW, kH, &ssgi_out), ssr_fb = MakeTarget(kW, kH, &ssr_out);
	SetPipelineValues(projection, 0.1f, 0.f, 8.f, 10.f);
	qv::ComputeSSGI(view, {0, 0, kW, kH}, bgfx::BackbufferRatio::Equal, color, attr0, attr1, probe,
	                noise, hiz, ssgi_fb, ssgi);
	// Each effect gets its values right before its own call, so neither relies on what the other
	// left set.
	SetPipelineValues(projection, 0.1f, 0.f, 8.f, 10.f);
	qv::ComputeSSR(view, {0, 0, kW, kH}, bgfx::BackbufferRatio::Equal, color, attr0, attr1, probe,
	               noise, hiz, ssr_fb, ssr);
	for (const auto &[name, texture] : {std::pair{"SSGI", ssgi_out}, {"SSR", ssr_out}}) {
		SCOPED_TRACE(name);
		int bad = 0, lit_pixels = 0;
		const std::vector<Texel> got = Read(texture.handle, kW, kH);
		for (const Texel &t : got) {
			// The finite check is needed beside the sign check, because a NaN compares false with
			// everything and would pass v < 0 unnoticed.
			for (float v : {t.r, t.g, t.b, t.a})
				bad += !std::isfinite(v) || v < 0.f;
			lit_pixels += t.r + t.g + t.b > 0.f;
		}
		EXPECT_EQ(bad, 0);
		// A black image would pass the check above, so more than half of the pixels must also
		// carry some light.
		EXPECT_GT(lit_pixels, kW * kH / 2);
	}
	qv::DestroyHiZ(hiz);
	qv::DestroySSGI(ssgi);
	qv::DestroySSR(ssr);
}

} // namespace
