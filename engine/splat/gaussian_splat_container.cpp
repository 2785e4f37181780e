// The engine's splat container: a 128-byte "QVS2" header, a table of 32-byte block entries and zlib blocks of
// 256 splats, in float32 or quantised encoding. Header, table and every raw block carry a CRC-32; the reader
// checks all of header and table before it allocates.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/splat/gaussian_splat_internal.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {
using namespace splat_internal;

namespace {

// A full block at SH degree 0 is 256 * 64 = 16384 raw bytes in float32 storage.
constexpr uint32_t SplatsPerBlock = 256;
// The CRC offset must match the order in which WriteBlocks appends the fields: the total raw
// length ends at byte 104, the two CRCs fill 104 to 111, and the rest is zero.
constexpr size_t HeaderSize = 128, EntrySize = 32, HeaderCrcOffset = 104;
// Read in the wrong byte order this becomes 0x04030201, which the reader refuses.
constexpr uint32_t EndianMarker = 0x01020304;
constexpr uint32_t FlagAntialiased = 1, FlagNormalized = 2, FlagHigherSh = 4;

// Copies the value as it lies in memory, so sizeof(T) decides the field's width.
template <typename T> void PutLE(std::vector<uint8_t> &out, T v) {
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&v);
	out.insert(out.end(), bytes, bytes + sizeof(T));
}
// These two fix the width: a size_t such as HeaderSize is converted first and fills exactly four
// or eight bytes.
void PutU32(std::vector<uint8_t> &out, uint32_t v) { PutLE(out, v); }
void PutU64(std::vector<uint8_t> &out, uint64_t v) { PutLE(out, v); }

uint32_t Crc32(const uint8_t *bytes, size_t size) { return uint32_t(crc32_z(0, bytes, size)); }

// The CRC of the header with its own four bytes taken as zero.
uint32_t QVS2HeaderCRC(const uint8_t *header) {
	// Feeds 104 header bytes, four zeros and the last 20 bytes as one running CRC. The stored CRC
	// therefore has no influence, and the writer and reader can both call this on a header without
	// altering it.
	static const uint8_t zero[4] = {};
	uLong crc = crc32_z(0, header, HeaderCrcOffset);
	crc = crc32_z(crc, zero, 4);
	return uint32_t(crc32_z(crc, header + HeaderCrcOffset + 4, HeaderSize - HeaderCrcOffset - 4));
}

// Rounds up: 600 splats give 855 / 256 = 3 blocks.
uint32_t BlockCount(uint32_t count) { return (count + SplatsPerBlock - 1) / SplatsPerBlock; }
// The last block takes the remainder: of 600 splats, block 2 holds 600 - 512 = 88. The block must
// be below BlockCount(count), or the unsigned subtraction wraps.
uint32_t BlockSplats(uint32_t count, uint32_t block) { return std::min(SplatsPerBlock, count - block * SplatsPerBlock); }

// Float32 blocks: the b base records, then the b splats' SH groups.
void CopyFloatBlock(const GaussianSplatData &data, uint32_t first, uint32_t splats, uint32_t n, uint8_t *raw) {
	// A base record is 16 floats, 64 bytes; an SH coefficient is 4 floats, 16 bytes. ReadNative
	// splits the block at the same place.
	std::memcpy(raw, &data.base[size_t(first) * 16], size_t(splats) * 64);
	// At degree 0 the sh array is empty, and even taking the address of an element would be out of
	// range.
	if (n)
		std::memcpy(raw + size_t(splats) * 64, &data.sh[size_t(first) * n * 4], size_t(splats) * n * 16);
}

// This struct is the file format: it is written and read as raw memory, so changing the order or
// size of a field changes the container.
struct TableEntry {
	uint64_t offset;
	uint32_t compressed_size, raw_size, splats, raw_crc;
	uint64_t reserved;
};
// 8 + 4 * 4 + 8 = 32 bytes, which leaves no room for padding.
static_assert(sizeof(TableEntry) == EntrySize);

// The constant false lets a caller report and leave in one return statement.
bool Fail(std::string *error, const char *message) {
	if (error)
		*error = message;
	return false;
}

