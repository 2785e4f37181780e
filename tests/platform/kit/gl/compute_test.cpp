/*
 * Runs compute programs through bgfx on the GL renderer and checks on the CPU what they wrote. The
 * tests follow one path: create storage buffers or images, queue dispatches with the helpers here,
 * then read a texture back. The fixture's read-back runs frames, so queued work executes when a
 * result is asked for unless a test calls bgfx::frame() itself. Buffers are never read directly:
 * their records are first copied into a float image by another dispatch. The remaining tests check
 * statistics, capability bits, oversized buffers and the contents of new buffers.
 */
#include "gl_fixture.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace {

using bgfx::Access;
using bgfx::TextureFormat;
using GlCompute = GlTest;

// BGFX_TEXTURE_READ_BACK is what lets readTexture fetch the image on the CPU; point sampling and
// clamping keep sampled texels unblended.
constexpr uint64_t kImageFlags = BGFX_TEXTURE_COMPUTE_WRITE | BGFX_TEXTURE_READ_BACK | BGFX_SAMPLER_POINT |
                                 BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;
constexpr uint16_t kFloatRecords =
    BGFX_BUFFER_COMPUTE_FORMAT_32X4 | BGFX_BUFFER_COMPUTE_TYPE_FLOAT | BGFX_BUFFER_COMPUTE_READ_WRITE;

// One record is four floats, 16 bytes, the same size as the 32X4 compute format the buffers are
// created with.
bgfx::VertexLayout record_layout() {
	bgfx::VertexLayout layout;
	layout.begin().add(bgfx::Attrib::TexCoord0, 4, bgfx::AttribType::Float).end();
	return layout;
}

// A compute program has no fragment shader, so an invalid handle goes in its place. The program
// owns the shader from here on. A failed load is reported but the handle is still returned.
bgfx::ProgramHandle compute(const std::string &name) {
	bgfx::ProgramHandle p = bgfx::createProgram(GlTest::shader(name + ".sc"), BGFX_INVALID_HANDLE, true);
	EXPECT_TRUE(bgfx::isValid(p)) << name;
	return p;
}

// Dispatches on view 0: records (i, 2i, tag, 1) into the first 16 of a buffer; 16 records of a buffer
// into a 4x4 image.
void write_records(bgfx::DynamicVertexBufferHandle buffer, float tag) {
	bgfx::ProgramHandle write = compute("write_records");
	GlTest::set_vec4("u_params", tag, 16, 0, 0);
	bgfx::setBuffer(0, buffer, Access::Write);
	// Two groups along x; y and z default to one.
	bgfx::dispatch(0, write, 2);
}

void records_to_image(bgfx::DynamicVertexBufferHandle buffer, bgfx::TextureHandle image) {
	// Buffers and images share one range of stages, so the two bindings need different numbers.
	bgfx::setBuffer(0, buffer, Access::Read);
	bgfx::setImage(1, image, 0, Access::Write);
	bgfx::dispatch(0, compute("records_to_image"));
}

// GlTest::read runs frames until the data arrives, so this also executes everything queued so far.
// count must cover the whole mip, because readTexture writes all of it into a buffer of count *
// sizeof(T) bytes.
template <typename T> std::vector<T> read_as(bgfx::TextureHandle texture, size_t count, uint8_t mip = 0) {
	std::vector<uint8_t> bytes = GlTest::read(texture, count * sizeof(T), mip);
	std::vector<T> out(count);
	std::memcpy(out.data(), bytes.data(), bytes.size());
	return out;
}

// Two dispatches of one view: records written into a dynamic buffer, then read from it into an image,
// which a later frame samples in a vertex shader.
TEST_F(GlCompute, RecordsGoThroughABufferIntoAnImageAndOnToAVertexShader) {
	bgfx::ProgramHandle fetch = program("vertex_fetch", "attribute");
	bgfx::DynamicVertexBufferHandle records = bgfx::createDynamicVertexBuffer(16, record_layout(), kFloatRecords);
	bgfx::TextureHandle image = bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA32F, kImageFlags);
	ASSERT_TRUE(bgfx::isValid(records));
	// Both dispatches are queued in the same frame on view 0, so the second sees the records only
	// if the first one's writes are made visible to it.
	write_records(records, 7);
	records_to_image(records, image);
	std::vector<Vec4f> texels = read_as<Vec4f>(image, 16);
	for (int i = 0; i < 16; ++i) {
		SCOPED_TRACE(i);
		expect_near(texels[i], {float(i), 2.0f * i, 7, 1});
	}

	const std::pair<int, int> probes[] = {{0, 0}, {3, 0}, {1, 2}, {3, 3}};
	std::vector<Target> targets;
	for (auto [x, y] : probes) {
		// The size before the push numbers the views 0 to 3. View 0 can be reused for drawing
		// because the read above has already run its dispatches.
		bgfx::ViewId v = bgfx::ViewId(targets.size());
		targets.push_back(target(1, 1, TextureFormat::RGBA32F));
		view(v, targets.back());
		quad(-1, -1, 1, 1);
		set_vec4("u_coord", float(x), float(y), 0, 0);
		bgfx::setTexture(0, bgfx::createUniform("s_texture", bgfx::UniformType::Sampler), image);
		bgfx::setState(kWriteColour);
		bgfx::submit(v, fetch);
	}
	for (size_t i = 0; i < targets.size(); ++i) {
		// Texels are filled row by row, so probe {1, 2} is record 2 * 4 + 1 = 9 and expects (9,
		// 18, 7, 1).
		float record = float(probes[i].second * 4 + probes[i].first);
		expect_near(read_floats(targets[i])[0], {record, 2 * record, 7, 1});
	}
}

