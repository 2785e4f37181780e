/*
 * Writes an animation clip as a run of fields and reads it back in the same order: version, time
 * range, flags, the typed groups as ForEachAnimGroup visits them, then the instance track. Loading
 * hands one ReadStream down from clip to group, track, key and value, so each step starts where
 * the last one stopped and the first false ends the read. Nothing in the record marks where a
 * piece begins, so each reader must match its writer in field order and width. Counts are compared
 * with the bytes left before a container is sized to them.
 */
#include "engine/anim/anim_binary.h"

#include <bit>
#include <type_traits>

#include "engine/anim/anim_edit.h"
#include "engine/render/read_stream.h"
#include "engine/render/write_stream.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

namespace {

// Stored in each saved record. The loader refuses anything higher, so a change of layout needs a
// higher number here and a branch on the version in the loader.
constexpr uint16_t kVersion = 2;
// Records of a lower version end after the typed groups; from this one on an instance track
// follows.
constexpr uint16_t kFirstInstanceTrackVersion = 2;
constexpr uint8_t kStoredFlags = 0x0f; // InstanceOwned and the bits above it are never stored

// The smallest encodings, against which a count is checked before anything is sized for it: a track is at
// least its target's length and its key count; a key its time and value (a string value at least its length).
constexpr size_t kTrackBytes = 2 + 4;

// Smallest stored size of a value. sizeof serves only where the stored form is as wide as the type
// in memory; any other type needs its own specialisation, or KeysFit would judge its counts
// wrongly.
template <typename T> constexpr size_t kValueBytes = sizeof(T);
template <> constexpr size_t kValueBytes<bool> = 1;
template <> constexpr size_t kValueBytes<std::string> = 2;
// Name length, loop mode byte and time scale make 7 bytes, so with its 8-byte time an instance key
// takes at least 15.
template <> constexpr size_t kValueBytes<InstanceAnimKey> = 2 + 1 + 4;
static_assert(sizeof(int) == 4 && sizeof(Vec3) == 12 && sizeof(Quaternion) == 16 && sizeof(Color) == 16);

// A key type needs a specialisation: with this 0, KeysFit would divide by zero.
template <typename Key> constexpr size_t kKeyBytes = 0;
template <typename T> constexpr size_t kKeyBytes<AnimKeyT<T>> = 8 + kValueBytes<T>;
// Tension and bias add 4 bytes each, so a float key takes 8 + 4 + 4 + 4 = 20 bytes.
template <typename T> constexpr size_t kKeyBytes<AnimKeyHermiteT<T>> = 8 + kValueBytes<T> + 4 + 4;

// Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100 bytes left
// and 20-byte float keys, a count of 5 passes and 6 is refused. The unnamed argument only supplies
// the key type.
template <typename Keys> bool KeysFit(const ReadStream &in, uint32_t count, const Keys &) {
	return count <= in.left / kKeyBytes<typename Keys::value_type>;
}

// A lower bound: 20 bytes left admit at most 3 tracks, and each track then checks its own key
// count.
bool TracksFit(const ReadStream &in, uint32_t count) { return count <= in.left / kTrackBytes; }

bool F32(ReadStream &in, float &v) {
	uint32_t bits;
	if (!in.U32(bits))
		return false;
	// The bits are reinterpreted, not converted, so infinities and NaNs in the input are accepted
	// as values.
	v = std::bit_cast<float>(bits);
	return true;
}

// One read for the field, as for every other.
bool ReadTime(ReadStream &in, time_ns &t) {
	uint8_t b[8];
	if (!in.Take(b, 8))
		return false;
	uint64_t bits = 0;
	// The lowest byte is stored first, so the loop starts at the last one and b[0] ends up lowest,
	// whatever the machine's own byte order. Bytes 1 and 2 followed by six zeros give 2 * 256 + 1
	// = 513.
	for (int i = 7; i >= 0; --i)
		bits = bits << 8 | b[i];
	t = time_ns(bits);
	return true;
}

// Values: a whole value or nothing changed.
bool ReadValue(ReadStream &in, bool &v) {
	uint8_t byte;
	if (!in.U8(byte))
		return false;
	v = byte != 0; // the writer stores 0 and 1 only
	return true;
}

bool ReadValue(ReadStream &in, int &v) {
	uint32_t bits;
	if (!in.U32(bits))
		return false;
	// Passing through int32_t brings the sign back: 0xffffffff becomes -1.
	v = int32_t(bits);
	return true;
}

bool ReadValue(ReadStream &in, float &v) { return F32(in, v); }
bool ReadValue(ReadStream &in, std::string &v) { return in.String(v); }

// The float components of a math value, in declaration order.
template <typename T, typename... Components> bool ReadComponents(ReadStream &in, T &v, Components... components) {
	// Components go into a copy that is assigned only at the end, so input that stops after x
	// leaves v as it was.
	T r = v;
	// The fold runs left to right and stops at the first component that fails, so the order of the
	// member pointers is the stored order.
	if (!(F32(in, r.*components) && ...))
		return false;
	v = r;
	return true;
}

// The comma fold writes in argument order, so a type's components must be listed here as in its
// ReadComponents call.
template <typename T, typename... Components>
void WriteComponents(const Writer &iw, const Handle &h, const T &v, Components... components) {
	(WriteLE(iw, h, v.*components), ...);
}

bool ReadValue(ReadStream &in, tVec2<float> &v) { return ReadComponents(in, v, &tVec2<float>::x, &tVec2<float>::y); }
bool ReadValue(ReadStream &in, Vec3 &v) { return ReadComponents(in, v, &Vec3::x, &Vec3::y, &Vec3::z); }
bool ReadValue(ReadStream &in, Vec4 &v) { return ReadComponents(in, v, &Vec4::x, &Vec4::y, &Vec4::z, &Vec4::w); }
bool ReadValue(ReadStream &in, Quaternion &v) {
	return ReadComponents(in, v, &Quaternion::x, &Quaternion::y, &Quaternion::z, &Quaternion::w);
}
bool ReadValue(ReadStream &in, Color &v) { return ReadComponents(in, v, &Color::r, &Color::g, &Color::b, &Color::a); }

// A failure can leave some members already changed; ReadKeys then cuts that key off.
bool ReadValue(ReadStream &in, InstanceAnimKey &v) {
	uint8_t loop_mode;
	if (!in.String(v.anim_name) || !in.U8(loop_mode) || !F32(in, v.t_scale))
		return false;
	v.loop_mode = AnimLoopMode(loop_mode);
	return true;
}

template <typename T> bool ReadKey(ReadStream &in, AnimKeyT<T> &key) {
	return ReadTime(in, key.t) && ReadValue(in, key.v);
}

template <typename T> bool ReadKey(ReadStream &in, AnimKeyHermiteT<T> &key) {
	return ReadTime(in, key.t) && ReadValue(in, key.v) && F32(in, key.tension) && F32(in, key.bias);
}

// Sizes the keys to the count, then reads them in place; on a short input the keys are cut to those read whole.
template <typename Keys> bool ReadKeys(ReadStream &in, uint32_t count, Keys &keys) {
	// Allocates for the whole count at once, so callers must have passed it through KeysFit first.
	keys.resize(count);
	size_t whole = 0;
	while (whole < count && ReadKey(in, keys[whole]))
		++whole;
	// If the input ends inside the fourth of 5 keys, whole is 3: the half-read key and the blank
	// one after it both go.
	keys.resize(whole);
	return whole == count;
}

// started tells whether the track got as far as its keys (its target and a key count the input can hold).
template <typename Track> bool ReadTrack(ReadStream &in, Track &track, bool &started) {
	uint32_t count;
	// The conditions follow the record's order, and the count is tested against what is left once
	// it has been read itself. When this fails, the keys are still those the track had before.
	started = in.String(track.target) && in.U32(count) && KeysFit(in, count, track.keys);
	if (!started)
		return false;
	const bool whole = ReadKeys(in, count, track.keys);
	// Done after a short read too, so that the keys which are kept can be searched by time.
	SortAnimTrackKeys(track);
	return whole;
}

// A group whose count fails is left as it was; one cut inside keeps the tracks that got as far as their keys.
template <typename Track> bool ReadGroup(ReadStream &in, std::vector<Track> &group) {
	uint32_t count;
	if (!in.U32(count) || !TracksFit(in, count))
		return false;
	group.resize(count);
	for (size_t i = 0; i < count; ++i) {
		bool started;
		if (!ReadTrack(in, group[i], started)) {
			// With the third of 4 tracks failing (i = 2), the group keeps 3 tracks if that one had
			// reached its keys, otherwise 2.
			group.resize(started ? i + 1 : i);
			return false;
		}
	}
	return true;
}

bool ReadInstanceTrack(ReadStream &in, AnimTrackT<InstanceAnimKey> &track) {
	uint32_t count;
	if (!in.U32(count) || !KeysFit(in, count, track.keys))
		return false;
	return ReadKeys(in, count, track.keys); // stored order kept
}

void WriteValue(const Writer &iw, const Handle &h, bool v) { WriteLE(iw, h, uint8_t(v ? 1 : 0)); }
void WriteValue(const Writer &iw, const Handle &h, int v) { WriteLE(iw, h, int32_t(v)); }
void WriteValue(const Writer &iw, const Handle &h, float v) { WriteLE(iw, h, v); }
// Takes the strings and math types, which have a Write of their own. The non-template overloads
// around it win for bool, int, float and instance keys.
template <typename T> void WriteValue(const Writer &iw, const Handle &h, const T &v) { Write(iw, h, v); }
void WriteValue(const Writer &iw, const Handle &h, const InstanceAnimKey &v) {
	Write(iw, h, v.anim_name);
	WriteLE(iw, h, uint8_t(v.loop_mode));
	WriteLE(iw, h, v.t_scale);
}

template <typename T> void WriteKey(const Writer &iw, const Handle &h, const AnimKeyT<T> &key) {
	WriteLE(iw, h, key.t);
	WriteValue(iw, h, key.v);
}

// Tension and bias follow the value, as the matching ReadKey expects.
template <typename T> void WriteKey(const Writer &iw, const Handle &h, const AnimKeyHermiteT<T> &key) {
	WriteLE(iw, h, key.t);
	WriteValue(iw, h, key.v);
	WriteLE(iw, h, key.tension);
	WriteLE(iw, h, key.bias);
}

// Gives a single value a stream of its own, so that the public Read functions share the value
// readers used for clips.
template <typename T> bool ReadWhole(const Reader &ir, const Handle &h, T &v) {
	ReadStream in(ir, h);
	return ReadValue(in, v);
}

} // namespace

