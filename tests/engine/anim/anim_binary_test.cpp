/*
 * Checks the byte layout of a stored animation clip and what loading makes of records that are
 * old, too new, damaged or cut short. Save turns a clip into bytes and Load reads bytes into a
 * clip; the expected or fed bytes are literals or come from an AnimRecord passed to
 * anim_record_bytes. Writer tests compare Save with those bytes, reader tests inspect the clip
 * Load fills, and round trips chain the two. Warnings gather in the fixture's list during a test
 * until cleared, so a check on that list also depends on the loads before it.
 */
#include "engine/anim/anim_binary.h"
#include "engine/anim/anim_fixture.h"
#include "support/anim_record.h"

#include <cstring>

#include "engine/render/write_stream.h"
#include "foundation/data.h"

namespace {

using namespace qv;
using namespace qv_test;
using qv_test::Bytes;
using Times_ = std::vector<time_ns>;

constexpr time_ns s = 1000000000;

Bytes Save(const Anim &anim) {
	Data data;
	SaveAnimToBinary(g_data_writer, DataWriteHandle(data), anim);
	return Bytes(data.GetData(), data.GetData() + data.GetSize());
}

// Reads a record from memory that ends where the bytes end; read is how many bytes the reader took.
bool Load(const Bytes &bytes, Anim &anim, size_t *read = nullptr) {
	const Data data(bytes.data(), bytes.size());
	const bool ok = LoadAnimFromBinary(g_data_reader, DataReadHandle(data), anim);
	// The cursor is reported after success and failure alike, so a test can check how far a
	// rejected record was read.
	if (read)
		*read = data.GetCursor();
	return ok;
}

using AnimRecordTest = AnimTest;

// The size is 2 bytes of version, two 8-byte times and 1 byte of flags, 19 in all, then ten 4-byte
// counts of zero: nine typed groups and the instance keys.
TEST_F(AnimRecordTest, AClipWithoutTracksIs59Bytes) {
	Anim anim;
	anim.t_start = -2;
	anim.t_end = 0x0102030405060708;
	anim.flags = Anim::UseQuaternionForRotation | Anim::InstanceOwned;
	Bytes expected = {0x02, 0x00, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	                  0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x01}; // InstanceOwned is never stored
	expected.resize(59, 0);
	EXPECT_EQ(Save(anim), expected);
}

TEST_F(AnimRecordTest, OneKeyOfEachGroupAsStored) {
	Anim anim;
	anim.bool_tracks = {{"Enable", {{1, true}}}};
	anim.int_tracks = {{"i", {{2, -3}}}};
	anim.float_tracks = {{"Camera.Fov", {{3, 0.5f, 0.25f, -1.f}}}};
	anim.vec2_tracks = {{"v2", {{4, {1, 2}, 3.f, 4.f}}}};
	anim.vec3_tracks = {{"Position", {{5, {1, 2, 3}, 4.f, 5.f}}}};
	anim.vec4_tracks = {{"Material.0.uA", {{6, {1, 2, 3, 4}, 5.f, 6.f}}}};
	anim.quat_tracks = {{"Rotation", {{7, {0.5f, 0.25f, 0.125f, 1.f}}}}};
	anim.color_tracks = {{"Light.Diffuse", {{8, {0.1f, 0.2f, 0.3f, 0.4f}, 7.f, 8.f}}}};
	anim.string_tracks = {{"s", {{9, "text"}}}};
	anim.instance_anim_track = {"never stored", {{-10, {"walk", ALM_Loop, 0.5f}}}};

	// The same clip in stored form, with the loop mode as a raw byte: ALM_Loop is stored as 2. The
	// instance track's target has no counterpart here, so a writer that stored it would fail the
	// comparison.
	AnimRecord record;
	record.groups[ARG_Bool] = {{"Enable", {bool_key(1, 1)}}};
	record.groups[ARG_Int] = {{"i", {int_key(2, -3)}}};
	record.groups[ARG_Float] = {{"Camera.Fov", {hermite_key(3, {0.5f}, 0.25f, -1.f)}}};
	record.groups[ARG_Vec2] = {{"v2", {hermite_key(4, {1, 2}, 3, 4)}}};
	record.groups[ARG_Vec3] = {{"Position", {hermite_key(5, {1, 2, 3}, 4, 5)}}};
	record.groups[ARG_Vec4] = {{"Material.0.uA", {hermite_key(6, {1, 2, 3, 4}, 5, 6)}}};
	record.groups[ARG_Quat] = {{"Rotation", {float_key(7, {0.5f, 0.25f, 0.125f, 1.f})}}};
	record.groups[ARG_Color] = {{"Light.Diffuse", {hermite_key(8, {0.1f, 0.2f, 0.3f, 0.4f}, 7, 8)}}};
	record.groups[ARG_String] = {{"s", {string_key(9, "text")}}};
	record.instance_keys = {instance_key(-10, "walk", 2, 0.5f)};
	const Bytes expected = anim_record_bytes(record);
	EXPECT_EQ(Save(anim), expected);
	// 59, then per track its target (2 + length), key count and key, then the instance key.
	EXPECT_EQ(expected.size(), 59u + (12 + 9) + (7 + 12) + (16 + 20) + (8 + 24) + (14 + 28) + (19 + 32) + (14 + 24) +
	                               (19 + 32) + (7 + 14) + 19);
}

TEST_F(AnimRecordTest, FlagsAreReadWholeAndStoredMasked) {
	AnimRecord record;
	record.flags = 0xff;
	Anim anim;
	ASSERT_TRUE(Load(anim_record_bytes(record), anim));
	EXPECT_EQ(anim.flags, 0xff);
	// Offset 18 is the flags byte, after 2 bytes of version and two 8-byte times. Storing keeps
	// the low four bits, so 0xff becomes 0x0f.
	EXPECT_EQ(Save(anim)[18], 0x0f);
}

TEST_F(AnimRecordTest, ANewerVersionLeavesTheClipAlone) {
	Anim anim;
	anim.t_start = 5;
	// This bit never reaches the saved bytes, so comparing Save results can't show whether a
	// failed load changed it. That is why the flags are also checked on their own below.
	anim.flags = 0x10;
	anim.vec3_tracks = {{"Position", {{1, {1, 2, 3}, 0.f, 0.f}}}};
	const Bytes before = Save(anim);
	for (const uint16_t version : {3, 0xffff}) {
		AnimRecord record;
		record.version = version;
		record.t_start = 99;
		size_t read = 0;
		EXPECT_FALSE(Load(anim_record_bytes(record), anim, &read));
		EXPECT_EQ(warnings,
		          std::vector<std::string>{"Unsupported animation format version " + std::to_string(version)});
		warnings.clear();
		EXPECT_EQ(read, 2u);
		EXPECT_EQ(Save(anim), before);
		EXPECT_EQ(anim.flags, 0x10);
	}
	// Input that ends inside the version.
	EXPECT_FALSE(Load({0x02}, anim));
	EXPECT_FALSE(Load({}, anim));
	EXPECT_EQ(Save(anim), before);
	EXPECT_TRUE(warnings.empty());
}

// In versions 0 and 1 the string group ends the record, with no instance key count after it.
// Loading turns the "Instance.Anim" string track into instance keys: each string becomes an
// animation name with ALM_Once and a time scale of 1, and the track leaves string_tracks.
TEST_F(AnimRecordTest, OlderVersionsEndAfterTheStringGroupAndCarryLegacyInstanceTracks) {
	for (const uint16_t version : {0, 1}) {
		AnimRecord record;
		record.version = version;
		record.groups[ARG_String] = {{"Label", {string_key(0, "x")}},
		                             {"Instance.Anim", {string_key(0, "walk"), string_key(2 * s, "run")}}};
		Bytes bytes = anim_record_bytes(record);
		const size_t size = bytes.size();
		// They read as a little-endian count of 1. A reader that looked for an instance key count
		// in an old record would consume them, and read would no longer equal size.
		bytes.insert(bytes.end(), {0x01, 0x00, 0x00, 0x00}); // the next record's bytes
		Anim anim;
		size_t read = 0;
		ASSERT_TRUE(Load(bytes, anim, &read)) << version;
		EXPECT_EQ(read, size) << version;
		ASSERT_EQ(anim.string_tracks.size(), 1u);
		EXPECT_EQ(anim.string_tracks[0].target, "Label");
		const auto &keys = anim.instance_anim_track.keys;
		ASSERT_EQ(keys.size(), 2u) << version;
		EXPECT_EQ(Times(anim.instance_anim_track), (Times_{0, 2 * s}));
		EXPECT_EQ(keys[0].v.anim_name, "walk");
		EXPECT_EQ(keys[1].v.anim_name, "run");
		for (const auto &key : keys) {
			EXPECT_EQ(key.v.loop_mode, ALM_Once);
			EXPECT_EQ(key.v.t_scale, 1.f);
		}
	}
	// A version 2 record carries its own instance track: a legacy track is then dropped, with the warning.
	AnimRecord record;
	record.groups[ARG_String] = {{"Instance.Anim", {string_key(0, "walk")}}};
	// The stored instance keys are read before the legacy track is migrated, so the migration
	// finds a key in place: "run" stays and "walk" is lost.
	record.instance_keys = {instance_key(5, "run", 1, 2.f)};
	Anim anim;
	ASSERT_TRUE(Load(anim_record_bytes(record), anim));
	EXPECT_TRUE(anim.string_tracks.empty());
	ASSERT_EQ(anim.instance_anim_track.keys.size(), 1u);
	EXPECT_EQ(anim.instance_anim_track.keys[0].v.anim_name, "run");
	EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(AnimRecordTest, TypedTracksArriveSortedAndTheInstanceTrackAsStored) {
	AnimRecord record;
	// Times 20, 10, 10 come back as 10, 20: sorted, with one key per time. The two keys at 10 are
	// equal, so this test doesn't fix which of them survives.
	record.groups[ARG_Float] = {{"f", {hermite_key(20, {2}), hermite_key(10, {1}), hermite_key(10, {1})}}};
	record.groups[ARG_String] = {{"s", {string_key(3, "b"), string_key(-3, "a")}}};
	record.instance_keys = {instance_key(20, "b", 0, 1), instance_key(10, "a", 0, 1)};
	Anim anim;
	ASSERT_TRUE(Load(anim_record_bytes(record), anim));
	EXPECT_EQ(Times(anim.float_tracks[0]), (Times_{10, 20}));
	EXPECT_EQ(anim.float_tracks[0].keys[1].v, 2.f);
	EXPECT_EQ(Times(anim.string_tracks[0]), (Times_{-3, 3}));
	EXPECT_EQ(anim.string_tracks[0].keys[0].v, "a");
	// Instance keys keep their stored order, here 20 before 10, so code that needs them ascending
	// can't rely on the loader.
	EXPECT_EQ(Times(anim.instance_anim_track), (Times_{20, 10}));
}

TEST_F(AnimRecordTest, TheReaderFillsTheClipInPlace) {
	Anim anim;
	anim.bool_tracks.resize(3);
	anim.bool_tracks[0] = {"old", {{1, true}, {2, false}, {3, true}}};
	anim.instance_anim_track = {"mine", {{1, {"old", ALM_Loop, 3.f}}, {2, {}}}};
	AnimRecord record;
	record.groups[ARG_Bool] = {{"Enable", {bool_key(7, 1)}}};
	record.instance_keys = {instance_key(4, "new", 1, 0.5f)};
	ASSERT_TRUE(Load(anim_record_bytes(record), anim));
	ASSERT_EQ(anim.bool_tracks.size(), 1u);
	EXPECT_EQ(anim.bool_tracks[0].target, "Enable");
	EXPECT_EQ(Times(anim.bool_tracks[0]), Times_{7});
	EXPECT_EQ(anim.instance_anim_track.target, "mine");
	ASSERT_EQ(anim.instance_anim_track.keys.size(), 1u);
	EXPECT_EQ(anim.instance_anim_track.keys[0].v.anim_name, "new");
	EXPECT_EQ(anim.instance_anim_track.keys[0].v.loop_mode, ALM_Infinite);
	EXPECT_EQ(anim.instance_anim_track.keys[0].v.t_scale, 0.5f);
}

TEST_F(AnimRecordTest, StoredBytesTheWriterNeverMakes) {
	AnimRecord record;
	record.groups[ARG_Bool] = {{"b", {bool_key(0, 2), bool_key(1, 0xff), bool_key(2, 0)}}};
	// The explicit lengths matter: built from the literal alone, a std::string would stop at the
	// first NUL and the record would never contain one.
	record.groups[ARG_String] = {{std::string("tar\0get", 7), {string_key(0, std::string("ab\0cd", 5))}}};
	record.instance_keys = {instance_key(0, "x", 0xee, 1)};
	Anim anim;
	ASSERT_TRUE(Load(anim_record_bytes(record), anim));
	EXPECT_TRUE(anim.bool_tracks[0].keys[0].v);
	EXPECT_TRUE(anim.bool_tracks[0].keys[1].v);
	EXPECT_FALSE(anim.bool_tracks[0].keys[2].v);
	EXPECT_EQ(anim.string_tracks[0].target, "tar"); // a string ends at its first NUL
	EXPECT_EQ(anim.string_tracks[0].keys[0].v, "ab");
	// A loop mode without a name is carried unchanged.
	EXPECT_EQ(uint8_t(anim.instance_anim_track.keys[0].v.loop_mode), 0xee);
	// The instance key closes the record and its 4-byte time scale comes last, so the fifth byte
	// from the end is the loop mode.
	EXPECT_EQ(Save(anim).end()[-5], 0xee);
}

TEST_F(AnimRecordTest, AStringOverTheLengthFieldKeepsTheRecordReadable) {
	Anim anim;
	// The length 65539 is 0x10003, so the 16-bit field holds 3. The writer must then store just
	// three characters: had it stored them all, the reader would take the next four as the
	// instance key count.
	anim.string_tracks = {{"s", {{0, std::string(65536 + 3, 'a')}}}};
	anim.int_tracks = {{"i", {{0, 42}}}};
	Anim back;
	ASSERT_TRUE(Load(Save(anim), back));
	EXPECT_EQ(back.string_tracks[0].keys[0].v, "aaa"); // the low 16 bits of the length
	EXPECT_EQ(back.int_tracks[0].keys[0].v, 42);
}

// Every value bit-exact, with everything a record does not keep set as the reader leaves it.
Anim EveryGroup() {
	Anim anim;
	anim.t_start = -1;
	anim.t_end = INT64_MAX;
	anim.flags = 0xf3;
	anim.bool_tracks = {{"Enable", {{0, false}, {1, true}}}, {"empty", {}}};
	anim.int_tracks = {{"i", {{INT64_MIN, INT32_MIN}, {INT64_MAX, INT32_MAX}}}};
	// EXPECT_EQ treats -0 and 0 as equal, so the value checks can't see a lost sign; the byte
	// comparison that ends the round trip can.
	anim.float_tracks = {{"FogNear", {{0, -0.f, 0.5f, -0.5f}, {3, 1e30f, 1.f, 1.f}}}};
	anim.vec2_tracks = {{"v2", {{0, {1, -1}, 0.f, 0.f}}}};
	anim.vec3_tracks = {{"Position", {{0, {1, 2, 3}, 0.1f, 0.2f}}}, {"Scale", {{5, {4, 5, 6}, 0.f, 0.f}}}};
	anim.vec4_tracks = {{"Material.1.uB", {{0, {1, 2, 3, 4}, 0.f, 0.f}}}};
	anim.quat_tracks = {{"Rotation", {{0, {0, 0, 0, 1}}, {1, {0, 1, 0, 0}}}}};
	anim.color_tracks = {{"AmbientColor", {{0, {0.1f, 0.2f, 0.3f, 0.4f}, 0.f, 0.f}}}};
	anim.string_tracks = {{"s", {{0, ""}, {1, std::string(300, 'x')}}}};
	anim.instance_anim_track = {"target", {{9, {"b", ALM_Infinite, 2.f}}, {3, {"a", ALM_Loop, -1.f}}}};
	return anim;
}

// The requires tests pick the comparison at compile time: values that Components accepts are
// compared as component lists, others with ==, and tension and bias are compared where the key
// type has them. A differing key count returns from this function before the loop, so no key is
// read past the end, but the calling test carries on.
template <typename Track> void ExpectSameTrack(const Track &a, const Track &b) {
	EXPECT_EQ(a.target, b.target);
	ASSERT_EQ(a.keys.size(), b.keys.size()) << a.target;
	for (size_t i = 0; i < a.keys.size(); ++i) {
		EXPECT_EQ(a.keys[i].t, b.keys[i].t) << a.target;
		if constexpr (requires { Components(a.keys[i].v); }) {
			EXPECT_EQ(Components(a.keys[i].v), Components(b.keys[i].v)) << a.target;
		} else {
			EXPECT_EQ(a.keys[i].v, b.keys[i].v) << a.target;
		}
		if constexpr (requires { a.keys[i].tension; }) {
			EXPECT_EQ(a.keys[i].tension, b.keys[i].tension) << a.target;
			EXPECT_EQ(a.keys[i].bias, b.keys[i].bias) << a.target;
		}
	}
}

TEST_F(AnimRecordTest, EveryGroupRoundTrips) {
	const Anim anim = EveryGroup();
	const Bytes first = Save(anim);
	Anim back;
	ASSERT_TRUE(Load(first, back));
	EXPECT_EQ(back.t_start, anim.t_start);
	EXPECT_EQ(back.t_end, anim.t_end);
	EXPECT_EQ(back.flags, 0x03); // InstanceOwned and bits 5 to 7 are not stored
	for (size_t i = 0; i < anim.bool_tracks.size(); ++i)
		ExpectSameTrack(back.bool_tracks[i], anim.bool_tracks[i]);
	ExpectSameTrack(back.int_tracks.at(0), anim.int_tracks[0]);
	ExpectSameTrack(back.float_tracks.at(0), anim.float_tracks[0]);
	ExpectSameTrack(back.vec2_tracks.at(0), anim.vec2_tracks[0]);
	ExpectSameTrack(back.vec3_tracks.at(0), anim.vec3_tracks[0]);
	ExpectSameTrack(back.vec3_tracks.at(1), anim.vec3_tracks[1]);
	ExpectSameTrack(back.vec4_tracks.at(0), anim.vec4_tracks[0]);
	ExpectSameTrack(back.quat_tracks.at(0), anim.quat_tracks[0]);
	ExpectSameTrack(back.color_tracks.at(0), anim.color_tracks[0]);
	ASSERT_EQ(back.string_tracks.size(), 1u);
	ExpectSameTrack(back.string_tracks[0], anim.string_tracks[0]);
	EXPECT_EQ(back.instance_anim_track.target, "");
	EXPECT_EQ(Times(back.instance_anim_track), (Times_{9, 3}));
	EXPECT_EQ(back.instance_anim_track.keys[1].v.anim_name, "a");
	EXPECT_EQ(back.instance_anim_track.keys[1].v.loop_mode, ALM_Loop);
	EXPECT_EQ(back.instance_anim_track.keys[1].v.t_scale, -1.f);
	EXPECT_EQ(Save(back), first);
}

TEST_F(AnimRecordTest, ShortInputKeepsWhatWasReadWhole) {
	AnimRecord record;
	record.t_start = 7;
	record.groups[ARG_Bool] = {{"b", {bool_key(0, 1)}}};
	const std::string ten(10, 'x');
	record.groups[ARG_String] = {{"Instance.Anim", {string_key(0, "walk")}},
	                             {"s1", {string_key(30, ten), string_key(20, ten), string_key(10, ten)}},
	                             {"s2", {}}};
	AnimRecordFields fields;
	const Bytes whole = anim_record_bytes(record, &fields);
	// The counts: bool group, "b", int, float ... color groups, string group, its three tracks, instance.
	ASSERT_EQ(fields.counts.size(), 14u);
	const size_t float_group = fields.counts[3], s1_keys = fields.counts[11];
	ASSERT_EQ(whole[s1_keys], 3);

	// Cut inside the third key of "s1": it keeps its first two keys, sorted; the instance track after it and
	// the migration are not reached.
	Anim anim;
	// The record stores no instance keys, so loading its instance track would remove this one.
	// That it is still there shows the loader stopped earlier.
	anim.instance_anim_track.keys.resize(1);
	// Each "s1" key takes 20 bytes: 8 for the time, 2 for the length and 10 characters. The cut
	// comes after the 4-byte count, two whole keys and 15 bytes of the third: its time, its length
	// and five characters.
	EXPECT_FALSE(Load({whole.begin(), whole.begin() + ptrdiff_t(s1_keys + 4 + 2 * 20 + 15)}, anim));
	EXPECT_EQ(anim.t_start, 7);
	EXPECT_EQ(Times(anim.bool_tracks.at(0)), Times_{0});
	ASSERT_EQ(anim.string_tracks.size(), 2u);
	EXPECT_EQ(anim.string_tracks[0].target, "Instance.Anim");
	EXPECT_EQ(anim.string_tracks[1].target, "s1");
	EXPECT_EQ(Times(anim.string_tracks[1]), (Times_{20, 30}));
	EXPECT_EQ(anim.instance_anim_track.keys.size(), 1u);

	// A key count the bytes left cannot hold: nothing is sized for it, and the track is dropped.
	Bytes damaged = whole;
	// The count becomes 64. A string key takes at least 10 bytes, so 640 would be needed, while 72
	// are left: 60 of "s1" keys, 8 for "s2" and the final 4-byte instance count.
	damaged[s1_keys] = 0x40;
	Anim counted;
	EXPECT_FALSE(Load(damaged, counted));
	EXPECT_EQ(counted.string_tracks.size(), 1u);
	// A track count of 2^32 - 1 leaves its group as it was.
	damaged = whole;
	std::memset(&damaged[float_group], 0xff, 4);
	Anim tracks;
	tracks.float_tracks.resize(5);
	EXPECT_FALSE(Load(damaged, tracks));
	EXPECT_EQ(tracks.float_tracks.size(), 5u);
	EXPECT_EQ(tracks.bool_tracks.size(), 1u);
}

TEST_F(AnimRecordTest, ThePiecesOfARecord) {
	Data data;
	const AnimTrackHermiteT<Vec3> track{"Position", {{2, {1, 2, 3}, 0.5f, 0.f}, {1, {4, 5, 6}, 0.f, 0.f}}};
	SaveAnimTrack(g_data_writer, DataWriteHandle(data), track);
	const AnimTrackT<InstanceAnimKey> instance{"t", {{1, {"a", ALM_Loop, 2.f}}}};
	SaveInstanceAnimTrack(g_data_writer, DataWriteHandle(data), instance);
	Write(g_data_writer, DataWriteHandle(data), Color{1, 2, 3, 4});
	// A Vec3 key takes 8 + 12 + 8 = 28 bytes. The instance track adds a 4-byte key count and a
	// 16-byte key but not its target "t", and the color is four floats.
	EXPECT_EQ(data.GetSize(), (2u + 8 + 4 + 2 * 28) + (4 + 15 + 1) + 16);

	// Rewinds to the first piece. The size above leaves no room for type marks between the pieces,
	// so they have to be read in the order they were written.
	data.SetCursor(0);
	AnimTrackHermiteT<Vec3> back;
	ASSERT_TRUE(LoadAnimTrack(g_data_reader, DataReadHandle(data), back));
	EXPECT_EQ(Times(back), (Times_{1, 2})); // sorted
	AnimTrackT<InstanceAnimKey> instance_back;
	ASSERT_TRUE(LoadInstanceAnimTrack(g_data_reader, DataReadHandle(data), instance_back));
	EXPECT_EQ(instance_back.keys.at(0).v.anim_name, "a");
	Color c;
	ASSERT_TRUE(Read(g_data_reader, DataReadHandle(data), c));
	EXPECT_EQ(Components(c), (std::vector<float>{1, 2, 3, 4}));
	// At the end of the input a value read changes nothing.
	Vec3 v{7, 8, 9};
	// A Vec3 needs 12 bytes. Eight would be enough for x and y, so the check on v shows that no
	// partly read value is stored.
	const Bytes eight(8, 0);
	EXPECT_FALSE(Read(g_data_reader, DataReadHandle(Data(eight.data(), eight.size())), v));
	EXPECT_EQ(Components(v), (std::vector<float>{7, 8, 9}));

	// A group: count, then tracks.
	Data group;
	const std::vector<AnimTrackT<int>> ints = {{"a", {{1, 5}}}, {"b", {}}};
	// The count is written by hand because SaveAnimTrack stores a single track, while
	// LoadAnimTracks reads the count and the tracks together.
	WriteLE(g_data_writer, DataWriteHandle(group), uint32_t(ints.size()));
	for (const auto &t : ints)
		SaveAnimTrack(g_data_writer, DataWriteHandle(group), t);
	group.SetCursor(0);
	std::vector<AnimTrackT<int>> ints_back;
	ASSERT_TRUE(LoadAnimTracks(g_data_reader, DataReadHandle(group), ints_back));
	ASSERT_EQ(ints_back.size(), 2u);
	EXPECT_EQ(ints_back[0].keys.at(0).v, 5);
	EXPECT_EQ(ints_back[1].target, "b");
}

} // namespace
