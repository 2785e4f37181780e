// The JSON object of a clip: what is written (compared as JSON values, and kind by kind, since the library
// finds 1 and 1.0 equal), what each odd document reads as, and the round trip.
#include "anim_fixture.h"
#include "anim_json_fixture.h"

#include <cmath>
#include <functional>
#include <limits>

#include "engine/anim/anim_binary.h"
#include "engine/anim/anim_load_json.h"
#include "foundation/data.h"
#include "support/json_exception.h"

using qv::json;

namespace {

using AnimJson = qv_test::AnimTest;

json Saved(const qv::Anim &anim) {
	json j;
	qv::SaveAnimToJson(j, anim);
	return j;
}

// The parser reads a positive integer as unsigned, the writer keeps times and ints signed: both are integers.
json::value_t Kind(const json &j) { return j.is_number_unsigned() ? json::value_t::number_integer : j.type(); }

// Equal values of the same kinds all the way down (an integer is not a floating number here).
void ExpectSameDocument(const json &actual, const json &expected, const std::string &at = "") {
	// Kinds are checked before values at each level, so 1 against 1.0 fails although the library
	// calls them equal. A failed ASSERT leaves only this call; the caller goes on with the next
	// member or element.
	ASSERT_EQ(Kind(actual), Kind(expected)) << at << ": " << actual << " vs " << expected;
	if (actual.is_object()) {
		ASSERT_EQ(actual.size(), expected.size()) << at << ": " << actual << " vs " << expected;
		for (const auto &[key, value] : expected.items()) {
			ASSERT_TRUE(actual.contains(key)) << at << "/" << key;
			ExpectSameDocument(actual[key], value, at + "/" + key);
		}
	} else if (actual.is_array()) {
		ASSERT_EQ(actual.size(), expected.size()) << at << ": " << actual << " vs " << expected;
		for (size_t i = 0; i < actual.size(); ++i)
			ExpectSameDocument(actual[i], expected[i], at + "/" + std::to_string(i));
	} else {
		EXPECT_EQ(actual, expected) << at;
	}
}

// Clips compared through their binary record, which holds every field bit for bit except the instance
// track's target and the flag bits above the stored ones.
std::vector<uint8_t> Record(const qv::Anim &anim) {
	qv::Data data;
	qv::SaveAnimToBinary(qv::g_data_writer, qv::DataWriteHandle(data), anim);
	return {data.GetData(), data.GetData() + data.GetSize()};
}

TEST_F(AnimJson, WritesTheClipAsItIs) {
	// A clip without tracks writes only these three members: an empty group gets no member, and
	// neither does an instance track without keys.
	qv::Anim empty;
	empty.t_end = 2000000000;
	ExpectSameDocument(Saved(empty), json::parse(R"({"flags": [], "t_end": 2000000000, "t_start": 0})"));

	// Only bit 0 has a name; the scene's own bit is never written.
	qv::Anim flagged;
	flagged.flags = 0x03 | qv::Anim::InstanceOwned;
	EXPECT_EQ(Saved(flagged)["flags"], json::array({"UseQuaternionForRotation"}));
	flagged.flags = 0x02 | qv::Anim::InstanceOwned;
	EXPECT_EQ(Saved(flagged)["flags"], json::array());

	ExpectSameDocument(Saved(qv_test::EveryGroupAnim()), qv_test::EveryGroupDocument());

	// Nothing is sorted, de-duplicated or checked when writing.
	qv::Anim unsorted;
	unsorted.int_tracks = {{"n", {{20, 1}, {10, 2}, {10, 3}}}};
	// Mode 7 is written as "none" just like ALM_Once, so the two can't be told apart afterwards.
	// The negative scale and the times 5 then 1 pass through untouched.
	unsorted.instance_anim_track.keys = {{5, {"b", qv::AnimLoopMode(7), -1.f}}, {1, {"a", qv::ALM_Once, 1.f}}};
	const json written = Saved(unsorted);
	ExpectSameDocument(written["int"], json::parse(R"([{"target": "n", "keys": [{"t": 20, "v": 1}, {"t": 10, "v": 2},
	    {"t": 10, "v": 3}]}])"));
	ExpectSameDocument(written["instance_anim"], json::parse(R"({"keys": [{"t": 5, "name": "b", "loop": "none",
	    "scale": -1.0}, {"t": 1, "name": "a", "loop": "none", "scale": 1.0}]})"));
}

