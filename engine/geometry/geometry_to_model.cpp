/*
 * Turns polygons with per-corner attributes into triangle lists, and those into a GPU model or a
 * model file. Each route that starts from a geometry passes Convertible first, because
 * AddTriangles and its helpers index the arrays without checks. AddTriangles then feeds a
 * ModelBuilder one material at a time, cutting lists by bone count, while the vertex layout is
 * derived separately from which arrays are filled. For files, SaveModelFile writes the header, has
 * the builder hand its lists to WriteList, and ends with a zero byte and the bind poses.
 */
#include "engine/geometry/geometry_to_model.h"

#include <algorithm>
#include <cstring>

#include "engine/geometry/geometry_tools.h"
#include "engine/render/write_stream.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/time.h"

namespace qv {

namespace {

constexpr size_t kMaxListBones = 32; // the bone matrices a skinned draw takes

// Every array is read by binding entry and vertex index unchecked below: this is the gate.
bool Convertible(const Geometry &geo) {
	// Validate ties the per-corner arrays to the corner count and the references to existing
	// vertices and bones, but it does not compare skin with the vertex count, so that is tested
	// here.
	bool valid = Validate(geo);
	if (!geo.skin.empty() && geo.skin.size() != geo.vtx.size()) {
		warn("Invalid skin count");
		valid = false;
	}
	return valid;
}

// The list's bone table doubles as the bone map: a bone's slot is its position there.
size_t SlotOf(const std::vector<uint16_t> &bones, uint16_t bone) {
	// A bone that is not listed yields bones.size(), which callers use as the test for absence.
	return size_t(std::find(bones.begin(), bones.end(), bone) - bones.begin());
}

// The distinct bones the polygon's corners name, in the order met; false past kMaxListBones.
bool PolygonBones(const Geometry &geo, uint32_t first, uint32_t corners, std::vector<uint16_t> &bones) {
	bones.clear();
	for (uint32_t k = 0; k < corners; ++k)
		for (const uint16_t bone : geo.skin[geo.binding[first + k]].index) {
			if (SlotOf(bones, bone) < bones.size())
				continue;
			// Exactly 32 distinct bones are accepted; a 33rd fails, leaving just the first 32 in
			// bones.
			if (bones.size() == kMaxListBones)
				return false;
			bones.push_back(bone);
		}
	return true;
}

Vertex CornerVertex(const Geometry &geo, uint32_t c, const std::vector<uint16_t> &list_bones) {
	static constexpr tVec2<float> Vertex::*kUvs[8] = {&Vertex::uv0, &Vertex::uv1, &Vertex::uv2, &Vertex::uv3,
	                                                 &Vertex::uv4, &Vertex::uv5, &Vertex::uv6, &Vertex::uv7};
	// Two indices are at work: c picks the attributes stored per corner, v the position and skin
	// stored per vertex.
	const uint32_t v = geo.binding[c];
	Vertex vertex;
	vertex.pos = geo.vtx[v];
	if (!geo.normal.empty())
		vertex.normal = geo.normal[c];
	if (!geo.tangent.empty()) {
		vertex.tangent = geo.tangent[c].T;
		vertex.binormal = geo.tangent[c].B;
	}
	if (!geo.color.empty())
		vertex.color0 = geo.color[c];
	for (int set = 0; set < 8; ++set)
		if (!geo.uv[set].empty())
			vertex.*kUvs[set] = geo.uv[set][c];
	if (!geo.skin.empty())
		for (int i = 0; i < 4; ++i) {
			const Geometry::Skin &skin = geo.skin[v];
			// The index is local to the list, so the polygon's bones must already be in
			// list_bones. With at most 32 entries the slot fits a byte: for a list {7, 3, 9}, bone
			// 9 becomes 2.
			vertex.index[i] = uint8_t(SlotOf(list_bones, skin.index[i]));
			vertex.weight[i] = float(skin.weight[i]) / 255.f;
		}
	return vertex;
}

// The conversion of a geometry that passed the gate.
void AddTriangles(const Geometry &geo, ModelBuilder &builder) {
	const time_ns start = time_now();
	const uint32_t material_count = GetMaterialCount(geo);
	std::vector<uint16_t> list_bones, polygon_bones;
	for (uint32_t m = 0; m < material_count; ++m) {
		list_bones.clear();
		uint32_t first = 0;
		// first is the binding entry of the polygon's first corner. It advances in the loop header
		// so that polygons skipped by continue still move it on: after polygons of 4 and 3 corners
		// it is 7.
		for (size_t p = 0; p < geo.pol.size(); first += geo.pol[p].vtx_count, ++p) {
			const Geometry::Polygon &polygon = geo.pol[p];
			if (polygon.material != m)
				continue;
			if (!geo.skin.empty()) {
				if (!PolygonBones(geo, first, polygon.vtx_count, polygon_bones)) {
					warn(format("Polygon %1 uses more than 32 bones, skipped").arg(p).c_str());
					continue;
				}
				const size_t added = size_t(std::count_if(polygon_bones.begin(), polygon_bones.end(), [&](uint16_t b) {
					return SlotOf(list_bones, b) == list_bones.size();
				}));
				// The polygon has to fit whole into one list. With 30 bones listed and 3 new ones,
				// 33 exceeds the limit, so the list is closed and the polygon starts a fresh one.
				// A polygon alone has at most 32, so an empty list is not closed here.
				if (list_bones.size() + added > kMaxListBones) {
					builder.EndList(uint16_t(m));
					list_bones.clear();
				}
				// After a split, all the polygon's bones count as new again. list_bones and the
				// builder's table grow in step, so the slots written into the vertices match the
				// order of the AddBoneIdx calls.
				for (const uint16_t bone : polygon_bones)
					if (SlotOf(list_bones, bone) == list_bones.size()) {
						list_bones.push_back(bone);
						builder.AddBoneIdx(bone);
					}
			}
			// A fan around corner 0 with the other two corners swapped: a quad 0 1 2 3 gives 0 2 1
			// and 0 3 2. Below 3 corners the loop adds nothing.
			for (uint32_t j = 1; j + 1 < polygon.vtx_count; ++j) {
				const uint32_t a = builder.AddVertex(CornerVertex(geo, first, list_bones));
				const uint32_t b = builder.AddVertex(CornerVertex(geo, first + j + 1, list_bones));
				const uint32_t c = builder.AddVertex(CornerVertex(geo, first + j, list_bones));
				builder.AddTriangle(a, b, c);
			}
		}
		// A list carries a single material, so the open one is closed before the next material
		// begins.
		builder.EndList(uint16_t(m));
	}
	log(format("Geometry to model builder took %1 ms").arg((time_now() - start) / 1000000).c_str());
}

// The kit's 80-byte record field by field: a copied layout leaves the two trailing padding bytes undefined.
void WriteLayout(WriteStream &out, const bgfx::VertexLayout &layout) {
	static_assert(bgfx::Attrib::Count == 18 && sizeof(bgfx::VertexLayout) == 80);
	out.LE(layout.m_hash);
	out.LE(layout.m_stride);
	for (const uint16_t offset : layout.m_offset)
		out.LE(offset);
	for (const uint16_t attribute : layout.m_attributes)
		out.LE(attribute);
	// 4 + 2 + 36 + 36 bytes make 78; these two zeros fill the record to 80.
	out.LE(uint16_t(0));
}

void WriteList(const bgfx::VertexLayout &, const MinMax &bounds, const std::vector<uint32_t> &indices,
               const std::vector<uint8_t> &vertex_data, const std::vector<uint16_t> &bones_table, uint16_t material,
               void *user) {
	WriteStream &out = *static_cast<WriteStream *>(user);
	// The width is chosen per list: a highest index of 65535 still takes 2 bytes, while 65536
	// makes all of the list's indices 4 bytes wide.
	const bool wide = std::any_of(indices.begin(), indices.end(), [](uint32_t i) { return i > 0xffff; });
	const size_t index_size = wide ? 4 : 2;
	const uint64_t index_bytes = uint64_t(indices.size()) * index_size;
	if (index_bytes > UINT32_MAX || vertex_data.size() > UINT32_MAX) {
		out.ok = false; // the sizes would not fit their fields
		return;
	}
	std::vector<uint8_t> packed(index_bytes);
	for (size_t i = 0; i < indices.size(); ++i)
		for (size_t byte = 0; byte < index_size; ++byte)
			packed[i * index_size + byte] = uint8_t(indices[i] >> (8 * byte));

	// This byte is 2 or 4, so a reader can tell a list from the 0 that SaveModelFile writes after
	// the last one.
	out.LE(uint8_t(index_size));
	out.LE(uint32_t(index_bytes));
	out.Bytes(packed.data(), packed.size());
	out.LE(uint32_t(vertex_data.size()));
	out.Bytes(vertex_data.data(), vertex_data.size());
	out.LE(uint32_t(bones_table.size()));
	for (const uint16_t bone : bones_table)
		out.LE(bone);
	for (const float f : {bounds.mn.x, bounds.mn.y, bounds.mn.z, bounds.mx.x, bounds.mx.y, bounds.mx.z})
		out.LE(f);
	out.LE(material);
	log(format("Index size: %1, vertex size: %2").arg(index_bytes).arg(vertex_data.size()).c_str());
}

bool WriteGeometryModel(const Writer &iw, const Handle &h, const Geometry &geo, ModelOptimisationLevel level) {
	ModelBuilder builder;
	AddTriangles(geo, builder);
	return SaveModelFile(iw, h, builder, GetGeometryVertexDeclaration(geo), geo.bind_pose, level);
}

} // namespace

int GetModelBinaryFormatVersion() { return 2; }

bgfx::VertexLayout GetGeometryVertexDeclaration(const Geometry &geo) {
	using bgfx::Attrib;
	using bgfx::AttribType;
	bgfx::VertexLayout layout;
	layout.begin(bgfx::RendererType::Noop).add(Attrib::Position, 3, AttribType::Float);
	if (!geo.normal.empty())
		layout.add(Attrib::Normal, 3, AttribType::Uint8, true, true);
	if (!geo.tangent.empty())
		layout.add(Attrib::Tangent, 3, AttribType::Uint8, true, true)
		    .add(Attrib::Bitangent, 3, AttribType::Uint8, true, true);
	if (!geo.color.empty())
		layout.add(Attrib::Color0, 3, AttribType::Uint8, true);
	for (int set = 0; set < 8; ++set)
		if (!geo.uv[set].empty())
			layout.add(Attrib::Enum(Attrib::TexCoord0 + set), 2, AttribType::Float);
	if (!geo.skin.empty())
		layout.add(Attrib::Indices, 4, AttribType::Uint8, true).add(Attrib::Weight, 4, AttribType::Uint8, true);
	layout.end();
	return layout;
}

void GeometryToModelBuilder(const Geometry &geo, ModelBuilder &builder) {
	if (Convertible(geo))
		AddTriangles(geo, builder);
}

Model GeometryToModel(const Geometry &geo, ModelOptimisationLevel level) {
	if (!Convertible(geo))
		return {};
	ModelBuilder builder;
	AddTriangles(geo, builder);
	Model model = builder.MakeModel(GetGeometryVertexDeclaration(geo), level, false);
	model.bind_pose = geo.bind_pose;
	return model;
}

bool SaveModelFile(const Writer &iw, const Handle &h, const ModelBuilder &builder, const bgfx::VertexLayout &layout,
                   const std::vector<Mat4> &bind_pose, ModelOptimisationLevel level) {
	if (!iw.is_valid(h) || bind_pose.size() > UINT32_MAX)
		return false;
	WriteStream out(iw, h);
	out.Bytes("QVFF", 4);
	out.LE(uint8_t(0x20));
	out.LE(uint8_t(GetModelBinaryFormatVersion()));
	WriteLayout(out, layout);
	builder.Make(layout, WriteList, &out, level, false);
	out.LE(uint8_t(0)); // no further list
	out.LE(uint32_t(bind_pose.size()));
	for (const Mat4 &matrix : bind_pose)
		for (const auto &row : matrix.m)
			for (const float f : row)
				out.LE(f);
	return out.ok;
}

bool SaveGeometryModel(const Writer &iw, const Handle &h, const Geometry &geo, ModelOptimisationLevel level) {
	return iw.is_valid(h) && Convertible(geo) && WriteGeometryModel(iw, h, geo, level);
}

bool SaveGeometryModelToFile(const char *path, const Geometry &geo, ModelOptimisationLevel level) {
	// Checked before opening so that a refused geometry leaves an existing file at path alone.
	if (!Convertible(geo))
		return false;
	const File file = OpenWrite(path);
	if (!IsValid(file))
		return false;
	const bool written = WriteGeometryModel(g_file_writer, FileHandle(file), geo, level);
	return CloseWritten(file) && written;
}

} // namespace qv
