/*
 * Checks how the kit reads shader files, links them into programs and tracks who owns what. The
 * files come from three sources: packed ones on disk, small ones built in memory by shader_file(),
 * and fresh output of the packer script run as a separate process. A shader holds references to
 * its uniforms and a program to its shaders, so the live counts after a destroy and a frame show
 * whether each reference was given back. Linking depends on the stage kinds and on the hashes
 * stored in the files.
 */
#include "kit_fixture.h"

namespace {

using Shaders = KitTest;

std::vector<uint8_t> packed(const char *name) { return read_bytes(std::string(QV_KIT_TEST_SHADERS) + "/" + name); }

// The description of a uniform the kit holds with that type; type Count when it holds the name with another.
bgfx::UniformInfo info_of(const char *name, bgfx::UniformType::Enum type) {
	bgfx::UniformHandle h = bgfx::createUniform(name, type); // one more reference
	bgfx::UniformInfo info = {};
	bgfx::getUniformInfo(h, info);
	// Returns the reference taken above, so the helper leaves the live counts as they were. If the
	// create was refused, h is invalid and destroying it does nothing.
	bgfx::destroy(h);
	return info;
}

TEST_F(Shaders, PackedPairLinksAndCreatesItsUniforms) {
	start();
	std::vector<uint8_t> vs_file = packed("basic.vsb"), fs_file = packed("basic.fsb");
	// Guards the byte reads below: byte 0 is the stage kind and byte 3 the format version.
	ASSERT_GT(vs_file.size(), 16u);
	EXPECT_EQ(vs_file[0], 'V');
	EXPECT_EQ(fs_file[0], 'F');
	EXPECT_EQ(vs_file[3], 11) << "the current version";
	bgfx::ShaderHandle vs = create_shader(vs_file), fs = create_shader(fs_file);
	ASSERT_TRUE(bgfx::isValid(vs));
	ASSERT_TRUE(bgfx::isValid(fs));
	// The true hands both shaders to the program, so destroying the program is enough to release
	// them and their uniforms.
	bgfx::ProgramHandle program = bgfx::createProgram(vs, fs, true);
	EXPECT_TRUE(bgfx::isValid(program));

	// u_tint (shared by both), u_bones, s_tex, s_shadow; u_modelViewProj is the kit's own.
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 4u);
	EXPECT_EQ(info_of("u_bones", bgfx::UniformType::Mat4).type, bgfx::UniformType::Mat4);
	EXPECT_EQ(info_of("u_bones", bgfx::UniformType::Mat4).num, 32);
	EXPECT_EQ(info_of("u_tint", bgfx::UniformType::Vec4).num, 1);
	EXPECT_EQ(info_of("s_tex", bgfx::UniformType::Sampler).type, bgfx::UniformType::Sampler)
	    << "the fragment flag bit is masked off";

	bgfx::destroy(program);
	bgfx::frame();
	qv::kit::LiveCounts live = qv::kit::GetLiveCounts();
	EXPECT_EQ(live.programs + live.shaders + live.uniforms, 0u)
	    << "the program took its shaders and they their uniforms";
	qv::kit::NoopObjects held = qv::kit::GetNoopObjects();
	EXPECT_EQ(held.programs + held.shaders + held.uniforms, 0u);
}

// Tries the same bad pair twice, first keeping ownership of the shaders and then giving it away. A
// failed link must still honour the handover, or the caller would leak shaders it no longer
// expects to destroy.
TEST_F(Shaders, MismatchedHashesGiveNoProgram) {
	start();
	bgfx::ShaderHandle vs = create_shader(packed("basic.vsb")), fs = create_shader(packed("other.fsb"));
	ASSERT_TRUE(bgfx::isValid(vs));
	ASSERT_TRUE(bgfx::isValid(fs));
	EXPECT_FALSE(bgfx::isValid(bgfx::createProgram(vs, fs, false)));
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, 2u) << "kept: the caller still owns them";
	EXPECT_FALSE(bgfx::isValid(bgfx::createProgram(vs, fs, true)));
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, 0u) << "handed over, so released with the failed program";
	EXPECT_FALSE(bgfx::isValid(bgfx::createProgram(fs, vs, false))) << "stages the wrong way round";
}

