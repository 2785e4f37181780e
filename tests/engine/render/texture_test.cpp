/*
 * Exercises loading, creating, updating and capturing textures, on the Noop renderer except for
 * one OpenGL round trip. The fixture writes small files into a scratch folder, and the tests load
 * them directly or through the resource store, then compare the results with the log, the recorded
 * file reads and the kit's own record of textures, frames and memory blocks. Each test starts the
 * renderer itself, so capabilities can be changed beforehand. Memory handed to the kit counts as a
 * block until a later bgfx::frame(), so block checks take their baseline after a frame and run
 * another before comparing.
 */
#include "engine/render/picture.h"
#include "engine/render/pipeline_resources.h"
#include "engine/render/texture.h"
#include "engine/render/texture_read_back.h"
#include "render_fixture.h"
#include "support/picture_fixtures.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

using namespace qv;
using qv_test::Bytes;

// Message levels as log.Has and logged take them.
constexpr int kLog = 1, kWarn = 2, kError = 4;

// A PNG of RGBA pixels, row 0 first.
Bytes rgba_png(uint32_t width, uint32_t height, const Bytes &rgba) {
	return qv_test::write_png({PNG_COLOR_TYPE_RGBA, 8, false, {}, {}}, width, height, rgba);
}

// The last pixel has four different channel values, so swapped channels or a lost alpha would show
// in a byte comparison. The 16 bytes are also the storage size expected of the decoded picture.
const Bytes kQuad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40}; // 2 x 2

// Runs each test inside its own scratch folder. The renderer is not started here, because some
// tests must first change the Noop capabilities and one needs OpenGL.
class TextureTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		// Files by bare names, as messages and debug names show them.
		saved_cwd = std::filesystem::current_path();
		// The working directory belongs to the whole process, so TearDown has to put the saved one
		// back; otherwise later tests would start in a folder that is about to be removed.
		std::filesystem::current_path(dir.path);
		WriteBytes("./quad.png", rgba_png(2, 2, kQuad));
		qv_test::write_text("./notes.txt", "just some words, no picture");
	}
	void TearDown() override {
		// The store's textures are kit objects and must go while the renderer is still up, hence
		// before the base class's TearDown.
		resources.DestroyAll();
		RenderTest::TearDown();
		std::filesystem::current_path(saved_cwd);
	}

	// The uncached path: each call opens the file again and returns a texture that the test
	// destroys itself. The null is the orientation output, which only one test passes.
	Texture Load(const char *name, uint64_t flags, bgfx::TextureInfo *info = nullptr, bool silent = false) {
		return LoadTexture(g_file_reader, RecordingReadProvider(), name, flags, info, nullptr, silent);
	}
	// The cached path: the result belongs to resources and is released by DestroyAll in TearDown,
	// so tests do not destroy it themselves.
	TextureRef LoadCached(const char *name, uint64_t flags, bool silent = false) {
		return LoadTexture(g_file_reader, RecordingReadProvider(), name, flags, resources, silent);
	}
	uint32_t memory_blocks() { return kit::GetLiveCounts().memory_blocks; }

	qv_test::TempDir dir;
	std::filesystem::path saved_cwd;
	PipelineResources resources;
};

// A bgfx::TextureInfo with every byte set, to see whether a loader wrote it.
bgfx::TextureInfo untouched_info() {
	bgfx::TextureInfo info;
	// A pattern other than zero, so that a loader which merely clears the struct is noticed too.
	std::memset(&info, 0xA5, sizeof(info));
	return info;
}

// The kit's record of a live texture: size, format, one mip, the flags it was made with.
void expect_kit_texture(bgfx::TextureHandle handle, uint16_t width, uint16_t height, uint64_t flags) {
	const auto facts = kit::GetTextureFacts(handle);
	// A failed ASSERT leaves only this helper, not the calling test; here it keeps the lines below
	// from reading facts that are not there.
	ASSERT_TRUE(facts);
	EXPECT_EQ(facts->width, width);
	EXPECT_EQ(facts->height, height);
	EXPECT_EQ(facts->mips, 1);
	EXPECT_EQ(facts->format, bgfx::TextureFormat::RGBA8);
	EXPECT_EQ(facts->flags, flags);
}

