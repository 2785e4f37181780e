// Materials, material lists, render states and sort keys as scripts reach them, on the render fixture's Noop kit;
// what no script function reads is read from the boxes' objects.
#include "engine/render/kit_matrix.h"
#include "engine/render/material.h"
#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "render_scripts.h"

#include <string>
#include <vector>

namespace {

// Checks the script functions for materials, material lists, render states and sort keys by
// running Lua chunks and comparing their results or error text. Chunks share one Lua state within
// a test, so a global made by one is used by later ones and by the fixture's lookups, which makes
// their order matter. Those lookups give the C++ tests the object inside a named box, where
// program, variant, flags and packed state can be compared directly. The constant below is the
// packed state expected of an untouched material, and the reference that changed states are
// measured against.
constexpr uint64_t DefaultState = 0x010000500000001F;

// Adds typed lookups of script globals to the render fixture. Each passes the generated check and
// conversion of its class, so a global of another class gives null rather than a wrongly cast
// pointer. The pointer is to the box's own object: look it up again after a chunk reassigns the
// global, as the old box may then be collected.
struct MaterialScripts : RenderScripts {
	void SetUp() override {
		RenderScripts::SetUp();
		// The base setup has to run first, and the kit has to be up before any chunk, because bgfx
		// creates textures and uniforms only once it is initialised.
		StartNoop();
		lua.set("shaders", QV_RENDER_TEST_SHADERS);
	}
	qv::Material *material(const char *name) { return global<qv::Material>(name, gen_check_Material, gen_to_c_Material); }
	qv::RenderState *state(const char *name) {
		return global<qv::RenderState>(name, gen_check_RenderState, gen_to_c_RenderState);
	}
	qv::PipelineResources *store(const char *name) {
		return global<qv::PipelineResources>(name, gen_check_PipelineResources, gen_to_c_PipelineResources);
	}
	// Gives an empty vector when the box is no material or has no value of that name, so a missing
	// entry shows as a failed comparison instead of a null access or an exception from at().
	std::vector<float> value(const char *box, const char *name) {
		const qv::Material *m = material(box);
		return m && m->values.contains(name) ? m->values.at(name).value : std::vector<float>{};
	}
};

// Ten results come from the first chunk because GetMaterialWriteRGBA alone returns four booleans.
// The chunk reading m.program and rs.state shows that unbound fields read as nil without an error,
// which is why the rest of the test goes through the C++ object. RenderState has a class table but
// cannot be called, so scripts get one from ComputeRenderState.
TEST_F(MaterialScripts, TheConstructorMakesTheDefaultMaterialOpaqueAndCollectable) {
	expect({
	    {"m = qv.Material() return #qv.GetMaterialValues(m), #qv.GetMaterialTextures(m), qv.GetMaterialFaceCulling(m), "
	     "qv.GetMaterialDepthTest(m), qv.GetMaterialBlendMode(m), qv.GetMaterialWriteZ(m), qv.GetMaterialWriteRGBA(m)",
	     "0, 0, 1, 0, 5, true, true, true, true, true"},
	    {"return qv.GetMaterialNormalMapInWorldSpace(m), qv.GetMaterialDiffuseUsesUV1(m), "
	     "qv.GetMaterialSpecularUsesUV1(m), qv.GetMaterialAmbientUsesUV1(m), qv.GetMaterialSkinning(m), "
	     "qv.GetMaterialAlphaCut(m)",
	     "false, false, false, false, false, false"},
	    {"return qv.Material(1)", "error: incorrect number of arguments to Material constructor"},
	    {"rs = qv.ComputeRenderState(qv.BM_Opaque) return m.program, m.values, rs.state, rs[1], "
	     "getmetatable(m).__gc ~= nil, getmetatable(rs).__gc ~= nil",
	     "nil, nil, nil, nil, true, true"},
	    {"return qv.RenderState()", "error: attempt to call a table value (field 'RenderState')"},
	});
	const qv::Material *m = material("m");
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->program, qv::InvalidPipelineProgramRef);
	// The sentinel is pinned field by field as well: equality alone would still hold if the
	// constant itself changed, for example to index 0.
	EXPECT_EQ(m->program.ref.idx, 0xFFFFFFFFu);
	EXPECT_EQ(m->program.ref.gen, 0xFFFFFFFFu);
	EXPECT_EQ(m->variant, 0);
	EXPECT_EQ(m->flags, 0);
	EXPECT_EQ(m->state.state, DefaultState);
	EXPECT_EQ(m->state.rgba, 0u);
}

