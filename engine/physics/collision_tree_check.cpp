#include "engine/physics/collision_tree_check.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/BroadphaseCollision/btQuantizedBvh.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConeShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btConvexInternalShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <LinearMath/btSerializer.h>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {
namespace {

// Far above what Bullet's own tables hold (hundreds of names and types, about a hundred structs); the loader
// recurses once per struct when it compares tables, so their number stays small.
constexpr int32_t MaxNames = 8192, MaxTypes = 4096, MaxStructs = 1024, MaxFields = 1024;
constexpr size_t MaxIdentifier = 255; // the loader copies names into a 1024-byte buffer
constexpr uint64_t MaxArrayCount = 65535;
constexpr int MaxTreeDepth = 128;   // the recursive tree walk follows the depth
constexpr int MaxShapeDepth = 16;   // compound children are converted recursively
constexpr int MaxShapeVisits = 4096; // shared children are converted once per use
constexpr size_t HeaderSize = 12, ChunkHeaderSize = 24, PointerSize = 8;

template <typename T> T Load(const uint8_t *p) {
	T v;
	std::memcpy(&v, p, sizeof v);
	return v;
}

uint64_t Address(const void *p) { return reinterpret_cast<uintptr_t>(p); }

bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

bool IsIdentifier(std::string_view s) {
	if (s.empty() || s.size() > MaxIdentifier || !IsIdentifierStart(s[0]))
		return false;
	for (char c : s)
		if (!IsIdentifierChar(c))
			return false;
	return true;
}

// A member name as the loader reads it: '*' or "**" for pointers, then up to two array dimensions. Names of
// any other form are refused, so that this parse and the loader's always agree.
struct DnaName {
	std::string_view text;
	bool pointer = false;
	bool pointer_pointer = false;
	uint32_t count = 1; // product of the dimensions
};

bool ParseName(std::string_view s, DnaName &out) {
	if (s.size() > MaxIdentifier)
		return false;
	size_t i = 0;
	int stars = 0;
	while (i < s.size() && s[i] == '*' && stars < 2) {
		++i;
		++stars;
	}
	const size_t start = i;
	while (i < s.size() && IsIdentifierChar(s[i]))
		++i;
	if (i == start || !IsIdentifierStart(s[start]))
		return false;
	uint64_t count = 1;
	for (int dims = 0; i < s.size(); ++dims) {
		if (dims == 2 || s[i] != '[')
			return false;
		++i;
		uint64_t d = 0;
		size_t digits = 0;
		for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits)
			d = d * 10 + uint64_t(s[i] - '0');
		if (digits == 0 || digits > 5 || d == 0 || i == s.size() || s[i] != ']')
			return false;
		++i;
		count *= d;
		if (count > MaxArrayCount)
			return false;
	}
	out = {s, stars > 0, stars == 2, uint32_t(count)};
	return true;
}

struct DnaField {
	int16_t type, name;
};

struct DnaStruct {
	int16_t type;
	std::vector<DnaField> fields;
};

// The type tables ("SDNA"): names, types, type lengths, structs.
struct Dna {
	std::vector<DnaName> names;
	std::vector<std::string_view> types;
	std::vector<int16_t> lengths;
	std::vector<DnaStruct> structs;
	std::vector<int> struct_of_type; // -1 for a type no struct describes
	std::unordered_map<std::string_view, int> type_by_name;
	int pointer_size = 0; // the loader's rule: half the length of "ListBase"
};

// Reads inside [p, p + n); `base` is the offset of p in the loaded buffer, whose start is aligned, so that
// the loader's pointer alignment becomes offset alignment.
struct Cursor {
	const uint8_t *p;
	size_t n;
	size_t base;
	size_t pos = 0;

