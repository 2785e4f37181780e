/*
 * Parses a model stream front to back into bgfx buffers: magic, marker, version, vertex layout,
 * display list records up to an end mark, then the bind pose. ReadList brings one whole record
 * into CPU memory, and LoadModel checks its indices before it creates buffers, so a record cut
 * short leaves no kit object behind. The path and asset variants choose a reader and provider;
 * those returning a ModelRef ask the cache first and add what they load.
 */
#include "engine/render/model_file.h"

#include <cstring>
#include <string>

#include "engine/render/read_stream.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/time.h"
#include "foundation/string.h"

namespace qv {

namespace {

// The layout is read as raw bytes over the struct, so a bgfx with a layout of another size must
// fail the build: it would shift every later read.
static_assert(sizeof(bgfx::VertexLayout) == 80, "the file stores the kit's raw layout");
static_assert(sizeof(Mat4) == 48 && sizeof(MinMax) == 24, "the file stores matrices and boxes as raw floats");

// One display list record as stored, read whole before any kit object is made for it.
struct ListRecord {
	// Versions 0 and 1 store no index size, so this default stands for them.
	uint8_t index_size = 2; // 4: 32-bit indices; anything else: 16-bit
	std::vector<uint8_t> indices;
	std::vector<uint8_t> vertices;
	std::vector<uint16_t> bones;
	MinMax bounds;
	uint16_t material = 0;
};

// Only EndMark lets LoadModel go on to the bind pose; Short ends the read with the lists made so
// far.
enum class ListRead { Record, EndMark, Short };

// The end mark depends on the version: a zero index size in version 2, a zero index byte count
// before it. In version 2 a zero byte count is therefore an ordinary record.
ListRead ReadList(ReadStream &in, uint8_t version, ListRecord &list) {
	if (version == 2) {
		if (!in.U8(list.index_size))
			return ListRead::Short;
		if (list.index_size == 0)
			return ListRead::EndMark;
	}
	uint32_t index_bytes, vertex_bytes, bone_count;
	if (!in.U32(index_bytes))
		return ListRead::Short;
	if (version < 2 && index_bytes == 0)
		return ListRead::EndMark;
	if (!in.Bytes(list.indices, index_bytes, 1) || !in.U32(vertex_bytes) || !in.Bytes(list.vertices, vertex_bytes, 1))
		return ListRead::Short;
	std::vector<uint8_t> bones;
	if (!in.U32(bone_count) || !in.Bytes(bones, bone_count, 2))
		return ListRead::Short;
	list.bones.resize(bone_count);
	// Bone indices are stored low byte first: the bytes 0x02 0x01 give 0x0102, which is 258.
	for (uint32_t i = 0; i < bone_count; ++i)
		list.bones[i] = uint16_t(bones[2 * i] | bones[2 * i + 1] << 8);
	float box[6];
	for (float &f : box) {
		uint32_t bits;
		if (!in.U32(bits))
			return ListRead::Short;
		// U32 delivers the bit pattern; memcpy turns it into a float without breaking the aliasing
		// rules.
		std::memcpy(&f, &bits, 4);
	}
	list.bounds = MinMax({box[0], box[1], box[2]}, {box[3], box[4], box[5]});
	return in.U16(list.material) ? ListRead::Record : ListRead::Short;
}

// Whether every index names one of the list's vertices. A layout without a stride has no vertex count: the
// kit refuses it when the vertex buffer is made.
bool IndicesInRange(const ListRecord &list, uint16_t stride) {
	if (stride == 0)
		return true;
	// The division drops a partial vertex at the end: 100 bytes with a stride of 32 hold 3
	// vertices, so index 2 passes and index 3 is refused.
	const uint64_t vertex_count = list.vertices.size() / stride;
	const uint8_t *p = list.indices.data();
	if (list.index_size == 4) {
		// Testing i + 4 keeps the four byte reads inside the buffer when its size is not a
		// multiple of 4.
		for (size_t i = 0; i + 4 <= list.indices.size(); i += 4)
			if ((uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24) >=
			    vertex_count)
				return false;
	} else {
		for (size_t i = 0; i + 2 <= list.indices.size(); i += 2)
			if (uint32_t(p[i] | p[i + 1] << 8) >= vertex_count)
				return false;
	}
	return true;
}

void WarnUnlessSilent(bool silent, const format &message) {
	if (!silent)
		warn(message.c_str());
}

} // namespace

Model LoadModel(const Reader &ir, const Handle &h, const char *name, ModelInfo *info, bool silent) {
	ProfilerPerfSection section("LoadModel", or_empty(name));
	const time_ns start = time_now();

	Model model;
	if (!ir.is_valid(h)) {
		WarnUnlessSilent(silent, format("Cannot load model '%1', invalid file handle").arg(name));
		return model;
	}

	ReadStream in(ir, h);
	char magic[4];
	if (!in.Take(magic, 4) || std::memcmp(magic, "QVFF", 4) != 0) {
		WarnUnlessSilent(silent, format("Cannot load model '%1', invalid magic marker").arg(name));
		return model;
	}
	uint8_t marker;
	if (!in.U8(marker) || marker != 0x20) {
		WarnUnlessSilent(silent, format("Cannot load model '%1', invalid file marker").arg(name));
		return model;
	}
	uint8_t version;
	bgfx::VertexLayout layout;
	// The layout is taken only for versions below 3, so a newer file is reported as unsupported
	// and not as cut short.
	if (!in.U8(version) || (version < 3 && !in.Take(&layout, sizeof layout))) {
		WarnUnlessSilent(silent, format("Cannot load model '%1', unexpected end of file").arg(name));
		return model;
	}
	if (version >= 3) {
		WarnUnlessSilent(silent, format("Cannot load model '%1', unsupported version %2").arg(name).arg(int(version)));
		return model;
	}

	uint32_t tri_count = 0;
	bool at_end_mark = false;
	for (;;) {
		ListRecord list;
		const ListRead read = ReadList(in, version, list);
		if (read == ListRead::EndMark) {
			at_end_mark = true;
			break;
		}
		if (read == ListRead::Short) {
			WarnUnlessSilent(silent, format("%1: unexpected end of file").arg(name));
			break;
		}

		const bool index32 = list.index_size == 4;
		// 72 index bytes are 36 indices and 12 triangles at 16 bits, or 18 indices and 6 triangles
		// at 32 bits. The sum is taken before the buffers exist, so it includes a list refused
		// below.
		tri_count += uint32_t(list.indices.size() / (index32 ? 4 : 2) / 3);

		// An index past the list's vertices would reach the GPU: the list is refused as its index buffer.
		bgfx::IndexBufferHandle ib = BGFX_INVALID_HANDLE;
		if (IndicesInRange(list, layout.m_stride))
			ib = bgfx::createIndexBuffer(bgfx::copy(list.indices.data(), uint32_t(list.indices.size())),
			                             index32 ? BGFX_BUFFER_INDEX32 : BGFX_BUFFER_NONE);
		if (!bgfx::isValid(ib)) {
			warn(format("%1: failed to create index buffer").arg(name).c_str());
			break;
		}
		bgfx::setName(ib, or_empty(name));

		// bgfx::copy duplicates the bytes, so the record can go out of scope at the end of this
		// pass while the kit still has the upload to do.
		bgfx::VertexBufferHandle vb =
		    bgfx::createVertexBuffer(bgfx::copy(list.vertices.data(), uint32_t(list.vertices.size())), layout);
		if (!bgfx::isValid(vb)) {
			warn(format("%1: failed to create vertex buffer").arg(name).c_str());
			// The index buffer is not in model.lists yet, so no one else could free it.
			bgfx::destroy(ib); // made just now, so the kit is up, whoever started it
			break;
		}
		bgfx::setName(vb, or_empty(name));

		// The three vectors grow together: one index names the same list in lists, bounds and
		// mats.
		model.lists.push_back({ib, vb, std::move(list.bones)});
		model.bounds.push_back(list.bounds);
		model.mats.push_back(list.material);
	}

	if (info) {
		info->vs = layout;
		info->tri_count = tri_count;
	}

	// Version 0 has no bind pose. Without the end mark the stream stands inside or just after a
	// refused record, where the next four bytes are not a pose count.
	if (version >= 1 && at_end_mark) {
		uint32_t count;
		std::vector<uint8_t> poses;
		if (in.U32(count) && in.Bytes(poses, count, sizeof(Mat4))) {
			model.bind_pose.resize(count);
			// With a count of 0 the data pointers may be null, which memcpy does not allow even
			// for zero bytes.
			if (count)
				std::memcpy(model.bind_pose.data(), poses.data(), poses.size());
		} else {
			WarnUnlessSilent(silent, format("%1: unexpected end of file").arg(name));
		}
	}

	if (!silent)
		log(format("Load model '%1' (%2 triangles, %3 lists), took %4 ms")
		        .arg(name)
		        .arg(tri_count)
		        .arg(model.lists.size())
		        .arg(time_to_ms(time_now() - start))
		        .c_str());
	return model;
}

Model LoadModelFromFile(const char *path, ModelInfo *info, bool silent) {
	const OpenedHandle file{g_file_read_provider, g_file_read_provider.open(path, silent)};
	return LoadModel(g_file_reader, file.h, path, info, silent);
}

Model LoadModelFromAssets(const char *name, ModelInfo *info, bool silent) {
	const OpenedHandle asset{g_assets_read_provider, g_assets_read_provider.open(name, silent)};
	return LoadModel(g_assets_reader, asset.h, name, info, silent);
}

ModelRef LoadModel(const Reader &ir, const ReadProvider &ip, const char *name, PipelineResources &resources,
                   bool silent) {
	// The same string must serve the lookup and the Add below, or the next call would miss the
	// entry and load again.
	name = or_empty(name);
	if (const ModelRef ref = resources.models.Has(name); ref != InvalidModelRef)
		return ref;
	Model model;
	{
		// The inner scope ends the life of the opened handle before the model goes into the cache.
		const OpenedHandle opened{ip, ip.open(name, false)};
		model = LoadModel(ir, opened.h, name, nullptr, silent);
	}
	return resources.models.Add(name, std::move(model));
}

ModelRef LoadModelFromFile(const char *path, PipelineResources &resources, bool silent) {
	return LoadModel(g_file_reader, g_file_read_provider, path, resources, silent);
}

ModelRef LoadModelFromAssets(const char *name, PipelineResources &resources, bool silent) {
	return LoadModel(g_assets_reader, g_assets_read_provider, name, resources, silent);
}

} // namespace qv