// Accepted calls have one, three or five arguments: a program, then up to two pairs of name and
// Vec4. The list of names comes back sorted, as zeta is passed before alpha but listed after it,
// so the stored values are checked by name further down.
TEST_F(MaterialScripts, CreateMaterialHasOneFormPerCount) {
	expect({
	    {"res = qv.PipelineResources() p = res:AddProgram('p', res:GetProgram(qv.InvalidPipelineProgramRef)) "
	     "one = qv.CreateMaterial(p) return #qv.GetMaterialValues(one), qv.GetMaterialBlendMode(one)",
	     "0, 5"},
	    {"three = qv.CreateMaterial(p, 'u', qv.Vec4(1, 2, 3, 4)) return qv.GetMaterialValues(three)[1]", "u"},
	    {"five = qv.CreateMaterial(p, 'zeta', qv.Vec4(1, 2, 3, 4), 'alpha', qv.Vec4(5, 6, 7, 8)) "
	     "local l = qv.GetMaterialValues(five) return #l, l[1], l[2]",
	     "2, alpha, zeta"},
	    {"return qv.CreateMaterial(1)",
	     "error: incorrect type for argument 1 to function CreateMaterial, expected PipelineProgramRef prg"},
	    {"return qv.CreateMaterial(p, 'u', qv.Vec3(1, 2, 3))",
	     "error: incorrect type for argument 3 to function CreateMaterial, expected Vec4 value"},
	});
	// These calls have zero, two, four and six arguments, the counts around the accepted ones. A
	// name without its value is thus refused by count, before types matter.
	for (const char *call : {"qv.CreateMaterial()", "qv.CreateMaterial(p, 'u')",
	                         "qv.CreateMaterial(p, 'u', qv.Vec4(), 'v')",
	                         "qv.CreateMaterial(p, 'u', qv.Vec4(), 'v', qv.Vec4(), 'w')"})
		EXPECT_EQ(lua.run(std::string("return ") + call), "error: incorrect number of arguments to function CreateMaterial")
		    << call;
	// Looks the program up by name in the store behind the script's res, giving a reference
	// obtained independently of p to compare the three materials with.
	const qv::PipelineProgramRef p = store("res")->programs.Has("p");
	for (const char *name : {"one", "three", "five"}) {
		ASSERT_NE(material(name), nullptr) << name;
		EXPECT_EQ(material(name)->program, p) << name;
		EXPECT_EQ(material(name)->state.state, DefaultState) << name;
	}
	EXPECT_EQ(value("three", "u"), (std::vector<float>{1, 2, 3, 4}));
	EXPECT_EQ(value("five", "zeta"), (std::vector<float>{1, 2, 3, 4}));
	EXPECT_EQ(value("five", "alpha"), (std::vector<float>{5, 6, 7, 8}));
}

