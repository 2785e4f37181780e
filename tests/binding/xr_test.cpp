// The head-mounted display and eye-tracking interfaces of an engine built without their runtimes: every entry
// checks its arguments, the records are real boxes, and initialisation reports the support absent each time.
#include "binding/bind_Lua.h"
#include "engine/scene/openvr_api.h"
#include "engine/scene/openxr_api.h"
#include "engine/scene/sranipal_api.h"
#include "foundation/log.h"
#include "lua_expect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Collects each logged message with its level, in order of arrival, for as long as the object
// lives. The hook holds its address, so the object must stay where it was made.
struct Log {
	std::vector<std::pair<int, std::string>> lines;
	Log() {
		// The hook is a plain function pointer, so the lambda can capture nothing and gets its
		// object back through the user argument.
		qv::set_log_hook(
		    [](const char *msg, int level, const char *, void *user) {
			    static_cast<Log *>(user)->lines.emplace_back(level, msg);
		    },
		    this);
	}
	// Without this a message logged later would be written into a destroyed object.
	~Log() { qv::set_log_hook(nullptr, nullptr); }
};

// Fixture for the module without a window system. The tests run scripts first and then read the
// globals they leave behind from C++.
struct Xr : ::testing::Test {
	qv_test::LuaState lua;
	void SetUp() override { lua.open("qv", luaopen_quorvel); }
	void expect(std::initializer_list<qv_test::Case> cases) { qv_test::ExpectCases(lua, cases); }
	// Fetches a Lua global as a C++ object, using the generated check and conversion of its type.
	// Callers assert that the result is not null before reading it.
	template <class T> T *global(const char *name, bool (*check)(lua_State *, int), void (*to_c)(lua_State *, int, void *)) {
		return qv_test::GlobalBox<T>(lua.L, name, check, to_c);
	}
};

TEST_F(Xr, InitialisationFailsAtEveryCallWithItsOwnMessageAndLevel) {
	struct Row {
		const char *chunk;
		int level;
		const char *message;
	};
	// Each chunk initialises twice, so a first failure that was remembered and no longer logged
	// would show up as a missing line. The 18 passed to OpenXRInit changes neither result nor
	// message.
	const Row rows[] = {
	    {"return qv.OpenVRInit(), qv.OpenVRInit()", qv::LL_Warning, "OpenVR support DISABLED when building Quorvel"},
	    {"return qv.OpenXRInit(), qv.OpenXRInit(18)", qv::LL_Error, "OpenXR support DISABLED when building Quorvel"},
	    {"return qv.SRanipalInit(), qv.SRanipalInit()", qv::LL_Warning,
	     "SRanipal eye-tracking support DISABLED when building Quorvel"},
	};
	for (const Row &row : rows) {
		// Made anew for each row, so the lines of one interface don't count for the next.
		Log log;
		EXPECT_EQ(lua.run(row.chunk), "false, false") << row.chunk;
		const std::pair<int, std::string> line{row.level, row.message};
		// The whole list is compared, so two equal lines are required and any further message
		// fails the test.
		EXPECT_EQ(log.lines, (std::vector<std::pair<int, std::string>>{line, line})) << row.chunk;
	}
	// 2.0 is refused although its value is whole: an integer argument must be of Lua's integer
	// subtype. The last row calls the shutdowns and other entries after failed initialisations,
	// and they must return without an error.
	expect({
	    {"return qv.OpenVRIsHMDMounted(), qv.SRanipalIsViveProEye(), qv.OpenXRGetInstanceInfo() == ''",
	     "false, false, true"},
	    {"return qv.OpenXRInit(2.0)",
	     "error: incorrect type for argument 1 to function OpenXRInit, expected uint16_t ExtensionsFlagsEnable"},
	    {"return qv.SRanipalGetState(1)", "error: incorrect number of arguments to function SRanipalGetState"},
	    {"qv.OpenVRShutdown() qv.OpenXRShutdown() qv.SRanipalShutdown() qv.SRanipalLaunchEyeCalibration() "
	     "qv.OpenVRPostPresentHandoff() local size = qv.OpenVRGetFrameBufferSize() return size.x, size.y",
	     "0, 0"},
	});
}

