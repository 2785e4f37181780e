// Display-list records drawn through their materials' pipeline programs: transforms shared along runs of
// matrix indices, depths, previous matrices, bone palettes, variants loaded on request, the precedence of
// material, program and caller uniforms, culling, and records that name what is not there.
#include "display_list_fixture.h"

#include <algorithm>

namespace {

// Records whole frames of display-list draws and compares them, draw by draw, with hand-computed
// values. A test fills the cache with a quad model and a program, builds records that point at
// materials and index into a matrix array, calls the draw or cull functions, and then takes the
// recorded draws from Frame(). Several draw calls may come before one Frame(), and their draws
// then arrive in call order, told apart by view number. The record helpers copy the model slot and
// material pointer held by the fixture, so both must be set before a record is built.
class ModelDisplayListTest : public DisplayListTest {
protected:
	// A quad model, a program with every slot loaded and a plain material, ready for records.
	void StartWithQuad(int lists = 1) {
		Start();
		// Records name a model by its 16-bit slot number rather than by a reference, which is why
		// the index is narrowed here.
		model = uint16_t(AddQuadModel("quad", lists).ref.idx);
		program = AddFlatProgram(true);
		// The pointer is kept while tests add further materials, so the fixture's storage must not
		// move a material once it has been added.
		mat = &AddMaterial(program);
	}

	qv::ModelDisplayList Rigid(uint32_t mtx_idx, uint16_t list_idx = 0) const { return {mat, mtx_idx, model, list_idx}; }

	// Fills all MaxSkinnedBoneCount index entries whatever the bone count, so a count beyond the
	// array can be cut without reading unset indices. Bone j takes matrix j % 3 and bind pose (j +
	// 1) % 2: bone 0 pairs matrix 0 with pose 1, bone 1 pairs matrix 1 with pose 0. The pairs
	// repeat after six bones, having covered all combinations. The model needs two bind poses for
	// these indices to be valid, so GiveBindPose() has to run before such a record is expected to
	// draw.
	qv::SkinnedModelDisplayList Skinned(uint16_t bone_count) const {
		qv::SkinnedModelDisplayList s;
		s.mat = mat;
		s.bone_count = bone_count;
		s.model = model;
		for (uint32_t j = 0; j < qv::MaxSkinnedBoneCount; ++j)
			s.mtx_idxs[j] = j % 3, s.bind_pose_idxs[j] = (j + 1) % 2;
		return s;
	}

	// The translation and the scale make the order of multiplication visible. Bone 0 gives
	// Translation(1, 0, 0) * Scale(2), which moves by 1, while the reverse order would move by 2.
	void GiveBindPose() {
		resources->models.GetBySlot(model).bind_pose = {qv::TranslationMat4({0, 1, 0}), qv::ScaleMat4(2.f)};
	}

