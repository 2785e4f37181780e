// Splat submission on the Noop recorder: the checks in order, the view plans, the passes with their uniforms and
// bindings, the draw, and the cache between calls.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "splat_render_fixture.h"

namespace {

using namespace qv_splat_test;

// Runs submissions without a GPU: the recorder keeps the dispatches, draws, uniforms and bindings
// of a frame, and the tests read them back after bgfx::frame. A new renderer, render data and
// camera are made for each test, so the cache starts empty.
class SplatSubmitTest : public SplatGpuTest {
protected:
	void SetUp() override {
		SplatGpuTest::SetUp();
		StartNoop();
		// The shader files must be in the folder before the renderer is created from it.
		WriteShaders(dir.path);
		renderer = qv::CreateGaussianSplatRendererFromFile(dir.path.c_str());
		render_data = qv::CreateGaussianSplatRenderData();
		// A fatal failure in SetUp keeps the test body from running with a dead renderer.
		ASSERT_TRUE(qv::IsValid(renderer));
		camera.view = qv::Mat4::Identity;
		camera.proj = qv::ComputePerspectiveProjectionMatrix(0.1f, 100.f, 1.f, {1.f, 1.f});
	}

	// A new model on each call, even for equal arguments. The cache test relies on this to tell
	// two models of the same content apart.
	qv::GaussianSplatModel Model(uint32_t count, uint32_t sh_degree = 0) {
		const std::string bytes = Container(count, sh_degree);
		qv::GaussianSplatLoadResult r = qv::LoadGaussianSplatModelFromData(qv::Data(bytes.data(), bytes.size()));
		EXPECT_TRUE(r.ok) << r.message;
		return r.model;
	}

	// Does not run the frame, so a test can submit twice within one. On success view moves to one
	// past the draw view, so callers set it back before submitting to the same views again.
	qv::GaussianSplatSubmitResult Submit(uint16_t &view, const std::vector<qv::GaussianSplatInstance> &instances,
	                                     const qv::GaussianSplatRenderSettings &settings = {}) {
		return qv::SubmitGaussianSplats(view, rect, camera, instances, renderer, render_data, settings);
	}

	// One submission in a frame of its own, then the frame run.
	qv::GaussianSplatSubmitResult SubmitFrame(const std::vector<qv::GaussianSplatInstance> &instances,
	                                          const qv::GaussianSplatRenderSettings &settings = {}) {
		// Starting at 10 fixes the ids the tests expect: with compact views the passes share view
		// 10 and the draw is on 11. The frame must run before last() or recorded_view() can show
		// this submission.
		uint16_t view = 10;
		const qv::GaussianSplatSubmitResult r = Submit(view, instances, settings);
		bgfx::frame();
		return r;
	}

