// Evaluation of the interpolated tracks: Hermite curves (Kochanek-Bartels, continuity 0) for float, Vec3, Vec4
// and Color tracks, linear interpolation for quaternion tracks. Before the first key a track gives that key,
// from the last key on the last key; false, with out untouched, for a track without keys.
#pragma once

#include "engine/anim/anim.h"
#include "foundation/math/scalar.h"

namespace qv {

// Component-wise forms of the scalar HermiteInterpolate.
Vec3 HermiteInterpolate(const Vec3 &y0, const Vec3 &y1, const Vec3 &y2, const Vec3 &y3, float t, float tension,
                        float bias);
Vec4 HermiteInterpolate(const Vec4 &y0, const Vec4 &y1, const Vec4 &y2, const Vec4 &y3, float t, float tension,
                        float bias);
Color HermiteInterpolate(const Color &y0, const Color &y1, const Color &y2, const Color &y3, float t, float tension,
                         float bias);

// Where the key search of a track starts: the number of keys at or before the time it was last evaluated at.
// The search scans forward from there, and from the first key when the cursor lies after t or past the keys,
// so every cursor gives the result of a scan from the first key. A playback keeps one per track: moving
// forward, it passes only the keys it moves over. (A halving search is slower over a few keys: each of its
// steps waits for the key it reads, where a scan's reads overlap.)
using KeyCursor = uint32_t;

// The segment's shape comes from the tension and bias of its first key. Without a cursor the scan starts at
// the first key.
bool EvaluateHermite(const AnimTrackHermiteT<float> &track, time_ns t, float &out, KeyCursor *cursor = nullptr);
bool EvaluateHermite(const AnimTrackHermiteT<Vec3> &track, time_ns t, Vec3 &out, KeyCursor *cursor = nullptr);
bool EvaluateHermite(const AnimTrackHermiteT<Vec4> &track, time_ns t, Vec4 &out, KeyCursor *cursor = nullptr);
bool EvaluateHermite(const AnimTrackHermiteT<Color> &track, time_ns t, Color &out, KeyCursor *cursor = nullptr);

// Component by component, not normalised.
bool EvaluateLinear(const AnimTrackT<Quaternion> &track, time_ns t, Quaternion &out, KeyCursor *cursor = nullptr);

} // namespace qv
