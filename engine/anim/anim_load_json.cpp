#include "engine/anim/anim_load_json.h"
#include "engine/render/json_math.h"

namespace qv {

namespace {

const char *const UseQuaternionForRotationName = "UseQuaternionForRotation";

} // namespace

void SaveAnimToJson(json &j, const Anim &anim) {
	if (j.is_null())
		j = json::object();
	j["t_start"] = anim.t_start;
	j["t_end"] = anim.t_end;
	json flags = json::array();
	if (anim.flags & Anim::UseQuaternionForRotation)
		flags.push_back(UseQuaternionForRotationName);
	j["flags"] = std::move(flags);
}

void LoadAnimFromJson(const json &j, Anim &anim) {
	anim.t_start = GetJsonInteger<time_ns>(j.at("t_start"));
	anim.t_end = GetJsonInteger<time_ns>(j.at("t_end"));
	const auto flags = j.find("flags");
	if (flags == j.end()) {
		const auto quat_tracks = j.find("quat");
		if (quat_tracks != j.end() && !quat_tracks->empty())
			anim.flags |= Anim::UseQuaternionForRotation;
		return;
	}
	// An array's elements, an object's member values, a single value as itself, null as nothing.
	for (const json &flag : *flags)
		if (flag == UseQuaternionForRotationName)
			anim.flags |= Anim::UseQuaternionForRotation;
}

} // namespace qv
