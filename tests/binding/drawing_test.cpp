// Models, frame buffers, vertex builders and draws as scripts reach them, on the render fixture's Noop kit (the
// recorder), and one script's triangle on OpenGL.
#include "engine/geometry/primitives.h"
#include "engine/render/frame_buffer.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/model.h"
#include "engine/render/vertices.h"
#include "foundation/log.h"
#include "foundation/math/mat4.h"
#include "render_scripts.h"
#include "support/model_file.h"
#include "support/process.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs Lua snippets that load models, build vertices and submit draws, then checks what reached
// the render kit. A test first starts a kit, since the snippets create textures, programs and
// buffers, and the snippets of one test share their globals, such as prg, l, v and mdl. Draws are
// read through draws() after a snippet has called qv.Frame(), so a snippet without that call
// leaves the former frame's draws in view. Objects held in Lua globals are also fetched as C++
// pointers, to compare their fields directly. The last test starts OpenGL instead and reads pixels
// from a screenshot.
constexpr uint64_t DefaultState = 0x010000500000001F;

struct DrawingScripts : RenderScripts {
	qv_test::TempDir dir;

	// GoogleTest calls just this override, so the base SetUp has to be called by hand. The shaders
	// global is what the scripts put in front of '/flat' to find the program.
	void SetUp() override {
		RenderScripts::SetUp();
		lua.set("shaders", QV_RENDER_TEST_SHADERS);
	}
	// Leaves three globals for later snippets: the program prg, the layout l and the vertices v.
	// The three vertices lie at x = 0, 1 and 2 on one line, which is enough for draws that are
	// recorded and not rasterised.
	void StartWithProgram() {
		StartNoop();
		expect({{"prg = qv.LoadProgramFromFile(shaders .. '/flat') "
		         "l = qv.VertexLayoutPosFloatColorUInt8() "
		         "v = qv.Vertices(l, 3) for i = 0, 2 do v:Begin(i):SetPos(qv.Vec3(i, 0, 0)):End() end",
		         ""}});
	}
	// A model file of two lists, each one triangle of float positions.
	std::string two_list_model() {
		qv_test::ModelFile file;
		file.layout = qv_test::position_layout_bytes();
		// Both lists hold the same triangle, with three positions of three floats and bounds from
		// (0, 0, 0) to (1, 1, 0). Two lists let the tests tell work done per list from work done
		// per model: a load adds two index buffers, and a DrawModel with one matrix submits two
		// draws.
		for (int i = 0; i < 2; ++i)
			file.lists.push_back({2, qv_test::indices16({0, 1, 2}), qv_test::floats({0, 0, 0, 1, 0, 0, 0, 1, 0}),
			                      {}, {0, 0, 0, 1, 1, 0}, 0});
		const std::string path = (dir.path / "two.qvff").string();
		WriteBytes(path, qv_test::model_file_bytes(file));
		return path;
	}
	// The draws of the frame a script's qv.Frame() ran last.
	const std::vector<qv::kit::RecordedDraw> &draws() { return last().draws; }
	// Gives a matrix as the 16 floats the kit receives, in a vector so that it compares directly
	// with the transforms of a recorded draw.
	std::vector<float> kit_matrix(const qv::Mat4 &m) {
		const std::array<float, 16> k = qv::to_bgfx(m);
		return {k.begin(), k.end()};
	}
};

