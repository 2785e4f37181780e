// Views, view states, matrices in kit layout and sort keys.
#include "render_fixture.h"

#include <cmath>
#include <limits>

#include "engine/render/kit_matrix.h"
#include "engine/render/sort_key.h"
#include "engine/render/view_state.h"
#include "engine/render/views.h"
#include "foundation/math/rotation.h"

namespace {

using ViewsTest = RenderTest;

template <size_t N> std::vector<float> Floats(const std::array<float, N> &a) { return {a.begin(), a.end()}; }
// The kit records view matrices as plain arrays of 16 floats. Taking the array by reference keeps
// its length in the type.
std::vector<float> Floats(const float (&m)[16]) { return {m, m + 16}; }

TEST(SortKey, DepthToKey) {
	// NaN and infinity need cases of their own, since converting them to an integer is undefined
	// in C++ and has to be caught beforehand.
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	const struct {
		float depth;
		uint32_t key;
	} cases[] = {{-100, 0},           {0, 100000},        {1, 101000}, {-1000, 0},    {nan, 0},
	             {1e9f, 4294967295u}, {inf, 4294967295u}, {-inf, 0},   {0.5f, 100500}};
	// The key is depth * 1000 + 100000, held within 32 bits: 0.5 gives 100500, -100 gives exactly
	// 0, -1000 is raised to 0 and 1e9 is cut to 4294967295. NaN gives 0.
	for (const auto &c : cases)
		EXPECT_EQ(qv::ComputeSortKey(c.depth), c.key) << "depth " << c.depth;
}

TEST(SortKey, FromWorldTakesTheViewDepthWithTranslations) {
	const qv::Mat4 view = qv::TranslationMat4({0, 0, 5});
	// The view adds 5 to z, so depth is 1 + 5 = 6 and the key 106000. Leaving out the translation
	// would give 101000.
	EXPECT_EQ(qv::ComputeSortKeyFromWorld({3, 4, 1}, view), 106000u);
	EXPECT_EQ(qv::ComputeSortKeyFromWorld({3, 4, 1}, view, qv::TranslationMat4({0, 0, 2})), 108000u);
	// Scaling first gives 1 * 3 + 5 = 8. The other order would give (1 + 5) * 3 = 18 and a key of
	// 118000.
	EXPECT_EQ(qv::ComputeSortKeyFromWorld({0, 0, 1}, view, qv::ScaleMat4(3.f)), 108000u) << "model applied first";
}

TEST(KitMatrix, ColumnOrderWithTheAffineRowAdded) {
	qv::Mat44 m44;
	qv::Mat4 m4;
	qv::Mat3 m3;
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c) {
			// The tens digit is the row and the units digit is the column plus one, so 23 is row
			// 2, column 2, and a misplaced element can be read off a failure.
			m44.m[r][c] = float(10 * r + c + 1);
			if (r < 3)
				m4.m[r][c] = float(10 * r + c + 1);
			if (r < 3 && c < 3)
				m3.m[r][c] = float(10 * r + c + 1);
		}
	// Each run of four is one column: 1, 11, 21, 31 comes from column 0.
	EXPECT_EQ(Floats(qv::to_bgfx(m44)),
	          (std::vector<float>{1, 11, 21, 31, 2, 12, 22, 32, 3, 13, 23, 33, 4, 14, 24, 34}));
	// The three-row matrix gets a fourth value per column, 0 for the axes and 1 for the
	// translation. The 3x3 one below gets no padding.
	EXPECT_EQ(Floats(qv::to_bgfx(m4)), (std::vector<float>{1, 11, 21, 0, 2, 12, 22, 0, 3, 13, 23, 0, 4, 14, 24, 1}));
	EXPECT_EQ(Floats(qv::to_bgfx(m3)), (std::vector<float>{1, 11, 21, 2, 12, 22, 3, 13, 23}));
}

TEST_F(ViewsTest, SetTransformGoesWithTheNextSubmit) {
	StartNoop();
	// Translation, rotation and scale together fill the matrix with distinct values, so a
	// transposed or partial copy would differ.
	const qv::Mat4 world = qv::TransformationMat4({1, 2, 3}, qv::Vec3{0.1f, 0.2f, 0.3f}, {2, 2, 2});
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	// The transform is state for the next submit, so it has to be set before it.
	qv::SetTransform(world);
	bgfx::submit(0, program);
	bgfx::frame();
	ASSERT_EQ(last().draws.size(), 1u);
	EXPECT_EQ(last().draws[0].transforms, Floats(qv::to_bgfx(world)));
}

