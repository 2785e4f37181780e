// What the kit lets tests read of its live objects and of the transient bytes each draw used.
#include "kit_fixture.h"

#include <cstring>

namespace {

using ReadOuts = KitTest;

// Names objects of several kinds and reads the names back. An empty string means live but unnamed,
// while nullopt means that the handle names no live object.
TEST_F(ReadOuts, DebugNamesOfLiveObjects) {
	start();
	const bgfx::TextureHandle texture = bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8);
	// Builds a minimal vertex shader file of version 11 with input hash 1 and output hash 2. No
	// program is linked here, so the hashes need not match anything.
	const bgfx::ShaderHandle shader = create_shader(qv_test::shader_file('V', 11, 1, 2));
	const uint16_t indices[3] = {0, 1, 2};
	const bgfx::IndexBufferHandle ib = bgfx::createIndexBuffer(bgfx::copy(indices, sizeof indices));
	// Fifteen floats make three vertices of the layout, whose stride is 20 bytes.
	const float vertices[15] = {};
	const bgfx::VertexBufferHandle vb =
	    bgfx::createVertexBuffer(bgfx::copy(vertices, sizeof vertices), pos_uv_layout());
	bgfx::TextureHandle target = bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT);
	const bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(1, &target, true);
	const bgfx::UniformHandle uniform = bgfx::createUniform("u_tint", bgfx::UniformType::Vec4);

	EXPECT_EQ(qv::kit::GetDebugName(texture), "") << "live, no name given";
	bgfx::setName(texture, "albedo.png");
	bgfx::setName(shader, "core/pbr.vsb");
	// The length limits the name to the first five characters, so "model.geo" is kept as "model".
	bgfx::setName(ib, "model.geo", 5);
	bgfx::setName(vb, "model.geo");
	bgfx::setName(fb, "FrameBuffer (1)");
	EXPECT_EQ(qv::kit::GetDebugName(texture), "albedo.png");
	EXPECT_EQ(qv::kit::GetDebugName(shader), "core/pbr.vsb");
	EXPECT_EQ(qv::kit::GetDebugName(ib), "model");
	EXPECT_EQ(qv::kit::GetDebugName(vb), "model.geo");
	EXPECT_EQ(qv::kit::GetDebugName(fb), "FrameBuffer (1)");
	// No setName call was made for the uniform: its debug name is the name it was created with.
	EXPECT_EQ(qv::kit::GetDebugName(uniform), "u_tint");

	bgfx::destroy(texture);
	bgfx::destroy(uniform);
	// No frame has run since the destroys. The name is gone at once, even though the slot itself
	// is held until the frame ends.
	EXPECT_EQ(qv::kit::GetDebugName(texture), std::nullopt);
	EXPECT_EQ(qv::kit::GetDebugName(uniform), std::nullopt);
	EXPECT_EQ(qv::kit::GetDebugName(bgfx::TextureHandle BGFX_INVALID_HANDLE), std::nullopt);
}

TEST_F(ReadOuts, TextureFacts) {
	start();
	const uint64_t flags = BGFX_TEXTURE_RT | BGFX_SAMPLER_U_CLAMP;
	const bgfx::TextureHandle plain = bgfx::createTexture2D(16, 8, true, 1, bgfx::TextureFormat::RGBA16F, flags);
	const auto facts = qv::kit::GetTextureFacts(plain);
	// Stops here for an empty optional, since the checks below dereference it.
	ASSERT_TRUE(facts);
	EXPECT_EQ(facts->width, 16);
	EXPECT_EQ(facts->height, 8);
	EXPECT_EQ(facts->depth, 1);
	EXPECT_EQ(facts->layers, 1);
	// A full chain from 16x8 has the levels 16x8, 8x4, 4x2, 2x1 and 1x1, which makes five.
	EXPECT_EQ(facts->mips, 5);
	EXPECT_FALSE(facts->cube);
	EXPECT_EQ(facts->format, bgfx::TextureFormat::RGBA16F);
	EXPECT_EQ(facts->flags, flags);

	const bgfx::TextureHandle half =
	    bgfx::createTexture2D(bgfx::BackbufferRatio::Half, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT);
	// The texture was made at half of the initial size. After the reset to 640x200 its facts read
	// 320x100 straight away, without a frame in between.
	bgfx::reset(640, 200);
	EXPECT_EQ(qv::kit::GetTextureFacts(half)->width, 320) << "follows the back buffer";
	EXPECT_EQ(qv::kit::GetTextureFacts(half)->height, 100);

	bgfx::destroy(plain);
	EXPECT_FALSE(qv::kit::GetTextureFacts(plain));
}

