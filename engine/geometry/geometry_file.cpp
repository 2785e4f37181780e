/*
 * Reads and writes a Geometry as a run of counted arrays behind a short header. Loading and saving
 * both walk the first fourteen arrays through EachPlainArray, so the order in that one function is
 * the file order for both directions; skin and bind poses come after it because reading them
 * depends on the version. Loading stops at the first fault, gives one warning and drops whatever
 * was read. Saving checks the array sizes before the first byte goes out, then reports the
 * stream's ok flag.
 */
#include "engine/geometry/geometry_file.h"

#include <cstring>
#include <type_traits>

#include "engine/render/read_stream.h"
#include "engine/render/write_stream.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

namespace {

constexpr uint8_t kMarker = 0x20;
constexpr uint32_t kVersion = 2;
constexpr size_t kVersion1SkinSize = 8; // four 8-bit indices, four weights

// The records are stored as they lie in memory (little-endian hosts only).
static_assert(sizeof(Vec3) == 12 && sizeof(Color) == 16 && sizeof(Geometry::TangentFrame) == 24 &&
              sizeof(tVec2<float>) == 8 && sizeof(Mat4) == 48);

// Arrays 1 to 14, in file order; f gives false to stop.
template <typename G, typename F> bool EachPlainArray(G &geo, F &&f) {
	if (!(f(geo.vtx) && f(geo.pol) && f(geo.binding) && f(geo.normal) && f(geo.color) && f(geo.tangent)))
		return false;
	for (auto &uv : geo.uv)
		if (!f(uv))
			return false;
	return true;
}

// A count, then that many raw records; the count is checked against the bytes left before anything is sized.
template <typename T> bool ReadArray(ReadStream &in, std::vector<T> &out) {
	static_assert(std::is_trivially_copyable_v<T>);
	uint32_t count;
	// Dividing the bytes left, instead of multiplying the count, keeps the test from overflowing:
	// with 100 bytes left and 12-byte records, a count of 8 passes and 9 is refused before the
	// resize.
	if (!in.U32(count) || count > in.left / sizeof(T))
		return false;
	out.resize(count);
	return count == 0 || in.Take(out.data(), count * sizeof(T));
}

// Version 1 stores each bone index in one byte.
bool ReadVersion1Skin(ReadStream &in, std::vector<Geometry::Skin> &skin) {
	uint32_t count;
	std::vector<uint8_t> records;
	if (!in.U32(count) || !in.Bytes(records, count, kVersion1SkinSize))
		return false;
	skin.resize(count);
	for (size_t i = 0; i < count; ++i)
		for (int k = 0; k < 4; ++k) {
			// Record 1 starts at byte 8, so its index 2 is byte 10 and its weight 2 is byte 14.
			skin[i].index[k] = records[kVersion1SkinSize * i + k];
			skin[i].weight[k] = records[kVersion1SkinSize * i + 4 + k];
		}
	return true;
}

template <typename T> void WriteArray(WriteStream &out, const std::vector<T> &records) {
	// The cast loses nothing as long as the caller has checked the size, as SaveGeometry does.
	out.LE(uint32_t(records.size()));
	out.Bytes(records.data(), records.size() * sizeof(T));
}

void Refuse(const char *message, const char *name) { warn(format(message).arg(name).c_str()); }

} // namespace

Geometry LoadGeometry(const Reader &ir, const Handle &h, const char *name) {
	if (!ir.is_valid(h)) {
		Refuse("Cannot load model '%1', invalid file handle", name);
		return {};
	}
	ReadStream in(ir, h);
	char magic[4];
	uint8_t marker;
	uint32_t version;
	// Each header field is judged once it has been read whole: a file ending inside one is truncated.
	if (!in.Take(magic, 4)) {
		Refuse("Cannot load model '%1', truncated file", name);
		return {};
	}
	if (std::memcmp(magic, "QVFF", 4) != 0) {
		Refuse("Cannot load model '%1', invalid magic marker", name);
		return {};
	}
	if (!in.U8(marker)) {
		Refuse("Cannot load model '%1', truncated file", name);
		return {};
	}
	if (marker != kMarker) {
		Refuse("Cannot load model '%1', invalid model marker", name);
		return {};
	}
	if (!in.U32(version)) {
		Refuse("Cannot load model '%1', truncated file", name);
		return {};
	}
	// A model file also passes the magic and marker tests. Its version byte and three hash bytes
	// are read together here as one large number, which refuses it unless those hash bytes are all
	// zero.
	if (version > kVersion) {
		Refuse("Cannot load model '%1', unsupported version", name);
		return {};
	}

	Geometry geo;
	bool whole = EachPlainArray(geo, [&](auto &array) { return ReadArray(in, array); });
	// Version 0 ends after the plain arrays, so skin and bind poses stay empty. The && keeps
	// bind_pose from being read at a wrong position after a failed skin.
	if (whole && version >= 1)
		whole = (version == 1 ? ReadVersion1Skin(in, geo.skin) : ReadArray(in, geo.skin)) &&
		        ReadArray(in, geo.bind_pose);
	if (!whole) {
		Refuse("Cannot load model '%1', truncated file", name);
		return {};
	}
	return geo;
}

Geometry LoadGeometryFromFile(const char *path) {
	const OpenedHandle file{g_file_read_provider, g_file_read_provider.open(path, false)};
	return LoadGeometry(g_file_reader, file.h, path);
}

bool SaveGeometry(const Writer &iw, const Handle &h, const Geometry &geo) {
	if (!iw.is_valid(h))
		return false;
	auto countable = [](const auto &array) { return array.size() <= UINT32_MAX; };
	if (!EachPlainArray(geo, countable) || !countable(geo.skin) || !countable(geo.bind_pose))
		return false;

	WriteStream out(iw, h);
	out.Bytes("QVFF", 4);
	out.LE(kMarker);
	out.LE(kVersion);
	EachPlainArray(geo, [&](const auto &array) {
		WriteArray(out, array);
		return true;
	});
	WriteArray(out, geo.skin);
	WriteArray(out, geo.bind_pose);
	return out.ok;
}

bool SaveGeometryToFile(const char *path, const Geometry &geo) {
	const File file = OpenWrite(path);
	if (!IsValid(file))
		return false;
	const bool written = SaveGeometry(g_file_writer, FileHandle(file), geo);
	// CloseWritten stands first so that the file is closed even when the writing failed.
	return CloseWritten(file) && written;
}

} // namespace qv