TEST_F(DrawingScripts, ModelsLoadIntoBoxesAndDrawEachList) {
	StartWithProgram();
	lua.set("path", two_list_model());
	// Counted after the program is set up and before the model is loaded, so the difference taken
	// later belongs to the load.
	const qv::kit::NoopObjects before_load = qv::kit::GetNoopObjects();
	expect({{"missing = qv.LoadModelFromFile('missing') return getmetatable(missing).__name", "Model"},
	        {"mdl = qv.LoadModelFromFile(path) m = qv.TransformationMat4(qv.Vec3(1, 2, 3), qv.Vec3(0, 0, 0)) "
	         "qv.DrawModel(0, missing, prg, {}, {}, m) qv.Frame()",
	         ""}});
	// A file that cannot be loaded still gives the script a Model box, not nil or an error. The
	// failure shows as a warning in the log, and drawing the box submits nothing.
	EXPECT_FALSE(logged(qv::LL_Warning).empty()) << "the missing file is reported";
	EXPECT_TRUE(draws().empty());

	expect({{"qv.DrawModel(0, mdl, prg, {}, {}, m) qv.Frame()", ""}});
	ASSERT_EQ(draws().size(), 2u);
	// With no state or depth given, the draws carry the default state and depth 0. The script's
	// transformation has zero rotation, so it must equal the plain translation by (1, 2, 3).
	for (const qv::kit::RecordedDraw &d : draws()) {
		EXPECT_EQ(d.state, DefaultState);
		EXPECT_EQ(d.depth, 0u);
		EXPECT_EQ(d.transforms, kit_matrix(qv::TranslationMat4({1, 2, 3})));
	}

	// Three matrices upload three: the next draw's matrix comes three places on; none draws nothing.
	expect({{"qv.DrawModel(0, mdl, prg, {}, {}, {m, m, m}) qv.DrawModel(0, mdl, prg, {}, {}, m) "
	         "qv.DrawModel(0, mdl, prg, {}, {}, {}) qv.DrawModel(0, mdl, prg, qv.UniformSetValueList(), "
	         "qv.UniformSetTextureList(), qv.Mat4List(), qv.ComputeRenderState(qv.BM_Alpha), 7) qv.Frame()",
	         ""}});
	// Two draws come from the call with three matrices and two from the call with one. The last
	// two calls pass an empty matrix list, once as a bare table and once as typed lists with a
	// state and a depth, and add none. Draw 2 is thus the first of the second call.
	ASSERT_EQ(draws().size(), 4u);
	EXPECT_EQ(draws()[2].transform_index, draws()[0].transform_index + 3);

	const qv::kit::NoopObjects loaded = qv::kit::GetNoopObjects();
	EXPECT_EQ(loaded.index_buffers, before_load.index_buffers + 2);
	// Lua frees an object with a finalizer in the cycle after the one that runs it, hence two
	// collections. The two frames give the kit the chance to carry out any deferred release, so
	// unchanged counts mean that none was asked for.
	expect({{"mdl, missing = nil, nil collectgarbage() collectgarbage() qv.Frame() qv.Frame()", ""}});
	EXPECT_EQ(qv::kit::GetNoopObjects().index_buffers, loaded.index_buffers) << "collecting frees memory only";
	EXPECT_EQ(qv::kit::GetNoopObjects().vertex_buffers, loaded.vertex_buffers);
}