TEST_F(Shaders, ShadersWithoutDestroyOutliveTheirProgram) {
	start();
	bgfx::ShaderHandle vs = create_shader(packed("basic.vsb")), fs = create_shader(packed("basic.fsb"));
	bgfx::ProgramHandle a = bgfx::createProgram(vs, fs, false);
	bgfx::ProgramHandle b = bgfx::createProgram(vs, fs, false);
	EXPECT_NE(a.idx, b.idx);
	bgfx::destroy(a);
	// Drops the caller's own reference to vs. Program b still holds one, so the shader stays live
	// after the frame.
	bgfx::destroy(vs);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, 2u) << "program b still uses both";
	bgfx::destroy(b);
	// With b and the caller's reference to fs both gone nothing holds either shader, and the next
	// frame releases them.
	bgfx::destroy(fs);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, 0u);
}

// The ownership argument is left out and the shader handles are not kept, so the count can return
// to zero only if the programs took them.
TEST_F(Shaders, ProgramsTakeTheirShadersByDefault) {
	start();
	bgfx::ProgramHandle pair =
	    bgfx::createProgram(create_shader(packed("basic.vsb")), create_shader(packed("basic.fsb")));
	bgfx::ProgramHandle compute = bgfx::createProgram(create_shader(packed("fill_cs.sc")));
	ASSERT_TRUE(bgfx::isValid(pair));
	ASSERT_TRUE(bgfx::isValid(compute));
	bgfx::destroy(pair);
	bgfx::destroy(compute);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, 0u);
}

TEST_F(Shaders, ComputeShadersNeedComputeSupport) {
	start();
	std::vector<uint8_t> file = packed("fill_cs.sc");
	EXPECT_EQ(file[0], 'C');
	bgfx::ShaderHandle cs = create_shader(file);
	ASSERT_TRUE(bgfx::isValid(cs));
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 1u) << "u_params; the buffer and the image carry no value";
	// An invalid fragment shader in the two-shader call makes a compute program from the first
	// shader.
	bgfx::ProgramHandle program = bgfx::createProgram(cs, BGFX_INVALID_HANDLE, true);
	EXPECT_TRUE(bgfx::isValid(program));
	bgfx::submit(0, program);
	bgfx::frame();
	EXPECT_TRUE(last().draws.empty()) << "a compute program is not drawn";
	// Caps are changed before a start, so the kit is shut down and started again to try the same
	// file without compute support.
	bgfx::shutdown();

	qv::kit::NoopCaps().supported &= ~BGFX_CAPS_COMPUTE;
	start();
	EXPECT_FALSE(bgfx::isValid(create_shader(file)));
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 0u);
}