	uint16_t model = 0;
	qv::PipelineProgramRef program;
	// Null until StartWithQuad() runs; tests that call Start() directly make their own materials
	// and leave this unset.
	const qv::Material *mat = nullptr;
	const std::vector<qv::Mat4> matrices = {qv::TranslationMat4({1, 0, 0}), qv::TranslationMat4({0, 2, 0}),
	                                        qv::ScaleMat4(3.f)};
	// Each entry differs from all the current matrices, so a previous matrix taken from the wrong
	// array or index cannot pass by chance.
	const std::vector<qv::Mat4> previous = {qv::TranslationMat4({-1, 0, 0}), qv::TranslationMat4({0, -2, 0}),
	                                        qv::ScaleMat4(0.5f)};
};

// Checks both halves of the sharing rule: neighbours with the same matrix index use one upload,
// and a change of index starts a new one.
TEST_F(ModelDisplayListTest, ARunOfRecordsSharingAMatrixIndexUploadsItOnce) {
	StartWithQuad();
	struct Case {
		std::vector<uint32_t> mtx_idxs;
		std::vector<int> upload; // per draw, the upload it uses (equal numbers: one cache entry)
	};
	// The third case returns to matrix 0 after matrix 1 and still expects a new upload, number 2,
	// because sharing reaches back only to the record just before. In the last case the final 2
	// likewise gets upload 2 rather than the 0 of the opening run. The empty case must give no
	// draws.
	const Case cases[] = {
	    {{}, {}},
	    {{0, 0}, {0, 0}},
	    {{0, 1, 0}, {0, 1, 2}},
	    {{2, 2, 1, 1, 2}, {0, 0, 1, 1, 2}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.mtx_idxs));
		std::vector<qv::ModelDisplayList> records;
		for (uint32_t i : c.mtx_idxs)
			records.push_back(Rigid(i));
		qv::DrawModelDisplayLists(1, records, 0, {}, {}, matrices, *resources);
		const std::vector<qv::kit::RecordedDraw> &draws = Frame();
		ASSERT_EQ(draws.size(), c.mtx_idxs.size());
		for (size_t i = 0; i < draws.size(); ++i) {
			EXPECT_EQ(draws[i].transforms, KitFloats(matrices[c.mtx_idxs[i]])) << i;
			// The kit's cache indices are not known in advance, so draws are compared in pairs:
			// two must have equal indices exactly when their expected upload numbers are equal.
			// This catches a missed share as well as a wrong one.
			for (size_t k = 0; k < i; ++k)
				EXPECT_EQ(draws[i].transform_index == draws[k].transform_index, c.upload[i] == c.upload[k]) << i << k;
		}
	}
}

TEST_F(ModelDisplayListTest, DepthsAndPreviousMatricesReachTheSubmitsOnlyWhenGiven) {
	StartWithQuad();
	// Matrices 1 and 2 are used by records 0 and 1, so code that looked up a matrix by the
	// record's position would fail.
	const std::vector<qv::ModelDisplayList> records = {Rigid(1), Rigid(2)};
	const std::vector<uint32_t> depths = {500, 7};

	// Three overloads, one per view: plain, with depths, and with previous matrices. Two records
	// each give six draws, so draw i belongs to view 1 + i / 2.
	qv::DrawModelDisplayLists(1, records, 0, {}, {}, matrices, *resources);
	qv::DrawModelDisplayLists(2, records, depths, 0, {}, {}, matrices, *resources);
	qv::DrawModelDisplayLists(3, records, 0, {}, {}, matrices, previous, *resources);
	const std::vector<qv::kit::RecordedDraw> &draws = Frame();
	ASSERT_EQ(draws.size(), 6u);
	const uint32_t expected_depths[6] = {0, 0, 500, 7, 0, 0};
	for (size_t i = 0; i < 6; ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(draws[i].view, 1 + i / 2);
		EXPECT_EQ(draws[i].depth, expected_depths[i]);
		const qv::kit::RecordedUniform *prev = FindUniform(draws[i], "uPreviousModel");
		if (i < 4) {
			EXPECT_EQ(prev, nullptr);
		} else {
			ASSERT_NE(prev, nullptr);
			// Draws 4 and 5 come from the third call, so i - 4 is the record: draw 4 uses
			// previous[1] and draw 5 uses previous[2].
			EXPECT_EQ(prev->values, KitFloats(previous[records[i - 4].mtx_idx])); // one element
		}
	}
}