	qv::GaussianSplatRenderer renderer;
	qv::GaussianSplatRenderData render_data;
	qv::ViewState camera;
	// Start and exclusive end, so 64 by 48 pixels.
	qv::Rect<int> rect{0, 0, 64, 48};
};

// The pointer leads into the vector passed in and is valid only while that vector lives; null when
// no uniform has the name.
const qv::kit::RecordedUniform *Uniform(const std::vector<qv::kit::RecordedUniform> &uniforms,
                                        const std::string &name) {
	for (const qv::kit::RecordedUniform &u : uniforms)
		if (u.name == name)
			return &u;
	return nullptr;
}

// A missing uniform gives an empty list, so a comparison fails with a readable message instead of
// following a null pointer.
std::vector<float> Values(const std::vector<qv::kit::RecordedUniform> &uniforms, const std::string &name) {
	const qv::kit::RecordedUniform *u = Uniform(uniforms, name);
	return u ? u->values : std::vector<float>{};
}

// Each case changes one input of a valid submission of two instances. A refusal must leave no
// trace in the view counter or the result.
TEST_F(SplatSubmitTest, RefusalsInCheckOrderLeaveTheViewAlone) {
	const qv::GaussianSplatModel model = Model(4);
	const qv::GaussianSplatModel dead = Model(4);
	// Handles share the model, so destroying it through this copy leaves dead pointing at a
	// destroyed model, as a caller who kept an old handle would.
	qv::GaussianSplatModel dead_handle = dead;
	qv::DestroyGaussianSplatModel(dead_handle);
	const float nan = std::numeric_limits<float>::quiet_NaN();

	struct Case {
		std::string name;
		// Edits the instances, settings, camera, viewport and first view, in that order.
		std::function<void(std::vector<qv::GaussianSplatInstance> &, qv::GaussianSplatRenderSettings &,
		                   qv::ViewState &, qv::Rect<int> &, uint16_t &)>
		    change;
		std::string message; // empty: accepted
	};
	// Instance faults are reported by id, so the second instance is named 9. View limits are tried
	// on both sides: with an exclusive end of 256, six views fit from 250 and not from 251, and
	// two fit from 254 and not from 255. "one view short" repeats the inputs just accepted and is
	// still refused, so the limit counts the full plan and not the single view a cache hit would
	// use. Max splats 7 is one below the 2 * 4 submitted.
	const Case cases[] = {
	    {"sh degree 4", [](auto &, auto &s, auto &, auto &, auto &) { s.max_sh_degree = 4; },
	     "Invalid Gaussian render settings"},
	    {"view limit 0", [](auto &, auto &s, auto &, auto &, auto &) { s.view_limit = 0; },
	     "Invalid Gaussian render settings"},
	    {"max splats 0", [](auto &, auto &s, auto &, auto &, auto &) { s.max_splats = 0; },
	     "Invalid Gaussian render settings"},
	    {"radius NaN", [&](auto &, auto &s, auto &, auto &, auto &) { s.max_pixel_radius = nan; },
	     "Invalid Gaussian render settings"},
	    {"empty viewport", [](auto &, auto &, auto &, auto &r, auto &) { r.ex = r.sx; },
	     "Gaussian viewport is empty or outside BGFX limits"},
	    {"start beyond 32767", [](auto &, auto &, auto &, auto &r, auto &) { r = {32768, 0, 32800, 10}; },
	     "Gaussian viewport is empty or outside BGFX limits"},
	    {"view scale 1.002", [](auto &, auto &, auto &c, auto &, auto &) { c.view = qv::ScaleMat4(1.002f); },
	     "Invalid view matrix: View matrix must be rigid"},
	    {"reversed depth", [](auto &, auto &, auto &c, auto &, auto &) { c.proj.m[2][2] = -c.proj.m[2][2]; },
	     "Unsupported or reversed perspective projection"},
	    {"off-axis", [](auto &, auto &, auto &c, auto &, auto &) { c.proj.m[0][2] = 0.3f; }, ""},
	    {"sheared projection", [](auto &, auto &, auto &c, auto &, auto &) { c.proj.m[0][1] = 0.1f; },
	     "Only standard/off-axis perspective projections are supported"},
	    {"destroyed model", [&](auto &i, auto &, auto &, auto &, auto &) { i[0].model = dead; },
	     "Gaussian instance has an invalid/destroyed model"},
	    {"opacity NaN", [&](auto &i, auto &, auto &, auto &, auto &) { i[0].opacity = nan; },
	     "Gaussian instance opacity must be finite in [0,1]"},
	    {"opacity 1.0000001", [](auto &i, auto &, auto &, auto &, auto &) { i[0].opacity = 1.0000001f; },
	     "Gaussian instance opacity must be finite in [0,1]"},
	    {"opacity 0", [](auto &i, auto &, auto &, auto &, auto &) { i[0].opacity = 0.f; }, ""},
	    {"opacity 1", [](auto &i, auto &, auto &, auto &, auto &) { i[0].opacity = 1.f; }, ""},
	    {"opacity -0", [](auto &i, auto &, auto &, auto &, auto &) { i[0].opacity = -0.f; }, ""},
	    {"world scale 2", [](auto &i, auto &, auto &, auto &, auto &) { i[0].world = qv::ScaleMat4(2.f); }, ""},
	    {"world scales 1 and 1.01",
	     [](auto &i, auto &, auto &, auto &, auto &) { i[1].world = qv::ScaleMat4(qv::Vec3(1.f, 1.01f, 1.f)); },
	     "Invalid Gaussian instance 9: Only orthogonal positive-uniform-scale transforms are supported"},
	    {"mirrored world",
	     [](auto &i, auto &, auto &, auto &, auto &) { i[1].world = qv::ScaleMat4(qv::Vec3(-1.f, 1.f, 1.f)); },
	     "Invalid Gaussian instance 9: Mirrored transforms are not supported"},
	    {"over max splats", [](auto &, auto &s, auto &, auto &, auto &) { s.max_splats = 7; },
	     "Gaussian submission exceeds max_splats/2097152"},
	    {"duplicate id", [](auto &i, auto &, auto &, auto &, auto &) { i[1].id = 3; },
	     "Duplicate Gaussian instance id 3"},
	    // Two instances of 4 splats: capacity 8, one local sort, 2 + 1 + 3 = 6 views without compact views.
	    {"last views", [](auto &, auto &s, auto &, auto &, auto &v) { s.compact_views = false, v = 250; }, ""},
	    {"one view short", [](auto &, auto &s, auto &, auto &, auto &v) { s.compact_views = false, v = 251; },
	     "Gaussian submission exceeds the exclusive view limit"},
	    {"compact last views", [](auto &, auto &, auto &, auto &, auto &v) { v = 254; }, ""},
	    {"compact one view short", [](auto &, auto &, auto &, auto &, auto &v) { v = 255; },
	     "Gaussian submission exceeds the exclusive view limit"},
	    {"view past 65535", [](auto &, auto &s, auto &, auto &, auto &v) { s.view_limit = 0xFFFFFFFF, v = 65535; },
	     "Gaussian submission exceeds the exclusive view limit"},
	};
	for (const Case &c : cases) {
		// Rebuilt for each case so that no change carries over. The render data is shared, so an
		// accepted case may be served from the cache, and just the views are checked there.
		std::vector<qv::GaussianSplatInstance> instances = {qv::MakeGaussianSplatInstance(model, qv::Mat4::Identity, 3, 1.f),
		                                                    qv::MakeGaussianSplatInstance(model, qv::Mat4::Identity, 9, 0.5f)};
		qv::GaussianSplatRenderSettings settings;
		qv::ViewState view_state = camera;
		qv::Rect<int> viewport = rect;
		uint16_t view = 20;
		c.change(instances, settings, view_state, viewport, view);
		// Taken after the change, since some cases move the first view.
		const uint16_t first = view;
		const qv::GaussianSplatSubmitResult r =
		    qv::SubmitGaussianSplats(view, viewport, view_state, instances, renderer, render_data, settings);
		if (c.message.empty()) {
			EXPECT_TRUE(r.ok) << c.name << ": " << r.message;
			// The draw takes the last view of a submission, and the counter ends right after it
			// for the next user.
			EXPECT_EQ(view, r.draw_view + 1) << c.name;
			continue;
		}
		EXPECT_FALSE(r.ok) << c.name;
		EXPECT_EQ(r.message, c.message) << c.name;
		EXPECT_EQ(view, first) << c.name;
		EXPECT_EQ(r.draw_view, first) << c.name;
		EXPECT_EQ(r.count + r.dispatches + r.gpu_bytes, 0u) << c.name;
	}
	bgfx::frame();
	// Refusals are reported through the result alone and add nothing here, unlike a failed
	// dispatch, which does log.
	EXPECT_TRUE(logged(2).empty());
}

TEST_F(SplatSubmitTest, EmptyListAndDeadRenderer) {
	uint16_t view = 5;
	// Never created. The empty list is accepted all the same, so it is answered before the
	// renderer is looked at, and it uses no view.
	qv::GaussianSplatRenderer none;
	qv::GaussianSplatSubmitResult r = qv::SubmitGaussianSplats(view, rect, camera, {}, none, render_data);
	EXPECT_TRUE(r.ok);
	EXPECT_EQ(r.message, "OK (empty)");
	EXPECT_EQ(r.draw_view, 5);
	EXPECT_EQ(view, 5);

	const std::vector<qv::GaussianSplatInstance> one = {qv::MakeGaussianSplatInstance(Model(1), qv::Mat4::Identity, 0, 1.f)};
	r = qv::SubmitGaussianSplats(view, rect, camera, one, none, render_data);
	EXPECT_EQ(r.message, "Invalid Gaussian renderer/render data or renderer is shut down");
	// Destroying the render data through a copy must make the fixture's own handle unusable too.
	qv::GaussianSplatRenderData gone = render_data;
	qv::DestroyGaussianSplatRenderData(gone);
	r = qv::SubmitGaussianSplats(view, rect, camera, one, renderer, render_data);
	EXPECT_EQ(r.message, "Invalid Gaussian renderer/render data or renderer is shut down");
	EXPECT_EQ(view, 5);
}

TEST_F(SplatSubmitTest, CapsRefusals) {
	const qv::GaussianSplatModel model = Model(1);
	// Capabilities are changed before start-up, so the renderer that SetUp started has to go
	// first. This also kills the model, which the last line checks.
	qv::RenderShutdown();
	struct Case {
		std::function<void(bgfx::Caps &)> change;
		std::string message;
	} cases[] = {
	    {[](bgfx::Caps &c) { c.formats[bgfx::TextureFormat::RGBA32F] &= ~BGFX_CAPS_FORMAT_TEXTURE_VERTEX; },
	     "Compute, RGBA32F vertex sampling or five compute bindings are unavailable"},
	    {[](bgfx::Caps &c) { c.formats[bgfx::TextureFormat::RGBA32F] &= ~BGFX_CAPS_FORMAT_TEXTURE_IMAGE_WRITE; },
	     "RGBA32F image writes are unavailable"},
	    {[](bgfx::Caps &c) { c.limits.maxTextureSize = 256; },
	     "Gaussian attribute atlas exceeds device texture limits"},
	};
	for (const Case &c : cases) {
		// Resetting first keeps the capability removed by the previous case from hiding the one
		// under test.
		qv::kit::ResetNoopCaps();
		c.change(qv::kit::NoopCaps());
		StartNoop();
		// Made anew in each round, because a shutdown invalidates everything created before it.
		qv::GaussianSplatRenderer r = qv::CreateGaussianSplatRendererFromFile(dir.path.c_str());
		qv::GaussianSplatRenderData d = qv::CreateGaussianSplatRenderData();
		const std::string bytes = Container(1, 0);
		const std::vector<qv::GaussianSplatInstance> one = {
		    qv::MakeGaussianSplatInstance(qv::LoadGaussianSplatModelFromData(Wrap(bytes)).model, qv::Mat4::Identity, 0, 1.f)};
		uint16_t view = 0;
		EXPECT_EQ(qv::SubmitGaussianSplats(view, rect, camera, one, r, d).message, c.message);
		qv::RenderShutdown();
	}
	EXPECT_FALSE(qv::IsValid(model));
}

TEST_F(SplatSubmitTest, ViewPlansAndPassOrder) {
	// The number of splats picks the sort: a single splat needs none, 256 still fit the one-group
	// local sort, and 257 go to the radix sort tested below.
	struct Case {
		uint32_t splats;
		bool compact;
		std::vector<std::string> passes; // dispatch view names in order, without the "gsplat-" prefix
	} cases[] = {
	    {1, false, {"clear", "project", "gather"}},
	    {1, true, {"clear", "project", "gather"}},
	    {256, false, {"clear", "project", "sort-local", "gather"}},
	};
	for (const Case &c : cases) {
		// Fresh render data rules out a cache hit, which would record no dispatch.
		render_data = qv::CreateGaussianSplatRenderData();
		qv::GaussianSplatRenderSettings settings;
		settings.compact_views = c.compact;
		const qv::GaussianSplatSubmitResult r =
		    SubmitFrame({qv::MakeGaussianSplatInstance(Model(c.splats), qv::Mat4::Identity, 0, 1.f)}, settings);
		ASSERT_TRUE(r.ok) << r.message;
		EXPECT_EQ(r.dispatches, c.passes.size());
		// Without compact views each pass has a view of its own, so 256 splats take views 10 to 13
		// and draw on 14. Compact plans draw on 11 however many passes there are.
		EXPECT_EQ(r.draw_view, c.compact ? 11 : 10 + c.passes.size());
		const qv::kit::RecordedFrame &f = last();
		ASSERT_EQ(f.dispatches.size(), c.passes.size());
		for (size_t i = 0; i < c.passes.size(); ++i) {
			const qv::kit::View *v = recorded_view(f.dispatches[i].view);
			ASSERT_NE(v, nullptr);
			EXPECT_EQ(f.dispatches[i].view, c.compact ? 10 : 10 + i);
			// A view has one name, so when the passes share it the name set last, that of gather,
			// remains.
			EXPECT_EQ(v->name, "gsplat-" + (c.compact ? c.passes.back() : c.passes[i])) << i;
		}
	}

	// 257 splats: capacity 512, eight radix digits of three passes over G = 2 groups.
	render_data = qv::CreateGaussianSplatRenderData();
	const qv::GaussianSplatSubmitResult r =
	    SubmitFrame({qv::MakeGaussianSplatInstance(Model(257), qv::Mat4::Identity, 0, 1.f)});
	ASSERT_TRUE(r.ok) << r.message;
	// One clear, one projection, 8 * 3 radix passes and one gather.
	EXPECT_EQ(r.dispatches, 27u);
	EXPECT_EQ(render_data->scratch->capacity, 512u);
	// Two groups of 256 slots times the 16 values of a four-bit digit.
	EXPECT_EQ(qv::GetComputeBufferCount(render_data->scratch->histogram), 32u);
	const qv::kit::RecordedFrame &f = last();
	ASSERT_EQ(f.dispatches.size(), 27u);
	for (uint32_t digit = 0; digit < 8; ++digit)
		for (uint32_t k = 0; k < 3; ++k) {
			// The first two dispatches are clear and project; after them each digit takes three in
			// a row.
			const qv::kit::RecordedDispatch &d = f.dispatches[2 + digit * 3 + k];
			// The bit shift of the digit, the capacity and the number of groups. Eight shifts from
			// 0 to 28 cover a 32-bit key.
			EXPECT_EQ(Values(d.uniforms, "u_radix"), (std::vector<float>{float(digit * 4), 512.f, 2.f, 0.f}));
			// The middle pass runs one group per digit value, 16, while the passes around it run
			// one for each 256 slots.
			EXPECT_EQ(d.groups[0], k == 1 ? 16u : 2u);
		}
	const qv::kit::RecordedDispatch &gather = f.dispatches.back();
	// Gather covers the 512 by 8 atlas in tiles of 8 by 8: 64 across and 1 down.
	EXPECT_EQ(gather.groups[0], 64u);
	EXPECT_EQ(gather.groups[1], 1u);
	EXPECT_EQ(Values(gather.uniforms, "u_counts"), (std::vector<float>{257.f, 512.f, 512.f, 8.f}));
	// The sorted records end in keys_a, which gather reads at stage 1.
	ASSERT_EQ(gather.bindings.size(), 5u);
	// Each digit moves the records from one key buffer to the other, so an even number of digits
	// brings them back to keys_a. An odd number would leave gather reading stale keys.
	EXPECT_EQ(gather.bindings[1].dynamic_buffer.idx, render_data->scratch->keys_a->dynamic_buffer.idx);
}

TEST_F(SplatSubmitTest, ProjectionUniformsAndBindings) {
	const qv::GaussianSplatModel model = Model(3, 2);
	// Rotated about y and scaled by 2, so that the scale can be told apart from the rotation in
	// the uniforms below.
	const qv::Mat4 world = qv::TransformationMat4(qv::Vec3(1.f, 2.f, 3.f), qv::Vec3(0.f, 0.5f, 0.f), qv::Vec3(2.f));
	qv::GaussianSplatRenderSettings settings;
	settings.max_sh_degree = 1;
	settings.max_pixel_radius = 100.f;
	// Passed with id 8 first, to show that instances are projected in order of id and not of the
	// list.
	ASSERT_TRUE(SubmitFrame({qv::MakeGaussianSplatInstance(model, world, 8, 0.25f),
	                         qv::MakeGaussianSplatInstance(model, qv::Mat4::Identity, 2, 1.f)},
	                        settings)
	                .ok);
	const qv::kit::RecordedFrame &f = last();
	ASSERT_EQ(f.dispatches.size(), 5u); // clear, two projections, local sort, gather
	const qv::kit::RecordedDispatch &second = f.dispatches[2]; // id 8 after id 2
	// Three splats, written from slot 3 because id 2 filled slots 0 to 2; capacity 8, the power of
	// two above 6; and the 8 coefficients of the model's degree 2.
	EXPECT_EQ(Values(second.uniforms, "u_counts"), (std::vector<float>{3.f, 3.f, 8.f, 8.f}));
	// The degree is capped at 1 by the settings, which leaves 3 coefficients to evaluate, (1 + 1)²
	// - 1.
	EXPECT_EQ(Values(second.uniforms, "u_params"), (std::vector<float>{1.f, 3.f, model->antialiased ? 1.f : 0.f, 100.f}));
	EXPECT_EQ(Values(second.uniforms, "u_instance"), (std::vector<float>{0.25f, 0.f, 0.f, 0.f}));
	const qv::Vec4 row0 = qv::GetRow(world, 0);
	EXPECT_EQ(Values(second.uniforms, "u_world0"), (std::vector<float>{row0.x, row0.y, row0.z, row0.w}));
	// The world axis has length 2, and halving it gives the unit axis expected here: the SH rows
	// carry the rotation without the scale.
	const qv::Vec3 x = qv::GetX(world) * 0.5f;
	const std::vector<float> sh0 = Values(second.uniforms, "u_sh0");
	ASSERT_EQ(sh0.size(), 4u);
	EXPECT_NEAR(sh0[0], x.x, 1e-6f);
	EXPECT_NEAR(sh0[2], x.z, 1e-6f);
	EXPECT_EQ(sh0[3], 0.f);
	EXPECT_EQ(Values(second.uniforms, "u_depth_range"), (std::vector<float>{0.f, 1.f, 0.f, 0.f}));
	EXPECT_EQ(Values(second.uniforms, "u_screen"), (std::vector<float>{64.f, 48.f, 0.f, 0.f}));
	struct Expected {
		uint8_t stage;
		bgfx::Access::Enum access;
	} expected[] = {{0, bgfx::Access::Read}, {1, bgfx::Access::Write}, {2, bgfx::Access::Write},
	                {3, bgfx::Access::Read}};
	ASSERT_EQ(second.bindings.size(), 4u);
	for (size_t i = 0; i < 4; ++i) {
		EXPECT_EQ(second.bindings[i].stage, expected[i].stage);
		EXPECT_EQ(second.bindings[i].access, expected[i].access);
	}
	EXPECT_EQ(second.bindings[3].buffer.idx, model->sh->static_buffer.idx);

	// With no SH term evaluated the renderer's zero record stands in, while u_counts keeps the model's count.
	settings.max_sh_degree = 0;
	// The lower degree misses the cache, so the passes are recorded again. With a single instance
	// the projection is dispatch 1.
	ASSERT_TRUE(SubmitFrame({qv::MakeGaussianSplatInstance(model, world, 8, 0.25f)}, settings).ok);
	const qv::kit::RecordedDispatch &project = last().dispatches[1];
	EXPECT_EQ(Values(project.uniforms, "u_params"), (std::vector<float>{0.f, 0.f, model->antialiased ? 1.f : 0.f, 100.f}));
	EXPECT_EQ(Values(project.uniforms, "u_counts")[3], 8.f);
	// Stage 3 keeps a buffer bound even though no coefficient is read from it.
	EXPECT_EQ(project.bindings[3].buffer.idx, renderer->zero_sh->static_buffer.idx);
}

TEST_F(SplatSubmitTest, DrawSplitsIntoListsOfQuads) {
	qv::GaussianSplatRenderSettings settings;
	settings.depth_test = false;
	// The same 64 by 48 size moved away from the origin, so that an offset lost on the way to the
	// view would show.
	rect = {4, 6, 68, 54};
	// One splat more than the 16384 quads of a single draw, which forces a second one.
	ASSERT_TRUE(SubmitFrame({qv::MakeGaussianSplatInstance(Model(16385), qv::Mat4::Identity, 0, 1.f)}, settings).ok);
	const qv::kit::View *v = recorded_view(11);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->rect.x, 4);
	EXPECT_EQ(v->rect.width, 64);
	// The splats blend over what the target already holds, so their view must not clear it.
	EXPECT_EQ(v->clear_flags, BGFX_CLEAR_NONE);
	// Blending depends on order. Sequential mode keeps the second draw after the first, where
	// sorting by state could swap them and break the depth order.
	EXPECT_EQ(v->mode, bgfx::ViewMode::Sequential);
	ASSERT_EQ(v->num_draws, 2u);
	const qv::kit::RecordedDraw &a = last().draws[v->first_draw], &b = last().draws[v->first_draw + 1];
	// Six indices for each quad: 98304 in the full draw and 6 for the one splat left over.
	EXPECT_EQ(a.indices.num, 6u * 16384);
	EXPECT_EQ(b.indices.num, 6u);
	EXPECT_EQ(a.program.idx, renderer->draw.idx);
	// With the depth test off the state is the premultiplied blend and nothing more.
	EXPECT_EQ(a.state, qv::ComputePremultipliedRenderState().state);
	// 16385 splats round up to 32768 slots, which fill 64 rows of the 512 wide atlas.
	EXPECT_EQ(Values(a.uniforms, "u_counts"), (std::vector<float>{16385.f, 32768.f, 512.f, 64.f}));
	ASSERT_EQ(a.textures.size(), 3u);
	EXPECT_EQ(a.textures[0].sampler_name, "s_center");
	EXPECT_EQ(a.textures[2].texture.idx, render_data->scratch->color.handle.idx);
}

