/*
 * Checks what a compute dispatch refuses, what it hands to the kit and what a real GPU makes of
 * it. The Noop tests share a fixture with one resource of each kind; they build a Call, dispatch
 * it, end the frame and look at what the kit recorded. The OpenGL tests run real shaders and copy
 * buffers into a float image, since that is how the results come back to the CPU. Recorded
 * dispatches, statistics and image contents become available through bgfx::frame(), so the order
 * of dispatch, frame and check matters throughout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compute_fixture.h"

namespace {

using bgfx::Access;
using qv::kit::BindingKind;

// The four messages follow the order of the checks: the dispatch itself, then buffers, images and
// samplers. The first failing check decides which one is logged.
const std::string kDispatchMessage = "Invalid compute dispatch program, view, group counts or compute unavailable";
const std::string kBufferMessage = "Invalid/destroyed/read-only compute buffer or duplicate/out-of-range stage";
const std::string kImageMessage = "Invalid compute image, missing compute-write flag or duplicate/out-of-range stage";
const std::string kSamplerMessage = "Invalid compute sampler or duplicate/out-of-range stage";

// Compute-write lets a dispatch store into the image, and read-back lets ReadRecords fetch it
// afterwards.
constexpr uint64_t kImageFlags = BGFX_TEXTURE_COMPUTE_WRITE | BGFX_TEXTURE_READ_BACK | BGFX_SAMPLER_POINT |
                                 BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;

// What one dispatch is given.
struct Call {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	uint32_t x = 1, y = 1, z = 1;
	// Accepted dispatches through Dispatch move this on to the next view.
	uint16_t view = 5;
	std::vector<qv::UniformSetValue> values;
	std::vector<qv::UniformSetTexture> textures;
	std::vector<qv::ImageBinding> images;
	std::vector<qv::ComputeBufferBinding> buffers;
	std::string name;

	// Not const: DispatchCompute takes the view by reference and raises it by one when it accepts
	// the dispatch.
	bool Dispatch() { return qv::DispatchCompute(view, program, x, y, z, values, textures, images, buffers, name); }
	// Const, as the view stays where it is, so several dispatches can share it.
	bool DispatchSameView() const {
		return qv::DispatchComputeSameView(view, program, x, y, z, values, textures, images, buffers, name);
	}
};

// Starts the Noop kit for each test and provides resources that differ in the property the checks
// look at: a buffer that may be written and one that may not, an image with the compute-write flag
// and one without.
class ComputeDispatchTest : public ComputeTest {
protected:
	void SetUp() override {
		// The base fixture has to be set up before the kit is started and programs are loaded.
		ComputeTest::SetUp();
		StartNoop();
		program = Program("write_records");
		ASSERT_TRUE(bgfx::isValid(program));
		const std::vector<Record> records = NumberedRecords(4);
		read_only = qv::CreateComputeBufferFromData(qv::Data(records.data(), 64), qv::CBT_Float4, 0);
		writable = qv::CreateComputeBuffer(4, qv::CBT_Float4);
		image = qv::CreateTexture(4, 4, "image", kImageFlags, bgfx::TextureFormat::RGBA32F);
		plain = qv::CreateTexture(4, 4, "plain", BGFX_TEXTURE_READ_BACK, bgfx::TextureFormat::RGBA32F);
		// A fatal failure in SetUp keeps the test body from running, so the tests can use these
		// without checking them again.
		ASSERT_TRUE(qv::IsValid(read_only) && qv::IsValid(writable));
		ASSERT_TRUE(bgfx::isValid(image.handle) && bgfx::isValid(plain.handle));
		// Clears what the set-up may have logged, since the tests compare the complete list of
		// warnings.
		TakeWarnings();
	}

	// A call that passes every check: one group in each direction, view 5 and nothing bound. Tests
	// change just what they are about.
	Call Valid() const {
		Call call;
		call.program = program;
		return call;
	}

	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	qv::ComputeBuffer read_only, writable;
	qv::Texture image, plain;
};

TEST_F(ComputeDispatchTest, EachCheckRefusesWithItsMessageBeforeAnythingIsRecorded) {
	qv::ComputeBuffer destroyed = qv::CreateComputeBuffer(4, qv::CBT_Float4);
	qv::DestroyComputeBuffer(destroyed);
	// A default texture, whose handle is invalid.
	const qv::Texture gone;
	struct Case {
		const char *what;
		// Spoils an otherwise valid call. Where a row sets two things wrong, it shows which check
		// comes first.
		std::function<void(Call &)> spoil;
		const std::string &message;
	};
	// The limits are those of the Noop kit: views up to 255, stages up to 15, and 1 to 65535
	// groups in each direction. Buffers, images and samplers draw on the same stages, so a stage
	// taken by one kind is refused to the others.
	const Case cases[] = {
	    {"invalid program", [](Call &c) { c.program = BGFX_INVALID_HANDLE; }, kDispatchMessage},
	    {"x of 0", [](Call &c) { c.x = 0; }, kDispatchMessage},
	    {"y of 65536", [](Call &c) { c.y = 65536; }, kDispatchMessage},
	    {"z of 0", [](Call &c) { c.z = 0; }, kDispatchMessage},
	    {"view past the kit's", [](Call &c) { c.view = 256; }, kDispatchMessage},
	    {"the program before a bad buffer",
	     [&](Call &c) {
		     // Both the program and the buffer are bad; the dispatch message shows that the
		     // program is looked at first.
		     c.program = BGFX_INVALID_HANDLE;
		     c.buffers = {qv::MakeComputeBufferBinding(destroyed, 0, Access::Read)};
	     },
	     kDispatchMessage},
	    {"data bound Write", [&](Call &c) { c.buffers = {qv::MakeComputeBufferBinding(read_only, 0, Access::Write)}; },
	     kBufferMessage},
	    {"data bound ReadWrite",
	     [&](Call &c) { c.buffers = {qv::MakeComputeBufferBinding(read_only, 0, Access::ReadWrite)}; }, kBufferMessage},
	    {"destroyed buffer", [&](Call &c) { c.buffers = {qv::MakeComputeBufferBinding(destroyed, 0, Access::Read)}; },
	     kBufferMessage},
	    {"empty buffer", [](Call &c) { c.buffers = {qv::MakeComputeBufferBinding({}, 0, Access::Read)}; },
	     kBufferMessage},
	    {"unknown access", [&](Call &c) { c.buffers = {qv::MakeComputeBufferBinding(writable, 0, Access::Count)}; },
	     kBufferMessage},
	    {"buffer stage past the kit's",
	     [&](Call &c) { c.buffers = {qv::MakeComputeBufferBinding(writable, 16, Access::Read)}; }, kBufferMessage},
	    {"two buffers on one stage",
	     [&](Call &c) {
		     // Each binding would be accepted alone, so the shared stage 2 is the only reason for
		     // the refusal.
		     c.buffers = {qv::MakeComputeBufferBinding(writable, 2, Access::Write),
		                  qv::MakeComputeBufferBinding(read_only, 2, Access::Read)};
	     },
	     kBufferMessage},
	    {"a bad buffer before a bad image",
	     [&](Call &c) {
		     // Different stages, 0 and 1, so no clash hides the order: the buffer message shows
		     // that images are checked later.
		     c.buffers = {qv::MakeComputeBufferBinding(read_only, 0, Access::Write)};
		     c.images = {qv::MakeImageBinding(gone, 1, Access::Read)};
	     },
	     kBufferMessage},
	    {"image write without the compute-write flag",
	     [&](Call &c) { c.images = {qv::MakeImageBinding(plain, 0, Access::Write)}; }, kImageMessage},
	    {"image read-write without the compute-write flag",
	     [&](Call &c) { c.images = {qv::MakeImageBinding(plain, 0, Access::ReadWrite)}; }, kImageMessage},
	    {"invalid texture", [&](Call &c) { c.images = {qv::MakeImageBinding(gone, 0, Access::Read)}; }, kImageMessage},
	    {"image with an unknown access", [&](Call &c) { c.images = {qv::MakeImageBinding(image, 0, Access::Enum(7))}; },
	     kImageMessage},
	    {"image stage past the kit's", [&](Call &c) { c.images = {qv::MakeImageBinding(image, 16, Access::Read)}; },
	     kImageMessage},
	    {"image on a buffer's stage",
	     [&](Call &c) {
		     // The image itself is fine, flag included; it is refused because the buffer already
		     // holds stage 1. The message is that of the kind checked later.
		     c.buffers = {qv::MakeComputeBufferBinding(writable, 1, Access::Write)};
		     c.images = {qv::MakeImageBinding(image, 1, Access::Write)};
	     },
	     kImageMessage},
	    {"sampler on an image's stage",
	     [&](Call &c) {
		     c.images = {qv::MakeImageBinding(image, 4, Access::Write)};
		     c.textures = {qv::MakeUniformSetTexture("s_input", plain, 4)};
	     },
	     kSamplerMessage},
	    {"sampler on a buffer's stage",
	     [&](Call &c) {
		     c.buffers = {qv::MakeComputeBufferBinding(read_only, 4, Access::Read)};
		     c.textures = {qv::MakeUniformSetTexture("s_input", plain, 4)};
	     },
	     kSamplerMessage},
	    {"sampler of an invalid texture",
	     [&](Call &c) { c.textures = {qv::MakeUniformSetTexture("s_input", gone, 0)}; }, kSamplerMessage},
	    {"sampler stage past the kit's",
	     [&](Call &c) { c.textures = {qv::MakeUniformSetTexture("s_input", plain, 16)}; }, kSamplerMessage},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Call call = Valid();
		call.name = "refused";
		c.spoil(call);
		// Kept to show that a refused dispatch does not move on to the next view; otherwise a
		// failed pass would leave a gap.
		const uint16_t view = call.view;
		EXPECT_FALSE(call.Dispatch());
		EXPECT_EQ(call.view, view);
		EXPECT_FALSE(call.DispatchSameView());
		// One warning from each form, with the same text: both go through the same checks.
		EXPECT_EQ(TakeWarnings(), (std::vector<std::string>{c.message, c.message}));
	}
	// Ends the frame so that anything recorded by mistake would show up in it. The view names are
	// looked at as well, because naming a view before the checks would leave a trace even without
	// a dispatch.
	bgfx::frame();
	EXPECT_TRUE(last().dispatches.empty());
	for (const qv::kit::View &v : last().views)
		EXPECT_NE(v.name, "refused") << v.id;
}

TEST_F(ComputeDispatchTest, WithoutComputeEveryDispatchIsRefused) {
	qv::RenderShutdown();
	// The program handle still holds its old value, so the refusal comes from the missing renderer
	// and not from an invalid handle.
	Call call = Valid();
	EXPECT_FALSE(call.Dispatch());
	EXPECT_EQ(call.view, 5);
	EXPECT_EQ(TakeWarnings(), std::vector<std::string>{kDispatchMessage});
}

TEST_F(ComputeDispatchTest, ADispatchBindsEverythingItIsGiven) {
	Call call = Valid();
	// The largest group count accepted; the refused cases include 65536.
	call.x = 65535;
	call.y = 2;
	call.z = 3;
	call.view = 7;
	call.name = "Records pass";
	call.values.push_back(qv::MakeUniformSetValue("u_params", qv::Vec4(7, 16, 0, 0)));
	call.textures.push_back(qv::MakeUniformSetTexture("s_input", plain, 3));
	call.images.push_back(qv::MakeImageBinding(image, 1, Access::Write));
	const uint64_t mipped_flags = BGFX_TEXTURE_COMPUTE_WRITE;
	// Half floats and a full mip chain, unlike the other textures here, so the mip and the format
	// in the record can only match if they come from the binding and its texture.
	const qv::Texture mipped{mipped_flags,
	                         bgfx::createTexture2D(8, 8, true, 1, bgfx::TextureFormat::RGBA16F, mipped_flags)};
	// Mip 2 of an 8 by 8 texture, 2 by 2 texels.
	call.images.push_back(qv::MakeImageBinding(mipped, 5, Access::Read, 2));
	call.buffers.push_back(qv::MakeComputeBufferBinding(read_only, 0, Access::Read));
	call.buffers.push_back(qv::MakeComputeBufferBinding(writable, 2, Access::ReadWrite));
	ASSERT_TRUE(call.Dispatch());
	// An accepted dispatch moves on by one, from 7 to 8.
	EXPECT_EQ(call.view, 8);

	// Two more on view 8, which keeps its name: none was given.
	Call same = Valid();
	same.view = 8;
	same.buffers.push_back(qv::MakeComputeBufferBinding(writable, 0, Access::Write));
	EXPECT_TRUE(same.DispatchSameView());
	EXPECT_TRUE(same.DispatchSameView());
	EXPECT_EQ(same.view, 8);
	EXPECT_TRUE(TakeWarnings().empty());
	bgfx::frame();

	const qv::kit::RecordedFrame &frame = last();
	ASSERT_EQ(frame.dispatches.size(), 3u);
	const qv::kit::RecordedDispatch &d = frame.dispatches[0];
	EXPECT_EQ(d.view, 7);
	EXPECT_EQ(d.program.idx, program.idx);
	// All three counts differ, so swapped directions would be noticed.
	EXPECT_EQ(std::vector<uint32_t>(d.groups, d.groups + 3), (std::vector<uint32_t>{65535, 2, 3}));
	ASSERT_EQ(d.uniforms.size(), 1u);
	EXPECT_EQ(d.uniforms[0].name, "u_params");
	EXPECT_EQ(d.uniforms[0].values, (std::vector<float>{7, 16, 0, 0}));
	ASSERT_EQ(d.textures.size(), 1u);
	EXPECT_EQ(d.textures[0].stage, 3);
	EXPECT_EQ(d.textures[0].texture.idx, plain.handle.idx);

	// Listed by stage, 0, 1, 2 and 5, although the images were added to the call before the
	// buffers. The sampler on stage 3 is recorded with the textures above.
	ASSERT_EQ(d.bindings.size(), 4u);
	const qv::kit::Binding &from_data = d.bindings[0], &image_write = d.bindings[1], &dynamic = d.bindings[2],
	                       &image_read = d.bindings[3];
	EXPECT_EQ(from_data.stage, 0);
	// A buffer made from data is bound as a static vertex buffer, a writable one as a dynamic one;
	// the handle compared has to be of the matching kind.
	EXPECT_EQ(from_data.kind, BindingKind::VertexBuffer);
	EXPECT_EQ(from_data.buffer.idx, read_only->static_buffer.idx);
	EXPECT_EQ(from_data.access, Access::Read);
	EXPECT_EQ(image_write.stage, 1);
	EXPECT_EQ(image_write.kind, BindingKind::Image);
	EXPECT_EQ(image_write.texture.idx, image.handle.idx);
	EXPECT_EQ(image_write.access, Access::Write);
	EXPECT_EQ(image_write.mip, 0);
	// No format was given in the call: it is taken from the texture.
	EXPECT_EQ(image_write.format, bgfx::TextureFormat::RGBA32F);
	EXPECT_EQ(dynamic.stage, 2);
	EXPECT_EQ(dynamic.kind, BindingKind::DynamicVertexBuffer);
	EXPECT_EQ(dynamic.dynamic_buffer.idx, writable->dynamic_buffer.idx);
	EXPECT_EQ(dynamic.access, Access::ReadWrite);
	EXPECT_EQ(image_read.stage, 5);
	EXPECT_EQ(image_read.access, Access::Read);
	EXPECT_EQ(image_read.texture.idx, mipped.handle.idx);
	EXPECT_EQ(image_read.mip, 2);
	EXPECT_EQ(image_read.format, bgfx::TextureFormat::RGBA16F);

	// Created directly through bgfx, so the test has to free it itself, here after the frame that
	// used it has ended.
	bgfx::destroy(mipped.handle);

	// Nothing of the first dispatch stays for the next: each binds only its own.
	for (size_t i = 1; i < 3; ++i) {
		// Both calls bound a single buffer. Uniforms, textures or further bindings would be
		// leftovers from the call on view 7.
		EXPECT_EQ(frame.dispatches[i].view, 8);
		EXPECT_TRUE(frame.dispatches[i].uniforms.empty());
		EXPECT_TRUE(frame.dispatches[i].textures.empty());
		ASSERT_EQ(frame.dispatches[i].bindings.size(), 1u);
		EXPECT_EQ(frame.dispatches[i].bindings[0].access, Access::Write);
	}
	// A null result means the frame has no such view, so this has to stop the test before the name
	// is read.
	ASSERT_NE(recorded_view(7), nullptr);
	EXPECT_EQ(recorded_view(7)->name, "Records pass");
	ASSERT_NE(recorded_view(8), nullptr);
	EXPECT_EQ(recorded_view(8)->name, "");

	// The three dispatches of the frame that has just ended. The next frame has none and reports
	// 0, so the count is per frame and not a running total.
	EXPECT_EQ(qv::GetComputeFrameStats().compute_calls, 3u);
	EXPECT_FALSE(qv::GetComputeFrameStats().gpu_timing_available); // Noop has no GPU timer
	bgfx::frame();
	EXPECT_EQ(qv::GetComputeFrameStats().compute_calls, 0u);
}

// Reads an RGBA32F texture made with read-back back into records, row by row from row 0.
std::vector<Record> ReadRecords(const qv::Texture &texture, size_t count) {
	// Filled with -1, so a result that does not arrive in time fails the comparison instead of
	// passing as zeros. The vector must hold the whole texture, width times height records,
	// because the read fills all of it.
	std::vector<Record> records(count, Record{-1, -1, -1, -1});
	// Returns the number of the frame at which the data will be there. Until then bgfx may still
	// write to the vector, so it must not be resized or freed.
	const uint32_t ready = bgfx::readTexture(texture.handle, records.data());
	// The first call also submits whatever was dispatched since the last frame, so callers need
	// not end the frame themselves. The limit of 8 keeps a missing result from hanging the test.
	for (int i = 0; i < 8 && bgfx::frame() < ready; ++i) {
	}
	return records;
}

// Starts no kit in SetUp, unlike ComputeDispatchTest: each test starts OpenGL itself or is skipped
// where that is not possible.
class ComputeOpenGLTest : public ComputeTest {};

TEST_F(ComputeOpenGLTest, RecordsWrittenByOneDispatchAreReadByTheNext) {
	QV_START_OPENGL_OR_SKIP();
	const qv::ComputeCaps caps = qv::GetComputeCaps();
	EXPECT_TRUE(caps.supported);
	EXPECT_TRUE(caps.rgba32f_vertex_sampling);
	EXPECT_TRUE(caps.rgba32f_image_write);
	EXPECT_TRUE(caps.image_write_reporting_complete);
	// A lower bound, as the real number depends on the GPU and its driver.
	EXPECT_GE(caps.max_bindings, 8u);
	EXPECT_EQ(caps.renderer, "OpenGL");

	const bgfx::ProgramHandle write = Program("write_records"), scale = Program("scale_records"),
	                          to_image = Program("records_to_image");
	qv::ComputeBuffer records = qv::CreateComputeBuffer(16, qv::CBT_Float4);
	// 4 by 4 texels, one for each of the 16 records.
	qv::Texture image = qv::CreateTexture(4, 4, "records", kImageFlags, bgfx::TextureFormat::RGBA32F);
	ASSERT_TRUE(qv::IsValid(records));
	ASSERT_TRUE(bgfx::isValid(image.handle));
	const std::vector<qv::UniformSetTexture> no_textures;
	const std::vector<qv::ImageBinding> no_images;
	const std::vector<qv::ImageBinding> into_image = {qv::MakeImageBinding(image, 1, Access::Write)};

	// On views of their own: each dispatch advances the view.
	uint16_t view = 0;
	// The first parameter ends up in the third component of each record and the second is the
	// number of records, so record 3 becomes {3, 6, 7, 1}.
	ASSERT_TRUE(qv::DispatchCompute(view, write, 2, 1, 1, {qv::MakeUniformSetValue("u_params", qv::Vec4(7, 16, 0, 0))},
	                                no_textures, no_images, {qv::MakeComputeBufferBinding(records, 0, Access::Write)},
	                                "write"));
	// Runs on the view after the write. bgfx executes views in ascending order, so the copy sees
	// the finished records.
	ASSERT_TRUE(qv::DispatchCompute(view, to_image, 1, 1, 1, {}, no_textures, into_image,
	                                {qv::MakeComputeBufferBinding(records, 0, Access::Read)}, ""));
	EXPECT_EQ(view, 2);
	bgfx::frame();
	EXPECT_EQ(qv::GetComputeFrameStats().compute_calls, 2u);
	std::vector<Record> want;
	for (int i = 0; i < 16; ++i)
		want.push_back({float(i), 2.f * i, 7, 1});
	EXPECT_EQ(ReadRecords(image, 16), want);

	// Three on one view, in order: written, scaled in place, copied.
	const uint16_t shared = 3;
	// Writes 5 where the first part wrote 7, so records left over from before cannot pass for the
	// new ones.
	ASSERT_TRUE(qv::DispatchComputeSameView(shared, write, 2, 1, 1,
	                                        {qv::MakeUniformSetValue("u_params", qv::Vec4(5, 16, 0, 0))}, no_textures,
	                                        no_images, {qv::MakeComputeBufferBinding(records, 0, Access::Write)}, ""));
	// Bound ReadWrite, since it multiplies the records where they are: {3, 6, 5, 1} becomes {9,
	// 18, 15, 3}.
	ASSERT_TRUE(qv::DispatchComputeSameView(
	    shared, scale, 2, 1, 1, {qv::MakeUniformSetValue("u_params", qv::Vec4(3, 16, 0, 0))}, no_textures, no_images,
	    {qv::MakeComputeBufferBinding(records, 0, Access::ReadWrite)}, ""));
	ASSERT_TRUE(qv::DispatchComputeSameView(shared, to_image, 1, 1, 1, {}, no_textures, into_image,
	                                        {qv::MakeComputeBufferBinding(records, 0, Access::Read)}, ""));
	want.clear();
	// Holds only if the three ran in the order given. A copy made before the scaling would show 5
	// and 1 in the last two components.
	for (int i = 0; i < 16; ++i)
		want.push_back({3.f * i, 6.f * i, 15, 3});
	EXPECT_EQ(ReadRecords(image, 16), want);
	EXPECT_TRUE(TakeWarnings().empty());

	// The frames above finished on the GPU: their times come back.
	qv::ComputeFrameStats stats;
	// GPU times arrive some frames after the work they belong to, so a few more frames are run, 16
	// at the most.
	for (int i = 0; i < 16 && !stats.gpu_timing_available; ++i) {
		bgfx::frame();
		stats = qv::GetComputeFrameStats();
	}
	EXPECT_TRUE(stats.gpu_timing_available);
	EXPECT_GT(stats.gpu_timestamp, 0);
	// A time of 0 is allowed, because these frames may be shorter than the timer can resolve.
	EXPECT_GE(stats.gpu_ms, 0.0);
	// The programs and the image are plain handles and have to be freed by hand; the compute
	// buffer goes with its last reference.
	bgfx::destroy(write);
	bgfx::destroy(scale);
	bgfx::destroy(to_image);
	qv::Destroy(image);
}

TEST_F(ComputeOpenGLTest, BuffersFromDataAreReadAsTheirType) {
	QV_START_OPENGL_OR_SKIP();
	const bgfx::ProgramHandle floats = Program("records_to_image"), words = Program("words_to_image");
	const std::vector<Record> records = NumberedRecords(5);
	// Each value is exact as a float, including 1u << 24, up to which a float holds every integer.
	// The conversion in the shader therefore loses nothing and the results can be compared for
	// equality.
	const uint32_t unsigned_words[12] = {1, 2, 3, 4, 100, 200, 300, 400, 0, 65536, 1u << 24, 9};
	// Four bytes in front move the words to an offset that is not a multiple of the record size:
	// 52 bytes in all, 48 of them records.
	std::string bytes = "skip" + Bytes(unsigned_words, sizeof unsigned_words);
	const qv::ComputeBuffer float_buffer =
	    qv::CreateComputeBufferFromData(qv::Data(records.data(), 5 * sizeof(Record)), qv::CBT_Float4, 16);
	const qv::ComputeBuffer word_buffer =
	    qv::CreateComputeBufferFromData(qv::Data(bytes.data(), bytes.size()), qv::CBT_UInt4, 4);
	// (80 - 16) / 16 = 4 float records and (52 - 4) / 16 = 3 word records, which the image sizes
	// below match.
	ASSERT_EQ(qv::GetComputeBufferCount(float_buffer), 4u);
	ASSERT_EQ(qv::GetComputeBufferCount(word_buffer), 3u);
	qv::Texture float_image = qv::CreateTexture(2, 2, "floats", kImageFlags, bgfx::TextureFormat::RGBA32F);
	qv::Texture word_image = qv::CreateTexture(3, 1, "words", kImageFlags, bgfx::TextureFormat::RGBA32F);

	uint16_t view = 0;
	ASSERT_TRUE(qv::DispatchCompute(view, floats, 1, 1, 1, {}, {},
	                                {qv::MakeImageBinding(float_image, 1, Access::Write)},
	                                {qv::MakeComputeBufferBinding(float_buffer, 0, Access::Read)}, ""));
	// Uses stages 2 and 3 where the dispatch before used 0 and 1, as each program expects its own.
	ASSERT_TRUE(qv::DispatchCompute(view, words, 1, 1, 1, {}, {}, {qv::MakeImageBinding(word_image, 3, Access::Write)},
	                                {qv::MakeComputeBufferBinding(word_buffer, 2, Access::Read)}, ""));
	// Offset 16 skipped the first record, so the comparison starts at the second. The first frame
	// call in ReadRecords submits both dispatches.
	EXPECT_EQ(ReadRecords(float_image, 4), std::vector<Record>(records.begin() + 1, records.end()));
	std::vector<Record> want;
	for (int i = 0; i < 3; ++i)
		want.push_back({float(unsigned_words[4 * i]), float(unsigned_words[4 * i + 1]),
		                float(unsigned_words[4 * i + 2]), float(unsigned_words[4 * i + 3])});
	// Had the words been read as floats, the 1 would come back as a tiny number near 1.4e-45 or as
	// 0, so a match shows that the buffer type reached the shader.
	EXPECT_EQ(ReadRecords(word_image, 3), want);
	bgfx::destroy(floats);
	bgfx::destroy(words);
	qv::Destroy(float_image);
	qv::Destroy(word_image);
}

} // namespace