// Draws the same three records through three overloads, giving nine draws: i / 3 tells the call
// and i % 3 the record.
TEST_F(ModelDisplayListTest, SkinnedRecordsUploadBoneTimesBindPosePalettesOfAtMost32Bones) {
	StartWithQuad();
	GiveBindPose();
	const qv::Model &m = resources->models.GetBySlot(model);
	const std::vector<uint32_t> depths = {3, 4, 5};
	// 40 bones are cut to the 32 the record holds.
	const std::vector<qv::SkinnedModelDisplayList> records = {Skinned(2), Skinned(0), Skinned(40)};

	qv::DrawSkinnedModelDisplayLists(1, records, depths, 0, {}, {}, matrices, *resources);
	qv::DrawSkinnedModelDisplayLists(2, records, 0, {}, {}, matrices, previous, *resources);
	qv::DrawSkinnedModelDisplayLists(3, records, 0, {}, {}, matrices, *resources);
	const std::vector<qv::kit::RecordedDraw> &draws = Frame();
	ASSERT_EQ(draws.size(), 9u);

	// Builds the expected palette on its own: for each bone, the world matrix times the bind pose,
	// laid end to end at 16 floats a bone. The same lambda serves current and previous matrices,
	// since both use the record's indices. With no bones it returns an empty vector.
	auto palette = [&](const std::vector<qv::Mat4> &world, const qv::SkinnedModelDisplayList &s, size_t bones) {
		std::vector<float> out;
		for (size_t j = 0; j < bones; ++j) {
			const std::vector<float> f = KitFloats(world[s.mtx_idxs[j]] * m.bind_pose[s.bind_pose_idxs[j]]);
			out.insert(out.end(), f.begin(), f.end());
		}
		return out;
	};
	// The bone counts after the cut, in record order: 2 and 0 pass unchanged, 40 becomes 32.
	const size_t bones[3] = {2, 0, 32};
	for (size_t i = 0; i < 9; ++i) {
		SCOPED_TRACE(i);
		const size_t r = i % 3;
		EXPECT_EQ(draws[i].transforms, palette(matrices, records[r], bones[r])); // 0 bones: identity
		EXPECT_EQ(draws[i].depth, i < 3 ? depths[r] : 0u);
		const qv::kit::RecordedUniform *prev = FindUniform(draws[i], "uPreviousModel");
		// Only the middle call (i / 3 == 1) passes previous matrices. A record without bones has
		// no previous palette either, and both an unset uniform and one set with no values are
		// accepted for it.
		if (i / 3 != 1 || bones[r] == 0) {
			EXPECT_TRUE(prev == nullptr || prev->values.empty());
		} else {
			ASSERT_NE(prev, nullptr);
			EXPECT_EQ(prev->values, palette(previous, records[r], bones[r]));
		}
	}
}

// Starts with unloaded slots, unlike StartWithQuad(), so that the draw itself has to load the
// variant. The log and the list of opened assets show when a load happens and how often.
TEST_F(ModelDisplayListTest, AVariantLoadsOnItsFirstDrawThroughTheProgramsOwnProviderAndOnlyOnce) {
	Start();
	model = uint16_t(AddQuadModel("quad").ref.idx);
	program = AddFlatProgram();
	const qv::Material &variant1 = AddMaterial(program, 1);
	// Two records with the same variant in one call: the single log line expected below shows that
	// the second already finds the slot loaded.
	const std::vector<qv::ModelDisplayList> records = {{&variant1, 0, model, 0}, {&variant1, 0, model, 0}};

	qv::DrawModelDisplayLists(1, records, 0, {}, {}, matrices, *resources);
	EXPECT_EQ(Logged(), (std::vector<std::string>{"On-request loading pipeline shader program "
	                                             "'fx/flat_var-1_pipe-test-cfg-0'"}));
	EXPECT_EQ(AssetOpens(), (std::vector<std::string>{"fx/flat_var-1_pipe-test-cfg-0.vsb",
	                                                  "fx/flat_var-1_pipe-test-cfg-0.fsb"}));
	// A slot's index is variant * 2 + configuration, here 1 * 2 + 0 = 2. The reference is used
	// again after more draws, so loading a variant must fill its slot in place and not reallocate
	// the vector.
	const qv::ProgramHandle &slot = Program(program).programs[1 * 2 + 0];
	EXPECT_TRUE(slot.loaded);
	ASSERT_TRUE(bgfx::isValid(slot.handle));
	// Cleared so that the next checks see only what the later calls load; a repeated load of
	// configuration 0 would show up there.
	log.lines.clear();
	AssetOpens().clear();

	// Configuration 1 is another slot, loaded on its own.
	qv::DrawModelDisplayLists(1, records, 0, {}, {}, matrices, *resources);
	qv::DrawModelDisplayLists(2, {records[0]}, 1, {}, {}, matrices, *resources);
	EXPECT_EQ(Logged(), (std::vector<std::string>{"On-request loading pipeline shader program "
	                                             "'fx/flat_var-1_pipe-test-cfg-1'"}));
	const std::vector<qv::kit::RecordedDraw> &draws = Frame();
	// The frame ends only here, so it holds all three calls: 2 + 2 draws with configuration 0,
	// then 1 with configuration 1.
	ASSERT_EQ(draws.size(), 5u);
	for (size_t i = 0; i < 4; ++i)
		EXPECT_EQ(draws[i].program.idx, slot.handle.idx) << i;
	EXPECT_EQ(draws[4].program.idx, Program(program).programs[1 * 2 + 1].handle.idx);
	EXPECT_NE(draws[4].program.idx, slot.handle.idx);
}