TEST_F(GlCompute, AReadOnlyBufferOfUnsignedRecordsFromData) {
	// Four records of four words. 65536 and 1 << 24 are exactly representable as floats, which is
	// why the comparison below can be exact.
	const uint32_t words[16] = {1, 2, 3, 4, 5, 6, 7, 8, 100, 200, 300, 400, 0, 65536, 1u << 24, 9};
	bgfx::VertexBufferHandle buffer = bgfx::createVertexBuffer(
	    bgfx::copy(words, sizeof words), record_layout(),
	    BGFX_BUFFER_COMPUTE_FORMAT_32X4 | BGFX_BUFFER_COMPUTE_TYPE_UINT | BGFX_BUFFER_COMPUTE_READ);
	bgfx::TextureHandle image = bgfx::createTexture2D(4, 1, false, 1, TextureFormat::RGBA32F, kImageFlags);
	// Stages 2 and 3 rather than 0 and 1, so the bindings must respect the stage number.
	bgfx::setBuffer(2, buffer, Access::Read);
	bgfx::setImage(3, image, 0, Access::Write);
	bgfx::dispatch(0, compute("words_to_image"));
	std::vector<float> texels = read_as<float>(image, 16);
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(texels[i], float(words[i])) << i;
}

TEST_F(GlCompute, EveryWorkGroupRunsOnce) {
	// The counters must start at zero, since the image is bound ReadWrite and the expected values
	// are totals.
	const uint32_t zeros[32] = {};
	bgfx::TextureHandle counts =
	    bgfx::createTexture2D(32, 1, false, 1, TextureFormat::R32U, BGFX_TEXTURE_COMPUTE_WRITE | BGFX_TEXTURE_READ_BACK,
	                          bgfx::copy(zeros, sizeof zeros));
	bgfx::setImage(0, counts, 0, Access::ReadWrite);
	bgfx::dispatch(0, compute("group_ids"), 3, 2, 4);
	std::vector<uint32_t> got = read_as<uint32_t>(counts, 32);
	std::vector<uint32_t> want(32, 0);
	// 3 * 2 * 4 = 24 groups, one texel each. A skipped group would leave 0 and a repeated one 2;
	// the last 8 texels must stay untouched.
	std::fill_n(want.begin(), 24, 1u);
	EXPECT_EQ(got, want);
}

// An array texture binds every layer: the shader addresses them by z.
TEST_F(GlCompute, ArrayTexturesBindAsLayeredImages) {
	bgfx::TextureHandle layers = bgfx::createTexture2D(2, 2, false, 3, TextureFormat::RGBA32F, kImageFlags);
	bgfx::setImage(0, layers, 0, Access::Write);
	bgfx::dispatch(0, compute("fill_layers"), 1, 1, 3);
	// One read returns all the layers one after another, four texels each: index 9 is layer 2,
	// texel 1, and expects (1, 0, 2, 1).
	std::vector<Vec4f> texels = read_as<Vec4f>(layers, 12);
	for (int z = 0; z < 3; ++z)
		for (int i = 0; i < 4; ++i) {
			SCOPED_TRACE(testing::Message() << "layer " << z << ", texel " << i);
			expect_near(texels[z * 4 + i], {float(i % 2), float(i / 2), float(z), 1});
		}
}

