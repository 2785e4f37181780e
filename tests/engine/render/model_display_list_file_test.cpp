// Display lists of a model file drawn with the program file fx/flat.json and its packed variants: the
// material's "uDiffuseColor" where it has one, the program file's default where it has none.
#include "display_list_fixture.h"

#include "engine/render/model_file.h"
#include "engine/render/pipeline_program_file.h"
#include "engine/render/views.h"
#include "support/model_file.h"

namespace {

class ModelDisplayListFileTest : public DisplayListTest {
protected:
	static constexpr int kSize = 32;

	// A quad kSize / 2 wide and kSize high, from a model file written here; and fx/flat for pipeline "test".
	void Load() {
		Mount();
		qv_test::ModelFile file;
		file.layout = qv_test::position_layout_bytes();
		const float w = kSize / 2.f, h = float(kSize);
		file.lists.push_back({2, qv_test::indices16({0, 1, 2, 0, 2, 3}),
		                      qv_test::floats({0, 0, 0, w, 0, 0, w, h, 0, 0, h, 0}), {}, {0, 0, 0, w, h, 0}, 0});
		const std::string path = (dir.path / "quad.qvff").string();
		WriteBytes(path, qv_test::model_file_bytes(file));
		const qv::ModelRef quad = qv::LoadModelFromFile(path.c_str(), *resources, false);
		ASSERT_TRUE(resources->models.IsValid(quad));
		model = uint16_t(quad.ref.idx);
		program = qv::LoadPipelineProgramRefFromAssets("fx/flat.json", *resources, {"test", {{}, {}}}, false);
		ASSERT_EQ(resources->programs.Get(program).programs.size(), 8u);
		log.lines.clear();
	}

	// The left half with a material of its own red, the right half with the program's default.
	void DrawHalves(uint8_t config) {
		const qv::RenderState state = {BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A, 0};
		qv::Material &red = AddMaterial(program, 1);
		red.values["uDiffuseColor"] = Vec4Value("uDiffuseColor", {1, 0, 0, 1});
		red.state = state;
		qv::Material &plain = AddMaterial(program, 1);
		plain.state = state;
		const std::vector<qv::Mat4> at = {qv::TranslationMat4({0, 0, 0}), qv::TranslationMat4({kSize / 2.f, 0, 0})};
		qv::DrawModelDisplayLists(0, {{&red, 0, model, 0}, {&plain, 1, model, 0}}, config, {}, {}, at, *resources);
	}

	qv_test::TempDir dir;
	uint16_t model = 0;
	qv::PipelineProgramRef program;
};

TEST_F(ModelDisplayListFileTest, TheVariantOfTheProgramFileDrawsTheMaterialsValuesOverItsDefaults) {
	StartNoop();
	Load();
	DrawHalves(1);
	EXPECT_EQ(Logged(), (std::vector<std::string>{"On-request loading pipeline shader program "
	                                             "'fx/flat_var-1_pipe-test-cfg-1'"}));
	const std::vector<qv::kit::RecordedDraw> &draws = Frame();
	ASSERT_EQ(draws.size(), 2u);
	const std::vector<float> diffuse[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
	for (size_t i = 0; i < 2; ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(draws[i].program.idx, resources->programs.Get(program).programs[1 * 2 + 1].handle.idx);
		const qv::kit::RecordedUniform *d = FindUniform(draws[i], "uDiffuseColor");
		const qv::kit::RecordedUniform *s = FindUniform(draws[i], "uSpecularColor");
		ASSERT_NE(d, nullptr);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(d->values, diffuse[i]);
		EXPECT_EQ(s->values, (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
	}
}

TEST_F(ModelDisplayListFileTest, OnOpenGLTheQuadsShowTheMaterialsColourAndTheProgramFilesDefault) {
	QV_START_OPENGL_OR_SKIP();
	Load();
	const uint64_t rt = BGFX_TEXTURE_RT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP | BGFX_SAMPLER_POINT;
	bgfx::TextureHandle target_texture =
	    bgfx::createTexture2D(kSize, kSize, false, 1, bgfx::TextureFormat::RGBA8, rt);
	const bgfx::FrameBufferHandle target = bgfx::createFrameBuffer(1, &target_texture, true);
	ASSERT_TRUE(bgfx::isValid(target));
	// Depth -1..1: the quads' z = 0 lies inside on either clip-depth convention.
	qv::SetView2D(0, 0, 0, kSize, kSize, -1.f, 1.f, BGFX_CLEAR_COLOR, qv::Color::Blue, 1.f, 0, false);
	bgfx::setViewFrameBuffer(0, target);
	DrawHalves(0);
	bgfx::requestScreenShot(target, "halves");
	bgfx::frame();

	ASSERT_EQ(screen_shots.shots.size(), 1u);
	const ScreenShot &shot = screen_shots.shots[0];
	const std::array<uint8_t, 4> red = {255, 0, 0, 255}, green = {0, 255, 0, 255};
	EXPECT_EQ(shot.rgba(kSize / 4, kSize / 2), red) << "the material's colour";
	EXPECT_EQ(shot.rgba(3 * kSize / 4, kSize / 2), green) << "the program file's default";
	bgfx::destroy(target);
}

} // namespace