TEST_F(ReadOuts, DrawsKeepTheTransientBytesInTheirRanges) {
	start();
	const bgfx::VertexLayout layout = pos_uv_layout();
	bgfx::TransientVertexBuffer skipped, tvb;
	bgfx::allocTransientVertexBuffer(&skipped, 1, layout); // the draw's bytes do not start at the pool's
	bgfx::allocTransientVertexBuffer(&tvb, 3, layout);
	// Each byte holds its own offset, 0 to 59 for three vertices of 20 bytes, so a recorded range
	// shows where it was cut from.
	for (uint32_t i = 0; i < tvb.size; ++i)
		tvb.data[i] = uint8_t(i);
	bgfx::TransientIndexBuffer tib;
	bgfx::allocTransientIndexBuffer(&tib, 4);
	const uint16_t indices[4] = {7, 8, 9, 10};
	std::memcpy(tib.data, indices, sizeof indices);

	const uint16_t static_indices[3] = {0, 1, 2};
	const bgfx::IndexBufferHandle ib = bgfx::createIndexBuffer(bgfx::copy(static_indices, sizeof static_indices));
	const float vertices[15] = {};
	const bgfx::VertexBufferHandle vb = bgfx::createVertexBuffer(bgfx::copy(vertices, sizeof vertices), layout);
	const bgfx::ProgramHandle program = make_program();

	// Starts at vertex 1 and takes two: bytes 20 to 59 of tvb. Counting from the start of the pool
	// instead would be one vertex off, because of the skipped allocation.
	bgfx::setVertexBuffer(0, &tvb, 1, 2);
	bgfx::setVertexBuffer(1, vb);
	// Takes two indices from position 1, the values 8 and 9, which are bytes 2 to 5 of the buffer.
	bgfx::setIndexBuffer(&tib, 1, 2);
	bgfx::submit(0, program);
	// The submit above discarded the bindings, so this draw has stream 0 alone and both of its
	// buffers are static.
	bgfx::setVertexBuffer(0, vb);
	bgfx::setIndexBuffer(ib);
	bgfx::submit(0, program);
	bgfx::frame();

	ASSERT_EQ(last().draws.size(), 2u);
	const qv::kit::RecordedDraw &transient = last().draws[0];
	ASSERT_EQ(transient.stream_bytes.size(), 2u);
	std::vector<uint8_t> expected;
	for (uint32_t i = 20; i < 60; ++i)
		expected.push_back(uint8_t(i));
	EXPECT_EQ(transient.stream_bytes[0], expected) << "vertices 1 and 2";
	EXPECT_TRUE(transient.stream_bytes[1].empty()) << "a static stream";
	std::vector<uint8_t> index_bytes(4);
	std::memcpy(index_bytes.data(), indices + 1, 4);
	EXPECT_EQ(transient.index_bytes, index_bytes);
	EXPECT_TRUE(last().draws[1].index_bytes.empty());
	// A static stream still has its entry, with no bytes in it, so stream_bytes can be indexed by
	// stream number.
	ASSERT_EQ(last().draws[1].stream_bytes.size(), 1u);
	EXPECT_TRUE(last().draws[1].stream_bytes[0].empty());
}

// A plain TEST without the fixture: availability is asked without starting the kit.
TEST(KitBackEnds, NoopIsAlwaysThere) {
	EXPECT_TRUE(qv::kit::IsRendererAvailable(bgfx::RendererType::Noop));
	EXPECT_FALSE(qv::kit::IsRendererAvailable(bgfx::RendererType::Direct3D11));
}

} // namespace
