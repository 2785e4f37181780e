// Resource references, textures, uniform sets, programs, pipeline programs, view states and the resource store as
// scripts hold them: on the render fixture's Noop kit (its object counts and recorder), and on OpenGL for the
// pixels a capture reads back.
#include "engine/render/picture_file.h"
#include "engine/render/pipeline_resources.h"
#include "engine/render/resource_load_queue.h"
#include "engine/render/uniform_set.h"
#include "engine/render/view_state.h"
#include "render_scripts.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The counts cover the whole kit, not one store or script. The tests therefore take a base value
// after the renderer has started and compare differences from it.
uint32_t LiveTextures() { return qv::kit::GetLiveCounts().textures; }
uint32_t LiveUniforms() { return qv::kit::GetLiveCounts().uniforms; }
uint32_t LivePrograms() { return qv::kit::GetLiveCounts().programs; }

struct ResourceScripts : RenderScripts {
	qv_test::TempDir dir;

	void SetUp() override {
		// The base SetUp opens the Lua state, so it has to run before globals can be set in it.
		RenderScripts::SetUp();
		lua.set("shaders", QV_RENDER_TEST_SHADERS);
		lua.set("dir", dir.path.string());
	}

	// This and the accessors below return the object inside the Lua box, or null when the global
	// holds another class. The pointer is good only while a script still holds that box.
	qv::Texture *texture(const char *name) { return global<qv::Texture>(name, gen_check_Texture, gen_to_c_Texture); }
	qv::PipelineResources *store(const char *name) {
		return global<qv::PipelineResources>(name, gen_check_PipelineResources, gen_to_c_PipelineResources);
	}
	qv::Picture *picture(const char *name) { return global<qv::Picture>(name, gen_check_Picture, gen_to_c_Picture); }

	// A PNG of w x h RGBA pixels in the scratch folder, pixel i holding the bytes 4i .. 4i + 3.
	std::string write_png(const char *name, uint16_t w, uint16_t h) {
		qv::Picture pixels(w, h, qv::PF_RGBA32);
		// The byte value wraps after 255, so pixels repeat from the 65th on. The pictures written
		// here have six pixels and stay distinct.
		for (size_t i = 0; i < qv::GetDataSize(pixels); ++i)
			pixels.GetData()[i] = uint8_t(i);
		const std::string path = (dir.path / name).string();
		EXPECT_TRUE(qv::SavePNG(pixels, path.c_str()));
		return path;
	}
};

TEST_F(ResourceScripts, ReferencesCompareByIndexAndGeneration) {
	StartNoop();
	// Adding under the existing name 'a' gives back a reference to the first entry and does not
	// store t2. The two references are separate boxes, so rawequal is false while == compares what
	// they hold.
	expect({
	    {"res = qv.PipelineResources() t1 = qv.CreateTexture(4, 4, 't1', 0) t2 = qv.CreateTexture(4, 4, 't2', 0) "
	     "a = res:AddTexture('a', t1) b = res:AddTexture('a', t2) got = res:GetTexture(a) "
	     "return a == b, rawequal(a, b), res:GetTextureName(b)",
	     "true, false, a"},
	});
	EXPECT_EQ(texture("got")->handle.idx, texture("t1")->handle.idx) << "an existing name keeps its entry";
	// Taken while t1 and t2 are both alive. Destroying the entry releases t1, and storing t2 under
	// 'c' creates nothing, so the count ends one lower.
	const uint32_t before = LiveTextures();
	// After the destroy, a is stale: its index is in use again but with an older generation. It
	// therefore differs from c and yields an empty name. Comparing with nil or 1 is plain false,
	// since Lua calls __eq only when both operands are tables or both are userdata.
	expect({
	    // The slot a destroyed entry leaves is reused with the next generation.
	    {"res:DestroyTexture(a) c = res:AddTexture('c', t2) "
	     "return a == c, res:GetTextureName(a), res:GetTextureName(c), res:HasTexture('a') == qv.InvalidTextureRef",
	     "false, , c, true"},
	    {"res:UpdateTexture(a, t1) return res:GetTextureName(c)", "c"},
	    {"return res:HasModel('none') == qv.InvalidModelRef, res:GetModelName(qv.InvalidModelRef)", "true, "},
	    {"return qv.InvalidTextureRef == qv.InvalidTextureRef, a == nil, a == 1, a.index, getmetatable(a).__gc",
	     "true, false, false, nil, nil"},
	});
	EXPECT_EQ(LiveTextures(), before - 1) << "the destroyed entry's texture";
	// Reads the entry from the C++ side, because its name alone would not show whether the stale
	// update had replaced its texture.
	EXPECT_EQ(store("res")->textures.Get(store("res")->textures.Has("c")).handle.idx, texture("t2")->handle.idx)
	    << "an update through a stale reference changes nothing";
	// References of different classes raise an error instead of comparing unequal. Lua takes the
	// operator of the left operand, so the message names that class, and its "argument 1" is the
	// operand on the right.
	const qv_test::Case mixed[] = {
	    {"return res:HasModel('x') == res:HasTexture('x')",
	     "error: incorrect type for argument 1 to == operator of ModelRef, expected ModelRef m"},
	    {"return a == qv.InvalidModelRef",
	     "error: incorrect type for argument 1 to == operator of TextureRef, expected TextureRef t"},
	    {"return qv.InvalidMaterialRef == a",
	     "error: incorrect type for argument 1 to == operator of MaterialRef, expected MaterialRef m"},
	    {"return qv.InvalidPipelineProgramRef == a",
	     "error: incorrect type for argument 1 to == operator of PipelineProgramRef, expected PipelineProgramRef p"},
	};
	for (const qv_test::Case &c : mixed)
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
}