TEST_F(AnimJson, WritingFillsNullOrAnObjectAndRefusesOtherKinds) {
	// An object passed in is added to, not replaced: "keep" stays, and the old string under
	// "t_end" gives way to the clip's number.
	json filled = {{"keep", 1}, {"t_end", "old"}};
	qv::SaveAnimToJson(filled, qv_test::EveryGroupAnim());
	EXPECT_EQ(filled["keep"], 1);
	EXPECT_EQ(filled["t_end"], 2000000000);
	// Members are set by name, which the library refuses with 305 on an array, a number or a
	// string.
	for (json wrong : {json::array(), json(1), json("x")})
		EXPECT_EQ(qv_test::JsonExceptionId([&] { qv::SaveAnimToJson(wrong, qv::Anim()); }), 305) << wrong;
	// A group member the writer extends must be an array.
	json group_taken = {{"bool", 1}};
	// An empty group writes nothing, so it takes a clip with a bool track to reach the number
	// under "bool" and fail on appending to it.
	EXPECT_EQ(qv_test::JsonExceptionId([&] { qv::SaveAnimToJson(group_taken, qv_test::EveryGroupAnim()); }), 311);
}

// One edit to a fresh copy of the fixture document and what loading it must give. A check may be
// null; when set it runs even after an expected exception, so it can pin down what a failed load
// leaves in the clip. Of the ids used, 302 is a wrong value type, 304 is at() on a wrong kind, 401
// a missing array index and 403 a missing member.
struct ReadCase {
	const char *what;
	std::function<void(json &)> edit; // applied to the fixture document
	int id;                           // the library's exception, 0 for none
	std::function<void(const qv::Anim &)> check;
};

// The closure copies value but holds only the address of pointer, so pass a string literal. A
// braced list follows the library's rules: {1, 2} becomes an array, {{"x", 1}} an object with the
// member x.
std::function<void(json &)> Set(const char *pointer, const json &value) {
	return [=](json &d) { d[json::json_pointer(pointer)] = value; };
}
// The pointer names the parent object, with "" for the document itself, and member is what is
// removed from it.
std::function<void(json &)> Erase(const char *pointer, const char *member) {
	return [=](json &d) { d[json::json_pointer(pointer)].erase(member); };
}

