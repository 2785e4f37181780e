// Gaussian splats as scripts reach them: the records and their defaults, models shared by every box that holds
// them, loads and submissions whose failures are results, on the Noop recorder with stand-in programs, and one
// script's two-splat model drawn on OpenGL.
#include "engine/render/frame_buffer.h"
#include "engine/render/picture.h"
#include "engine/splat/gaussian_splat.h"
#include "engine/splat/gaussian_splat_render.h"
#include "render_scripts.h"
#include "support/process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// One scale serves for all three axes, which keeps the splats round and lets a test give a splat
// as eight plain numbers.
struct Splat {
	float x, y, z, scale, opacity;
	float r, g, b; // the colour seen, 0 to 1
};

// A container of the splats, spheres of degree 0, written with the engine's writer.
std::string WriteContainer(const std::string &path, const std::vector<Splat> &splats, bool antialiased) {
	// The record does not hold the colour seen but its distance from 0.5 divided by this factor: 1
	// is stored as about 1.77, 0.5 as 0 and 0 as about -1.77.
	constexpr float kSH0 = 0.28209479177387814f;
	qv::GaussianSplatData data;
	data.count = data.source_count = uint32_t(splats.size());
	data.antialiased = antialiased;
	// The bounds grow from the first splat rather than from zero, which would wrongly take in the
	// origin. The vector therefore has to hold at least one splat.
	data.bounds_min = {splats[0].x, splats[0].y, splats[0].z};
	data.bounds_max = data.bounds_min;
	for (const Splat &s : splats) {
		// Sixteen floats per splat, in the order the container expects: position at 0 to 2,
		// opacity at 3, the scale three times at 4 to 6, and the converted colour at 12 to 14. The
		// loop appends whole records, so base ends up with 16 times count floats.
		const float record[16] = {s.x, s.y, s.z, s.opacity, s.scale, s.scale, s.scale, 0.f, 1.f, 0.f, 0.f, 0.f,
		                          (s.r - 0.5f) / kSH0, (s.g - 0.5f) / kSH0, (s.b - 0.5f) / kSH0, 0.f};
		data.base.insert(data.base.end(), record, record + 16);
		// The bounds enclose the centres only and leave the scale out. The three splats of the
		// fixture give (-1, -2, 2) to (1, 2, 4), the numbers the sharing test reads back from the
		// model.
		data.bounds_min = qv::Min(data.bounds_min, qv::Vec3(s.x, s.y, s.z));
		data.bounds_max = qv::Max(data.bounds_max, qv::Vec3(s.x, s.y, s.z));
	}
	std::string error;
	// A fatal assertion cannot be used in a function that returns a value, so a failed write marks
	// the test as failed and the path is still returned.
	EXPECT_TRUE(qv::WriteGaussianSplatDataToFile(data, path.c_str(), &error)) << error;
	return path;
}

// Each test has a temporary directory of its own, which holds the container and, if asked for, the
// programs. Scripts reach these files through the globals dir, three and programs.
struct SplatScripts : RenderScripts {
	qv_test::TempDir dir;

