// The forward pipeline as scripts reach it: lights and fog as records, the light makers with their defaults, the
// pipeline's creation, destruction and description, and the prepared light slots.
#include "engine/forward/forward_pipeline.h"
#include "engine/forward/forward_pipeline_lights.h"
#include "engine/render/pipeline_program.h"
#include "foundation/math/mat4.h"
#include "render_scripts.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds lights, fog and pipelines from Lua chunks, leaves them in globals, and then inspects the
// C++ objects behind those globals. This reaches what scripts cannot see, such as prepared light
// slots, shadow maps and uniform values. The helpers return null when a global is not of the asked
// type, so tests assert on the pointer before reading through it. The tests that create pipelines
// or load programs call StartNoop first, and object counts are compared with a snapshot taken
// after it.
struct ForwardScripts : RenderScripts {
	// Returns the object inside the box, not a copy, so later script writes show through the
	// pointer. It stays valid while the global still holds that box.
	const qv::ForwardPipelineLight *light(const char *name) {
		return global<qv::ForwardPipelineLight>(name, gen_check_ForwardPipelineLight, gen_to_c_ForwardPipelineLight);
	}
	// Also used to show a refusal: for a plain Pipeline the check fails and the result is null.
	qv::ForwardPipeline *pipeline(const char *name) {
		return global<qv::ForwardPipeline>(name, gen_check_ForwardPipeline, gen_to_c_ForwardPipeline);
	}
};

// As vectors, the four components compare in one step and gtest prints them on a mismatch.
std::vector<float> Floats(const qv::Vec4 &v) { return {v.x, v.y, v.z, v.w}; }

// Tests raw bytes, which is stricter than comparing fields: padding counts, and so does the sign
// bit of a negative zero. p must point to at least size bytes; a size of 0 gives true.
bool IsZero(const void *p, size_t size) {
	const auto *bytes = static_cast<const uint8_t *>(p);
	for (size_t i = 0; i < size; ++i)
		if (bytes[i])
			return false;
	return true;
}

// A light is a plain record with a constructor that takes no arguments. Its class members are
// views that write into the light, while a light read from a list is a copy.
TEST_F(ForwardScripts, LightsAndFogAreRecordsWithViewsIntoThem) {
	expect({
	    {"l = qv.ForwardPipelineLight() return l.type, l.radius, l.inner_angle, l.outer_angle, l.priority",
	     "0, 0.0, 0.0, 0.0, 0.0"},
	    {"return qv.ForwardPipelineLight(1)", "error: incorrect number of arguments to ForwardPipelineLight constructor"},
	});
	// Fetched once and read again after the next scripts have written to l. That works because
	// those scripts change the light in place and never assign a new one to the global.
	const qv::ForwardPipelineLight *l = light("l");
	ASSERT_NE(l, nullptr);
	EXPECT_TRUE(IsZero(l, sizeof *l)) << "every field zero, the world matrix too (no identity)";

	// A numeric string converts for a float member, so '2' becomes 2.0, but the type member wants
	// an integer and refuses 1.0. It does accept 7, which is none of the kinds the makers produce.
	// Vec4 and Color both hold four floats and still do not stand in for each other. The debug
	// table lists all nine names but gives no value for the class member world.
	expect({
	    {"l.type = 7 l.radius = '2' return l.type, l.radius", "7, 2.0"},
	    {"l.type = 1.0", "error: incorrect type for argument 1 to set member type of ForwardPipelineLight, expected "
	                     "ForwardPipelineLightType type"},
	    {"l.world = qv.Vec4(1, 1, 1, 1)",
	     "error: incorrect type for argument 1 to set member world of ForwardPipelineLight, expected Mat4 world"},
	    {"l.pssm_split = qv.Color.Red", "error: incorrect type for argument 1 to set member pssm_split of "
	                                    "ForwardPipelineLight, expected Vec4 pssm_split"},
	    {"l.diffuse.r = 0.5 l.specular = qv.Color(0, 0, 1, 1) l.world = qv.TranslationMat4(qv.Vec3(1, 2, 3)) "
	     "l.pssm_split.w = 4 l.inner_angle, l.outer_angle, l.priority = 0.25, 0.5, 3",
	     ""},
	    {"local d = getmetatable(l).__debugger_extand(l) return #d, d[1], d[9], d.type, d.priority, d.world",
	     "9, type, priority, 7, 3.0, nil"},
	});
	EXPECT_EQ(l->diffuse.r, 0.5f) << "the view writes into the light";
	EXPECT_EQ(l->specular.b, 1.f);
	EXPECT_EQ(l->world, qv::TranslationMat4({1, 2, 3}));
	EXPECT_EQ(l->pssm_split.w, 4.f);
	EXPECT_EQ(l->priority, 3.f);
	// No script has set this member, so it still has its zero value, which is FPST_None.
	EXPECT_EQ(l->shadow_type, qv::FPST_None);

	// A light read from a list is a copy.
	expect({
	    {"list = qv.ForwardPipelineLightList({l, l, l}) e = list[1] e.radius = 9 "
	     "return list:size(), list[1].radius, e.radius, list[1] == list:at(0)",
	     "3, 2.0, 9.0, false"},
	    {"return qv.ForwardPipelineLightList({l, qv.ForwardPipelineFog()})",
	     "error: incorrect type for argument 1 to ForwardPipelineLightList constructor, expected "
	     "LuaTableOfForwardPipelineLight sequence"},
	});

	// Fog follows the same rules: it starts at zero, converts '50' to 50.0 and takes no Vec4 for
	// its color. It cannot be built from another fog, so passing one is a count error.
	expect({
	    {"f = qv.ForwardPipelineFog() return f.near, f.far, f.color.r, f.color.a", "0.0, 0.0, 0.0, 0.0"},
	    {"f.near, f.far, f.color = 1, '50', qv.Color.Red return f.near, f.far, f.color.r", "1.0, 50.0, 1.0"},
	    {"f.color = qv.Vec4(1, 0, 0, 1)",
	     "error: incorrect type for argument 1 to set member color of ForwardPipelineFog, expected Color color"},
	    {"f.far = 'far'", "error: incorrect type for argument 1 to set member far of ForwardPipelineFog, expected "
	                      "float far"},
	    {"return qv.ForwardPipelineFog(f)", "error: incorrect number of arguments to ForwardPipelineFog constructor"},
	});
}