	bool Skip(size_t k) {
		if (n - pos < k)
			return false;
		pos += k;
		return true;
	}
	template <typename T> bool Read(T &v) {
		if (n - pos < sizeof(T))
			return false;
		v = Load<T>(p + pos);
		pos += sizeof(T);
		return true;
	}
	bool Tag(const char *tag) {
		if (n - pos < 4 || std::memcmp(p + pos, tag, 4) != 0)
			return false;
		pos += 4;
		return true;
	}
	bool Text(std::string_view &s) {
		const void *end = std::memchr(p + pos, 0, n - pos);
		if (!end)
			return false;
		const size_t len = size_t(static_cast<const uint8_t *>(end) - (p + pos));
		s = {reinterpret_cast<const char *>(p + pos), len};
		pos += len + 1;
		return true;
	}
	bool Align4() { return Skip((4 - (base + pos) % 4) % 4); }
	bool Count(int32_t max, int32_t &count) { return Read(count) && count >= 1 && count <= max; }
};

bool ParseDna(Cursor c, Dna &dna) {
	int32_t count = 0;
	if (!c.Tag("SDNA") || !c.Tag("NAME") || !c.Count(MaxNames, count))
		return false;
	dna.names.resize(size_t(count));
	for (DnaName &name : dna.names) {
		std::string_view text;
		if (!c.Text(text) || !ParseName(text, name))
			return false;
	}
	if (!c.Align4() || !c.Tag("TYPE") || !c.Count(MaxTypes, count))
		return false;
	dna.types.resize(size_t(count));
	for (size_t i = 0; i < dna.types.size(); ++i) {
		// Unique: the loader finds types both by index and by name.
		if (!c.Text(dna.types[i]) || !IsIdentifier(dna.types[i]) || !dna.type_by_name.emplace(dna.types[i], int(i)).second)
			return false;
	}
	if (!c.Align4() || !c.Tag("TLEN"))
		return false;
	dna.lengths.resize(dna.types.size());
	for (int16_t &length : dna.lengths)
		if (!c.Read(length) || length < 0)
			return false;
	if ((dna.types.size() & 1) && !c.Skip(2))
		return false;
	if (!c.Tag("STRC") || !c.Count(MaxStructs, count))
		return false;
	dna.structs.resize(size_t(count));
	dna.struct_of_type.assign(dna.types.size(), -1);
	const auto in_range = [](int16_t v, size_t n) { return v >= 0 && size_t(v) < n; };
	for (size_t i = 0; i < dna.structs.size(); ++i) {
		DnaStruct &s = dna.structs[i];
		int16_t fields = 0;
		if (!c.Read(s.type) || !c.Read(fields) || !in_range(s.type, dna.types.size()) || fields < 0 ||
		    fields > MaxFields || dna.struct_of_type[size_t(s.type)] != -1)
			return false;
		dna.struct_of_type[size_t(s.type)] = int(i);
		s.fields.resize(size_t(fields));
		for (DnaField &f : s.fields)
			if (!c.Read(f.type) || !c.Read(f.name) || !in_range(f.type, dna.types.size()) ||
			    !in_range(f.name, dna.names.size()))
				return false;
	}
	if (const auto it = dna.type_by_name.find("ListBase"); it != dna.type_by_name.end() &&
	                                                      dna.struct_of_type[size_t(it->second)] >= 0)
		dna.pointer_size = dna.lengths[size_t(it->second)] / 2;
	return true;
}

// The structs the importer reads, by what they are to this check.
enum Kind : int {
	K_Vector3Float,
	K_Vector3Double,
	K_IntIndex,
	K_ShortIndex,
	K_ShortTriplet,
	K_CharTriplet,
	K_MeshPart,
	K_CompoundChild,
	K_PositionAndRadius,
	K_BvhNode,
	K_QuantizedNode,
	K_Subtree,
	K_TriangleInfo,
	K_Bvh,
	K_InfoMap,
	K_ConvexInternal,
	K_StaticPlane,
	K_MultiSphere,
	K_TriangleMesh,
	K_ScaledTriangleMesh,
	K_Compound,
	K_Cylinder,
	K_Cone,
	K_Capsule,
	K_ConvexHull,
	K_Count
};

struct KindInfo {
	const char *name;
	size_t size;
};