	void SetUp() override {
		// This override replaces the base version, so the base set-up must be called by hand, and
		// before the globals are set.
		RenderScripts::SetUp();
		lua.set("dir", dir.path.string());
		// The positions, scales and colours differ in ways the tests can tell apart: the count is
		// 3, no two centres share a coordinate on any axis, and the antialiased flag is set so
		// that a reading of false after a destroy means something.
		lua.set("three", WriteContainer((dir.path / "three.qvs").string(),
		                                {{-1, 0, 2, 0.1f, 0.5f, 1, 0, 0}, {0, 2, 3, 0.1f, 0.5f, 0, 1, 0},
		                                 {1, -2, 4, 0.1f, 0.5f, 0, 0, 1}},
		                                true));
	}
	// The nine programs under dir/programs, from the splat tests' stand-ins, which write nothing of use.
	void WriteStandInPrograms() {
		const std::filesystem::path programs = dir.path / "programs";
		// The directory must exist before the copies, as copy_file creates none. It also fails on
		// a file that is already there, so a test calls this function once.
		std::filesystem::create_directories(programs);
		for (const char *name : {"project", "radix_histogram", "radix_prefix", "radix_scatter", "sort_local", "gather",
		                         "clear"})
			std::filesystem::copy_file(std::string(QV_SPLAT_TEST_SHADERS) + "/nop.sc",
			                           programs / (std::string(name) + ".sc"));
		// The seven compute programs are copied under their own names, and the drawing program
		// adds a vertex and a fragment file, splat.vsb and splat.fsb, which makes nine.
		for (const char *suffix : {".vsb", ".fsb"})
			std::filesystem::copy_file(std::string(QV_SPLAT_TEST_SHADERS) + "/nop" + suffix,
			                           programs / (std::string("splat") + suffix));
		// The global programs is nil until this point, so a test must call the function before a
		// script creates a renderer from it.
		lua.set("programs", programs.string());
	}
	// The engine handle in a global box, or null.
	qv::GaussianSplatModel *model(const char *name) {
		// The pointer leads to the handle inside the script's box, not to a copy. Copy the handle
		// to hold a reference of your own, as the sharing test does, before the script lets the
		// box go.
		return global<qv::GaussianSplatModel>(name, gen_check_GaussianSplatModel, gen_to_c_GaussianSplatModel);
	}
};

// Records need no renderer: a failed load still gives a result whose model is a box.
TEST_F(SplatScripts, RecordsHaveTheEngineDefaultsAndTypedMembers) {
	// Cases run in order and reuse globals such as s, m, w and r. Integer members keep the low
	// bits of their width: draw_view 70000 reads as 70000 - 65536 = 4464, count 4294967297 as 1,
	// and max_file_bytes -1 as 4294967295. A fraction is refused there, while a float member takes
	// the string '12.5'. The empty submission succeeds without any renderer started, as its
	// instances are what is looked at first.
	expect({
	    {"o = qv.GaussianSplatLoadOptions() return o.max_file_bytes", "536870912"},
	    {"s = qv.GaussianSplatRenderSettings() "
	     "return s.max_sh_degree, s.view_limit, s.max_splats, s.depth_test, s.compact_views, s.max_pixel_radius",
	     "3, 256, 2097152, true, true, 256.0"},
	    {"local d = getmetatable(s).__debugger_extand(s) return #d, table.concat(d, ' '), d.max_splats",
	     "6, max_sh_degree view_limit max_splats depth_test compact_views max_pixel_radius, 2097152"},
	    {"return qv.GaussianSplatLoadOptions(1)",
	     "error: incorrect number of arguments to GaussianSplatLoadOptions constructor"},
	    {"return qv.GaussianSplatRenderSettings(s)",
	     "error: incorrect number of arguments to GaussianSplatRenderSettings constructor"},
	    {"s.max_splats = 1.5", "error: incorrect type for argument 1 to set member max_splats of "
	                           "GaussianSplatRenderSettings, expected uint32_t max_splats"},
	    {"s.depth_test = nil", "error: incorrect type for argument 1 to set member depth_test of "
	                           "GaussianSplatRenderSettings, expected bool depth_test"},
	    {"s.max_pixel_radius = '12.5' o.max_file_bytes = -1 return s.max_pixel_radius, o.max_file_bytes",
	     "12.5, 4294967295"},

	    {"res = qv.LoadGaussianSplatModelFromFile('') m = res.model return getmetatable(m).__name, qv.IsValid(m)",
	     "GaussianSplatModel, false"},
	    {"i = qv.GaussianSplatInstance(m) return i.world == qv.Mat4.Identity, i.id, i.opacity", "true, 0, 1.0"},
	    {"w = qv.TranslationMat4(qv.Vec3(1, 2, 3)) j = qv.GaussianSplatInstance(m, w, 7, 0.25) "
	     "return j.world == w, j.id, j.opacity",
	     "true, 7, 0.25"},
	    {"j.world = qv.Mat4.Identity * 2 j.model = m return j.world == qv.Mat4.Identity * 2, qv.IsValid(j.model)",
	     "true, false"},
	    {"return qv.GaussianSplatInstance(qv.Mat4())", "error: incorrect type for argument 1 to GaussianSplatInstance "
	                                                   "constructor, expected GaussianSplatModel model"},
	    {"return qv.GaussianSplatInstance(m, m)", "error: incorrect type for argument 2 to GaussianSplatInstance "
	                                              "constructor, expected Mat4 world"},
	    {"return qv.GaussianSplatInstance(m, w, 1.5)", "error: incorrect type for argument 3 to GaussianSplatInstance "
	                                                   "constructor, expected uint32_t id"},
	    {"return qv.GaussianSplatInstance(m, w, 1, {})", "error: incorrect type for argument 4 to "
	                                                     "GaussianSplatInstance constructor, expected float opacity"},
	    {"return qv.GaussianSplatInstance()", "error: incorrect number of arguments to GaussianSplatInstance constructor"},
	    {"return qv.GaussianSplatInstance(m, w, 1, 1, 1)",
	     "error: incorrect number of arguments to GaussianSplatInstance constructor"},
	    {"i.model = w", "error: incorrect type for argument 1 to set member model of GaussianSplatInstance, expected "
	                    "GaussianSplatModel model"},
	    {"local d = getmetatable(i).__debugger_extand(i) return table.concat(d, ' '), d.id, d.opacity",
	     "model world id opacity, 0, 1.0"},
	    {"local d = getmetatable(res).__debugger_extand(res) return table.concat(d, ' '), d.ok, d.message",
	     "ok message model, false, Empty Gaussian path or zero byte budget"},

	    {"vs = qv.ComputePerspectiveViewState(qv.Mat4.Identity, 1, 0.1, 100, qv.Vec2(1, 1)) "
	     "r = qv.SubmitGaussianSplats(0, qv.IntRect(0, 0, 8, 8), vs, {}, qv.CreateGaussianSplatRendererFromFile(dir), "
	     "qv.CreateGaussianSplatRenderData()) "
	     "r.draw_view = 70000 local a = r.draw_view r.gpu_bytes = -1 r.count = 4294967297 "
	     "return a, r.gpu_bytes, r.count, r.ok, r.message",
	     "4464, -1, 1, true, OK (empty)"},
	    {"local d = getmetatable(r).__debugger_extand(r) return #d, d[1], d[7]", "7, ok, max_pixel_radius"},
	    {"r.message = 1", "error: incorrect type for argument 1 to set member message of GaussianSplatSubmitResult, "
	                      "expected string message"},
	});
}