// A failed load must still mark its slot, or each later draw would open the files and log again.
TEST_F(ModelDisplayListTest, AFailedVariantIsTriedOnceAndDrawsNothing) {
	Start();
	model = uint16_t(AddQuadModel("quad").ref.idx);
	program = AddFlatProgram();
	// No such shader files; the name's placeholders stay as they are.
	Program(program).name = "fx/50%2";
	Program(program).pipeline.name = "absent%4";
	const qv::Material &m = AddMaterial(program, 3);
	const std::vector<qv::ModelDisplayList> records = {{&m, 0, model, 0}};

	qv::DrawModelDisplayLists(1, records, 1, {}, {}, matrices, *resources);
	EXPECT_EQ(Logged(), (std::vector<std::string>{"On-request loading pipeline shader program "
	                                             "'fx/50%2_var-3_pipe-absent%4-cfg-1'"}));
	EXPECT_EQ(AssetOpens().front(), "fx/50%2_var-3_pipe-absent%4-cfg-1.vsb");
	EXPECT_FALSE(Logged(qv::LL_Warning).empty()); // the load is not silent
	// The flag means that a load was tried, not that it succeeded; the invalid handle is what
	// tells the failure. The slot is 3 * 2 + 1 = 7.
	EXPECT_TRUE(Program(program).programs[3 * 2 + 1].loaded);
	EXPECT_FALSE(bgfx::isValid(Program(program).programs[3 * 2 + 1].handle));
	log.lines.clear();
	AssetOpens().clear();

	qv::DrawModelDisplayLists(1, records, 1, {}, {}, matrices, *resources);
	EXPECT_TRUE(log.lines.empty());
	EXPECT_TRUE(AssetOpens().empty());
	// Covers both draw calls, as no frame was ended between them.
	EXPECT_TRUE(Frame().empty());
}