// Steps of the writer that allocate; an out-of-memory failure in them is one message.
bool WriteBlocks(const GaussianSplatData &data, uint32_t storage, Data &out, GaussianSplatWriteStats *stats,
                 std::string &message) {
	// The blocks are compressed into one buffer first, because the header needs the file length
	// and the raw total, and the table needs the compressed sizes.
	const uint32_t n = ShCoefficientCount(data.sh_degree);
	const uint32_t blocks = BlockCount(data.count);
	// Fixed by the block count alone, so absolute offsets can be entered during compression. Three
	// blocks give 128 + 3 * 32 = 224.
	const uint64_t payload_offset = HeaderSize + uint64_t(EntrySize) * blocks;
	std::vector<TableEntry> table(blocks, TableEntry{});
	std::vector<uint8_t> raw, compressed;
	std::vector<float> decoded_base, decoded_sh;
	// Gathered here and copied to the caller at the very end, so a failure midway exposes no
	// partial figures.
	GaussianSplatWriteStats errors;
	uint64_t total_raw = 0;
	for (uint32_t k = 0; k < blocks; ++k) {
		const uint32_t first = k * SplatsPerBlock, splats = BlockSplats(data.count, k);
		uint64_t raw_size = 0;
		if (!QVS2RawBlockSize(storage, splats, n, raw_size)) {
			message = "QVS2 raw block length overflow";
			return false;
		}
		raw.resize(raw_size);
		if (storage == GSS_Float32) {
			CopyFloatBlock(data, first, splats, n, raw.data());
		} else {
			if (!QVS2EncodeQuantizedBlock(data, first, splats, raw.data(), raw.size(), message))
				return false;
			// The block is decoded again only if the caller asked for figures. It goes through the
			// decoder that the reader uses, so the errors are those a loaded set will show.
			if (stats) {
				decoded_base.resize(size_t(splats) * 16);
				decoded_sh.resize(size_t(splats) * n * 4);
				if (!QVS2DecodeQuantizedBlock(raw.data(), raw.size(), splats, n, decoded_base.data(),
				                              decoded_sh.data(), message)) {
					message = "Internal QVS2 quantization decode failed: " + message;
					return false;
				}
				QVS2UpdateStats(data, first, splats, decoded_base.data(), decoded_sh.data(), errors);
			}
		}
		if (__builtin_add_overflow(total_raw, raw_size, &total_raw)) {
			message = "QVS2 uncompressed length overflow";
			return false;
		}
		// Taken over the uncompressed bytes, so the reader's check covers the inflated result and
		// not just the stored stream.
		const uint32_t raw_crc = Crc32(raw.data(), raw.size());
		const size_t start = compressed.size();
		// On entry to compress2 this is the room available, the worst case for this input; on
		// return it is the length really used.
		uLongf produced = compressBound(uLong(raw.size()));
		compressed.resize(start + produced);
		const int status = compress2(compressed.data() + start, &produced, raw.data(), uLong(raw.size()), 6);
		if (status != Z_OK) {
			message = status == Z_MEM_ERROR ? "Insufficient memory while compressing QVS2 block"
			                                : "Cannot compress QVS2 block";
			return false;
		}
		// Gives back the unused room, so the next block starts right behind this one. The reader
		// refuses gaps.
		compressed.resize(start + produced);
		if (produced == 0 || produced > UINT32_MAX) {
			message = "Invalid QVS2 compressed block length";
			return false;
		}
		// Tested after each block, so an oversized set stops here instead of being compressed to
		// its end. The reader applies the same limit.
		if (payload_offset + compressed.size() > PayloadBudget) {
			message = "Native Gaussian output exceeds its size budget";
			return false;
		}
		// start counts from the beginning of the compressed buffer; adding payload_offset turns it
		// into a position in the file.
		table[k] = {payload_offset + start, uint32_t(produced), uint32_t(raw_size), splats, raw_crc, 0};
	}
	const uint8_t *table_bytes = reinterpret_cast<const uint8_t *>(table.data());
	const uint32_t table_crc = Crc32(table_bytes, table.size() * EntrySize);

	std::vector<uint8_t> header;
	header.reserve(HeaderSize);
	// After the magic come two 16-bit numbers, major version 2 and minor version 0.
	header.insert(header.end(), {'Q', 'V', 'S', '2', 2, 0, 0, 0});
	PutU32(header, EndianMarker);
	PutU32(header, HeaderSize);
	uint64_t file_size = 0;
	if (__builtin_add_overflow(payload_offset, uint64_t(compressed.size()), &file_size)) {
		message = "QVS2 output length overflow";
		return false;
	}
	PutU64(header, file_size);
	PutU32(header, (data.antialiased ? FlagAntialiased : 0) | (data.normalized ? FlagNormalized : 0) |
	                   (data.sh_degree > 0 ? FlagHigherSh : 0));
	PutU32(header, data.sh_degree);
	PutU32(header, data.count);
	PutU32(header, data.source_count);
	PutU32(header, storage);
	PutU32(header, SplatsPerBlock);
	PutU32(header, blocks);
	PutU32(header, EntrySize);
	// The position of the table, which directly follows the header; the reader accepts no other
	// value.
	PutU64(header, HeaderSize);
	PutU64(header, payload_offset);
	for (float v : {data.bounds_min.x, data.bounds_min.y, data.bounds_min.z, data.bounds_max.x, data.bounds_max.y,
	                data.bounds_max.z})
		PutLE(header, v);
	PutU64(header, total_raw);
	PutU32(header, 0); // the header CRC, computed over the finished header
	PutU32(header, table_crc);
	// The fields end at byte 112. The remaining 16 bytes must be zero, or the reader refuses the
	// file.
	header.resize(HeaderSize, 0);

	if (!out.Resize(file_size)) {
		message = "Cannot allocate native Gaussian output";
		return false;
	}
	// The three parts go out in file order: header, table, blocks. A short write shows up as a sum
	// that differs from file_size.
	const size_t written = out.Write(header.data(), header.size()) + out.Write(table_bytes, table.size() * EntrySize) +
	                       out.Write(compressed.data(), compressed.size());
	if (written != file_size) {
		message = "Internal QVS2 serialization length mismatch";
		return false;
	}
	// Computed last, over the bytes in their final place, and then patched into the four bytes
	// left zero above.
	const uint32_t header_crc = QVS2HeaderCRC(out.GetData());
	std::memcpy(out.GetData() + HeaderCrcOffset, &header_crc, 4);
	if (stats) {
		*stats = errors;
		stats->raw_bytes = total_raw;
		stats->file_bytes = file_size;
	}
	return true;
}