// Every box, instance, list element and result shares the one storage; a destroy ends it for all of them, and
// collecting a box gives back only its own reference.
TEST_F(SplatScripts, ModelsAreSharedByEveryHolder) {
	// A model can only be uploaded once a renderer runs; without one the load below would give a
	// result with ok false.
	StartNoop();
	// Reading a model member makes a new box each time, and boxes compare by identity, so a == b
	// and inst.model == c are false although all of them reach the same storage. The final
	// collection clears the temporary boxes and instances, which would otherwise still count as
	// holders.
	expect({
	    {"res = qv.LoadGaussianSplatModelFromFile(three) a, b = res.model, res.model "
	     "return res.ok, res.message, a == b, rawequal(a, b), qv.IsValid(a), qv.IsValid(b)",
	     "true, OK, false, false, true, true"},
	    {"local lo, hi = qv.GetGaussianSplatBoundsMin(a), qv.GetGaussianSplatBoundsMax(a) "
	     "return qv.GetGaussianSplatCount(a), qv.GetGaussianSplatSourceCount(a), qv.GetGaussianSplatSHDegree(a), "
	     "lo.x, lo.y, lo.z, hi.x, hi.y, hi.z, qv.IsGaussianSplatAntialiased(a)",
	     "3, 3, 0, -1.0, -2.0, 2.0, 1.0, 2.0, 4.0, true"},
	    {"inst = qv.MakeGaussianSplatInstance(a) list = qv.GaussianSplatInstanceList({inst, qv.GaussianSplatInstance(b, "
	     "qv.Mat4.Identity, 1)}) c = inst.model return list:size(), list:at(1).id, inst.model == c, "
	     "qv.GetGaussianSplatCount(list[1].model)",
	     "2, 1, false, 3"},
	    {"collectgarbage() collectgarbage()", ""},
	});
	// This copy is one holder more on the engine's side. It keeps the storage alive after the
	// scripts' boxes are gone, so the count can still be read at the end.
	const qv::GaussianSplatModel held = *model("a");
	// a, b and c, the result, the instance and the two list elements.
	EXPECT_EQ(held.use_count(), 8);
	// The eight are this copy, the boxes a, b and c, the result, the instance and two list
	// elements. Dropping res and inst takes away two and leaves 6. A box gives its reference back
	// when it is collected, so the collection must come before the count.
	expect({{"res, inst = nil, nil collectgarbage() collectgarbage()", ""}});
	EXPECT_EQ(held.use_count(), 6) << "the result's and the instance's references went with them";
	// The destroy goes through c, and the other holders see it: counts and bounds read as zero and
	// the flag as false, with no error. The box c keeps its type, and a second destroy through a
	// changes nothing. Index 0 of at and index 2 in brackets reach the two elements of the list.
	expect({
	    {"return qv.GetGaussianSplatCount(c), qv.IsValid(b)", "3, true"},
	    {"qv.DestroyGaussianSplatModel(c) local lo = qv.GetGaussianSplatBoundsMax(b) "
	     "return qv.GetGaussianSplatCount(a), qv.IsGaussianSplatAntialiased(b), qv.IsValid(list:at(0).model), "
	     "qv.GetGaussianSplatSourceCount(list[2].model), lo.x, lo.y, lo.z, getmetatable(c).__name",
	     "0, false, false, 0, 0.0, 0.0, 0.0, GaussianSplatModel"},
	    {"qv.DestroyGaussianSplatModel(a) return qv.GetGaussianSplatCount(a)", "0"},
	    {"return qv.GaussianSplatInstanceList():at(0)", "error: Invalid index"},
	    {"return qv.GaussianSplatInstanceList({a})", "error: incorrect type for argument 1 to GaussianSplatInstanceList "
	                                                 "constructor, expected LuaTableOfGaussianSplatInstance sequence"},
	    {"return list:push_back(a)", "error: incorrect type for argument 1 to method push_back of "
	                                 "GaussianSplatInstanceList, expected GaussianSplatInstance v"},
	});
	// A destroy ends the model but does not take references away, so a holder can have a live
	// handle to a model that is no longer valid.
	EXPECT_FALSE(qv::IsValid(held)) << "destroyed for the engine's holders too";
	expect({{"a, b, c, list = nil, nil, nil, nil collectgarbage() collectgarbage()", ""}});
	// Only the engine's copy is left. The list and constructor calls refused above have therefore
	// kept no reference either.
	EXPECT_EQ(held.use_count(), 1);
}