TEST_F(ResourceScripts, TexturesAreIdentityBoxesThatReleaseNothing) {
	StartNoop();
	// Each GetTexture call makes a new box. Textures compare by box, unlike references, so x and y
	// differ although they name the same kit texture.
	expect({{"res = qv.PipelineResources() r = res:AddTexture('a', qv.CreateTexture(4, 4, 'a', 0)) "
	         "x = res:GetTexture(r) y = res:GetTexture(r) return x == y, x == x, qv.IsValid(x)",
	         "false, true, true"}});
	// The count has to survive both the collection of x and y and a load that fails. The inner
	// parentheses in the next chunk cut the loader's two results to one, so IsValid gets the
	// texture alone.
	const uint32_t before = LiveTextures();
	expect({{"x = nil y = nil collectgarbage() collectgarbage() return qv.IsValid((qv.LoadTextureFromFile('none', 0)))",
	         "false"}});
	EXPECT_EQ(LiveTextures(), before);

	expect({{"d = qv.CreateTexture(2, 2, 'd', 0)", ""}});
	const uint16_t handle = texture("d")->handle.idx;
	// IsValid looks at the handle's value, not at whether the kit still has the texture, so it
	// stays true after the destroy. A script has to drop such a box itself.
	expect({{"qv.DestroyTexture(d) return qv.IsValid(d)", "true"}});
	EXPECT_EQ(texture("d")->handle.idx, handle) << "the box keeps its value";
	// Creating d raised the count by one and DestroyTexture took it back, so the store's texture
	// is again the only difference from the start.
	EXPECT_EQ(LiveTextures(), before);
}

TEST_F(ResourceScripts, StoreMethodsCheckTheirArgumentsAndCopyWhatTheyGive) {
	StartNoop();
	// The number 7 is accepted where a name is expected and becomes the text '7', so AddModel(7,
	// ...) fails at its second argument, not its first. A texture added directly has no
	// description: HasTextureInfo is false and GetTextureInfo gives zeros. DestroyAllModels
	// empties the name of m but leaves the texture 'a' in place.
	expect({
	    {"return qv.PipelineResources(1)", "error: incorrect number of arguments to PipelineResources constructor"},
	    {"res = qv.PipelineResources() return res:AddTexture('a', 1)",
	     "error: incorrect type for argument 2 to method AddTexture of PipelineResources, expected Texture tex"},
	    {"return res:AddModel(7, res:GetTexture(qv.InvalidTextureRef))",
	     "error: incorrect type for argument 2 to method AddModel of PipelineResources, expected Model mdl"},
	    {"return res:UpdateProgram(qv.InvalidPipelineProgramRef)",
	     "error: incorrect number of arguments to method UpdateProgram of PipelineResources"},
	    {"return res:GetTextureInfo(qv.InvalidModelRef)",
	     "error: incorrect type for argument 1 to method GetTextureInfo of PipelineResources, expected TextureRef ref"},
	    // The cache's default model for a reference that is not valid, added under a number's text.
	    {"empty = res:GetModel(qv.InvalidModelRef) m = res:AddModel(7, empty) return res:GetModelName(m), m == res:HasModel('7')",
	     "7, true"},
	    {"r = res:AddTexture('a', qv.CreateTexture(1, 1, 'a', 0)) local i = res:GetTextureInfo(r) "
	     "return res:HasTextureInfo(r), i.width, i.height, i.format, i.storageSize",
	     "false, 0, 0, 0, 0"},
	    {"res:DestroyAllModels() return res:GetModelName(m), res:GetTextureName(r)", ", a"},
	});
	// An invalid reference still gives a usable model object, one with no lists and no bounds,
	// rather than nil.
	const qv::Model *empty = global<qv::Model>("empty", gen_check_Model, gen_to_c_Model);
	ASSERT_NE(empty, nullptr);
	EXPECT_TRUE(empty->lists.empty());
	EXPECT_TRUE(empty->bounds.empty());

	// A load queued behind a placeholder fills the description once processed.
	const std::string png = write_png("q.png", 3, 2);
	// The reference is usable as soon as the load is queued, before the file has been read. It is
	// boxed by copy, so the script's q does not depend on this local.
	qv::TextureRef queued = qv::QueueLoadTextureFromFile(png.c_str(), 0, *store("res"));
	gen_from_c_TextureRef(lua.L, &queued, qv::bind::Copy);
	lua_setglobal(lua.L, "q");
	// Processing reports one finished load. After it the same reference q, with no update by the
	// script, describes the 3 x 2 picture.
	expect({{"return res:HasTextureInfo(q), qv.ProcessTextureLoadQueue(res)", "false, 1"},
	        {"local i = res:GetTextureInfo(q) return res:HasTextureInfo(q), i.width, i.height, i.format",
	         "true, 3, 2, 59"}});
}

