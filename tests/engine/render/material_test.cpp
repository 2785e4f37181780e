// Materials made and changed through their setters, and their render state and flags read back.
#include "engine/render/render_fixture.h"

#include "engine/render/material.h"

namespace {

using MaterialTest = RenderTest;

// Asks bgfx what it registered for a handle, so tests can compare the real uniform with what the
// material says about it. The renderer must be running.
bgfx::UniformInfo InfoOf(bgfx::UniformHandle uniform) {
	bgfx::UniformInfo info = {};
	bgfx::getUniformInfo(uniform, info);
	return info;
}

// The factors and the equation are compared together as one masked value. Additive (0x2222000) and
// Lighten (0x242222000) have the same factors and differ only in the equation bits 0x240000000, so
// a mask without those bits would mix them up. A pattern that matches no mode reads as opaque.
TEST(Material, BlendModeReadsTheExactPatternOfTheBlendField) {
	const struct {
		uint64_t state;
		qv::BlendMode mode;
	} cases[] = {
	    {0x010000500000001F, qv::BM_Opaque}, // a new material
	    {0x2222000, qv::BM_Additive},
	    {0x6565000, qv::BM_Alpha},
	    {0x1B2222000, qv::BM_Darken},
	    {0x242222000, qv::BM_Lighten},
	    {0x1919000, qv::BM_Multiply},
	    {0x4242000, qv::BM_Screen},
	    {0x9A9A9000, qv::BM_LinearBurn},
	    {0x2265000, qv::BM_AlphaRGB_AddAlpha},
	    {0x010000500000001F | 0x6565000, qv::BM_Alpha}, // the bits outside the field do not count
	    {0x1122000, qv::BM_Opaque},                     // ONE, ZERO: not a mode of the table
	    {0x6565000 | 0x100000000, qv::BM_Opaque},       // a pattern with an equation added is another pattern
	};
	for (const auto &c : cases) {
		qv::Material material;
		material.state.state = c.state;
		EXPECT_EQ(qv::GetMaterialBlendMode(material), c.mode) << std::hex << c.state;
	}
}

TEST(Material, BlendModeSetterWritesOnlyTheBlendField) {
	// Runs one past BM_Undefined to cover a value that is no enumerator.
	for (int mode = qv::BM_Additive; mode <= qv::BM_Undefined + 1; ++mode) {
		qv::Material material;
		// Starting from all ones shows two mistakes at once: a bit cleared outside the field, and
		// a field that was not cleared before the new bits were added.
		material.state.state = ~uint64_t(0);
		qv::SetMaterialBlendMode(material, qv::BlendMode(mode));
		EXPECT_EQ(material.state.state & ~qv::BlendStateMask, ~qv::BlendStateMask) << mode;
		EXPECT_EQ(material.state.state & qv::BlendStateMask, qv::GetBlendModeBits(qv::BlendMode(mode))) << mode;
		// Opaque, undefined and unknown values all leave no blending and read back as opaque.
		EXPECT_EQ(qv::GetMaterialBlendMode(material), mode <= qv::BM_AlphaRGB_AddAlpha ? mode : qv::BM_Opaque);
	}
}

// The depth test takes bits 4 to 7 of the state. Zero and the values above 0x80 read as disabled.
TEST(Material, DepthTestField) {
	const struct {
		uint64_t field;
		qv::DepthTest test;
	} reads[] = {{0x00, qv::DT_Disabled}, {0x10, qv::DT_Less},   {0x20, qv::DT_LessEqual}, {0x80, qv::DT_Always},
	             {0x90, qv::DT_Disabled}, {0xF0, qv::DT_Disabled}};
	for (const auto &c : reads) {
		qv::Material material;
		// Replaces just the field, so the other bits of a new material stay set while it is read.
		material.state.state = (material.state.state & ~uint64_t(0xF0)) | c.field;
		EXPECT_EQ(qv::GetMaterialDepthTest(material), c.test) << std::hex << c.field;
	}
	for (int test = qv::DT_Less; test <= qv::DT_Disabled + 1; ++test) {
		qv::Material material;
		material.state.state = ~uint64_t(0);
		qv::SetMaterialDepthTest(material, qv::DepthTest(test));
		// The field holds the enumerator plus one, since 0 means no test: DT_Less is 0 and gives
		// 0x10, DT_Always is 7 and gives 0x80. DT_Disabled and the value after it write 0.
		EXPECT_EQ(material.state.state & 0xF0, test <= qv::DT_Always ? uint64_t(test + 1) << 4 : 0) << test;
		// Filling the field with ones again must give all ones, or the setter has cleared a
		// neighbouring bit.
		EXPECT_EQ(material.state.state | 0xF0, ~uint64_t(0));
		EXPECT_EQ(qv::GetMaterialDepthTest(material), test <= qv::DT_Always ? test : qv::DT_Disabled);
	}
}

// Culling takes two bits, 0x3000000000. With both set the value matches neither direction and
// reads as disabled.
TEST(Material, FaceCullingField) {
	const struct {
		uint64_t field;
		qv::FaceCulling culling;
	} reads[] = {{0, qv::FC_Disabled},
	             {0x1000000000, qv::FC_Clockwise},
	             {0x2000000000, qv::FC_CounterClockwise},
	             {0x3000000000, qv::FC_Disabled}};
	for (const auto &c : reads) {
		qv::Material material;
		// Adds the bit right above the field, so a getter that compares without masking fails.
		material.state.state = c.field | 0x4000000000;
		EXPECT_EQ(qv::GetMaterialFaceCulling(material), c.culling) << std::hex << c.field;
	}
	const struct {
		// An int rather than the enum, so that the table can hold 7, a value outside the
		// enumerators, which writes 0.
		int culling;
		uint64_t field;
	} writes[] = {{qv::FC_Disabled, 0}, {qv::FC_Clockwise, 0x1000000000}, {qv::FC_CounterClockwise, 0x2000000000}, {7, 0}};
	for (const auto &c : writes) {
		qv::Material material;
		material.state.state = ~uint64_t(0);
		qv::SetMaterialFaceCulling(material, qv::FaceCulling(c.culling));
		// One comparison covers the field and all other bits: for clockwise the result is
		// 0xFFFFFFDFFFFFFFFF.
		EXPECT_EQ(material.state.state, ~uint64_t(0x3000000000) | c.field) << c.culling;
	}
}

TEST(Material, WriteMasks) {
	qv::Material material;
	qv::SetMaterialWriteRGBA(material, true, false, true, false);
	// Red, green, blue and alpha are the bits 1, 2, 4 and 8. Red and blue leave 5 of the 0xF, and
	// the depth test bit 0x10 stays, so 0x1F becomes 0x15.
	EXPECT_EQ(material.state.state, 0x0100005000000015u);
	bool r, g, b, a;
	qv::GetMaterialWriteRGBA(material, r, g, b, a);
	EXPECT_TRUE(r && !g && b && !a);
	EXPECT_TRUE(qv::GetMaterialWriteZ(material));
	qv::SetMaterialWriteZ(material, false);
	// Depth writing is the bit 0x4000000000; what remains of 0x5000000000 is the clockwise culling
	// of a new material.
	EXPECT_EQ(material.state.state, 0x0100001000000015u);
	EXPECT_FALSE(qv::GetMaterialWriteZ(material));
}

// Each setter is tried on a full and on an empty byte, so a touched neighbour shows in both
// directions. For alpha cut, 0xFF becomes 0xDF and 0 becomes 0x20.
TEST(Material, EachFlagAccessorTouchesOnlyItsBit) {
	const struct {
		uint8_t bit;
		bool (*get)(const qv::Material &);
		void (*set)(qv::Material &, bool);
	} flags[] = {{0x01, qv::GetMaterialSkinning, qv::SetMaterialSkinning},
	             {0x02, qv::GetMaterialDiffuseUsesUV1, qv::SetMaterialDiffuseUsesUV1},
	             {0x04, qv::GetMaterialSpecularUsesUV1, qv::SetMaterialSpecularUsesUV1},
	             {0x08, qv::GetMaterialAmbientUsesUV1, qv::SetMaterialAmbientUsesUV1},
	             {0x10, qv::GetMaterialNormalMapInWorldSpace, qv::SetMaterialNormalMapInWorldSpace},
	             {0x20, qv::GetMaterialAlphaCut, qv::SetMaterialAlphaCut}};
	for (const auto &flag : flags) {
		qv::Material material;
		material.flags = 0xFF;
		material.variant = 5;
		flag.set(material, false);
		EXPECT_EQ(material.flags, uint8_t(0xFF & ~flag.bit));
		EXPECT_FALSE(flag.get(material));
		material.flags = 0;
		flag.set(material, true);
		EXPECT_EQ(material.flags, flag.bit);
		EXPECT_TRUE(flag.get(material));
		EXPECT_EQ(material.variant, 5); // left for UpdateMaterialPipelineProgramVariant
	}
}

// A bgfx uniform is at least a Vec4, so a float and the shorter vectors are padded with zeros to
// four floats. The test covers new entries, then writing to an existing one, then the release of
// the uniforms.
TEST_F(MaterialTest, ValuesStoreTheKitLayoutOfTheirArgument) {
	StartNoop();
	// Live counts include uniforms the renderer made at start-up, so leaks are measured against
	// this number and not against zero.
	const uint32_t engine_uniforms = qv::kit::GetLiveCounts().uniforms; // the renderer's own
	qv::Material material;
	qv::SetMaterialValue(material, "uFloat", 7.f);
	qv::SetMaterialValue(material, "uVec2", qv::tVec2<float>(1, 2));
	qv::SetMaterialValue(material, "uVec3", qv::Vec3(1, 2, 3));
	qv::SetMaterialValue(material, "uVec4", qv::Vec4(1, 2, 3, 4));
	qv::SetMaterialValue(material, "uMat3", qv::Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
	// Twelve numbers are four groups of three. Each group gets a fourth float to fill the 4x4
	// uniform: 0 for the first three and 1 for the last, the translation.
	qv::SetMaterialValue(material, "uMat4", qv::Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
	qv::SetMaterialValue(material, "uMat44", qv::Mat44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));

	const struct {
		const char *name;
		bgfx::UniformType::Enum type;
		std::vector<float> floats;
	} expected[] = {
	    {"uFloat", bgfx::UniformType::Vec4, {7, 0, 0, 0}},
	    {"uMat3", bgfx::UniformType::Mat3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
	    {"uMat4", bgfx::UniformType::Mat4, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}},
	    {"uMat44", bgfx::UniformType::Mat4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
	    {"uVec2", bgfx::UniformType::Vec4, {1, 2, 0, 0}},
	    {"uVec3", bgfx::UniformType::Vec4, {1, 2, 3, 0}}, // w 0, not 1
	    {"uVec4", bgfx::UniformType::Vec4, {1, 2, 3, 4}},
	};
	// Asserted, because the loop indexes the names by position in the table, which is therefore
	// kept in name order.
	ASSERT_EQ(qv::GetMaterialValues(material).size(), std::size(expected));
	for (size_t i = 0; i < std::size(expected); ++i) {
		const auto &e = expected[i];
		EXPECT_EQ(qv::GetMaterialValues(material)[i], e.name); // name order
		const qv::Material::Value &value = material.values.at(e.name);
		EXPECT_EQ(value.type, e.type) << e.name;
		EXPECT_EQ(value.count, 1) << e.name;
		EXPECT_EQ(value.value, e.floats) << e.name;
		const bgfx::UniformInfo info = InfoOf(value.uniform);
		EXPECT_STREQ(info.name, e.name);
		EXPECT_EQ(info.type, e.type);
		EXPECT_EQ(info.num, 1);
	}

	// An existing entry keeps its type, count and uniform: only the floats change.
	const bgfx::UniformHandle vec3_uniform = material.values.at("uVec3").uniform;
	// Taken before the second write, so a uniform created for the existing name would show as a
	// higher count.
	const uint32_t uniforms = qv::kit::GetLiveCounts().uniforms;
	qv::SetMaterialValue(material, "uVec3", qv::Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
	const qv::Material::Value &value = material.values.at("uVec3");
	EXPECT_EQ(value.type, bgfx::UniformType::Vec4);
	EXPECT_EQ(value.value, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
	EXPECT_EQ(value.uniform.idx, vec3_uniform.idx);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, uniforms);

	qv::Destroy(material);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, engine_uniforms);
	for (const auto &[name, v] : material.values)
		EXPECT_FALSE(bgfx::isValid(v.uniform)) << name;
}

// The renderer runs because each value given to CreateMaterial makes a uniform. Names and values
// come in pairs and are applied from left to right, so for a repeated name the last one wins.
TEST_F(MaterialTest, CreateSetsTheProgramAndTheValuesInArgumentOrder) {
	StartNoop();
	const uint32_t engine_uniforms = qv::kit::GetLiveCounts().uniforms; // the renderer's own
	// A made-up reference: CreateMaterial is given no cache to look it up in and just stores it.
	const qv::PipelineProgramRef program{{3, 1}};
	const qv::Material plain = qv::CreateMaterial(program);
	EXPECT_EQ(plain.program, program);
	EXPECT_EQ(plain.variant, 0);
	EXPECT_EQ(plain.state.state, 0x010000500000001Fu);
	// With no values there is no uniform to release, which is why this const material is not
	// destroyed below.
	EXPECT_TRUE(plain.values.empty());

	qv::Material one = qv::CreateMaterial(program, "uA", qv::Vec4(1, 2, 3, 4));
	EXPECT_EQ(one.values.at("uA").value, (std::vector<float>{1, 2, 3, 4}));
	// The same name twice: the second value replaces the floats of the first entry.
	qv::Material two = qv::CreateMaterial(program, "uB", qv::Vec4(1, 1, 1, 1), "uB", qv::Vec4(5, 6, 7, 8));
	ASSERT_EQ(two.values.size(), 1u);
	EXPECT_EQ(two.values.at("uB").value, (std::vector<float>{5, 6, 7, 8}));
	qv::Destroy(one);
	qv::Destroy(two);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, engine_uniforms);
}

// Tells the two texture setters apart: SetMaterialTexture creates or overwrites an entry with its
// channel, while SetMaterialTextureRef swaps the reference of an entry that must already exist.
TEST_F(MaterialTest, TextureEntries) {
	StartNoop();
	const uint32_t engine_uniforms = qv::kit::GetLiveCounts().uniforms; // the renderer's own
	qv::Material material;
	material.variant = 3;
	// Neither reference stands for a real texture; the setters store them without needing one.
	const qv::TextureRef first{{1, 0}}, second{{2, 4}};
	qv::SetMaterialTexture(material, "uSelfMap", first, 2);
	qv::SetMaterialTexture(material, "uBaseMap", first, 0);
	// The entries were added in the opposite order, so this shows that the names come back sorted.
	EXPECT_EQ(qv::GetMaterialTextures(material), (std::vector<std::string>{"uBaseMap", "uSelfMap"}));
	const bgfx::UniformInfo info = InfoOf(material.textures.at("uSelfMap").uniform);
	EXPECT_STREQ(info.name, "uSelfMap");
	EXPECT_EQ(info.type, bgfx::UniformType::Sampler);

	const bgfx::UniformHandle sampler = material.textures.at("uSelfMap").uniform;
	qv::SetMaterialTexture(material, "uSelfMap", second, 7);
	EXPECT_EQ(material.textures.at("uSelfMap").channel, 7);
	// The sampler is bound to the name, so overwriting the entry reuses it and creates no second
	// one.
	EXPECT_EQ(material.textures.at("uSelfMap").uniform.idx, sampler.idx);
	EXPECT_EQ(qv::GetMaterialTexture(material, "uSelfMap"), second);

	EXPECT_TRUE(qv::SetMaterialTextureRef(material, "uBaseMap", second));
	EXPECT_EQ(qv::GetMaterialTexture(material, "uBaseMap"), second);
	EXPECT_EQ(material.textures.at("uBaseMap").channel, 0);

	// An unknown name is refused and no entry is made for it; the getter answers it with the
	// invalid reference.
	EXPECT_FALSE(qv::SetMaterialTextureRef(material, "uMissing", second));
	EXPECT_EQ(material.textures.size(), 2u);
	EXPECT_EQ(qv::GetMaterialTexture(material, "uMissing"), qv::InvalidTextureRef);
	// Textures can decide the variant, but these setters leave it as it was; the caller has to
	// update it afterwards.
	EXPECT_EQ(material.variant, 3);

	qv::Destroy(material);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, engine_uniforms);
}

// A plain test without the fixture, as no renderer may be started here. The entries are still
// created with their padded floats, but their uniform handles are invalid.
TEST(Material, SettersBeforeStartUpKeepTheKitsInvalidAnswer) {
	qv::Material material;
	qv::SetMaterialValue(material, "uBefore", 1.f);
	qv::SetMaterialTexture(material, "uBeforeMap", qv::TextureRef{}, 1);
	EXPECT_FALSE(bgfx::isValid(material.values.at("uBefore").uniform));
	EXPECT_FALSE(bgfx::isValid(material.textures.at("uBeforeMap").uniform));
	EXPECT_EQ(material.values.at("uBefore").value, (std::vector<float>{1, 0, 0, 0}));
	// Destroy must also accept entries whose uniforms were not created.
	qv::Destroy(material);
}

} // namespace