TEST_F(SplatScripts, FailedLoadsAreResultsNotErrors) {
	// The first path is only named and no file is written there; the second file exists but is no
	// container, so opening and parsing fail separately.
	lua.set("missing", (dir.path / "missing.qvs").string());
	qv_test::write_text((dir.path / "junk.qvs").string(), "not a splat container");
	// This case has to run before StartNoop. The file itself is good, so the message comes from
	// the missing renderer and not from the container.
	expect({
	    {"return qv.LoadGaussianSplatModelFromFile(three).message",
	     "Gaussian model upload requires an initialized compute-capable renderer"},
	});
	StartNoop();
	// A zero budget is reported together with the empty path for files and assets, but as an
	// exceeded budget for data in memory. The budget of 64 bytes is smaller than the container and
	// fails on both routes. The first case adds dir as an assets folder so that the bare name
	// three.qvs is found, and the last one removes it. Wrong argument types and counts are the
	// only things here that raise.
	expect({
	    {"none = qv.GaussianSplatLoadOptions() none.max_file_bytes = 0 "
	     "small = qv.GaussianSplatLoadOptions() small.max_file_bytes = 64 "
	     "d = qv.Data() qv.LoadDataFromFile(three, d) qv.AddAssetsFolder(dir) "
	     "function show(r) return tostring(r.ok) .. ' ' .. r.message .. ' ' .. tostring(qv.IsValid(r.model)) end",
	     ""},
	    {"return show(qv.LoadGaussianSplatModelFromFile(''))", "false Empty Gaussian path or zero byte budget false"},
	    {"return show(qv.LoadGaussianSplatModelFromFile(three, none))",
	     "false Empty Gaussian path or zero byte budget false"},
	    {"return show(qv.LoadGaussianSplatModelFromAssets('three.qvs', none))",
	     "false Empty Gaussian path or zero byte budget false"},
	    {"return show(qv.LoadGaussianSplatModelFromData(d, none))",
	     "false Gaussian data exceeds the configured byte budget false"},
	    {"return show(qv.LoadGaussianSplatModelFromFile(three, small)), show(qv.LoadGaussianSplatModelFromData(d, small))",
	     "false Gaussian asset exceeds the configured byte budget false, "
	     "false Gaussian data exceeds the configured byte budget false"},
	    {"return qv.LoadGaussianSplatModelFromFile(missing).message == \"Cannot open Gaussian asset '\" .. missing .. \"'\"",
	     "true"},
	    {"return qv.LoadGaussianSplatModelFromAssets('missing.qvs').message",
	     "Cannot open Gaussian asset 'missing.qvs'"},
	    {"return qv.LoadGaussianSplatModelFromFile(dir .. '/junk.qvs').ok", "false"},
	    {"return show(qv.LoadGaussianSplatModelFromFile(three)), show(qv.LoadGaussianSplatModelFromAssets('three.qvs')), "
	     "show(qv.LoadGaussianSplatModelFromData(d)), show(qv.LoadGaussianSplatModelFromData(d, qv.GaussianSplatLoadOptions()))",
	     "true OK true, true OK true, true OK true, true OK true"},
	    {"return qv.LoadGaussianSplatModelFromData(three)",
	     "error: incorrect type for argument 1 to function LoadGaussianSplatModelFromData, expected Data data"},
	    {"return qv.LoadGaussianSplatModelFromFile(three, {})", "error: incorrect type for argument 2 to function "
	                                                            "LoadGaussianSplatModelFromFile, expected "
	                                                            "GaussianSplatLoadOptions options"},
	    {"return qv.LoadGaussianSplatModelFromAssets()",
	     "error: incorrect number of arguments to function LoadGaussianSplatModelFromAssets"},
	    {"qv.RemoveAssetsFolder(dir)", ""},
	});
	const std::string junk = lua.run("return qv.LoadGaussianSplatModelFromFile(dir .. '/junk.qvs').message");
	// The expected text is taken from the reader itself, so a new wording there needs no change
	// here, while a binding that swaps or cuts the message is still caught.
	EXPECT_EQ(junk, qv::ReadGaussianSplatDataFromFile((dir.path / "junk.qvs").c_str()).message)
	    << "the container reader's own text";
}

