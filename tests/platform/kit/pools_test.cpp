/*
 * Fills, empties and restarts the kit's handle pools and checks what a handle means at each point.
 * A destroy takes effect in the pool when bgfx::frame() runs, so the tests put frames between a
 * destroy and the reuse they expect. Textures show slots and generations, while uniforms show
 * sharing by name and reference counts. Limits are changed through NoopCaps() before start(). The
 * results are read back from the live counts, the Noop back end's own object counts and the last
 * recorded frame.
 */
#include "kit_fixture.h"

#include <cstring>
#include <set>

namespace {

using Pools = KitTest;

// The caller owns the returned handle. With the pool exhausted the handle is invalid, which the
// pool tests use as their probe for a free slot.
bgfx::TextureHandle small_texture() { return bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8); }

TEST_F(Pools, FullPoolAnswersInvalidAndFreedSlotsComeBackAfterTheFrame) {
	start();
	uint32_t capacity = bgfx::getCaps()->limits.maxTextures;
	std::vector<bgfx::TextureHandle> handles;
	std::set<uint16_t> indices;
	for (uint32_t i = 0; i < capacity; ++i) {
		handles.push_back(small_texture());
		ASSERT_TRUE(bgfx::isValid(handles.back())) << i;
		// Collecting the indices in a set exposes duplicates: its size equals capacity only if
		// each texture received an index of its own.
		indices.insert(handles.back().idx);
	}
	EXPECT_EQ(indices.size(), capacity);
	EXPECT_EQ(indices.count(0), 0u) << "texture 0 stands for the UI font atlas";
	// UINT16_MAX is bgfx's invalid index, so this says that the pool is full, not that it handed
	// out one more slot.
	EXPECT_EQ(small_texture().idx, UINT16_MAX);

	bgfx::destroy(handles[7]);
	EXPECT_EQ(small_texture().idx, UINT16_MAX) << "the slot is free only once the frame has run";
	bgfx::frame();
	bgfx::TextureHandle again = small_texture();
	EXPECT_TRUE(bgfx::isValid(again));
	// The low twelve bits of an index are the slot and the bits above them the generation. For
	// example, 0x0008 and 0x1008 would both name slot 8 in different generations. Masking with
	// 0x0fff compares the slots alone.
	EXPECT_EQ(again.idx & 0x0fff, handles[7].idx & 0x0fff) << "the same slot, reused";
	EXPECT_NE(again.idx, handles[7].idx) << "with a new generation";
}

TEST_F(Pools, DestroyingInvalidStaleOrDoubleHandlesIsHarmless) {
	qv::kit::NoopCaps().limits.maxTextures = 1; // one slot, so the second texture reuses it
	start();
	bgfx::TextureHandle first = small_texture();
	bgfx::destroy(first);
	bgfx::frame();
	bgfx::TextureHandle second = small_texture();
	// An ASSERT, because the stale destroys below prove nothing unless both handles name the same
	// slot.
	ASSERT_EQ(second.idx & 0x0fff, first.idx & 0x0fff);
	bgfx::destroy(first); // stale: must not take the new texture with it
	bgfx::destroy(first);
	bgfx::frame();
	// The kit's count and the back end's count are checked separately: a stale destroy must
	// neither free the slot nor release the back end's texture behind it.
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, 1u);
	EXPECT_EQ(qv::kit::GetNoopObjects().textures, 1u);
	bgfx::destroy(second);

	bgfx::destroy(bgfx::TextureHandle BGFX_INVALID_HANDLE);
	bgfx::destroy(bgfx::FrameBufferHandle BGFX_INVALID_HANDLE);
	bgfx::destroy(bgfx::ProgramHandle BGFX_INVALID_HANDLE);
	bgfx::destroy(bgfx::ShaderHandle BGFX_INVALID_HANDLE);
	bgfx::destroy(bgfx::UniformHandle BGFX_INVALID_HANDLE);
	bgfx::destroy(bgfx::IndexBufferHandle BGFX_INVALID_HANDLE);
	bgfx::destroy(bgfx::VertexBufferHandle BGFX_INVALID_HANDLE);
	// 1234 is 0x4d2, which means slot 1234 in generation 0, far outside this pool of one. The
	// program handle below names slot 4095 in the same way. Such indices must be rejected before
	// they reach an array.
	bgfx::destroy(bgfx::TextureHandle{1234});
	bgfx::destroy(bgfx::ProgramHandle{0x0fff});
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, 0u);
}