TEST_F(SplatSubmitTest, TheCacheRedrawsUntilSomethingThatMattersChanges) {
	// Equal content but separate models: the cache must tell them apart by identity.
	const qv::GaussianSplatModel model = Model(4), other = Model(4);
	const std::vector<qv::GaussianSplatInstance> base = {qv::MakeGaussianSplatInstance(model, qv::Mat4::Identity, 1, 1.f)};
	struct Case {
		std::string name;
		std::function<void(std::vector<qv::GaussianSplatInstance> &, qv::GaussianSplatRenderSettings &,
		                   qv::ViewState &, qv::Rect<int> &)>
		    change;
		// True when the change affects the sorted and projected data. The viewport's position and
		// the depth test matter only to the draw, so they must reuse it. Max_sh_degree counts even
		// for these models of degree 0: the setting is compared, not its effect.
		bool recomputes;
	} cases[] = {
	    {"nothing", [](auto &, auto &, auto &, auto &) {}, false},
	    {"opacity", [](auto &i, auto &, auto &, auto &) { i[0].opacity = 0.5f; }, true},
	    {"id", [](auto &i, auto &, auto &, auto &) { i[0].id = 2; }, true},
	    {"world", [](auto &i, auto &, auto &, auto &) { i[0].world = qv::TranslationMat4({0.f, 0.f, 1.f}); }, true},
	    {"model", [&](auto &i, auto &, auto &, auto &) { i[0].model = other; }, true},
	    {"camera", [](auto &, auto &, auto &c, auto &) { c.view = qv::TranslationMat4({0.f, 1.f, 0.f}); }, true},
	    {"viewport size", [](auto &, auto &, auto &, auto &r) { r.ex += 1; }, true},
	    {"max_sh_degree", [](auto &, auto &s, auto &, auto &) { s.max_sh_degree = 2; }, true},
	    {"viewport position", [](auto &, auto &, auto &, auto &r) { r = {10, 10, 74, 58}; }, false},
	    {"depth_test", [](auto &, auto &s, auto &, auto &) { s.depth_test = false; }, false},
	};
	for (const Case &c : cases) {
		// Starting empty makes the first submission compute: clear, project, local sort and
		// gather.
		render_data = qv::CreateGaussianSplatRenderData();
		uint16_t view = 0;
		ASSERT_EQ(Submit(view, base).dispatches, 4u);
		std::vector<qv::GaussianSplatInstance> instances = base;
		qv::GaussianSplatRenderSettings settings;
		qv::ViewState view_state = camera;
		qv::Rect<int> viewport = rect;
		c.change(instances, settings, view_state, viewport);
		// Both submissions go to the same views of one frame, so the cache has to work before any
		// frame has run.
		view = 0;
		const qv::GaussianSplatSubmitResult r =
		    qv::SubmitGaussianSplats(view, viewport, view_state, instances, renderer, render_data, settings);
		ASSERT_TRUE(r.ok) << c.name << ": " << r.message;
		EXPECT_EQ(r.dispatches, c.recomputes ? 4u : 0u) << c.name;
		// With compact views a hit still leaves the compute view free and draws on the next, so
		// the ids do not shift between hits and misses.
		EXPECT_EQ(r.draw_view, 1) << c.name;
		bgfx::frame();
	}

	// Without compact views a cache hit draws on the first view.
	render_data = qv::CreateGaussianSplatRenderData();
	qv::GaussianSplatRenderSettings spread;
	spread.compact_views = false;
	uint16_t view = 0;
	// Four passes on views 0 to 3 come before the draw. The hit below skips them all, so here the
	// draw view does depend on the cache.
	EXPECT_EQ(Submit(view, base, spread).draw_view, 4);
	view = 0;
	EXPECT_EQ(Submit(view, base, spread).draw_view, 0);
	EXPECT_EQ(view, 1);
	bgfx::frame();
}