// ForEachAnimGroup sets the group order here and in the loader, so reordering its groups would
// change the format.
void SaveAnimToBinary(const Writer &iw, const Handle &h, const Anim &anim) {
	WriteLE(iw, h, kVersion);
	WriteLE(iw, h, anim.t_start);
	WriteLE(iw, h, anim.t_end);
	WriteLE(iw, h, uint8_t(anim.flags & kStoredFlags));
	ForEachAnimGroup(anim, [&](const auto &group) {
		// An empty group still stores its zero, because the loader reads a count for each group.
		WriteLE(iw, h, uint32_t(group.size()));
		for (const auto &track : group)
			SaveAnimTrack(iw, h, track);
	});
	SaveInstanceAnimTrack(iw, h, anim.instance_anim_track);
}

bool LoadAnimFromBinary(const Reader &ir, const Handle &h, Anim &anim) {
	ReadStream in(ir, h);
	uint16_t version;
	if (!in.U16(version))
		return false;
	if (version > kVersion) {
		warn(format("Unsupported animation format version %1").arg(version).c_str());
		return false;
	}
	// Each field goes straight into the clip, so a failure at the end time leaves the new start
	// time in place.
	if (!ReadTime(in, anim.t_start) || !ReadTime(in, anim.t_end) || !in.U8(anim.flags))
		return false;
	bool whole = true;
	// The visit itself cannot be stopped; once whole is false, the && skips ReadGroup and the
	// remaining groups stay as they were.
	ForEachAnimGroup(anim, [&](auto &group) { whole = whole && ReadGroup(in, group); });
	// For versions 0 and 1 the instance track stays as the caller passed it, and the migration
	// below may then fill it.
	if (!whole || (version >= kFirstInstanceTrackVersion && !ReadInstanceTrack(in, anim.instance_anim_track)))
		return false;
	// Reached only after a complete read, so a clip cut short keeps its legacy string tracks.
	MigrateLegacyAnimTracks(anim);
	return true;
}