constexpr KindInfo Kinds[K_Count] = {
    {"btVector3FloatData", sizeof(btVector3FloatData)},
    {"btVector3DoubleData", sizeof(btVector3DoubleData)},
    {"btIntIndexData", sizeof(btIntIndexData)},
    {"btShortIntIndexData", sizeof(btShortIntIndexData)},
    {"btShortIntIndexTripletData", sizeof(btShortIntIndexTripletData)},
    {"btCharIndexTripletData", sizeof(btCharIndexTripletData)},
    {"btMeshPartData", sizeof(btMeshPartData)},
    {"btCompoundShapeChildData", sizeof(btCompoundShapeChildData)},
    {"btPositionAndRadius", sizeof(btPositionAndRadius)},
    {"btOptimizedBvhNodeFloatData", sizeof(btOptimizedBvhNodeFloatData)},
    {"btQuantizedBvhNodeData", sizeof(btQuantizedBvhNodeData)},
    {"btBvhSubtreeInfoData", sizeof(btBvhSubtreeInfoData)},
    {"btTriangleInfoData", sizeof(btTriangleInfoData)},
    {"btQuantizedBvhFloatData", sizeof(btQuantizedBvhFloatData)},
    {"btTriangleInfoMapData", sizeof(btTriangleInfoMapData)},
    {"btConvexInternalShapeData", sizeof(btConvexInternalShapeData)},
    {"btStaticPlaneShapeData", sizeof(btStaticPlaneShapeData)},
    {"btMultiSphereShapeData", sizeof(btMultiSphereShapeData)},
    {"btTriangleMeshShapeData", sizeof(btTriangleMeshShapeData)},
    {"btScaledTriangleMeshShapeData", sizeof(btScaledTriangleMeshShapeData)},
    {"btCompoundShapeData", sizeof(btCompoundShapeData)},
    {"btCylinderShapeData", sizeof(btCylinderShapeData)},
    {"btConeShapeData", sizeof(btConeShapeData)},
    {"btCapsuleShapeData", sizeof(btCapsuleShapeData)},
    {"btConvexHullShapeData", sizeof(btConvexHullShapeData)},
};

// This build's own tables, against which a file's structs are compared.
struct MemoryDna {
	Dna dna;
	std::vector<int> kind_of_struct; // per struct: its Kind, or -1
	bool ok = false;
};

MemoryDna MakeMemoryDna() {
	MemoryDna m;
	const auto *bytes = reinterpret_cast<const uint8_t *>(sBulletDNAstr64);
	if (sBulletDNAlen64 <= 0 || !ParseDna({bytes, size_t(sBulletDNAlen64), 0}, m.dna) ||
	    m.dna.pointer_size != int(PointerSize))
		return m;
	m.kind_of_struct.assign(m.dna.structs.size(), -1);
	for (int k = 0; k < K_Count; ++k) {
		const auto it = m.dna.type_by_name.find(Kinds[k].name);
		if (it == m.dna.type_by_name.end())
			return m;
		const int s = m.dna.struct_of_type[size_t(it->second)];
		if (s < 0 || size_t(m.dna.lengths[size_t(it->second)]) != Kinds[k].size)
			return m;
		m.kind_of_struct[size_t(s)] = k;
	}
	m.ok = true;
	return m;
}

const MemoryDna &Memory() {
	static const MemoryDna memory = MakeMemoryDna();
	return memory;
}

struct Chunk {
	size_t data; // offset of the payload
	size_t len;
	uint64_t old; // the address the writer had, which pointers in the file name
	int32_t dna;  // struct index, or negative for raw bytes the loader leaves in place
	int32_t nr;   // element count
	int kind;     // -1 for raw bytes
};

class FileCheck {
public:
	FileCheck(const uint8_t *file, size_t size, const MemoryDna &memory) : file(file), size(size), mem(memory) {}

	bool Run() {
		size_t dna_chunk = 0;
		return Header() && Chunks(dna_chunk) && TypeTables(dna_chunk) && ChunkStructs() && Importer();
	}

private:
	const uint8_t *file;
	size_t size;
	const MemoryDna &mem;
	Dna dna;
	std::vector<Chunk> chunks;
	std::unordered_map<uint64_t, size_t> chunk_by_old;
	std::vector<int8_t> layout_state; // per file struct: 0 unknown, 1 being compared, 2 same, 3 different
	int shape_visits = 0;

