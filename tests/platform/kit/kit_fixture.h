// A running kit on the Noop back end, fresh for every test.
#pragma once
#include "platform/kit/kit.h"
#include "platform/kit/noop.h"
#include "support/process.h"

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

// A compiled shader file in the GLSL form, written field by field.
struct FileUniform {
	std::string name;
	uint8_t type; // with the compiler's flag bits
	uint8_t num;
	uint16_t reg_index;
	uint16_t reg_count;
};

inline std::vector<uint8_t> shader_file(char kind, uint8_t version, uint32_t input_hash, uint32_t output_hash,
                                        const std::vector<FileUniform> &uniforms = {},
                                        const std::string &code = "void main() {}") {
	std::vector<uint8_t> out;
	auto u8 = [&](uint32_t v) { out.push_back(uint8_t(v)); };
	auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
	auto u32 = [&](uint32_t v) { u16(v), u16(v >> 16); };
	u8(kind), u8('S'), u8('H'), u8(version);
	u32(input_hash);
	if (version >= 6)
		u32(output_hash);
	u16(uint32_t(uniforms.size()));
	for (const FileUniform &u : uniforms) {
		u8(uint32_t(u.name.size()));
		out.insert(out.end(), u.name.begin(), u.name.end());
		u8(u.type), u8(u.num), u16(u.reg_index), u16(u.reg_count);
		if (version >= 8)
			u8(0), u8(1);
		if (version >= 10)
			u16(bgfx::TextureFormat::Count);
	}
	u32(uint32_t(code.size()));
	out.insert(out.end(), code.begin(), code.end());
	u8(0);
	return out;
}

inline bgfx::ShaderHandle create_shader(const std::vector<uint8_t> &file) {
	return bgfx::createShader(bgfx::copy(file.data(), uint32_t(file.size())));
}

// A vertex and fragment pair that link.
inline bgfx::ProgramHandle make_program() {
	bgfx::ShaderHandle vs = create_shader(shader_file('V', 11, 1, 2));
	bgfx::ShaderHandle fs = create_shader(shader_file('F', 11, 2, 3));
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