TEST_F(Xr, OpenVREyeFrameBuffersAreInvalidAndTheirArgumentsChecked) {
	// The two buffers are equally invalid and still compare unequal, while a equals itself. The
	// handle hd is read after a was destroyed, so the box must remain usable then. The globals ha,
	// hb, hd, c and d are left for the loops below.
	expect({
	    {"a = qv.OpenVRCreateEyeFrameBuffer() b = qv.OpenVRCreateEyeFrameBuffer(qv.OVRAA_MSAA4x) "
	     "ha, hb = a:GetHandle(), b:GetHandle() return a == b, a == a",
	     "false, true"},
	    {"return qv.OpenVRCreateEyeFrameBuffer(2.0)",
	     "error: incorrect type for argument 1 to function OpenVRCreateEyeFrameBuffer, expected OpenVRAA aa"},
	    {"return qv.OpenVRCreateEyeFrameBuffer(0, 0)",
	     "error: incorrect number of arguments to function OpenVRCreateEyeFrameBuffer"},
	    {"return a:GetHandle(1)", "error: incorrect number of arguments to method GetHandle of OpenVREyeFrameBuffer"},
	    {"qv.OpenVRDestroyEyeFrameBuffer(a) qv.OpenVRSubmitFrame(a, b) hd = a:GetHandle()", ""},
	    {"return qv.OpenVRSubmitFrame(a, 1)",
	     "error: incorrect type for argument 2 to function OpenVRSubmitFrame, expected OpenVREyeFrameBuffer right"},
	    {"c = qv.OpenVRGetColorTexture(a) d = qv.OpenVRGetDepthTexture(a) return qv.IsValid(c), qv.IsValid(d)",
	     "false, false"},
	    {"return qv.OpenVREyeFrameBuffer, qv.OpenVRState()", "error: attempt to call a table value (field 'OpenVRState')"},
	});
	// 0xffff is the index bgfx uses for an invalid handle. Scripts only see a box here, so the
	// index is checked from C++.
	for (const char *name : {"ha", "hb", "hd"}) {
		const auto *h = global<bgfx::FrameBufferHandle>(name, gen_check_FrameBufferHandle, gen_to_c_FrameBufferHandle);
		ASSERT_NE(h, nullptr) << name;
		EXPECT_EQ(h->idx, 0xffff) << name;
	}
	// Both textures must be blank, with no flags and an invalid handle, which is why qv.IsValid
	// answered false for them.
	for (const char *name : {"c", "d"}) {
		const qv::Texture *t = global<qv::Texture>(name, gen_check_Texture, gen_to_c_Texture);
		ASSERT_NE(t, nullptr) << name;
		EXPECT_EQ(t->flags, 0u) << name;
		EXPECT_EQ(t->handle.idx, 0xffff) << name;
	}
}

