// Compute as scripts reach it: the query records, buffers shared by boxes and bindings, dispatch in its forms on
// the Noop recorder, and one script's dispatch on OpenGL read back through a capture.
#include "engine/compute/compute.h"
#include "engine/render/picture.h"
#include "foundation/log.h"
#include "render_scripts.h"
#include "support/process.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Scripts in one test share a Lua state and set globals on purpose: later cases and the C++ checks
// pick up the same b, k or prg. The order of cases within an expect list therefore matters.
struct ComputeScripts : RenderScripts {
	qv_test::TempDir dir;

	// The base fixture is set up first; the shader directory is then added as the global compute,
	// from which scripts build paths such as compute .. '/write_records.sc'.
	void SetUp() override {
		RenderScripts::SetUp();
		lua.set("compute", QV_COMPUTE_TEST_SHADERS);
	}
	qv::ComputeBuffer *buffer(const char *name) {
		return global<qv::ComputeBuffer>(name, gen_check_ComputeBuffer, gen_to_c_ComputeBuffer);
	}
	// Returns a pointer to the object inside the script's box, not a copy. It holds no reference
	// of its own, so it is good only while the script keeps that global.
	qv::ComputeBufferBinding *binding(const char *name) {
		return global<qv::ComputeBufferBinding>(name, gen_check_ComputeBufferBinding, gen_to_c_ComputeBufferBinding);
	}
	// Compare this count with one taken earlier in the same test; the absolute value may include
	// buffers the test did not make.
	uint32_t dynamic_buffers() { return qv::kit::GetNoopObjects().dynamic_vertex_buffers; }
};

// Integers wrap to 32 bits when stored: 4294967301 is 2^32 + 5 and reads back as 5, and -1 as
// 4294967295. A float such as 3.0 is refused for an integer field, while the string '2.5' converts
// for a float field. A number is not accepted as a string. Editing max_views to 7 leaves the next
// GetComputeCaps at 0.
TEST_F(ComputeScripts, RecordsAreCopiesThatScriptsMayEdit) {
	// Before the renderer is up: the not-available values.
	expect({
	    {"c = qv.GetComputeCaps() return c.supported, c.rgba32f_vertex_sampling, c.rgba32f_image_write, "
	     "c.image_write_reporting_complete, c.max_bindings, c.max_views, c.max_texture_size, c.renderer == ''",
	     "false, false, false, true, 0, 0, 0, true"},
	    {"s = qv.GetComputeFrameStats() return s.gpu_timing_available, s.gpu_timestamp, s.gpu_ms, s.draw_calls, "
	     "s.compute_calls",
	     "false, 0, 0.0, 0, 0"},
	    {"s.draw_calls = 4294967301 local a = s.draw_calls s.draw_calls = -1 return a, s.draw_calls", "5, 4294967295"},
	    {"s.draw_calls = 3.0", "error: incorrect type for argument 1 to set member draw_calls of ComputeFrameStats, "
	                           "expected uint32_t draw_calls"},
	    {"s.gpu_timing_available = 0", "error: incorrect type for argument 1 to set member gpu_timing_available of "
	                                   "ComputeFrameStats, expected bool gpu_timing_available"},
	    {"s.gpu_ms = '2.5' s.gpu_timing_available = true return s.gpu_ms, s.gpu_timing_available", "2.5, true"},
	    {"c.renderer = 12",
	     "error: incorrect type for argument 1 to set member renderer of ComputeCaps, expected string renderer"},
	    {"c.renderer = 'own' c.max_views = 7 local d = getmetatable(c).__debugger_extand(c) "
	     "return #d, d[1], d[8], d.renderer, d.max_views, qv.GetComputeCaps().max_views",
	     "8, supported, renderer, own, 7, 0"},
	    {"return qv.GetComputeFrameStats() == qv.GetComputeFrameStats()", "false"},
	    {"return qv.ComputeFrameStats, qv.GetComputeCaps(1)",
	     "error: incorrect number of arguments to function GetComputeCaps"},
	});
	// Started only now, because the cases above need the values reported without a renderer.
	StartNoop();
	// The record has to be fetched again: the old c is a copy and would still hold the edited 7.
	expect({{"c = qv.GetComputeCaps() return c.supported, c.max_views", "true, 256"}});
}