	bool Header() const {
		if (size < HeaderSize + ChunkHeaderSize || std::memcmp(file, "BULLET", 6) != 0)
			return false;
		if (file[6] != 'f' || file[7] != '-' || file[8] != 'v')
			return false;
		for (size_t i = 9; i < 12; ++i)
			if (file[i] < '0' || file[i] > '9')
				return false;
		// Version 276 takes the loader's path for broken tables.
		return std::memcmp(file + 9, "276", 3) != 0;
	}

	// The loader walks chunk headers from the header on until "DNA1", trusting every length; the chunks before
	// it are shapes and the arrays they name.
	bool Chunks(size_t &dna_chunk) {
		for (size_t pos = HeaderSize;;) {
			if (size - pos < ChunkHeaderSize)
				return false;
			const uint8_t *h = file + pos;
			const int32_t len = Load<int32_t>(h + 4);
			if (len < 0 || size_t(len) > size - pos - ChunkHeaderSize)
				return false;
			Chunk c{pos + ChunkHeaderSize, size_t(len), Load<uint64_t>(h + 8), Load<int32_t>(h + 16),
			        Load<int32_t>(h + 20), -1};
			if (std::memcmp(h, "DNA1", 4) == 0) {
				dna_chunk = c.data;
				return FindDnaStart(c);
			}
			if (std::memcmp(h, "SHAP", 4) != 0 && std::memcmp(h, "ARAY", 4) != 0 && std::memcmp(h, "QBVH", 4) != 0 &&
			    std::memcmp(h, "TMAP", 4) != 0)
				return false;
			// Pointers are resolved through the writer's addresses: each names one chunk, and 0 names none.
			if (c.old == 0 || !chunk_by_old.emplace(c.old, chunks.size()).second)
				return false;
			chunks.push_back(c);
			pos = c.data + c.len;
		}
	}

	// The loader takes its type tables from the last "SDNANAME" anywhere in the file: there must be exactly
	// one, at the start of the "DNA1" payload.
	bool FindDnaStart(const Chunk &c) const {
		static constexpr char tag[] = "SDNANAME";
		if (c.len < 8 || std::memcmp(file + c.data, tag, 8) != 0)
			return false;
		for (const uint8_t *p = file; (p = static_cast<const uint8_t *>(std::memchr(p, 'S', size_t(file + size - p))));
		     ++p)
			if (p != file + c.data && size_t(file + size - p) >= 8 && std::memcmp(p, tag, 8) == 0)
				return false;
		return true;
	}

	bool TypeTables(size_t dna_chunk) {
		const int32_t len = Load<int32_t>(file + dna_chunk - ChunkHeaderSize + 4);
		if (!ParseDna({file + dna_chunk, size_t(len), dna_chunk}, dna) || dna.pointer_size != int(PointerSize))
			return false;
		// A basic type of the same name as one of this build's has its length.
		for (size_t t = 0; t < dna.types.size(); ++t) {
			const auto it = mem.dna.type_by_name.find(dna.types[t]);
			if (it != mem.dna.type_by_name.end() && dna.struct_of_type[t] < 0 &&
			    (mem.dna.struct_of_type[size_t(it->second)] >= 0 || mem.dna.lengths[size_t(it->second)] != dna.lengths[t]))
				return false;
		}
		layout_state.assign(dna.structs.size(), 0);
		return true;
	}

	// Every chunk's struct is one the importer reads, at the index this build gives it and laid out as here,
	// nested structs included; its elements fit in its length.
	bool ChunkStructs() {
		for (Chunk &c : chunks) {
			if (c.dna < 0)
				continue;
			const size_t s = size_t(c.dna);
			if (s >= dna.structs.size() || s >= mem.dna.structs.size() || mem.kind_of_struct[s] < 0)
				return false;
			if (dna.types[size_t(dna.structs[s].type)] != mem.dna.types[size_t(mem.dna.structs[s].type)] ||
			    !SameLayout(s))
				return false;
			const uint64_t element = uint64_t(dna.lengths[size_t(dna.structs[s].type)]);
			if (c.nr < 1 || element == 0 || uint64_t(c.nr) * element > c.len)
				return false;
			c.kind = mem.kind_of_struct[s];
		}
		return true;
	}