TEST_F(Xr, OpenVRStateMembersReferIntoTheRecordAndCheckWhatIsWritten) {
	// s.left gives equal boxes at each read because they refer to the same eye, while two states
	// are never equal. Widths wrap to 32 bits, so (1 << 32) + 5 is stored as 5. The eye e comes
	// from another state that no variable holds; it is filled in and then copied into s.left.
	expect({
	    {"s = qv.OpenVRGetState(qv.Mat4.Identity, 0.1, 100) return s.head == qv.Mat4.Zero, s.body == qv.Mat4.Zero, "
	     "s.width, s.height",
	     "true, true, 0, 0"},
	    {"return s.left == s.left, qv.OpenVRGetState(qv.Mat4.Identity, 0.1, 100) == s", "true, false"},
	    {"return qv.OpenVRGetState(qv.Mat4.Identity, 'near', 100)",
	     "error: incorrect type for argument 2 to function OpenVRGetState, expected float znear"},
	    {"return qv.OpenVRGetState(qv.Mat4.Identity, 0.1)",
	     "error: incorrect number of arguments to function OpenVRGetState"},
	    {"s.width = 1280 return s.width", "1280"},
	    {"s.width = (1 << 32) + 5 return s.width", "5"},
	    {"s.width = 1280.0", "error: incorrect type for argument 1 to set member width of OpenVRState, expected uint32_t width"},
	    {"s.height = '720'",
	     "error: incorrect type for argument 1 to set member height of OpenVRState, expected uint32_t height"},
	    {"s.left = qv.Mat4.Identity",
	     "error: incorrect type for argument 1 to set member left of OpenVRState, expected OpenVREye left"},
	    // Writing through a member box changes the record; writing an eye copies both matrices.
	    {"qv.SetTranslation(s.head, qv.Vec3(1, 2, 3)) return qv.GetTranslation(s.head) == qv.Vec3(1, 2, 3)", "true"},
	    {"e = qv.OpenVRGetState(qv.Mat4.Identity, 0.1, 100).right e.offset = qv.TranslationMat4(qv.Vec3(4, 5, 6)) "
	     "e.projection = qv.Mat44.Identity s.left = e return qv.GetTranslation(s.left.offset) == qv.Vec3(4, 5, 6)",
	     "true"},
	    {"l, r = qv.OpenVRStateToViewState(s) return select('#', qv.OpenVRStateToViewState(s)), l ~= r", "2, true"},
	});
	// Reads the record that the scripts changed. The identity projection arrived with e in the
	// left eye, and the right eye stays zero, so the copy touched only its own member.
	const qv::OpenVRState *s = global<qv::OpenVRState>("s", gen_check_OpenVRState, gen_to_c_OpenVRState);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->left.projection, qv::Mat44::Identity);
	EXPECT_EQ(s->right.projection, qv::Mat44::Zero);
	// s.left holds an identity projection by now, yet the view state made from s is zero
	// throughout: in this build the conversion carries nothing over from the record.
	const qv::ViewState *l = global<qv::ViewState>("l", gen_check_ViewState, gen_to_c_ViewState);
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(l->view, qv::Mat4::Zero);
	EXPECT_EQ(l->proj, qv::Mat44::Zero);
}

TEST_F(Xr, OpenXREyeFrameBufferListsAreEmptyAndRefuseHolesAndStrangers) {
	// at counts from 0 and brackets from 1, and each reports an empty list with its own message.
	// Assigning 3 to l[1] fails on the type although the index is out of range too, so the type is
	// checked first. In the last row select('#') counts both results of OpenXRGetHeadPose, and the
	// extra parentheses keep only the first.
	expect({
	    {"l = qv.OpenXRCreateEyeFrameBuffer() return l:size(), #l", "0, 0"},
	    {"return l:at(0)", "error: Invalid index"},
	    {"return l[1]", "error: invalid lookup"},
	    {"return #qv.OpenXRCreateEyeFrameBuffer(qv.OXRAA_MSAA8x)", "0"},
	    {"return qv.OpenXRCreateEyeFrameBuffer(1.5)",
	     "error: incorrect type for argument 1 to function OpenXRCreateEyeFrameBuffer, expected OpenXRAA aa"},
	    {"return #qv.OpenXREyeFrameBufferList({})", "0"},
	    {"return qv.OpenXREyeFrameBufferList({1})",
	     "error: incorrect type for argument 1 to OpenXREyeFrameBufferList constructor, expected "
	     "LuaTableOfOpenXREyeFrameBuffer sequence"},
	    {"return qv.OpenXREyeFrameBufferList({}, {})",
	     "error: incorrect number of arguments to OpenXREyeFrameBufferList constructor"},
	    {"l[1] = 3", "error: invalid type in assignation, expected qv::OpenXREyeFrameBuffer"},
	    {"return qv.OpenXRGetColorTextureFromId(l, 0, 0)",
	     "error: incorrect type for argument 2 to function OpenXRGetColorTextureFromId, expected OpenXRFrameInfo "
	     "frame_info"},
	    {"ok, m = qv.OpenXRGetEyeGaze() return ok, m == qv.Mat4.Zero, select('#', qv.OpenXRGetHeadPose()), "
	     "(qv.OpenXRGetHeadPose())",
	     "false, true, 2, false"},
	});
}