TEST_F(ViewsTest, View2DClearsThroughTheKitsColourAndCutsTheRectangle) {
	StartNoop();
	const qv::Color orange(1.f, 0.5f, 0.f, 1.f);
	qv::SetView2D(1, 10, 20, 100, 50, 0.f, 1.f, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, orange, 0.25f, 7, false);
	// The second view differs in depth range, clear flags and the last argument, which goes on to
	// the projection, so a value fixed inside SetView2D would show.
	qv::SetView2D(2, 70000, 0, 64, 32, -1.f, 1.f, BGFX_CLEAR_NONE, orange, 1.f, 0, true);
	// Nothing is drawn here, so touch puts an empty draw into each view to have it processed with
	// the frame.
	bgfx::touch(1);
	bgfx::touch(2);
	bgfx::frame();

	const qv::kit::View *v = recorded_view(1);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->clear_flags, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH);
	EXPECT_EQ(v->clear_rgba, qv::ColorToABGR32(orange));
	// From the high byte down this is red ff, green 7f, blue 00, alpha ff. Green 0.5 is 127.5 of
	// 255, cut to 127.
	EXPECT_EQ(v->clear_rgba, 0xff7f00ffu);
	EXPECT_EQ(v->clear_depth, 0.25f);
	EXPECT_EQ(v->clear_stencil, 7);
	EXPECT_EQ(v->rect.x, 10);
	EXPECT_EQ(v->rect.y, 20);
	EXPECT_EQ(v->rect.width, 100);
	EXPECT_EQ(v->rect.height, 50);
	EXPECT_EQ(Floats(v->view), Floats(qv::to_bgfx(qv::Mat44::Identity)));
	// The projection is built from the rectangle's size, 100 by 50, and not from its position.
	EXPECT_EQ(Floats(v->proj), Floats(qv::to_bgfx(qv::Compute2DProjectionMatrix(0.f, 1.f, 100.f, 50.f, false))));

	v = recorded_view(2);
	ASSERT_NE(v, nullptr);
	// 70000 - 65536 = 4464: the kit's rectangle has 16-bit fields, and the value wraps instead of
	// being clamped.
	EXPECT_EQ(v->rect.x, 4464) << "70000 cut to 16 bits";
	EXPECT_EQ(Floats(v->proj), Floats(qv::to_bgfx(qv::Compute2DProjectionMatrix(-1.f, 1.f, 64.f, 32.f, true))));
}

TEST_F(ViewsTest, CameraViewsTakeTheAspectRatioFromTheRectangleOnlyForZeroZero) {
	StartNoop();
	const qv::Mat4 world = qv::TransformationMat4({1, 2, -10}, qv::Vec3{0.f, 0.5f, 0.f});
	const int w = 200, h = 100;
	// The rectangle is 200 by 100, hence (2, 1). `given` has one zero part, which shows that only
	// a pair of zeros asks for the ratio of the rectangle.
	const qv::tVec2<float> zero(0.f, 0.f), given(0.f, 1.f), from_rect(2.f, 1.f);
	const struct {
		bool perspective;
		qv::tVec2<float> asked, used;
	} cases[] = {{true, zero, from_rect}, {true, given, given}, {false, zero, from_rect}, {false, given, given}};
	// Each case draws into a view of its own, so one frame covers them all and the view id doubles
	// as the index into `cases`.
	bgfx::ViewId id = 0;
	for (const auto &c : cases) {
		if (c.perspective)
			qv::SetViewPerspective(id, 0, 0, w, h, world, 0.1f, 100.f, 1.5f, BGFX_CLEAR_COLOR, qv::Color::Black, 1.f, 0,
			                       c.asked);
		else
			qv::SetViewOrthographic(id, 0, 0, w, h, world, 0.1f, 100.f, 8.f, BGFX_CLEAR_COLOR, qv::Color::Black, 1.f, 0,
			                        c.asked);
		bgfx::touch(id++);
	}
	bgfx::frame();
	for (bgfx::ViewId i = 0; i < id; ++i) {
		SCOPED_TRACE(i);
		const auto &c = cases[i];
		const qv::kit::View *v = recorded_view(i);
		ASSERT_NE(v, nullptr);
		const qv::Mat44 proj = c.perspective
		                           ? qv::ComputePerspectiveProjectionMatrix(0.1f, 100.f, 1.5f, c.used, {0, 0}, {0, 0})
		                           : qv::ComputeOrthographicProjectionMatrix(0.1f, 100.f, 8.f, c.used, {0, 0});
		EXPECT_EQ(Floats(v->proj), Floats(qv::to_bgfx(proj)));
		// `world` places the camera in the scene, and the view matrix is its inverse.
		EXPECT_EQ(Floats(v->view), Floats(qv::to_bgfx(qv::InverseFast(world))));
		// Black with full alpha: in this order alpha is the lowest byte.
		EXPECT_EQ(v->clear_rgba, 0x000000ffu);
		EXPECT_EQ(v->rect.width, w);
	}
}