TEST_F(ModelDisplayListTest, AVariantSlotPastTheProgramsDrawsNothingAndLogsNothing) {
	Start();
	model = uint16_t(AddQuadModel("quad").ref.idx);
	program = AddFlatProgram();
	qv::PipelineProgramRef destroyed = AddFlatProgram(true, "fx/gone.json");
	resources->programs.Destroy(destroyed); // materials may still name it

	struct Case {
		const char *what;
		qv::PipelineProgramRef program;
		int32_t variant;
		uint8_t config;
	};
	// Two features give variants 0 to 3, and with two configurations each the slots are 0 to 7.
	// Variant 4 gives 4 * 2 + 0 = 8, and variant 3 with configuration 2 gives 3 * 2 + 2 = 8, both
	// one past the end. Variant -1 with configuration 1 gives -1, and INT32_MAX * 2 + 255 does not
	// fit in a signed 32-bit integer.
	const Case cases[] = {
	    {"variant 4 of 2 features", program, 4, 0},
	    {"configuration 2 of 2", program, 3, 2},
	    {"a negative variant", program, -1, 1},
	    {"the largest variant", program, INT32_MAX, 255},
	    {"the invalid program reference", qv::InvalidPipelineProgramRef, 0, 0},
	    {"a destroyed program", destroyed, 0, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const qv::Material &m = AddMaterial(c.program, c.variant);
		qv::DrawModelDisplayLists(1, {{&m, 0, model, 0}}, c.config, {}, {}, matrices, *resources);
		EXPECT_TRUE(Frame().empty());
		EXPECT_TRUE(log.lines.empty());
	}
	// An out-of-range request must not be turned into a load of some slot that does exist.
	for (const qv::ProgramHandle &slot : Program(program).programs)
		EXPECT_FALSE(slot.loaded);
}

// A record skipped after its transform and previous matrix went up must not hand them to the next submit,
// which may be a draw of another kind that sets no transform.
TEST_F(ModelDisplayListTest, ARecordThatDrawsNothingLeavesNoStateForTheNextSubmit) {
	Start();
	model = uint16_t(AddQuadModel("quad").ref.idx);
	program = AddFlatProgram();
	Program(program).name = "fx/absent"; // its variants fail to load
	// Submitted directly after each skipped record. bgfx keeps the state set since the last submit
	// and applies it to the next one, so anything the skipped record left pending would appear on
	// this draw.
	const bgfx::ProgramHandle next = MakeTestProgram("flat");
	struct Case {
		const char *what;
		int32_t variant;
		uint16_t model;
	};
	const Case cases[] = {
	    {"a variant slot past the program's", 4, model},
	    {"a variant that does not load", 1, model},
	    {"a model slot not in use", 0, 999},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const qv::Material &m = AddMaterial(program, c.variant);
		// Uses the overload with previous matrices, so that both a transform and uPreviousModel
		// could be left behind.
		qv::DrawModelDisplayLists(1, {{&m, 2, c.model, 0}}, 0, {}, {}, matrices, previous, *resources);
		bgfx::submit(1, next);
		const std::vector<qv::kit::RecordedDraw> &draws = Frame();
		// The one draw is the bare submit; the skipped record must add none of its own.
		ASSERT_EQ(draws.size(), 1u);
		EXPECT_EQ(draws[0].program.idx, next.idx);
		EXPECT_TRUE(draws[0].transforms.empty());
		EXPECT_EQ(FindUniform(draws[0], "uPreviousModel"), nullptr);
	}
	bgfx::destroy(next);
}

TEST_F(ModelDisplayListTest, MaterialValuesHideProgramDefaultsAndTheCallersValuesComeLast) {
	StartWithQuad();
	qv::PipelineProgram &p = Program(program);
	// The defaults cover two uniforms, while the material and the caller override only
	// uDiffuseColor. The specular default must therefore reach all three draws, which shows that
	// hiding works by name and not for the whole set.
	p.vec4_uniforms = {{bgfx::createUniform("uDiffuseColor", bgfx::UniformType::Vec4, 1), {9, 9, 9, 9}, true},
	                   {bgfx::createUniform("uSpecularColor", bgfx::UniformType::Vec4, 1), {5, 6, 7, 8}, true}};
	qv::Material &with_diffuse = AddMaterial(program);
	with_diffuse.values["uDiffuseColor"] = Vec4Value("uDiffuseColor", {1, 2, 3, 4});
	std::vector<qv::UniformSetValue> caller;
	caller.push_back(qv::MakeUniformSetValue("uDiffuseColor", qv::Vec4(0.5f, 0.5f, 0.5f, 0.5f)));

	qv::DrawModelDisplayLists(1, {{&with_diffuse, 0, model, 0}}, 0, {}, {}, matrices, *resources);
	qv::DrawModelDisplayLists(1, {{&with_diffuse, 0, model, 0}}, 0, caller, {}, matrices, *resources);
	qv::DrawModelDisplayLists(1, {{mat, 0, model, 0}}, 0, {}, {}, matrices, *resources);
	const std::vector<qv::kit::RecordedDraw> &draws = Frame();
	ASSERT_EQ(draws.size(), 3u);
	// In draw order: the material's value over the default, the caller's value over the
	// material's, and the default for a material with no values.
	const std::vector<float> diffuse[3] = {{1, 2, 3, 4}, {0.5f, 0.5f, 0.5f, 0.5f}, {9, 9, 9, 9}};
	for (size_t i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		const qv::kit::RecordedUniform *d = FindUniform(draws[i], "uDiffuseColor");
		const qv::kit::RecordedUniform *s = FindUniform(draws[i], "uSpecularColor");
		ASSERT_NE(d, nullptr);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(d->values, diffuse[i]);
		EXPECT_EQ(s->values, (std::vector<float>{5, 6, 7, 8}));
	}
	caller.clear();
}

// The material's entry hides the default by its name alone, even when its texture no longer
// exists. Stage 0 therefore stays empty and does not fall back to diffuse.png.
TEST_F(ModelDisplayListTest, AStaleMaterialTextureBindsNothingYetHidesTheProgramsDefault) {
	StartWithQuad();
	auto texture = [&](const char *name, uint64_t flags) {
		// The flags are stored beside the handle while the bgfx texture is created with 0, so the
		// flags seen in the recorded draw can only come from the stored value.
		return resources->textures.Add(
		    name, qv::Texture{flags, bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0, nullptr)});
	};
	const qv::TextureRef diffuse_default = texture("diffuse.png", 0x11), specular_default =
	                                                                         texture("specular.png", 0xABCD'0000'0000'0022);
	const qv::TextureRef own = texture("own.png", 0x33);
	const qv::TextureRef stale = texture("stale.png", 0x44);
	// Destroyed after the reference was taken, so the material below names an entry that is gone.
	resources->textures.Destroy(stale);
	qv::PipelineProgram &p = Program(program);
	// The third sampler has no default texture, and nothing may be bound for it.
	p.texture_uniforms = {{bgfx::createUniform("s_diffuse", bgfx::UniformType::Sampler, 1), diffuse_default, 0},
	                      {bgfx::createUniform("s_specular", bgfx::UniformType::Sampler, 1), specular_default, 1},
	                      {bgfx::createUniform("s_normal", bgfx::UniformType::Sampler, 1), {}, 2}};
	qv::Material &m = AddMaterial(program);
	m.textures["s_diffuse"] = {stale, 0, bgfx::createUniform("s_diffuse", bgfx::UniformType::Sampler, 1)};
	m.textures["s_other"] = {own, 4, bgfx::createUniform("s_other", bgfx::UniformType::Sampler, 1)};

	qv::DrawModelDisplayLists(1, {{&m, 0, model, 0}}, 0, {}, {}, matrices, *resources);
	const std::vector<qv::kit::RecordedDraw> &draws = Frame();
	ASSERT_EQ(draws.size(), 1u);
	struct Bound {
		uint8_t stage;
		std::string sampler;
		uint16_t texture;
		uint32_t flags;
	};
	std::vector<Bound> bound;
	for (const qv::kit::RecordedTexture &t : draws[0].textures)
		bound.push_back({t.stage, t.sampler_name, t.texture.idx, t.flags});
	// Of five sampler entries, two bind: s_specular from the program and s_other from the
	// material. The stale s_diffuse, the default it hides and the empty s_normal give nothing.
	ASSERT_EQ(bound.size(), 2u);
	EXPECT_EQ(bound[0].stage, 1); // the program's specular default, with the low 32 bits of its flags
	EXPECT_EQ(bound[0].sampler, "s_specular");
	EXPECT_EQ(bound[0].texture, resources->textures.Get(specular_default).handle.idx);
	EXPECT_EQ(bound[0].flags, 0x22u);
	EXPECT_EQ(bound[1].stage, 4);
	EXPECT_EQ(bound[1].sampler, "s_other");
	EXPECT_EQ(bound[1].texture, resources->textures.Get(own).handle.idx);
	EXPECT_EQ(bound[1].flags, 0x33u);
}

// A value's floats bound what the kit is given: min(count, floats per element), none for a type without floats.
TEST_F(ModelDisplayListTest, MaterialValuesNeverHandTheKitMoreElementsThanTheirFloatsHold) {
	StartWithQuad();
	struct Case {
		const char *name;
		bgfx::UniformType::Enum type;
		size_t floats;
		uint16_t count;
		size_t expected_elements; // 0: not set at all
	};
	// Elements are min(count, floats / size). uFour: 8 / 4 = 2, below its count of 3. uTwo: the
	// count of 1 wins over 2. uMat4: 4 / 16 = 0, so it is not set. uMat3: 20 / 9 = 2 with two
	// floats left over, below its count of 4.
	const Case cases[] = {
	    {"uFour", bgfx::UniformType::Vec4, 8, 3, 2},    {"uTwo", bgfx::UniformType::Vec4, 8, 1, 1},
	    {"uMat4", bgfx::UniformType::Mat4, 4, 1, 0},    {"uMat3", bgfx::UniformType::Mat3, 20, 4, 2},
	    {"uEmpty", bgfx::UniformType::Vec4, 0, 1, 0},   {"uSampler", bgfx::UniformType::Sampler, 16, 1, 0},
	};
	qv::Material &m = AddMaterial(program);
	for (const Case &c : cases) {
		// The sampler case gets a Vec4 uniform in the kit, so the handle itself could take its 16
		// floats; it is the type stored in the value that must keep it from being set.
		const bgfx::UniformType::Enum kit_type = c.type == bgfx::UniformType::Sampler ? bgfx::UniformType::Vec4 : c.type;
		std::vector<float> floats(c.floats);
		for (size_t i = 0; i < floats.size(); ++i)
			floats[i] = float(i);
		// Created with room for 4 elements, at least as many as any case's count, so the uniform's
		// own size is not what limits the upload.
		m.values[c.name] = {c.type, floats, c.count, bgfx::createUniform(c.name, kit_type, 4)};
	}
	qv::DrawModelDisplayLists(1, {{&m, 0, model, 0}}, 0, {}, {}, matrices, *resources);
	const std::vector<qv::kit::RecordedDraw> &draws = Frame();
	ASSERT_EQ(draws.size(), 1u);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const qv::kit::RecordedUniform *u = FindUniform(draws[0], c.name);
		if (c.expected_elements == 0) {
			EXPECT_EQ(u, nullptr);
			continue;
		}
		ASSERT_NE(u, nullptr);
		const size_t per = c.type == bgfx::UniformType::Mat4 ? 16 : c.type == bgfx::UniformType::Mat3 ? 9 : 4;
		// The floats count up from 0, so this checks where the data starts as well as its length:
		// uMat3 expects 0 to 17.
		std::vector<float> expected(per * c.expected_elements);
		for (size_t i = 0; i < expected.size(); ++i)
			expected[i] = float(i);
		EXPECT_EQ(u->values, expected);
	}
}

