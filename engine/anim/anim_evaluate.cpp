#include "engine/anim/anim_evaluate.h"

#include <cstddef>

namespace qv {

namespace {

// Where t falls: n keys lie at or before it. Inside a segment (0 < n < count) s is its parameter.
template <typename Keys> size_t FindSegment(const Keys &keys, time_ns t, float &s, KeyCursor *cursor) {
	// Key times never decrease: when every key before the cursor is at or before t, so is the key before it,
	// and n is not below the cursor.
	size_t from = cursor ? *cursor : 0;
	if (from > keys.size() || (from > 0 && keys[from - 1].t > t))
		from = 0;
	// An iterator walks a deque's blocks in step; indexing finds the block again for every key.
	auto it = keys.begin() + std::ptrdiff_t(from);
	while (it != keys.end() && it->t <= t)
		++it;
	const size_t n = size_t(it - keys.begin());
	if (cursor)
		*cursor = n <= UINT32_MAX ? KeyCursor(n) : 0;
	if (n > 0 && n < keys.size()) {
		// t1 <= t < t2: both unsigned differences are exact where a signed one could overflow.
		const uint64_t t1 = uint64_t(keys[n - 1].t), t2 = uint64_t(keys[n].t);
		const float dt = float(double(uint64_t(t) - t1) / 1e9), span = float(double(t2 - t1) / 1e9);
		s = dt / span;
	}
	return n;
}

template <typename T, typename... Components>
T HermiteComponents(const T &y0, const T &y1, const T &y2, const T &y3, float t, float tension, float bias,
                    Components... components) {
	T out = y1;
	((out.*components =
	      HermiteInterpolate(y0.*components, y1.*components, y2.*components, y3.*components, t, tension, bias)),
	 ...);
	return out;
}

template <typename T> bool Hermite(const AnimTrackHermiteT<T> &track, time_ns t, T &out, KeyCursor *cursor) {
	const auto &keys = track.keys;
	if (keys.empty())
		return false;
	float s = 0.f;
	const size_t n = FindSegment(keys, t, s, cursor), count = keys.size();
	if (n == 0)
		out = keys.front().v;
	else if (n == count)
		out = keys.back().v;
	else {
		const auto &k1 = keys[n - 1];
		out = HermiteInterpolate(keys[n >= 2 ? n - 2 : 0].v, k1.v, keys[n].v, keys[n + 1 < count ? n + 1 : count - 1].v,
		                         s, k1.tension, k1.bias);
	}
	return true;
}

} // namespace

Vec3 HermiteInterpolate(const Vec3 &y0, const Vec3 &y1, const Vec3 &y2, const Vec3 &y3, float t, float tension,
                        float bias) {
	return HermiteComponents(y0, y1, y2, y3, t, tension, bias, &Vec3::x, &Vec3::y, &Vec3::z);
}

Vec4 HermiteInterpolate(const Vec4 &y0, const Vec4 &y1, const Vec4 &y2, const Vec4 &y3, float t, float tension,
                        float bias) {
	return HermiteComponents(y0, y1, y2, y3, t, tension, bias, &Vec4::x, &Vec4::y, &Vec4::z, &Vec4::w);
}

Color HermiteInterpolate(const Color &y0, const Color &y1, const Color &y2, const Color &y3, float t, float tension,
                         float bias) {
	return HermiteComponents(y0, y1, y2, y3, t, tension, bias, &Color::r, &Color::g, &Color::b, &Color::a);
}

bool EvaluateHermite(const AnimTrackHermiteT<float> &track, time_ns t, float &out, KeyCursor *cursor) {
	return Hermite(track, t, out, cursor);
}
bool EvaluateHermite(const AnimTrackHermiteT<Vec3> &track, time_ns t, Vec3 &out, KeyCursor *cursor) {
	return Hermite(track, t, out, cursor);
}
bool EvaluateHermite(const AnimTrackHermiteT<Vec4> &track, time_ns t, Vec4 &out, KeyCursor *cursor) {
	return Hermite(track, t, out, cursor);
}
bool EvaluateHermite(const AnimTrackHermiteT<Color> &track, time_ns t, Color &out, KeyCursor *cursor) {
	return Hermite(track, t, out, cursor);
}

bool EvaluateLinear(const AnimTrackT<Quaternion> &track, time_ns t, Quaternion &out, KeyCursor *cursor) {
	const auto &keys = track.keys;
	if (keys.empty())
		return false;
	float s = 0.f;
	const size_t n = FindSegment(keys, t, s, cursor);
	if (n == 0)
		out = keys.front().v;
	else if (n == keys.size())
		out = keys.back().v;
	else {
		const Quaternion &q1 = keys[n - 1].v, &q2 = keys[n].v;
		out = q1 + (q2 - q1) * s;
	}
	return true;
}

} // namespace qv