bool is_untouched(const bgfx::TextureInfo &info) {
	const bgfx::TextureInfo untouched = untouched_info();
	return std::memcmp(&info, &untouched, sizeof(info)) == 0;
}

TEST_F(TextureTest, UndecodableFileGivesAYellowFallbackWithTheRequestedFlags) {
	StartNoop();
	bgfx::TextureInfo info = untouched_info();
	const Texture texture = Load("notes.txt", BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_MIN_POINT, &info);

	ASSERT_TRUE(bgfx::isValid(texture.handle));
	// The returned Texture keeps the flags asked for, while the kit's 1 x 1 texture was made with
	// none. Code that reads texture.flags therefore sees the request, not what the kit holds.
	EXPECT_EQ(texture.flags, BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_MIN_POINT);
	expect_kit_texture(texture.handle, 1, 1, 0);
	EXPECT_EQ(kit::GetDebugName(texture.handle), "notes.txt");
	EXPECT_TRUE(is_untouched(info)) << "nothing decoded, nothing described";
	EXPECT_TRUE(log.Has(kLog, "Loading texture 'notes.txt'"));
	EXPECT_TRUE(log.Has(kWarn, "Failed to load texture 'notes.txt', unsupported format"));

	// Every undecodable file gets a fallback of its own.
	const Texture again = Load("notes.txt", 0);
	EXPECT_TRUE(bgfx::isValid(again.handle));
	// Separate handles matter for ownership: each caller can destroy its fallback without taking
	// away another's.
	EXPECT_NE(again.handle.idx, texture.handle.idx);
	Texture a = texture, b = again;
	Destroy(a);
	Destroy(b);
}

TEST_F(TextureTest, DecodedImageBecomesANamedTextureDescribedByInfo) {
	StartNoop();
	// Starts at a value that is neither zero nor the first enumerator, so that any write of a
	// default orientation would be seen.
	bimg::Orientation::Enum orientation = bimg::Orientation::HFlipR90;
	bgfx::TextureInfo info = untouched_info();
	Texture texture = LoadTexture(g_file_reader, RecordingReadProvider(), "quad.png", BGFX_SAMPLER_MAG_POINT, &info,
	                              &orientation, false);

	ASSERT_TRUE(bgfx::isValid(texture.handle));
	EXPECT_EQ(texture.flags, BGFX_SAMPLER_MAG_POINT);
	expect_kit_texture(texture.handle, 2, 2, BGFX_SAMPLER_MAG_POINT);
	EXPECT_EQ(kit::GetDebugName(texture.handle), "quad.png");
	EXPECT_EQ(orientation, bimg::Orientation::HFlipR90) << "the orientation is never written";
	EXPECT_EQ(info.format, bgfx::TextureFormat::RGBA8);
	EXPECT_EQ(info.width, 2);
	EXPECT_EQ(info.height, 2);
	EXPECT_EQ(info.depth, 1);
	EXPECT_EQ(info.numLayers, 1);
	EXPECT_EQ(info.numMips, 1);
	// 2 x 2 pixels of 32 bits each: 4 * 4 = 16 bytes.
	EXPECT_EQ(info.storageSize, 16u);
	EXPECT_EQ(info.bitsPerPixel, 32);
	EXPECT_FALSE(info.cubeMap);
	EXPECT_FALSE(log.Has(kWarn, "Failed to load texture 'quad.png', unsupported format"));
	ASSERT_EQ(RecordedReads().opens.size(), 1u);
	EXPECT_FALSE(RecordedReads().opens[0].silent);
	EXPECT_EQ(RecordedReads().closes, 1);
	Destroy(texture);
}