// One zlib stream into raw_size bytes: it must end, use every compressed byte and match the raw CRC.
bool QVS2InflateBlock(const uint8_t *compressed, size_t compressed_size, size_t raw_size, uint32_t raw_crc,
                      std::vector<uint8_t> &raw, std::string &message) {
	// Turns a failed allocation into a message, so the caller handles it like a corrupt block.
	try {
		raw.resize(raw_size);
	} catch (const std::bad_alloc &) {
		message = "Insufficient memory for QVS2 block";
		return false;
	}
	static const InflateMessages messages = {
	    "Insufficient memory for QVS2 inflater", "Cannot initialize QVS2 inflater",
	    "Insufficient memory while inflating QVS2 block", "Corrupt/truncated QVS2 zlib stream or decompressed size overrun",
	    "Cannot finalize QVS2 inflater"};
	size_t consumed = 0, produced = 0;
	// In zlib's terms 15 means the largest window with a zlib wrapper, which is what compress2
	// produces. The output room is exactly raw_size.
	if (!InflateOnce(15, compressed, compressed_size, raw.data(), raw_size, messages, consumed, produced, message))
		return false;
	if (consumed != compressed_size) {
		message = "QVS2 compressed block has trailing bytes";
		return false;
	}
	// raw is reused between blocks, so a stream that ends early could leave bytes of the previous
	// block in its tail.
	if (produced != raw_size) {
		message = "QVS2 decompressed block length mismatch";
		return false;
	}
	if (Crc32(raw.data(), raw_size) != raw_crc) {
		message = "QVS2 raw block CRC32 mismatch";
		return false;
	}
	return true;
}

// The header fields the reader needs after its checks.
struct QVS2Header {
	// Meaningful only after ReadHeader has returned true; a refused header may leave it partly
	// filled.
	uint32_t flags, sh_degree, count, source_count, storage, blocks;
	uint64_t payload_offset, total_raw;
	float bounds[6];
};

