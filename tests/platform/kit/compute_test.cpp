/*
 * Drives bgfx's compute calls against a recording back end and checks what reached it. A test
 * calls start(), builds up state with the set calls and ends it with dispatch() or submit(), which
 * consumes or discards that state; after frame(), last() holds the record of that frame and
 * getStats() its counts. Changes to NoopCaps() come before start(). Shared helpers build a compute
 * program and buffers of 16-byte records.
 */
#include "kit_fixture.h"

namespace {

using Compute = KitTest;
using bgfx::Access;
using qv::kit::BindingKind;

// Four 32-bit floats per element, the same 16 bytes as a record_layout() vertex, for shaders that
// read and write.
constexpr uint16_t kReadWrite =
    BGFX_BUFFER_COMPUTE_FORMAT_32X4 | BGFX_BUFFER_COMPUTE_TYPE_FLOAT | BGFX_BUFFER_COMPUTE_READ_WRITE;

bgfx::VertexLayout record_layout() {
	bgfx::VertexLayout layout;
	layout.begin().add(bgfx::Attrib::TexCoord0, 4, bgfx::AttribType::Float).end();
	return layout;
}

bgfx::ProgramHandle compute_program() {
	qv_test::FileUniform params{"u_params", bgfx::UniformType::Vec4, 1, 0, 1};
	qv_test::FileUniform buffer{"Records", bgfx::UniformType::End, 1, 1, 2};
	// The invalid second shader makes this a compute program; true lets the program take its
	// shader down with it.
	return bgfx::createProgram(create_shader(qv_test::shader_file('C', 11, 0, 0, {params, buffer})),
	                           BGFX_INVALID_HANDLE, true);
}

bgfx::VertexBufferHandle static_records(uint32_t count) {
	// Four words per record: count 4 gives 16 words, 64 bytes. bgfx::copy() takes its own copy, so
	// the vector may go out of scope. The flags, not the float layout, say that shaders read them
	// as unsigned integers.
	std::vector<uint32_t> words(count * 4, 7);
	return bgfx::createVertexBuffer(bgfx::copy(words.data(), uint32_t(words.size() * 4)), record_layout(),
	                                BGFX_BUFFER_COMPUTE_FORMAT_32X4 | BGFX_BUFFER_COMPUTE_TYPE_UINT |
	                                    BGFX_BUFFER_COMPUTE_READ);
}

TEST_F(Compute, ADispatchKeepsItsViewProgramGroupsBindingsAndUniforms) {
	start();
	bgfx::ProgramHandle program = compute_program(), draw = make_program();
	bgfx::UniformHandle params = bgfx::createUniform("u_params", bgfx::UniformType::Vec4);
	bgfx::UniformHandle sampler = bgfx::createUniform("s_depth", bgfx::UniformType::Sampler);
	bgfx::TextureHandle depth = bgfx::createTexture2D(8, 8, false, 1, bgfx::TextureFormat::R32F, BGFX_SAMPLER_POINT);
	// 8 x 8 with mips has levels 0 to 3, so levels 0, 1 and 2 bound below exist.
	bgfx::TextureHandle pyramid =
	    bgfx::createTexture2D(8, 8, true, 1, bgfx::TextureFormat::RG32F, BGFX_TEXTURE_COMPUTE_WRITE | BGFX_TEXTURE_RT);
	bgfx::VertexBufferHandle input = static_records(4);
	bgfx::DynamicVertexBufferHandle output = bgfx::createDynamicVertexBuffer(4, record_layout(), kReadWrite);
	ASSERT_TRUE(bgfx::isValid(output));

	const float values[4] = {1, 2, 3, 4};
	bgfx::setUniform(params, values);
	bgfx::setTexture(0, sampler, depth);
	bgfx::setBuffer(1, input, Access::Read);
	bgfx::setBuffer(2, output, Access::ReadWrite);
	// No format is passed, so the record must show the texture's own, RG32F; the next call
	// overrides it with RGBA16F.
	bgfx::setImage(3, pyramid, 2, Access::Write);
	bgfx::setImage(4, pyramid, 1, Access::Read, bgfx::TextureFormat::RGBA16F);
	bgfx::setBuffer(5, output, Access::Read);
	bgfx::setImage(5, pyramid, 0, Access::Read); // takes stage 5 from the buffer
	bgfx::dispatch(7, program, 3, 2, 4);
	// A draw between two dispatches in one view shows both that state does not leak onwards and
	// that the order survives in the sequence numbers.
	bgfx::submit(7, draw);
	bgfx::dispatch(7, program);
	bgfx::frame();

	ASSERT_EQ(last().dispatches.size(), 2u);
	const qv::kit::RecordedDispatch &d = last().dispatches[0];
	EXPECT_EQ(d.view, 7);
	EXPECT_EQ(d.program.idx, program.idx);
	EXPECT_EQ(std::vector<uint32_t>(d.groups, d.groups + 3), (std::vector<uint32_t>{3, 2, 4}));
	ASSERT_EQ(d.uniforms.size(), 1u);
	EXPECT_EQ(d.uniforms[0].name, "u_params");
	EXPECT_EQ(d.uniforms[0].values, std::vector<float>(values, values + 4));
	// Samplers are recorded apart from buffers and images: stage 0 appears in textures, stages 1
	// to 5 in bindings.
	ASSERT_EQ(d.textures.size(), 1u);
	EXPECT_EQ(d.textures[0].texture.idx, depth.idx);
	EXPECT_EQ(d.textures[0].flags, BGFX_SAMPLER_POINT) << "the texture's own sampler";

	// Expected bindings in stage order. Buffers have no mip or format, so 0 and Unknown are
	// expected for them.
	struct Want {
		uint8_t stage;
		BindingKind kind;
		Access::Enum access;
		uint16_t handle;
		uint8_t mip;
		bgfx::TextureFormat::Enum format;
	} want[] = {
	    {1, BindingKind::VertexBuffer, Access::Read, input.idx, 0, bgfx::TextureFormat::Unknown},
	    {2, BindingKind::DynamicVertexBuffer, Access::ReadWrite, output.idx, 0, bgfx::TextureFormat::Unknown},
	    {3, BindingKind::Image, Access::Write, pyramid.idx, 2, bgfx::TextureFormat::RG32F}, // its own format
	    {4, BindingKind::Image, Access::Read, pyramid.idx, 1, bgfx::TextureFormat::RGBA16F},
	    {5, BindingKind::Image, Access::Read, pyramid.idx, 0, bgfx::TextureFormat::RG32F},
	};
	ASSERT_EQ(d.bindings.size(), std::size(want));
	for (size_t i = 0; i < std::size(want); ++i) {
		SCOPED_TRACE(i);
		const qv::kit::Binding &b = d.bindings[i];
		EXPECT_EQ(b.stage, want[i].stage);
		EXPECT_EQ(b.kind, want[i].kind);
		EXPECT_EQ(b.access, want[i].access);
		// Images and the two kinds of buffer keep their handles in separate fields, so the kind
		// decides which to compare.
		uint16_t handle = b.kind == BindingKind::VertexBuffer          ? b.buffer.idx
		                  : b.kind == BindingKind::DynamicVertexBuffer ? b.dynamic_buffer.idx
		                                                               : b.texture.idx;
		EXPECT_EQ(handle, want[i].handle);
		EXPECT_EQ(b.mip, want[i].mip);
		EXPECT_EQ(b.format, want[i].format);
	}

	// Everything went with the dispatch: the draw and the second dispatch start with nothing.
	ASSERT_EQ(last().draws.size(), 1u);
	EXPECT_TRUE(last().draws[0].uniforms.empty());
	EXPECT_TRUE(last().draws[0].textures.empty());
	const qv::kit::RecordedDispatch &next = last().dispatches[1];
	EXPECT_TRUE(next.uniforms.empty() && next.textures.empty() && next.bindings.empty());
	EXPECT_EQ(std::vector<uint32_t>(next.groups, next.groups + 3), (std::vector<uint32_t>{1, 1, 1}));
	EXPECT_LT(d.sequence, last().draws[0].sequence);
	EXPECT_LT(last().draws[0].sequence, next.sequence);
	// One entry for view 7, though three calls went to it.
	ASSERT_EQ(last().views.size(), 1u);
	EXPECT_EQ(last().views[0].num_dispatches, 2u);
	EXPECT_EQ(last().views[0].num_draws, 1u);
}

// A submit takes uniforms and samplers but drops buffers and images; a texture takes its stage back.
TEST_F(Compute, SubmitsDropBuffersAndImagesAndStagesHoldOneBinding) {
	start();
	bgfx::ProgramHandle program = compute_program(), draw = make_program();
	bgfx::UniformHandle sampler = bgfx::createUniform("s_tex", bgfx::UniformType::Sampler);
	bgfx::TextureHandle texture =
	    bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_COMPUTE_WRITE);
	bgfx::DynamicVertexBufferHandle buffer = bgfx::createDynamicVertexBuffer(4, record_layout(), kReadWrite);
	// The submit below must drop this buffer. If it survived, it would turn up in the dispatch's
	// bindings, which are expected to be empty.
	bgfx::setBuffer(0, buffer, Access::Read);
	bgfx::setTexture(1, sampler, texture);
	bgfx::submit(0, draw);
	// The later call must win: the sampler replaces the image on stage 2.
	bgfx::setImage(2, texture, 0, Access::Write);
	bgfx::setTexture(2, sampler, texture);
	bgfx::dispatch(0, program);
	bgfx::frame();

