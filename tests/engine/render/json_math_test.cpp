// The JSON forms of vectors, quaternions and colours, and the integer conversion that saturates floating numbers.
#include <gtest/gtest.h>

#include "engine/render/json_math.h"
#include "support/json_exception.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using qv::json;

TEST(JsonMathForms, WrittenAsArraysOfWidenedFloatsAndColourIntegers) {
	// 0.1f is not 0.1: widened to double it is 0.10000000149011612, and that value is what gets
	// written.
	EXPECT_EQ(json(qv::tVec2<float>(0.1f, -2.f)), json::parse("[0.10000000149011612, -2.0]"));
	EXPECT_EQ(json(qv::Vec3(1.f, 2.f, 3.f)), json::parse("[1.0, 2.0, 3.0]"));
	EXPECT_EQ(json(qv::Vec4(1.f, 2.f, 3.f, 4.f)), json::parse("[1.0, 2.0, 3.0, 4.0]"));
	EXPECT_EQ(json(qv::Quaternion(0.f, 0.f, 0.f, 1.f)), json::parse("[0.0, 0.0, 0.0, 1.0]"));
	// The library compares an integer 1 equal to 1.0, so the comparisons above cannot tell the two
	// apart and the stored type is checked separately.
	EXPECT_TRUE(json(qv::Vec3(1.f, 2.f, 3.f))[0].is_number_float());

	// Each channel is multiplied by 255 and cut toward zero: 0.5 gives 127.5 and so 127, 0.25
	// gives 63.75 and so 63. There is no clamp to 0..255, so 2 gives 510 and -0.5 gives -127; NaN
	// becomes 0 and 1e10 stops at the int32 limit.
	const struct {
		qv::Color colour;
		json written;
	} colours[] = {
	    {{1.f, 0.5f, 0.25f, 1.f}, {255, 127, 63, 255}},
	    {{2.f, -0.5f, std::nanf(""), 1e10f}, {510, -127, 0, 2147483647}},
	    {{-1e10f, 0.f, 0.f, 0.f}, {-2147483647 - 1, 0, 0, 0}},
	};
	for (const auto &c : colours) {
		EXPECT_EQ(json(c.colour), c.written);
		EXPECT_TRUE(json(c.colour)[0].is_number_integer());
	}
}

TEST(JsonMathForms, ReadElementByElementWithTheLibrarysConversions) {
	const qv::Color colour = json{255, 127, 63, 255}.get<qv::Color>();
	EXPECT_EQ(colour.r, 1.f);
	EXPECT_EQ(colour.g, 127.f / 255.f);
	EXPECT_EQ(colour.b, 63.f / 255.f);
	EXPECT_EQ(colour.a, 1.f);
	// Reading divides the number as it stands, without cutting it first: 127.5 / 255 is 0.5. Only
	// writing loses the fraction.
	EXPECT_EQ(json::parse("[127.5, 0, 0, 0, 9]").get<qv::Color>().r, 0.5f); // extra elements ignored

	const qv::Vec3 v = qv::ReadJsonVec3(json::parse("[1, true, 2.5]"));
	EXPECT_EQ(v.x, 1.f);
	EXPECT_EQ(v.y, 1.f);
	EXPECT_EQ(v.z, 2.5f);
	const qv::Vec4 v4 = json::parse("[1, 2, 3, 4, 5]").get<qv::Vec4>();
	EXPECT_EQ(v4.w, 4.f);
	const qv::tVec2<float> v2 = qv::ReadJsonVec2(json::parse("[false, -1]"));
	EXPECT_EQ(v2.x, 0.f);
	EXPECT_EQ(v2.y, -1.f);
	const qv::Quaternion q = qv::ReadJsonQuaternion(json::parse("[0, 0, 1, 0]"));
	EXPECT_EQ(q.z, 1.f);
	EXPECT_EQ(q.w, 0.f);

	// The first bad element in component order is the one reported.
	const struct {
		// Error 401 is an element that is missing, 302 one of the wrong type, 304 a value that is
		// not an array. "[1, null]" gives 302, since element 1 is looked at before the missing
		// element 2.
		const char *text;
		int id;
	} damaged[] = {{"[255, 127, 0]", 401}, {"[\"1\", 0, 0, 0]", 302}, {"[1, null]", 302},
	               {"[1, \"x\"]", 302},    {"{\"r\": 1}", 304},       {"255", 304}};
	for (const auto &d : damaged) {
		const json j = json::parse(d.text);
		// The 9s show that nothing is assigned until all four elements were read: "[255, 127, 0]"
		// has three good ones and still leaves r at 9.
		qv::Color c(9.f, 9.f, 9.f, 9.f);
		qv::Vec4 v4_kept(9.f, 9.f, 9.f, 9.f);
		EXPECT_EQ(qv_test::JsonExceptionId([&] { j.get_to(c); }), d.id) << d.text;
		EXPECT_EQ(qv_test::JsonExceptionId([&] { j.get_to(v4_kept); }), d.id) << d.text;
		EXPECT_EQ(c.r, 9.f) << d.text; // left as it was
		EXPECT_EQ(v4_kept.x, 9.f) << d.text;
	}
	EXPECT_EQ(qv_test::JsonExceptionId([] { qv::ReadJsonVec3(json::parse("[1, 2]")); }), 401);
	EXPECT_EQ(qv_test::JsonExceptionId([] { qv::ReadJsonVec2(json::parse("[\"1\", 0]")); }), 302);
	EXPECT_EQ(qv_test::JsonExceptionId([] { qv::ReadJsonQuaternion(json::parse("\"q\"")); }), 304);
}

