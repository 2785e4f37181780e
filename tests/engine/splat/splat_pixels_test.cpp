// Splats drawn on OpenGL with the engine's own splat programs: depth order whatever the ids or the file order,
// the Gaussian falloff, instance opacity, the depth test against what was drawn before, and the cache.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/splat/gaussian_splat_internal.h"
#include "foundation/assets.h"
#include "splat_render_fixture.h"

namespace {

using namespace qv_splat_test;

constexpr int kSize = 64;
constexpr float kShC0 = 0.2820948f;

struct Texel {
	float r, g, b, a;
};

struct Splat {
	qv::Vec3 position;
	float scale; // the same on every axis
	qv::Vec3 color;
	float opacity = 0.98f;
	qv::Vec3 band1[3] = {}; // SH degree 1 when any is set
};

class SplatPixelsTest : public SplatGpuTest {
protected:
	void SetUp() override {
		SplatGpuTest::SetUp();
		if (HasFatalFailure())
			return;
		QV_START_OPENGL_OR_SKIP();
		ASSERT_TRUE(qv::AddAssetsFolder(QV_CORE_ASSETS));
		mounted = true;
		renderer = qv::CreateGaussianSplatRendererFromAssets("core/shader/gsplat");
		ASSERT_TRUE(qv::IsValid(renderer));
		render_data = qv::CreateGaussianSplatRenderData();
		// The camera at the origin looking down +z, a quarter turn of view: at depth z the viewport spans 2z.
		camera.view = qv::Mat4::Identity;
		camera.proj = qv::ComputePerspectiveProjectionMatrix(0.1f, 100.f, 1.f, {1.f, 1.f});
	}

	void TearDown() override {
		qv::DestroyGaussianSplatRenderData(render_data);
		qv::DestroyGaussianSplatRenderer(renderer);
		for (bgfx::FrameBufferHandle fb : frame_buffers)
			bgfx::destroy(fb);
		if (mounted)
			qv::RemoveAssetsFolder(QV_CORE_ASSETS);
		SplatGpuTest::TearDown();
	}

	// Written with the container writer and loaded back, as a game would.
	qv::GaussianSplatModel Model(const std::vector<Splat> &splats) {
		qv::GaussianSplatData d;
		d.count = d.source_count = uint32_t(splats.size());
		d.base.assign(splats.size() * 16, 0.f);
		for (const Splat &s : splats)
			for (const qv::Vec3 &c : s.band1)
				if (c.x != 0.f || c.y != 0.f || c.z != 0.f)
					d.sh_degree = 1;
		if (d.sh_degree == 1)
			for (const Splat &s : splats)
				for (const qv::Vec3 &c : s.band1)
					d.sh.insert(d.sh.end(), {c.x, c.y, c.z, 0.f});
		qv::splat_internal::BoundsBox box;
		for (size_t i = 0; i < splats.size(); ++i) {
			const Splat &s = splats[i];
			const float position[3] = {s.position.x, s.position.y, s.position.z};
			const float scale[3] = {s.scale, s.scale, s.scale};
			const float rotation[4] = {1.f, 0.f, 0.f, 0.f};
			const float dc[3] = {(s.color.x - 0.5f) / kShC0, (s.color.y - 0.5f) / kShC0, (s.color.z - 0.5f) / kShC0};
			qv::splat_internal::StoreBaseRecord(&d.base[i * 16], position, s.opacity, scale, rotation, dc);
			box.Add(position[0], position[1], position[2]);
		}
		d.bounds_min = box.min;
		d.bounds_max = box.max;
		qv::Data bytes;
		std::string error;
		EXPECT_TRUE(qv::WriteGaussianSplatData(d, bytes, &error)) << error;
		qv::GaussianSplatLoadResult r = qv::LoadGaussianSplatModelFromData(bytes);
		EXPECT_TRUE(r.ok) << r.message;
		return r.model;
	}

	// An RGBA32F colour target that can be read back, with a depth buffer when asked.
	bgfx::FrameBufferHandle Target(bool with_depth) {
		color = bgfx::createTexture2D(kSize, kSize, false, 1, bgfx::TextureFormat::RGBA32F,
		                              BGFX_TEXTURE_RT | BGFX_TEXTURE_READ_BACK | BGFX_SAMPLER_POINT);
		bgfx::TextureHandle attachments[2] = {
		    color, bgfx::createTexture2D(kSize, kSize, false, 1, bgfx::TextureFormat::D24, BGFX_TEXTURE_RT_WRITE_ONLY)};
		const bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(with_depth ? 2 : 1, attachments, true);
		if (!with_depth)
			bgfx::destroy(attachments[1]);
		EXPECT_TRUE(bgfx::isValid(fb));
		frame_buffers.push_back(fb);
		return fb;
	}