TEST_F(ModelDisplayListTest, RecordsNamingAbsentModelsListsOrBindPosesDrawNothing) {
	// Two lists make index 2 the first one past the end and leave list 1 for the good record.
	StartWithQuad(2);
	GiveBindPose();
	const uint16_t destroyed = uint16_t(AddQuadModel("gone").ref.idx);
	// Frees the slot while its number stays in the local variable, as a record built earlier would
	// still hold it.
	resources->models.Destroy(resources->models.Has("gone"));
	const uint16_t emptied = uint16_t(AddQuadModel("emptied").ref.idx);
	qv::Destroy(resources->models.GetBySlot(emptied)); // lists gone, bounds kept

	struct Case {
		const char *what;
		uint16_t model, list_idx;
	};
	const Case cases[] = {
	    {"a freed model slot", destroyed, 0}, {"a slot never used", 999, 0},      {"list 2 of 2", model, 2},
	    {"a destroyed model", emptied, 0},    {"the empty default model", 0xFFFF, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// The good record follows the bad one, so this also shows that a bad record is skipped
		// without ending the batch. It uses another matrix, which identifies the surviving draw.
		qv::DrawModelDisplayLists(1, {{mat, 0, c.model, c.list_idx}, Rigid(1, 1)}, 0, {}, {}, matrices, *resources);
		qv::SkinnedModelDisplayList s = Skinned(2);
		s.model = c.model;
		s.list_idx = c.list_idx;
		qv::DrawSkinnedModelDisplayLists(2, {s}, 0, {}, {}, matrices, *resources);
		const std::vector<qv::kit::RecordedDraw> &draws = Frame();
		ASSERT_EQ(draws.size(), 1u); // only the good record
		EXPECT_EQ(draws[0].transforms, KitFloats(matrices[1]));
	}

	// Only bone 1 has a bad bind pose index, yet the whole record is dropped rather than drawn
	// with fewer bones. The one draw left is Skinned(1), with a palette of a single matrix, 16
	// floats.
	qv::SkinnedModelDisplayList past = Skinned(2);
	past.bind_pose_idxs[1] = 2; // the model has two
	qv::DrawSkinnedModelDisplayLists(2, {past, Skinned(1)}, 0, {}, {}, matrices, *resources);
	const std::vector<qv::kit::RecordedDraw> &draws = Frame();
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].transforms.size(), 16u);
}

