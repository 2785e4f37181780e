// The material JSON object and the binary material record: names of the state enums, what each form keeps,
// the kit uniforms the readers make, and damaged input.
#include "engine/render/render_fixture.h"

#include "engine/render/material_file.h"
#include "engine/render/material_names.h"
#include "support/material_record.h"

namespace {

bgfx::UniformInfo InfoOf(bgfx::UniformHandle uniform) {
	bgfx::UniformInfo info = {};
	bgfx::getUniformInfo(uniform, info);
	return info;
}

// The reader makes kit uniforms for the entries once the renderer has started, so the caller has
// to pass the result to qv::Destroy. Forgetting it shows in the live uniform counts compared by
// the tests.
qv::Material ReadJson(const qv::json &j, MaterialNames &names, bool silent = false) {
	qv::Material material;
	qv::ReadMaterial(j, material, names, silent);
	return material;
}

qv::Material ReadRecord(const qv_test::Bytes &bytes, MaterialNames &names) {
	const qv::Data data(bytes.data(), bytes.size());
	qv::Material material;
	qv::ReadMaterial(qv::g_data_reader, qv::DataReadHandle(data), material, names);
	return material;
}

// Returns a copy of the written bytes, because data and its buffer go away at the end of the
// function.
qv_test::Bytes WriteRecord(const qv::Material &material, const qv::PipelineResources &resources) {
	qv::Data data;
	EXPECT_TRUE(qv::SaveMaterial(material, qv::g_data_writer, qv::DataWriteHandle(data), resources));
	return {data.GetData(), data.GetData() + data.GetSize()};
}

TEST(MaterialJsonNames, EnumsAndUniformTypesMapUnknownsToTheFirstRow) {
	// The numbers are written out instead of the enum names, so that renumbering an enum or
	// reordering a table fails here. Row 0 of each table is also what unknown input turns into.
	const struct {
		int value;
		const char *text;
	} culling[] = {{0, "disabled"}, {1, "cw"}, {2, "ccw"}},
	  depth[] = {{0, "less"},    {1, "leq"},   {2, "eq"},     {3, "geq"},     {4, "greater"},
	             {5, "neq"},     {6, "never"}, {7, "always"}, {8, "disabled"}},
	  blend[] = {{0, "add"},    {1, "alpha"},  {2, "darken"},     {3, "lighten"},           {4, "multiply"},
	             {5, "opaque"}, {6, "screen"}, {7, "linearburn"}, {8, "alphaRGB_addAlpha"}, {9, "undefined"}},
	  uniform[] = {{0, "sampler"}, {1, "end"}, {2, "vec4"}, {3, "mat3"}, {4, "mat4"}};
	for (const auto &c : culling) {
		EXPECT_EQ(qv::json(qv::FaceCulling(c.value)), c.text);
		EXPECT_EQ(qv::json(c.text).get<qv::FaceCulling>(), c.value);
	}
	for (const auto &c : depth) {
		EXPECT_EQ(qv::json(qv::DepthTest(c.value)), c.text);
		EXPECT_EQ(qv::json(c.text).get<qv::DepthTest>(), c.value);
	}
	for (const auto &c : blend) {
		EXPECT_EQ(qv::json(qv::BlendMode(c.value)), c.text);
		EXPECT_EQ(qv::json(c.text).get<qv::BlendMode>(), c.value);
	}
	for (const auto &c : uniform) {
		EXPECT_EQ(qv::json(bgfx::UniformType::Enum(c.value)), c.text);
		EXPECT_EQ(qv::json(c.text).get<bgfx::UniformType::Enum>(), c.value);
	}
	// Texts and values outside the tables, and JSON that is no text.
	for (const qv::json &j : {qv::json("Opaque"), qv::json(""), qv::json(5), qv::json(nullptr)}) {
		// These conversions do not throw, not even for a number or null: they fall back to the
		// first row. The names are matched with their case, so "Opaque" is not "opaque".
		EXPECT_EQ(j.get<qv::FaceCulling>(), qv::FC_Disabled) << j;
		EXPECT_EQ(j.get<qv::DepthTest>(), qv::DT_Less) << j;
		EXPECT_EQ(j.get<qv::BlendMode>(), qv::BM_Additive) << j;
		EXPECT_EQ(j.get<bgfx::UniformType::Enum>(), bgfx::UniformType::Sampler) << j;
	}
	// 10 is one past the last blend mode and -1 lies before the first depth test, so both ends of
	// the tables are covered.
	EXPECT_EQ(qv::json(qv::BlendMode(10)), "add");
	EXPECT_EQ(qv::json(qv::DepthTest(-1)), "less");
	EXPECT_EQ(qv::json(bgfx::UniformType::Count), "sampler");
}

TEST(MaterialJsonNames, GetOptionalTakesTheKeyOnlyWithItsJsonType) {
	// "test" has the right JSON type with an unknown text, "number" the wrong type for an enum and
	// for a boolean alike. The two cases end differently: the first gives row 0 of the table, the
	// second the fallback.
	const qv::json j = {{"culling", "ccw"}, {"test", "nope"}, {"on", false}, {"number", 1}};
	EXPECT_EQ(qv::GetOptional(j, "culling", qv::FC_Disabled), qv::FC_CounterClockwise);
	EXPECT_EQ(qv::GetOptional(j, "test", qv::DT_Always), qv::DT_Less); // a text outside the table
	EXPECT_EQ(qv::GetOptional(j, "absent", qv::BM_Screen), qv::BM_Screen);
	EXPECT_EQ(qv::GetOptional(j, "number", qv::BM_Screen), qv::BM_Screen);
	EXPECT_FALSE(qv::GetOptional(j, "on", true));
	EXPECT_TRUE(qv::GetOptional(j, "number", true));
	// An array has no keys, so it is treated like an object without the key and gives the
	// fallback.
	EXPECT_TRUE(qv::GetOptional(qv::json::array(), "on", true));
}

TEST(MaterialJson, ADefaultMaterialWritesExactlyTenKeys) {
	qv::PipelineResources resources;
	qv::json out;
	// Empty "values" and "textures" are left out altogether, while an empty "flags" list and an
	// empty program name are written.
	EXPECT_TRUE(qv::SaveMaterial(qv::Material{}, out, resources));
	EXPECT_EQ(out, qv::json::parse(R"({"blend_mode": "opaque", "depth_test": "less", "face_culling": "cw",
		"flags": [], "program": "", "write_a": true, "write_b": true, "write_g": true, "write_r": true,
		"write_z": true})"));
}

class MaterialFileTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		StartNoop();
		program = resources.programs.Add("core/shader/pbr", qv::PipelineProgram{});
		wall = resources.textures.Add("pictures/wall.png", qv::Texture{});
		// Added and destroyed at once, so that gone is a reference to a texture that no longer
		// exists. Both writers have to store its entry without a name.
		const qv::TextureRef gone = resources.textures.Add("pictures/gone.png", qv::Texture{});
		resources.textures.Destroy(gone);