TEST(ViewState, CamerasSeeWhatIsInFrontOfThem) {
	const qv::Mat4 world = qv::TranslationMat4({0, 0, -10}); // looking along +Z from z = -10
	const qv::tVec2<float> aspect(16.f / 9.f, 1.f), offset(0.1f, 0.f), lens(0.f, 0.2f);
	const qv::ViewState p = qv::ComputePerspectiveViewState(world, 1.0f, 0.5f, 50.f, aspect, offset, lens);
	// The view state takes a field of view where the projection takes a zoom factor, so the
	// expected value is converted first.
	EXPECT_EQ(p.proj,
	          qv::ComputePerspectiveProjectionMatrix(0.5f, 50.f, qv::FovToZoomFactor(1.0f), aspect, offset, lens));
	EXPECT_EQ(p.view, qv::InverseFast(world));
	const qv::ViewState o = qv::ComputeOrthographicViewState(world, 4.f, 0.5f, 50.f, aspect, offset);
	EXPECT_EQ(o.proj, qv::ComputeOrthographicProjectionMatrix(0.5f, 50.f, 4.f, aspect, offset));

	for (const qv::ViewState *vs : {&p, &o}) {
		// The origin is 10 units ahead, between near 0.5 and far 50. Anything but outside will do,
		// as the test doesn't ask whether the small sphere is wholly inside.
		EXPECT_NE(qv::TestVisibility(vs->frustum, qv::Vec3(0, 0, 0), 0.1f), qv::V_Outside) << "ahead";
		EXPECT_EQ(qv::TestVisibility(vs->frustum, qv::Vec3(0, 0, -100), 0.1f), qv::V_Outside) << "behind";
		// From z = -10 this point is 110 units away, past the far plane at 50.
		EXPECT_EQ(qv::TestVisibility(vs->frustum, qv::Vec3(0, 0, 100), 0.1f), qv::V_Outside) << "beyond far";
	}
}

TEST(ViewState, BillboardsTurnAsTheCameraDoes) {
	// Turning about two axes makes the rotation differ from its inverse, so a billboard given the
	// view's rotation instead of the camera's would fail.
	const qv::Mat3 turn = qv::RotationMatY(0.7f) * qv::RotationMatX(0.3f);
	const qv::Mat4 camera = qv::TransformationMat4({5, 1, 2}, turn);
	const qv::ViewState vs = qv::ComputePerspectiveViewState(camera, 1.f, 0.1f, 10.f, {1, 1}, {0, 0}, {0, 0});
	const qv::Mat4 billboard = qv::ComputeBillboardMat4({1, 2, 3}, vs, {2, 3, 4});
	EXPECT_EQ(qv::GetT(billboard), qv::Vec3(1, 2, 3));
	// The billboard carries a scale of (2, 3, 4), which must be taken out again before its
	// rotation can equal the camera's.
	EXPECT_EQ(qv::GetRotationMatrix(billboard), turn);
	const qv::Vec3 scale = qv::GetScale(billboard);
	// The scale is worked out from the matrix in floating point, so it is compared with a
	// tolerance.
	EXPECT_NEAR(scale.x, 2.f, 1e-5f);
	EXPECT_NEAR(scale.y, 3.f, 1e-5f);
	EXPECT_NEAR(scale.z, 4.f, 1e-5f);
}

} // namespace
