/*
 * Exercises the byte buffer Data and the function tables that read and write through it. The first
 * tests call Data directly and pin down growth, cursor movement, copying, refused sizes and the
 * length-prefixed string form. The later ones go through g_data_reader and g_data_writer, whose
 * handles refer to a Data and therefore share its single cursor, so a test must seek back before
 * it reads what it wrote. The helpers that load whole contents are also run against a stub reader
 * that delivers less than it promises.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/data.h"
#include "foundation/io.h"

using namespace qv;

namespace {

// Takes the bytes from 0 to the size, wherever the cursor stands. The explicit length keeps NUL
// bytes in the result, which the zero-fill checks need.
std::string bytes_of(const Data &data) {
	return std::string(reinterpret_cast<const char *>(data.GetData()), data.GetSize());
}

// A reader over a fixed text whose size claims more than it delivers.
struct ShortSource {
	// The size the reader reports, set independently of the text. The state is static because the
	// table holds lambdas without captures, so a test has to set all three members before using
	// the reader.
	static size_t claimed;
	static std::string text;
	static size_t pos;
};
size_t ShortSource::claimed = 0;
std::string ShortSource::text;
size_t ShortSource::pos = 0;

// The slots are filled by position and ignore their handle, so an empty Handle{} works with this
// reader.
const Reader short_reader = {
    [](Handle, void *buffer, size_t n) {
	    // Needs pos to be no larger than the text size, or the unsigned subtraction wraps. At the
	    // end of the text k is 0 and the position stays put.
	    const size_t k = std::min(n, ShortSource::text.size() - ShortSource::pos);
	    std::memcpy(buffer, ShortSource::text.data() + ShortSource::pos, k);
	    ShortSource::pos += k;
	    return k;
    },
    [](Handle) { return ShortSource::claimed; },
    [](Handle, ptrdiff_t, SeekMode) { return false; },
    [](Handle) { return ShortSource::pos; },
    [](Handle) { return true; },
    [](Handle) { return ShortSource::pos >= ShortSource::text.size(); },
};

} // namespace

// Capacity comes in multiples of 8192 and stays strictly above the highest position, so a buffer
// filled to exactly 8192 bytes already has two steps.
TEST(Data, GrowsInWholeStepsAboveTheHighestPosition) {
	Data d;
	EXPECT_EQ(d.GetData(), nullptr);
	EXPECT_FALSE(d.IsOwning());
	const uint8_t byte = 7;
	EXPECT_EQ(d.Write(&byte, 1), 1u);
	EXPECT_EQ(d.GetCapacity(), 8192u);
	EXPECT_EQ(d.GetSize(), 1u);
	EXPECT_EQ(d.GetCursor(), 1u);
	EXPECT_TRUE(d.IsOwning());
	std::vector<uint8_t> rest(8191, 1);
	d.Write(rest.data(), rest.size());
	EXPECT_EQ(d.GetSize(), 8192u);
	EXPECT_EQ(d.GetCapacity(), 16384u); // position 8192 needs a larger buffer

	Data reserved;
	// Position 0 needs room too, so reserving nothing still allocates one step. Rewind does the
	// same on an empty Data without changing its size.
	EXPECT_TRUE(reserved.Reserve(0));
	EXPECT_EQ(reserved.GetCapacity(), 8192u);
	Data rewound;
	rewound.Rewind();
	EXPECT_EQ(rewound.GetCapacity(), 8192u);
	EXPECT_EQ(rewound.GetSize(), 0u);

	Data skipped;
	// Skip extends the size along with the cursor. 20000 lies between two steps (16384) and three
	// (24576), so three are allocated.
	EXPECT_TRUE(skipped.Skip(20000));
	EXPECT_EQ(skipped.GetSize(), 20000u);
	EXPECT_EQ(skipped.GetCapacity(), 24576u);
}

TEST(Data, CursorRules) {
	Data d;
	EXPECT_TRUE(d.Resize(40));
	EXPECT_TRUE(d.SetCursor(20));
	// Shrinking below the cursor pulls it back from 20 to 10. Growing again does not restore it.
	EXPECT_TRUE(d.Resize(10));
	EXPECT_EQ(d.GetCursor(), 10u);
	EXPECT_TRUE(d.Resize(30));
	EXPECT_EQ(d.GetCursor(), 10u);

	char out[4] = {'x', 'x', 'x', 'x'};
	// The cursor may stand beyond the 30 bytes. Reading there delivers nothing and leaves the
	// caller's buffer untouched.
	EXPECT_TRUE(d.SetCursor(50));
	EXPECT_EQ(d.Read(out, 4), 0u);
	EXPECT_EQ(out[0], 'x');
	EXPECT_TRUE(d.SetCursor(28));
	// Only bytes 28 and 29 remain, so a request for four is cut to two.
	EXPECT_EQ(d.Read(out, 4), 2u);
	EXPECT_EQ(d.GetCursor(), 30u);

	// A write past the end extends the size to the cursor.
	EXPECT_TRUE(d.SetCursor(100));
	EXPECT_EQ(d.Write("ab", 2), 2u);
	EXPECT_EQ(d.GetSize(), 102u);

	// A constant Data still moves its cursor when read.
	const Data &c = d;
	c.SetCursor(100);
	EXPECT_EQ(c.Read(out, 2), 2u);
	EXPECT_EQ(std::string(out, 2), "ab");
	EXPECT_EQ(c.GetCursor(), 102u);
}

TEST(Data, CopiesAndWrappedMemory) {
	std::string source_bytes(20000, 'q');
	// A distinct last byte makes a private copy that lost its tail show up in the comparisons
	// below.
	source_bytes[19999] = 'z';
	const Data wrapped(source_bytes.data(), source_bytes.size());
	EXPECT_FALSE(wrapped.IsOwning());
	// Capacity 0 goes with memory the Data does not own, although its size is 20000.
	EXPECT_EQ(wrapped.GetCapacity(), 0u);
	EXPECT_EQ(wrapped.GetSize(), 20000u);

	// A copy of a non-owning Data shares the memory until its first growth.
	Data shared = wrapped;
	EXPECT_EQ(shared.GetData(), wrapped.GetData());
	EXPECT_FALSE(shared.IsOwning());
	shared.SetCursor(0);
	// One byte at position 0 would fit in the wrapped memory, but the write still moves to a
	// private copy first, so the source keeps its 'q'.
	EXPECT_EQ(shared.Write("A", 1), 1u);
	EXPECT_NE(shared.GetData(), wrapped.GetData());
	EXPECT_TRUE(shared.IsOwning());
	EXPECT_GE(shared.GetCapacity(), 20001u); // the private copy holds all of the wrapped bytes
	EXPECT_EQ(bytes_of(shared), "A" + source_bytes.substr(1));
	EXPECT_EQ(source_bytes[0], 'q');
	EXPECT_EQ(wrapped.GetData(), reinterpret_cast<const uint8_t *>(source_bytes.data()));

	// Rewinding a wrapped buffer takes a private copy that keeps every byte readable.
	Data rewound(source_bytes.data(), source_bytes.size());
	rewound.Rewind();
	std::string back(20000, '\0');
	EXPECT_EQ(rewound.Read(back.data(), back.size()), 20000u);
	EXPECT_EQ(back, source_bytes);

	// A copy of an owning Data is independent and sized by the growth rule.
	Data owner;
	owner.Write("hello", 5);
	owner.SetCursor(2);
	Data copy = owner;
	EXPECT_NE(copy.GetData(), owner.GetData());
	EXPECT_EQ(copy.GetCapacity(), 8192u);
	EXPECT_EQ(copy.GetCursor(), 2u);
	// The copied cursor of 2 decides where this lands: "hello" becomes "heLLo" in the copy only.
	copy.Write("LL", 2);
	EXPECT_EQ(bytes_of(owner), "hello");
	EXPECT_EQ(bytes_of(copy), "heLLo");
	Data &same = copy; // assigning a buffer to itself keeps it
	copy = same;
	EXPECT_EQ(bytes_of(copy), "heLLo");

	Data moved = std::move(copy);
	EXPECT_EQ(bytes_of(moved), "heLLo");
	// A moved-from Data is expected to be empty, so looking at it here is deliberate.
	EXPECT_EQ(copy.GetData(), nullptr);
	moved.Free();
	EXPECT_EQ(moved.GetSize(), 0u);
	EXPECT_FALSE(moved.IsOwning());
}

TEST(Data, RefusesSizesThatWouldWrapOrCannotBeAllocated) {
	Data d;
	d.Write("abc", 3);
	// Rounding either of these up to the next multiple of 8192 would pass the top of size_t and
	// wrap to 0.
	EXPECT_FALSE(d.Reserve(SIZE_MAX));
	EXPECT_FALSE(d.Reserve(SIZE_MAX - 0x1000));
	EXPECT_FALSE(d.Resize(SIZE_MAX));
	EXPECT_FALSE(d.SetCursor(SIZE_MAX - 1));
	EXPECT_EQ(d.GetCursor(), 3u);
	// Cursor 3 plus SIZE_MAX wraps to 2, which would look like a small write. It must be refused
	// before the source is touched, since "x" has far fewer bytes than claimed.
	EXPECT_EQ(d.Write("x", SIZE_MAX), 0u);
	// Here 3 + (SIZE_MAX - 1) wraps to 1, and again neither size nor cursor may change.
	EXPECT_FALSE(d.Skip(SIZE_MAX - 1));
	EXPECT_EQ(d.GetSize(), 3u);
	EXPECT_EQ(bytes_of(d), "abc");
	// Sanitized runs set allocator_may_return_null, so an impossible allocation fails there too.
	EXPECT_FALSE(d.Resize(size_t(1) << 62));
	// The target does not wrap, but no buffer of that size can be had. The failed seek must leave
	// size and cursor as they were.
	EXPECT_FALSE(g_data_writer.seek(DataWriteHandle(d), ptrdiff_t(1) << 62, SM_Start));
	EXPECT_EQ(d.GetSize(), 3u);
	EXPECT_EQ(d.GetCursor(), 3u);
}

TEST(Data, StringForm) {
	const struct {
		std::string value;
		uint16_t stored_length;
		std::string read_back;
	} cases[] = {
	    {"", 0, ""},
	    {"abc", 3, "abc"},
	    {std::string("a\0b", 3), 3, "a"}, // a NUL cuts the text, the read still succeeds
	    {std::string(70000, 'x'), 4464, std::string(4464, 'x')},
	};
	// A string is stored as a 16-bit length followed by its bytes, without a terminator. 70000
	// does not fit and becomes 70000 - 65536 = 4464, and just that many bytes follow, so a reader
	// ends exactly behind the string.
	for (const auto &c : cases) {
		Data d;
		EXPECT_TRUE(Write(d, c.value));
		EXPECT_EQ(d.GetSize(), 2u + c.stored_length);
		uint16_t length;
		std::memcpy(&length, d.GetData(), 2);
		EXPECT_EQ(length, c.stored_length);
		d.SetCursor(0);
		std::string out = "unchanged";
		EXPECT_TRUE(Read(d, out));
		EXPECT_EQ(out, c.read_back);
		// Holds for the text with the NUL as well: all three stored bytes are consumed though only
		// "a" is returned.
		EXPECT_EQ(d.GetCursor(), d.GetSize());
	}

	// One byte left: no length, but the byte is consumed.
	Data one;
	one.Write("\x05", 1);
	one.SetCursor(0);
	std::string out = "unchanged";
	EXPECT_FALSE(Read(one, out));
	EXPECT_EQ(out, "unchanged");
	EXPECT_EQ(one.GetCursor(), 1u);

	// A length longer than the bytes that follow.
	Data cut;
	const uint16_t ten = 10;
	cut.Write(&ten, 2);
	cut.Write("abc", 3);
	cut.SetCursor(0);
	// The length promises 10 bytes and 3 follow. The read fails without changing the output, yet
	// the cursor has passed everything: 2 + 3 = 5.
	EXPECT_FALSE(Read(cut, out));
	EXPECT_EQ(out, "unchanged");
	EXPECT_EQ(cut.GetCursor(), 5u);
}

TEST(DataTables, ScalarsAndStringsRoundTrip) {
	Data d;
	const DataWriteHandle w(d);
	const uint8_t u8 = 0xAB;
	const int16_t i16 = -12345;
	const uint32_t u32 = 0xDEADBEEF;
	const int64_t i64 = -1234567890123456789;
	const float f = 3.25f;
	const double dbl = -1e300;
	EXPECT_EQ(g_data_writer.write(w, &u8, 1), 1u);
	EXPECT_EQ(g_data_writer.write(w, &i16, 2), 2u);
	EXPECT_EQ(g_data_writer.write(w, &u32, 4), 4u);
	EXPECT_EQ(g_data_writer.write(w, &i64, 8), 8u);
	EXPECT_TRUE(Write(g_data_writer, w, "first"));
	EXPECT_EQ(g_data_writer.write(w, &f, 4), 4u);
	EXPECT_TRUE(Write(g_data_writer, w, ""));
	EXPECT_TRUE(Write(g_data_writer, w, "skipped"));
	EXPECT_EQ(g_data_writer.write(w, &dbl, 8), 8u);
	EXPECT_EQ(Tell(g_data_writer, w), d.GetSize());

	const DataReadHandle r(d);
	// Both handles refer to the same Data, so the cursor still stands behind the last write.
	EXPECT_TRUE(Seek(g_data_reader, r, 0, SM_Start));
	uint8_t ru8;
	int16_t ri16;
	uint32_t ru32;
	int64_t ri64;
	float rf;
	double rdbl;
	std::string s1, s2;
	EXPECT_EQ(g_data_reader.read(r, &ru8, 1), 1u);
	EXPECT_EQ(g_data_reader.read(r, &ri16, 2), 2u);
	EXPECT_EQ(g_data_reader.read(r, &ru32, 4), 4u);
	EXPECT_EQ(g_data_reader.read(r, &ri64, 8), 8u);
	EXPECT_TRUE(Read(g_data_reader, r, s1));
	EXPECT_EQ(g_data_reader.read(r, &rf, 4), 4u);
	EXPECT_TRUE(Read(g_data_reader, r, s2));
	EXPECT_TRUE(SkipString(g_data_reader, r));
	EXPECT_FALSE(g_data_reader.is_eof(r));
	EXPECT_EQ(g_data_reader.read(r, &rdbl, 8), 8u);
	// The end is reported as soon as the last byte is consumed; no failed read is needed first.
	EXPECT_TRUE(g_data_reader.is_eof(r));
	// Nothing is delivered at the end, so rdbl keeps its value for the comparison below.
	EXPECT_EQ(g_data_reader.read(r, &rdbl, 8), 0u);
	EXPECT_FALSE(SkipString(g_data_reader, r));
	EXPECT_EQ(ru8, u8);
	EXPECT_EQ(ri16, i16);
	EXPECT_EQ(ru32, u32);
	EXPECT_EQ(ri64, i64);
	EXPECT_EQ(s1, "first");
	EXPECT_EQ(rf, f);
	EXPECT_EQ(s2, "");
	EXPECT_EQ(rdbl, dbl);
	EXPECT_EQ(g_data_reader.size(r), d.GetSize());
}

TEST(DataTables, Seeking) {
	Data d;
	d.Write("0123456789", 10);
	const DataReadHandle r(d);
	const struct {
		ptrdiff_t offset;
		int mode;
		bool ok;
		size_t cursor;
	} cases[] = {
	    {3, SM_Start, true, 3},    {2, SM_Current, true, 5}, {-1, SM_End, true, 9},
	    {-4, SM_Current, true, 5}, {4, 3, true, 5},          {-6, SM_Current, false, 5},
	    {-1, SM_Start, false, 5},  {-11, SM_End, false, 5},  {PTRDIFF_MAX, SM_Current, false, 5},
	    {20, SM_End, true, 30},    {0, SM_Start, true, 0},
	};
	// Each case starts from the cursor the previous one left. Mode 3 is unknown: it reports
	// success and moves nothing. From 5, an offset of -6 would land at -1 and is refused, while 20
	// past the end of 10 bytes is allowed.
	for (const auto &c : cases) {
		EXPECT_EQ(g_data_reader.seek(r, c.offset, SeekMode(c.mode)), c.ok) << c.offset << " " << c.mode;
		EXPECT_EQ(g_data_reader.tell(r), c.cursor) << c.offset << " " << c.mode;
	}

	// Seeking past the end and writing leaves a gap and extends the size.
	const DataWriteHandle w(d);
	// Counts from size 10, so the earlier seek to 30 did not extend the data. The byte lands at 15
	// and the size becomes 16.
	EXPECT_TRUE(g_data_writer.seek(w, 5, SM_End));
	EXPECT_EQ(g_data_writer.write(w, "X", 1), 1u);
	EXPECT_EQ(d.GetSize(), 16u);
	EXPECT_EQ(d.GetData()[15], 'X');

	// A null handle is invalid and every slot answers neutrally.
	const Handle none{};
	char c;
	EXPECT_FALSE(g_data_reader.is_valid(none));
	EXPECT_FALSE(g_data_writer.is_valid(none));
	EXPECT_EQ(g_data_reader.read(none, &c, 1), 0u);
	EXPECT_EQ(g_data_reader.size(none), 0u);
	EXPECT_FALSE(g_data_reader.seek(none, 0, SM_Start));
	EXPECT_EQ(g_data_reader.tell(none), 0u);
	// Answering true lets a loop that reads until the end stop on a null handle.
	EXPECT_TRUE(g_data_reader.is_eof(none));
	EXPECT_EQ(g_data_writer.write(none, &c, 1), 0u);
}

TEST(DataTables, WholeContentHelpers) {
	Data empty;
	Data loaded = LoadData(g_data_reader, DataReadHandle(empty));
	EXPECT_EQ(loaded.GetSize(), 0u);
	EXPECT_EQ(loaded.GetCursor(), 0u);

	// Reads from the current position; the size is the reader's size.
	Data source;
	source.Write("abcdef", 6);
	source.SetCursor(2);
	loaded = LoadData(g_data_reader, DataReadHandle(source));
	EXPECT_EQ(loaded.GetSize(), 6u);
	EXPECT_EQ(loaded.GetCursor(), 6u);
	// Four bytes remain from position 2, and the last two of the six stay zero.
	EXPECT_EQ(bytes_of(loaded), std::string("cdef\0\0", 6));

	// A short read leaves zeros, never stale memory.
	ShortSource::text = "0123456789";
	ShortSource::claimed = 100000;
	ShortSource::pos = 0;
	loaded = LoadData(short_reader, Handle{});
	ASSERT_EQ(loaded.GetSize(), 100000u);
	EXPECT_EQ(bytes_of(loaded), "0123456789" + std::string(99990, '\0'));

	ShortSource::claimed = 12;
	ShortSource::pos = 4;
	// From position 4 six characters are left, and the claimed 12 are filled up with NULs.
	EXPECT_EQ(LoadString(short_reader, Handle{}), std::string("456789\0\0\0\0\0\0", 12));

	source.SetCursor(0);
	EXPECT_EQ(LoadString(g_data_reader, DataReadHandle(source)), "abcdef");
}

TEST(DataTables, ExistsOpensSilentlyAndCloses) {
	// Static, because the provider's lambdas cannot capture and still have to reach these.
	static std::vector<std::string> calls;
	static Data target;
	static const ReadProvider provider = {
	    [](const char *path, bool silent) {
		    calls.push_back(std::string("open ") + path + (silent ? " silent" : ""));
		    Handle h;
		    if (std::string(path) == "there")
			    h.value = reinterpret_cast<uintptr_t>(&target);
		    return h;
	    },
	    [](Handle) { calls.push_back("close"); },
	    [](const char *) { return false; },
	};
	EXPECT_TRUE(Exists(g_data_reader, provider, "there"));
	EXPECT_FALSE(Exists(g_data_reader, provider, "missing"));
	// Only the handle that proved valid is closed. The provider's is_file says false for both
	// paths, so the answer comes from opening and the reader's is_valid.
	EXPECT_EQ(calls, (std::vector<std::string>{"open there silent", "close", "open missing silent"}));
}