		// A value of every type, textures named and not, every state field and flag bit.
		source = qv::CreateMaterial(program, "uColor", qv::Vec4(1, 0.5f, 0.25f, 1));
		qv::SetMaterialValue(source, "uNormal", qv::Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
		qv::SetMaterialValue(source, "uWorld", qv::Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
		// Filled in directly to get an array uniform: 3 matrices of 16 floats make the 48 values.
		// Its uniform handle is invalid, so this entry holds no kit uniform.
		qv::Material::Value &bones = source.values["uBones"];
		bones = {bgfx::UniformType::Mat4, std::vector<float>(48, 2.f), 3, BGFX_INVALID_HANDLE};
		qv::SetMaterialTexture(source, "uDiffuseMap", wall, 2);
		qv::SetMaterialTexture(source, "uSelfMap", gone, 5);
		qv::SetMaterialTexture(source, "uAmbientMap", qv::TextureRef{}, 1);
		qv::SetMaterialFaceCulling(source, qv::FC_CounterClockwise);
		qv::SetMaterialDepthTest(source, qv::DT_GreaterEqual);
		qv::SetMaterialBlendMode(source, qv::BM_Alpha);
		qv::SetMaterialWriteRGBA(source, false, true, true, false);
		qv::SetMaterialWriteZ(source, false);
		// The MSAA bit is cleared, the blend factor set and the flags filled with ones because
		// these are the fields on which the JSON and binary forms differ. With default values the
		// loss would not show.
		source.state.state &= ~BGFX_STATE_MSAA;
		source.state.rgba = 0x11223344;
		source.flags = 0xFF;
		log.lines.clear(); // the renderer's start-up lines
		// Counted after source has made its own uniforms, so a test that destroys what it read
		// must come back to exactly this number.
		uniforms_before = qv::kit::GetLiveCounts().uniforms;
	}

	void TearDown() override {
		qv::Destroy(source);
		RenderTest::TearDown();
	}

	// What both forms keep: the values whole, the textures' stages, the write, test, culling and blend fields.
	void ExpectSameEntries(const qv::Material &read) {
		// With equal sizes, finding each source name in the result proves that the names are the
		// same. A name that is missing makes at() throw.
		ASSERT_EQ(read.values.size(), source.values.size());
		for (const auto &[name, value] : source.values) {
			const qv::Material::Value &back = read.values.at(name);
			EXPECT_EQ(back.type, value.type) << name;
			EXPECT_EQ(back.count, value.count) << name;
			EXPECT_EQ(back.value, value.value) << name;
		}
		ASSERT_EQ(read.textures.size(), source.textures.size());
		for (const auto &[name, texture] : source.textures) {
			EXPECT_EQ(read.textures.at(name).channel, texture.channel) << name;
			if (name != "uDiffuseMap") { // the one entry that names a texture
				// A reader leaves the reference of a texture without a name invalid, whether the
				// source had a default reference or one to a destroyed texture.
				EXPECT_EQ(read.textures.at(name).texture, qv::InvalidTextureRef) << name;
			}
		}
		EXPECT_EQ(qv::GetMaterialFaceCulling(read), qv::FC_CounterClockwise);
		EXPECT_EQ(qv::GetMaterialDepthTest(read), qv::DT_GreaterEqual);
		EXPECT_EQ(qv::GetMaterialBlendMode(read), qv::BM_Alpha);
		bool r, g, b, a;
		qv::GetMaterialWriteRGBA(read, r, g, b, a);
		// The same four values that SetUp gave: red and alpha off, green and blue on. The uneven
		// pattern catches most swapped channels.
		EXPECT_TRUE(!r && g && b && !a);
		EXPECT_FALSE(qv::GetMaterialWriteZ(read));
	}

	qv::PipelineResources resources;
	qv::PipelineProgramRef program;
	qv::TextureRef wall;
	qv::Material source;
	uint32_t uniforms_before = 0;
};

TEST_F(MaterialFileTest, JsonRoundTripKeepsEntriesAndFieldsButNotTheBlendFactorMsaaOrBits6And7) {
	qv::json out;
	EXPECT_TRUE(qv::SaveMaterial(source, out, resources));
	EXPECT_EQ(out["program"], "core/shader/pbr");
	// The entries are written in name order, so uBones comes first although SetUp added it last.
	EXPECT_EQ(out["values"][0], qv::json::parse(R"({"name": "uBones", "type": "mat4", "count": 3,
		"value": [2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2]})"));
	// uColor has a single element, and "count" is written just for arrays.
	EXPECT_EQ(out["values"][1].count("count"), 0u);
	// uSelfMap refers to a destroyed texture and uAmbientMap to none; both keep their stage but
	// get no "path".
	EXPECT_EQ(out["textures"], qv::json::parse(R"([{"name": "uAmbientMap", "stage": 1},
		{"name": "uDiffuseMap", "stage": 2, "path": "pictures/wall.png"}, {"name": "uSelfMap", "stage": 5}])"));
	// Six names for the lower six bits. Bits 6 and 7 have none, so 0xFF comes back below as 0x3F.
	EXPECT_EQ(out["flags"], qv::json::parse(R"(["EnableSkinning", "DiffuseUV1", "SpecularUV1", "AmbientUV1",
		"NormalMapInWorldSpace", "EnableAlphaCut"])"));

	MaterialNames names;
	qv::Material read = ReadJson(out, names);
	ExpectSameEntries(read);
	EXPECT_EQ(names.program, "core/shader/pbr");
	EXPECT_EQ(names.Resolved(read), (std::vector<std::pair<std::string, std::string>>{{"uDiffuseMap", "pictures/wall.png"}}));
	EXPECT_EQ(read.flags, 0x3F);
	// The JSON object has no key for the blend factor, so it stays at the default of 0, although
	// 0x11223344 was saved.
	EXPECT_EQ(read.state.rgba, 0u);
	EXPECT_TRUE(read.state.state & BGFX_STATE_MSAA);
	// Apart from MSAA, which the reader's default state switches on, the state word comes back bit
	// for bit.
	EXPECT_EQ(read.state.state, source.state.state | BGFX_STATE_MSAA);
	EXPECT_EQ(log.lines.size(), 0u);
	qv::Destroy(read);
}

TEST_F(MaterialFileTest, BinaryRoundTripKeepsEveryBitOfTheState) {
	const qv_test::Bytes bytes = WriteRecord(source, resources);
	MaterialNames names;
	qv::Material read = ReadRecord(bytes, names);
	ExpectSameEntries(read);
	EXPECT_EQ(names.program, "core/shader/pbr");
	EXPECT_EQ(names.Resolved(read), (std::vector<std::pair<std::string, std::string>>{{"uDiffuseMap", "pictures/wall.png"}}));
	EXPECT_EQ(read.flags, 0xFF);
	EXPECT_EQ(read.state.state, source.state.state);
	EXPECT_EQ(read.state.rgba, 0x11223344u);
	qv::Destroy(read);

	// Field by field as stored: the maps in name order, has-texture 0 for a reference that is not valid.
	qv::Material small;
	// Set in the order uB, uA to show that the record sorts by name. Shorter values are filled up
	// to four floats: (1, 2) is stored as 1, 2, 0, 0 and the number 3 as 3, 0, 0, 0.
	qv::SetMaterialValue(small, "uB", qv::tVec2<float>(1, 2));
	qv::SetMaterialValue(small, "uA", 3.f);
	qv::SetMaterialTexture(small, "uMap", wall, 4);
	qv::SetMaterialTexture(small, "uEmpty", qv::TextureRef{}, 9);
	small.flags = 0xC0;
	qv_test::MaterialRecord expected;
	expected.values = {{"uA", 2, 1, {3, 0, 0, 0}}, {"uB", 2, 1, {1, 2, 0, 0}}};
	expected.textures = {{"uEmpty", 9, 0, ""}, {"uMap", 4, 1, "pictures/wall.png"}};
	expected.flags = 0xC0;
	// Program, state and blend factor are not set in expected, so the defaults of MaterialRecord
	// have to agree with those of a new Material.
	EXPECT_EQ(WriteRecord(small, resources), qv_test::material_record_bytes(expected));
	qv::Destroy(small);
}

TEST_F(MaterialFileTest, UniformElementCountsAreTheJsonCountButOneForTheRecord) {
	MaterialNames names;
	// The count of 3 decides the size of the uniform, not the length of "value", which holds a
	// single float here.
	qv::Material from_json = ReadJson(qv::json::parse(R"({"program": "p", "values": [
		{"name": "uJsonBones", "type": "mat4", "count": 3, "value": [0]}]})"),
	                                  names);
	const bgfx::UniformInfo json_info = InfoOf(from_json.values.at("uJsonBones").uniform);
	EXPECT_EQ(json_info.type, bgfx::UniformType::Mat4);
	EXPECT_EQ(json_info.num, 3);

	qv_test::MaterialRecord record;
	// The same type and count as in the JSON case, with all 48 floats. The uniform has another
	// name because bgfx shares one uniform among all users of a name, and the first would hide the
	// size of the second.
	record.values = {{"uRecordBones", 4, 3, std::vector<float>(48, 0.f)}};
	record.textures = {{"uRecordMap", 2, 0, ""}};
	qv::Material from_record = ReadRecord(qv_test::material_record_bytes(record), names);
	EXPECT_EQ(from_record.values.at("uRecordBones").count, 3);
	const bgfx::UniformInfo record_info = InfoOf(from_record.values.at("uRecordBones").uniform);
	EXPECT_EQ(record_info.type, bgfx::UniformType::Mat4);
	// The material keeps its count of 3, but the record reader creates the uniform with one
	// element.
	EXPECT_EQ(record_info.num, 1);
	// The entry has no texture, and still its sampler uniform is made.
	EXPECT_EQ(InfoOf(from_record.textures.at("uRecordMap").uniform).type, bgfx::UniformType::Sampler);

	qv::Destroy(from_json);
	qv::Destroy(from_record);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, uniforms_before);
}