TEST(JsonMathForms, FloatingNumbersSaturateWhenReadAsIntegers) {
	constexpr double inf = std::numeric_limits<double>::infinity();
	constexpr double nan = std::numeric_limits<double>::quiet_NaN();
	// Each row is read as three types: 3e9 fits int64 and uint32 but stops at INT32_MAX for int32,
	// and a negative floating number becomes 0 as uint32. Stored integers wrap instead: 4294967296
	// is 2^32, whose low 32 bits are 0.
	const struct {
		json value;
		int64_t as_int64;
		int32_t as_int32;
		uint32_t as_uint32;
	} cases[] = {
	    {1.9, 1, 1, 1},
	    {-1.9, -1, -1, 0},
	    {nan, 0, 0, 0},
	    {inf, INT64_MAX, INT32_MAX, UINT32_MAX},
	    {-inf, INT64_MIN, INT32_MIN, 0},
	    {1e300, INT64_MAX, INT32_MAX, UINT32_MAX},
	    {-1e300, INT64_MIN, INT32_MIN, 0},
	    {3e9, 3000000000, INT32_MAX, 3000000000u},
	    {-3e9, -3000000000, INT32_MIN, 0},
	    {4294967295.0, 4294967295, INT32_MAX, UINT32_MAX},
	    // Integers convert as the library converts them.
	    {json(-1), -1, -1, UINT32_MAX},
	    {json(4294967296), 4294967296, 0, 0},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(qv::GetJsonInteger<int64_t>(c.value), c.as_int64) << c.value;
		EXPECT_EQ(qv::GetJsonInteger<int32_t>(c.value), c.as_int32) << c.value;
		EXPECT_EQ(qv::GetJsonInteger<uint32_t>(c.value), c.as_uint32) << c.value;
	}
	// A boolean is a number for 32-bit integers only; a text is never one.
	EXPECT_EQ(qv::GetJsonInteger<int32_t>(json(true)), 1);
	// int64_t is the library's own integer type, and its conversion to that type takes numbers
	// only.
	EXPECT_EQ(qv_test::JsonExceptionId([] { qv::GetJsonInteger<int64_t>(json(true)); }), 302);
	EXPECT_EQ(qv_test::JsonExceptionId([] { qv::GetJsonInteger<uint32_t>(json("1")); }), 302);
}

} // namespace