TEST_F(Pools, UniformsAreCountedByName) {
	start();
	bgfx::UniformHandle a = bgfx::createUniform("u_color", bgfx::UniformType::Vec4);
	bgfx::UniformHandle b = bgfx::createUniform("u_color", bgfx::UniformType::Vec4);
	// A request for a larger count joins the existing uniform and raises its size from 1 to 3,
	// which getUniformInfo reports below.
	bgfx::UniformHandle c = bgfx::createUniform("u_color", bgfx::UniformType::Vec4, 3);
	ASSERT_TRUE(bgfx::isValid(a));
	EXPECT_EQ(a.idx, b.idx);
	EXPECT_EQ(a.idx, c.idx);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 1u);
	// Another type would read the callers' values as that type's floats; it takes no reference either (the
	// count reaches 0 below).
	EXPECT_FALSE(bgfx::isValid(bgfx::createUniform("u_color", bgfx::UniformType::Mat4)));

	bgfx::UniformInfo info;
	bgfx::getUniformInfo(a, info);
	EXPECT_STREQ(info.name, "u_color");
	EXPECT_EQ(info.type, bgfx::UniformType::Vec4);
	EXPECT_EQ(info.num, 3) << "the largest count asked for";

	// The three handles are equal, so it is the number of destroys that matters, not which
	// variable is passed. Three creates less two destroys leave one reference, and the uniform
	// outlives the frame.
	bgfx::destroy(a);
	bgfx::destroy(b);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 1u);
	const float value[4] = {1, 2, 3, 4};
	// With no count given one Vec4 is set, so the draw records four floats although the uniform
	// has room for three vectors.
	bgfx::setUniform(c, value);
	bgfx::submit(0, make_program());
	bgfx::frame();
	ASSERT_EQ(last().draws.size(), 1u);
	ASSERT_EQ(last().draws[0].uniforms.size(), 1u);
	EXPECT_EQ(last().draws[0].uniforms[0].name, "u_color");
	EXPECT_EQ(last().draws[0].uniforms[0].values, std::vector<float>(value, value + 4));
	bgfx::destroy(c);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 0u);
	EXPECT_EQ(qv::kit::GetNoopObjects().uniforms, 0u);

	// Copying a uniform set re-creates its uniform from this: a stale handle must give nothing usable.
	bgfx::UniformInfo stale;
	// Filling the struct with a nonzero byte makes the checks below meaningful: an empty name and
	// a zero count can then come only from getUniformInfo writing them.
	std::memset(&stale, 'x', sizeof stale);
	bgfx::getUniformInfo(c, stale);
	EXPECT_EQ(stale.name[0], '\0');
	EXPECT_EQ(stale.num, 0);
	EXPECT_FALSE(bgfx::isValid(bgfx::createUniform(stale.name, stale.type, stale.num)));
	EXPECT_FALSE(bgfx::isValid(bgfx::createUniform("", bgfx::UniformType::Vec4)));
	// UniformInfo holds the name in a fixed array of 256 characters, so a name of 300 could not be
	// reported back whole.
	EXPECT_FALSE(bgfx::isValid(bgfx::createUniform(std::string(300, 'u').c_str(), bgfx::UniformType::Vec4)));
	// The bgfx types run from 0 to 4, so -1 lies below the range, 5 is Count itself and 100 is far
	// above.
	for (int type : {-1, 5, 100}) // scripts pass any number
		EXPECT_FALSE(bgfx::isValid(bgfx::createUniform("u_typed", bgfx::UniformType::Enum(type)))) << type;
}

