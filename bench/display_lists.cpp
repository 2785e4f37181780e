// 10,000 display-list records a frame, in runs of 10 sharing a matrix, drawn through DrawModelDisplayLists on
// the Noop back end, beside the same kit calls made directly: per run one matrix upload, per record the
// cached transform, the material's two values, the program's default for a third uniform, the material's
// texture, the buffers, the state and the submit. The frame that takes each pass's draws runs untimed; the
// kit's per-frame copies of the uniform values make both sides allocate, so every pass is reported.
#include "bench/noop_kit.h"
#include "bench/paired.h"

#include <bgfx/bgfx.h>

#include <array>
#include <vector>

#include "engine/render/kit_matrix.h"
#include "engine/render/model_display_list.h"

namespace {

constexpr int kRecords = 10000, kRun = 10, kPasses = 30;

} // namespace

int main(int argc, char **argv) {
	if (!qv_bench::StartNoopKit(64, 64))
		return 1;
	{
		qv::PipelineResources resources;

		qv::Model model = qv_bench::MakeQuadModel();
		const qv::DisplayList list = model.lists[0];
		const uint16_t model_slot = uint16_t(resources.models.Add("quad", std::move(model)).ref.idx);

		const qv::Texture texture{0x10, bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0, nullptr)};
		qv::PipelineProgram program;
		program.programs = {{qv_bench::MakeEmptyProgram(), true}};
		program.pipeline = {"bench", {{}}};
		program.vec4_uniforms = {{bgfx::createUniform("uDiffuseColor", bgfx::UniformType::Vec4, 1), {1, 1, 1, 1}},
		                         {bgfx::createUniform("uSpecularColor", bgfx::UniformType::Vec4, 1), {0, 0, 0, 1}},
		                         {bgfx::createUniform("uSelfColor", bgfx::UniformType::Vec4, 1), {0, 0, 0, 0}}};
		const bgfx::ProgramHandle kit_program = program.programs[0].handle;
		const bgfx::UniformHandle self_color = program.vec4_uniforms[2].uniform;
		const qv::Vec4 self_value = program.vec4_uniforms[2].value;

		qv::Material material;
		material.program = resources.programs.Add("bench.json", std::move(program));
		auto value = [](const char *name, const qv::Vec4 &v) {
			return qv::Material::Value{bgfx::UniformType::Vec4, {v.x, v.y, v.z, v.w}, 1,
			                           bgfx::createUniform(name, bgfx::UniformType::Vec4, 1)};
		};
		material.values["uDiffuseColor"] = value("uDiffuseColor", {0.5f, 0.25f, 1, 1});
		material.values["uSpecularColor"] = value("uSpecularColor", {0.1f, 0.1f, 0.1f, 8});
		material.textures["s_diffuse"] = {resources.textures.Add("t.png", texture), 0,
		                                  bgfx::createUniform("s_diffuse", bgfx::UniformType::Sampler, 1)};
		const qv::MaterialRef material_ref = resources.materials.Add("m", material);
		const qv::Material &mat = resources.materials.Get(material_ref);

		std::vector<qv::Mat4> matrices;
		std::vector<qv::ModelDisplayList> records;
		for (int i = 0; i < kRecords; ++i) {
			if (i % kRun == 0)
				matrices.push_back(qv::TranslationMat4({float(i), 0, 0}));
			records.push_back({&mat, uint32_t(matrices.size() - 1), model_slot, 0});
		}
		const std::vector<qv::UniformSetValue> no_values;
		const std::vector<qv::UniformSetTexture> no_textures;

		// The baseline knows everything in advance: the material's values and texture as kit calls.
		const qv::Material::Value &diffuse = mat.values.at("uDiffuseColor");
		const qv::Material::Value &specular = mat.values.at("uSpecularColor");
		const qv::Material::Texture &sampler = mat.textures.at("s_diffuse");
		auto baseline = [&] {
			uint32_t cache = 0;
			for (int i = 0; i < kRecords; ++i) {
				if (i % kRun == 0)
					cache = bgfx::setTransform(qv::to_bgfx(matrices[size_t(i / kRun)]).data(), 1);
				else
					bgfx::setTransform(cache, 1);
				bgfx::setUniform(diffuse.uniform, diffuse.value.data(), 1);
				bgfx::setUniform(specular.uniform, specular.value.data(), 1);
				bgfx::setUniform(self_color, &self_value.x, 1);
				bgfx::setTexture(sampler.channel, sampler.uniform, texture.handle, uint32_t(texture.flags));
				bgfx::setIndexBuffer(list.index_buffer);
				bgfx::setVertexBuffer(0, list.vertex_buffer);
				bgfx::setState(mat.state.state, mat.state.rgba);
				bgfx::submit(0, kit_program, 0, BGFX_DISCARD_ALL);
			}
		};
		auto engine = [&] {
			qv::DrawModelDisplayLists(0, records, 0, no_values, no_textures, matrices, resources);
		};
		// One untimed frame of each first: the kit's frame storage grows to its size once.
		engine();
		bgfx::frame();
		baseline();
		bgfx::frame();
		qv_bench::AddAllocatingPair(
		    "DrawModelDisplayLists 10k / kit calls", 1.3, kPasses, engine, baseline, [] { bgfx::frame(); });
		const int status = qv_bench::RunPairs(argc, argv);
		bgfx::frame();
		resources.DestroyAll();
		if (status != 0)
			return status;
	}
	bgfx::shutdown();
	return 0;
}