TEST_F(TextureTest, AcceptedImageIsHeldByTheKitUntilTheNextFrame) {
	StartNoop();
	// Lets go of whatever start-up still has in flight, so that the count below is a steady
	// baseline.
	bgfx::frame();
	const uint32_t before = memory_blocks();
	Texture texture = Load("quad.png", 0);
	ASSERT_TRUE(bgfx::isValid(texture.handle));
	// The one extra block is the decoded image, which the kit refers to until the frame is done.
	EXPECT_EQ(memory_blocks(), before + 1);
	bgfx::frame();
	EXPECT_EQ(memory_blocks(), before) << "the release callback frees the image (ASan: once)";
	Destroy(texture);
}

TEST_F(TextureTest, ImageTheKitRefusesGivesTheFallbackAndLeavesNoMemoryBehind) {
	// Cleared before StartNoop, so the renderer comes up without read-back support and refuses a
	// texture that asks for it, although the file itself decodes.
	kit::NoopCaps().supported &= ~BGFX_CAPS_TEXTURE_READ_BACK;
	StartNoop();
	bgfx::frame();
	const uint32_t before = memory_blocks();
	bgfx::TextureInfo info = untouched_info();
	Texture texture = Load("quad.png", BGFX_TEXTURE_READ_BACK, &info);

	ASSERT_TRUE(bgfx::isValid(texture.handle));
	EXPECT_EQ(texture.flags, BGFX_TEXTURE_READ_BACK);
	expect_kit_texture(texture.handle, 1, 1, 0); // the fallback, without the refused flags
	EXPECT_EQ(info.width, 2) << "the info describes the decoded image";
	EXPECT_EQ(info.storageSize, 16u);
	EXPECT_TRUE(log.Has(kWarn, "Failed to load texture 'quad.png', unsupported format"));
	// Only the fallback's copied texel is in flight: the refused image was freed at once.
	EXPECT_EQ(memory_blocks(), before + 1);
	bgfx::frame();
	EXPECT_EQ(memory_blocks(), before);
	Destroy(texture);
}

// Damaged files end as the decoded picture or the fallback, never past the bytes (ASan) nor leaking an image.
TEST_F(TextureTest, TruncatedAndFlippedFilesGiveTheImageOrTheFallback) {
	StartNoop();
	const Bytes png = rgba_png(2, 2, kQuad);
	std::vector<Bytes> damaged;
	// Every proper prefix from one byte up. Length zero is left out because an empty file gives
	// the invalid handle, not the fallback, and would fail the validity check below.
	for (size_t n = 1; n < png.size(); ++n)
		damaged.emplace_back(png.begin(), png.begin() + ptrdiff_t(n));
	for (size_t i = 0; i < png.size(); ++i) {
		damaged.push_back(png);
		// Inverts all eight bits of one byte per case, so each byte of the file, header and
		// checksums included, is damaged once.
		damaged.back()[i] ^= 0xFF;
	}
	bgfx::frame();
	const uint32_t before = memory_blocks();
	for (size_t i = 0; i < damaged.size(); ++i) {
		WriteBytes("./damaged.png", damaged[i]);
		Texture texture = Load("damaged.png", 0, nullptr, true);
		ASSERT_TRUE(bgfx::isValid(texture.handle)) << "case " << i;
		const auto facts = kit::GetTextureFacts(texture.handle);
		ASSERT_TRUE(facts);
		// Width 1 is the fallback and width 2 the decoded picture; both are accepted, since which
		// one comes out depends on the damaged byte.
		EXPECT_TRUE(facts->width == 1 || facts->width == 2) << "case " << i;
		Destroy(texture);
		// A frame per case hands back its blocks before the next load, so the count after the loop
		// can be compared with the baseline.
		bgfx::frame();
	}
	EXPECT_EQ(memory_blocks(), before);
}