TEST_F(ResourceScripts, UpdatingAnEntryWithACopyOfItselfReleasesItOnce) {
	StartNoop();
	expect({{"res = qv.PipelineResources() r = res:AddTexture('a', qv.CreateTexture(1, 1, 'a', 0))", ""}});
	// Counts the entry's texture as alive; the three checks below are differences from this value.
	const uint32_t before = LiveTextures();
	// The copy names the entry's own texture: released once, and the entry keeps it released.
	expect({{"res:UpdateTexture(r, res:GetTexture(r)) return qv.IsValid(res:GetTexture(r))", "false"}});
	// One less, not two: the texture being replaced and the replacement are the same kit object,
	// and it must not be destroyed once for each role.
	EXPECT_EQ(LiveTextures(), before - 1);
	// Another texture replaces the released one, which a later destroy does not release again.
	expect({{"n = qv.CreateTexture(1, 1, 'n', 0) res:UpdateTexture(r, n) return qv.IsValid(res:GetTexture(r))", "true"}});
	// The entry's old texture was already gone and n is new, so the count goes from before - 1
	// back to before.
	EXPECT_EQ(LiveTextures(), before);
	expect({{"res:DestroyAllTextures() other = qv.CreateTexture(1, 1, 'other', 0)", ""}});
	// DestroyAllTextures releases n, giving before - 1, and 'other' brings the count back to
	// before. A second release of the first texture would show up as a lower number.
	EXPECT_EQ(LiveTextures(), before) << "the new texture alone";
}

TEST_F(ResourceScripts, CollectingAStoreReleasesItsKitObjectsOnce) {
	StartNoop();
	// The store owns what is added to it, so its two textures should come and go with it while
	// this base stays the same.
	const uint32_t base = LiveTextures();
	expect({{"res = qv.PipelineResources() res:AddTexture('a', qv.CreateTexture(2, 2, 'a', 0)) "
	         "res:AddTexture('b', qv.CreateTexture(2, 2, 'b', 0)) copy = res:GetTexture(res:HasTexture('a'))",
	         ""}});
	// Fetching the copy adds nothing to the count, because it is another box for the handle of
	// 'a'.
	EXPECT_EQ(LiveTextures(), base + 2);
	expect({{"res = nil collectgarbage() collectgarbage() kept = qv.CreateTexture(2, 2, 'kept', 0)", ""}});
	// Both stored textures went with the store, and 'kept' was created after that. Its handle may
	// reuse an index the store gave up, so if collecting the old copy released that index, 'kept'
	// would be lost and the last check would see it.
	EXPECT_EQ(LiveTextures(), base + 1);
	// The copy names the released texture: collecting it releases nothing.
	expect({{"copy = nil collectgarbage() collectgarbage()", ""}});
	EXPECT_EQ(LiveTextures(), base + 1);
}