// A pyramid of RG32F levels, each written from the one above by a dispatch of the same view: x the
// largest and y the smallest of each 2x2 block, read back through textureLod.
TEST_F(GlCompute, MipLevelsAsImagesBuildAPyramid) {
	constexpr uint16_t kSide = 16;
	bgfx::TextureHandle pyramid = bgfx::createTexture2D(kSide, kSide, true, 1, TextureFormat::RG32F, 0x10100000054a);
	ASSERT_TRUE(bgfx::isValid(pyramid));
	std::vector<std::vector<float>> levels(1);
	// The remainders jump about, so the extremes of a block are not always in the same corner.
	// Texels 2, 3, 18 and 19 hold x = 74, 111, 164, 201 and y = 106, 159, 231, 43, which makes
	// level 1's texel (1, 0) equal (201, 43).
	for (int i = 0; i < kSide * kSide; ++i)
		levels[0].insert(levels[0].end(), {float(i * 37 % 251), float(i * 53 % 241)});
	bgfx::updateTexture2D(pyramid, 0, 0, 0, 0, kSide, kSide,
	                      bgfx::copy(levels[0].data(), uint32_t(levels[0].size() * sizeof(float))));
	bgfx::ProgramHandle reduce = compute("reduce_level");
	for (uint8_t mip = 1; (kSide >> mip) >= 1; ++mip) {
		int side = kSide >> mip, above = side * 2;
		// Refers into levels, so it must not be used after the push_back below, which may
		// reallocate.
		const std::vector<float> &a = levels.back();
		std::vector<float> level;
		for (int y = 0; y < side; ++y)
			for (int x = 0; x < side; ++x) {
				float hi = -1e9f, lo = 1e9f;
				for (int k = 0; k < 4; ++k) {
					// k walks the 2x2 block and the final * 2 skips whole x, y pairs. At side 8
					// with x = 1, y = 0, k = 3 this is (1 * 16 + 3) * 2 = 38, the x of texel 19.
					size_t at = size_t((2 * y + k / 2) * above + 2 * x + k % 2) * 2;
					hi = std::max(hi, a[at]);
					lo = std::min(lo, a[at + 1]);
				}
				level.insert(level.end(), {hi, lo});
			}
		levels.push_back(level);
		// Source and destination are two levels of one texture, and each dispatch reads what the
		// previous one wrote.
		bgfx::setImage(0, pyramid, mip - 1, Access::Read);
		bgfx::setImage(1, pyramid, mip, Access::Write);
		// Rounds up so that small levels still get a group: side 4 gives 11 / 8 = 1, where plain
		// division would give 0.
		bgfx::dispatch(0, reduce, uint32_t(side + 7) / 8, uint32_t(side + 7) / 8);
	}
	ASSERT_EQ(levels.size(), 5u);

	bgfx::ProgramHandle probe = program("pos", "probe_2d");
	std::vector<Target> targets;
	for (size_t mip = 1; mip < levels.size(); ++mip) {
		// Views 1 to 4 come after view 0, so the pyramid is finished before the probes sample it
		// in the same frame.
		bgfx::ViewId v = bgfx::ViewId(mip);
		int side = kSide >> mip, x = side > 1 ? 1 : 0;
		targets.push_back(target(1, 1, TextureFormat::RGBA32F));
		view(v, targets.back());
		quad(-1, -1, 1, 1);
		// Aims at the centre of a texel in row 0: at mip 1, u = 1.5 / 8 = 0.1875. The level itself
		// goes in z.
		set_vec4("u_coord", (x + 0.5f) / side, 0.5f / side, float(mip), 0);
		bgfx::setTexture(0, bgfx::createUniform("s_texture", bgfx::UniformType::Sampler), pyramid);
		bgfx::setState(kWriteColour);
		bgfx::submit(v, probe);
	}
	for (size_t mip = 1; mip < levels.size(); ++mip) {
		SCOPED_TRACE(mip);
		int x = (kSide >> mip) > 1 ? 1 : 0;
		expect_near(read_floats(targets[mip - 1])[0], {levels[mip][2 * x], levels[mip][2 * x + 1], 0, 1});
	}
}

