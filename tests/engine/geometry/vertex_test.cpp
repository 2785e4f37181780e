/*
 * Checks that a vertex is zero in every byte no attribute was given for. Each test fills raw
 * storage with a pattern, constructs a vertex there and compares all 196 bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "engine/geometry/vertex.h"

namespace {

std::vector<uint8_t> BytesOf(const qv::Vertex &v) {
	const auto *p = reinterpret_cast<const uint8_t *>(&v);
	return {p, p + sizeof v};
}

} // namespace

// Built over dirty memory, a default vertex must still be all zero: the record is hashed byte by byte.
TEST(Vertex, DefaultIsAllZeroBytesWhateverTheMemoryHeld) {
	// Aligned raw bytes let placement new build on known garbage, so a byte the constructor skips
	// keeps the pattern and shows up.
	alignas(qv::Vertex) uint8_t storage[sizeof(qv::Vertex)];
	std::memset(storage, 0xAB, sizeof storage);
	const qv::Vertex *v = new (storage) qv::Vertex;
	EXPECT_EQ(BytesOf(*v), std::vector<uint8_t>(196, 0));

	// The form with parentheses is value-initialization, the one above default-initialization. The
	// second pattern also rules out a leftover from the first round.
	std::memset(storage, 0xCD, sizeof storage);
	v = new (storage) qv::Vertex();
	EXPECT_EQ(BytesOf(*v), std::vector<uint8_t>(196, 0));
}

TEST(Vertex, MakeVertexSetsTheFourAttributesAndLeavesEveryOtherByteZero) {
	alignas(qv::Vertex) uint8_t storage[sizeof(qv::Vertex)];
	std::memset(storage, 0xAB, sizeof storage);
	const qv::Vertex *v = new (storage) qv::Vertex(
	    qv::MakeVertex(qv::Vec3(1, 2, 3), qv::Vec3(0, 1, 0), qv::tVec2<float>(0.5f, 0.25f), qv::Color(1, 0, 0, 1)));

	EXPECT_EQ(v->pos.x, 1.f);
	EXPECT_EQ(v->pos.y, 2.f);
	EXPECT_EQ(v->pos.z, 3.f);
	EXPECT_EQ(v->normal.y, 1.f);
	EXPECT_EQ(v->uv0.x, 0.5f);
	EXPECT_EQ(v->uv0.y, 0.25f);
	EXPECT_EQ(v->color0.r, 1.f);
	EXPECT_EQ(v->color0.a, 1.f);

	// Every byte outside those fields is zero: tangent, binormal, uv1-uv7, color1-color3, bones.
	const float expected_floats[] = {1, 2, 3, 0, 1, 0};
	// uv0 starts at 48, after four vectors of 12 bytes; color0 at 112, after eight uv pairs of 8
	// bytes.
	std::vector<uint8_t> expected(196, 0);
	std::memcpy(expected.data(), expected_floats, sizeof expected_floats);
	const float uv0[] = {0.5f, 0.25f}, color0[] = {1, 0, 0, 1};
	std::memcpy(expected.data() + 48, uv0, sizeof uv0);
	std::memcpy(expected.data() + 112, color0, sizeof color0);
	EXPECT_EQ(BytesOf(*v), expected);
}