TEST_F(Shaders, HeaderRulesOfKindSignatureAndVersion) {
	start();
	// Each row gives a file, whether it must load and a label for the failure message. The version
	// rows sit on both sides of the limit: 4 and 5 for vertex, 2 and 3 for compute.
	struct Case {
		std::vector<uint8_t> file;
		bool accepted;
		const char *what;
	} cases[] = {
	    {qv_test::shader_file('V', 4, 1, 1), false, "vertex version 4"},
	    {qv_test::shader_file('V', 5, 1, 1), true, "vertex version 5"},
	    {qv_test::shader_file('F', 5, 1, 1), true, "fragment version 5"},
	    {qv_test::shader_file('C', 2, 1, 1), false, "compute version 2"},
	    {qv_test::shader_file('C', 3, 1, 1), true, "compute version 3"},
	    {qv_test::shader_file('X', 11, 1, 1), false, "unknown kind"},
	    {{'V', 'S', 'X', 11, 0, 0, 0, 0}, false, "bad signature"},
	    {{'V', 'S', 'H'}, false, "three bytes"},
	    {{}, false, "empty"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(bgfx::isValid(create_shader(c.file)), c.accepted) << c.what;
	EXPECT_FALSE(bgfx::isValid(bgfx::createShader(nullptr)));

	// Before version 6 there is no output hash: the input hash stands for both.
	bgfx::ShaderHandle old_vs = create_shader(qv_test::shader_file('V', 5, 7, 0));
	bgfx::ShaderHandle fs = create_shader(qv_test::shader_file('F', 11, 7, 9));
	EXPECT_TRUE(bgfx::isValid(bgfx::createProgram(old_vs, fs, true)));
}

TEST_F(Shaders, UniformEntriesUseTheirRegisterCountAndSkipPredefinedNames) {
	start();
	// The last two numbers of an entry are its first register and its register count. u_wide has
	// an array size of 1 but three registers, and is created with a count of 3. u_frag carries the
	// fragment flag 0x10 on top of its type.
	std::vector<qv_test::FileUniform> uniforms = {
	    {"u_wide", bgfx::UniformType::Vec4, 1, 0, 3},     {"u_frag", bgfx::UniformType::Mat3 | 0x10, 1, 3, 1},
	    {"u_binding", bgfx::UniformType::End, 1, 0, 2},   {"u_modelViewProj", bgfx::UniformType::Mat4, 1, 4, 4},
	    {"u_viewRect", bgfx::UniformType::Vec4, 1, 8, 1}, {"u_alphaRef4", bgfx::UniformType::Vec4, 1, 9, 1},
	};
	for (uint8_t version : {7, 9, 11}) {
		SCOPED_TRACE(int(version));
		bgfx::ShaderHandle s = create_shader(qv_test::shader_file('F', version, 1, 1, uniforms));
		ASSERT_TRUE(bgfx::isValid(s));
		// Of six entries two become uniforms. The End entry is a binding without a value, and the
		// three others are names bgfx predefines.
		EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 2u);
		EXPECT_EQ(info_of("u_wide", bgfx::UniformType::Vec4).num, 3);
		EXPECT_EQ(info_of("u_frag", bgfx::UniformType::Mat3).type, bgfx::UniformType::Mat3);
		// Each round ends with nothing live, so the count of 2 in the next version is not helped
		// by leftovers.
		bgfx::destroy(s);
		bgfx::frame();
		EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 0u);
	}
	EXPECT_FALSE(bgfx::isValid(create_shader(qv_test::shader_file('F', 11, 1, 1, {{"u_bad", 7, 1, 0, 1}}))))
	    << "an unknown uniform type";
}

// Every cut of a real file is refused; byte flips may be accepted or not but never read past the end.
TEST_F(Shaders, DamagedFilesAreRefusedWithoutReadingPastTheEnd) {
	start();
	std::vector<uint8_t> file = packed("basic.fsb");
	for (size_t size = 0; size < file.size(); ++size) {
		std::vector<uint8_t> cut(file.begin(), file.begin() + size); // exact size, so ASan sees any over-read
		EXPECT_FALSE(bgfx::isValid(create_shader(cut))) << "cut at " << size;
	}
	// Flips the lowest bit, the highest bit and then all bits of every byte in turn, so counts,
	// lengths and types each take small and very large wrong values.
	for (size_t at = 0; at < file.size(); ++at)
		for (uint8_t flip : {0x01, 0x80, 0xff}) {
			std::vector<uint8_t> damaged = file;
			damaged[at] ^= flip;
			// Works for both outcomes: an accepted shader is released, and destroying an invalid
			// handle does nothing.
			bgfx::destroy(create_shader(damaged));
		}
	std::vector<uint8_t> absurd = qv_test::shader_file('V', 11, 1, 1);
	absurd[12] = absurd[13] = 0xff; // 65535 uniforms in a file of a few bytes
	EXPECT_FALSE(bgfx::isValid(create_shader(absurd)));
	std::vector<uint8_t> long_code = qv_test::shader_file('V', 11, 1, 1);
	// With no uniforms the code length follows the count directly, at bytes 14 to 17. It becomes
	// 0xffffffff, where adding it to an offset in 32 bits would wrap round and pass a careless
	// bounds check.
	long_code[14] = long_code[15] = long_code[16] = long_code[17] = 0xff;
	EXPECT_FALSE(bgfx::isValid(create_shader(long_code)));
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, 0u);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 0u);
}

// What one run of the packer left behind. output is empty when no file was written, which the
// refusal test relies on.
struct PackerRun {
	int status;
	std::string err;
	std::vector<uint8_t> output;
};

