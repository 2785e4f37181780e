/*
 * Checks projection matrices from construction through depth-range extraction to clip and screen
 * mapping, then the planes and frustums derived from them. Most cases compare against hand-worked
 * values or a round trip through the inverse matrix. Matrices and frustums depend on the
 * process-wide clip-space conventions, so a test that changes those uses the NDCFlags fixture and
 * sets them before building anything. Plane distances are negative inside a frustum and positive
 * outside, which the sphere, box and point checks rest on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/frustum.h"
#include "foundation/math/projection.h"
#include "near.h"

namespace {

using qv::Mat4;
using qv::Mat44;
using qv::tVec2;
using qv::Vec3;
using qv::Vec4;
using qv_test::Near;

// Restores the clip-space conventions, which are process-wide.
struct NDCFlags : ::testing::Test {
	// Held by value: GetNDCInfos refers to the live global, so a reference here would follow the
	// test's changes and restore nothing.
	const qv::NDCInfos saved = qv::GetNDCInfos();
	~NDCFlags() override { qv::SetNDCInfos(saved.origin_bottom_left, saved.homogeneous_depth); }
};

// Near 0.1, far 100, zoom 1 and an x aspect of 1.5. The depth terms follow the conventions in
// force at the call, so call it after SetNDCInfos, not before.
Mat44 Perspective() { return qv::ComputePerspectiveProjectionMatrix(0.1f, 100.f, 1.f, tVec2<float>(1.5f, 1.f)); }

TEST_F(NDCFlags, ConventionsStartClearAndAreStored) {
	// The test program never sets them before this point.
	EXPECT_FALSE(qv::g_ndcInfos.origin_bottom_left);
	EXPECT_FALSE(qv::g_ndcInfos.homogeneous_depth);
	qv::SetNDCInfos(true, false);
	EXPECT_TRUE(qv::GetNDCInfos().origin_bottom_left);
	EXPECT_FALSE(qv::GetNDCInfos().homogeneous_depth);
	// Both names must reach the same object, so a write through SetNDCInfos is seen by code
	// reading the global directly.
	EXPECT_EQ(&qv::GetNDCInfos(), &qv::g_ndcInfos);
}

TEST(Projection, FieldOfViewAndZoom) {
	// Zoom is 1 / tan(fov / 2), and the angle is first raised to a minimum of about 0.0017453,
	// twice this constant. The zero, negative and 0.001 inputs all lie below it and so share one
	// finite zoom.
	const float narrowest = 1.f / std::tan(0.00087266468f);
	for (float fov : {0.f, -1.f, 0.001f})
		EXPECT_FLOAT_EQ(qv::FovToZoomFactor(fov), narrowest) << fov;
	// The angle is also capped just below Pi, which keeps the zoom a small positive number where
	// the tangent would otherwise run off to infinity.
	EXPECT_FLOAT_EQ(qv::FovToZoomFactor(qv::Pi), 1.f / std::tan(3.1398473f / 2.f));
	EXPECT_NEAR(qv::FovToZoomFactor(qv::Pi / 2), 1.f, 1e-6f);
	EXPECT_NEAR(qv::ZoomFactorToFov(1.f), qv::Pi / 2, 1e-6f);
	EXPECT_NEAR(qv::ZoomFactorToFov(qv::FovToZoomFactor(1.2f)), 1.2f, 1e-6f);
	// The ratio goes into one component and the other stays 1: 1920x1080 gives about (1.778, 1) in
	// the X form and (1, 0.5625) in the Y form.
	EXPECT_TRUE(qv::ComputeAspectRatioX(1920, 1080) == tVec2<float>(1920.f / 1080.f, 1));
	EXPECT_TRUE(qv::ComputeAspectRatioY(1920, 1080) == tVec2<float>(1, 1080.f / 1920.f));
}

TEST_F(NDCFlags, DepthRangeRoundTripsUnderTheSameConvention) {
	for (bool homogeneous : {false, true}) {
		qv::SetNDCInfos(false, homogeneous);
		float n, f;
		const Mat44 p = Perspective();
		qv::ExtractZRangeFromPerspectiveProjectionMatrix(p, n, f);
		EXPECT_NEAR(n, 0.1f, 1e-5f) << homogeneous;
		// The far tolerance is much looser than the near one. With w equal to z, zfar is encoded
		// in how little m[2][2] differs from 1, about 0.001 for depth 0..1 here, so float rounding
		// is magnified when it is recovered.
		EXPECT_NEAR(f, 100.f, 0.05f) << homogeneous;
		// The general extractor gets both a perspective and an orthographic matrix in this loop
		// and has to handle each by itself.
		qv::ExtractZRangeFromProjectionMatrix(p, n, f);
		EXPECT_NEAR(n, 0.1f, 1e-5f) << homogeneous;
		const Mat44 o = qv::ComputeOrthographicProjectionMatrix(0.5f, 50.f, 10.f, tVec2<float>(1, 1));
		qv::ExtractZRangeFromOrthographicProjectionMatrix(o, n, f);
		EXPECT_NEAR(n, 0.5f, 1e-5f) << homogeneous;
		EXPECT_NEAR(f, 50.f, 1e-4f) << homogeneous;
		qv::ExtractZRangeFromProjectionMatrix(o, n, f);
		EXPECT_NEAR(f, 50.f, 1e-4f) << homogeneous;
		// Clip depth of the near and far planes.
		Vec3 clip;
		ASSERT_TRUE(qv::ProjectToClipSpace(p, Vec3(0, 0, 0.1f), clip));
		// The near plane is where the conventions differ: depth -1 when homogeneous, otherwise 0.
		// The far plane is at 1 in both, hence the fixed value below.
		EXPECT_NEAR(clip.z, homogeneous ? -1.f : 0.f, 1e-5f);
		ASSERT_TRUE(qv::ProjectToClipSpace(p, Vec3(0, 0, 100.f), clip));
		EXPECT_NEAR(clip.z, 1.f, 1e-5f);
		EXPECT_NEAR(qv::ProjectZToClipSpace(100.f, p), 1.f, 1e-5f);
	}
	// Reading a matrix under the other convention changes znear, not zfar.
	qv::SetNDCInfos(false, false);
	const Mat44 p = Perspective();
	qv::SetNDCInfos(false, true);
	float n, f;
	qv::ExtractZRangeFromPerspectiveProjectionMatrix(p, n, f);
	// The matrix maps z to about 1.001 - 0.1001 / z. Solving for a near depth of -1 instead of 0
	// gives z of about 0.05 rather than 0.1, while the far depth of 1 is shared and still gives
	// 100.
	EXPECT_GT(std::fabs(n - 0.1f), 0.01f);
	EXPECT_NEAR(f, 100.f, 0.05f);
}

TEST(Projection, PerspectiveElementsAndOffsets) {
	// The arguments are near 1, far 11, zoom 2, aspect (2, 1), then an offset and a centre offset.
	// The scales are zoom / aspect: 2 / 2 = 1 for x and 2 / 1 = 2 for y.
	const Mat44 p = qv::ComputePerspectiveProjectionMatrix(1, 11, 2, tVec2<float>(2, 1), tVec2<float>(0.5f, -0.5f),
	                                                       tVec2<float>(0.25f, 0.125f));
	EXPECT_EQ(p.m[0][0], 1.f);
	EXPECT_EQ(p.m[1][1], 2.f);
	// The centre offset sits in the z column, so dividing by w = z leaves it constant. The plain
	// offset sits in the last column and shrinks with depth.
	EXPECT_EQ(p.m[0][2], 0.25f);
	EXPECT_EQ(p.m[1][3], -0.5f);
	EXPECT_EQ(p.m[3][2], 1.f);
	EXPECT_EQ(p.m[3][3], 0.f);
	EXPECT_EQ(qv::ExtractZoomFactorFromProjectionMatrix(p, tVec2<float>(2, 1)), 2.f);
	// The centre offset shifts the image by the same amount at every depth.
	Vec3 a, b;
	ASSERT_TRUE(qv::ProjectToClipSpace(p, Vec3(0, 0, 2), a));
	ASSERT_TRUE(qv::ProjectToClipSpace(p, Vec3(0, 0, 8), b));
	// At z = 2, x is (0.25 * 2 + 0.5) / 2 = 0.5, and at z = 8 it is (0.25 * 8 + 0.5) / 8 = 0.3125.
	// Removing 0.5 / z leaves 0.25 both times.
	EXPECT_NEAR(a.x - 0.5f / 2, 0.25f, 1e-6f);
	EXPECT_NEAR(b.x - 0.5f / 8, 0.25f, 1e-6f);
}

TEST(Projection, ProjectAndUnproject) {
	const Mat44 p = Perspective(), inv = qv::Inverse(p);
	const tVec2<float> resolution(640, 480);
	for (const Vec3 &view : {Vec3(1, -2, 10), Vec3(0, 0, 0.5f), Vec3(-30, 20, 90)}) {
		Vec3 screen, back;
		ASSERT_TRUE(qv::ProjectToScreenSpace(p, view, resolution, screen));
		ASSERT_TRUE(qv::UnprojectFromScreenSpace(inv, screen, resolution, back));
		// The allowed error grows with the point's distance, because perspective depth values
		// crowd together toward the far plane and unprojecting magnifies their rounding.
		EXPECT_TRUE(Near(back, view, 1e-3f * qv::Len(view)));
	}
	// At or behind the camera's plane nothing is written.
	Vec3 untouched(7, 7, 7);
	// Here w equals view z, so these points have w = 0 and w = -3. Callers must check the result
	// before using the output, which keeps its previous value.
	EXPECT_FALSE(qv::ProjectToClipSpace(p, Vec3(1, 1, 0), untouched));
	EXPECT_FALSE(qv::ProjectToClipSpace(p, Vec3(1, 1, -3), untouched));
	EXPECT_FALSE(qv::ProjectToScreenSpace(p, Vec3(1, 1, -3), resolution, untouched));
	EXPECT_TRUE(Near(untouched, Vec3(7, 7, 7), 0));
	// An orthographic w is always 1: projection succeeds anywhere, and is not divided.
	const Mat44 o = qv::ComputeOrthographicProjectionMatrix(0.1f, 100, 4, tVec2<float>(1, 1));
	Vec3 clip, view;
	ASSERT_TRUE(qv::ProjectOrthoToClipSpace(o, Vec3(1, 2, -50), clip));
	// A size of 4 gives a scale of 2 / 4 = 0.5, so (1, 2) becomes (0.5, 1). The depth is outside
	// the near-far range and is neither clamped nor rejected.
	EXPECT_TRUE(Near(clip, Vec3(0.5f, 1, o.m[2][2] * -50 + o.m[2][3]), 1e-6f));
	ASSERT_TRUE(qv::UnprojectOrthoFromClipSpace(qv::Inverse(o), clip, view));
	EXPECT_TRUE(Near(view, Vec3(1, 2, -50), 1e-4f));
	Vec3 screen;
	ASSERT_TRUE(qv::ProjectOrthoToScreenSpace(o, Vec3(2, -2, 5), resolution, screen));
	// Comparing screen.z with itself leaves only x and y under test; the depth is checked by the
	// unprojection that follows.
	EXPECT_TRUE(Near(screen, Vec3(640, 0, screen.z), 1e-3f));
	ASSERT_TRUE(qv::UnprojectOrthoFromScreenSpace(qv::Inverse(o), screen, resolution, view));
	EXPECT_TRUE(Near(view, Vec3(2, -2, 5), 1e-4f));

	EXPECT_TRUE(Near(qv::ClipSpaceToScreenSpace(Vec3(-1, -1, 0.3f), resolution), Vec3(0, 0, 0.3f), 0));
	EXPECT_TRUE(Near(qv::ClipSpaceToScreenSpace(Vec3(1, 1, 0.3f), resolution), Vec3(640, 480, 0.3f), 0));
	// Screen coordinates map as 2 * s / size - 1, so x is 2 * 320 / 640 - 1 = 0 and y is 2 * 120 /
	// 480 - 1 = -0.5. Depth passes through unchanged.
	EXPECT_TRUE(Near(qv::ScreenSpaceToClipSpace(Vec3(320, 120, 0.5f), resolution), Vec3(0, -0.5f, 0.5f), 0));
}

TEST(Projection, PixelSpace) {
	// With y_up false, pixel (0, 0) is the top-left corner at clip (-1, 1); with y_up true it is
	// the bottom-left at (-1, -1). Only the sign of y changes.
	const struct {
		bool y_up;
		Vec3 pixel, clip;
	} cases[] = {
	    {false, {0, 0, 0}, {-1, 1, 0}},
	    {false, {640, 480, 0}, {1, -1, 0}},
	    {true, {0, 0, 0}, {-1, -1, 0}},
	    {true, {640, 480, 0}, {1, 1, 0}},
	};
	for (const auto &c : cases) {
		const Mat44 m = qv::Compute2DProjectionMatrix(0, 1, 640, 480, c.y_up);
		Vec3 clip;
		ASSERT_TRUE(qv::ProjectOrthoToClipSpace(m, c.pixel, clip));
		EXPECT_TRUE(Near(clip, c.clip, 1e-6f)) << c.y_up << " " << c.pixel.x;
	}
}

TEST(Projection, WorldRay) {
	const Mat44 inv = qv::Inverse(Perspective());
	const Mat4 world = qv::TransformationMat4(Vec3(1, 2, 3), Vec3(0, qv::Pi / 2, 0)); // looking along +X
	Vec3 origin, direction;
	// Pixel (320, 240) is the centre of the 640x480 view, so the ray must run straight along the
	// camera's axis. Its direction is not normalised: the length carries the distance to the far
	// plane.
	ASSERT_TRUE(qv::WorldRaycastScreenPos(320, 240, 640, 480, inv, world, origin, direction));
	EXPECT_TRUE(Near(origin, Vec3(1, 2, 3), 0));
	EXPECT_TRUE(Near(qv::Normalize(direction), Vec3(1, 0, 0), 1e-5f));
	EXPECT_NEAR(qv::Len(direction), 100.f, 0.1f); // to the far plane
	// A singular inverse that gives w = 0 writes nothing.
	Vec3 kept(5, 5, 5);
	// The same variable is passed for origin and direction, so a write to either one would show.
	EXPECT_FALSE(qv::WorldRaycastScreenPos(0, 0, 640, 480, Mat44::Zero, world, kept, kept));
	EXPECT_TRUE(Near(kept, Vec3(5, 5, 5), 0));
}

TEST(Planes, MakeAndMeasure) {
	const struct {
		Vec3 p, n;
	} cases[] = {{{1, 2, 3}, {0, 1, 0}}, {{-4, 0.5f, 7}, {1, -2, 0.5f}}, {{0, 0, 0}, {3, 0, 0}}};
	for (const auto &c : cases) {
		// The normal is kept at its given length, so distances are scaled by it. For n = (3, 0, 0)
		// through the origin, the point p + n measures 9, the squared length of n, not 3.
		EXPECT_NEAR(qv::DistanceToPlane(qv::MakePlane(c.p, c.n), c.p), 0.f, 1e-5f);
		EXPECT_NEAR(qv::DistanceToPlane(qv::MakePlane(c.p, c.n), c.p + c.n), qv::Len2(c.n), 1e-4f);
	}
	EXPECT_TRUE(Near(qv::MakePlane(Vec3(0, 2, 0), Vec3(0, 1, 0)), Vec4(0, 1, 0, -2), 0));
	// Moved by a transform: the point as a point, the normal as a direction.
	const Mat4 m = qv::TransformationMat4(Vec3(0, 10, 0), Vec3(0, 0, qv::Pi / 2));
	// The point (0, 2, 0) turns to (-2, 0, 0) and moves to (-2, 10, 0), while the normal becomes
	// (-1, 0, 0) without the translation. The last term is -dot(normal, point) = -2.
	const Vec4 moved = qv::MakePlane(Vec3(0, 2, 0), Vec3(0, 1, 0), m);
	EXPECT_TRUE(Near(moved, Vec4(-1, 0, 0, -2), 1e-5f)); // plane x = -2
}

TEST_F(NDCFlags, FrustumPlanesAndNearPlacement) {
	qv::SetNDCInfos(false, false);
	const qv::Frustum f = qv::MakeFrustum(Perspective());
	// Unit normals are what let a signed plane distance be compared directly with a sphere's
	// radius.
	for (const Vec4 &plane : f)
		EXPECT_NEAR(qv::Len(Vec3(plane)), 1.f, 1e-6f);
	// Index 0 ("Top") is the y = -w clip plane: its normal points down.
	EXPECT_LT(f[0].y, 0.f);
	EXPECT_GT(f[1].y, 0.f);
	EXPECT_LT(f[2].x, 0.f); // left
	EXPECT_GT(f[3].x, 0.f); // right
	EXPECT_LT(f[4].z, 0.f); // near
	EXPECT_GT(f[5].z, 0.f); // far
	// Depth 0..1 puts the near plane at n·f / (2f − n), about 0.05 for znear 0.1.
	const float near_plane = 0.1f * 100.f / (200.f - 0.1f);
	// On the view axis the plane equation is n.z * z + w = 0, so -w / z is the depth at which the
	// plane crosses the axis.
	EXPECT_NEAR(-f[4].w / f[4].z, near_plane, 1e-5f);
	EXPECT_EQ(qv::TestVisibility(f, Vec3(0, 0, 0.06f), 0.f), qv::V_Inside);
	EXPECT_EQ(qv::TestVisibility(f, Vec3(0, 0, 0.04f), 0.f), qv::V_Outside); // in front of the near plane
	EXPECT_NEAR(-f[5].w / f[5].z, 100.f, 0.01f);                             // the far plane is exact
	// With depth -1..1 the near plane is at znear.
	qv::SetNDCInfos(false, true);
	const qv::Frustum h = qv::MakeFrustum(Perspective());
	EXPECT_NEAR(-h[4].w / h[4].z, 0.1f, 1e-5f);
}

TEST(Frustums, VisibilityOfSpheresBoxesAndPoints) {
	// A box-shaped frustum: the cube [-1, 1]^3 with unit outward normals.
	const qv::Frustum cube = {Vec4(0, -1, 0, -1), Vec4(0, 1, 0, -1),  Vec4(-1, 0, 0, -1),
	                          Vec4(1, 0, 0, -1),  Vec4(0, 0, -1, -1), Vec4(0, 0, 1, -1)};
	// A sphere is outside once a plane distance exceeds its radius, and inside when no distance is
	// above -radius. At x = 2 with radius 1 the distance is exactly 1, which still counts as
	// clipped.
	const struct {
		Vec3 origin;
		float radius;
		qv::Visibility expected;
	} spheres[] = {
	    {{0, 0, 0}, 0.5f, qv::V_Inside},     {{0, 0, 0}, 1.f, qv::V_Inside},  // every distance equals -radius
	    {{0, 0, 0}, 1.5f, qv::V_Clipped},    {{2, 0, 0}, 1.f, qv::V_Clipped}, // touching from outside
	    {{2.01f, 0, 0}, 1.f, qv::V_Outside}, {{0, -3, 0}, 1.f, qv::V_Outside},
	};
	for (const auto &s : spheres)
		EXPECT_EQ(qv::TestVisibility(cube, s.origin, s.radius), s.expected) << s.origin.x << " r " << s.radius;

	// A box is outside only when its nearest corner is beyond some plane. The last box encloses
	// the whole cube: no plane has it entirely beyond, yet corners stick out, so it is clipped.
	const struct {
		qv::MinMax box;
		qv::Visibility expected;
	} boxes[] = {
	    {{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, qv::V_Inside},
	    {{{-1, -1, -1}, {1, 1, 1}}, qv::V_Inside},
	    {{{0.5f, 0, 0}, {1.5f, 0.5f, 0.5f}}, qv::V_Clipped},
	    {{{1, 0, 0}, {2, 0.5f, 0.5f}}, qv::V_Clipped}, // touching the plane is not outside
	    {{{1.01f, 0, 0}, {2, 0.5f, 0.5f}}, qv::V_Outside},
	    {{{-5, -5, 2}, {5, 5, 3}}, qv::V_Outside},
	    {{{-5, -5, -5}, {5, 5, 5}}, qv::V_Clipped},
	};
	for (const auto &b : boxes)
		EXPECT_EQ(qv::TestVisibility(cube, b.box), b.expected) << b.box.mn.x << " " << b.box.mn.z;

	// On and across each of the six planes in turn.
	const Vec3 outward[6] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
	for (int i = 0; i < 6; ++i) {
		const Vec3 n = outward[i];
		EXPECT_EQ(qv::TestVisibility(cube, n * 2.f, 1.f), qv::V_Clipped) << i;   // touching from outside
		EXPECT_EQ(qv::TestVisibility(cube, n * 2.01f, 1.f), qv::V_Outside) << i; // just beyond
		EXPECT_EQ(qv::TestVisibility(cube, n * 1.f, 0.5f), qv::V_Clipped) << i;  // across
		EXPECT_EQ(qv::TestVisibility(cube, n * 0.5f, 0.5f), qv::V_Inside) << i;  // touching from inside
		// This is 0.1 on the two axes across n and 0 along it, so the box stays thin without
		// moving its face off the plane. Min and Max are needed for negative directions: for -X
		// the box runs from -2 to -1.
		const Vec3 perpendicular = (Vec3(1.f) - qv::Abs(n)) * 0.1f;
		const qv::MinMax touching(qv::Min(n, n * 2.f) - perpendicular, qv::Max(n, n * 2.f) + perpendicular);
		EXPECT_EQ(qv::TestVisibility(cube, touching), qv::V_Clipped) << i; // from the plane outward
		const qv::MinMax beyond(n * 1.5f - Vec3(0.1f), n * 1.5f + Vec3(0.1f));
		EXPECT_EQ(qv::TestVisibility(cube, beyond), qv::V_Outside) << i;
		const qv::MinMax across(n * 0.9f - Vec3(0.2f), n * 0.9f + Vec3(0.2f));
		EXPECT_EQ(qv::TestVisibility(cube, across), qv::V_Clipped) << i;
	}

	const Vec3 inside[2] = {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, across[2] = {{0, 0, 0}, {3, 0, 0}},
	           beyond[2] = {{3, 0, 0}, {4, 1, 0}}, on_plane[1] = {{1, 0, 0}};
	// An empty point set counts as outside, even though no point is beyond any plane.
	EXPECT_EQ(qv::TestVisibility(cube, 0, inside), qv::V_Outside);
	EXPECT_EQ(qv::TestVisibility(cube, 2, inside), qv::V_Inside);
	EXPECT_EQ(qv::TestVisibility(cube, 2, across), qv::V_Clipped);
	EXPECT_EQ(qv::TestVisibility(cube, 2, beyond), qv::V_Outside);
	EXPECT_EQ(qv::TestVisibility(cube, 1, on_plane), qv::V_Inside);    // distance 0 is not beyond
	// The points are 2 and 3 beyond the +X plane, both within the margin of 5. A negative margin
	// shrinks the volume instead: a distance of 0 exceeds -0.5 and the point is out.
	EXPECT_EQ(qv::TestVisibility(cube, 2, beyond, 5.f), qv::V_Inside); // a margin lets them in
	EXPECT_EQ(qv::TestVisibility(cube, 1, on_plane, -0.5f), qv::V_Outside);
}

TEST_F(NDCFlags, WorldFrustumFollowsTheCamera) {
	qv::SetNDCInfos(false, true);
	const Mat44 p = Perspective();
	const Mat4 world = qv::TransformationMat4(Vec3(10, 0, 0), Vec3(0, -qv::Pi / 2, 0)); // looking along -X
	const qv::Frustum f = qv::MakeFrustum(p, world);
	// The camera is at x = 10 looking toward -X, so the origin lies 10 units ahead of it and x =
	// 20 lies 10 units behind.
	EXPECT_EQ(qv::TestVisibility(f, Vec3(0, 0, 0), 0.5f), qv::V_Inside);
	EXPECT_EQ(qv::TestVisibility(f, Vec3(20, 0, 0), 0.5f), qv::V_Outside); // behind the camera
	const qv::Frustum same = qv::TransformFrustum(qv::MakeFrustum(p), world);
	for (size_t i = 0; i < f.size(); ++i)
		EXPECT_TRUE(Near(f[i], same[i], 0));
	// A world point and its view-space point are on the same side of every plane.
	const qv::Frustum view = qv::MakeFrustum(p);
	const Vec3 point(3, 1, -2);
	// The point is (-2, 1, 7) in view space. The camera transform only turns and moves, so the
	// plane distances must agree in value, not just in sign.
	const Vec3 in_view = qv::InverseFast(world) * point;
	for (size_t i = 0; i < f.size(); ++i)
		EXPECT_NEAR(qv::DistanceToPlane(f[i], point), qv::DistanceToPlane(view[i], in_view), 1e-4f) << i;
}

} // namespace
