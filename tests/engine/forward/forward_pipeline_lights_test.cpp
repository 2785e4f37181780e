// Light records and their packing into the eight slots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/forward/forward_pipeline_lights.h"

namespace {

using qv::ForwardPipelineLight;

qv::Vec4 V(float x, float y, float z, float w) { return {x, y, z, w}; }

// The comparison is exact, with no tolerance, so an expected value has to be computed in float the
// same way as the code under test does it. EXPECT rather than ASSERT lets one failure show all
// four components.
void ExpectVec4(const qv::Vec4 &a, const qv::Vec4 &b, const char *what) {
	EXPECT_EQ(a.x, b.x) << what;
	EXPECT_EQ(a.y, b.y) << what;
	EXPECT_EQ(a.z, b.z) << what;
	EXPECT_EQ(a.w, b.w) << what;
}

// The x position goes nowhere but into the world translation, which lets a test tell two lights of
// equal priority apart.
ForwardPipelineLight Point(float priority, float radius = 0, float x = 0) {
	return qv::MakeForwardPipelinePointLight(qv::TranslationMat4({x, 0, 0}), {1, 1, 1}, {1, 1, 1}, radius, priority,
	                                         qv::FPST_None, 0);
}

// The priority is repeated in diffuse x and specular y, so a slot's colours show which light they
// came from.
ForwardPipelineLight Linear(float priority) {
	return qv::MakeForwardPipelineLinearLight(qv::Mat4::Identity, {priority, 0, 0}, {0, priority, 0}, {1, 2, 3, 4},
	                                          priority, qv::FPST_Map, 0);
}

TEST(ForwardPipelineLights, MakersCopyTheirArgumentsAndSetTheShadowPlanes) {
	const qv::Mat4 world = qv::TransformationMat4({1, 2, 3}, qv::Vec3(0.5f, 0, 0), {2, 2, 2});
	const ForwardPipelineLight point =
	    qv::MakeForwardPipelinePointLight(world, {2, 0, 0, 0.5f}, {0, 3, 0}, -4, 7, qv::FPST_Map, 0.01f);
	const ForwardPipelineLight spot =
	    qv::MakeForwardPipelineSpotLight(world, {1, 1, 1}, {1, 1, 1}, 9, 0.5f, 0.4f, 2, qv::FPST_None, 0.02f);
	const ForwardPipelineLight linear =
	    qv::MakeForwardPipelineLinearLight(world, {1, 1, 1}, {1, 1, 1}, {1, 2, 3, 4}, 3, qv::FPST_Map, 0.03f);
	EXPECT_EQ(point.type, qv::FPLT_Point);
	EXPECT_EQ(spot.type, qv::FPLT_Spot);
	EXPECT_EQ(linear.type, qv::FPLT_Linear);
	// The shadow planes are not arguments of the makers: every type gets the same 0.1 and 100.
	for (const ForwardPipelineLight *l : {&point, &spot, &linear}) {
		EXPECT_EQ(l->shadow_near, 0.1f);
		EXPECT_EQ(l->shadow_far, 100.f);
		EXPECT_EQ(l->world, world);
	}
	EXPECT_EQ(point.radius, -4.f) << "no clamping";
	EXPECT_EQ(point.diffuse.a, 0.5f);
	EXPECT_EQ(point.shadow_type, qv::FPST_Map);
	EXPECT_EQ(point.shadow_bias, 0.01f);
	// A field the maker takes no argument for stays zero, here the cone and split of a point
	// light, below the radius and cone of a linear one.
	EXPECT_EQ(point.inner_angle, 0.f);
	ExpectVec4(point.pssm_split, V(0, 0, 0, 0), "point split");
	EXPECT_EQ(spot.inner_angle, 0.5f) << "inner wider than outer is kept";
	EXPECT_EQ(spot.outer_angle, 0.4f);
	EXPECT_EQ(spot.priority, 2.f);
	ExpectVec4(linear.pssm_split, V(1, 2, 3, 4), "linear split");
	EXPECT_EQ(linear.radius, 0.f);
	EXPECT_EQ(linear.outer_angle, 0.f);
}

TEST(ForwardPipelineLights, SlotsFollowTypeAndPriority) {
	struct Case {
		const char *what;
		std::vector<ForwardPipelineLight> input;
		float slot0_priority;             // -1: slot 0 empty
		std::vector<float> slot_priority; // slots 1 to 7 in order; the rest are empty
		std::vector<float> slot_x;        // their x positions, when given
	};
	std::vector<ForwardPipelineLight> ten;
	// Gives the priorities 0, 7, 4, 1, 8, 5, 2, 9, 6, 3: each once and out of order. The slots
	// must therefore be sorted to 9 down to 3, and 2, 1 and 0 find no room.
	for (int i = 0; i < 10; ++i)
		ten.push_back(Point(float((i * 7) % 10)));
	ForwardPipelineLight untyped = Point(5);
	untyped.type = qv::ForwardPipelineLightType(0);
	// Linear lights compete for slot 0 alone: of three, the one with priority 5 is kept and the
	// others do not spill into slots 1 to 7. The sort must be stable, so x 1 stays ahead of x 3 at
	// equal priority.
	const Case cases[] = {
	    {"no lights", {}, -1, {}, {}},
	    {"three linear lights", {Linear(1), Linear(5), Linear(3)}, 5, {}, {}},
	    {"ten point lights", ten, -1, {9, 8, 7, 6, 5, 4, 3}, {}},
	    {"equal priorities keep their order", {Point(1, 0, 1), Point(2, 0, 2), Point(1, 0, 3)}, -1, {2, 1, 1}, {2, 1, 3}},
	    {"type 0 competes with points", {Point(1), untyped, Linear(1)}, 1, {5, 1}, {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const qv::ForwardPipelineLights slots = qv::PrepareForwardPipelineLights(c.input);
		// The sentinel works because no light in the table has a negative priority.
		if (c.slot0_priority < 0) {
			EXPECT_EQ(slots.lights[0].type, 0);
			ExpectVec4(slots.diffuse[0], V(0, 0, 0, 0), "slot 0 empty");
		} else {
			EXPECT_EQ(slots.lights[0].type, qv::FPLT_Linear);
			EXPECT_EQ(slots.lights[0].priority, c.slot0_priority);
			ExpectVec4(slots.diffuse[0], V(c.slot0_priority, 0, 0, 0), "slot 0 diffuse");
			ExpectVec4(slots.specular[0], V(0, c.slot0_priority, 0, 0), "slot 0 specular");
		}
		for (size_t i = 1; i < 8; ++i) {
			SCOPED_TRACE(i);
			// Slot 1 reads element 0 of the expected list, hence i - 1.
			if (i - 1 < c.slot_priority.size()) {
				// Not an equality with FPLT_Point, because the light of type 0 takes slot 1 in the
				// last case.
				EXPECT_NE(slots.lights[i].type, qv::FPLT_Linear);
				EXPECT_EQ(slots.lights[i].priority, c.slot_priority[i - 1]);
				if (!c.slot_x.empty()) {
					EXPECT_EQ(slots.pos[i].x, c.slot_x[i - 1]);
				}
			} else {
				EXPECT_EQ(slots.lights[i].type, 0);
				EXPECT_EQ(slots.lights[i].shadow_type, 0);
				for (const qv::Vec4 *v : {&slots.pos[i], &slots.dir[i], &slots.diffuse[i], &slots.specular[i]})
					ExpectVec4(*v, V(0, 0, 0, 0), "empty slot");
			}
		}
	}
}

TEST(ForwardPipelineLights, SlotValuesCarryRangeConeAndUnnormalisedDirection) {
	// A light 2 units up, its Z axis scaled by 3, pointing down.
	const qv::Mat4 world = qv::TransformationMat4({0, 2, 0}, qv::Vec3(1.5707964f, 0, 0), {3, 3, 3});
	// The expected direction is read from the matrix itself, so the rounding of the rotation does
	// not disturb the exact comparisons.
	const qv::Vec3 z = qv::GetZ(world);
	// The alphas of 9 are markers: one that leaked into a packed w would show at once. Priorities
	// 3, 2 and 1 put the other lights in slots 1, 2 and 3 in input order, while the linear light
	// takes slot 0 even with priority 0.
	const std::vector<ForwardPipelineLight> input = {
	    qv::MakeForwardPipelineLinearLight(world, {1, 0.5f, 0.25f, 9}, {0.5f, 0.5f, 0.5f, 9}, {}, 0, qv::FPST_None, 0),
	    qv::MakeForwardPipelinePointLight(world, {1, 1, 1, 9}, {1, 1, 1, 9}, 4, 3, qv::FPST_None, 0),
	    qv::MakeForwardPipelinePointLight(world, {1, 1, 1}, {1, 1, 1}, 0, 2, qv::FPST_None, 0),
	    qv::MakeForwardPipelineSpotLight(world, {0.5f, 0.5f, 0.5f, 9}, {1, 1, 1}, 8, 0.5f, 0.8f, 1, qv::FPST_Map, 0)};
	const qv::ForwardPipelineLights slots = qv::PrepareForwardPipelineLights(input);
	ExpectVec4(slots.pos[0], V(0, 2, 0, 0), "linear position");
	ExpectVec4(slots.dir[0], V(z.x, z.y, z.z, 0), "linear direction, as long as the Z axis");
	ExpectVec4(slots.diffuse[0], V(1, 0.5f, 0.25f, 0), "colour alphas unused");
	ExpectVec4(slots.specular[0], V(0.5f, 0.5f, 0.5f, 0), "specular");
	// The w of a position holds 1 / radius: 1 / 4 = 0.25 here and 1 / 8 = 0.125 for the spot. A
	// radius of 0 is stored as 0 instead of being divided by.
	ExpectVec4(slots.pos[1], V(0, 2, 0, 0.25f), "radius 4");
	// Without a cone the w is 0, not the cosine of a zero angle, which would be 1.
	ExpectVec4(slots.dir[1], V(z.x, z.y, z.z, 0), "a point has no cone");
	ExpectVec4(slots.diffuse[1], V(1, 1, 1, 0), "nor an outer cone");
	ExpectVec4(slots.pos[2], V(0, 2, 0, 0), "radius 0: unbounded");
	ExpectVec4(slots.pos[3], V(0, 2, 0, 0.125f), "spot range");
	ExpectVec4(slots.dir[3], V(z.x, z.y, z.z, std::cos(0.5f)), "inner cone");
	ExpectVec4(slots.diffuse[3], V(0.5f, 0.5f, 0.5f, std::cos(0.8f)), "outer cone");
	ExpectVec4(slots.specular[3], V(1, 1, 1, 0), "spot specular");
	EXPECT_EQ(slots.lights[3].shadow_type, qv::FPST_Map);
	EXPECT_NEAR(qv::Len(z), 3.f, 1e-5f);
}

} // namespace