TEST_F(SplatScripts, RenderersAndRenderDataAreHandlesIsValidTests) {
	StartNoop();
	// The programs go into a subfolder, so dir itself holds none and serves below as a folder from
	// which no valid renderer can be made.
	WriteStandInPrograms();
	// A failed creation still gives a box of the right type, and IsValid is the way to tell. After
	// the destroy the globals r and d remain usable as arguments and simply test as not valid; r2
	// and d2 are the same boxes under other names.
	expect({
	    {"r = qv.CreateGaussianSplatRendererFromFile(programs) d = qv.CreateGaussianSplatRenderData() "
	     "return qv.IsValid(r), qv.IsValid(d), getmetatable(r).__name, getmetatable(d).__name",
	     "true, true, GaussianSplatRenderer, GaussianSplatRenderData"},
	    {"bad = qv.CreateGaussianSplatRendererFromFile(dir) return getmetatable(bad).__name, qv.IsValid(bad), "
	     "qv.IsValid(qv.CreateGaussianSplatRendererFromAssets('nowhere'))",
	     "GaussianSplatRenderer, false, false"},
	    {"return qv.CreateGaussianSplatRenderData(1)",
	     "error: incorrect number of arguments to function CreateGaussianSplatRenderData"},
	    {"return qv.DestroyGaussianSplatRenderer(d)", "error: incorrect type for argument 1 to function "
	                                                  "DestroyGaussianSplatRenderer, expected GaussianSplatRenderer value"},
	    {"return qv.GetGaussianSplatCount(r)",
	     "error: incorrect type for argument 1 to function GetGaussianSplatCount, expected GaussianSplatModel model"},
	    {"r2, d2 = r, d qv.DestroyGaussianSplatRenderer(r) qv.DestroyGaussianSplatRenderData(d) "
	     "return qv.IsValid(r2), qv.IsValid(d2), qv.IsValid(r)",
	     "false, false, false"},
	});
	// The same folder with a slash at the end must work as well as without one.
	lua.set("root", (dir.path / "programs/").string());
	expect({{"return qv.IsValid(qv.CreateGaussianSplatRendererFromFile(root))", "true"}});
}