TEST_F(AnimJson, ReadsOddDocumentsAsTheLibraryConvertsThem) {
	constexpr double inf = std::numeric_limits<double>::infinity();
	const auto flags_are = [](uint8_t flags) { return [=](const qv::Anim &a) { EXPECT_EQ(a.flags, flags); }; };
	// A time is cut towards zero, so 1.9 reads 1 and -1.9 reads -1, but true raises 302, unlike an
	// int v. Beyond 64 bits it takes the nearest limit: 1e300 reads INT64_MAX. The size is
	// asserted because the next line indexes the track.
	const auto first_quat_time = [](qv::time_ns t) {
		return [=](const qv::Anim &a) {
			ASSERT_EQ(a.quat_tracks.size(), 1u);
			EXPECT_EQ(qv_test::Times(a.quat_tracks[0]), std::vector<qv::time_ns>{t});
		};
	};
	// An int v takes true as 1 and cuts 2.9 to 2; 3e9 is above INT32_MAX and reads as that limit,
	// where a plain cast would be undefined. The string "3" is refused, not parsed.
	const auto first_int = [](int v) { return [=](const qv::Anim &a) { EXPECT_EQ(a.int_tracks[0].keys[0].v, v); }; };
	const auto no_instance_keys = [](const qv::Anim &a) { EXPECT_TRUE(a.instance_anim_track.keys.empty()); };
	const auto first_loop = [](qv::AnimLoopMode mode) {
		return [=](const qv::Anim &a) { EXPECT_EQ(a.instance_anim_track.keys.at(0).v.loop_mode, mode); };
	};

	// Element counts follow the library's size(): null counts 0, a string or number 1, an object
	// its members. So a group of "x" has made one track before its 304, while a group of null
	// makes none and raises nothing.
	const ReadCase cases[] = {
	    // Flags: only bit 0, by name; without "flags" by the quaternion tracks read.
	    {"flags absent, a quat track", Erase("", "flags"), 0, flags_are(1)},
	    {"flags absent, no quat track", [](json &d) {
		     // Without "flags" the quaternion tracks decide, so "quat" has to go too for the
		     // result to be 0; the row above keeps it and gets 1.
		     d.erase("flags");
		     d.erase("quat");
	     }, 0, flags_are(0)},
	    {"flags empty", Set("/flags", json::array()), 0, flags_are(0)},
	    {"flags the single name", Set("/flags", "UseQuaternionForRotation"), 0, flags_are(1)},
	    {"flags other names", Set("/flags", {"useQuaternionForRotation", "Other", 1, nullptr}), 0, flags_are(0)},
	    {"flags an object's values", Set("/flags", {{"a", "UseQuaternionForRotation"}}), 0, flags_are(1)},
	    {"flags null", Set("/flags", nullptr), 0, flags_are(0)},
	    // Keys are sorted, one per time.
	    {"keys out of order", Set("/bool/0/keys", json::parse(R"([{"t": 20, "v": true}, {"t": 10, "v": false}])")), 0,
	     [](const qv::Anim &a) {
		     EXPECT_EQ(qv_test::Times(a.bool_tracks[0]), (std::vector<qv::time_ns>{10, 20}));
		     EXPECT_FALSE(a.bool_tracks[0].keys[0].v);
	     }},
	    {"a repeated time", Set("/int/0/keys", json::parse(R"([{"t": 5, "v": 1}, {"t": 5, "v": 1}])")), 0,
	     [](const qv::Anim &a) { EXPECT_EQ(qv_test::Times(a.int_tracks[0]), std::vector<qv::time_ns>{5}); }},
	    // Required members; what was read before a failure stays.
	    {"no t_end", Erase("", "t_end"), 403,
	     [](const qv::Anim &a) {
		     // t_start is read before t_end, and both before the bool group, so the -5 is in place
		     // and no track has been made when the missing member raises.
		     EXPECT_EQ(a.t_start, -5);
		     EXPECT_TRUE(a.bool_tracks.empty());
	     }},
	    {"a float key without bias", Erase("/float/0/keys/0", "bias"), 403,
	     [](const qv::Anim &a) {
		     // The int group is read before float and float before vec2, and in a key tension
		     // comes before bias. The failed load therefore leaves the int track, a float key with
		     // its tension of 0.5, and no vec2 track.
		     EXPECT_EQ(a.int_tracks.size(), 1u);
		     ASSERT_EQ(a.float_tracks.size(), 1u);
		     EXPECT_EQ(a.float_tracks[0].keys.at(0).tension, 0.5f);
		     EXPECT_TRUE(a.vec2_tracks.empty());
	     }},
	    {"a vec3 key without tension", Erase("/vec3/0/keys/0", "tension"), 403, nullptr},
	    {"a track without target", Erase("/vec2/0", "target"), 403, nullptr},
	    {"a key without v", Erase("/string/0/keys/0", "v"), 403, nullptr},
	    // Each number as its own type.
	    {"a bool v of 1", Set("/bool/0/keys/0/v", 1), 302, nullptr},
	    {"an int v of true", Set("/int/0/keys/0/v", true), 0, first_int(1)},
	    {"an int v of 2.9", Set("/int/0/keys/0/v", 2.9), 0, first_int(2)},
	    {"an int v of \"3\"", Set("/int/0/keys/0/v", "3"), 302, nullptr},
	    {"a float v of true", Set("/float/0/keys/0/v", true), 0,
	     [](const qv::Anim &a) { EXPECT_EQ(a.float_tracks[0].keys[0].v, 1.f); }},
	    {"a tension of \"x\"", Set("/float/0/keys/0/tension", "x"), 302, nullptr},
	    {"a string v of 1", Set("/string/0/keys/0/v", 1), 302, nullptr},
	    {"a target of 1", Set("/string/0/target", 1), 302, nullptr},
	    {"t of 1.9", Set("/quat/0/keys/0/t", 1.9), 0, first_quat_time(1)},
	    {"t of -1.9", Set("/quat/0/keys/0/t", -1.9), 0, first_quat_time(-1)},
	    {"t of true", Set("/quat/0/keys/0/t", true), 302, nullptr},
	    {"t of \"1\"", Set("/quat/0/keys/0/t", "1"), 302, nullptr},
	    {"t_start of 1.9", Set("/t_start", 1.9), 0, [](const qv::Anim &a) { EXPECT_EQ(a.t_start, 1); }},
	    {"t_end of false", Set("/t_end", false), 302, nullptr},
	    // A floating number beyond the integer saturates, NaN reads 0.
	    {"t of NaN", Set("/quat/0/keys/0/t", std::nan("")), 0, first_quat_time(0)},
	    {"t of infinity", Set("/quat/0/keys/0/t", inf), 0, first_quat_time(INT64_MAX)},
	    {"t of -infinity", Set("/quat/0/keys/0/t", -inf), 0, first_quat_time(INT64_MIN)},
	    {"t of 1e300", Set("/quat/0/keys/0/t", 1e300), 0, first_quat_time(INT64_MAX)},
	    {"t of -1e300", Set("/quat/0/keys/0/t", -1e300), 0, first_quat_time(INT64_MIN)},
	    {"t_end of 1e300", Set("/t_end", 1e300), 0, [](const qv::Anim &a) { EXPECT_EQ(a.t_end, INT64_MAX); }},
	    {"an int v of 3e9", Set("/int/0/keys/0/v", 3e9), 0, first_int(INT32_MAX)},
	    {"an int v of -3e9", Set("/int/0/keys/0/v", -3e9), 0, first_int(INT32_MIN)},
	    // Groups and keys are counted as the library counts elements.
	    {"a group of null", Set("/vec2", nullptr), 0, [](const qv::Anim &a) { EXPECT_TRUE(a.vec2_tracks.empty()); }},
	    {"a group of {}", Set("/vec2", json::object()), 0,
	     [](const qv::Anim &a) { EXPECT_TRUE(a.vec2_tracks.empty()); }},
	    {"a group of a non-empty object", Set("/vec2", {{"a", {{"target", "uv"}}}}), 304,
	     [](const qv::Anim &a) { EXPECT_EQ(a.vec2_tracks.size(), 1u); }},
	    {"a group of a string", Set("/vec2", "x"), 304,
	     [](const qv::Anim &a) { EXPECT_EQ(a.vec2_tracks.size(), 1u); }},
	    {"a track of 1", Set("/vec2/0", 1), 304, nullptr},
	    {"keys of a single value", Set("/vec2/0/keys", 1), 304,
	     [](const qv::Anim &a) { EXPECT_EQ(a.vec2_tracks.at(0).keys.size(), 1u); }},
	    {"keys of null", Set("/vec2/0/keys", nullptr), 0,
	     [](const qv::Anim &a) { EXPECT_TRUE(a.vec2_tracks.at(0).keys.empty()); }},
	    {"a key of []", Set("/vec2/0/keys/0", json::array()), 304, nullptr},
	    // The math forms.
	    {"a vec3 v of two", Set("/vec3/0/keys/0/v", {1, 2}), 401, nullptr},
	    {"a vec3 v of four", Set("/vec3/0/keys/0/v", {4, 5, 6, 7}), 0,
	     [](const qv::Anim &a) {
		     // The fourth element is ignored, whereas the list of two in the row above fails with
		     // 401 at the missing index.
		     EXPECT_EQ(qv_test::Components(a.vec3_tracks[0].keys[0].v), (std::vector<float>{4, 5, 6}));
	     }},
	    {"a vec2 v of an object", Set("/vec2/0/keys/0/v", {{"x", 1}}), 304, nullptr},
	    {"a quat v of three", Set("/quat/0/keys/0/v", {0, 0, 1}), 401, nullptr},
	    {"a colour of floating channels", Set("/color/0/keys/0/v", {127.5, 0, 0, 255}), 0,
	     [](const qv::Anim &a) { EXPECT_EQ(a.color_tracks[0].keys[0].v.r, 0.5f); }},
	    // The instance track.
	    {"loop of \"once\"", Set("/instance_anim/keys/0/loop", "once"), 0, first_loop(qv::ALM_Once)},
	    {"loop of 2", Set("/instance_anim/keys/0/loop", 2), 0, first_loop(qv::ALM_Once)},
	    {"loop of \"infinite\"", Set("/instance_anim/keys/0/loop", "infinite"), 0, first_loop(qv::ALM_Infinite)},
	    {"no loop", Erase("/instance_anim/keys/0", "loop"), 403, nullptr},
	    {"no scale", Erase("/instance_anim/keys/1", "scale"), 403, nullptr},
	    {"a name of 1", Set("/instance_anim/keys/0/name", 1), 302, nullptr},
	    {"instance keys out of order", Set("/instance_anim/keys", json::parse(R"([{"t": 9, "name": "b", "loop": "loop",
	        "scale": 2}, {"t": 0, "name": "a", "loop": "loop", "scale": true}])")), 0,
	     [](const qv::Anim &a) {
		     // The instance track is sorted like the others, and each name and scale moves with
		     // its time. The scale of true reads as 1.
		     EXPECT_EQ(qv_test::Times(a.instance_anim_track), (std::vector<qv::time_ns>{0, 9}));
		     EXPECT_EQ(a.instance_anim_track.keys[0].v.anim_name, "a");
		     EXPECT_EQ(a.instance_anim_track.keys[0].v.t_scale, 1.f);
	     }},
	    {"instance_anim of {}", Set("/instance_anim", json::object()), 0, no_instance_keys},
	    {"instance keys of []", Set("/instance_anim/keys", json::array()), 0, no_instance_keys},
	    {"instance_anim not an object", Set("/instance_anim", json::array({json::object({{"keys", 1}})})), 0,
	     no_instance_keys},
	    {"instance keys of a single value", Set("/instance_anim/keys", 1), 304, nullptr},
	    // The legacy instance track.
	    {"a legacy track", [](json &d) {
		     // A string track with the target "Instance.Anim" becomes the instance track when the
		     // document has no keys for that track, so "instance_anim" is erased first. The string
		     // key has no loop mode, and the migrated one gets ALM_Once.
		     d.erase("instance_anim");
		     d["string"][0]["target"] = "Instance.Anim";
	     }, 0,
	     [](const qv::Anim &a) {
		     ASSERT_EQ(a.instance_anim_track.keys.size(), 1u);
		     EXPECT_EQ(a.instance_anim_track.keys[0].v.anim_name, "hello");
		     EXPECT_EQ(a.instance_anim_track.keys[0].v.loop_mode, qv::ALM_Once);
		     ASSERT_EQ(a.string_tracks.size(), 1u);
		     EXPECT_EQ(a.string_tracks[0].target, "empty");
	     }},
	    {"a legacy track beside instance keys", Set("/string/0/target", "Instance.Anim"), 0,
	     [](const qv::Anim &a) {
		     // The two modern keys win and "hello" is not added to them. One of the two string
		     // tracks is dropped all the same, and the load logs the warning checked after the
		     // loop.
		     EXPECT_EQ(a.instance_anim_track.keys.size(), 2u);
		     EXPECT_EQ(a.string_tracks.size(), 1u);
	     }},
	};
	for (const ReadCase &c : cases) {
		SCOPED_TRACE(c.what);
		json document = qv_test::EveryGroupDocument();
		c.edit(document);
		qv::Anim anim;
		EXPECT_EQ(qv_test::JsonExceptionId([&] { qv::LoadAnimFromJson(document, anim); }), c.id);
		if (c.check)
			c.check(anim);
	}
	// The log gathers over all rows, so this also proves that the others warn about nothing. A new
	// row that logs must add its message here.
	EXPECT_EQ(warnings, std::vector<std::string>{
	                        "Not migrating legacy instance animation track as a modern track of this type exists"});
}