TEST_F(SplatSubmitTest, ScratchGrowsButNeverShrinks) {
	uint16_t view = 0;
	const qv::GaussianSplatModel big = Model(1000), small = Model(10);
	const qv::GaussianSplatSubmitResult large = Submit(view, {qv::MakeGaussianSplatInstance(big, qv::Mat4::Identity, 0, 1.f)});
	ASSERT_TRUE(large.ok) << large.message;
	// 1024 slots: an atlas of 512 x 8, and the sort buffers.
	EXPECT_EQ(large.gpu_bytes, 512u * 8 * 48 + 1024u * 140 + 64u * 32 + big->gpu_bytes);
	// Kept only to compare addresses: the smaller submission must reuse this very object.
	const qv::GaussianScratch *scratch = render_data->scratch.get();
	view = 0;
	const qv::GaussianSplatSubmitResult r = Submit(view, {qv::MakeGaussianSplatInstance(small, qv::Mat4::Identity, 0, 1.f)});
	ASSERT_TRUE(r.ok);
	EXPECT_EQ(render_data->scratch.get(), scratch);
	// The scratch part stays at the size for 1000 splats, while the model part follows the model
	// submitted now.
	EXPECT_EQ(r.gpu_bytes, 512u * 8 * 48 + 1024u * 140 + 64u * 32 + small->gpu_bytes);
	// The sort is chosen by what this submission needs, not by the size of the buffers it reuses;
	// 1024 slots would have taken the radix passes.
	EXPECT_EQ(r.dispatches, 4u); // capacity 16 sorts locally
	bgfx::frame();
}

