/*
 * Checks two families of Unicode conversions against expected values written out by hand. The
 * whole-string functions validate their input and throw exceptions of the utf8 library, while the
 * pointer-based ones read NUL-terminated bytes one sequence at a time and accept malformed input.
 * A third group decodes text in the current C locale, which is state of the whole process, so that
 * test changes it through a guard that restores it. Most tests walk a table of cases and name the
 * failing row in the message.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <utf8.h>

#include "foundation/unicode.h"

using namespace std::string_literals;

namespace {

// Sets LC_CTYPE for one test and puts the previous one back.
struct ScopedCtype {
	std::string previous;
	bool ok;
	// The name is copied into a std::string before the locale changes, because a later setlocale
	// call may overwrite the text it points to.
	explicit ScopedCtype(const char *name) : previous(std::setlocale(LC_CTYPE, nullptr)) {
		// A null result means the locale is not available and the old one stays in force, so tests
		// must check ok before relying on it.
		ok = std::setlocale(LC_CTYPE, name) != nullptr;
	}
	~ScopedCtype() { std::setlocale(LC_CTYPE, previous.c_str()); }
};

std::vector<uint8_t> bytes_of(const std::string &s) {
	std::vector<uint8_t> bytes(s.begin(), s.end());
	bytes.push_back(0);
	return bytes;
}

} // namespace

TEST(Unicode, WholeStringRoundTrips) {
	// utf16 holds one UTF-16 unit per wchar_t, so code points above U+FFFF are spelled as two
	// numbers. For U+1F600, 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give 0xD83D and
	// lower ten bits 0x200 give 0xDE00. The last row has an embedded NUL, which must not end the
	// conversion.
	struct Case {
		std::string utf8;
		std::u32string utf32;
		std::wstring utf16;
	} cases[] = {
	    {"", U"", L""},
	    {"abc", U"abc", L"abc"},
	    {"caf\xC3\xA9", U"caf\u00E9", L"caf\u00E9"},
	    {"\xE2\x82\xAC", U"\u20AC", L"\u20AC"},
	    {"\xEF\xBF\xBF", U"\uFFFF", L"\uFFFF"},
	    {"\xF0\x9F\x98\x80", U"\U0001F600", {wchar_t(0xD83D), wchar_t(0xDE00)}},
	    {"\xF4\x8F\xBF\xBF", U"\U0010FFFF", {wchar_t(0xDBFF), wchar_t(0xDFFF)}},
	    {"\xF0\x90\x80\x80x", U"\U00010000x", {wchar_t(0xD800), wchar_t(0xDC00), L'x'}},
	    {"a\0b"s, U"a\0b"s, L"a\0b"s},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(qv::utf8_to_utf32(c.utf8), c.utf32) << c.utf8;
		EXPECT_EQ(qv::utf32_to_utf8(c.utf32), c.utf8) << c.utf8;
		EXPECT_EQ(qv::utf8_to_wchar(c.utf8), c.utf16) << c.utf8;
		EXPECT_EQ(qv::wchar_to_utf8(c.utf16), c.utf8) << c.utf8;
	}
}

TEST(Unicode, WideStringsAreReadAsSixteenBitUnits) {
	// Only the low 16 bits of each element count.
	EXPECT_EQ(qv::wchar_to_utf8(std::wstring{wchar_t(0x10041)}), "A");
	// Cut to 16 bits, the two elements are 0xD83D and 0xDE00, which must then be joined as a
	// surrogate pair.
	EXPECT_EQ(qv::wchar_to_utf8(std::wstring{wchar_t(0x1D83D), wchar_t(0x7DE00)}), "\xF0\x9F\x98\x80");
}

TEST(Unicode, InvalidInputThrowsFromTheWholeStringConversions) {
	const std::string bad_utf8[] = {
	    "\x80",             // lone continuation byte
	    "\xC3",             // cut short
	    "a\xE2\x82",        // cut short
	    "\xC0\xAF",         // overlong
	    "\xED\xA0\x80",     // encoded surrogate
	    "\xF4\x90\x80\x80", // above U+10FFFF
	    "\xFF",
	    "\xC3\x28", // continuation missing
	};
	for (const std::string &s : bad_utf8) {
		EXPECT_THROW(qv::utf8_to_utf32(s), utf8::exception) << s;
		EXPECT_THROW(qv::utf8_to_wchar(s), utf8::exception) << s;
	}
	// The exception type tells text that ends too early from a byte that cannot start a sequence.
	EXPECT_THROW(qv::utf8_to_utf32("\xC3"), utf8::not_enough_room);
	EXPECT_THROW(qv::utf8_to_utf32("\x80"), utf8::invalid_utf8);

	// Surrogates and values above U+10FFFF throw here, unlike in the overload for a single code
	// point, which writes something for both.
	EXPECT_THROW(qv::utf32_to_utf8(std::u32string{char32_t(0xD800)}), utf8::invalid_code_point);
	EXPECT_THROW(qv::utf32_to_utf8(std::u32string{char32_t(0x110000)}), utf8::invalid_code_point);

	const std::wstring bad_utf16[] = {
	    {wchar_t(0xDC00)},       // trail without lead
	    {L'a', wchar_t(0xD800)}, // lead at the end
	    {wchar_t(0xD800), L'a'}, // lead not followed by a trail
	    {wchar_t(0xD800), wchar_t(0xD800)},
	};
	for (const std::wstring &s : bad_utf16)
		EXPECT_THROW(qv::wchar_to_utf8(s), utf8::invalid_utf16);
}

TEST(Unicode, AnsiDecodesInTheCurrentLocale) {
	{
		ScopedCtype locale("C");
		ASSERT_TRUE(locale.ok);
		EXPECT_EQ(qv::ansi_to_wchar("plain"), L"plain");
		EXPECT_EQ(qv::ansi_to_wchar("ab\0cd"s), L"ab"); // stops at the first NUL
		EXPECT_EQ(qv::ansi_to_wchar(""), L"");
		// One undecodable byte empties the whole result; the valid "caf" before it is not
		// returned.
		EXPECT_EQ(qv::ansi_to_wchar("caf\xE9"), L""); // undecodable in ASCII
		EXPECT_EQ(qv::ansi_to_utf8("plain"), "plain");
	}
	// The inner block has ended, so this guard saves and later restores the original locale, not
	// "C".
	ScopedCtype locale("C.UTF-8");
	ASSERT_TRUE(locale.ok);
	EXPECT_EQ(qv::ansi_to_wchar("caf\xC3\xA9"), L"caf\u00E9");
	EXPECT_EQ(qv::ansi_to_wchar("ok\xC3"), L""); // cut short
	EXPECT_EQ(qv::ansi_to_utf8("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xC3\xA9 \xE2\x82\xAC");
	// The locale yields whole code points: one above U+FFFF must come back intact.
	EXPECT_EQ(qv::ansi_to_wchar("\xF0\x9F\x98\x80"), std::wstring{wchar_t(0x1F600)});
	// The wide text holds 0x1F600 in one element. Read as 16-bit units it would shrink to 0xF600
	// and give a different character.
	EXPECT_EQ(qv::ansi_to_utf8("x\xF0\x9F\x98\x80y"), "x\xF0\x9F\x98\x80y");
	EXPECT_EQ(qv::ansi_to_utf8("\xFF"), "");
}

TEST(Unicode, EncodeOneCodePoint) {
	// The rows sit on both sides of each length change: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
	// 0x10000.
	struct Case {
		uint32_t cp;
		std::vector<uint8_t> bytes;
	} cases[] = {
	    {0x00, {0x00}},
	    {0x41, {0x41}},
	    {0x7F, {0x7F}},
	    {0x80, {0xC2, 0x80}},
	    {0x7FF, {0xDF, 0xBF}},
	    {0x800, {0xE0, 0xA0, 0x80}},
	    {0x20AC, {0xE2, 0x82, 0xAC}},
	    {0xD800, {0xED, 0xA0, 0x80}}, // surrogates are written as they are
	    {0xFFFF, {0xEF, 0xBF, 0xBF}},
	    {0x10000, {0xF0, 0x90, 0x80, 0x80}},
	    {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
	    {0x110000, {0xEF, 0xBF, 0xBD}}, // out of range: U+FFFD
	    {0xFFFFFFFF, {0xEF, 0xBF, 0xBD}},
	};
	for (const Case &c : cases) {
		// The filler shows writes past the sequence. Six bytes leave out[count] inside the array
		// even for the longest result, four bytes.
		uint8_t out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
		const int count = qv::utf32_to_utf8(c.cp, out);
		ASSERT_EQ(count, int(c.bytes.size())) << std::hex << c.cp;
		EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.bytes) << std::hex << c.cp;
		EXPECT_EQ(out[count], 0xAA) << "no terminator written";
		// Zero is left out because its only byte would be the terminator, and values above
		// 0x10FFFF because they were replaced by U+FFFD and cannot come back. The surrogate 0xD800
		// does take part.
		if (c.cp > 0 && c.cp <= 0x10FFFF) {
			std::vector<uint8_t> terminated(out, out + count);
			terminated.push_back(0);
			uint32_t back = 0;
			EXPECT_EQ(qv::utf8_to_utf32(terminated.data(), back), count);
			EXPECT_EQ(back, c.cp);
		}
	}
}

TEST(Unicode, DecodeOneSequenceWithoutValidation) {
	// size is the length the lead byte announces, length is what the decoder consumes; they differ
	// when the terminator comes early. For E2 82 the size is 3 but only two bytes are read, giving
	// (2 << 6) | 2 = 0x82.
	struct Case {
		std::string bytes;
		int size, length;
		uint32_t cp;
	} cases[] = {
	    {"A", 1, 1, 0x41},
	    {"\xC3\xA9", 2, 2, 0xE9},
	    {"\xE2\x82\xAC", 3, 3, 0x20AC},
	    {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},
	    {"\x80", 1, 1, 0x80}, // continuation and unknown lead bytes are themselves
	    {"\xBF", 1, 1, 0xBF},
	    {"\xF8\x80", 1, 1, 0xF8},
	    {"\xFF", 1, 1, 0xFF},
	    {"\xC3\x41", 2, 2, (0x03 << 6) | (0x41 ^ 0x80)}, // following bytes are not checked
	    {"\xC0\x80", 2, 2, 0x00},
	    {"\xE2\x82", 3, 2, (0x02 << 6) | 0x02}, // cut short by the terminator
	    {"\xF0", 4, 1, 0x00},
	};
	for (const Case &c : cases) {
		const std::vector<uint8_t> bytes = bytes_of(c.bytes);
		EXPECT_EQ(qv::get_utf8_char_size(bytes.data()), c.size);
		// A start value that no row expects shows when the decoder leaves cp unset, even where the
		// answer is 0.
		uint32_t cp = 0xDEAD;
		EXPECT_EQ(qv::utf8_to_utf32(bytes.data(), cp), c.length) << c.bytes;
		EXPECT_EQ(cp, c.cp) << c.bytes;
	}
}

TEST(Unicode, CountAndConvertStopAtTheTerminator) {
	// A sequence cut short still counts as one code point: F0 9F adds no bits from the lead and
	// 0x1F from the second byte, so "ab" plus these two bytes makes three.
	struct Case {
		std::string text;
		std::vector<uint32_t> code_points;
	} cases[] = {
	    {"", {}},
	    {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0x61, 0xE9, 0x20AC, 0x1F600}},
	    {"\x80\x80", {0x80, 0x80}},
	    {"ab\xF0\x9F", {0x61, 0x62, 0x1F}}, // cut short: never read past the NUL
	    {"\xE2", {0x02}},
	};
	for (const Case &c : cases) {
		const std::vector<uint8_t> bytes = bytes_of(c.text); // exact size: ASan sees any read past the NUL
		EXPECT_EQ(qv::get_utf8_char_count(bytes.data()), int(c.code_points.size())) << c.text;
		std::vector<uint32_t> out{7};
		qv::convert_utf8_to_utf32(reinterpret_cast<const char *>(bytes.data()), out);
		std::vector<uint32_t> expected{7};
		expected.insert(expected.end(), c.code_points.begin(), c.code_points.end());
		EXPECT_EQ(out, expected) << c.text; // appends to what was there
	}
}
