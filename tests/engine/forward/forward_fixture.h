// The forward tests' set-up: the renderer (Noop or OpenGL), the packed core data mounted as game data, the
// engine's "core/shader/pbr.json" loaded for the forward pipeline, and models and materials made here.
#pragma once
#include "engine/render/render_fixture.h"

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "engine/forward/forward_pipeline.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/pipeline_program_file.h"
#include "engine/render/pipeline_program_variant.h"
#include "engine/render/pipeline_resources.h"
#include "engine/render/render_state.h"
#include "foundation/assets.h"

// A matrix as the kit takes it, for comparisons with uniform values and recorded views.
inline std::vector<float> Floats(const qv::Mat44 &m) {
	const std::array<float, 16> f = qv::to_bgfx(m);
	return {f.begin(), f.end()};
}

inline std::vector<float> Floats(const qv::Mat4 &m) {
	const std::array<float, 16> f = qv::to_bgfx(m);
	return {f.begin(), f.end()};
}

class ForwardTest : public RenderTest {
protected:
	void Mount() {
		ASSERT_TRUE(qv::AddAssetsFolder(QV_CORE_ASSETS));
		mounted = true;
		resources = std::make_unique<qv::PipelineResources>();
		pbr = qv::LoadPipelineProgramRefFromAssets("core/shader/pbr.json", *resources, qv::GetForwardPipelineInfo(),
		                                           false);
		ASSERT_EQ(resources->programs.Get(pbr).programs.size(), 64u * 10u);
	}

	void TearDown() override {
		if (bgfx::isValid(target))
			bgfx::destroy(target);
		for (qv::Material &m : materials)
			qv::Destroy(m);
		materials.clear();
		if (pipeline)
			qv::DestroyPipeline(*pipeline);
		pipeline.reset();
		resources.reset();
		if (mounted)
			qv::RemoveAssetsFolder(QV_CORE_ASSETS);
		RenderTest::TearDown();
	}

	// target: size x size of RGBA8 colour that screenshots read, over a 24-bit depth buffer.
	void CreateTarget(uint16_t size) {
		bgfx::TextureHandle textures[2] = {
		    bgfx::createTexture2D(size, size, false, 1, bgfx::TextureFormat::RGBA8,
		                          BGFX_TEXTURE_RT | BGFX_SAMPLER_POINT | BGFX_SAMPLER_UVW_CLAMP),
		    bgfx::createTexture2D(size, size, false, 1, bgfx::TextureFormat::D24, BGFX_TEXTURE_RT_WRITE_ONLY)};
		target = bgfx::createFrameBuffer(2, textures, true);
		ASSERT_TRUE(bgfx::isValid(target));
	}

	qv::ForwardPipeline &CreatePipeline(int n = 256) {
		pipeline = std::make_unique<qv::ForwardPipeline>(qv::CreateForwardPipeline(n, true));
		return *pipeline;
	}

	// A pbr material of that base colour and occlusion, roughness, metalness, drawn without culling.
	qv::Material &AddMaterial(const qv::Vec4 &base, const qv::Vec4 &orm) {
		qv::Material &m = materials.emplace_back(qv::CreateMaterial(pbr));
		qv::SetMaterialValue(m, "uBaseOpacityColor", base);
		qv::SetMaterialValue(m, "uOcclusionRoughnessMetalnessColor", orm);
		m.state = qv::ComputeRenderState(qv::BM_Opaque, qv::DT_Less, qv::FC_Disabled, true, true, true, true, true);
		qv::UpdateMaterialPipelineProgramVariant(m, *resources);
		return m;
	}

	// A one-list model of positions and normals (biased bytes, as the model builder packs them).
	uint16_t AddModel(const char *name, const std::vector<qv::Vec3> &positions, const std::vector<qv::Vec3> &normals,
	                  const std::vector<uint16_t> &indices) {
		const bgfx::VertexLayout layout = qv::VertexLayoutPosFloatNormUInt8();
		std::vector<uint8_t> bytes(positions.size() * layout.getStride());
		qv::MinMax bounds = {positions[0], positions[0]};
		for (size_t i = 0; i < positions.size(); ++i) {
			const float p[4] = {positions[i].x, positions[i].y, positions[i].z, 0}, n[4] = {normals[i].x, normals[i].y,
			                                                                                 normals[i].z, 0};
			bgfx::vertexPack(p, false, bgfx::Attrib::Position, layout, bytes.data(), uint32_t(i));
			bgfx::vertexPack(n, true, bgfx::Attrib::Normal, layout, bytes.data(), uint32_t(i));
			bounds.mn = qv::Min(bounds.mn, positions[i]);
			bounds.mx = qv::Max(bounds.mx, positions[i]);
		}
		qv::Model model;
		model.lists.push_back({bgfx::createIndexBuffer(bgfx::copy(indices.data(), uint32_t(indices.size() * 2))),
		                       bgfx::createVertexBuffer(bgfx::copy(bytes.data(), uint32_t(bytes.size())), layout),
		                       {}});
		model.bounds.push_back(bounds);
		model.mats.push_back(0);
		return uint16_t(resources->models.Add(name, std::move(model)).ref.idx);
	}

	// A sphere of radius r around the origin, rings x segments.
	uint16_t AddSphere(float r, int rings = 24, int segments = 32) {
		std::vector<qv::Vec3> positions, normals;
		std::vector<uint16_t> indices;
		for (int i = 0; i <= rings; ++i)
			for (int j = 0; j <= segments; ++j) {
				const float theta = 3.14159265f * float(i) / float(rings), phi = 6.2831853f * float(j) / float(segments);
				const qv::Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
				normals.push_back(n);
				positions.push_back(n * r);
			}
		for (int i = 0; i < rings; ++i)
			for (int j = 0; j < segments; ++j) {
				const uint16_t a = uint16_t(i * (segments + 1) + j), b = uint16_t(a + segments + 1);
				indices.insert(indices.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
			}
		return AddModel("sphere", positions, normals, indices);
	}

	// The square of side 2 h on the plane y = 0, facing up.
	uint16_t AddPlane(float h) {
		return AddModel("plane", {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}, std::vector<qv::Vec3>(4, {0, 1, 0}),
		                {0, 1, 2, 0, 2, 3});
	}

	std::unique_ptr<qv::PipelineResources> resources;
	qv::PipelineProgramRef pbr;
	std::unique_ptr<qv::ForwardPipeline> pipeline;
	std::deque<qv::Material> materials; // stable addresses for the display lists
	bgfx::FrameBufferHandle target = BGFX_INVALID_HANDLE;
	bool mounted = false;
};