	bool SameLayout(size_t fs) {
		int8_t &state = layout_state[fs];
		if (state == 2 || state == 1 || state == 3)
			return state == 2;
		state = 1;
		const bool same = CompareLayout(fs);
		layout_state[fs] = same ? 2 : 3;
		return same;
	}

	bool CompareLayout(size_t fs) {
		const DnaStruct &f = dna.structs[fs];
		const auto it = mem.dna.type_by_name.find(dna.types[size_t(f.type)]);
		if (it == mem.dna.type_by_name.end())
			return false;
		const int mt = it->second;
		const int ms = mem.dna.struct_of_type[size_t(mt)];
		if (ms < 0)
			return false;
		const DnaStruct &m = mem.dna.structs[size_t(ms)];
		if (dna.lengths[size_t(f.type)] != mem.dna.lengths[size_t(mt)] || f.fields.size() != m.fields.size())
			return false;
		uint64_t offset = 0;
		for (size_t i = 0; i < f.fields.size(); ++i) {
			const DnaField ff = f.fields[i], mf = m.fields[i];
			const DnaName &name = dna.names[size_t(ff.name)];
			if (name.text != mem.dna.names[size_t(mf.name)].text ||
			    dna.types[size_t(ff.type)] != mem.dna.types[size_t(mf.type)])
				return false;
			// The loader follows a non-null "**" member as a null-terminated list.
			if (name.pointer_pointer)
				return false;
			if (name.pointer) {
				offset += PointerSize * name.count;
				continue;
			}
			// The loader walks a member as a struct when its type index is not below the first struct's.
			const int sub = dna.struct_of_type[size_t(ff.type)];
			if ((sub >= 0) != (ff.type >= dna.structs[0].type) || (sub >= 0) != (mem.dna.struct_of_type[size_t(mf.type)] >= 0) ||
			    (sub >= 0 && !SameLayout(size_t(sub))))
				return false;
			offset += uint64_t(dna.lengths[size_t(ff.type)]) * name.count;
		}
		return offset == uint64_t(dna.lengths[size_t(f.type)]);
	}

	// The chunk `ptr` names when it holds at least `count` elements of `kind`.
	const Chunk *Elements(uint64_t ptr, Kind kind, int64_t count) const {
		const auto it = chunk_by_old.find(ptr);
		if (it == chunk_by_old.end() || count < 0)
			return nullptr;
		const Chunk &c = chunks[it->second];
		return c.kind == kind && int64_t(c.nr) >= count ? &c : nullptr;
	}

	// An array the importer reads `count` elements of: null only when empty.
	bool Array(uint64_t ptr, Kind kind, int64_t count) const {
		return count >= 0 && ((ptr == 0 && count == 0) || Elements(ptr, kind, count));
	}

	// An array of ints the importer reads, written as raw bytes or as elements of any struct.
	bool IntArray(uint64_t ptr, int64_t count) const {
		if (count < 0)
			return false;
		if (ptr == 0)
			return count == 0;
		const auto it = chunk_by_old.find(ptr);
		if (it == chunk_by_old.end())
			return false;
		const Chunk &c = chunks[it->second];
		const uint64_t bytes = c.dna < 0 ? c.len : uint64_t(c.nr) * Kinds[c.kind].size;
		return uint64_t(count) * sizeof(int) <= bytes;
	}

	// A name is copied as a C string: it must stay in the file's own bytes, which the loaded buffer ends with
	// zeros after.
	bool Name(const char *name) const {
		if (!name)
			return true;
		const auto it = chunk_by_old.find(Address(name));
		return it != chunk_by_old.end() && chunks[it->second].dna < 0;
	}

	template <typename T> T Element(const Chunk &c, size_t i) const { return Load<T>(file + c.data + i * sizeof(T)); }
	// The first element of a struct chunk read as T, which it holds at its start.
	template <typename T> T Head(const Chunk &c) const { return Load<T>(file + c.data); }

	bool Importer() {
		for (const Chunk &c : chunks) {
			if (c.dna < 0)
				continue;
			if (std::memcmp(file + c.data - ChunkHeaderSize, "QBVH", 4) == 0 &&
			    (c.kind != K_Bvh || !BvhArrays(Head<btQuantizedBvhFloatData>(c))))
				return false;
			if (std::memcmp(file + c.data - ChunkHeaderSize, "SHAP", 4) == 0 && !Shape(c, 0))
				return false;
		}
		return true;
	}

