// Models, materials and pipeline programs made by hand for the draw tests, in a store the fixture releases
// before the renderer goes down. The pipeline program fx/flat has two features and the pipeline "test" with
// two configurations; its variant shaders are packed under the test shaders folder, mounted as assets.
#pragma once
#include "render_fixture.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/model_display_list.h"
#include "engine/render/pipeline_resources.h"
#include "foundation/assets.h"

// The asset read provider, recording what it opens.
inline std::vector<std::string> &AssetOpens() {
	static std::vector<std::string> opens;
	return opens;
}

inline const qv::ReadProvider &RecordingAssetsProvider() {
	static const qv::ReadProvider provider = {
	    [](const char *path, bool silent) {
		    AssetOpens().push_back(path);
		    return qv::g_assets_read_provider.open(path, silent);
	    },
	    qv::g_assets_read_provider.close, qv::g_assets_read_provider.is_file};
	return provider;
}

// A uniform's recorded value in a draw, or null.
inline const qv::kit::RecordedUniform *FindUniform(const qv::kit::RecordedDraw &d, const std::string &name) {
	for (const qv::kit::RecordedUniform &u : d.uniforms)
		if (u.name == name)
			return &u;
	return nullptr;
}

inline std::vector<float> KitFloats(const qv::Mat4 &m) {
	const std::array<float, 16> f = qv::to_bgfx(m);
	return {f.begin(), f.end()};
}

class DisplayListTest : public RenderTest {
protected:
	static constexpr float kQuadSize = 1.f;

	// The renderer up on Noop, the test shaders mounted, the log of start-up dropped.
	void Start() {
		StartNoop();
		Mount();
	}

	void Mount() {
		ASSERT_TRUE(qv::AddAssetsFolder(QV_RENDER_TEST_SHADERS));
		mounted = true;
		AssetOpens().clear();
		log.lines.clear();
		resources = std::make_unique<qv::PipelineResources>();
	}

	void TearDown() override {
		for (qv::Material &m : materials)
			qv::Destroy(m);
		materials.clear();
		resources.reset();
		if (mounted)
			qv::RemoveAssetsFolder(QV_RENDER_TEST_SHADERS);
		RenderTest::TearDown();
	}

	// A model of n display lists, each a quad of its own buffers from (0, 0, 0) to (size, size, 0), with
	// bounds to match; added to the store under name.
	qv::ModelRef AddQuadModel(const char *name, int n = 1, float size = kQuadSize) {
		bgfx::VertexLayout layout;
		layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
		const float positions[12] = {0, 0, 0, size, 0, 0, size, size, 0, 0, size, 0};
		const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
		qv::Model model;
		for (int i = 0; i < n; ++i) {
			model.lists.push_back({bgfx::createIndexBuffer(bgfx::copy(indices, sizeof(indices))),
			                       bgfx::createVertexBuffer(bgfx::copy(positions, sizeof(positions)), layout),
			                       {}});
			model.bounds.push_back({qv::Vec3(0, 0, 0), qv::Vec3(size, size, 0)});
			model.mats.push_back(0);
		}
		return resources->models.Add(name, std::move(model));
	}

	// fx/flat with no variant loaded; preload gives every slot the test program "flat" instead.
	qv::PipelineProgramRef AddFlatProgram(bool preload = false, const char *name = "fx/flat.json") {
		qv::PipelineProgram program;
		program.features = {qv::OptionalDiffuseMap, qv::OptionalSpecularMap};
		program.programs.resize(4 * 2);
		if (preload)
			for (qv::ProgramHandle &slot : program.programs)
				slot = {MakeTestProgram("flat"), true};
		program.name = "fx/flat";
		program.pipeline = {"test", {{}, {"TEST_CONFIG_1"}}};
		program.reader = qv::g_assets_reader;
		program.read_provider = RecordingAssetsProvider();
		return resources->programs.Add(name, std::move(program));
	}

	qv::PipelineProgram &Program(qv::PipelineProgramRef ref) { return resources->programs.GetBySlot(ref.ref.idx); }

	// A material of that program and variant, kept by the fixture so that records may point at it.
	qv::Material &AddMaterial(qv::PipelineProgramRef program, int32_t variant = 0) {
		qv::Material &m = materials.emplace_back();
		m.program = program;
		m.variant = variant;
		return m;
	}

	static qv::Material::Value Vec4Value(const char *name, const qv::Vec4 &v) {
		return {bgfx::UniformType::Vec4, {v.x, v.y, v.z, v.w}, 1, bgfx::createUniform(name, bgfx::UniformType::Vec4, 1)};
	}

	// The draws of the frame run now.
	const std::vector<qv::kit::RecordedDraw> &Frame() {
		bgfx::frame();
		return last().draws;
	}

	std::vector<std::string> Logged(int level = qv::LL_Normal) const {
		std::vector<std::string> out;
		for (const LogLine &line : log.lines)
			if (line.level == level)
				out.push_back(line.msg);
		return out;
	}

	std::unique_ptr<qv::PipelineResources> resources;
	std::deque<qv::Material> materials; // stable addresses
	bool mounted = false;
};