// Each maker is called once with its three required arguments and once with all of them. The
// values in the full calls differ from the defaults, so an argument stored in the wrong field or
// dropped would show.
TEST_F(ForwardScripts, MakersFillTheirKindsFieldsWithTheDefaults) {
	// With three arguments the defaults; with all, every argument in its own field.
	expect({{"m = qv.TranslationMat4(qv.Vec3(1, 2, 3)) "
	         "point = qv.MakeForwardPipelinePointLight(m, qv.Color.Red, qv.Color.Green) "
	         "spot = qv.MakeForwardPipelineSpotLight(m, qv.Color.Red, qv.Color.Green) "
	         "linear = qv.MakeForwardPipelineLinearLight(m, qv.Color.Red, qv.Color.Green) "
	         "fpoint = qv.MakeForwardPipelinePointLight(m, qv.Color.Red, qv.Color.Green, 5, 6, qv.FPST_Map, 0.5) "
	         "fspot = qv.MakeForwardPipelineSpotLight(m, qv.Color.Red, qv.Color.Green, 5, 0.25, 0.75, 6, qv.FPST_Map, 0.5) "
	         "flinear = qv.MakeForwardPipelineLinearLight(m, qv.Color.Red, qv.Color.Green, qv.Vec4(1, 2, 3, 4), 6, "
	         "qv.FPST_Map, 0.5) "
	         "return point.type, spot.type, linear.type, linear.pssm_split.x, linear.pssm_split.w, point.pssm_split.w",
	         "1, 2, 3, 10.0, 500.0, 0.0"}});
	const uint32_t bias = 0x38D1B717; // the float nearest 0.0001
	// One row for each light made above. The radius of flinear stays 0 although its call was full,
	// because the linear maker has no radius parameter; its fourth argument is the split
	// distances. 0x3F000000 is the bit pattern of 0.5f, the bias passed in the full calls.
	struct Made {
		const char *name;
		float radius, priority;
		qv::ForwardPipelineShadowType shadow_type;
		uint32_t shadow_bias;
	} made[] = {{"point", 0, 0, qv::FPST_None, bias},      {"spot", 0, 0, qv::FPST_None, bias},
	            {"linear", 0, 0, qv::FPST_None, bias},     {"fpoint", 5, 6, qv::FPST_Map, 0x3F000000},
	            {"fspot", 5, 6, qv::FPST_Map, 0x3F000000}, {"flinear", 0, 6, qv::FPST_Map, 0x3F000000}};
	for (const Made &m : made) {
		SCOPED_TRACE(m.name);
		const qv::ForwardPipelineLight *l = light(m.name);
		// Stops the test here, since the lines below read through the pointer.
		ASSERT_NE(l, nullptr);
		EXPECT_EQ(l->world, qv::TranslationMat4({1, 2, 3}));
		EXPECT_EQ(l->diffuse, qv::Color::Red);
		EXPECT_EQ(l->specular, qv::Color::Green);
		EXPECT_EQ(l->radius, m.radius);
		EXPECT_EQ(l->priority, m.priority);
		EXPECT_EQ(l->shadow_type, m.shadow_type);
		// Comparing the bits demands the exact float, so a default that is one rounding step away
		// would fail.
		EXPECT_EQ(std::bit_cast<uint32_t>(l->shadow_bias), m.shadow_bias);
		// No maker was given these two distances, so they are the same for all six lights.
		EXPECT_EQ(l->shadow_near, 0.1f);
		EXPECT_EQ(l->shadow_far, 100.f);
	}
	EXPECT_EQ(std::bit_cast<uint32_t>(light("spot")->inner_angle), 0x3F32B8C3u);
	EXPECT_EQ(std::bit_cast<uint32_t>(light("spot")->outer_angle), 0x3F490FDBu);
	// The point maker has no angle parameters and must leave both at zero instead of giving them
	// the spot defaults.
	EXPECT_EQ(light("point")->inner_angle, 0.f);
	EXPECT_EQ(light("point")->outer_angle, 0.f);
	EXPECT_EQ(Floats(light("linear")->pssm_split), (std::vector<float>{10, 50, 100, 500}));
	EXPECT_EQ(light("fspot")->inner_angle, 0.25f);
	EXPECT_EQ(light("fspot")->outer_angle, 0.75f);
	EXPECT_EQ(Floats(light("flinear")->pssm_split), (std::vector<float>{1, 2, 3, 4}));

	// Three arguments are required; the point maker takes up to seven and the spot maker up to
	// nine. The calls here use two, eight and ten. The last two rows have a valid count and fail
	// on the type of a single argument, which the message gives by position.
	expect({
	    {"return qv.MakeForwardPipelinePointLight(m, qv.Color.Red)",
	     "error: incorrect number of arguments to function MakeForwardPipelinePointLight"},
	    {"return qv.MakeForwardPipelinePointLight(m, qv.Color.Red, qv.Color.Red, 1, 2, qv.FPST_None, 0.1, 0)",
	     "error: incorrect number of arguments to function MakeForwardPipelinePointLight"},
	    {"return qv.MakeForwardPipelineSpotLight(m, qv.Color.Red, qv.Color.Red, 1, 2, 3, 4, qv.FPST_None, 0.1, 0)",
	     "error: incorrect number of arguments to function MakeForwardPipelineSpotLight"},
	    {"return qv.MakeForwardPipelineLinearLight(m, qv.Vec4(1, 1, 1, 1), qv.Color.Red)",
	     "error: incorrect type for argument 2 to function MakeForwardPipelineLinearLight, expected Color diffuse"},
	    {"return qv.MakeForwardPipelineSpotLight(m, qv.Color.Red, qv.Color.Red, 1, 2, 3, 4, 1.5)",
	     "error: incorrect type for argument 8 to function MakeForwardPipelineSpotLight, expected "
	     "ForwardPipelineShadowType shadow_type"},
	});
}