// The plane normals point outwards: a point is outside when dot(normal, p) + w is above 0. For the
// right plane, x = 20 gives 20 - 10 = 10, outside. For the near plane, z = -10.5 gives 10.5 - 10 =
// 0.5, and as the quad is flat in z, all of it is outside. A box is removed only when it lies
// wholly beyond a plane.
TEST_F(ModelDisplayListTest, CullingKeepsClippedBoxesInOrderAndRemovesBoxesBeyondOnePlane) {
	StartWithQuad();
	// The cube from -10 to 10 on every axis; the unit quad moved by each matrix.
	const qv::Frustum frustum = {qv::Vec4(0, 1, 0, -10),  qv::Vec4(0, -1, 0, -10), qv::Vec4(-1, 0, 0, -10),
	                             qv::Vec4(1, 0, 0, -10),  qv::Vec4(0, 0, -1, -10), qv::Vec4(0, 0, 1, -10)};
	const std::vector<qv::Mat4> at = {
	    qv::TranslationMat4({0, 0, 0}),     // 0 inside
	    qv::TranslationMat4({9.5f, 0, 0}),  // 1 across the right plane
	    qv::TranslationMat4({20, 0, 0}),    // 2 beyond the right plane
	    qv::TranslationMat4({0, 0, -10.5}), // 3 beyond the near plane
	    qv::TranslationMat4({0, -10.5f, 0}), // 4 across the bottom plane
	    qv::TranslationMat4({15, 15, 0}),   // 5 beyond two planes
	};
	const uint16_t emptied = uint16_t(AddQuadModel("emptied").ref.idx);
	qv::Destroy(resources->models.GetBySlot(emptied));

	std::vector<qv::ModelDisplayList> records;
	for (uint32_t i = 0; i < at.size(); ++i)
		records.push_back(Rigid(i));
	// These four records use matrix 0, which lies inside the frustum, so they can only be removed
	// because their model or list is absent. One that slipped through would show as a second 0 in
	// the kept indices.
	records.push_back({mat, 0, emptied, 0});      // bounds kept, lists gone
	records.push_back({mat, 0, 0xFFFF, 0});       // the empty default model
	records.push_back({mat, 0, 999, 0});          // a slot never used
	records.push_back({mat, 0, model, 1});        // past the lists
	// Culling edits the vector in place, and the survivors must keep their order, since sharing of
	// transforms depends on neighbouring records.
	qv::CullModelDisplayLists(frustum, records, at, *resources);
	std::vector<uint32_t> kept;
	for (const qv::ModelDisplayList &r : records)
		kept.push_back(r.mtx_idx);
	EXPECT_EQ(kept, (std::vector<uint32_t>{0, 1, 4}));

	// 0xFFFF takes whatever the cache holds as its default.
	qv::Model &fallback = resources->models.default_value;
	// A default-constructed list is enough here: the records are culled and never drawn, so only
	// the list count and the bounds matter.
	fallback.lists.resize(1);
	fallback.bounds = {{qv::Vec3(0, 0, 0), qv::Vec3(1, 1, 1)}};
	// Both records now name a list that exists, so the bounds decide: the box at the origin stays,
	// and the one moved to x = 20 goes.
	records = {{mat, 0, 0xFFFF, 0}, {mat, 2, 0xFFFF, 0}};
	qv::CullModelDisplayLists(frustum, records, at, *resources);
	ASSERT_EQ(records.size(), 1u);
	EXPECT_EQ(records[0].mtx_idx, 0u);
	// Empties the default model again, so the made-up list does not outlast the check.
	fallback = {};
}

} // namespace