	// View 0 clears the target to transparent black (and the depth to 1); the splats follow from view 1.
	qv::GaussianSplatSubmitResult Draw(bgfx::FrameBufferHandle fb, const std::vector<qv::GaussianSplatInstance> &list,
	                                   const qv::GaussianSplatRenderSettings &settings = {}) {
		bgfx::setViewFrameBuffer(0, fb);
		bgfx::setViewRect(0, 0, 0, kSize, kSize);
		bgfx::setViewClear(0, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0, 1.f, 0);
		bgfx::touch(0);
		uint16_t view = 1;
		return qv::SubmitGaussianSplats(view, {0, 0, kSize, kSize}, camera, list, renderer, render_data, settings, fb);
	}

	// The colour target after the frames the read takes; rows from the bottom of the image.
	std::vector<Texel> Read() {
		std::vector<Texel> texels(size_t(kSize) * kSize, Texel{-1, -1, -1, -1});
		const uint32_t ready = bgfx::readTexture(color, texels.data());
		for (int i = 0; i < 8 && bgfx::frame() < ready; ++i) {
		}
		return texels;
	}

	// The texel at pixel (x, y) counted from the bottom-left corner (NDC -1, -1).
	static Texel At(const std::vector<Texel> &texels, int x, int y) {
		const int row = bgfx::getCaps()->originBottomLeft ? y : kSize - 1 - y;
		return texels[size_t(row) * kSize + x];
	}

	qv::GaussianSplatRenderer renderer;
	qv::GaussianSplatRenderData render_data;
	qv::ViewState camera;
	bgfx::TextureHandle color = BGFX_INVALID_HANDLE;
	std::vector<bgfx::FrameBufferHandle> frame_buffers;
	bool mounted = false;
};

// The same angular size at depths 3 and 6: σ is 4 pixels.
const Splat kNearBlue{{0.f, 0.f, 3.f}, 0.375f, {0.f, 0.f, 1.f}};
const Splat kFarRed{{0.f, 0.f, 6.f}, 0.75f, {1.f, 0.f, 0.f}};

TEST_F(SplatPixelsTest, TheNearSplatCoversTheFarOneWhateverTheOrderAndTheCacheRedraws) {
	const qv::GaussianSplatModel near_first = Model({kNearBlue, kFarRed}), far_first = Model({kFarRed, kNearBlue});
	const qv::GaussianSplatModel near = Model({kNearBlue}), far = Model({kFarRed});
	const qv::Mat4 identity = qv::Mat4::Identity;
	// Capacity 8 for the one-group sort: the near one amid reds at other depths.
	auto red_at = [](float z) { return Splat{{0.f, 0.f, z}, z / 8.f, {1.f, 0.f, 0.f}}; };
	const qv::GaussianSplatModel amid =
	    Model({red_at(5.f), red_at(3.5f), kNearBlue, red_at(9.f), red_at(4.f), red_at(7.f), red_at(3.2f)});
	struct Case {
		const char *name;
		std::vector<qv::GaussianSplatInstance> list;
		uint32_t count = 2;
	};
	const Case cases[] = {
	    {"near first in the file", {qv::MakeGaussianSplatInstance(near_first, identity, 0, 1.f)}},
	    {"far first in the file", {qv::MakeGaussianSplatInstance(far_first, identity, 0, 1.f)}},
	    {"near amid six", {qv::MakeGaussianSplatInstance(amid, identity, 0, 1.f)}, 7},
	    {"near with the lower id",
	     {qv::MakeGaussianSplatInstance(near, identity, 1, 1.f), qv::MakeGaussianSplatInstance(far, identity, 2, 1.f)}},
	    {"far with the lower id",
	     {qv::MakeGaussianSplatInstance(near, identity, 2, 1.f), qv::MakeGaussianSplatInstance(far, identity, 1, 1.f)}},
	};
	const bgfx::FrameBufferHandle fb = Target(false);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const qv::GaussianSplatSubmitResult first = Draw(fb, c.list);
		ASSERT_TRUE(first.ok) << first.message;
		EXPECT_GT(first.dispatches, 0u);
		EXPECT_EQ(first.count, c.count);
		const std::vector<Texel> drawn = Read();
		const Texel centre = At(drawn, kSize / 2, kSize / 2);
		EXPECT_GT(centre.b, 0.9f);
		EXPECT_LT(centre.r, 0.1f);
		EXPECT_GT(centre.a, 0.9f);
		const Texel corner = At(drawn, 0, 0);
		EXPECT_EQ(corner.r + corner.g + corner.b, 0.f) << "the clear colour";

		const qv::GaussianSplatSubmitResult again = Draw(fb, c.list);
		ASSERT_TRUE(again.ok) << again.message;
		EXPECT_EQ(again.dispatches, 0u);
		const Texel redrawn = At(Read(), kSize / 2, kSize / 2);
		EXPECT_NEAR(redrawn.b, centre.b, 1e-6f);
		EXPECT_NEAR(redrawn.r, centre.r, 1e-6f);
	}
}

