/*
 * Checks how pictures own or share pixel memory and how their pixels are read, written and
 * resized. A picture either owns a buffer, which a copy duplicates and a move hands over, or views
 * memory that belongs to the caller, which a copy goes on sharing. The tests compare raw buffer
 * addresses to tell a shared or moved buffer from a copied one, and compare bytes to see that the
 * content survived. Leaks and uses after free may leave the asserted values intact, so those cases
 * rely on AddressSanitizer.
 */
#include "engine/render/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace qv;

// The one empty state, reached by default construction, by being moved from and by Clear. The
// format falls back to PF_RGBA32 whatever it was: the PF_RGB24 picture moved from below reports
// PF_RGBA32 afterwards.
void expect_empty(const Picture &p) {
	EXPECT_EQ(p.GetWidth(), 0);
	EXPECT_EQ(p.GetHeight(), 0);
	EXPECT_EQ(p.GetFormat(), PF_RGBA32);
	EXPECT_FALSE(p.HasOwnership());
	EXPECT_EQ(p.GetData(), nullptr);
}

TEST(PictureFormat, BytesAndChannelsPerPixel) {
	// The formats are plain ints so that values naming no format, such as -1 and 1000000, can
	// stand in the table and be cast. Both functions must answer 0 for them.
	struct {
		int format;
		size_t bytes, channels;
	} cases[] = {{0, 0, 0}, {PF_RGB24, 3, 3}, {PF_RGBA32, 4, 4}, {PF_RGBA32F, 16, 4},
	             {4, 0, 0}, {-1, 0, 0},       {1000000, 0, 0}};
	for (const auto &c : cases) {
		EXPECT_EQ(size_of(PictureFormat(c.format)), c.bytes) << c.format;
		EXPECT_EQ(GetChannelCount(PictureFormat(c.format)), c.channels) << c.format;
	}
	// A format from outside the table gives a picture without pixels that the pixel functions leave alone.
	Picture odd(4, 4, PictureFormat(9));
	SetPixelRGBA(odd, 1, 1, Color::White);
	const Color read = GetPixelRGBA(odd, 1, 1);
	EXPECT_EQ(read.r + read.g + read.b + read.a, 0.f);
}

TEST(Picture, EmptyStatesAndMoves) {
	Picture fresh;
	expect_empty(fresh);

	Picture owning(3, 2, PF_RGB24);
	EXPECT_TRUE(owning.HasOwnership());
	ASSERT_NE(owning.GetData(), nullptr);
	// The address is kept because it tells a move from a copy: the same pointer has to turn up in
	// each picture the buffer passes to.
	uint8_t *pixels = owning.GetData();
	pixels[0] = 42;

	Picture moved(std::move(owning));
	// Reading a moved-from picture is deliberate. The source must give up its pointer, or two
	// destructors would free the same buffer.
	expect_empty(owning);
	EXPECT_EQ(moved.GetData(), pixels);
	EXPECT_TRUE(moved.HasOwnership());
	EXPECT_EQ(moved.GetWidth(), 3);
	EXPECT_EQ(moved.GetFormat(), PF_RGB24);

	Picture target(8, 8, PF_RGBA32F); // its own buffer goes (ASan would report the leak)
	target = std::move(moved);
	expect_empty(moved);
	EXPECT_EQ(target.GetData(), pixels);
	EXPECT_EQ(target.GetData()[0], 42);
	// The reference keeps compilers from warning about a plain self-move. An assignment that freed
	// its own buffer first would lose the pixels it is about to take.
	Picture &itself = target;
	target = std::move(itself);
	EXPECT_EQ(target.GetData(), pixels) << "moving onto itself keeps the picture";

	target.Clear();
	expect_empty(target);
}