// Each builder reaches its engine function with the arguments in their places: the box holds the solid that the
// engine builds from the same arguments (its bounds, and the indices its one draw submits).
TEST_F(DrawingScripts, PrimitiveBuildersMakeTheEngineSolids) {
	StartWithProgram();
	struct Solid {
		const char *call;
		qv::ModelBuilder builder;
	};
	// The sizes and subdivisions within a call mostly differ, so that swapped arguments change the
	// bounds or the number of indices.
	const Solid solids[] = {
	    {"qv.CreateCubeModel(decl, 1, 2, 3)", qv::BuildCube(1, 2, 3)},
	    {"qv.CreateSphereModel(decl, 2, 3, 7)", qv::BuildSphere(2, 3, 7)},
	    {"qv.CreatePlaneModel(decl, 2, 4, 3, 5)", qv::BuildPlane(2, 4, 3, 5)},
	    {"qv.CreateCylinderModel(decl, 0.5, 3, 5)", qv::BuildCylinder(0.5f, 3, 5)},
	    {"qv.CreateConeModel(decl, 0.5, 3, 6)", qv::BuildCone(0.5f, 3, 6)},
	    {"qv.CreateCapsuleModel(decl, 0.5, 3, 5, 3)", qv::BuildCapsule(0.5f, 3, 5, 3)},
	};
	// The calls in the table name decl, so it must exist before the loop starts.
	lua.run("decl = qv.VertexLayoutPosFloatNormUInt8()");
	for (const Solid &solid : solids) {
		const std::string made = "mdl = " + std::string(solid.call);
		ASSERT_EQ(lua.run(made + " qv.DrawModel(0, mdl, prg, {}, {}, qv.Mat4()) qv.Frame()"), "") << solid.call;
		// The pointer is used within this round; the next round assigns a new model to mdl.
		const qv::Model *mdl = global<qv::Model>("mdl", gen_check_Model, gen_to_c_Model);
		ASSERT_NE(mdl, nullptr);
		ASSERT_EQ(mdl->lists.size(), 1u) << solid.call;
		ASSERT_EQ(draws().size(), 1u) << solid.call;
		EXPECT_EQ(draws()[0].indices.num, solid.builder.lists.front().idx.size()) << solid.call;
		// Gathered from the vertices the builder made, so the model's stored bounds are compared
		// with the geometry itself.
		qv::MinMax expected;
		for (const qv::Vertex &vertex : solid.builder.lists.front().vtx)
			expected = qv::Union(expected, vertex.pos);
		EXPECT_EQ(mdl->bounds[0].mn, expected.mn) << solid.call;
		EXPECT_EQ(mdl->bounds[0].mx, expected.mx) << solid.call;
	}
	// The subdivision must be a Lua integer, so 2.0 is refused where 2 is taken, whereas the
	// radius, a float, accepts the integer 1.
	expect({
	    {"return qv.CreateSphereModel(decl, 1, 2.0, 4)",
	     "error: incorrect type for argument 3 to function CreateSphereModel, expected int subdiv_x"},
	    {"return getmetatable(qv.CreateSphereModel(decl, 1, 2, 4)).__name", "Model"},
	    {"return qv.CreateCubeModel(decl, 1, 2)", "error: incorrect number of arguments to function CreateCubeModel"},
	    {"return qv.CreatePlaneModel(1, 1, 1, 1, 1)",
	     "error: incorrect type for argument 1 to function CreatePlaneModel, expected VertexLayout decl"},
	});
	// Sizes that are not finite, once minutes of welding: an empty model at once.
	ASSERT_EQ(lua.run("mdl = qv.CreateCapsuleModel(decl, -math.huge, 3.5e38, math.mininteger, 65535)"), "");
	// The radius is minus infinity and 3.5e38 is above the largest float, about 3.4e38. The result
	// is still a Model box, but one without lists.
	const qv::Model *mdl = global<qv::Model>("mdl", gen_check_Model, gen_to_c_Model);
	ASSERT_NE(mdl, nullptr);
	EXPECT_TRUE(mdl->lists.empty());
}

TEST_F(DrawingScripts, FrameBuffersOverTexturesOrTargetsOfTheirOwn) {
	StartNoop();
	// The number and types of the arguments choose the form: two textures and a name, formats with
	// a flag value and a name, or a size in front of those. Five arguments match none of these.
	// The handle member refuses a plain integer, so a script cannot put a number in place of a
	// FrameBufferHandle.
	expect({
	    {"c = qv.CreateTexture(64, 32, 'c', qv.TF_RenderTarget) d = qv.CreateTexture(64, 32, 'd', "
	     "qv.TF_RenderTarget, qv.TF_D24S8) fb = qv.CreateFrameBuffer(c, d, 'fb') return qv.IsValid(fb)",
	     "true"},
	    {"return qv.CreateFrameBuffer(c, d, 'fb', 1, 2)",
	     "error: incorrect number of arguments to function CreateFrameBuffer"},
	    {"return qv.CreateFrameBuffer(c, 1, 'fb')",
	     "error: incorrect type for argument 2 to function CreateFrameBuffer, expected Texture depth"},
	    {"fb.handle = 5", "error: incorrect type for argument 1 to set member handle of FrameBuffer, expected "
	                      "FrameBufferHandle handle"},
	    {"fb2 = qv.CreateFrameBuffer(qv.TF_RGBA8, qv.TF_D24S8, 0, 'back') return qv.IsValid(fb2)", "true"},
	});
	const qv::Texture *color = global<qv::Texture>("c", gen_check_Texture, gen_to_c_Texture);
	const qv::Texture *depth = global<qv::Texture>("d", gen_check_Texture, gen_to_c_Texture);
	ASSERT_TRUE(color && depth);
	// GetTextures returns two values, colour first and then depth, so tc and td must match what
	// the two single getters give.
	expect({{"t = qv.GetColorTexture(fb) tc, td = qv.GetTextures(fb) dt = qv.GetDepthTexture(fb)", ""}});
	for (const char *name : {"t", "tc", "td", "dt"}) {
		const qv::Texture *t = global<qv::Texture>(name, gen_check_Texture, gen_to_c_Texture);
		ASSERT_NE(t, nullptr) << name;
		// The name picks the expected texture: td has d as its second letter and dt as its first,
		// so both mean depth, while t and tc mean colour. For the one-letter name, name[1] is the
		// terminating NUL.
		EXPECT_EQ(t->handle.idx, (name[1] == 'd' || name[0] == 'd' ? depth : color)->handle.idx) << name;
		// The textures were created with qv.TF_RenderTarget, but those read back from the frame
		// buffer carry no flags.
		EXPECT_EQ(t->flags, 0u) << name;
	}

	expect({{"sized = qv.CreateFrameBuffer(64, 32, qv.TF_RGBA8, qv.TF_D24S8, 0, 'sized') "
	         "st = qv.GetColorTexture(sized)",
	         ""}});
	const qv::Texture *sized = global<qv::Texture>("st", gen_check_Texture, gen_to_c_Texture);
	ASSERT_NE(sized, nullptr);
	const qv::FrameBuffer *fb = global<qv::FrameBuffer>("fb", gen_check_FrameBuffer, gen_to_c_FrameBuffer);
	ASSERT_NE(fb, nullptr);
	// Copied before the destroy call, because fb points at the object in the box and would show a
	// change in both places.
	const uint16_t handle = fb->handle.idx;
	expect({{"qv.DestroyFrameBuffer(fb) gone = qv.GetColorTexture(fb)", ""}});
	EXPECT_EQ(fb->handle.idx, handle) << "the box keeps its handle";
	// 0xFFFF is bgfx's invalid handle: asking a destroyed frame buffer for its texture gives an
	// invalid texture, not an error.
	EXPECT_EQ(global<qv::Texture>("gone", gen_check_Texture, gen_to_c_Texture)->handle.idx, 0xFFFF);
}