template <typename Track> void SaveAnimTrack(const Writer &iw, const Handle &h, const Track &track) {
	Write(iw, h, track.target);
	WriteLE(iw, h, uint32_t(track.keys.size()));
	for (const auto &key : track.keys)
		WriteKey(iw, h, key);
}

template <typename Track> bool LoadAnimTrack(const Reader &ir, const Handle &h, Track &track) {
	ReadStream in(ir, h);
	bool started;
	// started matters only to ReadGroup, which decides by it whether to keep a failed track.
	return ReadTrack(in, track, started);
}

template <typename Track> bool LoadAnimTracks(const Reader &ir, const Handle &h, std::vector<Track> &tracks) {
	ReadStream in(ir, h);
	return ReadGroup(in, tracks);
}

#define QV_ANIM_TRACK_RECORD(Track)                                                                                    \
	template void SaveAnimTrack(const Writer &, const Handle &, const Track &);                                        \
	template bool LoadAnimTrack(const Reader &, const Handle &, Track &);                                              \
	template bool LoadAnimTracks(const Reader &, const Handle &, std::vector<Track> &);
// The templates are defined in this file while the header only declares them, so a track type must
// be in this list for other files to link against them.
QV_ANIM_TYPED_TRACK_TYPES(QV_ANIM_TRACK_RECORD)
#undef QV_ANIM_TRACK_RECORD