TEST_F(SplatSubmitTest, AFailedDispatchStopsAndClearsTheCache) {
	const std::vector<qv::GaussianSplatInstance> one = {qv::MakeGaussianSplatInstance(Model(4), qv::Mat4::Identity, 1, 1.f)};
	for (const bool compact : {true, false}) {
		render_data = qv::CreateGaussianSplatRenderData();
		qv::GaussianSplatRenderSettings settings;
		settings.compact_views = compact;
		uint16_t view = 30;
		// Fills the cache first, so that the later check can show the failure clearing it.
		ASSERT_TRUE(Submit(view, one, settings).ok);
		// An atlas image without the compute-write flag makes the gather pass fail.
		qv::GaussianScratch &scratch = *render_data->scratch;
		// The real image is kept aside and put back below, since the render data still needs it
		// for the retry.
		const qv::Texture good = scratch.color;
		scratch.color = qv::CreateTexture(512, 8, "plain", 0, bgfx::TextureFormat::RGBA32F);
		std::vector<qv::GaussianSplatInstance> changed = one;
		// Without a change the call would hit the cache and never dispatch the pass that is meant
		// to fail.
		changed[0].opacity = 0.5f;
		view = 30;
		const qv::GaussianSplatSubmitResult r = Submit(view, changed, settings);
		EXPECT_FALSE(r.ok);
		EXPECT_EQ(r.message, "Gaussian compute dispatch failed: gather");
		// The passes before gather are already recorded and cannot be taken back, so view moves
		// past the views they used. Otherwise the caller could put other work on them.
		const uint16_t stopped = compact ? 31 : 33; // clear, project and sort took views 30 to 32
		EXPECT_EQ(r.draw_view, stopped);
		EXPECT_EQ(view, stopped);
		EXPECT_EQ(r.dispatches, 0u);
		// The buffers now hold a mix of old and new results, so neither the old nor the new inputs
		// may count as cached.
		EXPECT_FALSE(render_data->cached);
		qv::Destroy(scratch.color);
		scratch.color = good;
		view = 30;
		// The same inputs that just failed compute in full, all four passes, once the image is
		// back.
		EXPECT_EQ(Submit(view, changed, settings).dispatches, 4u) << "computes again";
		bgfx::frame();
	}
	EXPECT_EQ(logged(2).size(), 2u); // one from each failed dispatch
}

} // namespace
