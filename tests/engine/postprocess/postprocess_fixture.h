// The post-processing tests' set-up: the render fixture with the packed core data mounted as game data
// ("core/shader/..."), targets and textures made here, and read-backs of float targets.
#pragma once
#include "engine/render/render_fixture.h"

#include <cstring>
#include <vector>

#include "engine/render/texture.h"
#include "foundation/assets.h"
#include "platform/kit/kit.h"

constexpr int kWarning = 2;
// Point sampling, clamped: how the AAA frame samples its targets.
constexpr uint64_t kPointClamp = BGFX_SAMPLER_POINT | BGFX_SAMPLER_UVW_CLAMP;

struct Texel {
	float r, g, b, a;
};

class PostprocessTest : public RenderTest {
protected:
	void Mount() {
		ASSERT_TRUE(qv::AddAssetsFolder(QV_CORE_ASSETS));
		mounted = true;
	}

	void TearDown() override {
		for (bgfx::FrameBufferHandle fb : frame_buffers)
			if (bgfx::isValid(fb))
				bgfx::destroy(fb);
		for (bgfx::TextureHandle t : textures)
			if (bgfx::isValid(t))
				bgfx::destroy(t);
		frame_buffers.clear();
		textures.clear();
		if (mounted)
			qv::RemoveAssetsFolder(QV_CORE_ASSETS);
		RenderTest::TearDown();
	}

	// An RGBA32F texture of those texels, rows from row 0 (the bottom on OpenGL), point sampled and clamped.
	qv::Texture MakeTexture(int width, int height, const std::vector<Texel> &texels, uint64_t flags = kPointClamp) {
		const bgfx::Memory *memory = bgfx::copy(texels.data(), uint32_t(texels.size() * sizeof(Texel)));
		const bgfx::TextureHandle t = bgfx::createTexture2D(uint16_t(width), uint16_t(height), false, 1,
		                                                    bgfx::TextureFormat::RGBA32F, flags, memory);
		EXPECT_TRUE(bgfx::isValid(t));
		textures.push_back(t);
		return {flags, t};
	}

	qv::Texture MakeTexture(int width, int height, const Texel &fill, uint64_t flags = kPointClamp) {
		return MakeTexture(width, height, std::vector<Texel>(size_t(width) * height, fill), flags);
	}

	// A frame buffer of one RGBA32F target that can be read back; the texture with the flags it was made with.
	bgfx::FrameBufferHandle MakeTarget(int width, int height, qv::Texture *texture = nullptr,
	                                   bgfx::TextureFormat::Enum format = bgfx::TextureFormat::RGBA32F) {
		const uint64_t flags = BGFX_TEXTURE_RT | BGFX_TEXTURE_READ_BACK | kPointClamp;
		const bgfx::TextureHandle t =
		    bgfx::createTexture2D(uint16_t(width), uint16_t(height), false, 1, format, flags);
		const bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(1, &t, false);
		EXPECT_TRUE(bgfx::isValid(fb));
		textures.push_back(t);
		frame_buffers.push_back(fb);
		if (texture)
			*texture = {flags, t};
		return fb;
	}

	// The texels of an RGBA32F texture made for read-back, rows from row 0, after the frames it takes.
	std::vector<Texel> Read(bgfx::TextureHandle texture, int width, int height, uint8_t mip = 0) {
		std::vector<Texel> texels(size_t(width) * height, Texel{-1, -1, -1, -1});
		const uint32_t ready = bgfx::readTexture(texture, texels.data(), mip);
		EXPECT_NE(ready, 0u);
		for (int i = 0; i < 8 && bgfx::frame() < ready; ++i) {
		}
		return texels;
	}

	std::vector<std::string> TakeWarnings() {
		std::vector<std::string> warnings = logged(kWarning);
		log.lines.clear();
		return warnings;
	}

	std::vector<bgfx::FrameBufferHandle> frame_buffers;
	std::vector<bgfx::TextureHandle> textures;
	bool mounted = false;
};
