/*
 * Checks the string helpers, mostly with tables of inputs and expected results that one loop runs
 * through, printing the input when a row fails. The rows concentrate on the edges: empty strings,
 * empty separators or sets, positions outside the string, NUL bytes and bytes from 0x80 up.
 * Strings are treated as bytes, so a UTF-8 letter counts as several and is never changed by the
 * case helpers.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <list>

#include "foundation/string.h"

using namespace std::string_literals;
using Pieces = std::vector<std::string>;

// A negative from counts back from the end. A positive count is a length, 0 means up to the end,
// and a negative count stops that many bytes before the end: from 1 with count -1 in "abcdef"
// covers positions 1 to 4, "bcde".
TEST(String, SliceWithSignedPositions) {
	struct Case {
		std::string s;
		int64_t from, count;
		std::string expected;
	} cases[] = {
	    {"abcdef", 0, 0, "abcdef"},
	    {"abcdef", 2, 0, "cdef"},
	    {"abcdef", 1, 3, "bcd"},
	    {"abcdef", -2, 0, "ef"},
	    {"abcdef", 1, -1, "bcde"},
	    {"abcdef", 4, -2, ""},     // stops before it starts
	    {"abcdef", -10, 2, "ab"},  // a from before the start is the start
	    {"abcdef", 3, 100, "def"}, // count limited to what remains
	    {"abc", 5, 1, ""},
	    {"abc", 3, 0, ""},
	    {"", 0, 0, ""},
	    {"abc", INT64_MAX, INT64_MIN, ""}, // no overflow at the limits
	    {"abc", INT64_MIN, INT64_MAX, "abc"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(qv::slice(c.s, c.from, c.count), c.expected) << c.s << " " << c.from << " " << c.count;
}

// A positive n keeps that many bytes at the named side, a negative one drops that many from the
// opposite side, and 0 keeps everything. For "abcdef" and -2, left drops "ef" and right drops
// "ab". INT64_MIN is included because its negation does not fit in an int64_t.
TEST(String, LeftAndRight) {
	struct Case {
		std::string s;
		int64_t n;
		std::string left, right;
	} cases[] = {
	    {"abcdef", 2, "ab", "ef"},
	    {"abcdef", -2, "abcd", "cdef"},
	    {"abcdef", 0, "abcdef", "abcdef"},
	    {"abc", 10, "abc", "abc"},
	    {"abc", -3, "", ""},
	    {"abc", -10, "", ""},
	    {"abc", INT64_MIN, "", ""},
	    {"", 1, "", ""},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(qv::left(c.s, c.n), c.left) << c.s << " " << c.n;
		EXPECT_EQ(qv::right(c.s, c.n), c.right) << c.s << " " << c.n;
	}
}

TEST(String, StripPrefixAndSuffix) {
	EXPECT_EQ(qv::strip_prefix("abc", "ab"), "c");
	EXPECT_EQ(qv::strip_prefix("abc", "abc"), "");
	EXPECT_EQ(qv::strip_prefix("abc", "bc"), "abc");
	// A prefix longer than the string cannot match, so the string comes back whole.
	EXPECT_EQ(qv::strip_prefix("ab", "abc"), "ab");
	EXPECT_EQ(qv::strip_prefix("abc", ""), "abc");
	EXPECT_EQ(qv::strip_suffix("abc", "bc"), "a");
	EXPECT_EQ(qv::strip_suffix("abc", "abc"), "");
	EXPECT_EQ(qv::strip_suffix("abc", ""), "abc");
	EXPECT_EQ(qv::strip_suffix("abc", "ab"), "abc");
	EXPECT_EQ(qv::strip_suffix("Abc", "ABC"), "Abc"); // exact bytes
}

TEST(String, Contains) {
	EXPECT_TRUE(qv::contains("hello", "ell"));
	EXPECT_TRUE(qv::contains("hello", ""));
	EXPECT_FALSE(qv::contains("hello", "Hell"));
	// The s suffix keeps the NUL inside the strings. As a plain C string the search text would be
	// empty, and the check would pass without looking for the byte.
	EXPECT_TRUE(qv::contains("a\0b"s, "\0"s));
}

// The search goes on behind the inserted text. With "ab" replaced by "b" in "abab" the result is
// "bb", and with "aa" replaced by "a" in "aaaa" the matches at 0 and 2 give "aa", which is not
// shortened again.
TEST(String, ReplaceAllNeverSearchesInsertedText) {
	struct Case {
		std::string s, what, by, expected;
		int count;
	} cases[] = {
	    {"aaa", "a", "aa", "aaaaaa", 3},
	    {"a.b.c", ".", "", "abc", 2},
	    {"abab", "ab", "b", "bb", 2},
	    {"xyz", "q", "r", "xyz", 0},
	    {"%1 and %1", "%1", "%1%1", "%1%1 and %1%1", 2},
	    {"aaaa", "aa", "a", "aa", 2},
	    {"", "a", "b", "", 0},
	    {"abc", "", "x", "abc", 0}, // an empty search text replaces nothing
	};
	for (const Case &c : cases) {
		// A copy, since the replacement works in place and returns only the number of matches.
		std::string s = c.s;
		EXPECT_EQ(qv::replace_all(s, c.what, c.by), c.count) << c.s << " " << c.what;
		EXPECT_EQ(s, c.expected) << c.s << " " << c.what;
	}
	std::string s = "a-b-c";
	EXPECT_EQ(qv::replace_all(s, "-", "+"), 2); // C-string overload
	EXPECT_EQ(s, "a+b+c");
}

// A piece is added for each separator found, and the rest only if it is not empty, so "," gives
// one empty piece and an empty string gives none. The trim bytes are then removed anywhere in a
// piece, not just at its ends: "a b" becomes "ab".
TEST(String, SplitNeverYieldsTrailingEmptyPiece) {
	struct Case {
		std::string value, separator, trim;
		Pieces expected;
	} cases[] = {
	    {"a,b,c", ",", "", {"a", "b", "c"}},
	    {"a,b,", ",", "", {"a", "b"}},
	    {"a,,b", ",", "", {"a", "", "b"}},
	    {",a", ",", "", {"", "a"}},
	    {",", ",", "", {""}},
	    {",,", ",", "", {"", ""}},
	    {"", ",", "", {}},
	    {"abc", ",", "", {"abc"}},
	    {"a b, c", ",", " ", {"ab", "c"}},
	    {"a, ", ",", " ", {"a", ""}}, // the rest was not empty before trimming
	    {"a::b::", "::", "", {"a", "b"}},
	    {"a::b:", "::", "", {"a", "b:"}}, // fewer bytes left than the separator
	    {"x--y--z", "--", "y", {"x", "", "z"}},
	    {"1 2 3", " ", "", {"1", "2", "3"}},
	    {"abc", "", "", {"abc"}}, // an empty separator splits nothing
	};
	for (const Case &c : cases)
		EXPECT_EQ(qv::split(c.value, c.separator, c.trim), c.expected) << c.value << " on " << c.separator;
}

// Join takes any iterator pair, here over vectors, a list and an array of C strings, and puts the
// separator only between elements, so an empty range gives an empty string.
TEST(String, Join) {
	const Pieces none, one{"a"}, three{"a", "", "c"};
	EXPECT_EQ(qv::join(none.begin(), none.end(), ", "), "");
	EXPECT_EQ(qv::join(one.begin(), one.end(), ", "), "a");
	EXPECT_EQ(qv::join(three.begin(), three.end(), ", "), "a, , c");
	const std::list<std::string> list{"x", "y"};
	EXPECT_EQ(qv::join(list.begin(), list.end(), "/"), "x/y");
	const std::array<const char *, 2> literals{"p", "q"};
	EXPECT_EQ(qv::join(literals.begin(), literals.end(), ""), "pq");
	// Join restores what split took apart here because inner empty pieces are kept. A trailing
	// separator would be lost on the way.
	const Pieces split = qv::split("a,,b", ",");
	EXPECT_EQ(qv::join(split.begin(), split.end(), ","), "a,,b");
}

TEST(String, TrimAgainstByteSets) {
	struct Case {
		// The last three columns are the results for both ends, the left end and the right end.
		std::string s, set, trim, lstrip, rstrip;
	} cases[] = {
	    {"  ", " ", "", "", ""},
	    {"", " ", "", "", ""},
	    {" a b ", " ", "a b", "a b ", " a b"},
	    {"xyaxy", "yx", "a", "axy", "xya"}, // order and repetition of the set do not matter
	    {"xxyyxx", "xy", "", "", ""},
	    {" a ", "", " a ", " a ", " a "},       // an empty set leaves the string
	    {"\0a\0"s, "\0"s, "a", "a\0"s, "\0a"s}, // the NUL byte is a member like any other
	};
	for (const Case &c : cases) {
		EXPECT_EQ(qv::trim(c.s, c.set), c.trim) << "[" << c.s << "] " << c.set;
		// Strip is held to the same column as trim, so the two must stay equivalent.
		EXPECT_EQ(qv::strip(c.s, c.set), c.trim) << "[" << c.s << "] " << c.set;
		EXPECT_EQ(qv::lstrip(c.s, c.set), c.lstrip) << "[" << c.s << "] " << c.set;
		EXPECT_EQ(qv::rstrip(c.s, c.set), c.rstrip) << "[" << c.s << "] " << c.set;
	}
}

// The set is space, tab, line feed, vertical tab, form feed and carriage return.
TEST(String, TrimWhiteSpaceIsTheFixedSetOfSixBytes) {
	EXPECT_EQ(qv::strip_space(" \t a b \n"), "a b");
	EXPECT_EQ(qv::rstrip_space("  "), "");
	EXPECT_EQ(qv::lstrip_space("  "), "");
	EXPECT_EQ(qv::strip_space("\v\f\r\n\tx\v\f\r\n\t"), "x");
	EXPECT_EQ(qv::lstrip_space(" x "), "x ");
	EXPECT_EQ(qv::rstrip_space(" x "), " x");
	// Bytes of 0x80 and above are never white space, whatever a locale says of 0x85 or 0xA0.
	const std::string high = "\x85\xA0 x \xA0\x85";
	EXPECT_EQ(qv::strip_space(high), high);
	// These two bytes are the UTF-8 no-break space, which stays in place.
	EXPECT_EQ(qv::strip_space("\xC2\xA0x"), "\xC2\xA0x");
	// NUL is not in the set, so it also shields nothing and is kept at both ends.
	EXPECT_EQ(qv::strip_space("\0x\0"s), "\0x\0"s);
}

// Runs of set bytes at the ends are dropped, and each inner run, whatever its mix of members,
// becomes one fill: "  a \t b  " turns into "a_b". With an empty set there are no runs, so even
// the outer spaces stay.
TEST(String, Reduce) {
	struct Case {
		std::string s, fill, set, expected;
	} cases[] = {
	    {"  a \t b  ", "_", " \t", "a_b"},
	    {"a  b   c", " ", " ", "a b c"},
	    {"a b", "", " ", "ab"},
	    {"a b c", "  ", " ", "a  b  c"}, // the fill is not searched again
	    {"   ", "_", " ", ""},
	    {" a b ", "_", "", " a b "},
	    {"abc", "_", " ", "abc"},
	    {"a,;b;,c", "|", ",;", "a|b|c"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(qv::reduce(c.s, c.fill, c.set), c.expected) << "[" << c.s << "]";
}

TEST(String, CaseMappingTouchesAsciiLettersInRangeOnly) {
	// The characters @, [, ` and { are the direct neighbours of A-Z and a-z in ASCII, so a range
	// check that is off by one would change them.
	EXPECT_EQ(qv::tolower("Hello, WORLD @[`{"), "hello, world @[`{");
	EXPECT_EQ(qv::toupper("Hello, world @[`{"), "HELLO, WORLD @[`{");
	// The start is included and the end is not: 1 to 3 changes positions 1 and 2 only.
	EXPECT_EQ(qv::tolower("ABCDEF", 1, 3), "AbcDEF");
	EXPECT_EQ(qv::toupper("abcdef", 2, 0), "abCDEF"); // end 0 is the length
	EXPECT_EQ(qv::tolower("\xC3\x84\xC4"), "\xC3\x84\xC4");
	EXPECT_EQ(qv::toupper("\xE3\xA4"), "\xE3\xA4");
	std::string s = "MiXeD";
	qv::tolower_inplace(s);
	EXPECT_EQ(s, "mixed");
	qv::toupper_inplace(s, 0, 2);
	EXPECT_EQ(s, "MIxed");
	EXPECT_EQ(qv::tolower("ABC", 2, 10), "ABc"); // an end past the length stops at the length
	// A start at or behind the end selects nothing, so the string is unchanged.
	EXPECT_EQ(qv::tolower("ABC", 3, 1), "ABC");
}

// The number is the wanted total length, not the count of fill bytes. Strings that already reach
// it are returned uncut, and a negative length adds nothing.
TEST(String, Padding) {
	EXPECT_EQ(qv::pad_left("7", 3, '0'), "007");
	EXPECT_EQ(qv::pad_right("7", 3, '.'), "7..");
	EXPECT_EQ(qv::pad_left("123", 3, '0'), "123");
	EXPECT_EQ(qv::pad_right("1234", 3, '0'), "1234");
	EXPECT_EQ(qv::pad_left("ab", -5, '0'), "ab");
	EXPECT_EQ(qv::pad_right("", 2, ' '), "  ");
}

// Towards LF, only a carriage return directly before a line feed is removed, in a single pass:
// "a\r\r\nb" keeps one. Towards CRLF, every line feed gains a carriage return even if it has one,
// so text that may already be CRLF must be converted to LF first.
TEST(String, NormalizeLineEnds) {
	struct Case {
		std::string s;
		qv::EOLConvention convention;
		std::string expected;
	} cases[] = {
	    {"a\r\nb\r\n", qv::EOL_LF, "a\nb\n"},
	    {"a\nb\r", qv::EOL_LF, "a\nb\r"},
	    {"a\r\r\nb", qv::EOL_LF, "a\r\nb"},
	    {"a\nb\n", qv::EOL_CRLF, "a\r\nb\r\n"},
	    {"a\r\nb", qv::EOL_CRLF, "a\r\r\nb"},
	    {"a\nb", static_cast<qv::EOLConvention>(7), "a\r\nb"}, // any non-zero value is CRLF
	    {"", qv::EOL_CRLF, ""},
	};
	for (const Case &c : cases) {
		std::string s = c.s;
		qv::normalize_eol(s, c.convention);
		EXPECT_EQ(s, c.expected);
	}
	// Fixes the size of the enum at compile time, so a change of its underlying type stops the
	// build.
	static_assert(sizeof(qv::EOLConvention) == 4);
}

// The indent goes in front of every line but the first, including lines that follow a line feed of
// the text, and does not count towards the width: "..bbb;" is longer than 3. A line may also break
// after a semicolon, which stays on its line.
TEST(String, WordWrap) {
	struct Case {
		std::string text;
		int width, indent;
		char indent_char;
		std::string expected;
	} cases[] = {
	    {"aaa bbb;ccc", 3, 2, '.', "aaa\n..bbb;\n..ccc"},
	    {"a b c d", 3, 0, ' ', "a b\nc d"},
	    {"ab\ncd ef", 2, 1, '>', "ab\n>cd\n>ef"},
	    {"abcdef ghi", 3, 0, ' ', "abcdef\nghi"}, // a word is never cut
	    {"a b", 0, 0, ' ', "a\nb"},               // a width below 1 counts as 1
	    {"a b", 1, -3, ' ', "a\nb"},              // a negative indent counts as none
	    {"short", 80, 4, ' ', "short"},
	    {"", 10, 2, ' ', ""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(qv::word_wrap(c.text, c.width, c.indent, c.indent_char), c.expected) << c.text;
}

// Each space, slash, backslash or listed punctuation byte becomes its own hyphen, ASCII capitals
// become small, and dots and bytes from 0x80 up stay.
TEST(String, NameToPath) {
	EXPECT_EQ(qv::name_to_path("My Level!"), "my-level-");
	EXPECT_EQ(qv::name_to_path("A\\B/C@D"), "a-b-c-d");
	EXPECT_EQ(qv::name_to_path("\xC3\x84x.LUA"), "\xC3\x84x.lua");
}

// The pattern must cover the whole text, and a star also crosses slashes. A star may have to give
// up its first fit: for "a*b?" on "abcbd" the b at position 1 leaves "bd" over, so the match needs
// the b at position 3.
TEST(String, MatchWildcard) {
	struct Case {
		// C strings, the type the function takes, which is why null arguments are checked
		// separately below.
		const char *text, *pattern;
		bool expected;
	} cases[] = {
	    {"a/b.lua", "*.lua", true},
	    {"a/b.luac", "*.lua", false},
	    {"xyz", "x?z", true},
	    {"xz", "x?z", false},
	    {"xac", "*[ab]c", true},
	    {"xxbc", "*[ab]c", true},
	    {"xcc", "*[ab]c", false},
	    {"", "", true},
	    {"", "*", true},
	    {"abc", "", false},
	    {"", "?", false},
	    {"abc", "abc", true},
	    {"abc", "ABC", false},
	    {"abc", "a*", true},
	    {"abc", "*c*", true},
	    {"abcbd", "a*b?", true},
	    {"mississippi", "*sip*", true},
	    {"mississippi", "m*iss*ppi", true},
	    {"mississippi", "m*x*", false},
	    {"*", "\\*", true},
	    {"a", "\\*", false},
	    {"a*", "\\*", false},
	    {"?", "\\?", true},
	    {"a", "a\\", false}, // a lone trailing backslash never matches
	    {"a\\", "a\\", false},
	    {"a\\", "a\\\\", true},
	    {"a", "[]", false}, // an empty class matches nothing
	    {"", "[]", false},
	    {"]", "[\\]]", true}, // an escaped closing bracket is a member
	    {"-", "[a-c]", true}, // no ranges: the hyphen is a member
	    {"b", "[a-c]", false},
	    {"!", "[!a]", true}, // no negation
	    {"^", "[^a]", true},
	    {"a", "[ab", false}, // a class that never closes
	    {"a", "[a\\", false},
	    {"\\", "[\\\\]", true},
	    {"ab", "[ab][ab]", true},
	    {"abc", "*[bc]", true},
	    {"x.lua", "*.[lL]ua", true},
	};
	for (const Case &c : cases)
		EXPECT_EQ(qv::match_wildcard(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
	// Null is not treated as an empty text, which the same pattern would match.
	EXPECT_FALSE(qv::match_wildcard(nullptr, "*"));
	EXPECT_FALSE(qv::match_wildcard("a", nullptr));
}