// Every box, binding and list element holds the storage; DestroyComputeBuffer ends it for all of them.
TEST_F(ComputeScripts, BuffersLiveWhileAnyHolderDoes) {
	StartNoop();
	// Taken before the script creates its buffer, so the checks below count only what this test
	// adds.
	const uint32_t before = dynamic_buffers();
	expect({
	    {"b = qv.CreateComputeBuffer(16) return qv.GetComputeBufferCount(b), qv.IsValid(b)", "16, true"},
	    {"return qv.CreateComputeBuffer(16, qv.CBT_UInt4, 0)",
	     "error: incorrect number of arguments to function CreateComputeBuffer"},
	    {"return qv.CreateComputeBuffer(2.0)",
	     "error: incorrect type for argument 1 to function CreateComputeBuffer, expected uint32_t count"},
	    {"k = qv.MakeComputeBufferBinding(b, 2, qv.AC_Write) list = qv.ComputeBufferBindingList({k}) "
	     "b = nil collectgarbage() collectgarbage() qv.Frame() qv.Frame()",
	     ""},
	});
	// The two refused calls created nothing, so the count is up by exactly one. Setting b to nil
	// dropped one holder, but k and the list element remain through two collections and two
	// frames.
	ASSERT_EQ(dynamic_buffers(), before + 1) << "the bindings keep the buffer";
	const qv::ComputeBufferBinding *k = binding("k");
	ASSERT_NE(k, nullptr);
	EXPECT_TRUE(qv::IsValid(k->buffer));
	EXPECT_EQ(k->stage, 2u);
	EXPECT_EQ(k->access, bgfx::Access::Write);
	// The raw pointer k adds no reference. A helper that returned a copy would make this 3.
	EXPECT_EQ(k->buffer.use_count(), 2) << "the binding's box and the list's element";
	// The same collections and frames as before, this time with no holder left. After this line
	// the C++ pointer k dangles and must not be used; the check further down fetches the new
	// binding by name.
	expect({{"k, list = nil, nil collectgarbage() collectgarbage() qv.Frame() qv.Frame()", ""}});
	EXPECT_EQ(dynamic_buffers(), before) << "the last holder gone, the buffer goes";

	// A second DestroyComputeBuffer on the same box does no harm, and the box can still be
	// queried, giving 0 and false. Counts of 0 and 33554433, which is 2^25 + 1, produce an invalid
	// buffer and a warning, not a Lua error.
	expect({
	    {"b = qv.CreateComputeBuffer(4) k = qv.MakeComputeBufferBinding(b, 0, qv.AC_Read) qv.DestroyComputeBuffer(b) "
	     "qv.DestroyComputeBuffer(b) return qv.GetComputeBufferCount(b), qv.IsValid(b)",
	     "0, false"},
	    {"return qv.ComputeBufferBindingList({b})", "error: incorrect type for argument 1 to ComputeBufferBindingList "
	                                                "constructor, expected LuaTableOfComputeBufferBinding sequence"},
	    {"return qv.ImageBindingList({k})",
	     "error: incorrect type for argument 1 to ImageBindingList constructor, expected LuaTableOfImageBinding sequence"},
	    {"return qv.IsValid(qv.CreateComputeBuffer(0)), qv.GetComputeBufferCount(qv.CreateComputeBuffer(33554433))",
	     "false, 0"},
	});
	// The binding still holds its reference, but what it refers to has been ended through b.
	EXPECT_FALSE(qv::IsValid(binding("k")->buffer)) << "destroyed for every holder";
	EXPECT_EQ(logged(qv::LL_Warning).size(), 2u) << "one warning per refused count";
}