TEST_F(DrawingScripts, VertexBuildersChainAndShowTheirBytes) {
	StartNoop();
	// A vertex of this layout takes 16 bytes, 12 for three floats and 4 for the colour, so ten
	// vertices take 160. An empty layout has no stride and gives zero for size, count and capacity
	// alike. The chained call compares equal to v because Begin and the setters hand back the same
	// builder. End may be called without its bool, but an explicit nil is refused.
	expect({
	    {"l = qv.VertexLayoutPosFloatColorUInt8() return qv.Vertices(l)",
	     "error: incorrect number of arguments to Vertices constructor"},
	    {"return qv.Vertices(l, 2.0)", "error: incorrect type for argument 2 to Vertices constructor, expected "
	                                   "size_t count"},
	    {"v = qv.Vertices(l, 2) v:Resize(10) return v:GetSize(), v:GetCount(), v:GetCapacity() >= 10", "160, 10, true"},
	    {"return v:Begin(0):SetPos(qv.Vec3(1, 2, 3)):SetColor0(qv.Color(1, 0, 0, 1)) == v", "true"},
	    {"return v:End(nil)", "error: incorrect type for argument 1 to method End of Vertices, expected bool validate"},
	    {"return v:End(true, 1)", "error: incorrect number of arguments to method End of Vertices"},
	    {"return v:GetDecl():GetStride(), qv.Vertices(l, 0):GetData()", "16, nil"},
	    {"e = qv.Vertices(qv.VertexLayout(), 4) return e:GetSize(), e:GetCount(), e:GetCapacity()", "0, 0, 0"},
	});
	const qv::Vertices *v = global<qv::Vertices>("v", gen_check_Vertices, gen_to_c_Vertices);
	ASSERT_NE(v, nullptr);
	// GetData gives the address of the first byte as an integer, so it must equal data.data() for
	// as long as nothing resizes v.
	EXPECT_EQ(lua.run("return v:GetData()"), std::to_string(reinterpret_cast<intptr_t>(v->data.data())));
	float pos[3];
	// The buffer holds plain bytes, so the floats are copied out and not read through a cast
	// pointer.
	std::memcpy(pos, v->data.data(), sizeof pos);
	EXPECT_EQ(std::vector<float>(pos, pos + 3), (std::vector<float>{1, 2, 3}));
	// The colour follows the 12 bytes of the position, with its channels scaled from 0..1 to
	// 0..255 in the order red, green, blue, alpha.
	EXPECT_EQ(std::vector<uint8_t>(v->data.begin() + 12, v->data.begin() + 16),
	          (std::vector<uint8_t>{255, 0, 0, 255}));
	// A count whose bytes overflow is no small buffer.
	EXPECT_EQ(lua.run("return qv.Vertices(l, 1 << 60)"), "error: not enough memory in Vertices constructor");
}

