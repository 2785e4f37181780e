#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json_nesting.h"

using qv::JsonTextNestsDeeperThan;
using qv::MessagePackNestsDeeperThan;

namespace {

using Bytes = std::vector<uint8_t>;

bool DeeperThan(const Bytes &bytes, size_t limit) {
	return MessagePackNestsDeeperThan(bytes.data(), bytes.size(), limit);
}

Bytes operator+(Bytes a, const Bytes &b) {
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// depth arrays of one around a nil.
Bytes NestedArrays(size_t depth) { return Bytes(depth, 0x91) + Bytes{0xc0}; }

} // namespace

TEST(JsonNesting, TextCountsBracketsOutsideStrings) {
	const struct {
		std::string text;
		size_t depth;
	} cases[] = {
	    {"5", 0},
	    {"[[]]", 2},
	    {R"({"a": [{"b": []}, 1]})", 4},
	    {R"(["[[[", "\"[[{", {"]]": "["}])", 2},
	    {R"(["\\", [[]]])", 3}, // an escaped backslash ends just before the closing quote
	    {"]]]][[", 2},          // closing more than was opened does not make room
	    {"[[][][[]]]", 3},
	    {std::string(512, '[') + std::string(512, ']'), 512},
	    {std::string(513, '['), 513}, // cut short: measured as far as it goes
	};
	for (const auto &c : cases) {
		EXPECT_FALSE(JsonTextNestsDeeperThan(c.text, c.depth)) << c.text;
		if (c.depth > 0) {
			EXPECT_TRUE(JsonTextNestsDeeperThan(c.text, c.depth - 1)) << c.text;
		}
	}
}

TEST(JsonNesting, MessagePackStepsOverEveryPayload) {
	// Each value's payload is made of 0x91 bytes (an array of one, were it read as a header), inside an array
	// that then holds an array: depth 2 whenever the payload is stepped over.
	const std::vector<Bytes> values = {
	    {0xa3, 0x91, 0x91, 0x91},                                     // fixstr
	    {0xd9, 3, 0x91, 0x91, 0x91},                                  // str 8
	    {0xda, 0, 2, 0x91, 0x91},                                     // str 16
	    {0xdb, 0, 0, 0, 1, 0x91},                                     // str 32
	    {0xc4, 2, 0x91, 0x91},                                        // bin 8
	    {0xc5, 0, 1, 0x91},                                           // bin 16
	    {0xc6, 0, 0, 0, 1, 0x91},                                     // bin 32
	    {0xc7, 2, 0x91, 0x91, 0x91},                                  // ext 8: length, type, data
	    {0xc8, 0, 1, 0x91, 0x91},                                     // ext 16
	    {0xc9, 0, 0, 0, 1, 0x91, 0x91},                               // ext 32
	    {0xd4, 0x91, 0x91},                                           // fixext 1
	    {0xd5, 0x91, 0x91, 0x91},                                     // fixext 2
	    {0xd6, 0x91, 0x91, 0x91, 0x91, 0x91},                         // fixext 4
	    {0xd7, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91}, // fixext 8
	    Bytes{0xd8} + Bytes(17, 0x91),                                // fixext 16
	    {0xca, 0x91, 0x91, 0x91, 0x91},                               // float 32
	    Bytes{0xcb} + Bytes(8, 0x91),                                 // float 64
	    {0xcc, 0x91},                                                 // uint 8
	    {0xcd, 0x91, 0x91},                                           // uint 16
	    {0xce, 0x91, 0x91, 0x91, 0x91},                               // uint 32
	    Bytes{0xcf} + Bytes(8, 0x91),                                 // uint 64
	    {0xd0, 0x91},                                                 // int 8
	    {0xd1, 0x91, 0x91},                                           // int 16
	    {0xd2, 0x91, 0x91, 0x91, 0x91},                               // int 32
	    Bytes{0xd3} + Bytes(8, 0x91),                                 // int 64
	    {0x7f},
	    {0xe0},
	    {0xc2},
	    {0xc3}, // fixints, booleans
	};
	for (const Bytes &value : values) {
		const Bytes document = Bytes{0x92} + value + Bytes{0x91, 0xc0};
		EXPECT_FALSE(DeeperThan(document, 2)) << "type byte " << int(value[0]);
		EXPECT_TRUE(DeeperThan(document, 1)) << "type byte " << int(value[0]);
	}
}

TEST(JsonNesting, MessagePackCountsEveryArrayAndMap) {
	const struct {
		const char *what;
		Bytes bytes;
		size_t depth;
	} cases[] = {
	    {"a scalar", {0xc0}, 0},
	    {"empty arrays and maps count", {0x91, 0x80}, 2},
	    {"map keys and values", {0x81, 0x91, 0xc0, 0x91, 0x91, 0xc0}, 3},
	    {"siblings close their containers", {0x93, 0x90, 0x90, 0x91, 0x90}, 3},
	    {"depth falls after a sibling", {0x93, 0x91, 0x91, 0xc0, 0x91, 0xc0, 0x91, 0xc0}, 3},
	    {"array 16", {0xdc, 0, 1, 0x91, 0xc0}, 2},
	    {"array 32", {0xdd, 0, 0, 0, 1, 0x90}, 2},
	    {"map 16", {0xde, 0, 1, 0xc0, 0x91, 0xc0}, 2},
	    {"map 32", {0xdf, 0, 0, 0, 1, 0x90, 0x90}, 2},
	    {"at the limit", NestedArrays(512), 512},
	    {"only the first value", Bytes{0xc0} + Bytes(600, 0x91), 0},
	    {"a count the bytes cannot hold", {0x91, 0xdd, 0xff, 0xff, 0xff, 0xff, 0x91, 0xc0}, 3},
	    {"cut short in a header", {0x91, 0xda, 0}, 1},
	    {"cut short in a payload", {0x91, 0xd9, 200, 0x91, 0x91}, 1},
	    {"a byte that starts no value", {0x91, 0xc1, 0x91}, 1},
	};
	for (const auto &c : cases) {
		EXPECT_FALSE(DeeperThan(c.bytes, c.depth)) << c.what;
		if (c.depth > 0) {
			EXPECT_TRUE(DeeperThan(c.bytes, c.depth - 1)) << c.what;
		}
	}
	EXPECT_TRUE(DeeperThan(NestedArrays(513), 512));
	EXPECT_TRUE(DeeperThan(Bytes(10000, 0x91), 512)); // ends before its innermost value
	EXPECT_FALSE(DeeperThan({}, 0));
}
