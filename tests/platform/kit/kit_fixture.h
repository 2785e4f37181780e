// A running kit on the Noop back end, fresh for every test.
#pragma once
#include "platform/kit/kit.h"
#include "platform/kit/noop.h"
#include "support/process.h"
#include "support/shader_file.h"

#include <bgfx/bgfx.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// A file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> read_bytes(const std::filesystem::path &path) {
	std::string bytes = qv_test::read_text(path);
	return {bytes.begin(), bytes.end()};
}

inline bgfx::ShaderHandle create_shader(const std::vector<uint8_t> &file) {
	return bgfx::createShader(bgfx::copy(file.data(), uint32_t(file.size())));
}

// A vertex and fragment pair that link.
inline bgfx::ProgramHandle make_program() {
	bgfx::ShaderHandle vs = create_shader(qv_test::shader_file('V', 11, 1, 2));
	bgfx::ShaderHandle fs = create_shader(qv_test::shader_file('F', 11, 2, 3));
	return bgfx::createProgram(vs, fs, true);
}

class KitTest : public ::testing::Test {
protected:
	// Tests change init or qv::kit::NoopCaps() and call start() themselves when they need to.
	void SetUp() override {
		qv::kit::ResetNoopCaps();
		qv::kit::ClearRecording();
		init.type = bgfx::RendererType::Noop;
		init.resolution.width = 1280;
		init.resolution.height = 720;
	}
	void TearDown() override {
		bgfx::shutdown();
		qv::kit::ResetNoopCaps();
	}
	void start() { ASSERT_TRUE(bgfx::init(init)); }

	// The last frame run; fails the test when none was.
	const qv::kit::RecordedFrame &last() {
		const qv::kit::RecordedFrame *f = qv::kit::LastRecordedFrame();
		EXPECT_NE(f, nullptr);
		static const qv::kit::RecordedFrame none{};
		return f ? *f : none;
	}

	static bgfx::VertexLayout pos_uv_layout() {
		bgfx::VertexLayout layout;
		layout.begin()
		    .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
		    .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
		    .end();
		return layout;
	}

	bgfx::Init init;
};