TEST_F(Xr, OpenXRFrameInfoListAndHandJoints) {
	// A frame info from C++: scripts make none but through the submission.
	qv::OpenXRFrameInfo info;
	// NonOwning makes the script's f refer to this local, so what scripts assign to f can be read
	// from info at the end. The local must outlive each script that uses f.
	gen_from_c_OpenXRFrameInfo(lua.L, &info, qv::bind::NonOwning);
	lua_setglobal(lua.L, "f");
	// The lookup with index 3 on an empty buffer list returns an invalid texture instead of
	// raising an error. Hand joints can be given as plain integers such as 1 and 25, but 1.0 and
	// 0.0 are refused.
	expect({
	    {"return #f.id_fbs", "0"},
	    {"f.id_fbs = qv.intList({1, 2, 3}) return f.id_fbs:at(0), f.id_fbs:at(2), #f.id_fbs", "1, 3, 3"},
	    {"qv.OpenXRFinishSubmitFrameBuffer(f) "
	     "return qv.IsValid(qv.OpenXRGetDepthTextureFromId(qv.OpenXRCreateEyeFrameBuffer(), f, 3))",
	     "false"},
	    {"return qv.OpenXRGetColorTextureFromId(qv.OpenXRCreateEyeFrameBuffer(), f, 0.5)",
	     "error: incorrect type for argument 3 to function OpenXRGetColorTextureFromId, expected int index"},
	    {"return qv.GetHandJointPose(qv.LEFT, qv.XRHJ_HAND_JOINT_WRIST) == qv.Mat4.Identity, "
	     "qv.GetHandJointRadius(qv.LEFT, qv.XRHJ_HAND_JOINT_WRIST), qv.IsHandJointActive(qv.RIGHT)",
	     "true, 0.0, false"},
	    {"return qv.GetHandJointLinearVelocity(qv.LEFT, 1) == qv.Vec3(0, 0, 0), "
	     "qv.GetHandJointAngularVelocity(qv.RIGHT, 25) == qv.Vec3(0, 0, 0)",
	     "true, true"},
	    {"return qv.GetHandJointPose(qv.LEFT, 1.0)",
	     "error: incorrect type for argument 2 to function GetHandJointPose, expected XrHandJoint handJoint"},
	    {"return qv.IsHandJointActive(0.0)",
	     "error: incorrect type for argument 1 to function IsHandJointActive, expected HandsSide hand"},
	});
	// Assigning an intList from Lua replaced the elements of the C++ vector itself.
	EXPECT_EQ(info.id_fbs, (std::vector<int>{1, 2, 3}));
}

