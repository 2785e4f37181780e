/*
 * Stub bodies that keep callers linking: initialisation warns and fails, queries return defaults,
 * the rest do nothing.
 */
#include "engine/scene/sranipal_api.h"

#include "foundation/log.h"

namespace qv {

bool SRanipalInit() {
	warn("SRanipal eye-tracking support DISABLED when building Quorvel");
	return false;
}

void SRanipalShutdown() {}
void SRanipalLaunchEyeCalibration() {}
bool SRanipalIsViveProEye() { return false; }
SRanipalState SRanipalGetState() { return {}; }

} // namespace qv
