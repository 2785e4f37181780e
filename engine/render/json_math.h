// The JSON forms of the math values that every engine document shares: vectors and quaternions as arrays of
// floating numbers, a colour as [r, g, b, a] integers holding each channel times 255. The library reaches
// to_json and from_json through its conversion of user types; Vec2, Vec3 and quaternions are read with the
// element readers below. Numbers read into integers go through GetJsonInteger.
#pragma once

#include <cmath>
#include <limits>

#include "engine/render/json.h"
#include "foundation/math/color.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector.h"

namespace qv {

// Each replaces the whole value. A colour channel is truncated toward zero after the multiplication,
// saturating at the int32 range, NaN 0 (0.5 writes 127).
void to_json(json &j, const tVec2<float> &v);
void to_json(json &j, const Vec3 &v);
void to_json(json &j, const Vec4 &v);
void to_json(json &j, const Quaternion &q);
void to_json(json &j, const Color &c);

// Element i by checked index access, each converted to float by the library (a boolean gives 1 or 0), extra
// elements ignored: type error 304 for a value that is not an array, out_of_range 401 for a short one, type
// error 302 for an element that is neither number nor boolean. On a failure the value is left as it was. A
// colour divides each channel by 255.
void from_json(const json &j, Vec4 &v);
void from_json(const json &j, Color &c);
tVec2<float> ReadJsonVec2(const json &j);
Vec3 ReadJsonVec3(const json &j);
Quaternion ReadJsonQuaternion(const json &j);

// v truncated toward zero, a value beyond Int's range its nearest end, NaN 0.
template <typename Int> Int SaturateToInteger(double v) {
	static_assert(std::numeric_limits<Int>::is_integer);
	if (std::isnan(v))
		return 0;
	const double above = std::ldexp(1.0, std::numeric_limits<Int>::digits); // max + 1, exactly
	if (v >= above)
		return std::numeric_limits<Int>::max();
	if (v <= (std::numeric_limits<Int>::is_signed ? -above : -1.0))
		return std::numeric_limits<Int>::min();
	return Int(v);
}

// The library's conversion to Int (integers wrap as a cast does, a boolean is refused for 64-bit types with
// type error 302 and taken as 1 or 0 otherwise), except that a floating number saturates: the library's cast
// of 1e300 or a NaN, which a MessagePack document can carry, is undefined.
template <typename Int> Int GetJsonInteger(const json &j) {
	if (j.is_number_float())
		return SaturateToInteger<Int>(j.get<double>());
	return j.get<Int>();
}

} // namespace qv