TEST_F(TextureTest, MissingFileGivesTheInvalidHandleAndNoFallback) {
	StartNoop();
	bgfx::TextureInfo info = untouched_info();
	const Texture texture = Load("absent.png", BGFX_SAMPLER_V_CLAMP, &info);
	EXPECT_FALSE(bgfx::isValid(texture.handle));
	EXPECT_EQ(texture.flags, BGFX_SAMPLER_V_CLAMP);
	// Unlike an undecodable file, a missing one creates nothing in the kit, so there is nothing to
	// destroy.
	EXPECT_EQ(kit::GetLiveCounts().textures, 0u);
	EXPECT_TRUE(is_untouched(info));
	EXPECT_TRUE(log.Has(kWarn, "Failed to load texture 'absent.png', could not load data"));
	EXPECT_EQ(RecordedReads().closes, 1) << "the invalid handle is closed too";

	// An existing file without any bytes ends like a missing one: invalid handle and the "could
	// not load data" warning.
	WriteBytes("./empty.png", Bytes{});
	EXPECT_FALSE(bgfx::isValid(Load("empty.png", 0).handle));
	EXPECT_TRUE(log.Has(kWarn, "Failed to load texture 'empty.png', could not load data"));
}

TEST_F(TextureTest, SilentLoadLogsNoLineOfItsOwnAndOpensSilently) {
	kit::NoopCaps().supported &= ~BGFX_CAPS_TEXTURE_READ_BACK;
	StartNoop();
	// Start-up writes lines of its own; they are dropped so that the emptiness check covers the
	// four loads alone.
	log.lines.clear();
	Texture decoded = Load("quad.png", 0, nullptr, true);
	Texture fallback = Load("notes.txt", 0, nullptr, true);
	const Texture missing = Load("absent.png", 0, nullptr, true);
	// The kit's refusal of a decoded image is the loader's own "unsupported format" line: silenced too.
	Texture refused = Load("quad.png", BGFX_TEXTURE_READ_BACK, nullptr, true);
	EXPECT_TRUE(bgfx::isValid(decoded.handle));
	EXPECT_TRUE(bgfx::isValid(fallback.handle));
	EXPECT_FALSE(bgfx::isValid(missing.handle));
	ASSERT_TRUE(bgfx::isValid(refused.handle));
	expect_kit_texture(refused.handle, 1, 1, 0);
	// The streamed message is evaluated only when the expectation fails, so front() is never
	// called on an empty list.
	EXPECT_TRUE(log.lines.empty()) << log.lines.front().msg;
	ASSERT_EQ(RecordedReads().opens.size(), 4u);
	for (const auto &open : RecordedReads().opens)
		EXPECT_TRUE(open.silent) << open.path;
	Destroy(decoded);
	Destroy(fallback);
	Destroy(refused);
}