TEST_F(DrawingScripts, DrawFormsAreChosenByTheirArguments) {
	StartWithProgram();
	// Three ways to say the same thing: no options, an explicit state and depth, and empty uniform
	// and texture tables. They must all end in the same state, depth and stream size.
	expect({{"qv.DrawLines(0, v, prg) qv.DrawLines(0, v, prg, qv.ComputeRenderState(qv.BM_Opaque), 0) "
	         "qv.DrawLines(0, v, prg, {}, {}) qv.Frame()",
	         ""}});
	ASSERT_EQ(draws().size(), 3u);
	for (const qv::kit::RecordedDraw &d : draws()) {
		EXPECT_EQ(d.state, 0x010200500000001Fu);
		EXPECT_EQ(d.depth, 0u);
		EXPECT_EQ(d.stream_bytes, draws()[0].stream_bytes);
		EXPECT_TRUE(d.uniforms.empty() || d.uniforms.size() == draws()[0].uniforms.size());
	}

	expect({{"qv.DrawTriangles(0, {0, 1, 2}, v, prg, {}, {}) qv.DrawTriangles(0, {65537, 0, 2}, v, prg, {}, {}) "
	         "qv.DrawSprites(0, qv.Mat3(), l, {qv.Vec3(0, 0, 0)}, qv.Vec2(1, 1), prg, "
	         "qv.ComputeRenderState(qv.BM_Alpha), 9) "
	         "qv.DrawSprites(0, qv.Mat3(), l, {qv.Vec3(0, 0, 0)}, qv.Vec2(1, 1), prg, {}, {}) qv.Frame()",
	         ""}});
	ASSERT_EQ(draws().size(), 4u);
	// Indices from a table become uint16_t, low byte first. 65537 is 2^16 + 1 and wraps to 1, so
	// the second draw begins with the bytes 1, 0.
	EXPECT_EQ(draws()[0].index_bytes, (std::vector<uint8_t>{0, 0, 1, 0, 2, 0}));
	EXPECT_EQ(draws()[1].index_bytes, (std::vector<uint8_t>{1, 0, 0, 0, 2, 0}));
	EXPECT_EQ(draws()[2].depth, 9u);
	// The primitive type bits are masked out, because they depend on how sprites are built. What
	// remains differs from the default with BM_Alpha and equals it when two empty tables are
	// passed in place of a state.
	EXPECT_NE(draws()[2].state & ~BGFX_STATE_PT_MASK, DefaultState);
	EXPECT_EQ(draws()[3].state & ~BGFX_STATE_PT_MASK, DefaultState);
	EXPECT_EQ(draws()[3].depth, 0u);

	// Failing calls submit nothing, whatever argument fails.
	expect({
	    {"qv.DrawTriangles(0, {'x'}, v, prg, {}, {})",
	     "error: incorrect type for argument 2 to function DrawTriangles, expected Vertices vtx, uint16_tList idx, "
	     "Vertices vtx or LuaTableOfuint16_t TableOf_idx"},
	    {"mdl = qv.LoadModelFromFile('missing') qv.DrawModel(0, mdl, prg, qv.UniformSetValueList(), {}, qv.Mat4())",
	     "error: incorrect type for argument 5 to function DrawModel, expected UniformSetTextureList textures or "
	     "UniformSetTextureList textures"},
	    {"qv.DrawLines(0, {0, 1}, v, prg, {}, {}, qv.ComputeRenderState(qv.BM_Opaque), 0, 1)",
	     "error: incorrect number of arguments to function DrawLines"},
	    {"qv.DrawSprites(0, qv.Mat3(), l, {}, qv.Vec2(1, 1))",
	     "error: incorrect number of arguments to function DrawSprites"},
	    {"qv.DrawSprites(0, qv.Mat3(), l, {}, qv.Vec2(1, 1), prg, {}, {}, qv.ComputeRenderState(qv.BM_Opaque), 0, 1)",
	     "error: incorrect number of arguments to function DrawSprites"},
	    {"qv.DrawLines(0, v, prg, {}, {}, qv.ComputeRenderState(qv.BM_Opaque), 'x')",
	     "error: incorrect type for argument 7 to function DrawLines, expected uint32_t depth"},
	    {"qv.Frame()", ""},
	});
	// The list above ends with qv.Frame(), so this looks at the frame of the failing calls and not
	// at the four draws before it.
	EXPECT_TRUE(draws().empty());
}