	bool Shape(const Chunk &c, int depth) {
		if (depth > MaxShapeDepth || ++shape_visits > MaxShapeVisits || c.kind < K_ConvexInternal)
			return false;
		const auto base = Head<btCollisionShapeData>(c);
		if (!Name(base.m_name))
			return false;
		switch (base.m_shapeType) {
		case BOX_SHAPE_PROXYTYPE:
		case SPHERE_SHAPE_PROXYTYPE:
			return c.kind == K_ConvexInternal;
		case CAPSULE_SHAPE_PROXYTYPE:
			return c.kind == K_Capsule;
		case CONE_SHAPE_PROXYTYPE:
			return c.kind == K_Cone;
		case CYLINDER_SHAPE_PROXYTYPE:
			return c.kind == K_Cylinder;
		case STATIC_PLANE_PROXYTYPE:
			return c.kind == K_StaticPlane;
		case CONVEX_HULL_SHAPE_PROXYTYPE: {
			if (c.kind != K_ConvexHull)
				return false;
			const auto hull = Head<btConvexHullShapeData>(c);
			const int n = hull.m_numUnscaledPoints;
			// Either array may be absent; a present one is read for every point.
			return n >= 0 && (!hull.m_unscaledPointsFloatPtr || Array(Address(hull.m_unscaledPointsFloatPtr), K_Vector3Float, n)) &&
			       (!hull.m_unscaledPointsDoublePtr || Array(Address(hull.m_unscaledPointsDoublePtr), K_Vector3Double, n));
		}
		case MULTI_SPHERE_SHAPE_PROXYTYPE: {
			if (c.kind != K_MultiSphere)
				return false;
			const auto spheres = Head<btMultiSphereShapeData>(c);
			return spheres.m_localPositionArraySize >= 1 &&
			       Array(Address(spheres.m_localPositionArrayPtr), K_PositionAndRadius, spheres.m_localPositionArraySize);
		}
		case TRIANGLE_MESH_SHAPE_PROXYTYPE:
			return c.kind == K_TriangleMesh && Mesh(Head<btTriangleMeshShapeData>(c));
		case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE: {
			if (c.kind != K_ScaledTriangleMesh)
				return false;
			// The importer converts the embedded mesh as a shape of its own and wraps what it gets.
			const btTriangleMeshShapeData mesh = Head<btScaledTriangleMeshShapeData>(c).m_trimeshShapeData;
			return mesh.m_collisionShapeData.m_shapeType == TRIANGLE_MESH_SHAPE_PROXYTYPE &&
			       Name(mesh.m_collisionShapeData.m_name) && Mesh(mesh);
		}
		case COMPOUND_SHAPE_PROXYTYPE: {
			if (c.kind != K_Compound)
				return false;
			const auto compound = Head<btCompoundShapeData>(c);
			const int n = compound.m_numChildShapes;
			if (n < 0 || (n > 0 && !Array(Address(compound.m_childShapePtr), K_CompoundChild, n)))
				return false;
			const Chunk *children = n > 0 ? Elements(Address(compound.m_childShapePtr), K_CompoundChild, n) : nullptr;
			// Every child is converted; a null one would be read as well.
			for (int i = 0; i < n; ++i) {
				const auto it = chunk_by_old.find(Address(Element<btCompoundShapeChildData>(*children, size_t(i)).m_childShape));
				if (it == chunk_by_old.end() || !Shape(chunks[it->second], depth + 1))
					return false;
			}
			return true;
		}
		default:
			return false;
		}
	}