	ASSERT_EQ(last().draws.size(), 1u);
	EXPECT_EQ(last().draws[0].textures.size(), 1u);
	ASSERT_EQ(last().dispatches.size(), 1u);
	EXPECT_TRUE(last().dispatches[0].bindings.empty()) << "the texture took stage 2 from the image";
	ASSERT_EQ(last().dispatches[0].textures.size(), 1u);
	EXPECT_EQ(last().dispatches[0].textures[0].stage, 2);
}

// Stale buffers, images of levels, formats or accesses the texture lacks keep their stage, binding
// nothing; a stage past the limit is not kept at all.
TEST_F(Compute, BindingsOfWhatIsNotThereBindNothing) {
	// Removes write access alone, so reading the same texture on stage 9 still binds.
	qv::kit::NoopCaps().formats[bgfx::TextureFormat::RGBA16F] &= ~BGFX_CAPS_FORMAT_TEXTURE_IMAGE_WRITE;
	start();
	bgfx::ProgramHandle program = compute_program();
	bgfx::TextureHandle texture =
	    bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA16F, BGFX_TEXTURE_COMPUTE_WRITE);
	bgfx::TextureHandle plain = bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8, 0);
	bgfx::DynamicVertexBufferHandle gone = bgfx::createDynamicVertexBuffer(4, record_layout(), kReadWrite);
	bgfx::VertexBufferHandle gone_static = static_records(1);
	// Created before gone is destroyed, so it cannot have been given the freed handle, which would
	// make stage 0 bind it.
	bgfx::DynamicVertexBufferHandle live = bgfx::createDynamicVertexBuffer(4, record_layout(), kReadWrite);
	bgfx::destroy(gone);
	bgfx::destroy(gone_static);
	// Stages run from 0 to 15, which makes 16 the first one past the limit.
	ASSERT_EQ(bgfx::getCaps()->limits.maxComputeBindings, 16u);

	bgfx::setBuffer(0, gone, Access::Read);
	bgfx::setBuffer(1, gone_static, Access::Read);
	bgfx::setImage(2, texture, 1, Access::Read);                                 // no mip 1
	bgfx::setImage(3, texture, 0, Access::Write);                                // RGBA16F images are read-only here
	bgfx::setImage(4, plain, 0, Access::Read, bgfx::TextureFormat::BC1);         // no image of BC1
	bgfx::setImage(5, texture, 0, Access::Enum(7));                              // no such access
	// BGFX_INVALID_HANDLE is a bare braced initialiser, so the type in front makes it a temporary
	// handle.
	bgfx::setImage(6, bgfx::TextureHandle BGFX_INVALID_HANDLE, 0, Access::Read); // no texture
	bgfx::setImage(7, texture, 0, Access::Enum(-1));                             // scripts pass any number
	bgfx::setBuffer(8, live, Access::Enum(-1));
	bgfx::setImage(9, texture, 0, Access::Read); // the one that binds
	bgfx::setBuffer(16, bgfx::VertexBufferHandle BGFX_INVALID_HANDLE, Access::Read); // past the stages
	bgfx::setImage(200, texture, 0, Access::Read);
	bgfx::dispatch(0, program);
	bgfx::frame();

	ASSERT_EQ(last().dispatches.size(), 1u);
	const auto &bindings = last().dispatches[0].bindings;
	// Stages 0 to 9 have entries, empty or not, so the index equals the stage; 16 and 200 leave
	// none.
	ASSERT_EQ(bindings.size(), 10u);
	for (uint8_t stage = 0; stage < 9; ++stage) {
		SCOPED_TRACE(int(stage));
		EXPECT_EQ(bindings[stage].stage, stage);
		EXPECT_FALSE(bgfx::isValid(bindings[stage].buffer) || bgfx::isValid(bindings[stage].dynamic_buffer) ||
		             bgfx::isValid(bindings[stage].texture));
	}
	EXPECT_EQ(bindings[9].texture.idx, texture.idx);
}