// A record takes 16 bytes, so 48 bytes hold 3 records, 2 after an offset of 16 and 1 after an
// offset of 32.
TEST_F(ComputeScripts, BuffersFromBytesTakeWholeRecordsAfterTheirOffset) {
	StartNoop();
	std::vector<uint8_t> bytes(48);
	for (size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = uint8_t(i);
	const std::string path = (dir.path / "records.bin").string(), odd = (dir.path / "odd.bin").string();
	WriteBytes(path, bytes);
	// 33 bytes are two records and one byte over. Such a file is refused as a whole; the two
	// complete records are not used.
	WriteBytes(odd, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 33));
	lua.set("path", path);
	lua.set("odd", odd);
	expect({
	    {"d = qv.Data() qv.LoadDataFromFile(path, d) return qv.GetComputeBufferCount(qv.CreateComputeBufferFromData(d)), "
	     "qv.GetComputeBufferCount(qv.CreateComputeBufferFromData(d, qv.CBT_UInt4, 16))",
	     "3, 2"},
	    {"return qv.GetComputeBufferCount(qv.LoadComputeBufferFromFile(path)), "
	     "qv.GetComputeBufferCount(qv.LoadComputeBufferFromFile(path, qv.CBT_Float4, 32)), "
	     "qv.IsValid(qv.LoadComputeBufferFromFile(odd)), qv.IsValid(qv.LoadComputeBufferFromFile('missing'))",
	     "3, 1, false, false"},
	    {"return qv.CreateComputeBufferFromData(path)",
	     "error: incorrect type for argument 1 to function CreateComputeBufferFromData, expected Data data"},
	});
	// The C++ call with type and offset spelled out: 32 bytes at offset 0 give two records.
	const qv::ComputeBuffer made = qv::CreateComputeBufferFromData(qv::Data(bytes.data(), 32), qv::CBT_Float4, 0);
	EXPECT_EQ(qv::GetComputeBufferCount(made), 2u);
	EXPECT_EQ(logged(qv::LL_Warning).size(), 1u) << "the odd file only; a missing one is silent";
}