// The linear light goes to slot 0 and the others follow by falling priority. The input order p, s,
// q has priority 1 before 2 and the linear light in the middle, so copying the input straight
// through would fail.
TEST_F(ForwardScripts, PreparedLightsFillTheSlotsByKindAndPriority) {
	expect({
	    {"m = qv.Mat4.Identity empty = qv.PrepareForwardPipelineLights({}) "
	     "p = qv.MakeForwardPipelinePointLight(m, qv.Color.Red, qv.Color.Red, 1, 1) "
	     "q = qv.MakeForwardPipelinePointLight(m, qv.Color.Blue, qv.Color.Blue, 1, 2) "
	     "s = qv.MakeForwardPipelineLinearLight(m, qv.Color.Green, qv.Color.Green) "
	     "from_table = qv.PrepareForwardPipelineLights({p, s, q}) "
	     "from_list = qv.PrepareForwardPipelineLights(qv.ForwardPipelineLightList({p, s, q})) "
	     "return from_list.lights, getmetatable(from_list).__name",
	     "nil, ForwardPipelineLights"},
	    {"return qv.PrepareForwardPipelineLights({p, 1})",
	     "error: incorrect type for argument 1 to function PrepareForwardPipelineLights, expected "
	     "ForwardPipelineLightList lights or LuaTableOfForwardPipelineLight TableOf_lights"},
	});
	// Scripts cannot read the slots, as from_list.lights is nil, so they are inspected from C++.
	auto lights = [&](const char *name) {
		return global<qv::ForwardPipelineLights>(name, gen_check_ForwardPipelineLights, gen_to_c_ForwardPipelineLights);
	};
	// All three must exist before the checks below dereference them.
	ASSERT_TRUE(lights("empty") && lights("from_table") && lights("from_list"));
	EXPECT_TRUE(IsZero(lights("empty"), sizeof(qv::ForwardPipelineLights))) << "no slot holds a light";
	// The table and the list go through different overloads and must fill the slots alike.
	for (const char *name : {"from_table", "from_list"}) {
		SCOPED_TRACE(name);
		const qv::ForwardPipelineLights &prepared = *lights(name);
		EXPECT_EQ(prepared.lights[0].type, qv::FPLT_Linear);
		EXPECT_EQ(prepared.lights[1].diffuse, qv::Color::Blue) << "higher priority first";
		EXPECT_EQ(prepared.lights[2].diffuse, qv::Color::Red);
		// Three lights went in, so slot 3 is unused. Type 0 marks that, as the makers give 1, 2
		// and 3.
		EXPECT_EQ(prepared.lights[3].type, qv::ForwardPipelineLightType(0));
	}
}