TEST_F(SplatPixelsTest, ASplatFallsOffFromItsCentreAndInstanceOpacityScalesItsAlpha) {
	const qv::GaussianSplatModel white = Model({{{0.f, 0.f, 4.f}, 0.5f, {1.f, 1.f, 1.f}}});
	const bgfx::FrameBufferHandle fb = Target(false);
	const qv::GaussianSplatSubmitResult whole = Draw(fb, {qv::MakeGaussianSplatInstance(white, qv::Mat4::Identity, 0, 1.f)});
	ASSERT_TRUE(whole.ok) << whole.message;
	const std::vector<Texel> full = Read();
	const int c = kSize / 2;
	// σ is 4 pixels: premultiplied, colour equals alpha, falling with the distance along the row.
	float last = 2.f;
	for (int x = c; x < c + 20; ++x) {
		const Texel t = At(full, x, c);
		EXPECT_NEAR(t.r, t.a, 1e-5f) << x;
		EXPECT_LE(t.a, last) << x;
		last = t.a;
	}
	EXPECT_GT(At(full, c, c).a, 0.8f);
	EXPECT_EQ(At(full, c + 20, c).a, 0.f) << "beyond three σ: the clear colour";

	const qv::GaussianSplatSubmitResult half = Draw(fb, {qv::MakeGaussianSplatInstance(white, qv::Mat4::Identity, 0, 0.5f)});
	ASSERT_TRUE(half.ok) << half.message;
	EXPECT_GT(half.dispatches, 0u);
	const std::vector<Texel> halved = Read();
	for (int x : {c, c + 3})
		EXPECT_NEAR(At(halved, x, c).a, 0.5f * At(full, x, c).a, 0.01f) << x;

	// Axes held to 4 pixels: the splat shrinks to that reach.
	qv::GaussianSplatRenderSettings held;
	held.max_pixel_radius = 4.f;
	ASSERT_TRUE(Draw(fb, {qv::MakeGaussianSplatInstance(white, qv::Mat4::Identity, 0, 1.f)}, held).ok);
	const std::vector<Texel> small = Read();
	EXPECT_GT(At(small, c, c).a, 0.8f);
	EXPECT_EQ(At(small, c + 5, c).a, 0.f);
	EXPECT_GT(At(full, c + 5, c).a, 0.3f);
}

// Above 256 slots the radix sort orders them: the nearest splat, blue, wherever it sits in the file (either
// 256-slot group), ends up drawn over 299 red ones behind it, the closest of them only a little farther.
TEST_F(SplatPixelsTest, TheRadixSortDrawsTheNearestOfManySplatsLast) {
	const bgfx::FrameBufferHandle fb = Target(false);
	for (size_t blue_at : {size_t(0), size_t(137), size_t(299)}) {
		SCOPED_TRACE(blue_at);
		std::vector<Splat> splats;
		for (int i = 0; i < 300; ++i) {
			const float z = 3.05f + 0.09f * float((i * 7) % 300); // shuffled depths
			splats.push_back({{0.f, 0.f, z}, z / 8.f, {1.f, 0.f, 0.f}});
		}
		splats[blue_at] = kNearBlue;
		const qv::GaussianSplatModel model = Model(splats);
		const qv::GaussianSplatSubmitResult r = Draw(fb, {qv::MakeGaussianSplatInstance(model, qv::Mat4::Identity, 0, 1.f)});
		ASSERT_TRUE(r.ok) << r.message;
		EXPECT_EQ(r.dispatches, 1u + 1u + 24u + 1u) << "clear, project, eight radix digits, gather";
		const Texel centre = At(Read(), kSize / 2, kSize / 2);
		EXPECT_GT(centre.b, 0.9f);
		EXPECT_LT(centre.r, 0.1f);
	}
}