TEST_F(ResourceScripts, UniformSetValuesChooseTheirFormByTheValue) {
	StartNoop();
	// A plain number, or a string that reads as one, fills the first of four floats. Vec2 is
	// padded with zeros, but Vec3 gets 1 as its fourth. Mat3 takes nine floats, and both Mat4 and
	// Mat44 take sixteen.
	const struct {
		const char *value;
		std::vector<float> first; // the leading floats
		size_t floats;
	} cases[] = {
	    {"3", {3, 0, 0, 0}, 4},
	    {"'2.5'", {2.5f, 0, 0, 0}, 4},
	    {"qv.Vec2(1, 2)", {1, 2, 0, 0}, 4},
	    {"qv.Vec3(1, 2, 3)", {1, 2, 3, 1}, 4},
	    {"qv.Vec4(1, 2, 3, 4)", {1, 2, 3, 4}, 4},
	    {"qv.Mat3()", {}, 9},
	    {"qv.Mat4()", {}, 16},
	    {"qv.Mat44()", {}, 16},
	};
	// The counter gives u_value0, u_value1 and so on, one for each case.
	int n = 0; // one name per uniform type: the kit keeps a name's first type
	for (const auto &c : cases) {
		const std::string make = "u = qv.MakeUniformSetValue('u_value" + std::to_string(n++) + "', " + c.value + ")";
		ASSERT_EQ(lua.run(make), "") << c.value;
		const auto *u = global<qv::UniformSetValue>("u", gen_check_UniformSetValue, gen_to_c_UniformSetValue);
		ASSERT_NE(u, nullptr) << c.value;
		EXPECT_TRUE(bgfx::isValid(u->uniform)) << c.value;
		EXPECT_EQ(u->count, 1) << c.value;
		// Has to stop the test when it fails, since the next line forms an iterator first.size()
		// elements in. For the matrices first is empty, so this size is all that is checked.
		ASSERT_EQ(u->value.size(), c.floats) << c.value;
		EXPECT_EQ(std::vector<float>(u->value.begin(), u->value.begin() + c.first.size()), c.first) << c.value;
	}
	// A Color is not taken as a Vec4. The message lists every form because they all differ at this
	// argument.
	expect({{"return qv.MakeUniformSetValue('u_value', qv.Color())",
	         "error: incorrect type for argument 2 to function MakeUniformSetValue, expected float v, Vec2 v, Vec3 v, "
	         "Vec4 v, Mat3 v, Mat4 v or Mat44 v"}});
}

TEST_F(ResourceScripts, EveryCopyOfAUniformSetHoldsItsUniform) {
	StartNoop();
	// Uniforms are counted by name here: the copies in lists and boxes share one, so u_list and
	// s_list together add two.
	const uint32_t base = LiveUniforms();
	// l[1] counts from one and l:at(0) from zero, so both read the same element. Each read makes a
	// new copy in a new box, and neither equals the other or v. Assigning an element of the other
	// class is refused.
	expect({
	    {"v = qv.MakeUniformSetValue('u_list', 1) l = qv.UniformSetValueList({v, v, v}) e = l[1] f = l:at(0) "
	     "return #l, e == f, e == v, rawequal(e, f)",
	     "3, false, false, false"},
	    {"t = qv.CreateTexture(1, 1, 't', 0) s = qv.MakeUniformSetTexture('s_list', t, 2) "
	     "tl = qv.UniformSetTextureList({s}) tl:push_back(s) return tl:size()",
	     "2"},
	    {"tl[1] = v", "error: invalid type in assignation, expected qv::UniformSetTexture"},
	    {"l[1] = s", "error: invalid type in assignation, expected qv::UniformSetValue"},
	});
	const auto *s = global<qv::UniformSetTexture>("s", gen_check_UniformSetTexture, gen_to_c_UniformSetTexture);
	ASSERT_NE(s, nullptr);
	// The third argument of MakeUniformSetTexture is the stage. The set refers to the same kit
	// texture as t rather than making one.
	EXPECT_EQ(s->stage, 2);
	EXPECT_EQ(s->texture.handle.idx, texture("t")->handle.idx);
	EXPECT_EQ(LiveUniforms(), base + 2);
	// One copy left of each name keeps its uniform.
	expect({{"v = nil l = nil e = nil s = nil collectgarbage() collectgarbage()", ""}});
	// Of u_list only the element copy f is left, and of s_list only what the list tl holds. Those
	// are enough to keep both uniforms alive.
	EXPECT_EQ(LiveUniforms(), base + 2);
	expect({{"f = nil tl = nil collectgarbage() collectgarbage()", ""}});
	// With the last holders collected both uniforms are gone, which also shows that the many
	// copies did not leave extra references behind.
	EXPECT_EQ(LiveUniforms(), base);
	// After the renderer stops, sets are collected without a kit call.
	expect({{"v = qv.MakeUniformSetValue('u_late', qv.Vec3(1, 2, 3)) l = qv.UniformSetValueList({v}) "
	         "qv.RenderShutdown() v = nil l = nil collectgarbage() collectgarbage()",
	         ""}});
	// The chunk stopped the renderer before dropping v and l, so their cleanup ran with no kit to
	// call. This confirms that the renderer was down.
	EXPECT_FALSE(qv::IsRenderUp());
}