// The textures belong to the pipeline, not to its Lua box. Dropping the box releases nothing;
// DestroyForwardPipeline does.
TEST_F(ForwardScripts, PipelinesOwnTheirShadowMapsUntilDestroyed) {
	StartNoop();
	// Taken after the renderer has started, so that its own objects are part of the baseline and
	// the differences below come from the pipelines alone.
	const qv::kit::NoopObjects before = qv::kit::GetNoopObjects();
	expect({
	    {"fp = qv.CreateForwardPipeline() small = qv.CreateForwardPipeline(256, false) fp.x = 1 "
	     "return fp.x, fp.textures, getmetatable(fp).__name",
	     "nil, nil, ForwardPipeline"},
	    {"return qv.CreateForwardPipeline(1024, 1)", "error: incorrect type for argument 2 to function "
	                                                 "CreateForwardPipeline, expected bool spot_16bit_shadow_map"},
	    {"return qv.CreateForwardPipeline(1024.5)", "error: incorrect type for argument 1 to function "
	                                                "CreateForwardPipeline, expected int shadow_map_resolution"},
	});
	// fp was made without arguments and shows the defaults: 1024 and a 16-bit spot map. small
	// passed 256 and false, which selects D32.
	struct Expected {
		const char *name;
		int resolution;
		bgfx::TextureFormat::Enum spot_format;
	} expected[] = {{"fp", 1024, bgfx::TextureFormat::D16}, {"small", 256, bgfx::TextureFormat::D32}};
	for (const Expected &e : expected) {
		SCOPED_TRACE(e.name);
		const qv::ForwardPipeline *p = pipeline(e.name);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(p->shadow_map_resolution, e.resolution);
		const auto spot = qv::kit::GetTextureFacts(p->textures.at("spot_shadow_map"));
		// The facts are optional, and reading them through the arrow when empty would be
		// undefined, so the test stops here if the texture is unknown.
		ASSERT_TRUE(spot.has_value());
		EXPECT_EQ(spot->format, e.spot_format);
		EXPECT_EQ(spot->width, e.resolution);
		EXPECT_EQ(p->uniform_values.size(), size_t(qv::FPU_Count));
	}
	// Two pipelines with two shadow maps each make four textures.
	EXPECT_EQ(qv::kit::GetNoopObjects().textures, before.textures + 4);

	// A ForwardPipeline passes for a Pipeline, never the converse.
	lua_getglobal(lua.L, "fp");
	// The base class's check and conversion are called directly on the stack slot, as a function
	// taking a Pipeline would do.
	EXPECT_TRUE(gen_check_Pipeline(lua.L, -1));
	void *object = nullptr;
	gen_to_c_Pipeline(lua.L, -1, &object);
	// The cast gives the address of the Pipeline base, which need not equal that of the whole
	// object. A void pointer to the derived object would be wrong for code that expects the base.
	EXPECT_EQ(object, static_cast<qv::Pipeline *>(pipeline("fp")));
	lua_pop(lua.L, 1);
	// This object lives on the C++ stack, so its box must be NonOwning; otherwise collecting the
	// box would try to delete it.
	qv::Pipeline plain;
	gen_from_c_Pipeline(lua.L, &plain, qv::bind::NonOwning);
	lua_setglobal(lua.L, "plain");
	EXPECT_EQ(pipeline("plain"), nullptr);
	EXPECT_EQ(lua.run("qv.DestroyForwardPipeline(plain)"), "error: incorrect type for argument 1 to function "
	                                                         "DestroyForwardPipeline, expected ForwardPipeline pipeline");

	// Collecting a box keeps the maps; destroying the pipeline releases them, and the box stays a value.
	expect({{"small = nil collectgarbage() collectgarbage() qv.Frame() qv.Frame()", ""}});
	// The count is still four after two frames, enough time for a queued release to have taken
	// effect.
	EXPECT_EQ(qv::kit::GetNoopObjects().textures, before.textures + 4);
	// bgfx does not free a destroyed object at once but as frames are submitted, hence the two
	// Frame calls before counting.
	expect({{"qv.DestroyForwardPipeline(fp) qv.Frame() qv.Frame() return getmetatable(fp).__name", "ForwardPipeline"}});
	EXPECT_EQ(qv::kit::GetNoopObjects().textures, before.textures + 2);
	// Only fp was destroyed, so the two frame buffers and two textures of small remain above the
	// baseline.
	EXPECT_EQ(qv::kit::GetNoopObjects().frame_buffers, before.frame_buffers + 2);
	// The box and its object can still be read after the destruction, but the object no longer
	// lists any textures or uniform values.
	EXPECT_TRUE(pipeline("fp")->textures.empty());
	EXPECT_TRUE(pipeline("fp")->uniform_values.empty());
}