TEST_F(DrawingScripts, SetTransformMovesTheNextImmediateDrawOnly) {
	StartWithProgram();
	expect({{"m = qv.TransformationMat4(qv.Vec3(4, 5, 6), qv.Vec3(0, 0, 0)) qv.SetTransform(m) qv.DrawTriangles(0, v, prg) "
	         "qv.DrawTriangles(0, v, prg) qv.Frame()",
	         ""}});
	// The first draw uses up the transform. The second has no matrix at all, not a copy of the
	// first or an identity.
	ASSERT_EQ(draws().size(), 2u);
	EXPECT_EQ(draws()[0].transforms, kit_matrix(qv::TranslationMat4({4, 5, 6})));
	EXPECT_TRUE(draws()[1].transforms.empty());
}

// On OpenGL: a script clears a target black and draws a red triangle moved by SetTransform.
TEST_F(DrawingScripts, OnOpenGLTheTriangleLandsWhereTheTransformPutsIt) {
	// Has to come before any script, as it starts the OpenGL kit or skips the test where there is
	// none.
	QV_START_OPENGL_OR_SKIP();
	// The corners (4, 4), (28, 4) and (4, 28) move by 32 to (36, 36), (60, 36) and (36, 60). The
	// depth test always passes and culling is disabled, so neither depth nor winding can hide the
	// triangle. The screenshot is requested before qv.Frame(), which runs the frame it is taken
	// from.
	expect({{"fb = qv.CreateFrameBuffer(64, 64, qv.TF_RGBA8, qv.TF_D24S8, 0, 'target') "
	         "qv.SetView2D(0, 0, 0, 64, 64, -1, 1, qv.CF_Color | qv.CF_Depth, qv.Color.Black, 1, 0, false) "
	         "qv.SetViewFrameBuffer(0, fb.handle) prg = qv.LoadProgramFromFile(shaders .. '/flat') "
	         "v = qv.Vertices(qv.VertexLayoutPosFloatColorUInt8(), 3) "
	         "v:Begin(0):SetPos(qv.Vec3(4, 4, 0)):SetColor0(qv.Color.Red):End() "
	         "v:Begin(1):SetPos(qv.Vec3(28, 4, 0)):SetColor0(qv.Color.Red):End() "
	         "v:Begin(2):SetPos(qv.Vec3(4, 28, 0)):SetColor0(qv.Color.Red):End() "
	         "qv.SetTransform(qv.TransformationMat4(qv.Vec3(32, 32, 0), qv.Vec3(0, 0, 0))) "
	         "qv.DrawTriangles(0, v, prg, {qv.MakeUniformSetValue('u_color', qv.Vec4(1, 0, 0, 1))}, {}, "
	         "qv.ComputeRenderState(qv.BM_Opaque, qv.DT_Always, qv.FC_Disabled)) "
	         "qv.RequestScreenShot(fb.handle, 'moved') qv.Frame()",
	         ""}});
	ASSERT_EQ(screen_shots.shots.size(), 1u);
	const ScreenShot &shot = screen_shots.shots[0];
	const std::array<uint8_t, 4> red = {255, 0, 0, 255}, black = {0, 0, 0, 255};
	// The moved long side runs along x + y = 96. The point (40, 40) sums to 80 and lies inside,
	// and (56, 56) sums to 112 and lies beyond it. The point (8, 8) would be inside the unmoved
	// triangle, whose long side is at x + y = 32.
	EXPECT_EQ(shot.rgba(40, 40), red) << "inside the moved triangle";
	EXPECT_EQ(shot.rgba(8, 8), black) << "where it was drawn before the move";
	EXPECT_EQ(shot.rgba(56, 56), black) << "beyond its long side";
	expect({{"qv.DestroyFrameBuffer(fb) qv.DestroyProgram(prg)", ""}});
}

} // namespace