TEST_F(Pools, AUniformDestroyedAndMadeAgainBeforeTheFrameKeepsItsSlot) {
	// With four slots, the ten rounds below would run out of room if each destroyed uniform held
	// its slot until the frame and the next create took another.
	qv::kit::NoopCaps().limits.maxUniforms = 4;
	start();
	// Loading many shaders between frames makes and destroys the same names over and over.
	const bgfx::UniformHandle first = bgfx::createUniform("u_color", bgfx::UniformType::Vec4);
	ASSERT_TRUE(bgfx::isValid(first));
	for (int i = 0; i < 10; ++i) {
		bgfx::destroy(first);
		// The create revives the dying uniform instead of taking a slot. It also asks for two
		// vectors, the size the eight floats set later need.
		const bgfx::UniformHandle again = bgfx::createUniform("u_color", bgfx::UniformType::Vec4, 2);
		ASSERT_TRUE(bgfx::isValid(again)) << i;
		EXPECT_EQ(again.idx, first.idx) << i;
	}
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 1u);
	const std::vector<float> value = {1, 2, 3, 4, 5, 6, 7, 8};
	// The values of the one uniform of a draw submitted now, as the frame ran it.
	auto drawn = [this] {
		bgfx::submit(0, make_program());
		bgfx::frame();
		const qv::kit::RecordedFrame &f = last();
		// Anything but exactly one draw with one uniform yields an empty vector, so the comparison
		// fails without indexing past the end.
		return f.draws.size() == 1 && f.draws[0].uniforms.size() == 1 ? f.draws[0].uniforms[0].values
		                                                               : std::vector<float>{};
	};
	bgfx::setUniform(first, value.data(), 2);
	EXPECT_EQ(drawn(), value);
	EXPECT_EQ(qv::kit::GetNoopObjects().uniforms, 1u);

	// Another type once the old one is dying is a new uniform; the old one serves out its frame.
	bgfx::setUniform(first, value.data(), 2);
	// The value was set before the destroy but the draw is submitted after it, inside drawn(). The
	// old uniform must therefore stay readable until that frame has run, even with a new one under
	// the same name.
	bgfx::destroy(first);
	const bgfx::UniformHandle matrix = bgfx::createUniform("u_color", bgfx::UniformType::Mat4);
	ASSERT_TRUE(bgfx::isValid(matrix));
	EXPECT_NE(matrix.idx, first.idx);
	EXPECT_EQ(drawn(), value);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 1u);
	EXPECT_EQ(qv::kit::GetNoopObjects().uniforms, 1u);
	bgfx::UniformInfo info;
	bgfx::getUniformInfo(matrix, info);
	EXPECT_EQ(info.type, bgfx::UniformType::Mat4);
	// info still holds the matrix's description from the call above, so an empty name shows that
	// the stale lookup overwrote it.
	bgfx::getUniformInfo(first, info);
	EXPECT_EQ(info.name[0], '\0') << "the old handle is stale once its frame has run";
	EXPECT_EQ(bgfx::createUniform("u_color", bgfx::UniformType::Vec4).idx, UINT16_MAX) << "the name is a matrix now";
}

TEST_F(Pools, ShutdownReleasesEverythingAndInitWorksAgain) {
	start();
	bgfx::UniformHandle u = bgfx::createUniform("uPreviousModel", bgfx::UniformType::Mat4, 96);
	// Adds a second reference and drops the handle. Shutdown has to release the uniform whatever
	// its count, since nobody could destroy this one.
	bgfx::createUniform("uPreviousModel", bgfx::UniformType::Mat4, 96);
	bgfx::TextureHandle t = small_texture();
	bgfx::TextureHandle rt = bgfx::createTexture2D(8, 8, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT);
	bgfx::createFrameBuffer(1, &rt, true);
	uint16_t indices[3] = {0, 1, 2};
	bgfx::createIndexBuffer(bgfx::copy(indices, sizeof indices));
	float vertices[15] = {};
	bgfx::createVertexBuffer(bgfx::copy(vertices, sizeof vertices), pos_uv_layout());
	bgfx::createDynamicVertexBuffer(4, pos_uv_layout());
	// No frame runs between this destroy and shutdown(), so the release is still pending and
	// shutdown has to finish it.
	bgfx::destroy(t);
	bgfx::shutdown();

	qv::kit::LiveCounts live = qv::kit::GetLiveCounts();
	EXPECT_EQ(live.textures + live.frame_buffers + live.uniforms + live.index_buffers + live.vertex_buffers +
	              live.dynamic_vertex_buffers,
	          0u);
	EXPECT_EQ(live.memory_blocks, 0u);
	qv::kit::NoopObjects held = qv::kit::GetNoopObjects();
	EXPECT_EQ(held.textures + held.frame_buffers + held.uniforms + held.index_buffers + held.vertex_buffers +
	              held.dynamic_vertex_buffers,
	          0u);
	EXPECT_FALSE(bgfx::isValid(small_texture())) << "nothing is made while the kit is down";
	EXPECT_EQ(bgfx::frame(), 0u);

	start();
	bgfx::UniformHandle again = bgfx::createUniform("uPreviousModel", bgfx::UniformType::Mat4, 96);
	EXPECT_TRUE(bgfx::isValid(again));
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 1u);
	bgfx::TextureHandle new_texture = small_texture();
	// Because the slot is the same, the generation bits are what tells t from new_texture. They
	// must carry on across shutdown, or the destroy of t below would take the new texture.
	ASSERT_EQ(new_texture.idx & 0x0fff, t.idx & 0x0fff) << "the first slot again";

	// Handles of the first run are stale in the second, like any destroyed handle.
	bgfx::destroy(u);
	bgfx::destroy(t);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, 1u);
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, 1u);
}

} // namespace