TEST_F(Xr, SubmittingCallsNeitherFunctionAndGivesTheViewIdBack) {
	// View ids are 16 bits wide, so 70000 comes back as 70000 - 65536 = 4464. The counter stays at
	// 0 because neither function is called. In the error rows print serves as just any function,
	// so that only the table in the other position is wrong.
	expect({
	    {"calls = 0 f, v = qv.OpenXRSubmitSceneToForwardPipeline(qv.Mat4.Identity, function() calls = calls + 1 end, "
	     "function() calls = calls + 1 return 0 end, 70000, 0.1, 100) return #f.id_fbs, v, calls",
	     "0, 4464, 0"},
	    {"return qv.OpenXRSubmitSceneToForwardPipeline(qv.Mat4.Identity, {}, print, 0, 0.1, 100)",
	     "error: incorrect type for argument 2 to function OpenXRSubmitSceneToForwardPipeline, expected "
	     "function_returning_void_taking_Mat4_ptr update_controllers"},
	    {"return qv.OpenXRSubmitSceneToForwardPipeline(qv.Mat4.Identity, print, {}, 0, 0.1, 100)",
	     "error: incorrect type for argument 3 to function OpenXRSubmitSceneToForwardPipeline, expected "
	     "function_returning_uint16_t_taking_Rect_of_int_ptr_ViewState_ptr_uint16_t_ptr_FrameBufferHandle_ptr "
	     "draw_scene"},
	    {"return qv.OpenXRSubmitSceneToForwardPipeline(qv.Mat4.Identity, print, print, 0.5, 0.1, 100)",
	     "error: incorrect type for argument 4 to function OpenXRSubmitSceneToForwardPipeline, expected uint16_t view_id"},
	    {"return qv.OpenXRSubmitSceneToForwardPipeline(qv.Mat4.Identity, print, print, 0, 0.1)",
	     "error: incorrect number of arguments to function OpenXRSubmitSceneToForwardPipeline"},
	});
}

// The engine side of the two callback types, as an engine with OpenXR would call them.
TEST_F(Xr, CallbacksReachTheEnginesObjectsAndFallBackToItsViewId) {
	// Stores the function text in the global draw, converts it to a std::function and pops it. The
	// result is called when the Lua value has already left the stack, so it can't depend on its
	// stack slot.
	const auto view_callback = [&](const char *chunk) {
		EXPECT_EQ(lua.run(std::string("draw = ") + chunk), "") << chunk;
		lua_getglobal(lua.L, "draw");
		std::function<uint16_t(qv::Rect<int> *, qv::ViewState *, uint16_t *, bgfx::FrameBufferHandle *)> f;
		gen_to_c_function_returning_uint16_t_taking_Rect_of_int_ptr_ViewState_ptr_uint16_t_ptr_FrameBufferHandle_ptr(
		    lua.L, -1, &f);
		lua_pop(lua.L, 1);
		return f;
	};
	qv::Rect<int> rect{1, 2, 3, 4};
	qv::ViewState view;
	// The fallback value: a callback that gives no usable id has to return this 12.
	uint16_t view_id = 12;
	bgfx::FrameBufferHandle fb = BGFX_INVALID_HANDLE;
	// Depth of the Lua stack before any callback; each call must return to it, also when the Lua
	// function raises an error or returns nothing.
	const int top = lua_gettop(lua.L);
	struct Row {
		const char *function;
		bool null_id;
		uint16_t expected;
	};
	// An integer result wraps to 16 bits, so 65543 gives 65543 - 65536 = 7. An error, no result, a
	// string and the float 2.0 all fall back to the id passed in, 12. With a null id pointer the
	// script sees nil and there is nothing to fall back to, so the result is 0.
	const Row rows[] = {
	    {"function(r, v, id, fb) seen = {r.ex, id, v ~= nil, fb ~= nil} return 65543 end", false, 7},
	    {"function() error('no views') end", false, 12},
	    {"function() end", false, 12},
	    {"function() return 'seven' end", false, 12},
	    {"function() return 2.0 end", false, 12},
	    {"function(r, v, id) seen_nil = id == nil end", true, 0},
	};
	for (const Row &row : rows) {
		const auto f = view_callback(row.function);
		EXPECT_EQ(f(&rect, &view, row.null_id ? nullptr : &view_id, &fb), row.expected) << row.function;
		EXPECT_EQ(lua_gettop(lua.L), top) << row.function;
	}
	// Reads what the first and last functions stored: r.ex is the third member of rect, 3, and the
	// id pointer arrived as the number 12.
	EXPECT_EQ(lua.run("return seen[1], seen[2], seen[3], seen[4], seen_nil"), "3, 12, true, true, true");

	EXPECT_EQ(lua.run("move = function(m) qv.SetTranslation(m, qv.Vec3(7, 8, 9)) end "
	                  "raise = function() error('controllers lost') end"),
	          "");
	qv::Mat4 m = qv::Mat4::Identity;
	// The order matters: move changes the matrix first, then raise fails, and the check after the
	// loop shows that the failure left the matrix as move had set it.
	for (const char *name : {"move", "raise"}) {
		lua_getglobal(lua.L, name);
		std::function<void(qv::Mat4 *)> f;
		gen_to_c_function_returning_void_taking_Mat4_ptr(lua.L, -1, &f);
		lua_pop(lua.L, 1);
		// The error that raise throws in Lua must end inside the callback; if it came through, the
		// test would stop here.
		f(&m);
		EXPECT_EQ(lua_gettop(lua.L), top) << name;
	}
	// The translation was written by the script through its argument, so the callback received the
	// matrix itself and not a copy.
	EXPECT_EQ(qv::GetTranslation(m), qv::Vec3(7, 8, 9));
}