// Counts of what ran; GPU times of a frame GL has finished, which takes a few frames.
TEST_F(GlCompute, StatsCountWhatRanAndTimeFinishedFrames) {
	Target t = target(4, 4);
	bgfx::ProgramHandle draw = program("pos", "colour"), groups = compute("group_ids");
	bgfx::TextureHandle counts =
	    bgfx::createTexture2D(32, 1, false, 1, TextureFormat::R32U, BGFX_TEXTURE_COMPUTE_WRITE);
	view(0, t);
	for (int i = 0; i < 3; ++i) {
		// submit consumes the buffers that were set, so the quad is rebuilt for each draw; the
		// image below is bound again for the same reason.
		quad(-1, -1, 1, 1);
		bgfx::submit(0, draw);
	}
	for (int i = 0; i < 2; ++i) {
		bgfx::setImage(0, counts, 0, Access::ReadWrite);
		bgfx::dispatch(1, groups);
	}
	bgfx::frame();
	// view() also touches view 0, and that must not count as a fourth draw.
	EXPECT_EQ(bgfx::getStats()->numDraw, 3u);
	EXPECT_EQ(bgfx::getStats()->numCompute, 2u);

	// Touching the view gives each frame something to run; the limit of 20 turns missing timer
	// results into a failure instead of a hang.
	for (int i = 0; i < 20 && bgfx::getStats()->gpuTimeBegin < 1; ++i) {
		view(0, t);
		bgfx::frame();
	}
	const bgfx::Stats &stats = *bgfx::getStats();
	EXPECT_EQ(stats.gpuTimerFreq, 1000000000);
	EXPECT_GE(stats.gpuTimeBegin, 1);
	EXPECT_GE(stats.gpuTimeEnd, stats.gpuTimeBegin);
}

// What the splat renderer asks of the running renderer.
TEST_F(GlCompute, CapsCoverWhatSplatsNeed) {
	const bgfx::Caps &c = caps();
	EXPECT_TRUE(c.supported & BGFX_CAPS_COMPUTE);
	EXPECT_GE(c.limits.maxComputeBindings, 5u);
	EXPECT_LE(c.limits.maxComputeBindings, 16u);
	EXPECT_GE(c.limits.maxTextureSize, 512u);
	EXPECT_GE(c.limits.maxViews, 256u);
	constexpr uint16_t kImage = BGFX_CAPS_FORMAT_TEXTURE_IMAGE_READ | BGFX_CAPS_FORMAT_TEXTURE_IMAGE_WRITE;
	// Comparing with the full mask requires every bit to be set; a plain truth test would pass
	// with just one.
	EXPECT_EQ(c.formats[TextureFormat::RGBA32F] & (BGFX_CAPS_FORMAT_TEXTURE_VERTEX | kImage),
	          BGFX_CAPS_FORMAT_TEXTURE_VERTEX | kImage);
	EXPECT_EQ(c.formats[TextureFormat::RG32F] & kImage, kImage);
	EXPECT_EQ(c.formats[TextureFormat::R32U] & kImage, kImage);
	EXPECT_EQ(c.formats[TextureFormat::RGB8] & kImage, 0) << "GL has no RGB images";
	EXPECT_EQ(c.formats[TextureFormat::BC7] & kImage, 0);
}

// Part of a buffer larger than GL's largest storage block is bound, with a warning, once.
TEST_F(GlCompute, ABufferLargerThanAStorageBlockBindsItsStart) {
	GLint64 block = 0;
	glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &block);
	// 0x2000000 records of 16 bytes make 0x20000000 bytes, the limit compared below.
	bgfx::DynamicVertexBufferHandle big = bgfx::createDynamicVertexBuffer(0x2000000, record_layout(), kFloatRecords);
	ASSERT_TRUE(bgfx::isValid(big)) << "512 MiB of records";
	if (block >= 0x20000000)
		GTEST_SKIP() << "this GL's storage blocks hold the whole buffer";
	bgfx::TextureHandle image = bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA32F, kImageFlags);
	testing::internal::CaptureStderr();
	write_records(big, 3);
	write_records(big, 3);
	records_to_image(big, image);
	// The dispatches, and with them the warning, must run before the capture ends.
	bgfx::frame();
	std::string err = testing::internal::GetCapturedStderr();
	size_t first = err.find("larger than a storage block");
	EXPECT_NE(first, std::string::npos) << err;
	// If nothing was found, first + 1 wraps to 0 and this search finds nothing either, so only the
	// check above fails.
	EXPECT_EQ(err.find("larger than a storage block", first + 1), std::string::npos) << "once: " << err;
	expect_near(read_as<Vec4f>(image, 16)[5], {5, 10, 3, 1});
}

// A new dynamic buffer holds zeros, whatever the memory held before.
TEST_F(GlCompute, NewDynamicBuffersHoldZeros) {
	bgfx::TextureHandle image = bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA32F, kImageFlags);
	bgfx::DynamicVertexBufferHandle used = bgfx::createDynamicVertexBuffer(16, record_layout(), kFloatRecords);
	write_records(used, 9);
	// The first frame fills the buffer with nines, the second carries out its destruction, so the
	// new buffer of the same size may be given that memory.
	bgfx::frame();
	bgfx::destroy(used);
	bgfx::frame();
	records_to_image(bgfx::createDynamicVertexBuffer(16, record_layout(), kFloatRecords), image);
	for (const Vec4f &texel : read_as<Vec4f>(image, 16))
		expect_near(texel, {0, 0, 0, 0});
}

} // namespace