// Checks 1 to 18 of the reader: everything before the table entries.
bool ReadHeader(const uint8_t *bytes, size_t size, uint64_t budget, QVS2Header &h, std::string &message) {
	auto fail = [&](const char *text) {
		message = text;
		return false;
	};
	// Four bytes are enough to recognise an old magic, so even a short old file gets the advice to
	// recompile rather than the missing-header message.
	if (!bytes || size < 4)
		return fail("Missing QVS2 header");
	if (std::memcmp(bytes, "QVS0", 4) == 0 || std::memcmp(bytes, "QVS1", 4) == 0)
		return fail("QVS0/QVS1 assets are no longer supported; recompile the asset to QVS2");
	if (size < HeaderSize)
		return fail("Missing QVS2 header");
	if (size > PayloadBudget || size > budget)
		return fail("Native Gaussian asset exceeds the configured byte budget");
	if (std::memcmp(bytes, "QVS2", 4) != 0)
		return fail("Unsupported Gaussian magic (expected QVS2; recompile QVS0/QVS1 assets)");
	if (ReadLE<uint16_t>(bytes + 4) != 2 || ReadLE<uint16_t>(bytes + 6) != 0)
		return fail("Unsupported QVS2 major/minor version");
	if (ReadLE<uint32_t>(bytes + 8) != EndianMarker || ReadLE<uint32_t>(bytes + 12) != HeaderSize)
		return fail("Invalid QVS2 endian marker or header size");
	// Must match exactly, so both a cut file and one with bytes appended fail here.
	if (ReadLE<uint64_t>(bytes + 16) != size)
		return fail("QVS2 total length is invalid or exceeds 512 MiB");
	h.flags = ReadLE<uint32_t>(bytes + 24);
	h.sh_degree = ReadLE<uint32_t>(bytes + 28);
	h.count = ReadLE<uint32_t>(bytes + 32);
	h.source_count = ReadLE<uint32_t>(bytes + 36);
	h.storage = ReadLE<uint32_t>(bytes + 40);
	h.blocks = ReadLE<uint32_t>(bytes + 48);
	h.payload_offset = ReadLE<uint64_t>(bytes + 64);
	h.total_raw = ReadLE<uint64_t>(bytes + 96);
	std::memcpy(h.bounds, bytes + 72, sizeof(h.bounds));
	// The known flags are 1, 2 and 4, so 8 or more means a bit this reader does not understand.
	if (h.flags >= 8)
		return fail("QVS2 contains unsupported required flags");
	if (h.sh_degree > 3 || h.count < 1 || h.count > MaxSplats || h.source_count < h.count)
		return fail("QVS2 count/source count/SH degree is invalid");
	if (bool(h.flags & FlagHigherSh) != (h.sh_degree != 0))
		return fail("QVS2 higher-SH flag disagrees with SH degree");
	if (h.storage > GSS_Quantized)
		return fail("Unsupported QVS2 storage encoding");
	// These values all follow from the splat count, so they are compared with the computed ones.
	// For 600 splats that is 3 blocks and a payload offset of 224.
	if (ReadLE<uint32_t>(bytes + 44) != SplatsPerBlock || h.blocks != BlockCount(h.count) ||
	    ReadLE<uint32_t>(bytes + 52) != EntrySize || ReadLE<uint64_t>(bytes + 56) != HeaderSize ||
	    h.payload_offset != HeaderSize + uint64_t(EntrySize) * h.blocks)
		return fail("QVS2 block/table layout is not canonical");
	// Proves that the table lies inside the file. The table CRC below and the copy in ReadTable
	// depend on it.
	if (h.payload_offset > size)
		return fail("QVS2 payload offset exceeds the file length");
	// Bounds what ReadNative will allocate, since a small compressed file can expand to far more.
	if (ExpandedPayloadBytes(h.count, h.sh_degree) > PayloadBudget)
		return fail("QVS2 expanded canonical payload exceeds 512 MiB");
	const float *b = h.bounds;
	// Finiteness comes first because a NaN would pass the ordering test below, where its
	// comparisons are false. Equal minimum and maximum are allowed, as for a single splat.
	for (float v : h.bounds)
		if (!std::isfinite(v))
			return fail("QVS2 bounds are invalid");
	if (b[0] > b[3] || b[1] > b[4] || b[2] > b[5])
		return fail("QVS2 bounds are invalid");
	for (size_t i = 112; i < HeaderSize; ++i)
		if (bytes[i] != 0)
			return fail("QVS2 reserved header bytes must be zero");
	if (QVS2HeaderCRC(bytes) != ReadLE<uint32_t>(bytes + HeaderCrcOffset))
		return fail("QVS2 header CRC32 mismatch");
	if (Crc32(bytes + HeaderSize, size_t(h.blocks) * EntrySize) != ReadLE<uint32_t>(bytes + 108))
		return fail("QVS2 table CRC32 mismatch");
	return true;
}