void SaveInstanceAnimTrack(const Writer &iw, const Handle &h, const AnimTrackT<InstanceAnimKey> &track) {
	WriteLE(iw, h, uint32_t(track.keys.size()));
	for (const auto &key : track.keys)
		WriteKey(iw, h, key);
}

bool LoadInstanceAnimTrack(const Reader &ir, const Handle &h, AnimTrackT<InstanceAnimKey> &track) {
	ReadStream in(ir, h);
	return ReadInstanceTrack(in, track);
}

void Write(const Writer &iw, const Handle &h, const tVec2<float> &v) {
	WriteComponents(iw, h, v, &tVec2<float>::x, &tVec2<float>::y);
}
void Write(const Writer &iw, const Handle &h, const Vec3 &v) {
	WriteComponents(iw, h, v, &Vec3::x, &Vec3::y, &Vec3::z);
}
void Write(const Writer &iw, const Handle &h, const Vec4 &v) {
	WriteComponents(iw, h, v, &Vec4::x, &Vec4::y, &Vec4::z, &Vec4::w);
}
void Write(const Writer &iw, const Handle &h, const Quaternion &v) {
	WriteComponents(iw, h, v, &Quaternion::x, &Quaternion::y, &Quaternion::z, &Quaternion::w);
}
void Write(const Writer &iw, const Handle &h, const Color &v) {
	WriteComponents(iw, h, v, &Color::r, &Color::g, &Color::b, &Color::a);
}

bool Read(const Reader &ir, const Handle &h, tVec2<float> &v) { return ReadWhole(ir, h, v); }
bool Read(const Reader &ir, const Handle &h, Vec3 &v) { return ReadWhole(ir, h, v); }
bool Read(const Reader &ir, const Handle &h, Vec4 &v) { return ReadWhole(ir, h, v); }
bool Read(const Reader &ir, const Handle &h, Quaternion &v) { return ReadWhole(ir, h, v); }
bool Read(const Reader &ir, const Handle &h, Color &v) { return ReadWhole(ir, h, v); }

} // namespace qv