	bool Mesh(const btTriangleMeshShapeData &mesh) {
		const btStridingMeshInterfaceData &mi = mesh.m_meshInterface;
		if (mi.m_numMeshParts < 1 || !Array(Address(mi.m_meshPartsPtr), K_MeshPart, mi.m_numMeshParts))
			return false;
		const Chunk &parts = *Elements(Address(mi.m_meshPartsPtr), K_MeshPart, mi.m_numMeshParts);
		std::vector<int32_t> triangles(size_t(mi.m_numMeshParts));
		for (size_t i = 0; i < triangles.size(); ++i) {
			const auto part = Element<btMeshPartData>(parts, i);
			if (!MeshPart(part))
				return false;
			triangles[i] = part.m_numTriangles;
		}
		if (mesh.m_quantizedDoubleBvh)
			return false;
		if (mesh.m_quantizedFloatBvh) {
			const Chunk *bvh = Elements(Address(mesh.m_quantizedFloatBvh), K_Bvh, 1);
			if (!bvh || !Bvh(Head<btQuantizedBvhFloatData>(*bvh), triangles))
				return false;
		}
		if (mesh.m_triangleInfoMap) {
			const Chunk *map = Elements(Address(mesh.m_triangleInfoMap), K_InfoMap, 1);
			if (!map)
				return false;
			const auto m = Head<btTriangleInfoMapData>(*map);
			if (!IntArray(Address(m.m_hashTablePtr), m.m_hashTableSize) || !IntArray(Address(m.m_nextPtr), m.m_nextSize) ||
			    !Array(Address(m.m_valueArrayPtr), K_TriangleInfo, m.m_numValues) ||
			    !IntArray(Address(m.m_keyArrayPtr), m.m_numKeys))
				return false;
		}
		return true;
	}

	// The importer copies every index array but the 8-bit one when another is present (older writers left
	// that pointer uninitialised), then builds the mesh from the 32-bit array, else from the last present of
	// the 16-bit triplets, the 16-bit indices and the 8-bit triplets. Every index it then reads names a vertex.
	bool MeshPart(const btMeshPartData &part) const {
		const int64_t nt = part.m_numTriangles, nv = part.m_numVertices;
		if (nt < 0 || nv < 0)
			return false;
		if (part.m_vertices3f && !Array(Address(part.m_vertices3f), K_Vector3Float, nv))
			return false;
		if (part.m_vertices3d && !Array(Address(part.m_vertices3d), K_Vector3Double, nv))
			return false;
		if (!part.m_vertices3f && !part.m_vertices3d && nv > 0)
			return false;
		const bool has32 = part.m_indices32, has3x16 = part.m_3indices16, has16 = part.m_indices16;
		const bool uses3x8 = !has32 && !has3x16 && !has16 && part.m_3indices8;
		if ((has32 && !Array(Address(part.m_indices32), K_IntIndex, 3 * nt)) ||
		    (has3x16 && !Array(Address(part.m_3indices16), K_ShortTriplet, nt)) ||
		    (has16 && !Array(Address(part.m_indices16), K_ShortIndex, 3 * nt)) ||
		    (uses3x8 && !Array(Address(part.m_3indices8), K_CharTriplet, nt)))
			return false;
		const auto below = [nv](uint64_t index) { return index < uint64_t(nv); };
		if (has32) {
			const Chunk &c = *Elements(Address(part.m_indices32), K_IntIndex, 3 * nt);
			for (size_t i = 0; i < size_t(3 * nt); ++i)
				if (!below(uint32_t(Element<btIntIndexData>(c, i).m_value)))
					return false;
		} else if (uses3x8) {
			const Chunk &c = *Elements(Address(part.m_3indices8), K_CharTriplet, nt);
			for (size_t i = 0; i < size_t(nt); ++i)
				for (unsigned char v : Element<btCharIndexTripletData>(c, i).m_values)
					if (!below(v))
						return false;
		} else if (has16) {
			const Chunk &c = *Elements(Address(part.m_indices16), K_ShortIndex, 3 * nt);
			for (size_t i = 0; i < size_t(3 * nt); ++i)
				if (!below(uint16_t(Element<btShortIntIndexData>(c, i).m_value)))
					return false;
		} else if (has3x16) {
			const Chunk &c = *Elements(Address(part.m_3indices16), K_ShortTriplet, nt);
			for (size_t i = 0; i < size_t(nt); ++i)
				for (short v : Element<btShortIntIndexTripletData>(c, i).m_values)
					if (!below(uint16_t(v)))
						return false;
		} else {
			return false; // the importer would leave the part's index base unset
		}
		return true;
	}