// Check 19 and 20: every entry where the layout puts it, the blocks back to back up to the end of the file.
bool ReadTable(const uint8_t *bytes, size_t size, const QVS2Header &h, std::vector<TableEntry> &table,
               std::string &message) {
	// Relies on ReadHeader having accepted the header: the block count then fits the splat count
	// and the table lies within the bytes.
	const uint32_t n = ShCoefficientCount(h.sh_degree);
	table.resize(h.blocks);
	std::memcpy(table.data(), bytes + HeaderSize, size_t(h.blocks) * EntrySize);
	// The running position where the next block must begin. Entries are compared with it, so
	// blocks can neither overlap nor leave gaps.
	uint64_t offset = h.payload_offset, total_raw = 0;
	for (uint32_t k = 0; k < h.blocks; ++k) {
		const TableEntry &e = table[k];
		const uint32_t splats = BlockSplats(h.count, k);
		uint64_t raw_size = 0;
		if (!QVS2RawBlockSize(h.storage, splats, n, raw_size)) {
			message = "QVS2 raw block length overflow";
			return false;
		}
		if (e.offset != offset || e.compressed_size == 0 || e.raw_size != raw_size || e.splats != splats ||
		    e.reserved != 0) {
			message = "QVS2 table entry is invalid or non-canonical";
			return false;
		}
		// offset never exceeds size here: it starts at a checked payload offset and grows only
		// after this test. The subtraction therefore cannot wrap, where a sum of the two could.
		if (e.compressed_size > size - offset) {
			message = "QVS2 compressed block exceeds the file length";
			return false;
		}
		offset += e.compressed_size;
		if (__builtin_add_overflow(total_raw, raw_size, &total_raw)) {
			message = "QVS2 payload length overflow";
			return false;
		}
	}
	if (offset != size) {
		message = "QVS2 payload blocks are not consecutive or the file has trailing bytes";
		return false;
	}
	if (total_raw != h.total_raw) {
		message = "QVS2 total uncompressed length mismatch";
		return false;
	}
	return true;
}

// Header and table are settled before the arrays are allocated. Blocks are then decoded straight
// into their place in the output, and any failure drops the whole set.
GaussianSplatDataResult ReadNative(const Data &data, uint64_t budget) {
	const uint8_t *bytes = data.GetData();
	const size_t size = data.GetSize();
	QVS2Header h;
	std::vector<TableEntry> table;
	std::string message;
	if (!ReadHeader(bytes, size, budget, h, message) || !ReadTable(bytes, size, h, table, message))
		return ErrorResult(std::move(message));

	GaussianSplatData out;
	out.count = h.count;
	out.source_count = h.source_count;
	out.sh_degree = h.sh_degree;
	if (!AllocatePayload(out))
		return ErrorResult("Insufficient memory for native Gaussian payload");
	out.bounds_min = Vec3(h.bounds[0], h.bounds[1], h.bounds[2]);
	out.bounds_max = Vec3(h.bounds[3], h.bounds[4], h.bounds[5]);
	out.antialiased = h.flags & FlagAntialiased;
	out.normalized = h.flags & FlagNormalized;

	const uint32_t n = ShCoefficientCount(h.sh_degree);
	std::vector<uint8_t> raw; // reused from block to block
	for (uint32_t k = 0; k < h.blocks; ++k) {
		const TableEntry &e = table[k];
		const size_t first = size_t(k) * SplatsPerBlock;
		float *base = &out.base[first * 16];
		// Null at degree 0, where the sh array has no element to point at.
		float *sh = n ? &out.sh[first * n * 4] : nullptr;
		// On failure both decoding branches are skipped and message already holds the reason.
		bool decoded = QVS2InflateBlock(bytes + e.offset, e.compressed_size, e.raw_size, e.raw_crc, raw, message);
		if (decoded && h.storage == GSS_Float32) {
			std::memcpy(base, raw.data(), size_t(e.splats) * 64);
			if (n)
				std::memcpy(sh, raw.data() + size_t(e.splats) * 64, size_t(e.splats) * n * 16);
		} else if (decoded) {
			decoded = QVS2DecodeQuantizedBlock(raw.data(), raw.size(), e.splats, n, base, sh, message);
		}
		// The prefix tells which block failed, as in "QVS2 block 2: QVS2 raw block CRC32
		// mismatch".
		if (!decoded)
			return ErrorResult("QVS2 block " + std::to_string(k) + ": " + message);
	}
	return ValidatedResult(std::move(out));
}

} // namespace