// The list or the table at 4; omitted settings are a default record; the view id comes back after the result.
TEST_F(SplatScripts, SubmitTakesAListOrATableAndGivesTheViewBack) {
	StartNoop();
	WriteStandInPrograms();
	// show prints ok, message, count, dispatches, draw_view and the view given back; the
	// submission is its last argument, so both results reach it. An empty submission from view 5
	// uses no view and gives 5 back. Three splats from view 3 are drawn in view 4 and give back 5,
	// after 4 dispatches. The same input again needs 0 dispatches but takes the same views. The
	// frame is ended before the recorder is asked.
	expect({
	    {"r = qv.CreateGaussianSplatRendererFromFile(programs) d = qv.CreateGaussianSplatRenderData() "
	     "m = qv.LoadGaussianSplatModelFromFile(three).model rect = qv.IntRect(0, 0, 64, 48) "
	     "vs = qv.ComputePerspectiveViewState(qv.Mat4.Identity, 1, 0.1, 100, qv.Vec2(1, 1)) "
	     "function show(res, view) return table.concat({tostring(res.ok), res.message, res.count, res.dispatches, "
	     "res.draw_view, view}, ' ') end",
	     ""},
	    {"return show(qv.SubmitGaussianSplats(5, rect, vs, {}, r, d)), "
	     "show(qv.SubmitGaussianSplats(5, rect, vs, qv.GaussianSplatInstanceList(), r, d, qv.GaussianSplatRenderSettings()))",
	     "true OK (empty) 0 0 5 5, true OK (empty) 0 0 5 5"},
	    {"res, view = qv.SubmitGaussianSplats(3, rect, vs, {qv.GaussianSplatInstance(m)}, r, d) "
	     "return show(res, view), res.gpu_bytes > 0, res.max_pixel_radius",
	     "true OK 3 4 4 5, true, 256.0"},
	    // The same instances as a list and default settings spelled out: nothing changed, so nothing is computed.
	    {"return show(qv.SubmitGaussianSplats(3, rect, vs, qv.GaussianSplatInstanceList({qv.GaussianSplatInstance(m)}), "
	     "r, d, qv.GaussianSplatRenderSettings()))",
	     "true OK 3 0 4 5"},
	    {"qv.Frame()", ""},
	});
	// The view is checked first because the next line reads through the pointer, and a submission
	// that drew nothing would leave it null.
	ASSERT_NE(recorded_view(4), nullptr);
	EXPECT_FALSE(bgfx::isValid(recorded_view(4)->frame_buffer)) << "the omitted target is the back buffer";
	// The settings now differ from the last submission by a degree of 2 instead of 3, and there is
	// a target, so the work is done again: 4 dispatches and not 0.
	expect({
	    {"fb = qv.CreateFrameBuffer(64, 48, qv.TF_RGBA8, qv.TF_D24S8, 0, 'splats') "
	     "s = qv.GaussianSplatRenderSettings() s.max_sh_degree = 2 "
	     "return show(qv.SubmitGaussianSplats(3, rect, vs, {qv.GaussianSplatInstance(m)}, r, d, s, fb.handle))",
	     "true OK 3 4 4 5"},
	    {"qv.Frame()", ""},
	});
	const qv::FrameBuffer *fb = global<qv::FrameBuffer>("fb", gen_check_FrameBuffer, gen_to_c_FrameBuffer);
	// Both pointers can be null, the box when the global is of another type and the view when
	// nothing was recorded, so they are tested before either is read.
	ASSERT_TRUE(fb && recorded_view(4));
	EXPECT_EQ(recorded_view(4)->frame_buffer.idx, fb->handle.idx);
	// A refused submission uses no view: it goes in with 9 and both draw_view and the returned
	// view are 9. Unlike the empty one, a submission with an instance does need a live renderer.
	// The later cases still pass the destroyed r, since argument checks look at the type only,
	// which lets them reach arguments 6 to 8. One wrong element, the bare m, makes the whole table
	// fail to match.
	expect({
	    {"s.max_splats = 0 return show(qv.SubmitGaussianSplats(9, rect, vs, {qv.GaussianSplatInstance(m)}, r, d, s))",
	     "false Invalid Gaussian render settings 0 0 9 9"},
	    {"qv.DestroyGaussianSplatRenderer(r) "
	     "return show(qv.SubmitGaussianSplats(9, rect, vs, {qv.GaussianSplatInstance(m)}, r, d))",
	     "false Invalid Gaussian renderer/render data or renderer is shut down 0 0 9 9"},
	    {"return qv.SubmitGaussianSplats(0, rect, vs, 4, r, d)",
	     "error: incorrect type for argument 4 to function SubmitGaussianSplats, expected GaussianSplatInstanceList "
	     "instances or LuaTableOfGaussianSplatInstance TableOf_instances"},
	    {"return qv.SubmitGaussianSplats(0, rect, vs, {qv.GaussianSplatInstance(m), m}, r, d, s)",
	     "error: incorrect type for argument 4 to function SubmitGaussianSplats, expected GaussianSplatInstanceList "
	     "instances or LuaTableOfGaussianSplatInstance TableOf_instances"},
	    {"return qv.SubmitGaussianSplats(0.5, rect, vs, {}, r, d)", "error: incorrect type for argument 1 to function "
	                                                               "SubmitGaussianSplats, expected uint16_t next_view or "
	                                                               "uint16_t next_view"},
	    {"return qv.SubmitGaussianSplats(0, rect, rect, {}, r, d)", "error: incorrect type for argument 3 to function "
	                                                               "SubmitGaussianSplats, expected ViewState view_state "
	                                                               "or ViewState view_state"},
	    {"return qv.SubmitGaussianSplats(0, rect, vs, {}, d, d)", "error: incorrect type for argument 5 to function "
	                                                             "SubmitGaussianSplats, expected GaussianSplatRenderer "
	                                                             "renderer"},
	    {"return qv.SubmitGaussianSplats(0, rect, vs, {}, r, d, s, 65535)",
	     "error: incorrect type for argument 8 to function SubmitGaussianSplats, expected FrameBufferHandle target"},
	    {"return qv.SubmitGaussianSplats(0, rect, vs, {}, r)",
	     "error: incorrect number of arguments to function SubmitGaussianSplats"},
	});
}