// Loading does not clear the clip first. An empty flags list leaves bit 0x02 set, and a group
// absent from the document keeps its tracks. A group that is present reuses the old track at the
// same index: it takes the new target "n", and keeps its own keys because the document gives none.
TEST_F(AnimJson, ReadsIntoWhatTheClipHolds) {
	qv::Anim anim;
	anim.flags = 0x02;
	anim.bool_tracks = {{"kept", {{3, true}}}};
	anim.int_tracks = {{"grown", {{7, 1}, {2, 2}}}};
	qv::LoadAnimFromJson(json::parse(R"({"t_start": 0, "t_end": 1, "flags": [], "int": [{"target": "n"}]})"), anim);
	EXPECT_EQ(anim.flags, 0x02);
	ASSERT_EQ(anim.bool_tracks.size(), 1u);
	EXPECT_EQ(anim.bool_tracks[0].target, "kept");
	ASSERT_EQ(anim.int_tracks.size(), 1u);
	EXPECT_EQ(anim.int_tracks[0].target, "n");
	EXPECT_EQ(qv_test::Times(anim.int_tracks[0]), (std::vector<qv::time_ns>{2, 7})); // kept keys, sorted
}

TEST_F(AnimJson, ARoundTripQuantisesColoursAndSortsKeys) {
	qv::Anim clip = qv_test::EveryGroupAnim();
	// None of this survives JSON: bit 0x02 and InstanceOwned have no name there, and the instance
	// track's target set below is not written.
	clip.flags |= 0x02 | qv::Anim::InstanceOwned;
	clip.instance_anim_track.target = "x";
	// Written as "none", which reads back as ALM_Once. This must come before the push_front below,
	// which moves the "run" key to index 2.
	clip.instance_anim_track.keys[1].v.loop_mode = qv::AnimLoopMode(7);
	// The two keys at 20 hold equal values, so the result is the same whichever one the sort
	// keeps.
	clip.float_tracks[0].keys = {{20, 2.f, 0.f, 0.f}, {10, 1.f, 0.f, 0.f}, {20, 2.f, 0.f, 0.f}};
	clip.instance_anim_track.keys.push_front({2000000000, {"late", qv::ALM_Loop, 3.f}});

	qv::Anim expected = qv_test::EveryGroupAnim();
	// Channels come back as the cut integer over 255: 0.5 was written as 127 and returns as about
	// 0.498.
	expected.color_tracks[0].keys[0].v = {1.f, 127.f / 255.f, 63.f / 255.f, 1.f};
	expected.float_tracks[0].keys = {{10, 1.f, 0.f, 0.f}, {20, 2.f, 0.f, 0.f}};
	expected.instance_anim_track.keys[1].v.loop_mode = qv::ALM_Once;
	expected.instance_anim_track.keys.push_back({2000000000, {"late", qv::ALM_Loop, 3.f}});

	qv::Anim loaded;
	qv::LoadAnimFromJson(Saved(clip), loaded);
	EXPECT_EQ(loaded.flags, qv::Anim::UseQuaternionForRotation);
	EXPECT_EQ(loaded.instance_anim_track.target, "");
	// Records compare bits, so the 0.5, 0.25 and other floats must return exactly after passing
	// through JSON; a merely close value fails.
	EXPECT_EQ(Record(loaded), Record(expected));
	EXPECT_EQ(Saved(loaded), Saved(expected));
}

} // namespace