// Each accepted value type is stored with a uniform type and a flat float array. Scalars and short
// vectors are padded with zeros to four floats, so Vec2(1, 2) becomes 1, 2, 0, 0, and the string
// '2.5' is taken as a number.
TEST_F(MaterialScripts, SetMaterialValueTakesTheFormOfTheValue) {
	// Flattens a converted kit matrix into a vector, so the expected floats have the element order
	// and count of to_bgfx rather than those of the engine's matrix.
	const auto floats = [](const auto &kit) { return std::vector<float>(kit.begin(), kit.end()); };
	const qv::Mat4 m4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
	const qv::Mat44 m44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	const struct {
		const char *value;
		bgfx::UniformType::Enum type;
		std::vector<float> stored;
	} cases[] = {
	    {"1", bgfx::UniformType::Vec4, {1, 0, 0, 0}},
	    {"'2.5'", bgfx::UniformType::Vec4, {2.5f, 0, 0, 0}},
	    {"qv.Vec2(1, 2)", bgfx::UniformType::Vec4, {1, 2, 0, 0}},
	    {"qv.Vec3(1, 2, 3)", bgfx::UniformType::Vec4, {1, 2, 3, 0}},
	    {"qv.Vec4(1, 2, 3, 4)", bgfx::UniformType::Vec4, {1, 2, 3, 4}},
	    {"qv.Mat3(qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12))", bgfx::UniformType::Mat3, floats(qv::to_bgfx(qv::Mat3(m4)))},
	    {"qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)", bgfx::UniformType::Mat4, floats(qv::to_bgfx(m4))},
	    {"qv.Mat44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)", bgfx::UniformType::Mat4, floats(qv::to_bgfx(m44))},
	};
	ASSERT_EQ(lua.run("m = qv.Material()"), "");
	int n = 0; // a name per case: an existing entry keeps its type
	for (const auto &c : cases) {
		const std::string name = "u" + std::to_string(n++);
		ASSERT_EQ(lua.run("qv.SetMaterialValue(m, '" + name + "', " + c.value + ")"), "") << c.value;
		// Looked up afresh on each pass, since the chunk just run added an entry; at() throws when
		// the call stored nothing, which also fails the test.
		const qv::Material::Value &v = material("m")->values.at(name);
		EXPECT_EQ(v.type, c.type) << c.value;
		EXPECT_EQ(v.value, c.stored) << c.value;
	}
	// The name list is a snapshot: l keeps the 8 names of the table above after 'later' is added,
	// while a new call gives 9. The repeated parts of the type errors come from the seven
	// overloads, each contributing its own parameter.
	expect({
	    {"l = qv.GetMaterialValues(m) qv.SetMaterialValue(m, 'later', 1) return #l, #qv.GetMaterialValues(m)", "8, 9"},
	    {"qv.SetMaterialValue(m, 'c', qv.Color())",
	     "error: incorrect type for argument 3 to function SetMaterialValue, expected float v, Vec2 v, Vec3 v, Vec4 v, "
	     "Mat3 m, Mat4 m or Mat44 m"},
	    {"qv.SetMaterialValue(m, {}, 1)",
	     "error: incorrect type for argument 2 to function SetMaterialValue, expected const_char_ptr name, "
	     "const_char_ptr name, const_char_ptr name, const_char_ptr name, const_char_ptr name, const_char_ptr name or "
	     "const_char_ptr name"},
	    {"qv.SetMaterialValue(qv.ComputeRenderState(0), 'u', 1)",
	     "error: incorrect type for argument 1 to function SetMaterialValue, expected Material mat, Material mat, "
	     "Material mat, Material mat, Material mat, Material mat or Material mat"},
	});
	EXPECT_EQ(material("m")->values.size(), 9u) << "a refused call adds nothing";
}