TEST_F(ResourceScripts, ProgramsLoadAsHandlesThatOnlyDestroyProgramReleases) {
	StartNoop();
	const uint32_t base = LivePrograms();
	// One path loads both shaders by a shared base name; two paths name the vertex and fragment
	// files. A program that cannot be loaded is still a ProgramHandle box, not nil, so a script
	// has to test the handle.
	expect({
	    {"p = qv.LoadProgramFromFile(shaders .. '/flat') "
	     "pair = qv.LoadProgramFromFile(shaders .. '/flat.vsb', shaders .. '/flat.fsb') "
	     "missing = qv.LoadProgramFromAssets('missing') return type(missing), getmetatable(missing).__name",
	     "userdata, ProgramHandle"},
	});
	auto program = [&](const char *name) {
		return global<bgfx::ProgramHandle>(name, gen_check_ProgramHandle, gen_to_c_ProgramHandle);
	};
	ASSERT_NE(program("p"), nullptr);
	EXPECT_TRUE(bgfx::isValid(*program("p")));
	EXPECT_TRUE(bgfx::isValid(*program("pair")));
	EXPECT_FALSE(bgfx::isValid(*program("missing")));
	// Two programs were made, and the failed load added nothing.
	EXPECT_EQ(LivePrograms(), base + 2);
	const uint16_t handle = program("p")->idx;
	expect({{"qv.DestroyProgram(p) qv.DestroyProgram(missing)", ""}});
	// Two destroy calls lower the count by one, because the second was given the invalid handle of
	// 'missing' and released nothing.
	EXPECT_EQ(LivePrograms(), base + 1);
	EXPECT_EQ(program("p")->idx, handle) << "the box keeps its value";
	// Asking for the flags of a texture that does not exist still gives an integer, so callers
	// need no nil check.
	expect({{"return qv.LoadTextureFlagsFromFile(5)",
	         "error: incorrect type for argument 1 to function LoadTextureFlagsFromFile, expected string path"},
	        {"return math.type(qv.LoadTextureFlagsFromAssets('none.png'))", "integer"},
	        {"return qv.LoadProgramFromFile()", "error: incorrect number of arguments to function LoadProgramFromFile"}});
}

TEST_F(ResourceScripts, TexturesAreMadeLoadedAndCached) {
	StartNoop();
	const std::string png = write_png("p.png", 2, 3);
	// Has the extension of a picture but not the contents, so the loader finds the file and fails
	// only when reading it.
	qv_test::write_text((dir.path / "text.png").string(), "not a picture");
	lua.set("png", png);
	lua.set("text", (dir.path / "text.png").string());
	// One chunk and what it should leave in the global t. The result column holds the description
	// returned beside the texture, which is a local of the chunk.
	struct Made {
		const char *chunk;
		const char *result;
		uint16_t width, height; // 0: an invalid handle
		bgfx::TextureFormat::Enum format;
		uint64_t flags;
	};
	// The two ways to fail differ. A missing file gives an invalid handle, while a file that is no
	// picture gives a valid 1 x 1 texture; in both the description stays zero. The uncached loader
	// keeps all 64 bits of the flags, as 1 << 32 shows. The last chunk collects garbage before the
	// frame, so the upload must not depend on the script's Picture still being there.
	const Made cases[] = {
	    {"t = qv.CreateTexture(4, 4, 't', 0)", "", 4, 4, bgfx::TextureFormat::RGBA8, 0},
	    {"t = qv.CreateTexture(4, 2, 't', qv.TF_UClamp, qv.TF_R8)", "", 4, 2, bgfx::TextureFormat::R8, BGFX_SAMPLER_U_CLAMP},
	    {"local i t, i = qv.LoadTextureFromFile(dir .. '/missing.png', 0) "
	     "return i.width, i.height, i.format, i.storageSize, i.numMips, i.bitsPerPixel, i.cubeMap",
	     "0, 0, 0, 0, 0, 0, false", 0, 0, bgfx::TextureFormat::Unknown, 0},
	    {"local i t, i = qv.LoadTextureFromFile(text, 0) return i.width, i.format, i.storageSize",
	     "0, 0, 0", 1, 1, bgfx::TextureFormat::RGBA8, 0},
	    {"local i t, i = qv.LoadTextureFromFile(png, 1 << 32) return i.width, i.height, i.format",
	     "2, 3, 59", 2, 3, bgfx::TextureFormat::RGBA8, uint64_t(1) << 32},
	    {"t = qv.CreateTextureFromPicture(qv.Picture(3, 1, qv.PF_RGBA32), 'from picture', 0) collectgarbage() qv.Frame()",
	     "", 3, 1, bgfx::TextureFormat::RGBA8, 0},
	};
	for (const Made &c : cases) {
		EXPECT_EQ(lua.run(c.chunk), c.result) << c.chunk;
		const qv::Texture *t = texture("t");
		ASSERT_NE(t, nullptr) << c.chunk;
		EXPECT_EQ(t->flags, c.flags) << c.chunk;
		// Width 0 marks the case with no kit texture. Its facts cannot be asked for, so the loop
		// goes on to the next case.
		if (!c.width) {
			EXPECT_FALSE(bgfx::isValid(t->handle)) << c.chunk;
			continue;
		}
		const auto facts = qv::kit::GetTextureFacts(t->handle);
		// Nothing is returned for a texture the kit does not know, so this has to hold before the
		// members are read.
		ASSERT_TRUE(facts) << c.chunk;
		EXPECT_EQ(facts->width, c.width) << c.chunk;
		EXPECT_EQ(facts->height, c.height) << c.chunk;
		EXPECT_EQ(facts->format, c.format) << c.chunk;
	}
	// The cached form keeps the flags' low 32 bits and gives one reference per name.
	expect({{"res = qv.PipelineResources() r = qv.LoadTextureFromFile(png, 1 << 32 | 2, res) "
	         "return r == qv.LoadTextureFromAssets(png, 0, res), r == qv.LoadTextureFromFile(png, 0, res), "
	         "res:HasTextureInfo(r)",
	         "true, true, true"},
	        {"qv.UpdateTextureFromPicture(res:GetTexture(r), qv.Picture(2, 3, qv.PF_RGBA32)) collectgarbage() qv.Frame()",
	         ""},
	        {"return qv.LoadTextureFromFile(png, 1.5, res)",
	         "error: incorrect type for argument 2 to function LoadTextureFromFile, expected uint32_t flags"}});
	// Of 1 << 32 | 2 the low 32 bits are 2. The later loads of the same name passed 0 and got the
	// existing entry, so its flags did not change.
	const qv::PipelineResources *res = store("res");
	EXPECT_EQ(res->textures.Get(res->textures.Has(png.c_str())).flags, 2u);
}