// DispatchCompute returns whether it dispatched and the next view to use. View 3 gives true and 4,
// but with a program that failed to load it gives false and the same 3, so a caller can chain the
// result without leaving a gap.
TEST_F(ComputeScripts, DispatchFormsAdvanceTheViewOnlyWhenTheyDispatch) {
	StartNoop();
	expect({
	    {"prg = qv.LoadComputeProgramFromFile(compute .. '/write_records.sc') return qv.DispatchCompute(3, prg, 8)",
	     "true, 4"},
	    {"bad = qv.LoadComputeProgramFromFile('missing', true) return qv.DispatchCompute(3, bad, 8)", "false, 3"},
	    {"return qv.LoadComputeProgramFromFile('missing', 1)",
	     "error: incorrect type for argument 2 to function LoadComputeProgramFromFile, expected bool silent"},
	    {"b = qv.CreateComputeBuffer(16) t = qv.CreateTexture(4, 4, 'img', qv.TF_ComputeWrite, qv.TF_RGBA32F) "
	     "i3, i4 = qv.MakeImageBinding(t, 1, qv.AC_Write), qv.MakeImageBinding(t, 1, qv.AC_Write, 2) "
	     "k = qv.MakeComputeBufferBinding(b, 0, qv.AC_Write) "
	     "return qv.DispatchCompute(5, prg, 2, 3, 4, {qv.MakeUniformSetValue('u_params', qv.Vec4(7, 16, 0, 0))}, {}, "
	     "{}, {k})",
	     "true, 6"},
	    {"return qv.DispatchCompute(6, prg, 1, 1, 1, qv.UniformSetValueList(), qv.UniformSetTextureList(), "
	     "qv.ImageBindingList(), qv.ComputeBufferBindingList({k}), 'named')",
	     "true, 7"},
	    {"qv.Frame()", ""},
	});
	// Three successful calls were recorded; the one with the bad program left no trace. The reads
	// through this reference all come before the next qv.Frame().
	const qv::kit::RecordedFrame &frame = last();
	ASSERT_EQ(frame.dispatches.size(), 3u);
	EXPECT_EQ(frame.dispatches[0].view, 3);
	// Only the x group count was passed, so y and z default to 1.
	EXPECT_EQ(std::vector<uint32_t>(frame.dispatches[0].groups, frame.dispatches[0].groups + 3),
	          (std::vector<uint32_t>{8, 1, 1}));
	EXPECT_TRUE(frame.dispatches[0].bindings.empty());
	EXPECT_EQ(std::vector<uint32_t>(frame.dispatches[1].groups, frame.dispatches[1].groups + 3),
	          (std::vector<uint32_t>{2, 3, 4}));
	// Creating i3 and i4 does not bind them; just the buffer binding k was passed to this call.
	ASSERT_EQ(frame.dispatches[1].bindings.size(), 1u);
	EXPECT_EQ(frame.dispatches[1].bindings[0].access, bgfx::Access::Write);
	ASSERT_EQ(frame.dispatches[1].uniforms.size(), 1u);
	EXPECT_EQ(frame.dispatches[1].uniforms[0].values, (std::vector<float>{7, 16, 0, 0}));
	// The optional last argument of the long form becomes the name of the view dispatched to.
	ASSERT_NE(recorded_view(6), nullptr);
	EXPECT_EQ(recorded_view(6)->name, "named");

	for (const char *name : {"i3", "i4"}) {
		const qv::ImageBinding *image = global<qv::ImageBinding>(name, gen_check_ImageBinding, gen_to_c_ImageBinding);
		ASSERT_NE(image, nullptr);
		// i3 was made without a mip and gets 0; i4 asked for 2. The digit in the name tells them
		// apart.
		EXPECT_EQ(image->mip, name[1] == '3' ? 0 : 2) << name;
		EXPECT_EQ(image->stage, 1u);
		EXPECT_EQ(image->access, bgfx::Access::Write);
	}

	// Lists or tables, never a mixture; each failure dispatches nothing.
	expect({
	    {"return qv.DispatchCompute(0, prg, 1, 1, 1, qv.UniformSetValueList(), {}, {}, {})",
	     "error: incorrect type for argument 7 to function DispatchCompute, expected UniformSetTextureList textures"},
	    {"return qv.DispatchCompute(0, prg, 1, 1, 1, {}, {}, {}, qv.ComputeBufferBindingList())",
	     "error: incorrect type for argument 9 to function DispatchCompute, expected LuaTableOfComputeBufferBinding "
	     "TableOf_buffers"},
	    {"return qv.DispatchCompute(0, prg, 1, 1, 1, {}, {}, {}, {}, 5)",
	     "error: incorrect type for argument 10 to function DispatchCompute, expected string debug_name"},
	    {"return qv.DispatchCompute('x', prg, 1, 1, 1, {}, {}, {}, {})",
	     "error: incorrect type for argument 1 to function DispatchCompute, expected uint16_t view_id or uint16_t "
	     "view_id"},
	    {"return qv.DispatchCompute(0, prg, 1, 1, 1, {}, {}, {i3})",
	     "error: incorrect number of arguments to function DispatchCompute"},
	    {"qv.Frame()", ""},
	});
	// The type of argument 6 chooses between the list and table forms, and later arguments must
	// match: a list followed by {} fails at argument 7. The refused calls were followed by a
	// frame, which recorded no dispatch.
	EXPECT_TRUE(last().dispatches.empty());
}