TEST_F(MaterialFileTest, ARepeatedEntryNameGivesBackItsEarlierUniform) {
	MaterialNames names;
	qv::Material from_record = ReadRecord(qv_test::material_record_bytes(qv_test::full_material_record()), names);
	EXPECT_EQ(from_record.values.at("uColor").value, (std::vector<float>{0, 0, 0, 1})); // the later entry
	qv::Destroy(from_record);
	// If the later entry simply replaced the earlier one, the earlier handle would be lost and the
	// count would stay one too high.
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, uniforms_before);

	qv::Material from_json = ReadJson(qv::json::parse(R"({"program": "p",
		"values": [{"name": "uTwice", "type": "vec4", "value": [1]}, {"name": "uTwice", "type": "vec4", "value": 2}],
		"textures": [{"name": "uTwiceMap", "stage": 1, "path": "a.png"}, {"name": "uTwiceMap", "stage": 2}]})"),
	                                  names);
	// A plain number in "value" is read as a list of one float, and the later entry wins over the
	// earlier one.
	EXPECT_EQ(from_json.values.at("uTwice").value, (std::vector<float>{2}));
	EXPECT_EQ(from_json.textures.at("uTwiceMap").channel, 2);
	qv::Destroy(from_json);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, uniforms_before);
}

TEST_F(MaterialFileTest, OnlyHasTextureOneIsFollowedByAName) {
	// 0 is what the writer stores for no texture; 2 and 255 are not written by it, and check that
	// the reader compares with 1 instead of testing for non-zero.
	for (uint8_t has_texture : {0, 2, 255}) {
		qv_test::MaterialRecord record;
		record.textures = {{"uMap", 3, has_texture, ""}};
		// The flags come at the very end of the record. A reader that took a name after
		// has-texture 2 would eat into the fields behind it, and 0x21 would not come back.
		record.flags = 0x21;
		MaterialNames names;
		qv::Material read = ReadRecord(qv_test::material_record_bytes(record), names);
		EXPECT_EQ(read.textures.at("uMap").channel, 3) << int(has_texture);
		EXPECT_TRUE(names.Resolved(read).empty());
		EXPECT_EQ(read.flags, 0x21) << int(has_texture); // the fields after it are where they belong
		qv::Destroy(read);
	}
}