// SetMaterialTexture creates the entry, while SetMaterialTextureRef changes one that exists and
// does nothing for an unknown name. Setting an invalid reference keeps the entry, so the count
// stays 1. The stage must be an integer: 1.0 is refused although its value is whole.
TEST_F(MaterialScripts, TexturesAreSetByNameAndReplacedOnlyWhereTheyAre) {
	expect({
	    {"res = qv.PipelineResources() r = res:AddTexture('t', qv.CreateTexture(1, 1, 't', 0)) m = qv.Material() "
	     "return qv.GetMaterialTexture(m, 'none') == qv.InvalidTextureRef",
	     "true"},
	    {"qv.SetMaterialTextureRef(m, 'none', r) return #qv.GetMaterialTextures(m)", "0"},
	    {"qv.SetMaterialTexture(m, 'none', r, 3) local l = qv.GetMaterialTextures(m) "
	     "return #l, l[1], qv.GetMaterialTexture(m, 'none') == r",
	     "1, none, true"},
	    {"qv.SetMaterialTextureRef(m, 'none', qv.InvalidTextureRef) "
	     "return qv.GetMaterialTexture(m, 'none') == qv.InvalidTextureRef, #qv.GetMaterialTextures(m)",
	     "true, 1"},
	    {"qv.SetMaterialTexture(m, 'x', r, 1.0)",
	     "error: incorrect type for argument 4 to function SetMaterialTexture, expected uint8_t stage"},
	    {"qv.SetMaterialTextureRef(m, 'none', res:GetTexture(r))",
	     "error: incorrect type for argument 3 to function SetMaterialTextureRef, expected TextureRef texture"},
	});
	// Read after the reference was replaced by the invalid one, so stage 3 and a valid uniform
	// show that the replacement left the rest of the entry as it was.
	const qv::Material::Texture &t = material("m")->textures.at("none");
	EXPECT_EQ(t.channel, 3);
	EXPECT_TRUE(bgfx::isValid(t.uniform));
}

TEST_F(MaterialScripts, SettersChangeTheirMaterialAlone) {
	// Both materials exist before any setter runs, so state shared between them would show up in
	// other at the end.
	ASSERT_EQ(lua.run("m = qv.Material() other = qv.Material()"), "");
	// The rows run in order on the same m, each reading back what it has just set. Blend mode 9 is
	// no known mode and reads back as 5, the opaque one.
	const qv_test::Case cases[] = {
	    {"qv.SetMaterialFaceCulling(m, qv.FC_CounterClockwise) return qv.GetMaterialFaceCulling(m)", "2"},
	    {"qv.SetMaterialFaceCulling(m, qv.FC_Disabled) return qv.GetMaterialFaceCulling(m)", "0"},
	    {"qv.SetMaterialDepthTest(m, qv.DT_Always) return qv.GetMaterialDepthTest(m)", "7"},
	    {"qv.SetMaterialDepthTest(m, qv.DT_Disabled) return qv.GetMaterialDepthTest(m)", "8"},
	    {"qv.SetMaterialBlendMode(m, qv.BM_Alpha) return qv.GetMaterialBlendMode(m)", "1"},
	    {"qv.SetMaterialBlendMode(m, 9) return qv.GetMaterialBlendMode(m)", "5"},
	    {"qv.SetMaterialBlendMode(m, qv.BM_Additive) return qv.GetMaterialBlendMode(m)", "0"},
	    {"qv.SetMaterialWriteRGBA(m, false, true, false, true) return qv.GetMaterialWriteRGBA(m)",
	     "false, true, false, true"},
	    {"qv.SetMaterialWriteZ(m, false) return qv.GetMaterialWriteZ(m)", "false"},
	    {"qv.SetMaterialWriteZ(m, 1)",
	     "error: incorrect type for argument 2 to function SetMaterialWriteZ, expected bool enable"},
	    {"qv.SetMaterialFaceCulling(m, 1.0)",
	     "error: incorrect type for argument 2 to function SetMaterialFaceCulling, expected FaceCulling culling"},
	    {"qv.SetMaterialWriteRGBA(m, true, true, true)",
	     "error: incorrect number of arguments to function SetMaterialWriteRGBA"},
	};
	for (const qv_test::Case &c : cases)
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;

	// Each flag has a bit of its own. The loop compares the whole flags field, not just the bit,
	// so a setter that touched a neighbouring flag would fail.
	const struct {
		const char *name;
		uint8_t bit;
	} flags[] = {{"Skinning", 0x01},        {"DiffuseUsesUV1", 0x02},         {"SpecularUsesUV1", 0x04},
	             {"AmbientUsesUV1", 0x08}, {"NormalMapInWorldSpace", 0x10}, {"AlphaCut", 0x20}};
	for (const auto &f : flags) {
		const std::string set = std::string("qv.SetMaterial") + f.name, get = std::string("qv.GetMaterial") + f.name;
		// A new material per flag keeps the expected field at exactly one bit, and at 0 again once
		// the flag is cleared.
		EXPECT_EQ(lua.run("f = qv.Material() " + set + "(f, true) return " + get + "(f)"), "true") << f.name;
		EXPECT_EQ(material("f")->flags, f.bit) << f.name;
		EXPECT_EQ(lua.run(set + "(f, false) return " + get + "(f)"), "false") << f.name;
		EXPECT_EQ(material("f")->flags, 0) << f.name;
		// Lua counts 0 as true in conditions, so taking it for a boolean would turn the flag on;
		// the binding refuses it instead.
		EXPECT_EQ(lua.run(set + "(f, 0)"),
		          "error: incorrect type for argument 2 to function SetMaterial" + std::string(f.name) +
		              ", expected bool enable")
		    << f.name;
	}
	const qv::Material *other = material("other");
	EXPECT_EQ(other->state.state, DefaultState);
	EXPECT_EQ(other->flags, 0);
	// Guards the checks on other: they would prove little if the setters had left m itself at the
	// default state.
	EXPECT_NE(material("m")->state.state, DefaultState);
}