TEST_F(Xr, SRanipalEyeRecordsReferIntoTheStateAndCopyWhenWritten) {
	// e refers into s, so writes through it, even two levels deep as in e.gaze_origin_mm.x, show
	// up in s. Assigning e to t.left_eye copies it: the later openness 1 and y of 2 stay out of t,
	// which keeps 0.5 and (5, 0, 0). The diameter is stored as a float, so 0.1 reads back rounded
	// and is compared with 0.1 packed and unpacked as a float. The flag takes only booleans,
	// neither 1 nor nil.
	expect({
	    {"s = qv.SRanipalGetState() return s.right_eye.pupil_diameter_valid, "
	     "s.left_eye.gaze_direction_normalized == qv.Vec3(0, 0, 0), s.left_eye.eye_openness",
	     "false, true, 0.0"},
	    {"return s.right_eye == s.right_eye, qv.SRanipalGetState() == s", "true, false"},
	    {"e = s.right_eye e.pupil_diameter_valid = true return s.right_eye.pupil_diameter_valid", "true"},
	    {"e.pupil_diameter_valid = 1", "error: incorrect type for argument 1 to set member pupil_diameter_valid of "
	                                   "SRanipalEyeState, expected bool pupil_diameter_valid"},
	    {"e.pupil_diameter_valid = nil", "error: incorrect type for argument 1 to set member pupil_diameter_valid of "
	                                     "SRanipalEyeState, expected bool pupil_diameter_valid"},
	    {"e.pupil_diameter_mm = 0.1 return e.pupil_diameter_mm == string.unpack('f', string.pack('f', 0.1))", "true"},
	    {"e.gaze_origin_mm.x = 5 return s.right_eye.gaze_origin_mm == qv.Vec3(5, 0, 0)", "true"},
	    {"e.eye_openness = 0.5 t = qv.SRanipalGetState() t.left_eye = e e.eye_openness = 1 e.gaze_origin_mm.y = 2 "
	     "return t.left_eye.eye_openness, t.left_eye.gaze_origin_mm == qv.Vec3(5, 0, 0)",
	     "0.5, true"},
	    {"s.left_eye = s", "error: incorrect type for argument 1 to set member left_eye of SRanipalState, expected "
	                       "SRanipalEyeState left_eye"},
	});
	// The whole eye was copied: the flag and diameter set on e in earlier rows arrived with the
	// openness. The right eye of t was never written and keeps its false.
	const qv::SRanipalState *t = global<qv::SRanipalState>("t", gen_check_SRanipalState, gen_to_c_SRanipalState);
	ASSERT_NE(t, nullptr);
	EXPECT_TRUE(t->left_eye.pupil_diameter_valid);
	EXPECT_FLOAT_EQ(t->left_eye.pupil_diameter_mm, 0.1f);
	EXPECT_FLOAT_EQ(t->left_eye.eye_openness, 0.5f);
	EXPECT_FALSE(t->right_eye.pupil_diameter_valid);
}

} // namespace
