// Uniform sets: what their makers hand to a draw, the one kit reference each copy holds, and when they give
// it back.
#include "render_fixture.h"

#include <functional>
#include <memory>

#include "engine/render/kit_matrix.h"
#include "engine/render/uniform_set.h"

namespace {

using UniformSetTest = RenderTest;

// Tests compare this against a value read earlier instead of an absolute number, so uniforms held
// by others don't upset them. A release is read only after a bgfx::frame(), since the kit gives
// handles back with the frame.
uint32_t LiveUniforms() { return qv::kit::GetLiveCounts().uniforms; }

// One draw with the sets applied; the recorded draw of the frame it ran in.
qv::kit::RecordedDraw DrawWith(const std::vector<qv::UniformSetValue> &values,
                               const std::vector<qv::UniformSetTexture> &textures = {}) {
	// Each call makes its own program and destroys it after the submit and before the frame, so a
	// test can draw several times without handles piling up.
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	qv::SetUniforms(values, textures);
	bgfx::submit(0, program);
	bgfx::destroy(program);
	bgfx::frame();
	const qv::kit::RecordedFrame *f = qv::kit::LastRecordedFrame();
	// ADD_FAILURE is used because an ASSERT macro returns void and can't stand in a function with
	// a result. The empty draw then makes the caller's own checks fail instead of reading a draw
	// that isn't there.
	if (!f || f->draws.size() != 1) {
		ADD_FAILURE() << "expected one draw";
		return {};
	}
	// Returned by value, so the result doesn't depend on the kit's record, which the next frame
	// replaces.
	return f->draws[0];
}

// The result points into `draw`, so the caller must keep that draw in a variable while using it. A
// missing name gives null, which callers assert on before reading.
const qv::kit::RecordedUniform *Find(const qv::kit::RecordedDraw &draw, const std::string &name) {
	for (const qv::kit::RecordedUniform &u : draw.uniforms)
		if (u.name == name)
			return &u;
	return nullptr;
}

// Builds what an array uniform should carry: {1, 2, 3, 1} with count 3 gives 12 floats, the
// element three times over.
std::vector<float> Repeat(const std::vector<float> &element, int count) {
	std::vector<float> out;
	for (int i = 0; i < count; ++i)
		out.insert(out.end(), element.begin(), element.end());
	return out;
}

// Turns a fixed array into a vector, so it compares directly with the recorded values.
template <size_t N> std::vector<float> Floats(const std::array<float, N> &a) { return {a.begin(), a.end()}; }

TEST_F(UniformSetTest, MakersFillEveryElementInKitLayout) {
	StartNoop();
	// The matrices are numbered along their rows, so an untransposed copy can't pass: rows 1 2 3,
	// 4 5 6, 7 8 9 must arrive as 1 4 7, 2 5 8, 3 6 9.
	qv::Mat3 m3;
	for (int i = 0; i < 9; ++i)
		m3.m[i / 3][i % 3] = float(i + 1);
	// Only three rows of four are filled here. The expected values end the columns with 0, 0, 0
	// and 1, the fourth row that the conversion adds.
	qv::Mat4 m4;
	for (int i = 0; i < 12; ++i)
		m4.m[i / 4][i % 4] = float(i + 1);
	qv::Mat44 m44;
	for (int i = 0; i < 16; ++i)
		m44.m[i / 4][i % 4] = float(i + 1);

	// `make` is a function, so the set is built inside the loop under the case's own name and dies
	// with that pass. `count` is in elements, not floats: three Vec3 give count 3 and 12 values.
	struct Case {
		const char *name;
		std::function<qv::UniformSetValue(const char *)> make;
		bgfx::UniformType::Enum type;
		uint16_t count;
		std::vector<float> values; // as the draw carries them
	};
	const Case cases[] = {
	    {"u_float",
	     [](const char *n) { return qv::MakeUniformSetValue(n, 5.f); },
	     bgfx::UniformType::Vec4,
	     1,
	     {5, 0, 0, 0}},
	    {"u_vec2",
	     [](const char *n) {
		     // Scalars and two-part vectors are padded with zeros up to four floats, whereas a
		     // Vec3 gets 1 as its fourth.
		     return qv::MakeUniformSetValue(n, qv::tVec2<float>{7, 8});
	     },
	     bgfx::UniformType::Vec4,
	     1,
	     {7, 8, 0, 0}},
	    {"u_vec3",
	     [](const char *n) { return qv::MakeUniformSetValue(n, qv::Vec3(1, 2, 3)); },
	     bgfx::UniformType::Vec4,
	     1,
	     {1, 2, 3, 1}},
	    {"u_vec3x3", [](const char *n) { return qv::MakeUniformSetValue(n, qv::Vec3(1, 2, 3), 3); },
	     bgfx::UniformType::Vec4, 3, Repeat({1, 2, 3, 1}, 3)},
	    {"u_vec4x2", [](const char *n) { return qv::MakeUniformSetValue(n, qv::Vec4(1, 2, 3, 4), 2); },
	     bgfx::UniformType::Vec4, 2, Repeat({1, 2, 3, 4}, 2)},
	    {"u_mat3",
	     [&](const char *n) { return qv::MakeUniformSetValue(n, m3); },
	     bgfx::UniformType::Mat3,
	     1,
	     {1, 4, 7, 2, 5, 8, 3, 6, 9}},
	    {"u_mat4x2", [&](const char *n) { return qv::MakeUniformSetValue(n, m4, 2); }, bgfx::UniformType::Mat4, 2,
	     Repeat({1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1}, 2)},
	    {"u_mat44", [&](const char *n) { return qv::MakeUniformSetValue(n, m44); }, bgfx::UniformType::Mat4, 1,
	     Floats(qv::to_bgfx(m44))},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The vector holds the set's reference until the end of this pass, so the uniform is still
		// alive when DrawWith runs its frame.
		std::vector<qv::UniformSetValue> values;
		values.push_back(c.make(c.name));
		// The same numbers are checked twice, first in the set and then in the recorded draw,
		// which tells a fault in the maker from one in SetUniforms.
		EXPECT_EQ(values[0].count, c.count);
		EXPECT_EQ(values[0].value, c.values);
		const qv::kit::RecordedDraw draw = DrawWith(values);
		const qv::kit::RecordedUniform *u = Find(draw, c.name);
		// Must be an ASSERT, because the lines below read through the pointer.
		ASSERT_NE(u, nullptr);
		EXPECT_EQ(u->type, c.type);
		EXPECT_EQ(u->num, c.count);
		EXPECT_EQ(u->values, c.values);
	}

	// Count 0: nothing to hand over, and the draw carries nothing for it.
	std::vector<qv::UniformSetValue> empty;
	// The uniform is made even for count 0. Only the values are missing, so a valid handle alone
	// doesn't mean that there is something to apply.
	empty.push_back(qv::MakeUniformSetValue("u_empty", qv::Vec4(1, 2, 3, 4), 0));
	EXPECT_TRUE(bgfx::isValid(empty[0].uniform));
	EXPECT_TRUE(empty[0].value.empty());
	EXPECT_EQ(empty[0].count, 0);
	EXPECT_TRUE(DrawWith(empty).uniforms.empty());
}

TEST_F(UniformSetTest, ANameHeldWithAnotherTypeGivesAnInvalidSetThatDrawsNothing) {
	StartNoop();
	std::vector<qv::UniformSetValue> values;
	// The first set must stay alive while the others are made, since it is what holds the name as
	// a Vec4.
	values.push_back(qv::MakeUniformSetValue("u_shared", qv::Vec4(1, 2, 3, 4)));
	values.push_back(qv::MakeUniformSetValue("u_shared", qv::Mat4::Identity));
	ASSERT_TRUE(bgfx::isValid(values[0].uniform));
	EXPECT_FALSE(bgfx::isValid(values[1].uniform));
	EXPECT_EQ(values[1].value.size(), 16u) << "the values are made all the same";
	std::vector<qv::UniformSetTexture> textures;
	// A sampler is a uniform type too, so a texture set under the held name is refused just like
	// the matrix.
	textures.push_back(qv::MakeUniformSetTexture("u_shared", {}, 0));
	EXPECT_FALSE(bgfx::isValid(textures[0].uniform));

	const qv::kit::RecordedDraw draw = DrawWith(values, textures);
	// Three sets went in and one comes out: SetUniforms skips the two with invalid handles and
	// still applies the valid one.
	ASSERT_EQ(draw.uniforms.size(), 1u);
	EXPECT_EQ(draw.uniforms[0].type, bgfx::UniformType::Vec4);
	EXPECT_EQ(draw.uniforms[0].values, (std::vector<float>{1, 2, 3, 4}));
	EXPECT_TRUE(draw.textures.empty());
}

TEST_F(UniformSetTest, CopiesShareOneKitUniformAndTheLastOneReleasesIt) {
	StartNoop();
	const uint32_t before = LiveUniforms();
	// Held through unique_ptr so that each copy can be destroyed at a chosen point, in any order.
	auto a = std::make_unique<qv::UniformSetValue>(qv::MakeUniformSetValue("u_copied", qv::Vec4(1, 2, 3, 4)));
	auto b = std::make_unique<qv::UniformSetValue>(*a);
	// Starts empty and is then assigned, so copy assignment is covered as well as the copy
	// constructor used for `b`.
	auto c = std::make_unique<qv::UniformSetValue>();
	*c = *b;
	EXPECT_EQ(LiveUniforms(), before + 1);
	EXPECT_EQ(b->uniform.idx, a->uniform.idx);
	EXPECT_EQ(c->uniform.idx, a->uniform.idx);
	EXPECT_EQ(c->value, a->value);

	// The original goes first: the uniform must outlive the set that made it for as long as a copy
	// remains.
	a.reset();
	b.reset();
	bgfx::frame();
	EXPECT_EQ(LiveUniforms(), before + 1);
	// Values belong to each copy while the handle is shared, so new values in the last copy must
	// still reach the draw. The braces below also make temporary copies, whose references have to
	// be balanced for the final count to hold.
	c->value = {9, 8, 7, 6};
	const qv::kit::RecordedDraw draw = DrawWith({*c});
	const qv::kit::RecordedUniform *u = Find(draw, "u_copied");
	ASSERT_NE(u, nullptr);
	EXPECT_EQ(u->values, (std::vector<float>{9, 8, 7, 6}));

	c.reset();
	bgfx::frame();
	EXPECT_EQ(LiveUniforms(), before);

	// The same for texture sets, through a vector that copies its elements.
	std::vector<qv::UniformSetTexture> textures;
	textures.push_back(qv::MakeUniformSetTexture("s_copied", {}, 3));
	std::vector<qv::UniformSetTexture> copies = textures;
	EXPECT_EQ(copies[0].uniform.idx, textures[0].uniform.idx);
	EXPECT_EQ(copies[0].stage, 3);
	// Clearing the source vector leaves the copied element as the one holder, so the count stays
	// one above the start.
	textures.clear();
	bgfx::frame();
	EXPECT_EQ(LiveUniforms(), before + 1);
	copies.clear();
	bgfx::frame();
	EXPECT_EQ(LiveUniforms(), before);
}

TEST_F(UniformSetTest, ACopyOfASetWithoutUniformIsEmptyAndSelfAssignmentChangesNothing) {
	StartNoop();
	qv::UniformSetValue no_value;
	// Values without a uniform are set on purpose: a copy must come out empty, not carry them
	// along.
	no_value.value = {1, 2, 3, 4};
	const qv::UniformSetValue value_copy(no_value);
	EXPECT_FALSE(bgfx::isValid(value_copy.uniform));
	EXPECT_TRUE(value_copy.value.empty());
	EXPECT_EQ(value_copy.count, 0);
	// Starts with a live uniform, so assigning the empty set has to drop the handle, the values
	// and the count together.
	qv::UniformSetValue assigned = qv::MakeUniformSetValue("u_assigned", 1.f);
	assigned = no_value;
	EXPECT_FALSE(bgfx::isValid(assigned.uniform));
	EXPECT_TRUE(assigned.value.empty());
	EXPECT_EQ(assigned.count, 0);

	qv::UniformSetTexture no_texture;
	// The handle is only a number here and nothing draws with it. Every field differs from its
	// default, so one that was wrongly copied shows.
	no_texture.texture = {BGFX_SAMPLER_U_CLAMP, {7}};
	no_texture.stage = 2;
	const qv::UniformSetTexture texture_copy(no_texture);
	qv::UniformSetTexture texture_assigned = qv::MakeUniformSetTexture("s_assigned", {}, 5);
	texture_assigned = no_texture;
	// The cast gives both pointers the same const type, without which the braced list has no
	// single element type to loop over.
	for (const qv::UniformSetTexture *t :
	     {&texture_copy, static_cast<const qv::UniformSetTexture *>(&texture_assigned)}) {
		EXPECT_FALSE(bgfx::isValid(t->uniform));
		EXPECT_EQ(t->texture.flags, 0u);
		EXPECT_EQ(t->texture.handle.idx, UINT16_MAX);
		EXPECT_EQ(t->stage, 0);
	}
	// u_assigned and s_assigned were released above. This frame lets them leave the count before
	// the new baseline is read.
	bgfx::frame();
	const uint32_t before = LiveUniforms();

	qv::UniformSetValue self = qv::MakeUniformSetValue("u_self", 2.f, 2);
	qv::UniformSetTexture self_texture = qv::MakeUniformSetTexture("s_self", {BGFX_SAMPLER_POINT, {4}}, 1);
	const qv::UniformSetValue &alias = self;
	const qv::UniformSetTexture &texture_alias = self_texture;
	const uint16_t handle = self.uniform.idx;
	// The aliases name the same objects, so these are self-assignments. Releasing the old
	// reference before taking the new one would destroy the uniform being copied.
	self = alias;
	self_texture = texture_alias;
	EXPECT_EQ(self.uniform.idx, handle);
	// Two scalars, each padded to four floats, make eight.
	EXPECT_EQ(self.value, (std::vector<float>{2, 0, 0, 0, 2, 0, 0, 0}));
	EXPECT_EQ(self.count, 2);
	EXPECT_EQ(self_texture.texture.flags, BGFX_SAMPLER_POINT);
	EXPECT_EQ(self_texture.stage, 1);
	bgfx::frame();
	EXPECT_EQ(LiveUniforms(), before + 2);
	{
		// Moving hands over the reference: `self` and `self_texture` are still in scope when the
		// count is read, so it returns to `before` only if they hold nothing any more.
		const qv::UniformSetValue gone = std::move(self);
		const qv::UniformSetTexture gone_texture = std::move(self_texture);
	}
	bgfx::frame();
	EXPECT_EQ(LiveUniforms(), before) << "one reference each, given back once";
}

// Made, then destroyed or assigned over by copy; the live uniform count after each step.
void MakeAssignAndDestroy(uint32_t made, uint32_t assigned, uint32_t destroyed) {
	const uint32_t before = LiveUniforms();
	{
		qv::UniformSetValue value = qv::MakeUniformSetValue("u_first", 1.f);
		qv::UniformSetTexture texture = qv::MakeUniformSetTexture("s_first", {}, 0);
		const qv::UniformSetValue other_value = qv::MakeUniformSetValue("u_other", 2.f);
		const qv::UniformSetTexture other_texture = qv::MakeUniformSetTexture("s_other", {}, 0);
		EXPECT_EQ(LiveUniforms(), before + made);
		// Each assignment takes a reference to the other uniform and, with the renderer up, gives
		// back the old one: four live uniforms become two.
		value = other_value;
		texture = other_texture;
		bgfx::frame();
		EXPECT_EQ(LiveUniforms(), before + assigned) << "after the assignments";
	}
	bgfx::frame();
	EXPECT_EQ(LiveUniforms(), before + destroyed) << "after the destructors";
}

TEST_F(UniformSetTest, SetsGiveTheirUniformBackOnlyWhileTheRendererIsUp) {
	{
		SCOPED_TRACE("a kit started by someone else: its uniforms are not ours to release");
		// The kit is started directly, past the renderer, so IsRenderUp() stays false and the sets
		// leave their uniforms alone. That is why all three counts are 4.
		ASSERT_TRUE(bgfx::init());
		ASSERT_FALSE(qv::IsRenderUp());
		MakeAssignAndDestroy(4, 4, 4);
		bgfx::shutdown();
	}
	{
		SCOPED_TRACE("the renderer up");
		StartNoop();
		// Four are made, u_first and s_first go with the assignments, and the two left go with the
		// destructors.
		MakeAssignAndDestroy(4, 2, 0);
	}
}

TEST_F(UniformSetTest, SetUniformsAppliesValuesInOrderThenTexturesWithTheSetsSamplerFlags) {
	StartNoop();
	// The texture's own flag is point sampling, which differs from both overrides below, so
	// falling back to it would show.
	const bgfx::TextureHandle kit_texture =
	    bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8, BGFX_SAMPLER_POINT);
	std::vector<qv::UniformSetValue> values;
	values.push_back(qv::MakeUniformSetValue("u_second", 2.f));
	values.push_back(qv::UniformSetValue{}); // left out: no uniform
	values.push_back(qv::MakeUniformSetValue("u_first", 1.f));
	std::vector<qv::UniformSetTexture> textures;
	// The high bits are texture flags, not sampler flags; 0 is a real override, not "the texture's own".
	textures.push_back(
	    qv::MakeUniformSetTexture("s_clamped", {BGFX_TEXTURE_RT | BGFX_SAMPLER_U_CLAMP, kit_texture}, 1));
	textures.push_back(qv::MakeUniformSetTexture("s_plain", {0, kit_texture}, 0));
	textures.push_back(qv::UniformSetTexture{});

	const qv::kit::RecordedDraw draw = DrawWith(values, textures);
	ASSERT_EQ(draw.uniforms.size(), 2u);
	// The names are out of alphabetical order, so this passes only if the order of the vector is
	// kept.
	EXPECT_EQ(draw.uniforms[0].name, "u_second");
	EXPECT_EQ(draw.uniforms[1].name, "u_first");
	ASSERT_EQ(draw.textures.size(), 2u);
	// Textures are matched by sampler name, so the test doesn't depend on the order in which the
	// kit records its stages.
	for (const qv::kit::RecordedTexture &t : draw.textures) {
		SCOPED_TRACE(t.sampler_name);
		EXPECT_EQ(t.texture.idx, kit_texture.idx);
		if (t.sampler_name == "s_clamped") {
			EXPECT_EQ(t.stage, 1);
			// The render-target bit was masked off, leaving just the clamp flag.
			EXPECT_EQ(t.flags, BGFX_SAMPLER_U_CLAMP);
		} else {
			EXPECT_EQ(t.sampler_name, "s_plain");
			EXPECT_EQ(t.stage, 0);
			EXPECT_EQ(t.flags, 0u);
		}
	}
	bgfx::destroy(kit_texture);
}

} // namespace