// A box can refer to a material that C++ owns. Script setters must then write to that very object
// and not to a copy, which is checked by reading host directly.
TEST_F(MaterialScripts, AMaterialArgumentIsTheBoxsOwnMaterial) {
	qv::Material host;
	gen_from_c_Material(lua.L, &host, qv::bind::NonOwning);
	lua_setglobal(lua.L, "view");
	expect({{"qv.SetMaterialBlendMode(view, qv.BM_Alpha) qv.SetMaterialValue(view, 'u', 2) "
	         "return qv.GetMaterialBlendMode(view)",
	         "1"}});
	EXPECT_EQ(qv::GetMaterialBlendMode(host), qv::BM_Alpha);
	ASSERT_TRUE(host.values.contains("u"));
	EXPECT_EQ(host.values.at("u").value, (std::vector<float>{2, 0, 0, 0}));
	// The global is dropped while host is still alive, because the Lua state belongs to the
	// fixture and outlives this function's locals. A box left behind would point to a dead object.
	ASSERT_EQ(lua.run("view = nil collectgarbage() collectgarbage()"), "");
	EXPECT_EQ(host.values.size(), 1u) << "collecting a view frees nothing of its material";
	// The box never owned the material, so its cleanup falls to the test.
	qv::Destroy(host);
}