// Graphics programs, invalid or destroyed programs, views past the limit and group counts out of range
// are dropped, and leave no state behind.
TEST_F(Compute, DroppedDispatchesLeaveNothing) {
	start();
	bgfx::ProgramHandle program = compute_program(), draw = make_program(), gone = compute_program();
	bgfx::destroy(gone);
	bgfx::DynamicVertexBufferHandle buffer = bgfx::createDynamicVertexBuffer(4, record_layout(), kReadWrite);
	// View ids start at 0, so the limit itself is the first id out of range.
	bgfx::ViewId past = bgfx::ViewId(bgfx::getCaps()->limits.maxViews);
	struct Case {
		const char *name;
		bgfx::ViewId view;
		bgfx::ProgramHandle program;
		uint32_t x, y, z;
	} cases[] = {
	    {"graphics program", 0, draw, 1, 1, 1},  {"invalid program", 0, BGFX_INVALID_HANDLE, 1, 1, 1},
	    {"destroyed program", 0, gone, 1, 1, 1}, {"view past the limit", past, program, 1, 1, 1},
	    {"no groups", 0, program, 0, 1, 1},      {"65536 groups", 0, program, 1, 65536, 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Bound anew for each case: the dropped dispatch must discard it, or the valid dispatch
		// after it would record the binding.
		bgfx::setBuffer(0, buffer, Access::ReadWrite);
		bgfx::dispatch(c.view, c.program, c.x, c.y, c.z);
		bgfx::dispatch(0, program, 65535, 1, 1); // the largest count is fine
		bgfx::frame();
		// One dispatch, the valid one with 65535 groups; the dropped one is missing here and in
		// numCompute below.
		ASSERT_EQ(last().dispatches.size(), 1u);
		EXPECT_TRUE(last().dispatches[0].bindings.empty()) << "the dropped dispatch discarded its state";
		EXPECT_EQ(bgfx::getStats()->numCompute, 1u);
	}
}

// Compute shaders are refused there (Shaders.ComputeShadersNeedComputeSupport), and no stage binds.
TEST_F(Compute, WithoutComputeSupportThereAreNoStages) {
	// With the capability gone before start(), the binding limit drops from 16 to 0.
	qv::kit::NoopCaps().supported &= ~BGFX_CAPS_COMPUTE;
	start();
	EXPECT_EQ(bgfx::getCaps()->limits.maxComputeBindings, 0u);
}

// Stats count what the back end ran; the recorder has no GPU timer.
TEST_F(Compute, StatsCountDrawsAndDispatchesWithoutAGpuTimer) {
	start();
	bgfx::ProgramHandle program = compute_program(), draw = make_program();
	// Draws and dispatches go to three different views, so the counts must add up over the frame.
	for (int i = 0; i < 3; ++i)
		bgfx::submit(1, draw);
	bgfx::dispatch(0, program);
	bgfx::dispatch(2, program);
	bgfx::dispatch(2, bgfx::ProgramHandle BGFX_INVALID_HANDLE); // dropped: not counted
	bgfx::frame();
	const bgfx::Stats &stats = *bgfx::getStats();
	EXPECT_EQ(stats.numDraw, 3u);
	EXPECT_EQ(stats.numCompute, 2u);
	EXPECT_EQ(stats.gpuTimerFreq, 0);
	EXPECT_EQ(stats.gpuTimeBegin, 0);
	// An empty frame: counters that carried over would still show 3 and 2.
	bgfx::frame();
	EXPECT_EQ(bgfx::getStats()->numDraw, 0u) << "each frame's own";
	EXPECT_EQ(bgfx::getStats()->numCompute, 0u);
}

// Dynamic buffers up to 2 GiB, zero records refused; destroyed ones go after their frame.
TEST_F(Compute, DynamicBuffersAreCountedWhileAlive) {
	start();
	bgfx::VertexLayout layout = record_layout();
	EXPECT_FALSE(bgfx::isValid(bgfx::createDynamicVertexBuffer(0, layout, kReadWrite)));
	// 0x8000000 records of 16 bytes are 2^31 bytes, which is refused, while the 0x2000000 further
	// down come to 512 MiB and fit.
	EXPECT_FALSE(bgfx::isValid(bgfx::createDynamicVertexBuffer(0x8000000, layout, kReadWrite))) << "2 GiB";
	EXPECT_FALSE(bgfx::isValid(bgfx::createDynamicVertexBuffer(4, bgfx::VertexLayout(), kReadWrite)));
	bgfx::DynamicVertexBufferHandle largest = bgfx::createDynamicVertexBuffer(0x2000000, layout, kReadWrite);
	bgfx::DynamicVertexBufferHandle small = bgfx::createDynamicVertexBuffer(1, layout, kReadWrite);
	ASSERT_TRUE(bgfx::isValid(largest));
	ASSERT_TRUE(bgfx::isValid(small));
	EXPECT_EQ(qv::kit::GetLiveCounts().dynamic_vertex_buffers, 2u);
	bgfx::destroy(largest);
	// Destroying a stale handle again must change nothing: the live count falls by one, not two.
	bgfx::destroy(largest);
	EXPECT_EQ(qv::kit::GetLiveCounts().dynamic_vertex_buffers, 1u);
	// Two counts are kept: the handle is gone at once, but the back end holds its object until
	// frame() has run.
	EXPECT_EQ(qv::kit::GetNoopObjects().dynamic_vertex_buffers, 2u) << "until the frame has run";
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetNoopObjects().dynamic_vertex_buffers, 1u);
	EXPECT_EQ(bgfx::getStats()->numDynamicVertexBuffers, 1u);
	// small is still alive here, and shutdown() must clear it from both counts.
	bgfx::shutdown();
	EXPECT_EQ(qv::kit::GetLiveCounts().dynamic_vertex_buffers, 0u);
	EXPECT_EQ(qv::kit::GetNoopObjects().dynamic_vertex_buffers, 0u);
	EXPECT_FALSE(bgfx::isValid(bgfx::createDynamicVertexBuffer(1, layout, kReadWrite))) << "not while down";
}

