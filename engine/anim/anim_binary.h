// The binary animation record: one clip as embedded in binary scene files (version 2 written, 0 to 2 read,
// no magic, no length).
#pragma once

#include <vector>

#include "engine/anim/anim.h"
#include "foundation/io.h"

namespace qv {

void SaveAnimToBinary(const Writer &iw, const Handle &h, const Anim &anim);

// Fills the clip in place. True when the whole record was read. A version of 3 or more (warned) or an input
// that ends inside the version leaves the clip untouched; after a failure further in, the clip keeps what was
// read whole, its tracks sorted, and nothing after that point is read.
bool LoadAnimFromBinary(const Reader &ir, const Handle &h, Anim &anim);

// The pieces of a record, for the typed tracks of the nine groups (Track is one of their track types): a
// track is its target, key count and keys; a group its track count and tracks. A read track is sorted.
template <typename Track> void SaveAnimTrack(const Writer &iw, const Handle &h, const Track &track);
template <typename Track> bool LoadAnimTrack(const Reader &ir, const Handle &h, Track &track);
template <typename Track> bool LoadAnimTracks(const Reader &ir, const Handle &h, std::vector<Track> &tracks);

// The instance track: key count and keys, no target; read keys keep their stored order.
void SaveInstanceAnimTrack(const Writer &iw, const Handle &h, const AnimTrackT<InstanceAnimKey> &track);
bool LoadInstanceAnimTrack(const Reader &ir, const Handle &h, AnimTrackT<InstanceAnimKey> &track);

// The float components in declaration order, 4 bytes each. A read that the input cannot complete changes
// nothing and gives false.
void Write(const Writer &iw, const Handle &h, const tVec2<float> &v);
void Write(const Writer &iw, const Handle &h, const Vec3 &v);
void Write(const Writer &iw, const Handle &h, const Vec4 &v);
void Write(const Writer &iw, const Handle &h, const Quaternion &v);
void Write(const Writer &iw, const Handle &h, const Color &v);
bool Read(const Reader &ir, const Handle &h, tVec2<float> &v);
bool Read(const Reader &ir, const Handle &h, Vec3 &v);
bool Read(const Reader &ir, const Handle &h, Vec4 &v);
bool Read(const Reader &ir, const Handle &h, Quaternion &v);
bool Read(const Reader &ir, const Handle &h, Color &v);

} // namespace qv