// An integer as second argument selects the form with depth test, culling, write_z and the four
// colour writes; a boolean selects the short form, where it is write_z itself and the colour
// writes follow.
TEST_F(MaterialScripts, ComputeRenderStateChoosesItsFormByTheSecondArgument) {
	// Comparing rows shows where each argument lands. Turning write_r off changes the last digit
	// from F to E. In the row with true, false, true, true, false, red and alpha are off, which
	// leaves 6, while depth and culling keep their defaults. DT_Always turns the digit before it
	// from 1 to 8, and write_z off turns the 5 of the upper half into 1.
	const struct {
		const char *args;
		uint64_t state;
	} cases[] = {
	    {"qv.BM_Opaque", DefaultState},
	    {"qv.BM_Alpha, true, true, true, true, true", 0x010000500656501F},
	    {"qv.BM_Alpha, false", 0x010000100656501F},
	    {"qv.BM_Alpha, qv.DT_Always", 0x010000500656508F},
	    {"qv.BM_Additive, qv.DT_Less, qv.FC_CounterClockwise", 0x010000600222201F},
	    {"qv.BM_Opaque, qv.DT_Disabled, qv.FC_Disabled, false, false, false, false, false", 0x0100000000000000},
	    {"qv.BM_Alpha, qv.DT_Less, qv.FC_Clockwise, true, false", 0x010000500656501E},
	    {"qv.BM_Alpha, true, false, true, true, false", 0x0100005006565016},
	    {"9", DefaultState},
	};
	for (const auto &c : cases) {
		ASSERT_EQ(lua.run(std::string("rs = qv.ComputeRenderState(") + c.args + ")"), "") << c.args;
		ASSERT_NE(state("rs"), nullptr) << c.args;
		EXPECT_EQ(state("rs")->state, c.state) << c.args;
		EXPECT_EQ(state("rs")->rgba, 0u) << c.args;
	}
	// Once the second argument has picked a form, later errors name that form's parameter only: a
	// wrong fourth argument is write_z in the long form, a wrong third one write_r in the short
	// form. The value 2.0 fits neither form, so both are listed. Two states of equal content still
	// compare unequal, since == compares boxes.
	expect({
	    {"qv.ComputeRenderState(qv.BM_Alpha, 2.0)",
	     "error: incorrect type for argument 2 to function ComputeRenderState, expected DepthTest depth_test or bool write_z"},
	    {"qv.ComputeRenderState(qv.BM_Alpha, qv.DT_Less, qv.FC_Disabled, 1)",
	     "error: incorrect type for argument 4 to function ComputeRenderState, expected bool write_z"},
	    {"qv.ComputeRenderState(qv.BM_Alpha, true, 1)",
	     "error: incorrect type for argument 3 to function ComputeRenderState, expected bool write_r"},
	    {"qv.ComputeRenderState(true)",
	     "error: incorrect type for argument 1 to function ComputeRenderState, expected BlendMode blend"},
	    {"qv.ComputeRenderState()", "error: incorrect number of arguments to function ComputeRenderState"},
	    {"qv.ComputeRenderState(1, 0, 0, true, true, true, true, true, true)",
	     "error: incorrect number of arguments to function ComputeRenderState"},
	    {"a = qv.ComputeRenderState(1) b = qv.ComputeRenderState(1) return a == b, a == a", "false, true"},
	});
}

// The expected keys follow (depth + 100) * 1000 with a floor of 0: -99.5 gives 500, 0 gives
// 100000, and -250 would be negative and gives 0. From a world position the depth is z in view
// space, so z 5 gives 105000, and a model matrix moving it by 2 gives 107000.
TEST_F(MaterialScripts, SortKeysAreIntegersFromTheViewDepth) {
	expect({
	    {"local r = {} for _, d in ipairs({-100, -250, 0, 1, -99.5}) do r[#r + 1] = qv.ComputeSortKey(d) end "
	     "return math.type(r[5]), table.unpack(r)",
	     "integer, 0, 0, 100000, 101000, 500"},
	    {"return qv.ComputeSortKey('2')", "102000"},
	    {"return qv.ComputeSortKeyFromWorld(qv.Vec3(0, 0, 5), qv.Mat4.Identity), "
	     "qv.ComputeSortKeyFromWorld(qv.Vec3(0, 0, 5), qv.Mat4.Identity, qv.TranslationMat4(qv.Vec3(0, 0, 2)))",
	     "105000, 107000"},
	    {"return qv.ComputeSortKeyFromWorld(qv.Vec3(0, 0, 5), qv.Mat44())",
	     "error: incorrect type for argument 2 to function ComputeSortKeyFromWorld, expected Mat4 view"},
	    {"return qv.ComputeSortKeyFromWorld(qv.Vec3(0, 0, 5))",
	     "error: incorrect number of arguments to function ComputeSortKeyFromWorld"},
	});
}