TEST_F(ResourceScripts, QueuesTakeOneEntryOfEachWithoutBudget) {
	StartNoop();
	expect({{"res = qv.PipelineResources()", ""}});
	qv::PipelineResources &res = *store("res");
	// None of these files exists. Their entries still count as processed, so the numbers below
	// depend on the queues alone and not on reading pictures or models.
	for (const char *name : {"a.png", "b.png"}) {
		qv::QueueLoadTextureFromFile((dir.path / name).string().c_str(), 0, res);
		qv::QueueLoadModelFromFile((dir.path / name).string().c_str(), res);
	}
	// With a budget of 0 each queue still handles one entry. The first call takes a texture and a
	// model, which makes 2; the next two calls take the one left in each queue, and the last finds
	// nothing. The budget must be an integer, so 0.5 is refused.
	expect({{"return qv.ProcessLoadQueues(res, 0)", "2"},
	        {"return qv.ProcessTextureLoadQueue(res, 0), qv.ProcessModelLoadQueue(res, 0), qv.ProcessLoadQueues(res)",
	         "1, 1, 0"},
	        {"return qv.ProcessLoadQueues(res, 0.5)",
	         "error: incorrect type for argument 2 to function ProcessLoadQueues, expected int64_t t_budget"}});
}

// Capture on the Noop kit, which writes nothing into a read-back: a delivered capture leaves the picture zero,
// one not delivered leaves its marker bytes.
TEST_F(ResourceScripts, CapturesAreDeliveredByTheFrameThatReadsThemBack) {
	StartNoop();
	// marked() fills a picture with white, which first() reads as 4294967295. Since a delivered
	// capture turns it to 0, the first pixel tells whether the picture was written.
	expect({{"res = qv.PipelineResources() "
	         "src = res:AddTexture('src', qv.CreateTexture(4, 4, 'src', 0)) "
	         "rb = qv.CreateTexture(4, 4, 'rb', qv.TF_ReadBack | qv.TF_BlitDestination) "
	         "function marked(w, h) local p = qv.Picture(w, h, qv.PF_RGBA32) "
	         "  for y = 0, h - 1 do for x = 0, w - 1 do p:SetPixelRGBA(x, y, qv.Color(1, 1, 1, 1)) end end return p end "
	         "function first(p) return qv.ColorToRGBA32(p:GetPixelRGBA(0, 0)) end",
	         ""}});
	// Drops what the set-up logged, so the next check sees the messages of this one capture.
	log.lines.clear();
	// The target was created without the read-back flags. The capture is refused at once with
	// 65535 as the frame, and the view id comes back as the 3 that was passed in.
	expect({{"pic = marked(4, 4) return qv.CaptureTexture(3, res, src, qv.CreateTexture(4, 4, 'plain', 0), pic)",
	         "65535, 3"}});
	EXPECT_EQ(logged(4), std::vector<std::string>{"invalid texture flags."});
	// A capture that is accepted uses up one view, 3 to 4, and returns the number of the frame
	// that will deliver it. The table held has weak values, so in the second chunk only the
	// pending capture keeps the picture alive; it is still there before the frame and gone after
	// it.
	expect({
	    {"n, id = qv.CaptureTexture(3, res, src, rb, pic) return id, n == qv.Frame() , first(pic)", "4, true, 0"},
	    // A picture the script dropped is held until the frame, then let go.
	    {"held = setmetatable({}, {__mode = 'v'}) held[1] = marked(4, 4) n = qv.CaptureTexture(0, res, src, rb, held[1]) "
	     "collectgarbage() collectgarbage() local kept = held[1] ~= nil qv.Frame() collectgarbage() collectgarbage() "
	     "return kept, held[1]",
	     "true, nil"},
	});
	log.lines.clear();
	// The size and format are checked when the pixels arrive, not just on request. The picture
	// 'resized' fits at first and is shrunk to 1 x 1 before the frame, where writing 4 x 4 pixels
	// would run past its buffer. The others have the wrong size and the wrong format from the
	// start.
	expect({
	    {"small = marked(1, 1) qv.CaptureTexture(0, res, src, rb, small) "
	     "resized = marked(4, 4) qv.CaptureTexture(0, res, src, rb, resized) resized:CopyData(small:GetData(), 1, 1, qv.PF_RGBA32) "
	     "float = qv.Picture(4, 4, qv.PF_RGBA32F) qv.CaptureTexture(0, res, src, rb, float) qv.Frame() "
	     "return first(small), first(resized), resized:GetWidth()",
	     "4294967295, 4294967295, 1"},
	});
	EXPECT_EQ(logged(2).size(), 3u) << "one warning for each picture not written";
	// A renderer that stops lets go of its captures unwritten.
	expect({{"late = marked(4, 4) qv.CaptureTexture(0, res, src, rb, late) qv.RenderShutdown() "
	         "res = nil collectgarbage() qv.RenderInit(window) for i = 1, 20 do qv.Frame() end return first(late)",
	         "4294967295"}});
}