// The description is the engine's own: later loads of programs and scenes need it.
TEST_F(ForwardScripts, TheDescriptionIsOneObjectThatLoadsForwardPrograms) {
	StartNoop();
	// Passes the asset path in as a global, so that it need not be quoted inside a chunk.
	lua.set("core", QV_CORE_ASSETS);
	expect({
	    {"a, b = qv.GetForwardPipelineInfo(), qv.GetForwardPipelineInfo() return a.name, a == b", "forward, true"},
	    {"return qv.GetForwardPipelineInfo(1)", "error: incorrect number of arguments to function GetForwardPipelineInfo"},
	    // The engine's description is const: a script reads it and passes it on, but cannot change it.
	    {"a.name = 'x'", "error: cannot set member name of a read-only PipelineInfo"},
	    {"return qv.GetForwardPipelineInfo().name", "forward"},
	});
	// Equality in Lua does not show which object is behind a box. Comparing addresses proves that
	// both boxes refer to the engine's single description and not to copies.
	for (const char *name : {"a", "b"})
		EXPECT_EQ(global<qv::PipelineInfo>(name, gen_check_PipelineInfo, gen_to_c_PipelineInfo),
		          &qv::GetForwardPipelineInfo());
	// The program is loaded with a as its description, and then both boxes are dropped and
	// collected. The checks below thus run when no script refers to the description any more.
	expect({{"qv.AddAssetsFolder(core) res = qv.PipelineResources() "
	         "ref = qv.LoadPipelineProgramRefFromAssets('core/shader/pbr.json', res, a) prg = res:GetProgram(ref) "
	         "a, b = nil, nil collectgarbage() collectgarbage()",
	         ""}});
	const qv::PipelineProgram *prg = global<qv::PipelineProgram>("prg", gen_check_PipelineProgram, gen_to_c_PipelineProgram);
	ASSERT_NE(prg, nullptr);
	EXPECT_EQ(prg->pipeline.name, "forward");
	EXPECT_EQ(prg->pipeline.configs.size(), qv::GetForwardPipelineInfo().configs.size());
	// Fails only if both lists are empty; either one with entries is enough.
	EXPECT_FALSE(prg->features.empty() && prg->vec4_uniforms.empty()) << "the description was read";
	EXPECT_EQ(qv::GetForwardPipelineInfo().name, "forward") << "collecting the boxes left the description alone";
	// Comes last because prg was obtained from res and is read up to this point. Removing the
	// folder undoes the AddAssetsFolder above.
	expect({{"res = nil collectgarbage() qv.RemoveAssetsFolder(core)", ""}});
}

} // namespace