// Covers a material without a program first, then two sharing one program: m with a diffuse map
// and bare without. The missing values differ accordingly: m gains only uSpecularColor, bare gains
// uDiffuseColor too.
TEST_F(MaterialScripts, ProgramFunctionsFollowTheMaterialsProgram) {
	qv::PipelineInfo pipeline{"test", {{}, {}}};
	gen_from_c_PipelineInfo(lua.L, &pipeline, qv::bind::NonOwning);
	lua_setglobal(lua.L, "pipeline");
	ASSERT_EQ(lua.run("res = qv.PipelineResources() m = qv.Material()"), "");
	// Set from C++, as no script function reaches the variant. Any value other than the 0 of a new
	// material would do: it makes a silent reset visible.
	material("m")->variant = 3;
	expect({{"qv.UpdateMaterialPipelineProgramVariant(m, res) qv.CreateMissingMaterialProgramValuesFromFile(m, res) "
	         "qv.CreateMissingMaterialProgramValuesFromAssets(m, res) return #qv.GetMaterialValues(m)",
	         "0"}});
	EXPECT_EQ(material("m")->variant, 3) << "no valid program: the variant stays";

	// The order in the first chunk matters: the program and texture are set before the variant is
	// updated, since the variant depends on which textures the material has.
	expect({
	    {"p = qv.LoadPipelineProgramRefFromFile(shaders .. '/fx/flat.json', res, pipeline) "
	     "qv.SetMaterialProgram(m, p) t = res:AddTexture('d', qv.CreateTexture(1, 1, 'd', 0)) "
	     "qv.SetMaterialTexture(m, 'uDiffuseMap', t, 0) qv.UpdateMaterialPipelineProgramVariant(m, res) "
	     "qv.CreateMissingMaterialProgramValuesFromFile(m, res) local l = qv.GetMaterialValues(m) return #l, l[1]",
	     "1, uSpecularColor"},
	    {"bare = qv.CreateMaterial(p) qv.CreateMissingMaterialProgramValuesFromAssets(bare, res) "
	     "qv.UpdateMaterialPipelineProgramVariant(bare, res) local l = qv.GetMaterialValues(bare) return #l, l[1], l[2]",
	     "2, uDiffuseColor, uSpecularColor"},
	    {"qv.UpdateMaterialPipelineProgramVariant(m, pipeline)",
	     "error: incorrect type for argument 2 to function UpdateMaterialPipelineProgramVariant, expected "
	     "PipelineResources resources"},
	});
	EXPECT_EQ(material("m")->variant, 1) << "the diffuse map, the program's first feature";
	EXPECT_EQ(material("bare")->variant, 0);
	// No chunk passes these numbers, so they show that the missing entries were filled with real
	// values and not just created by name.
	EXPECT_EQ(value("m", "uSpecularColor"), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.25f}));
	EXPECT_EQ(value("bare", "uDiffuseColor"), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.1f}));
}

// Elements are copied on the way in and on the way out. Reading l[2] gives a new box each time, so
// changing e does nothing to the list until it is assigned back, and after l[1] = e further
// changes to e stay outside again. Brackets count from 1 and at() from 0. Assigning to l[3] of a
// list of two is refused; push_back is what makes it grow.
TEST_F(MaterialScripts, MaterialListsHoldCopies) {
	expect({
	    {"a = qv.Material() b = qv.CreateMaterial(qv.InvalidPipelineProgramRef, 'u', qv.Vec4(1, 2, 3, 4)) "
	     "l = qv.MaterialList({a, b}) return #l, l[1] == l:at(0), rawequal(l[1], l[1])",
	     "2, false, false"},
	    {"e = l[2] qv.SetMaterialBlendMode(e, qv.BM_Alpha) "
	     "return qv.GetMaterialBlendMode(l[2]), qv.GetMaterialBlendMode(e), #qv.GetMaterialValues(l:at(1))",
	     "5, 1, 1"},
	    {"l[1] = e qv.SetMaterialBlendMode(e, qv.BM_Screen) return qv.GetMaterialBlendMode(l[1])", "1"},
	    {"l[3] = a", "error: invalid assignation"},
	    {"l[1] = 1", "error: invalid type in assignation, expected qv::Material"},
	    {"return qv.MaterialList({1})",
	     "error: incorrect type for argument 1 to MaterialList constructor, expected LuaTableOfMaterial sequence"},
	    {"l:push_back(a) return l:size(), #qv.MaterialList()", "3, 0"},
	});
	EXPECT_EQ(qv::GetMaterialBlendMode(*material("a")), qv::BM_Opaque) << "the list took a copy";
}

} // namespace
