// The eye-tracking interface over SRanipal. This engine is built without that support: the functions exist so
// that callers link and run, initialisation reports the support absent, and nothing is tracked.
#pragma once

#include "foundation/math/vector.h"

namespace qv {

struct SRanipalEyeState {
	bool pupil_diameter_valid = false;
	Vec3 gaze_origin_mm{0.f, 0.f, 0.f};
	Vec3 gaze_direction_normalized{0.f, 0.f, 0.f};
	float pupil_diameter_mm = 0.f;
	float eye_openness = 0.f;
};

struct SRanipalState {
	SRanipalEyeState right_eye;
	SRanipalEyeState left_eye;
};

// Warns "SRanipal eye-tracking support DISABLED when building Quorvel" at every call; false.
bool SRanipalInit();
void SRanipalShutdown();
void SRanipalLaunchEyeCalibration();
bool SRanipalIsViveProEye();
// Both eyes all zero, the pupil diameter not valid.
SRanipalState SRanipalGetState();

} // namespace qv