TEST_F(ComputeScripts, QuadModelsAndThePremultipliedState) {
	StartNoop();
	// Both results are kept in globals, so the pointers fetched below stay valid.
	expect({{"m = qv.CreateComputeQuadModel(16385) s = qv.ComputePremultipliedRenderState()", ""}});
	const qv::Model *model = global<qv::Model>("m", gen_check_Model, gen_to_c_Model);
	const qv::RenderState *state = global<qv::RenderState>("s", gen_check_RenderState, gen_to_c_RenderState);
	ASSERT_TRUE(model && state);
	// 16385 is one quad more than a list holds, so the last quad needs a second list. At four
	// vertices each, 16384 quads make 65536 vertices, the most a 16-bit index can address.
	EXPECT_EQ(model->lists.size(), 2u) << "16384 quads to a list";
	EXPECT_EQ(state->state, 0x626200Fu);
	EXPECT_EQ(state->rgba, 0u);
}

// On OpenGL: one dispatch writes records into a buffer, the next copies them into an image, which a capture reads
// back into a float picture.
TEST_F(ComputeScripts, OnOpenGLADispatchWritesTheImageACaptureReads) {
	// The Noop backend records dispatches without running shaders, so checking the texels takes a
	// real backend. The script chains views: the first dispatch uses 0, the second 1, and the
	// capture 2, which places it after both. The frame loop gives up after nine frames, and frames
	// <= 8 then reports false.
	QV_START_OPENGL_OR_SKIP();
	expect({{"write = qv.LoadComputeProgramFromFile(compute .. '/write_records.sc') "
	         "to_image = qv.LoadComputeProgramFromFile(compute .. '/records_to_image.sc') "
	         "b = qv.CreateComputeBuffer(16) "
	         "img = qv.CreateTexture(4, 4, 'img', qv.TF_ComputeWrite, qv.TF_RGBA32F) "
	         "res = qv.PipelineResources() src = res:AddTexture('img', img) "
	         "rb = qv.CreateTexture(4, 4, 'rb', qv.TF_ReadBack | qv.TF_BlitDestination, qv.TF_RGBA32F) "
	         "pic = qv.Picture(4, 4, qv.PF_RGBA32F) "
	         "local ok1, v = qv.DispatchCompute(0, write, 2, 1, 1, "
	         "{qv.MakeUniformSetValue('u_params', qv.Vec4(7, 16, 0, 0))}, {}, {}, "
	         "{qv.MakeComputeBufferBinding(b, 0, qv.AC_Write)}) "
	         "local ok2, w = qv.DispatchCompute(v, to_image, 1, 1, 1, {}, {}, {qv.MakeImageBinding(img, 1, qv.AC_Write)}, "
	         "{qv.MakeComputeBufferBinding(b, 0, qv.AC_Read)}) "
	         "local n = qv.CaptureTexture(w, res, src, rb, pic) "
	         "local frames = 0 repeat frames = frames + 1 until qv.Frame() >= n or frames > 8 "
	         "return ok1, ok2, w, frames <= 8",
	         "true, true, 2, true"}});
	const qv::Picture *pic = global<qv::Picture>("pic", gen_check_Picture, gen_to_c_Picture);
	ASSERT_NE(pic, nullptr);
	// 4 by 4 texels with four floats each make 64 values.
	std::vector<float> texels(64);
	std::memcpy(texels.data(), pic->GetData(), sizeof(float) * texels.size());
	std::vector<float> want;
	// Texel i carries its index, twice its index, the 7 passed in u_params, and 1; texel 3 is (3,
	// 6, 7, 1).
	for (int i = 0; i < 16; ++i)
		want.insert(want.end(), {float(i), 2.f * i, 7, 1});
	// Exact comparison works because these small whole numbers have exact float representations.
	EXPECT_EQ(texels, want);
	// The buffer and programs are destroyed while the renderer is still up; the shutdown comes
	// last.
	expect({{"qv.DestroyComputeBuffer(b) qv.DestroyProgram(write) qv.DestroyProgram(to_image) qv.RenderShutdown()",
	         ""}});
}

} // namespace
