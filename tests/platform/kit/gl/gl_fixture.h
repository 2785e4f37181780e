// The kit on OpenGL in a hidden window, started as the engine starts it, fresh for every test; and the
// small tools the pixel checks share: packed test programs, render targets, quads, read-backs.
#pragma once
#include "platform/glfw/window_system.h"
#include "platform/kit/kit.h"
#include "support/process.h"

#include <bgfx/bgfx.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Bytes of colours as targets store them, 0xRRGGBBAA as clears take them.
struct Rgba {
	uint8_t r, g, b, a;
	bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
inline std::ostream &operator<<(std::ostream &out, const Rgba &c) {
	return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
inline Rgba rgba(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

struct Target {
	bgfx::TextureHandle texture;
	bgfx::FrameBufferHandle fb;
	uint16_t width, height;
};

// Four floats of a float target.
struct Vec4f {
	float x, y, z, w;
};

inline void expect_near(const Vec4f &got, const Vec4f &want, float tolerance = 1e-3f) {
	EXPECT_NEAR(got.x, want.x, tolerance);
	EXPECT_NEAR(got.y, want.y, tolerance);
	EXPECT_NEAR(got.z, want.z, tolerance);
	EXPECT_NEAR(got.w, want.w, tolerance);
}

constexpr uint64_t kTargetFlags =
    BGFX_TEXTURE_RT | BGFX_TEXTURE_READ_BACK | BGFX_SAMPLER_POINT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;
constexpr uint64_t kWriteColour = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A;

// A screenshot file as written by the kit.
struct Tga {
	uint16_t width = 0, height = 0;
	std::vector<Rgba> rows; // top row first
};

inline Tga read_tga(const std::filesystem::path &path) {
	std::string bytes = qv_test::read_text(path);
	Tga tga;
	if (bytes.size() < 18)
		return tga;
	auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
	tga.width = u16(12);
	tga.height = u16(14);
	bool top_first = uint8_t(bytes[17]) & 0x20;
	for (size_t i = 18; i + 4 <= bytes.size(); i += 4) // B, G, R, A
		tga.rows.push_back({uint8_t(bytes[i + 2]), uint8_t(bytes[i + 1]), uint8_t(bytes[i]), uint8_t(bytes[i + 3])});
	if (!top_first)
		for (uint16_t y = 0; y < tga.height / 2; ++y)
			std::swap_ranges(tga.rows.begin() + y * tga.width, tga.rows.begin() + (y + 1) * tga.width,
			                 tga.rows.begin() + (tga.height - 1 - y) * tga.width);
	return tga;
}

class GlTest : public ::testing::Test {
public:
	static constexpr uint16_t kSize = 64; // of the back buffer

	void SetUp() override {
		qv::WindowSystemInit();
		window = qv::NewWindow(kSize, kSize, 32, qv::WV_Hidden);
		ASSERT_NE(window, nullptr);
		ASSERT_TRUE(start());
	}

	void TearDown() override {
		bgfx::shutdown();
		bgfx::setPlatformData({});
		qv::DestroyWindow(window);
		qv::WindowSystemShutdown();
	}

	// The display and window go to setPlatformData; the Init names the renderer and sets only its own
	// native window.
	bool start() {
		bgfx::PlatformData pd = {};
		pd.ndt = qv::GetDisplay();
		pd.nwh = qv::GetWindowHandle(window);
		bgfx::setPlatformData(pd);
		bgfx::Init init;
		init.type = bgfx::RendererType::OpenGL;
		init.debug = true; // GL errors reach the test's output
		init.platformData.nwh = pd.nwh;
		init.resolution.width = kSize;
		init.resolution.height = kSize;
		init.resolution.maxFrameLatency = 1;
		return bgfx::init(init);
	}

	static const bgfx::Caps &caps() { return *bgfx::getCaps(); }

	// The memory row of row y counted from the top of a target h rows high.
	static uint16_t row(uint16_t y, uint16_t h) { return caps().originBottomLeft ? uint16_t(h - 1 - y) : y; }

	static bgfx::ShaderHandle shader(const std::string &file) {
		std::string bytes = qv_test::read_text(std::string(QV_KIT_GL_SHADERS) + "/" + file);
		EXPECT_FALSE(bytes.empty()) << file;
		return bgfx::createShader(bgfx::copy(bytes.data(), uint32_t(bytes.size())));
	}

	static bgfx::ProgramHandle program(const std::string &vs, const std::string &fs) {
		bgfx::ProgramHandle p = bgfx::createProgram(shader(vs + ".vsb"), shader(fs + ".fsb"), true);
		EXPECT_TRUE(bgfx::isValid(p)) << vs << " + " << fs;
		return p;
	}

	// A render target that can be read back, owned by its frame buffer.
	static Target target(uint16_t width, uint16_t height, bgfx::TextureFormat::Enum format = bgfx::TextureFormat::RGBA8,
	                     uint64_t flags = kTargetFlags) {
		Target t;
		t.texture = bgfx::createTexture2D(width, height, false, 1, format, flags);
		EXPECT_TRUE(bgfx::isValid(t.texture));
		t.fb = bgfx::createFrameBuffer(1, &t.texture, true);
		EXPECT_TRUE(bgfx::isValid(t.fb));
		t.width = width;
		t.height = height;
		return t;
	}

	// A view over the whole target, cleared to rgba and depth 1.
	static void view(bgfx::ViewId id, const Target &t, uint32_t rgba = 0x000000ff,
	                 uint16_t clear = BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH) {
		bgfx::setViewFrameBuffer(id, t.fb);
		bgfx::setViewRect(id, 0, 0, t.width, t.height);
		bgfx::setViewClear(id, clear, rgba, 1.0f, 0);
		bgfx::touch(id);
	}

	// Runs frames until the read is there.
	static std::vector<uint8_t> read(bgfx::TextureHandle texture, size_t bytes, uint8_t mip = 0) {
		std::vector<uint8_t> data(bytes, 0xcd);
		uint32_t ready = bgfx::readTexture(texture, data.data(), mip);
		EXPECT_NE(ready, 0u);
		for (int i = 0; i < 4 && bgfx::frame() < ready; ++i) {
		}
		return data;
	}

	static std::vector<Rgba> read_rgba(const Target &t) {
		std::vector<uint8_t> bytes = read(t.texture, size_t(t.width) * t.height * 4);
		std::vector<Rgba> out(size_t(t.width) * t.height);
		std::memcpy(out.data(), bytes.data(), bytes.size());
		return out;
	}

	static std::vector<Vec4f> read_floats(const Target &t) {
		std::vector<uint8_t> bytes = read(t.texture, size_t(t.width) * t.height * 16);
		std::vector<Vec4f> out(size_t(t.width) * t.height);
		std::memcpy(out.data(), bytes.data(), bytes.size());
		return out;
	}

	// The pixel at x and row y from the top of what a target shows.
	template <typename T> static T at(const std::vector<T> &pixels, const Target &t, uint16_t x, uint16_t y) {
		return pixels[size_t(row(y, t.height)) * t.width + x];
	}

	static bgfx::VertexLayout position_layout() {
		bgfx::VertexLayout layout;
		layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
		return layout;
	}

	// A quad in clip space, counter-clockwise with y up, at clip depth z, in transient buffers.
	static void quad(float x0, float y0, float x1, float y1, float z = 0.0f) {
		bgfx::VertexLayout layout = position_layout();
		bgfx::TransientVertexBuffer tvb;
		bgfx::TransientIndexBuffer tib;
		bgfx::allocTransientVertexBuffer(&tvb, 4, layout);
		bgfx::allocTransientIndexBuffer(&tib, 6);
		const float v[12] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
		std::memcpy(tvb.data, v, sizeof v);
		const uint16_t i[6] = {0, 1, 2, 0, 2, 3};
		std::memcpy(tib.data, i, sizeof i);
		bgfx::setVertexBuffer(0, &tvb);
		bgfx::setIndexBuffer(&tib);
	}

	// The quad with texture coordinates from (u0, v0) at (x0, y0) to (u1, v1) at (x1, y1).
	static void textured_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
		bgfx::VertexLayout layout;
		layout.begin()
		    .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
		    .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
		    .end();
		bgfx::TransientVertexBuffer tvb;
		bgfx::TransientIndexBuffer tib;
		bgfx::allocTransientVertexBuffer(&tvb, 4, layout);
		bgfx::allocTransientIndexBuffer(&tib, 6);
		const float v[20] = {x0, y0, 0, u0, v0, x1, y0, 0, u1, v0, x1, y1, 0, u1, v1, x0, y1, 0, u0, v1};
		std::memcpy(tvb.data, v, sizeof v);
		const uint16_t i[6] = {0, 1, 2, 0, 2, 3};
		std::memcpy(tib.data, i, sizeof i);
		bgfx::setVertexBuffer(0, &tvb);
		bgfx::setIndexBuffer(&tib);
	}

	// A vec4 uniform of the next draw, made on first use.
	static void set_vec4(const char *name, float x, float y, float z, float w) {
		bgfx::UniformHandle u = bgfx::createUniform(name, bgfx::UniformType::Vec4);
		const float v[4] = {x, y, z, w};
		bgfx::setUniform(u, v);
		bgfx::destroy(u); // the program's shader holds the name
	}

	static void set_colour(uint32_t c) {
		set_vec4("u_colour", (c >> 24) / 255.0f, ((c >> 16) & 0xff) / 255.0f, ((c >> 8) & 0xff) / 255.0f,
		         (c & 0xff) / 255.0f);
	}

	qv::Window *window = nullptr;
};