TEST(Picture, CopiesShareViewsAndDuplicateOwnedPixels) {
	uint8_t memory[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	uint8_t before[sizeof memory];
	std::memcpy(before, memory, sizeof memory);

	Picture view = MakePictureView(memory, 2, 2, PF_RGBA32);
	EXPECT_FALSE(view.HasOwnership());
	EXPECT_EQ(view.GetData(), memory);

	Picture view_copy(view);
	EXPECT_FALSE(view_copy.HasOwnership()) << "a copied view is a view";
	EXPECT_EQ(view_copy.GetData(), memory);
	view_copy.TakeDataOwnership();
	EXPECT_TRUE(view_copy.HasOwnership());
	EXPECT_NE(view_copy.GetData(), memory);
	// Changing the caller's memory would show through if the picture still viewed it. The old
	// value 1 is put back right after, since later checks compare this memory with the saved
	// bytes.
	memory[0] = 99;
	EXPECT_EQ(view_copy.GetData()[0], 1) << "independent of the caller's memory";
	memory[0] = 1;

	uint8_t *owned = view_copy.GetData();
	view_copy.TakeDataOwnership();
	EXPECT_EQ(view_copy.GetData(), owned) << "an owning picture keeps its buffer";
	// A null view has a size but no bytes to copy, so taking ownership leaves it a view on null.
	Picture null_view(nullptr, 2, 2, PF_RGBA32);
	null_view.TakeDataOwnership();
	EXPECT_FALSE(null_view.HasOwnership());
	EXPECT_EQ(null_view.GetData(), nullptr);

	Picture deep(view_copy);
	EXPECT_TRUE(deep.HasOwnership());
	EXPECT_NE(deep.GetData(), view_copy.GetData());
	EXPECT_EQ(std::memcmp(deep.GetData(), before, sizeof before), 0);

	// An owning source assigned to a view: the view allocates and copies, the memory it viewed is untouched.
	Picture assigned = MakePictureView(memory, 2, 2, PF_RGBA32);
	Picture source(1, 3, PF_RGB24);
	// The 1x3 picture holds 1 x 3 x 3 = 9 bytes, so index 8, checked below, is the last one
	// copied.
	std::memset(source.GetData(), 7, 9);
	assigned = source;
	EXPECT_TRUE(assigned.HasOwnership());
	EXPECT_NE(assigned.GetData(), source.GetData());
	EXPECT_EQ(assigned.GetWidth(), 1);
	EXPECT_EQ(assigned.GetHeight(), 3);
	EXPECT_EQ(assigned.GetFormat(), PF_RGB24);
	EXPECT_EQ(assigned.GetData()[8], 7);
	EXPECT_EQ(std::memcmp(memory, before, sizeof memory), 0);

	// A view assigned to an owning picture: it frees its pixels and views the same memory.
	assigned = view;
	EXPECT_FALSE(assigned.HasOwnership());
	EXPECT_EQ(assigned.GetData(), memory);

	uint8_t *kept = source.GetData();
	const Picture &itself = source;
	source = itself;
	EXPECT_EQ(source.GetData(), kept) << "assigning a picture to itself changes nothing";
	EXPECT_TRUE(source.HasOwnership());

	Picture made = MakePicture(memory, 2, 2, PF_RGBA32);
	EXPECT_TRUE(made.HasOwnership());
	EXPECT_NE(made.GetData(), memory);
	EXPECT_EQ(std::memcmp(made.GetData(), memory, sizeof memory), 0);
}

TEST(Picture, CopyDataAndSetData) {
	// From inside its own buffer: the old pixels are freed only after the copy (ASan sees a use after free).
	Picture picture(4, 4, PF_RGBA32);
	for (int i = 0; i < 64; ++i)
		picture.GetData()[i] = uint8_t(i);
	// Byte 32 is the start of row 2 (2 rows x 4 pixels x 4 bytes), and the 4x2 result needs the 32
	// bytes from there to the end of the buffer. Byte i of the result is therefore 32 + i.
	picture.CopyData(picture.GetData() + 32, 4, 2, PF_RGBA32);
	EXPECT_TRUE(picture.HasOwnership());
	EXPECT_EQ(picture.GetHeight(), 2);
	for (int i = 0; i < 32; ++i)
		ASSERT_EQ(picture.GetData()[i], 32 + i);

	// SetData views these 12 bytes (2 x 2 x 3) without copying. They lie on the stack, so the
	// picture must not count itself their owner and free them.
	uint8_t memory[12] = {};
	picture.SetData(memory, 2, 2, PF_RGB24);
	EXPECT_FALSE(picture.HasOwnership());
	EXPECT_EQ(picture.GetData(), memory);
	EXPECT_EQ(picture.GetFormat(), PF_RGB24);
	EXPECT_EQ(picture.GetWidth(), 2);
}

TEST(Picture, PixelAccess) {
	Picture rgb(2, 1, PF_RGB24);
	// Bytes are read as value / 255, so 51 becomes 0.2 and 255 becomes 1.
	const uint8_t rgb_bytes[6] = {255, 0, 51, 10, 20, 30};
	std::memcpy(rgb.GetData(), rgb_bytes, 6);
	Picture rgba(2, 2, PF_RGBA32);
	std::memset(rgba.GetData(), 0, 16);
	Picture floats(2, 2, PF_RGBA32F);
	std::memset(floats.GetData(), 0, 64);

	struct Read {
		const Picture *picture;
		uint16_t x, y;
		Color expected;
	} reads[] = {
	    {&rgb, 0, 0, {1.f, 0.f, 0.2f, 0.f}}, // no alpha channel: alpha 0
	    {&rgb, 1, 0, {10 / 255.f, 20 / 255.f, 30 / 255.f, 0.f}},
	    {&rgb, 2, 0, {0, 0, 0, 0}}, // (width, 0)
	    {&rgb, 0, 1, {0, 0, 0, 0}},
	    {&rgb, 65535, 65535, {0, 0, 0, 0}},
	};
	for (const Read &r : reads) {
		Color c = GetPixelRGBA(*r.picture, r.x, r.y);
		EXPECT_FLOAT_EQ(c.r, r.expected.r) << r.x << ", " << r.y;
		EXPECT_FLOAT_EQ(c.g, r.expected.g) << r.x << ", " << r.y;
		EXPECT_FLOAT_EQ(c.b, r.expected.b) << r.x << ", " << r.y;
		EXPECT_FLOAT_EQ(c.a, r.expected.a) << r.x << ", " << r.y;
	}

	// Values are clamped to [0, 1], scaled by 255 and cut, not rounded: 0.999 gives 254.7 and is
	// stored as 254, 0.5 gives 127.5 and is stored as 127. NaN is stored as 0.
	struct Write {
		float value;
		uint8_t byte;
	} writes[] = {{0.999f, 254}, {1.5f, 255}, {1.f, 255}, {-1.f, 0}, {0.5f, 127}, {NAN, 0}};
	for (const Write &w : writes) {
		SetPixelRGBA(rgba, 1, 1, Color(w.value, w.value, w.value, w.value));
		// Pixel (1, 1) of a picture 2 wide starts at byte (1 x 2 + 1) x 4 = 12.
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(rgba.GetData()[12 + c], w.byte) << w.value;
		EXPECT_EQ(rgba.GetData()[11], 0) << "the pixel before is untouched";
	}
	SetPixelRGBA(rgba, 2, 0, Color::White); // (width, 0) is outside: nothing written
	SetPixelRGBA(rgba, 0, 2, Color::White);
	// Without a bounds check, (2, 0) would land on bytes 8 to 11, which belong to pixel (0, 1),
	// and this loop would see it. (0, 2) would start at byte 16, just past the buffer.
	for (int i = 0; i < 12; ++i)
		EXPECT_EQ(rgba.GetData()[i], 0);

	// Pixel 1 takes bytes 3 to 5 of a 6-byte buffer. The alpha must be dropped, as a fourth byte
	// would fall outside.
	SetPixelRGBA(rgb, 1, 0, Color(1.f, 0.5f, 0.f, 1.f));
	EXPECT_EQ(rgb.GetData()[3], 255);
	EXPECT_EQ(rgb.GetData()[4], 127);
	EXPECT_EQ(rgb.GetData()[5], 0);

	// Floats are copied as they are, out of [0, 1] and negative too.
	SetPixelRGBA(floats, 1, 0, Color(-2.5f, 1e6f, 0.123456f, 7.f));
	const float *f = reinterpret_cast<const float *>(floats.GetData()) + 4;
	EXPECT_EQ(f[0], -2.5f);
	EXPECT_EQ(f[1], 1e6f);
	EXPECT_EQ(f[2], 0.123456f);
	EXPECT_EQ(f[3], 7.f);
	Color c = GetPixelRGBA(floats, 1, 0);
	EXPECT_EQ(c.r, -2.5f);
	EXPECT_EQ(c.a, 7.f);
}

TEST(Picture, CropCopiesWhateverTheSizes) {
	uint8_t memory[4 * 4 * 3] = {};
	Picture view(memory, 4, 4, PF_RGB24);
	Picture cropped = Crop(view, 2, 2);
	EXPECT_EQ(cropped.GetWidth(), 4);
	EXPECT_EQ(cropped.GetHeight(), 4);
	EXPECT_EQ(cropped.GetData(), memory) << "a view crops to a view, as the copy constructor makes it";

	Picture owning = MakePicture(memory, 4, 4, PF_RGB24);
	Picture copy = Crop(owning, 100, 0);
	EXPECT_EQ(copy.GetWidth(), 4);
	EXPECT_TRUE(copy.HasOwnership());
	EXPECT_NE(copy.GetData(), owning.GetData());
}

TEST(Picture, ResizeFiltersChannelsOfEveryFormat) {
	// A float gradient over 8 pixels to 4 and to 16: every value lies between those of its neighbours in the
	// source, give or take the filter's overshoot at the edges (about 1% of the range).
	Picture floats(8, 1, PF_RGBA32F);
	// The channels are fixed multiples of each other at very different scales: green is red / -200
	// and blue is red x 1e-5. Pixel 7 holds 700, -3.5 and 0.007.
	for (uint16_t x = 0; x < 8; ++x)
		SetPixelRGBA(floats, x, 0, Color(x * 100.f, -x * 0.5f, 1e-3f * x, 1.f));
	for (uint16_t width : {4, 16}) {
		Picture resized = Resize(floats, width, 1);
		ASSERT_TRUE(resized.HasOwnership());
		EXPECT_EQ(resized.GetFormat(), PF_RGBA32F);
		EXPECT_EQ(resized.GetWidth(), width);
		for (uint16_t x = 0; x < width; ++x) {
			// For width 4, pixel 0 lies at 0.5 x 2 - 0.5 = 0.5, between source pixels 0 and 1, so
			// red must be within 0 to 100 plus the margin. For width 16 it lies at -0.25, and the
			// clamp makes both bounds 0.
			float at = (x + 0.5f) * 8.f / width - 0.5f; // the pixel's centre in source pixels
			float below = std::clamp(std::floor(at), 0.f, 7.f) * 100.f,
			      above = std::clamp(std::ceil(at), 0.f, 7.f) * 100.f;
			Color c = GetPixelRGBA(resized, x, 0);
			EXPECT_GE(c.r, below - 10.f) << width << ": " << x;
			EXPECT_LE(c.r, above + 10.f) << width << ": " << x;
			// A filter that applies the same weights to each channel keeps their ratios, whatever
			// the weights are.
			EXPECT_NEAR(c.g, -c.r / 200.f, 1e-3f) << "channels stay apart";
			EXPECT_NEAR(c.b, c.r * 1e-5f, 1e-5f);
			// The source alpha is 1 everywhere, so it stays 1 only if the weights sum to 1 at the
			// edges too.
			EXPECT_NEAR(c.a, 1.f, 1e-5f);
		}
	}

	// One colour throughout, so resizing must give back exactly the source bytes. Going from 4
	// rows to 3 also covers a ratio that is not whole.
	Picture bytes(4, 4, PF_RGBA32);
	for (uint16_t y = 0; y < 4; ++y)
		for (uint16_t x = 0; x < 4; ++x)
			SetPixelRGBA(bytes, x, y, Color(0.8f, 0.2f, 0.4f, 1.f));
	Picture half = Resize(bytes, 2, 3);
	EXPECT_EQ(half.GetWidth(), 2);
	EXPECT_EQ(half.GetHeight(), 3);
	EXPECT_EQ(half.GetFormat(), PF_RGBA32);
	for (uint16_t y = 0; y < 3; ++y)
		for (uint16_t x = 0; x < 2; ++x)
			EXPECT_EQ(std::memcmp(half.GetData() + (y * 2 + x) * 4, bytes.GetData(), 4), 0) << x << ", " << y;

	// Rows of 9 and 15 bytes are not multiples of 4, so a resize that assumed padded rows would
	// leave wrong bytes here.
	Picture rgb(3, 3, PF_RGB24);
	std::memset(rgb.GetData(), 90, 27);
	Picture larger = Resize(rgb, 5, 5);
	for (int i = 0; i < 5 * 5 * 3; ++i)
		ASSERT_EQ(larger.GetData()[i], 90);

	// Nothing to sample: the new pixels are zero; nothing to fill: no pixels.
	Picture from_empty = Resize(Picture(), 2, 2);
	EXPECT_EQ(from_empty.GetWidth(), 2);
	// An empty picture has the format PF_RGBA32, which the result takes over, so 2 x 2 pixels are
	// 16 bytes.
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(from_empty.GetData()[i], 0);
	Picture to_empty = Resize(rgb, 0, 4);
	EXPECT_EQ(to_empty.GetWidth(), 0);
	EXPECT_EQ(to_empty.GetHeight(), 4);
}

} // namespace