TEST_F(ResourceScripts, CaptureReadsTheSourcePixelsOnOpenGL) {
	if (!qv::kit::IsRendererAvailable(bgfx::RendererType::OpenGL))
		GTEST_SKIP() << "the kit has no OpenGL back end here";
	// The colours differ along x and y and stay below 256, at most 160 and 200, so swapped or
	// flipped rows and columns would show. A real back end may need several frames to deliver, so
	// the loop runs until frame n and gives up after a few if it never comes.
	expect({
	    {"return qv.RenderInit(window, qv.RT_OpenGL)", "true"},
	    {"source = qv.Picture(5, 3, qv.PF_RGBA32) "
	     "for y = 0, 2 do for x = 0, 4 do source:SetPixelRGBA(x, y, qv.ColorI(x * 40, y * 100, 7, 255)) end end "
	     "res = qv.PipelineResources() src = res:AddTexture('src', qv.CreateTextureFromPicture(source, 'src', 0)) "
	     "rb = qv.CreateTexture(5, 3, 'rb', qv.TF_ReadBack | qv.TF_BlitDestination) "
	     "copy = qv.Picture(5, 3, qv.PF_RGBA32) n, id = qv.CaptureTexture(0, res, src, rb, copy) "
	     "local frames = 0 repeat frames = frames + 1 until qv.Frame() >= n or frames > 8 return id, frames <= 8",
	     "1, true"},
	});
	const qv::Picture *source = picture("source"), *copy = picture("copy");
	// Both pictures were created as 5 x 3 with the same format, so one size serves for the
	// comparison of the two buffers.
	ASSERT_TRUE(source && copy);
	EXPECT_EQ(0, std::memcmp(copy->GetData(), source->GetData(), qv::GetDataSize(*source)));
	expect({{"qv.RenderShutdown()", ""}});
}