	// What the importer reads of a tree when it rebuilds one.
	bool BvhArrays(const btQuantizedBvhFloatData &b) const {
		return Array(Address(b.m_contiguousNodesPtr), K_BvhNode, b.m_numContiguousLeafNodes) &&
		       Array(Address(b.m_quantizedContiguousNodesPtr), K_QuantizedNode, b.m_numQuantizedContiguousNodes) &&
		       Array(Address(b.m_subTreeInfoPtr), K_Subtree, b.m_numSubtreeHeaders);
	}

	// Bullet walks a tree without bounds: from node 0 to the current node index by escape indices, recursively
	// by left and right child, or from each subtree header's root over its size; each leaf names a triangle of
	// a mesh part. The nodes in use must form the tree Bullet builds.
	bool Bvh(const btQuantizedBvhFloatData &b, const std::vector<int32_t> &triangles) const {
		if (!BvhArrays(b))
			return false;
		const bool quantized = b.m_useQuantization != 0;
		const int64_t count = quantized ? b.m_numQuantizedContiguousNodes : b.m_numContiguousLeafNodes;
		const int64_t used = b.m_curNodeIndex;
		if (used < 1 || used > count)
			return false;
		TreeWalk walk{this, quantized, quantized ? Elements(Address(b.m_quantizedContiguousNodesPtr), K_QuantizedNode, count)
		                                         : Elements(Address(b.m_contiguousNodesPtr), K_BvhNode, count),
		              used, triangles};
		if (walk.End(0, 0) != used)
			return false;
		if (b.m_numSubtreeHeaders > 0) {
			const Chunk &headers = *Elements(Address(b.m_subTreeInfoPtr), K_Subtree, b.m_numSubtreeHeaders);
			for (size_t i = 0; i < size_t(b.m_numSubtreeHeaders); ++i) {
				const auto h = Element<btBvhSubtreeInfoData>(headers, i);
				if (h.m_rootNodeIndex < 0 || h.m_subtreeSize < 0 || int64_t(h.m_rootNodeIndex) + h.m_subtreeSize > used)
					return false;
			}
		}
		return true;
	}

	struct TreeWalk {
		const FileCheck *check;
		bool quantized;
		const Chunk *nodes;
		int64_t used;
		const std::vector<int32_t> &triangles;

		// The index after the subtree at i, or -1.
		int64_t End(int64_t i, int depth) const {
			if (i >= used || depth > MaxTreeDepth)
				return -1;
			int64_t escape = 0;
			if (quantized) {
				const auto d = check->Element<btQuantizedBvhNodeData>(*nodes, size_t(i));
				btQuantizedBvhNode node;
				node.m_escapeIndexOrTriangleIndex = d.m_escapeIndexOrTriangleIndex;
				if (node.isLeafNode())
					return Leaf(node.getPartId(), node.getTriangleIndex()) ? i + 1 : -1;
				// Negated here in 64 bits: Bullet's own negation overflows on the smallest int.
				escape = -int64_t(d.m_escapeIndexOrTriangleIndex);
			} else {
				const auto node = check->Element<btOptimizedBvhNodeFloatData>(*nodes, size_t(i));
				if (node.m_escapeIndex == -1)
					return Leaf(node.m_subPart, node.m_triangleIndex) ? i + 1 : -1;
				escape = node.m_escapeIndex;
			}
			// An inner node spans itself and two subtrees.
			if (escape < 3)
				return -1;
			const int64_t left = End(i + 1, depth + 1);
			const int64_t right = left < 0 ? -1 : End(left, depth + 1);
			return right == i + escape ? right : -1;
		}

		bool Leaf(int64_t part, int64_t triangle) const {
			return part >= 0 && size_t(part) < triangles.size() && triangle >= 0 && triangle < triangles[size_t(part)];
		}
	};
};

} // namespace

bool IsLoadableCollisionTree(const uint8_t *data, size_t size) {
	const MemoryDna &memory = Memory();
	if (!memory.ok || !data || size > MaxCollisionTreeFileSize)
		return false;
	return FileCheck(data, size, memory).Run();
}

} // namespace qv