// Dispatches need no target: a view whose frame buffer died still runs them, and only them.
TEST_F(Compute, AViewWithADeadFrameBufferStillDispatches) {
	start();
	bgfx::ProgramHandle program = compute_program(), draw = make_program();
	bgfx::TextureHandle rt = bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT);
	// The final true gives the texture to the frame buffer, so destroying fb takes rt with it.
	bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(1, &rt, true);
	bgfx::setViewFrameBuffer(3, fb);
	bgfx::setViewClear(3, BGFX_CLEAR_COLOR);
	bgfx::setViewFrameBuffer(4, fb);
	bgfx::destroy(fb);
	// Lets the destruction take effect, so the work below meets a frame buffer that is already
	// gone.
	bgfx::frame();
	bgfx::dispatch(3, program);
	bgfx::submit(3, draw);
	// View 4 gets a draw alone. Without a target it is dropped, leaving the view no work and no
	// entry in views, while view 3 stays for its dispatch.
	bgfx::submit(4, draw);
	bgfx::frame();
	ASSERT_EQ(last().views.size(), 1u);
	EXPECT_EQ(last().views[0].id, 3);
	EXPECT_EQ(last().views[0].clear_flags, 0) << "nothing to clear";
	EXPECT_EQ(last().dispatches.size(), 1u);
	EXPECT_TRUE(last().draws.empty());
}

} // namespace