TEST_F(ResourceScripts, ViewStatesAreTheEnginesWithoutOffsets) {
	// The same numbers as in the script's matrix, so both sides start from one world transform. No
	// renderer is started, as view states are plain arithmetic.
	const qv::Mat4 world = qv::TransformationMat4(qv::Vec3(1, 2, -5), qv::Vec3(0.1f, 0.2f, 0.3f));
	expect({{"world = qv.TransformationMat4(qv.Vec3(1, 2, -5), qv.Vec3(0.1, 0.2, 0.3)) "
	         "p = qv.ComputePerspectiveViewState(world, 0.8, 0.1, 100, qv.Vec2(1.5, 1)) "
	         "o = qv.ComputeOrthographicViewState(world, 3, 0.1, 100, qv.Vec2(1.5, 1))",
	         ""}});
	// Compares the raw bytes of the whole state, frustum included, so even a rounding difference
	// fails.
	auto same = [](const qv::ViewState &a, const qv::ViewState &b) { return std::memcmp(&a, &b, sizeof a) == 0; };
	const auto *p = global<qv::ViewState>("p", gen_check_ViewState, gen_to_c_ViewState);
	const auto *o = global<qv::ViewState>("o", gen_check_ViewState, gen_to_c_ViewState);
	ASSERT_TRUE(p && o);
	// The zero pairs at the end are the offsets that the script functions do not take: two for
	// perspective, one for orthographic.
	EXPECT_TRUE(same(*p, qv::ComputePerspectiveViewState(world, 0.8f, 0.1f, 100, {1.5f, 1}, {0, 0}, {0, 0})));
	EXPECT_TRUE(same(*o, qv::ComputeOrthographicViewState(world, 3, 0.1f, 100, {1.5f, 1}, {0, 0})));
	// Saved before the script tries to assign a Mat4 to proj, to show afterwards that the refused
	// write left it alone.
	const qv::Mat44 proj = p->proj;
	// Reading p.view gives the member itself, not a copy, so moving v with SetT also moves p.view.
	// Assigning a member copies the value in. The debugger table lists the three member names, and
	// next(d, 3) being nil shows that nothing follows them.
	expect({
	    {"v = p.view qv.SetT(v, qv.Vec3(7, 8, 9)) local t = qv.GetT(p.view) return t.x, t.y, t.z, p.view == v",
	     "7.0, 8.0, 9.0, true"},
	    {"p.proj = qv.Mat4()",
	     "error: incorrect type for argument 1 to set member proj of ViewState, expected Mat44 proj"},
	    {"p.frustum = o.frustum p.view = qv.Mat4.Identity return p.view == qv.Mat4.Identity", "true"},
	    {"p.view = o", "error: incorrect type for argument 1 to set member view of ViewState, expected Mat4 view"},
	    {"local d = getmetatable(p).__debugger_extand(p) return #d, d[1], d[2], d[3], next(d, 3)",
	     "3, frustum, proj, view, nil"},
	});
	EXPECT_EQ(std::memcmp(&p->proj, &proj, sizeof proj), 0) << "the refused write changed nothing";
	// o.frustum was copied bit for bit into p, and the failed assignment of o to p.view that came
	// later did not disturb it.
	EXPECT_EQ(std::memcmp(&p->frustum, &o->frustum, sizeof o->frustum), 0);
}

TEST_F(ResourceScripts, PipelineProgramsLoadForAPipelineTheEngineDescribes) {
	StartNoop();
	// The box made from this does not own it, so a script changes this very object and collecting
	// the box does not free it. The script must not use the global once the test function has
	// returned.
	qv::PipelineInfo pipeline{"test", {{}, {}}};
	gen_from_c_PipelineInfo(lua.L, &pipeline, qv::bind::NonOwning);
	lua_setglobal(lua.L, "pipeline");
	// Loading a reference for a missing file still yields one that is not
	// InvalidPipelineProgramRef. It carries the path as its name, and the assets and file loaders
	// then share that entry. GetProgram makes a new box, so again and prg differ although they
	// hold the same program.
	expect({
	    {"pipeline.name = 5", "error: incorrect type for argument 1 to set member name of PipelineInfo, expected string name"},
	    {"pipeline.name = 'forward' local d = getmetatable(pipeline).__debugger_extand(pipeline) "
	     "return pipeline.name, d[1], d.name",
	     "forward, name, forward"},
	    {"res = qv.PipelineResources() r = qv.LoadPipelineProgramRefFromAssets('missing.json', res, pipeline) "
	     "return r == qv.InvalidPipelineProgramRef, res:GetProgramName(r), "
	     "r == qv.LoadPipelineProgramRefFromFile('missing.json', res, pipeline)",
	     "false, missing.json, true"},
	    {"pipeline.name = 'test' prg = qv.LoadPipelineProgramFromFile(shaders .. '/fx/flat.json', res, pipeline) "
	     "pr = res:AddProgram('flat', prg) again = res:GetProgram(pr) return again == prg, res:GetProgramName(pr)",
	     "false, flat"},
	});
	// The last name assigned by the script is visible here, which shows that the box refers to
	// this variable and not to a copy.
	EXPECT_EQ(pipeline.name, "test");
	const auto *prg = global<qv::PipelineProgram>("prg", gen_check_PipelineProgram, gen_to_c_PipelineProgram);
	ASSERT_NE(prg, nullptr);
	EXPECT_EQ(prg->features.size(), 2u);
	// The pipeline above was described with two configurations, and the shader has four variants
	// for each: 4 * 2 = 8.
	EXPECT_EQ(prg->programs.size(), 8u) << "four variants of two configurations";
	EXPECT_EQ(prg->vec4_uniforms.size(), 2u);
}

} // namespace