// On OpenGL: the engine's own programs draw a near red splat over a far, larger green one into a frame buffer that
// a capture reads back; the same submission again draws from the cache.
TEST_F(SplatScripts, OnOpenGLTheNearSplatCoversTheFarOne) {
	// This comes first, so a machine without OpenGL skips the test before any files or textures
	// are made.
	QV_START_OPENGL_OR_SKIP();
	lua.set("core", QV_CORE_ASSETS);
	// The red splat has scale 0.25 at depth 3 and the green one 1.5 at depth 6. Seen from the
	// origin that is 0.083 against 0.25, so green appears three times as wide and shows all round
	// the red one.
	lua.set("pair", WriteContainer((dir.path / "pair.qvs").string(),
	                               {{0, 0, 3, 0.25f, 1, 1, 0, 0}, {0, 0, 6, 1.5f, 1, 0, 1, 0}}, false));
	// View 0 only clears the target, and Touch makes it do so without a draw. The splats start at
	// view 1, and the capture uses the view given back, so it copies after they are drawn. The
	// loop ends when the frame number reaches the one the capture named, or after nine rounds,
	// which makes frames <= 8 false and fails the case. The repeated submission must report 0
	// dispatches.
	expect({{"qv.AddAssetsFolder(core) "
	         "r = qv.CreateGaussianSplatRendererFromAssets('core/shader/gsplat') d = qv.CreateGaussianSplatRenderData() "
	         "m = qv.LoadGaussianSplatModelFromFile(pair).model "
	         "color = qv.CreateTexture(64, 64, 'splats', qv.TF_RenderTarget, qv.TF_RGBA8) "
	         "depth = qv.CreateTexture(64, 64, 'depth', qv.TF_RenderTarget, qv.TF_D24S8) "
	         "fb = qv.CreateFrameBuffer(color, depth, 'splats') "
	         "res = qv.PipelineResources() src = res:AddTexture('splats', color) "
	         "rb = qv.CreateTexture(64, 64, 'rb', qv.TF_ReadBack | qv.TF_BlitDestination, qv.TF_RGBA8) "
	         "pic = qv.Picture(64, 64, qv.PF_RGBA32) "
	         "rect = qv.IntRect(0, 0, 64, 64) "
	         "vs = qv.ComputePerspectiveViewState(qv.Mat4.Identity, 1, 0.1, 100, qv.Vec2(1, 1)) "
	         "function submit(view) return qv.SubmitGaussianSplats(view, rect, vs, {qv.GaussianSplatInstance(m)}, r, d, "
	         "qv.GaussianSplatRenderSettings(), fb.handle) end "
	         "qv.SetViewFrameBuffer(0, fb.handle) qv.SetViewRect(0, 0, 0, 64, 64) "
	         "qv.SetViewClear(0, qv.CF_Color | qv.CF_Depth, 0x000000ff, 1, 0) qv.Touch(0) "
	         "local first, v = submit(1) "
	         "local n = qv.CaptureTexture(v, res, src, rb, pic) "
	         "local frames = 0 repeat frames = frames + 1 until qv.Frame() >= n or frames > 8 "
	         "local again = submit(1) qv.Frame() "
	         "return qv.IsValid(r), first.ok, first.message, first.count, first.dispatches > 0, frames <= 8, "
	         "again.ok, again.dispatches",
	         "true, true, OK, 2, true, true, true, 0"}});
	const qv::Picture *pic = global<qv::Picture>("pic", gen_check_Picture, gen_to_c_Picture);
	ASSERT_NE(pic, nullptr);
	// Both pixels lie on row 32: one in the middle, where the two splats overlap, and one 15
	// columns to the right, beyond the red splat but still within the green.
	const qv::Color centre = qv::GetPixelRGBA(*pic, 32, 32), ring = qv::GetPixelRGBA(*pic, 47, 32);
	EXPECT_GT(centre.r, 0.8f) << "the near splat in front";
	// Green is the larger splat, so a wrong depth order would let it show through here; a low
	// value proves that red was blended in front.
	EXPECT_LT(centre.g, 0.2f) << "the far splat behind it";
	EXPECT_GT(ring.g, 0.3f) << "the far splat around the near one";
	EXPECT_LT(ring.r, 0.1f);
	// The renderer, its data, the model and the frame buffer are destroyed while rendering still
	// runs, and the shutdown comes last.
	expect({{"qv.DestroyGaussianSplatRenderer(r) qv.DestroyGaussianSplatRenderData(d) qv.DestroyGaussianSplatModel(m) "
	         "qv.DestroyFrameBuffer(fb) qv.RemoveAssetsFolder(core) qv.RenderShutdown()",
	         ""}});
}

} // namespace