// The set is validated before any block is cut, because the block code indexes the arrays by count
// and degree without checks of its own.
bool WriteGaussianSplatData(const GaussianSplatData &data, Data &out, std::string *error,
                            const GaussianSplatWriteOptions &options, GaussianSplatWriteStats *stats) {
	out.Free();
	if (stats)
		*stats = {};
	std::string message;
	if (!ValidateCanonical(data, message)) {
		if (error)
			*error = message;
		return false;
	}
	if (options.storage > GSS_Quantized)
		return Fail(error, "Unsupported QVS2 storage encoding");
	// The reader refuses a larger expanded size, so such a file could not be loaded again.
	if (ExpandedPayloadBytes(data.count, data.sh_degree) > PayloadBudget)
		return Fail(error, "QVS2 expanded canonical payload exceeds 512 MiB");
	bool written = false;
	try {
		written = WriteBlocks(data, options.storage, out, stats, message);
	} catch (const std::bad_alloc &) {
		message = "Cannot allocate QVS2 codec buffers";
	}
	if (written)
		return true;
	// WriteBlocks may already have sized or filled the output when it fails, so it is emptied
	// again to keep the promise to the caller.
	out.Free();
	if (stats)
		*stats = {};
	if (error)
		*error = message;
	return false;
}

bool WriteGaussianSplatDataToFile(const GaussianSplatData &data, const char *path, std::string *error,
                                  const GaussianSplatWriteOptions &options, GaussianSplatWriteStats *stats) {
	if (!path || !*path)
		return Fail(error, "Empty output path");
	Data bytes;
	// Encoding is complete before the path is touched, so a set that cannot be encoded leaves an
	// existing file as it was. The error text is already set.
	if (!WriteGaussianSplatData(data, bytes, error, options, stats))
		return false;
	if (!SaveDataToFile(path, bytes)) {
		if (error)
			*error = std::string("Cannot write '") + path + "'";
		return false;
	}
	return true;
}

GaussianSplatDataResult ReadGaussianSplatData(const Data &data) { return ReadNative(data, PayloadBudget); }

GaussianSplatDataResult ReadGaussianSplatDataFromFile(const char *path) {
	Data bytes;
	std::string message;
	if (!LoadBoundedFile(path, PayloadBudget, bytes, message))
		return ErrorResult(std::move(message));
	return ReadNative(bytes, PayloadBudget);
}

GaussianSplatDataResult ReadGaussianSplatDataFromAssets(const char *name) {
	if (!name || !*name)
		return ErrorResult("Empty Gaussian asset name");
	// The provider wants every handle it gave out back, a failed one too.
	const Handle asset = g_assets_read_provider.open(name, true);
	const bool opened = g_assets_reader.is_valid(asset);
	const size_t size = opened ? g_assets_reader.size(asset) : 0;
	Data bytes;
	std::string message;
	// Each step is tried only if those before it succeeded, and an empty message at the end means
	// the bytes are complete. The chain has no early return, so the close below is reached on
	// every path.
	if (!opened)
		message = std::string("Cannot open Gaussian asset '") + name + "'";
	else if (size == 0 || size > PayloadBudget)
		message = "Gaussian asset is empty or exceeds 512 MiB";
	else if (!bytes.Resize(size))
		message = "Cannot allocate the bounded input buffer";
	// A short read is refused, not padded.
	else if (g_assets_reader.read(asset, bytes.GetData(), size) != size)
		message = "Gaussian asset read was truncated";
	g_assets_read_provider.close(asset);
	if (!message.empty())
		return ErrorResult(std::move(message));
	// The bytes are a copy, so parsing after the close is fine. ReadHeader still applies the 512
	// MiB limit besides this budget.
	return ReadNative(bytes, size);
}

} // namespace qv