PackerRun pack(const std::string &name, const std::string &source) {
	qv_test::TempDir dir; // one per run: test processes run in parallel
	auto input = dir.path / name, output = dir.path / (name + ".out");
	qv_test::write_text(input, source);
	// The interpreter appears twice because the list is the full argument vector, whose first
	// entry is the program's own name.
	auto r = qv_test::run_process(QV_PYTHON, {QV_PYTHON, QV_SHADER_PACKER, input.string(), output.string()});
	return {r.status, r.err, read_bytes(output)};
}

TEST(ShaderPacker, RefusesWhatTheKitCannotCarry) {
	// Each source breaks one rule, and message is a part of the error it must cause. In the
	// register row a mat4 takes four registers, so u_a[16384] fills all 65536 by itself and u_b
	// goes over.
	struct Case {
		const char *source, *message;
	} cases[] = {
	    {"#version 450\nvoid main() {}\n", "#version"},
	    {"uniform float u_scale;\nvoid main() {}\n", "u_scale"},
	    {"uniform Block { vec4 a; };\nvoid main() {}\n", "uniform blocks"},
	    {"uniform vec4 u_a;\nuniform vec4 u_a;\nvoid main() {}\n", "twice"},
	    {"void main() {\n", "unbalanced"},
	    // Each of these used to end in a Python traceback.
	    {"layout(binding = x) uniform sampler2D s;\nvoid main() {}\n", "cannot read the binding 'x'"},
	    {"layout(binding = 70000) uniform sampler2D s;\nvoid main() {}\n", "cannot read the binding '70000'"},
	    {"uniform mat4 u_a[16384];\nuniform mat4 u_b[16384];\nvoid main() {}\n", "beyond the kit's 65536 registers"},
	    {"uniform vec4 u_a[99999999999999999999];\nvoid main() {}\n", "cannot read the array size of 'u_a'"},
	    {"/* never closed\nvoid main() {}\n", "unterminated comment"},
	};
	for (const Case &c : cases) {
		PackerRun r = pack("bad.frag", c.source);
		// Python also exits with 1 on an uncaught exception, so the status alone does not show a
		// proper refusal. The prefix and single-line checks below rule out a traceback.
		EXPECT_EQ(r.status, 1) << c.source;
		EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
		// Searching backwards from position 0 tests whether the text starts with the prefix.
		EXPECT_EQ(r.err.rfind("shader_packer: ", 0), 0u) << r.err;
		EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
		EXPECT_TRUE(r.output.empty()) << "no partial file";
	}
	// Comments are stripped in one pass: an unclosed comment opened 100,000 times used to take quadratic time.
	std::string openings;
	for (int i = 0; i < 100000; ++i)
		openings += "/*";
	EXPECT_EQ(pack("many.frag", openings).status, 1);
	// The stage is taken from the file extension, .vert or .frag in the other cases, so .glsl is
	// refused even for valid source.
	EXPECT_NE(pack("unknown.glsl", "void main() {}\n").status, 0) << "no kind from the extension";
}

TEST_F(Shaders, PackedHashesLinkExactlyWhenTheVaryingsMatch) {
	start();
	const char *vs = "in vec3 a_position;\nflat out int v_id;\nout vec4 v_colour;\nvoid main() {}\n";
	// Declares the same varyings as the vertex shader in the opposite order, so the hash must not
	// depend on order. a_position and o_colour are not passed between the stages and must not
	// affect the match.
	const char *same = "in vec4 v_colour;\nflat in int v_id;\nout vec4 o_colour;\nvoid main() {}\n";
	// Leaves out v_id, which the vertex shader writes. One missing varying is enough to refuse the
	// link.
	const char *fewer = "in vec4 v_colour;\nout vec4 o_colour;\nvoid main() {}\n";
	PackerRun v = pack("pair.vert", vs), f = pack("pair.frag", same), g = pack("fewer.frag", fewer);
	ASSERT_EQ(v.status, 0) << v.err;
	ASSERT_EQ(f.status, 0) << f.err;
	ASSERT_EQ(g.status, 0) << g.err;
	bgfx::ShaderHandle vsh = create_shader(v.output);
	// Hands vsh over to a program that is not destroyed, so the handle is still good for the
	// second attempt.
	EXPECT_TRUE(bgfx::isValid(bgfx::createProgram(vsh, create_shader(f.output), true)));
	EXPECT_FALSE(bgfx::isValid(bgfx::createProgram(vsh, create_shader(g.output), true)));
}

} // namespace