// A band-1 term along the model's z axis: seen head-on it brightens red, with the model turned about y the
// eye looks along -z of the model and it darkens; with max_sh_degree 0 only the DC colour is left.
TEST_F(SplatPixelsTest, SphericalHarmonicsFollowTheViewDirectionInModelSpace) {
	Splat grey{{0.f, 0.f, 4.f}, 0.5f, {0.5f, 0.5f, 0.5f}};
	grey.band1[1] = {1.f, 0.f, 0.f}; // the coefficient of z
	const qv::GaussianSplatModel model = Model({grey});
	ASSERT_EQ(qv::GetGaussianSplatSHDegree(model), 1u);
	Splat behind = grey;
	behind.position = {0.f, 0.f, -4.f};
	const qv::GaussianSplatModel turned_model = Model({behind});
	const qv::Mat4 turned = qv::TransformationMat4({0.f, 0.f, 0.f}, {0.f, 3.14159265f, 0.f});
	struct Case {
		const char *name;
		qv::GaussianSplatInstance instance;
		uint32_t max_sh_degree;
		float red; // colour, before alpha
	};
	const Case cases[] = {
	    {"head-on", qv::MakeGaussianSplatInstance(model, qv::Mat4::Identity, 0, 1.f), 3, 0.5f + 0.4886025f},
	    {"turned", qv::MakeGaussianSplatInstance(turned_model, turned, 0, 1.f), 3, 0.5f - 0.4886025f},
	    {"DC only", qv::MakeGaussianSplatInstance(model, qv::Mat4::Identity, 0, 1.f), 0, 0.5f},
	};
	const bgfx::FrameBufferHandle fb = Target(false);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		qv::GaussianSplatRenderSettings settings;
		settings.max_sh_degree = c.max_sh_degree;
		ASSERT_TRUE(Draw(fb, {c.instance}, settings).ok);
		const Texel centre = At(Read(), kSize / 2, kSize / 2);
		ASSERT_GT(centre.a, 0.5f);
		EXPECT_NEAR(centre.r / centre.a, c.red, 0.02f);
		EXPECT_NEAR(centre.g / centre.a, 0.5f, 0.02f);
	}
}

TEST_F(SplatPixelsTest, TheDepthTestHidesASplatBehindWhatWasDrawnBefore) {
	const qv::GaussianSplatModel red = Model({{{0.f, 0.f, 6.f}, 1.5f, {1.f, 0.f, 0.f}}});
	const bgfx::FrameBufferHandle fb = Target(true);
	const bgfx::ProgramHandle opaque = MakeTestProgram("nop"); // white, at NDC depth 0 over x, y in 0..1
	ASSERT_TRUE(bgfx::isValid(opaque));
	const std::vector<qv::GaussianSplatInstance> list = {qv::MakeGaussianSplatInstance(red, qv::Mat4::Identity, 0, 1.f)};
	for (bool depth_test : {true, false}) {
		SCOPED_TRACE(depth_test ? "depth test" : "no depth test");
		qv::GaussianSplatRenderSettings settings;
		settings.depth_test = depth_test;
		bgfx::setViewFrameBuffer(0, fb);
		bgfx::setViewRect(0, 0, 0, kSize, kSize);
		bgfx::setState(BGFX_STATE_DEFAULT);
		ASSERT_TRUE(SubmitFullscreenQuad(0, opaque, 1.f, 1.f));
		const qv::GaussianSplatSubmitResult r = Draw(fb, list, settings);
		ASSERT_TRUE(r.ok) << r.message;
		const std::vector<Texel> drawn = Read();
		const Texel covered = At(drawn, kSize / 2 + 6, kSize / 2 + 6), open = At(drawn, kSize / 2 - 6, kSize / 2 - 6);
		EXPECT_GT(open.r, 0.5f);
		EXPECT_LT(open.g, 0.1f);
		if (depth_test)
			EXPECT_EQ(covered.g, 1.f) << "the white quad, untouched";
		else
			EXPECT_LT(covered.g, 0.5f) << "red over white";
	}
	bgfx::destroy(opaque);
}

} // namespace