TEST_F(MaterialFileTest, MalformedJsonIsSkippedWithAWarning) {
	// Each row damages one thing. A bad entry is skipped alone: the entry after values[0] is still
	// read. A bad "count" or "path" costs just that field, and the entry stays. 70000 is too large
	// because a count has 16 bits.
	const struct {
		const char *json;
		const char *warning; // the one expected, "" for none
		size_t values, textures;
	} cases[] = {
	    {R"({"values": []})", "Material JSON: \"program\" is missing or not a text, read as \"\"", 0, 0},
	    {R"({"program": 3})", "Material JSON: \"program\" is missing or not a text, read as \"\"", 0, 0},
	    {R"([1, 2])", "Material JSON: not an object, read as a default material with program \"\"", 0, 0},
	    {R"({"program": "", "values": {"name": "u"}})", "Material JSON: \"values\" has the wrong type, ignored", 0, 0},
	    {R"({"program": "", "values": [{"type": "vec4", "value": [1]}, {"name": "uOk", "type": "vec4", "value": [1]}]})",
	     "Material JSON: values[0]: needs a text \"name\", a text \"type\" and numbers in \"value\", skipped", 1, 0},
	    {R"({"program": "", "values": [{"name": "u", "type": 2, "value": [1]}]})",
	     "Material JSON: values[0]: needs a text \"name\", a text \"type\" and numbers in \"value\", skipped", 0, 0},
	    {R"({"program": "", "values": [{"name": "u", "type": "vec4", "value": [1, "2"]}]})",
	     "Material JSON: values[0]: needs a text \"name\", a text \"type\" and numbers in \"value\", skipped", 0, 0},
	    {R"({"program": "", "values": [7]})", "Material JSON: values[0]: not an object, skipped", 0, 0},
	    {R"({"program": "", "values": [{"name": "uCount", "type": "vec4", "value": [1], "count": -1}]})",
	     "Material JSON: values[0]: \"count\" has the wrong type, ignored", 1, 0},
	    {R"({"program": "", "values": [{"name": "uCount", "type": "vec4", "value": [1], "count": 70000}]})",
	     "Material JSON: values[0]: \"count\" is out of range, ignored", 1, 0},
	    {R"({"program": "", "textures": [{"name": "uMap"}]})",
	     "Material JSON: textures[0]: needs a text \"name\" and a \"stage\" of 0 to 255, skipped", 0, 0},
	    {R"({"program": "", "textures": [{"name": "uMap", "stage": 256}]})",
	     "Material JSON: textures[0]: needs a text \"name\" and a \"stage\" of 0 to 255, skipped", 0, 0},
	    {R"({"program": "", "textures": [{"name": "uMap", "stage": 1, "path": 5}]})",
	     "Material JSON: textures[0]: \"path\" has the wrong type, ignored", 0, 1},
	    {R"({"program": "", "textures": [{"name": "uMap", "stage": 1, "texture": "a.png"}]})",
	     "Material JSON: textures[0]: \"texture\" has the wrong type, ignored", 0, 1},
	    {R"({"program": "", "write_r": 1})", "Material JSON: \"write_r\" has the wrong type, ignored", 0, 0},
	    {R"({"program": "", "blend_mode": 1})", "Material JSON: \"blend_mode\" has the wrong type, ignored", 0, 0},
	    {R"({"program": "", "flags": "EnableSkinning"})", "Material JSON: \"flags\" has the wrong type, ignored", 0, 0},
	    {R"({"program": "", "flags": [1, "Skinning", "EnableAlphaCut"], "blend_mode": "Alpha"})", "", 0, 0},
	};
	// Each text is read twice, first with warnings and then silently. The last row expects no
	// warning at all, since unknown flag names and enum texts are accepted without one.
	for (const auto &c : cases) {
		log.lines.clear();
		MaterialNames names;
		qv::Material read = ReadJson(qv::json::parse(c.json), names);
		EXPECT_EQ(read.values.size(), c.values) << c.json;
		EXPECT_EQ(read.textures.size(), c.textures) << c.json;
		EXPECT_TRUE(names.program.empty()) << c.json;
		EXPECT_TRUE(names.Resolved(read).empty()) << c.json;
		if (*c.warning) {
			EXPECT_TRUE(log.Has(qv::LL_Warning, c.warning)) << c.json;
			EXPECT_EQ(log.lines.size(), 1u) << c.json;
			// When the number of lines is wrong, the messages are listed to show which warning was
			// not expected.
			if (log.lines.size() != 1)
				for (const LogLine &line : log.lines)
					ADD_FAILURE() << line.msg;
		} else {
			EXPECT_TRUE(log.lines.empty()) << c.json;
		}
		// What is skipped keeps its default: writes on, opaque.
		bool r, g, b, a;
		qv::GetMaterialWriteRGBA(read, r, g, b, a);
		// This also covers the row in which "write_r" is the number 1: it is ignored, not taken as
		// true or false.
		EXPECT_TRUE(r && g && b && a) << c.json;
		qv::Destroy(read);

		log.lines.clear();
		qv::Material quiet = ReadJson(qv::json::parse(c.json), names, true);
		EXPECT_TRUE(log.lines.empty()) << c.json;
		qv::Destroy(quiet);
	}

	// Unknown texts: the first row of their table; unknown flags ignored; the older texture form read.
	MaterialNames names;
	qv::Material read = ReadJson(qv::json::parse(R"({"program": "x", "blend_mode": "Alpha", "depth_test": "lequal",
		"face_culling": "front", "flags": [1, "Skinning", "EnableAlphaCut", "DiffuseUV1"],
		"textures": [{"name": "uOld", "stage": 4, "texture": {"name": "old.png"}},
		             {"name": "uBoth", "stage": 4, "path": "new.png", "texture": {"name": "old.png"}},
		             {"name": "uNone", "stage": 4, "path": ""}],
		"values": [{"name": "uWhat", "type": "float", "value": 1.5}]})"),
	                             names);
	EXPECT_EQ(qv::GetMaterialBlendMode(read), qv::BM_Additive);
	EXPECT_EQ(qv::GetMaterialDepthTest(read), qv::DT_Less);
	EXPECT_EQ(qv::GetMaterialFaceCulling(read), qv::FC_Disabled);
	// EnableAlphaCut and DiffuseUV1 are the known names in the list and give 0x20 and 0x02; their
	// order in the list does not matter.
	EXPECT_EQ(read.flags, 0x22);
	// uBoth shows that "path" wins over the older "texture" object. uNone has an empty path, which
	// counts as no texture and is not resolved.
	EXPECT_EQ(names.Resolved(read),
	          (std::vector<std::pair<std::string, std::string>>{{"uBoth", "new.png"}, {"uOld", "old.png"}}));
	// "float" is not in the table of types, so the type becomes that of the first row while the
	// number is kept.
	EXPECT_EQ(read.values.at("uWhat").type, bgfx::UniformType::Sampler);
	EXPECT_EQ(read.values.at("uWhat").value, (std::vector<float>{1.5f}));
	qv::Destroy(read);
}

