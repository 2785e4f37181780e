// The head-mounted display and eye-tracking entry points of an engine built without their runtimes: the
// initialisations report that support is disabled, everything else gives neutral values and logs nothing.
#include "scene_fixture.h"

#include "engine/scene/openvr_api.h"
#include "engine/scene/openxr_api.h"
#include "engine/scene/sranipal_api.h"

#include <cstring>

namespace {

using qv_test::SceneTest;

// Both parts must hold: no flags set and a handle index of 0xffff, the value bgfx gives an invalid
// handle.
bool IsInvalidTexture(const qv::Texture &texture) { return texture.flags == 0 && texture.handle.idx == 0xffff; }

// Fills the planes, projection and view with numbers derived from mark, so that states with
// different marks differ in each of the three. Mark 1 gives planes of (1, 2, 3, 4) and a
// projection running from 10 to 25; mark 2 gives (2, 3, 4, 5) and 20 to 35.
qv::ViewState MarkedViewState(float mark) {
	qv::ViewState vs;
	for (qv::Vec4 &plane : vs.frustum)
		plane = qv::Vec4(mark, mark + 1, mark + 2, mark + 3);
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			vs.proj.m[r][c] = mark * 10 + float(r * 4 + c);
	vs.view = qv::Mat4(mark, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
	return vs;
}

// Compares raw bytes, which is stricter than comparing floats: 0.0 and -0.0 would differ, and
// padding, if the type has any, would take part.
bool Same(const qv::ViewState &a, const qv::ViewState &b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

using VRStubTest = SceneTest;

TEST_F(VRStubTest, InitialisationsReportDisabledSupportAtTheirOwnLevelEveryTime) {
	EXPECT_FALSE(qv::OpenVRInit());
	EXPECT_FALSE(qv::OpenVRInit());
	// Nine calls: no bits, each bit from 2 to 64 alone, those six together (0x7e) and all sixteen.
	// The answer must not depend on what is asked for.
	for (uint16_t bits : {0, 2, 4, 8, 16, 32, 64, 0x7e, 0xffff})
		EXPECT_FALSE(qv::OpenXRInit(bits));
	EXPECT_FALSE(qv::SRanipalInit());
	EXPECT_FALSE(qv::SRanipalInit());

	// One line for each call, repeats included: 2 for OpenVR, 9 for OpenXR and 2 for SRanipal make
	// 13. The assertion ends the test on another count, as the loop below tells the runtimes apart
	// by position alone.
	ASSERT_EQ(lines.size(), 13u);
	for (size_t i = 0; i < lines.size(); ++i) {
		const bool openvr = i < 2, sranipal = i >= 11;
		EXPECT_EQ(lines[i].msg, openvr     ? "OpenVR support DISABLED when building Quorvel"
		                        : sranipal ? "SRanipal eye-tracking support DISABLED when building Quorvel"
		                                   : "OpenXR support DISABLED when building Quorvel");
		EXPECT_EQ(lines[i].level, openvr || sranipal ? qv::LL_Warning : qv::LL_Error) << i;
		EXPECT_FALSE(lines[i].has_details);
	}
}

TEST_F(VRStubTest, OpenVRGivesInvalidTargetsZeroStateAndLeavesViewStatesAlone) {
	// The second pass runs after the shutdown at the end of the first, so the answers must be the
	// same before and after it.
	for (int pass = 0; pass < 2; ++pass) {
		for (qv::OpenVRAA aa : {qv::OVRAA_None, qv::OVRAA_MSAA4x, qv::OVRAA_MSAA16x}) {
			qv::OpenVREyeFrameBuffer fb = qv::OpenVRCreateEyeFrameBuffer(aa);
			EXPECT_EQ(fb.fb.idx, 0xffff);
			EXPECT_EQ(fb.color.idx, 0xffff);
			EXPECT_EQ(fb.depth.idx, 0xffff);
			EXPECT_EQ(fb.resolve_fb.idx, 0xffff);
			EXPECT_EQ(fb.resolve_color.idx, 0xffff);
			EXPECT_EQ(fb.native, 0u);
			// The result says no anti-aliasing even when 4x or 16x was requested.
			EXPECT_EQ(fb.aa, qv::OVRAA_None);
			EXPECT_TRUE(IsInvalidTexture(qv::OpenVRGetColorTexture(fb)));
			EXPECT_TRUE(IsInvalidTexture(qv::OpenVRGetDepthTexture(fb)));
			qv::OpenVRResolveMSAA(3, fb, fb);
			qv::OpenVRSubmitFrame(fb, fb);
			// The pointer overload also has to accept a null eye.
			qv::OpenVRSubmitFrame(nullptr, &fb);
			qv::OpenVRDestroyEyeFrameBuffer(fb);
			EXPECT_EQ(fb.fb.idx, 0xffff);
		}

		const qv::tVec2<int> size = qv::OpenVRGetFrameBufferSize();
		EXPECT_EQ(size.x, 0);
		EXPECT_EQ(size.y, 0);

		const qv::OpenVRState state = qv::OpenVRGetState(qv::Mat4::Identity, 0.1f, 100.f);
		// All five come back zero, although an identity matrix was passed in.
		for (const qv::Mat4 *m : {&state.body, &state.head, &state.inv_head, &state.left.offset, &state.right.offset})
			EXPECT_EQ(*m, qv::Mat4::Zero);
		EXPECT_EQ(state.left.projection, qv::Mat44::Zero);
		EXPECT_EQ(state.right.projection, qv::Mat44::Zero);
		EXPECT_EQ(state.width, 0u);
		EXPECT_EQ(state.height, 0u);

		// Each eye gets its own mark, so the check catches the two states being swapped as well as
		// overwritten.
		qv::ViewState left = MarkedViewState(1), right = MarkedViewState(2);
		qv::OpenVRStateToViewState(state, left, right);
		EXPECT_TRUE(Same(left, MarkedViewState(1)));
		EXPECT_TRUE(Same(right, MarkedViewState(2)));

		EXPECT_FALSE(qv::OpenVRIsHMDMounted());
		qv::OpenVRPostPresentHandoff();
		qv::OpenVRShutdown();
	}
	EXPECT_TRUE(lines.empty());
}

TEST_F(VRStubTest, OpenXRGivesEmptyObjectsAndCallsNoCallback) {
	for (int pass = 0; pass < 2; ++pass) {
		std::vector<qv::OpenXREyeFrameBuffer> eyes = qv::OpenXRCreateEyeFrameBuffer(qv::OXRAA_MSAA8x);
		EXPECT_TRUE(eyes.empty());
		EXPECT_EQ(qv::OpenXRGetInstanceInfo(), "");

		const qv::Mat4 mark(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
		// Preset to a recognisable matrix, because a failed query must leave its output argument
		// as it was.
		qv::Mat4 gaze = mark, head = mark;
		EXPECT_FALSE(qv::OpenXRGetEyeGaze(gaze));
		EXPECT_FALSE(qv::OpenXRGetHeadPose(head));
		EXPECT_EQ(gaze, mark);
		EXPECT_EQ(head, mark);

		int controller_calls = 0, draw_calls = 0;
		// Any value but 0 would do: it shows that the submit neither advances nor resets the
		// caller's view counter.
		uint16_t view_id = 7;
		const qv::OpenXRFrameInfo info = qv::OpenXRSubmitSceneToForwardPipeline(
		    mark, [&](qv::Mat4 *) { ++controller_calls; },
		    [&](qv::Rect<int> *, qv::ViewState *, uint16_t *, bgfx::FrameBufferHandle *) -> uint16_t {
			    ++draw_calls;
			    return 0;
		    },
		    view_id, 0.1f, 100.f);
		EXPECT_EQ(controller_calls, 0);
		EXPECT_EQ(draw_calls, 0);
		EXPECT_EQ(view_id, 7);
		EXPECT_EQ(info.should_render, 0);
		EXPECT_TRUE(info.layers.empty());
		EXPECT_TRUE(info.id_fbs.empty());
		EXPECT_EQ(info.display_time, 0);
		qv::OpenXRFinishSubmitFrameBuffer(info);

		// Any index, on an empty list or not, without reading the list.
		qv::OpenXRFrameInfo with_ids;
		// With two ids and two eye buffers, indices 0 and 1 would be in range, while -1, 5 and 1
		// << 30 would not. All must give the same invalid texture.
		with_ids.id_fbs = {0, 1};
		const std::vector<qv::OpenXREyeFrameBuffer> two(2);
		for (int index : {-1, 0, 1, 5, 1 << 30}) {
			EXPECT_TRUE(IsInvalidTexture(qv::OpenXRGetColorTextureFromId(eyes, info, index)));
			EXPECT_TRUE(IsInvalidTexture(qv::OpenXRGetDepthTextureFromId(eyes, info, index)));
			EXPECT_TRUE(IsInvalidTexture(qv::OpenXRGetColorTextureFromId(two, with_ids, index)));
			EXPECT_TRUE(IsInvalidTexture(qv::OpenXRGetDepthTextureFromId(two, with_ids, index)));
		}
		qv::OpenXREyeFrameBuffer eye;
		EXPECT_TRUE(IsInvalidTexture(qv::OpenXRGetColorTexture(eye)));
		EXPECT_TRUE(IsInvalidTexture(qv::OpenXRGetDepthTexture(eye)));
		qv::OpenXRDestroyEyeFrameBuffer(eye);

		for (qv::HandsSide hand : {qv::LEFT, qv::RIGHT}) {
			EXPECT_FALSE(qv::IsHandJointActive(hand));
			// Walks the enumeration by number, both ends included, which relies on the joints from
			// palm to little tip having consecutive values.
			for (int j = qv::XRHJ_HAND_JOINT_PALM; j <= qv::XRHJ_HAND_JOINT_LITTLE_TIP; ++j) {
				const auto joint = qv::XrHandJoint(j);
				// An untracked joint has an identity pose, not a zero matrix as in the OpenVR
				// state.
				EXPECT_EQ(qv::GetHandJointPose(hand, joint), qv::Mat4::Identity);
				EXPECT_EQ(qv::GetHandJointRadius(hand, joint), 0.f);
				EXPECT_EQ(qv::GetHandJointLinearVelocity(hand, joint), qv::Vec3::Zero);
				EXPECT_EQ(qv::GetHandJointAngularVelocity(hand, joint), qv::Vec3::Zero);
			}
		}
		qv::OpenXRShutdown();
	}
	EXPECT_TRUE(lines.empty());
}

TEST_F(VRStubTest, EyeTrackingReportsNothingTracked) {
	for (int pass = 0; pass < 2; ++pass) {
		EXPECT_FALSE(qv::SRanipalIsViveProEye());
		qv::SRanipalLaunchEyeCalibration();
		const qv::SRanipalState state = qv::SRanipalGetState();
		// Only the flag says whether a pupil diameter is usable; the zero beside it is a neutral
		// value, not a measurement.
		for (const qv::SRanipalEyeState *eye : {&state.right_eye, &state.left_eye}) {
			EXPECT_FALSE(eye->pupil_diameter_valid);
			EXPECT_EQ(eye->gaze_origin_mm, qv::Vec3::Zero);
			EXPECT_EQ(eye->gaze_direction_normalized, qv::Vec3::Zero);
			EXPECT_EQ(eye->pupil_diameter_mm, 0.f);
			EXPECT_EQ(eye->eye_openness, 0.f);
		}
		qv::SRanipalShutdown();
	}
	EXPECT_TRUE(lines.empty());
}

} // namespace