TEST_F(TextureTest, CachedLoadKeepsEveryOutcomeUnderItsName) {
	StartNoop();
	const TextureRef quad = LoadCached("quad.png", BGFX_SAMPLER_U_MIRROR);
	const TextureRef missing = LoadCached("absent.png", BGFX_SAMPLER_V_CLAMP);
	const TextureRef text = LoadCached("notes.txt", BGFX_SAMPLER_MIN_POINT);
	// One open per new name; the repeated loads further down must leave this count at three.
	ASSERT_EQ(RecordedReads().opens.size(), 3u);

	EXPECT_EQ(resources.textures.Get(quad).flags, BGFX_SAMPLER_U_MIRROR);
	EXPECT_TRUE(bgfx::isValid(resources.textures.Get(quad).handle));
	EXPECT_EQ(resources.texture_infos.at(quad.ref).width, 2);
	EXPECT_EQ(resources.texture_infos.at(quad.ref).storageSize, 16u);

	ASSERT_TRUE(resources.textures.IsValid(missing)) << "a failed load is cached too";
	EXPECT_FALSE(bgfx::isValid(resources.textures.Get(missing).handle));
	EXPECT_EQ(resources.textures.Get(missing).flags, BGFX_SAMPLER_V_CLAMP);
	EXPECT_TRUE(bgfx::isValid(resources.textures.Get(text).handle)); // the fallback
	// For a missing file and for a fallback the cached load stores an all-zero info, so a lookup
	// by ref works for every outcome, and a width of 0 means that nothing was decoded.
	const bgfx::TextureInfo zero = {};
	for (const TextureRef ref : {missing, text})
		EXPECT_EQ(0, std::memcmp(&resources.texture_infos.at(ref.ref), &zero, sizeof(zero)));

	// A known name is answered from the cache: nothing opened, the flags argument ignored.
	log.lines.clear();
	// The first load decides: the name still answers with the same ref and with V_CLAMP, although
	// U_CLAMP is asked for now.
	EXPECT_EQ(LoadCached("absent.png", BGFX_SAMPLER_U_CLAMP), missing);
	EXPECT_EQ(LoadCached("quad.png", 0), quad);
	EXPECT_EQ(RecordedReads().opens.size(), 3u);
	EXPECT_EQ(resources.textures.Get(missing).flags, BGFX_SAMPLER_V_CLAMP);
	EXPECT_TRUE(log.lines.empty());

	// Silence reaches the load and the open.
	log.lines.clear();
	// A name not used before is needed, as a cached one would open nothing, and a missing file is
	// chosen because it would warn if the load were not silent.
	LoadCached("quiet.png", 0, true);
	EXPECT_TRUE(RecordedReads().opens.back().silent);
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(TextureTest, CreateTextureLogsNamesAndWarnsWhenRefused) {
	StartNoop();
	Texture texture = CreateTexture(32, 16, "target", BGFX_TEXTURE_RT, bgfx::TextureFormat::RGBA8);
	ASSERT_TRUE(bgfx::isValid(texture.handle));
	EXPECT_EQ(texture.flags, BGFX_TEXTURE_RT);
	expect_kit_texture(texture.handle, 32, 16, BGFX_TEXTURE_RT);
	EXPECT_EQ(kit::GetDebugName(texture.handle), "target");
	EXPECT_TRUE(log.Has(kLog, "Creating texture 'target' (empty 32x16)"));
	Destroy(texture);

	// A refused creation gives the invalid handle, with no yellow fallback as in loading. The
	// warning shows the format as its enum number, 26 for Unknown.
	const Texture refused = CreateTexture(4, 4, "t", 0, bgfx::TextureFormat::Unknown);
	EXPECT_FALSE(bgfx::isValid(refused.handle));
	EXPECT_EQ(refused.flags, 0u);
	EXPECT_TRUE(log.Has(kWarn, "Failed to create texture 't', format:26 flags:0"));
}

TEST_F(TextureTest, TextureFromPictureTakesItsSizeAndPixels) {
	StartNoop();
	bgfx::frame();
	const uint32_t before = memory_blocks();
	// The kit refers to the picture's pixels and does not copy them, so the picture must stay
	// alive until the frame after the last create or update has run.
	Picture picture(3, 2, PF_RGBA32);
	Texture texture = CreateTextureFromPicture(picture, "pic", BGFX_SAMPLER_MIN_POINT, bgfx::TextureFormat::RGBA8);
	ASSERT_TRUE(bgfx::isValid(texture.handle));
	expect_kit_texture(texture.handle, 3, 2, BGFX_SAMPLER_MIN_POINT);
	EXPECT_EQ(kit::GetDebugName(texture.handle), "pic");
	EXPECT_TRUE(log.Has(kLog, "Creating texture 'pic' from picture"));

	const size_t lines = log.lines.size();
	UpdateTextureFromPicture(texture, picture);
	bgfx::frame();
	EXPECT_EQ(memory_blocks(), before) << "references to the picture are dropped after the frame";
	EXPECT_EQ(log.lines.size(), lines) << "the update logs nothing";
	Destroy(texture);

	// A PF_RGB24 picture is short for RGBA8: the kit refuses it without reading past the pixels (ASan).
	Picture rgb(4, 4, PF_RGB24);
	const Texture refused = CreateTextureFromPicture(rgb, "rgb", 0, bgfx::TextureFormat::RGBA8);
	EXPECT_FALSE(bgfx::isValid(refused.handle));
	EXPECT_TRUE(log.Has(kWarn, "Failed to create texture 'rgb', format:59 flags:0"));
	bgfx::frame();
	EXPECT_EQ(memory_blocks(), before);
}

TEST_F(TextureTest, LoadImageGivesTheDecodedImageOrNullSilently) {
	StartNoop();
	log.lines.clear();
	WriteBytes("./empty.png", Bytes{});
	// Three ways to fail: no file, a file that does not decode, and a file without bytes. Null is
	// the only sign, so callers that want a message must write it themselves.
	for (const char *name : {"absent.png", "notes.txt", "empty.png"})
		EXPECT_EQ(LoadImage(g_file_reader, RecordingReadProvider(), name), nullptr) << name;
	EXPECT_TRUE(log.lines.empty());

	bimg::ImageContainer *image = LoadImage(g_file_reader, RecordingReadProvider(), "quad.png");
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(image->m_width, 2u);
	EXPECT_EQ(image->m_format, bimg::TextureFormat::RGBA8);
	ASSERT_EQ(image->m_size, 16u);
	EXPECT_EQ(0, std::memcmp(image->m_data, kQuad.data(), 16));
	for (const auto &open : RecordedReads().opens)
		EXPECT_FALSE(open.silent);
	// Three failed loads and one good one: the handle is closed each time, even when the open
	// failed.
	EXPECT_EQ(RecordedReads().closes, 4);
	// The image belongs to the caller, who has to free it unless it is handed on with the release
	// flag.
	bimg::imageFree(image);
}

TEST_F(TextureTest, UpdateFromImageFreesItAtTheNextFrameOnlyWhenReleased) {
	StartNoop();
	Texture texture = CreateTexture(2, 2, "target", 0, bgfx::TextureFormat::RGBA8);
	bgfx::frame();
	const uint32_t before = memory_blocks();

	// Released: the kit frees it after the frame (ASan: exactly once, no leak).
	UpdateTextureFromImage(texture, LoadImage(g_file_reader, RecordingReadProvider(), "quad.png"), true);
	EXPECT_EQ(memory_blocks(), before + 1);
	bgfx::frame();
	EXPECT_EQ(memory_blocks(), before);

	// Kept: still the caller's after the frame.
	bimg::ImageContainer *kept = LoadImage(g_file_reader, RecordingReadProvider(), "quad.png");
	// Without release the kit still reads the caller's pixels until the frame is done, so the
	// image may be freed only after bgfx::frame().
	UpdateTextureFromImage(texture, kept, false);
	bgfx::frame();
	EXPECT_EQ(memory_blocks(), before);
	EXPECT_EQ(0, std::memcmp(kept->m_data, kQuad.data(), 16)) << "not freed by the kit";
	bimg::imageFree(kept);

	UpdateTextureFromImage(texture, nullptr, true); // what a failed LoadImage gives: nothing happens
	Destroy(texture);
}

struct CaptureCase {
	const char *what;
	uint64_t flags;
};

// A capture needs both the blit and the read-back flag and no render target bit. A refusal returns
// 65535, logs an error and leaves the view id alone, so the caller can go on using it.
TEST_F(TextureTest, CaptureRefusesReadBackTexturesWithoutBlitAndReadBackOrWithTargetBits) {
	StartNoop();
	const TextureRef source = LoadCached("quad.png", 0);
	const CaptureCase cases[] = {
	    {"read-back only", BGFX_TEXTURE_READ_BACK},
	    {"blit only", BGFX_TEXTURE_BLIT_DST},
	    {"render target", BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK | BGFX_TEXTURE_RT},
	    {"multisampled target", BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK | BGFX_TEXTURE_RT_MSAA_X4},
	};
	Picture picture(2, 2, PF_RGBA32);
	for (const CaptureCase &c : cases) {
		log.lines.clear();
		uint16_t view_id = 7;
		// Only the flags are under test, so the valid handle of the source stands in for every
		// read-back texture.
		const Texture read_back{c.flags, resources.textures.Get(source).handle};
		EXPECT_EQ(CaptureTexture(view_id, resources, source, read_back, picture), 65535u) << c.what;
		EXPECT_EQ(view_id, 7) << c.what;
		EXPECT_TRUE(log.Has(kError, "invalid texture flags.")) << c.what;
	}
	bgfx::frame();
	EXPECT_TRUE(last().blits.empty());
	EXPECT_TRUE(last().reads.empty());
}

TEST_F(TextureTest, CaptureBlitsOnTheNextViewAndReadsBack) {
	StartNoop();
	const TextureRef source = LoadCached("quad.png", 0);
	Texture read_back =
	    CreateTexture(2, 2, "read-back", BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK, bgfx::TextureFormat::RGBA8);
	ASSERT_TRUE(bgfx::isValid(read_back.handle));
	Picture picture(2, 2, PF_RGBA32);
	uint16_t view_id = 4;
	// The view id is raised first and the blit goes to the new value, 4 becoming 5. The return
	// value is the number of the frame after which the pixels are there.
	const uint32_t frame = CaptureTexture(view_id, resources, source, read_back, picture);
	EXPECT_EQ(view_id, 5);
	EXPECT_EQ(bgfx::frame(), frame);

	const kit::RecordedFrame &f = last();
	EXPECT_EQ(f.number, frame);
	const kit::View *view = recorded_view(5);
	ASSERT_NE(view, nullptr) << "the view is touched";
	ASSERT_EQ(view->num_blits, 1u);
	const kit::Blit &blit = f.blits[view->first_blit];
	EXPECT_EQ(blit.src.idx, resources.textures.Get(source).handle.idx);
	EXPECT_EQ(blit.dst.idx, read_back.handle.idx);
	EXPECT_EQ(blit.dst_x + blit.dst_y + blit.src_x + blit.src_y, 0);
	EXPECT_EQ(blit.width, 2);
	EXPECT_EQ(blit.height, 2);
	ASSERT_EQ(f.reads.size(), 1u);
	EXPECT_EQ(f.reads[0].texture.idx, read_back.handle.idx);
	// The kit writes straight into the picture's own buffer, so the picture must live, unresized,
	// until that frame has run.
	EXPECT_EQ(f.reads[0].data, picture.GetData());
	EXPECT_EQ(f.reads[0].mip, 0);

	// A stale source is answered quietly, without a kit call.
	resources.textures.Destroy(source);
	log.lines.clear();
	EXPECT_EQ(CaptureTexture(view_id, resources, source, read_back, picture), 65535u);
	// The view id moves only when a capture is really submitted.
	EXPECT_EQ(view_id, 5);
	EXPECT_TRUE(log.lines.empty());
	bgfx::frame();
	EXPECT_TRUE(last().blits.empty());
	EXPECT_TRUE(last().reads.empty());
	Destroy(read_back);
}

// The shape a capture sizes its buffer from is recorded for the read-back textures the engine makes, replaced when
// the kit hands the handle out again, and dropped by Destroy and RenderShutdown.
TEST_F(TextureTest, CaptureIntoItsOwnBufferSizedFromTheReadBackTexture) {
	StartNoop();
	const TextureRef source = LoadCached("quad.png", 0);
	constexpr uint64_t kReadBack = BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK;
	// Size and format differ from the 2 x 2 RGBA8 source on purpose: the buffer must follow the
	// read-back texture. RGBA16F takes 8 bytes a pixel, so 3 * 2 * 8 = 48.
	Texture read_back = CreateTexture(3, 2, "read-back", kReadBack, bgfx::TextureFormat::RGBA16F);
	uint16_t view_id = 0;
	TextureCapture capture;
	const uint32_t frame = CaptureTexture(view_id, resources, source, read_back, capture);
	EXPECT_EQ(view_id, 1);
	EXPECT_EQ(capture.info.width, 3);
	EXPECT_EQ(capture.info.height, 2);
	EXPECT_EQ(capture.info.format, bgfx::TextureFormat::RGBA16F);
	EXPECT_EQ(capture.info.bitsPerPixel, 64);
	EXPECT_EQ(capture.pixels.size(), 3u * 2 * 8);
	EXPECT_EQ(bgfx::frame(), frame);
	ASSERT_EQ(last().reads.size(), 1u);
	// The read targets the capture's own vector, which must therefore not be resized or destroyed
	// before the returned frame.
	EXPECT_EQ(last().reads[0].data, capture.pixels.data());

	// A picture too small for the read-back is refused.
	Picture small(2, 2, PF_RGBA32);
	log.lines.clear();
	EXPECT_EQ(CaptureTexture(view_id, resources, source, read_back, small), 65535u);
	EXPECT_EQ(logged(kWarn), std::vector<std::string>{"Cannot capture 48 bytes into a picture of 16"});

	// Destroyed, the texture has no shape: a copy of its handle is refused.
	const Texture stale = read_back;
	Destroy(read_back);
	log.lines.clear();
	EXPECT_EQ(CaptureTexture(view_id, resources, source, stale, capture), 65535u);
	EXPECT_EQ(logged(kWarn), std::vector<std::string>{"Cannot capture into a read-back texture of unknown size."});
	EXPECT_EQ(view_id, 1);

	// Made by the kit directly, a read-back texture has no record either; loaded with the flags, it has one.
	const Texture direct{kReadBack, bgfx::createTexture2D(2, 2, false, 1, bgfx::TextureFormat::RGBA8, kReadBack)};
	EXPECT_EQ(CaptureTexture(view_id, resources, source, direct, capture), 65535u);
	const Texture loaded = Load("quad.png", kReadBack);
	EXPECT_NE(CaptureTexture(view_id, resources, source, loaded, capture), 65535u);
	EXPECT_EQ(capture.pixels.size(), 16u);
	bgfx::frame();
	// Shows that the record exists just before the shutdown, so the null afterwards can only come
	// from RenderShutdown.
	ASSERT_NE(GetReadBackTextureInfo(loaded.handle), nullptr);
	RenderShutdown();
	EXPECT_EQ(GetReadBackTextureInfo(loaded.handle), nullptr) << "no record outlives the kit";
}

TEST_F(TextureTest, OpenGLPictureUploadedAndCapturedReadsBackEqual) {
	QV_START_OPENGL_OR_SKIP();
	Picture picture(5, 3, PF_RGBA32);
	// Neighbouring bytes differ by 7 and the 60 values are all distinct even after wrapping at
	// 256, so a shifted row or swapped channel cannot compare equal.
	for (size_t i = 0; i < GetDataSize(picture); ++i)
		picture.GetData()[i] = uint8_t(i * 7 + 1);
	// Put into the store because CaptureTexture takes its source as a ref; TearDown then releases
	// it, while the read-back texture is destroyed by hand.
	const TextureRef source = resources.textures.Add(
	    "uploaded", CreateTextureFromPicture(picture, "uploaded", 0, bgfx::TextureFormat::RGBA8));
	ASSERT_TRUE(bgfx::isValid(resources.textures.Get(source).handle));
	Texture read_back =
	    CreateTexture(5, 3, "read-back", BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK, bgfx::TextureFormat::RGBA8);
	ASSERT_TRUE(bgfx::isValid(read_back.handle));

	Picture copy(5, 3, PF_RGBA32);
	// Cleared first, so that equality at the end can only come from the read-back.
	std::memset(copy.GetData(), 0, GetDataSize(copy));
	uint16_t view_id = 0;
	const uint32_t frame = CaptureTexture(view_id, resources, source, read_back, copy);
	ASSERT_NE(frame, 65535u);
	// Runs frames until the promised number is reached, since a real renderer may deliver the
	// pixels some frames later. The limit of 8 ends the loop if that number never comes; the
	// comparison then fails and the test does not hang.
	for (int i = 0; i < 8 && bgfx::frame() < frame; ++i) {
	}
	EXPECT_EQ(0, std::memcmp(copy.GetData(), picture.GetData(), GetDataSize(picture)));
	Destroy(read_back);
}

} // namespace