TEST_F(MaterialFileTest, ATruncatedRecordKeepsWhatWasReadBeforeItsEnd) {
	qv_test::MaterialRecord record;
	record.program = "prog";
	record.values = {{"uA", 2, 1, {1, 2, 3, 4}}, {"uB", 2, 1, {5, 6, 7, 8}}};
	record.state = 0x1234;
	const qv_test::Bytes whole = qv_test::material_record_bytes(record);
	// 6 bytes for the program (a two-byte length and "prog"), 2 for the number of values and 28
	// for uA, whose last 16 are its four floats: 36 in all. Reading stops 3 bytes later, after the
	// length of "uB" and one of its two letters.
	const size_t after_first_value = 6 + 2 + (4 + 4 + 2 + 2 + 16);

	MaterialNames names;
	qv::Material read = ReadRecord({whole.begin(), whole.begin() + after_first_value + 3}, names);
	EXPECT_EQ(names.program, "prog");
	EXPECT_EQ(read.values.at("uA").value, (std::vector<float>{1, 2, 3, 4}));
	EXPECT_EQ(read.values.count("uB"), 0u); // its name was cut
	// The state follows the values in the record, so it was cut as well: the default remains, not
	// 0x1234.
	EXPECT_EQ(read.state.state, 0x010000500000001Fu);
	qv::Destroy(read);

	// A texture whose name was read is resolved, and has its sampler, even when the reserved word after it
	// was cut; a texture whose name was cut is not.
	qv_test::MaterialRecord textured;
	textured.textures = {{"uMap", 3, 1, "wall.png"}};
	textured.flags = 0x21;
	const qv_test::Bytes bytes = qv_test::material_record_bytes(textured);
	// Counted from the end: 8 bytes of state, 4 of blend factor and 1 of flags, and before them
	// the 4 bytes of the reserved word. A cut at reserved_at - 1 therefore takes the last letter
	// of "wall.png".
	const size_t reserved_at = bytes.size() - (8 + 4 + 1) - 4;
	const struct {
		size_t size;
		bool resolved;
	} cuts[] = {{reserved_at - 1, false}, {reserved_at, true}, {reserved_at + 3, true}};
	for (const auto &cut : cuts) {
		MaterialNames cut_names;
		qv::Material cut_read = ReadRecord({bytes.begin(), bytes.begin() + ptrdiff_t(cut.size)}, cut_names);
		// The entry exists in all three cuts, with its stage, because the stage stands before the
		// name in the record.
		ASSERT_EQ(cut_read.textures.count("uMap"), 1u) << cut.size;
		EXPECT_EQ(cut_read.textures.at("uMap").channel, 3) << cut.size;
		const std::vector<std::pair<std::string, std::string>> wall = {{"uMap", "wall.png"}};
		EXPECT_EQ(cut_names.Resolved(cut_read), cut.resolved ? wall : decltype(wall){}) << cut.size;
		EXPECT_EQ(bgfx::isValid(cut_read.textures.at("uMap").uniform), cut.resolved) << cut.size;
		// Each cut ends before the flags, so 0x21 is not reached and the default stays.
		EXPECT_EQ(cut_read.flags, 0) << cut.size;
		qv::Destroy(cut_read);
	}

	// A handle that is not valid reads nothing at all.
	qv::Material none;
	MaterialNames no_names;
	qv::ReadMaterial(qv::g_file_reader, qv::g_file_read_provider.open("/nonexistent/m.mat", true), none, no_names);
	EXPECT_TRUE(no_names.program.empty());
	EXPECT_EQ(no_names.program_calls, 1); // the empty name is resolved like any other
	EXPECT_EQ(none.state.state, 0x010000500000001Fu);
}

TEST(MaterialFile, ReadersBeforeStartUpLeaveTheUniformsInvalid) {
	MaterialNames names;
	// No fixture has started the renderer here, so the readers must do without creating uniforms
	// and still fill in the entries. As no handle is valid, the materials hold no kit uniform to
	// give back.
	qv::Material from_record = ReadRecord(qv_test::material_record_bytes(qv_test::full_material_record()), names);
	for (const auto &[name, value] : from_record.values)
		EXPECT_FALSE(bgfx::isValid(value.uniform)) << name;
	for (const auto &[name, texture] : from_record.textures)
		EXPECT_FALSE(bgfx::isValid(texture.uniform)) << name;
	qv::Material from_json = ReadJson(qv::json::parse(R"({"program": "p", "values": [
		{"name": "u", "type": "vec4", "value": [1]}], "textures": [{"name": "t", "stage": 0}]})"),
	                                  names);
	EXPECT_FALSE(bgfx::isValid(from_json.values.at("u").uniform));
	EXPECT_FALSE(bgfx::isValid(from_json.textures.at("t").uniform));
}

} // namespace
