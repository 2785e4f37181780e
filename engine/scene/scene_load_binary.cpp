// The binary scene file: the writer, the reader, the component records and the entry points over files, assets
// and memory. A file is outside data: every count, length and index is checked against the bytes left or its
// table before anything is made for it, and the first that does not fit ends the read as damaged data.
#include "engine/scene/scene_load_binary.h"

#include "engine/anim/anim_binary.h"
#include "engine/render/material_file.h"
#include "engine/render/read_stream.h"
#include "engine/render/resource_load_queue.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/string.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv {

// RecordSink and Fields move numbers with memcpy and no byte swapping, so the byte order of the
// host becomes the byte order of the file. On a big-endian host the same code would write counts
// and indices that read back as different numbers elsewhere, which is why the build stops here.
static_assert(std::endian::native == std::endian::little, "records are copied as the host lays out numbers");

namespace {

// The byte after "QVFF". With the version and the flags it completes a header of 4 + 1 + 4 + 4 =
// 13 bytes, which Save writes and Load_binary checks in that order.
constexpr uint8_t SceneMarker = 0x01;
// The version Save writes. Raising it also means extending the versions Load_binary accepts and,
// where a record changed size, a helper such as RigidBodyBytes.
constexpr uint32_t SceneFormatVersion = 11;
// The stored form of "no reference", used for component positions, parents, bones, the camera and
// clips alike. ReadIndex lets it through although it lies outside the table.
constexpr uint32_t NoIndex = 0xFFFFFFFF;
// Node flags above the low 16 bits are state of the running scene and are masked off when a node
// is saved.
constexpr uint32_t StoredNodeFlags = 0xffff;
constexpr uint16_t MaxStoredCount = 0xffff;

// Record sizes, and the least bytes a record of variable size takes.
constexpr size_t TransformBytes = 40;
// Four floats and one byte for the ortho flag: 4 * 4 + 1 = 17. A fixed size serves both as the
// divisor that bounds the table's count and as the length taken in one read, so it must change
// together with PutCamera and ReadCamera.
constexpr size_t CameraBytes = 17;
// Three u16 fields that are present even when empty: the length of the model name, the material
// count and the bone count.
constexpr size_t ObjectMinBytes = 6;
// Two u32 types, two colors, one Vec4 and nine single floats: 8 + 32 + 16 + 36 = 92.
constexpr size_t LightBytes = 92;
// A type byte and the mass (5), the length of the path (2), then position, rotation and size (36).
constexpr size_t CollisionMinBytes = 43;
constexpr size_t ScriptMinBytes = 4;
constexpr size_t ScriptParamMinBytes = 4;
// Two string lengths and the loop mode byte: 2 + 2 + 1.
constexpr size_t InstanceMinBytes = 5;
// A lower bound for what SaveMaterial writes. It may be smaller than a real record but not larger,
// or ReadObject would refuse sound files.
constexpr size_t MaterialMinBytes = 19;
// The clip's u32 index, then the least a clip itself takes. As with materials, a value above the
// real minimum would make ReadAnims refuse sound counts.
constexpr size_t AnimMinBytes = 4 + 59;
// Name length 2, start 8, end 8, clip index 4, frame duration 8 and the count of node animations
// 4.
constexpr size_t SceneAnimMinBytes = 34;
// Ambient color 16, fog near and far 8, fog color 16. The three block sizes are shared by
// ReadSceneBlock and SkipSceneBlock, so both step over the same bytes.
constexpr size_t SceneBlockEnvironmentBytes = 40;
constexpr size_t SceneBlockProbeBytes = 38;
constexpr size_t SceneBlockCanvasBytes = 18;

// Version 11 added the continuous collision detection byte at the end of the record. The size
// feeds the count check in ReadTable as well as the read itself.
size_t RigidBodyBytes(uint32_t version) { return version >= 11 ? 7 : 6; }

// A file is put together in memory and handed to the writer in one piece when the sink goes: many small writes
// into a growing buffer would copy it again at each step. The sink is a writer table of its own for the
// records other code writes (materials, clips), and the animation block's size is patched in it.
struct RecordSink {
	// Held by reference: the writer table and the handle must outlive the sink, because they are
	// first used in its destructor.
	const Writer &iw;
	const Handle &h;
	std::string bytes;
	size_t at = 0; // where the next bytes go

	RecordSink(const Writer &iw, const Handle &h) : iw(iw), h(h) {}
	// This is the point where the bytes reach the real writer, so the handle has to stay open
	// until the sink has gone out of scope. An empty sink makes no write call.
	~RecordSink() {
		if (!bytes.empty())
			iw.write(h, bytes.data(), bytes.size());
	}
	// A copy would hand the same bytes to the writer a second time, and handles made by Self would
	// still point at the first sink.
	RecordSink(const RecordSink &) = delete;
	RecordSink &operator=(const RecordSink &) = delete;

	// The writer table over this sink and its handle.
	static const Writer writer;
	// The handle is just the address of this sink, which Of turns back into a reference. It is
	// good only while the sink lives and stays where it is, and only together with
	// RecordSink::writer.
	Handle Self() {
		Handle self;
		self.value = reinterpret_cast<uintptr_t>(this);
		return self;
	}
	static RecordSink &Of(Handle self) { return *reinterpret_cast<RecordSink *>(uintptr_t(self.value)); }

	// Appends when the position is at the end, the usual case. After a seek back it overwrites in
	// place and grows the buffer only for the part that runs past the end: with 10 bytes held and
	// the position at 8, writing 4 bytes resizes to 12 and replaces the last two.
	void Raw(const void *p, size_t n) {
		if (at == bytes.size())
			bytes.append(static_cast<const char *>(p), n);
		else {
			if (at + n > bytes.size())
				bytes.resize(at + n);
			std::memcpy(bytes.data() + at, p, n);
		}
		at += n;
	}
	void U8(uint8_t v) { Raw(&v, 1); }
	void U16(uint16_t v) { Raw(&v, 2); }
	void U32(uint32_t v) { Raw(&v, 4); }
	void I64(int64_t v) { Raw(&v, 8); }
	void F32(float v) { Raw(&v, 4); }
	void V3(const Vec3 &v) {
		const float f[3] = {v.x, v.y, v.z};
		Raw(f, sizeof f);
	}
	void V4(const Vec4 &v) {
		const float f[4] = {v.x, v.y, v.z, v.w};
		Raw(f, sizeof f);
	}
	void C4(const Color &c) {
		const float f[4] = {c.r, c.g, c.b, c.a};
		Raw(f, sizeof f);
	}
	// The engine's string form: the low 16 bits of the length, then that many bytes.
	void Str(const std::string &s) {
		// The same truncated length goes into the prefix and into the copy, so the record stays
		// readable even for an overlong string: 65541 characters are stored as a length of 5 and
		// the first 5 bytes.
		const uint16_t n = uint16_t(s.size());
		U16(n);
		Raw(s.data(), n);
	}
};

const Writer RecordSink::writer = {
    [](Handle self, const void *p, size_t n) {
	    Of(self).Raw(p, n);
	    return n;
    },
    [](Handle self, ptrdiff_t offset, SeekMode mode) {
	    RecordSink &sink = Of(self);
	    // The base is the start, the current position or, for the remaining mode, the end of the
	    // bytes held so far. The sum is checked as a signed number before it becomes a size_t,
	    // since a negative result would turn into a huge position.
	    const ptrdiff_t base = mode == SM_Start ? 0 : mode == SM_Current ? ptrdiff_t(sink.at) : ptrdiff_t(sink.bytes.size());
	    if (base + offset < 0)
		    return false;
	    sink.at = size_t(base + offset);
	    // Seeking past the end fills the gap with zero bytes, which keeps the rule Raw depends on:
	    // the position is at most the size of the buffer.
	    if (sink.at > sink.bytes.size())
		    sink.bytes.resize(sink.at);
	    return true;
    },
    [](Handle self) { return Of(self).at; },
    [](Handle) { return true; },
};

// Fields of a fixed-size record taken from the stream in one read.
struct Fields {
	// Moves forward with each value taken and carries no end of its own. The caller must have
	// filled a buffer at least as long as the sum of the fields it takes.
	const uint8_t *p;

	template <typename T> T Get() {
		// Copied out instead of read through a cast pointer, because fields that follow a single
		// byte, such as the camera's size at offset 13, are not aligned.
		T v;
		std::memcpy(&v, p, sizeof v);
		p += sizeof v;
		return v;
	}
	float F32() { return Get<float>(); }
	uint32_t U32() { return Get<uint32_t>(); }
	uint8_t U8() { return *p++; }
	Vec3 V3() {
		// Named locals pin the order in which the components are taken, since every call moves the
		// pointer.
		const float x = F32(), y = F32();
		return {x, y, F32()};
	}
	Vec4 V4() {
		const float x = F32(), y = F32(), z = F32();
		return {x, y, z, F32()};
	}
	Color C4() {
		const float r = F32(), g = F32(), b = F32();
		return {r, g, b, F32()};
	}
};

// The parent is passed in by the caller because its stored form depends on the context: Save
// checks that the node is live, while SaveComponent has no scene to ask and passes the raw index.
void PutTransform(RecordSink &out, const Scene::Transform_ &t, uint32_t parent) {
	out.V3(t.pos);
	out.V3(t.rot);
	out.V3(t.scl);
	out.U32(parent);
}

void PutCamera(RecordSink &out, const Scene::Camera_ &c) {
	out.F32(c.znear);
	out.F32(c.zfar);
	out.F32(c.fov);
	out.U8(c.ortho ? 1 : 0);
	out.F32(c.size);
}

// bone_index gives the stored node index of a bone.
template <typename BoneIndex>
void PutObject(RecordSink &out, const Scene::Object_ &o, const PipelineResources &resources, BoneIndex &&bone_index) {
	// A u16 count cannot say more: writing its low 16 bits would misplace every record after this one.
	const uint16_t materials = uint16_t(std::min<size_t>(o.materials.size(), MaxStoredCount));
	const uint16_t bones = uint16_t(std::min<size_t>(o.bones.size(), MaxStoredCount));
	if (materials < o.materials.size() || bones < o.bones.size())
		warn("Object record cut to 65535 materials or bones");
	// The model is stored by name, not by reference, and is looked up or loaded again by that name
	// in ReadObject.
	out.Str(resources.models.GetName(o.model));
	out.U16(materials);
	// SaveMaterial writes to a writer and a handle, so it gets the sink's own pair. Its bytes land
	// in the same buffer at the current position, between the count and the names.
	for (uint16_t i = 0; i < materials; ++i)
		SaveMaterial(o.materials[i], RecordSink::writer, out.Self(), resources);
	// The names follow as a second run after the materials instead of sitting beside each one.
	// There are exactly as many names as materials, with an empty one where material_infos is
	// shorter, because the reader takes the one count for both runs.
	for (uint16_t i = 0; i < materials; ++i)
		out.Str(i < o.material_infos.size() ? o.material_infos[i].name : std::string());
	out.U16(bones);
	for (uint16_t i = 0; i < bones; ++i)
		out.U32(bone_index(o.bones[i]));
}

void PutLight(RecordSink &out, const Scene::Light_ &l) {
	out.U32(uint32_t(l.type));
	out.U32(uint32_t(l.shadow_type));
	out.C4(l.diffuse);
	out.F32(l.diffuse_intensity);
	out.C4(l.specular);
	out.F32(l.specular_intensity);
	out.F32(l.radius);
	out.F32(l.inner_angle);
	out.F32(l.outer_angle);
	out.V4(l.pssm_split);
	out.F32(l.priority);
	out.F32(l.shadow_bias);
	out.F32(l.shadow_near);
	out.F32(l.shadow_far);
}

void PutRigidBody(RecordSink &out, const Scene::RigidBody_ &r) {
	// The layout of version 11, the version Save puts in the header. The byte that version 10
	// lacks is last, so the reader can share the first six offsets between both versions.
	const uint8_t bytes[7] = {uint8_t(r.type),   r.linear_damping,   r.angular_damping,
	                          r.restitution,     r.friction,         r.rolling_friction,
	                          uint8_t(r.continuous_collision_detection ? 1 : 0)};
	out.Raw(bytes, sizeof bytes);
}

void PutCollision(RecordSink &out, const Scene::Collision_ &c) {
	out.U8(uint8_t(c.type));
	out.F32(c.mass);
	out.Str(c.path);
	out.V3(c.pos);
	out.V3(c.rot);
	out.V3(c.size);
}

void PutScript(RecordSink &out, const Scene::Script_ &s) {
	// The count is fixed before the loop and the loop runs by it, not by the size of the
	// container, so that the number written and the number of parameters that follow agree.
	const uint16_t count = uint16_t(std::min<size_t>(s.params.size(), MaxStoredCount));
	if (count < s.params.size())
		warn("Script record cut to 65535 parameters");
	out.Str(s.path);
	out.U16(count);
	auto param = s.params.begin();
	for (uint16_t i = 0; i < count; ++i, ++param) {
		const auto &[name, value] = *param;
		out.Str(name);
		// The type tag decides how many bytes follow: 4 for types 1 and 2, a string for 3, one
		// byte for 4 and nothing for other types. ReadScriptParam has to follow the same table,
		// since no length is stored to skip by.
		out.U16(uint16_t(value.type));
		switch (value.type) {
		case 1:
			out.U32(uint32_t(value.iv));
			break;
		case 2:
			out.F32(value.fv);
			break;
		case 3:
			out.Str(value.sv);
			break;
		case 4:
			out.U8(value.bv ? 1 : 0);
			break;
		default:
			break;
		}
	}
}

void PutInstance(RecordSink &out, const Scene::Instance_ &i) {
	out.Str(i.name);
	out.Str(i.anim);
	out.U8(i.loop_mode);
}

bool ReadTransform(ReadStream &in, Scene::Transform_ &t) {
	uint8_t bytes[TransformBytes];
	if (!in.Take(bytes, sizeof bytes))
		return false;
	// One Take has already proved that the 40 bytes are there, so the fields can be picked out
	// without further checks. The order must match PutTransform.
	Fields f{bytes};
	t.pos = f.V3();
	t.rot = f.V3();
	t.scl = f.V3();
	t.parent.idx = f.U32(); // a node index of the file until the references are fixed
	return true;
}

bool ReadCamera(ReadStream &in, Scene::Camera_ &c) {
	uint8_t bytes[CameraBytes];
	if (!in.Take(bytes, sizeof bytes))
		return false;
	Fields f{bytes};
	c.znear = f.F32();
	c.zfar = f.F32();
	c.fov = f.F32();
	c.ortho = f.U8() != 0;
	c.size = f.F32();
	return true;
}

// What loading an object needs beyond its bytes: where its resources come from and how. ReadTables
// derives the switches from the load flags, while LoadComponent gets them as arguments.
struct ObjectLoad {
	const Reader &deps_reader;
	const ReadProvider &deps_provider;
	PipelineResources &resources;
	const PipelineInfo &pipeline;
	bool queue_model_loads, queue_texture_loads, do_not_load_resources, silent;
};

bool ReadObject(ReadStream &in, Scene::Object_ &o, const ObjectLoad &load) {
	std::string model;
	if (!in.String(model))
		return false;
	// An empty name means that no model was stored, and the object keeps the model reference it
	// came with.
	if (!model.empty())
		o.model = SkipLoadOrQueueModelLoad(load.deps_reader, load.deps_provider, model.c_str(), load.resources,
		                                   load.queue_model_loads, load.do_not_load_resources, load.silent);
	uint16_t materials;
	// Each material needs at least 19 bytes and later 2 more for the length of its name. With 100
	// bytes left, 100 / 21 allows 4 materials, so a count of 5 is refused before the resize
	// allocates anything.
	if (!in.U16(materials) || materials > in.left / (MaterialMinBytes + 2))
		return false;
	o.materials.resize(materials);
	for (Material &material : o.materials) {
		bool whole = false;
		// LoadMaterial reads from the handle directly and bypasses the stream's bookkeeping. The
		// stream has to be resynchronized before in.left is used again, also when the material
		// turns out to be damaged, and `whole` is how that damage is reported.
		material = LoadMaterial(in.ir, in.h, load.deps_reader, load.deps_provider, load.resources, load.pipeline,
		                        load.queue_texture_loads, load.do_not_load_resources, load.silent, &whole);
		in.Resync();
		if (!whole)
			return false;
	}
	// Checked again because the materials may have taken more than their minimum: what was enough
	// room for the names before the loop need not be enough now.
	if (materials > in.left / 2)
		return false;
	o.material_infos.resize(materials);
	for (Scene::Object_::MaterialInfo &info : o.material_infos)
		if (!in.String(info.name))
			return false;
	uint16_t bones;
	if (!in.U16(bones) || bones > in.left / 4)
		return false;
	// Only idx is overwritten from the file, so the generation stays that of InvalidNodeRef.
	// FixReferences compares whole references with InvalidNodeRef to tell an unset bone from one
	// that must be looked up.
	o.bones.assign(bones, InvalidNodeRef);
	for (gen_ref &bone : o.bones)
		if (!in.U32(bone.idx)) // a node index of the file until the references are fixed
			return false;
	return true;
}

bool ReadLight(ReadStream &in, Scene::Light_ &l) {
	uint8_t bytes[LightBytes];
	if (!in.Take(bytes, sizeof bytes))
		return false;
	Fields f{bytes};
	// The stored number is cast as it is. No range check is made on the enum here, so code that
	// switches on the type can meet a value outside the named ones.
	l.type = LightType(f.U32());
	l.shadow_type = LightShadowType(f.U32());
	l.diffuse = f.C4();
	l.diffuse_intensity = f.F32();
	l.specular = f.C4();
	l.specular_intensity = f.F32();
	l.radius = f.F32();
	l.inner_angle = f.F32();
	l.outer_angle = f.F32();
	l.pssm_split = f.V4();
	l.priority = f.F32();
	l.shadow_bias = f.F32();
	l.shadow_near = f.F32();
	l.shadow_far = f.F32();
	return true;
}

bool ReadRigidBody(ReadStream &in, Scene::RigidBody_ &r, uint32_t version) {
	// Zeroed first because version 10 fills just six of the seven bytes. The last one then reads
	// as 0 and continuous collision detection is off for such files.
	uint8_t bytes[7] = {};
	if (!in.Take(bytes, RigidBodyBytes(version)))
		return false;
	r.type = RigidBodyType(bytes[0]);
	r.linear_damping = bytes[1];
	r.angular_damping = bytes[2];
	r.restitution = bytes[3];
	r.friction = bytes[4];
	r.rolling_friction = bytes[5];
	r.continuous_collision_detection = bytes[6] != 0; // 0 when the version has no such byte
	return true;
}

bool ReadCollision(ReadStream &in, Scene::Collision_ &c) {
	// The path has a variable length and splits the record in two fixed parts: type and mass
	// before it (1 + 4), three vectors after it (36).
	uint8_t head[5], shape[36];
	if (!in.Take(head, sizeof head) || !in.String(c.path) || !in.Take(shape, sizeof shape))
		return false;
	Fields h{head};
	c.type = CollisionType(h.U8());
	c.mass = h.F32();
	Fields f{shape};
	c.pos = f.V3();
	c.rot = f.V3();
	c.size = f.V3();
	return true;
}

bool ReadScriptParam(ReadStream &in, ScriptParam &param) {
	uint16_t type;
	if (!in.U16(type))
		return false;
	param.type = type;
	switch (type) {
	case 1:
		return in.U32(reinterpret_cast<uint32_t &>(param.iv));
	case 2:
		return in.F32(param.fv);
	case 3:
		return in.String(param.sv);
	case 4: {
		uint8_t v;
		if (!in.U8(v))
			return false;
		param.bv = v != 0;
		return true;
	}
	// An unknown type is kept with no value and is not an error, which mirrors PutScript writing
	// nothing after the tag for it.
	default:
		return true;
	}
}

bool ReadScript(ReadStream &in, Scene::Script_ &s) {
	uint16_t count;
	// A parameter takes at least 4 bytes, an empty name and a tag. With 10 bytes left at most 2
	// parameters are believed.
	if (!in.String(s.path) || !in.U16(count) || count > in.left / ScriptParamMinBytes)
		return false;
	for (uint16_t i = 0; i < count; ++i) {
		std::string name;
		ScriptParam param;
		if (!in.String(name) || !ReadScriptParam(in, param))
			return false;
		// A name that occurs twice in the file keeps the later value.
		s.params[name] = std::move(param);
	}
	return true;
}

bool ReadInstance(ReadStream &in, Scene::Instance_ &i) {
	return in.String(i.name) && in.String(i.anim) && in.U8(i.loop_mode);
}

// The nodes a load created by their index in the file; a repeated index names the later node.
class FileNodes {
public:
	void Add(uint32_t index, gen_ref node) { entries.push_back({index, node}); }
	// Once every node is in.
	void Seal() {
		// Order is checked first because files normally list their nodes in ascending index order
		// and then need no sort. The sort must be stable: equal indices keep their file order, and
		// Find relies on the later node being last in its run.
		if (!std::is_sorted(entries.begin(), entries.end(), ByIndex))
			std::stable_sort(entries.begin(), entries.end(), ByIndex);
	}
	gen_ref Find(uint32_t index) const {
		// Files written by the engine hold the indices 0, 1, 2 ... of a scene without holes: one look.
		if (index < entries.size() && entries[index].index == index &&
		    (index + 1 == entries.size() || entries[index + 1].index != index))
			return entries[index].node;
		// Finds the first entry past the index and steps back one, which gives the last of equal
		// entries. With indices 0, 2, 2, 5, looking for 5 ends at the last entry, while looking
		// for 3 steps back to a 2 and so returns InvalidNodeRef. An empty list returns
		// InvalidNodeRef too.
		auto it = std::upper_bound(entries.begin(), entries.end(), Entry{index, {}}, ByIndex);
		return it != entries.begin() && (--it)->index == index ? it->node : InvalidNodeRef;
	}

private:
	struct Entry {
		uint32_t index;
		gen_ref node;
	};
	static bool ByIndex(const Entry &a, const Entry &b) { return a.index < b.index; }
	std::vector<Entry> entries;
};

} // namespace

// The reading and writing of a whole file over the scene's own pools.
struct BinarySceneFile {
	static bool Save(const Scene &scene, const Writer &iw, const Handle &h, const PipelineResources &resources,
	                 uint32_t flags, const std::vector<gen_ref> *list);

	BinarySceneFile(Scene &scene, const ReadStream &in, const Reader &deps_reader, const ReadProvider &deps_provider,
	                PipelineResources &resources, const PipelineInfo &pipeline, LoadSceneContext &ctx,
	                uint32_t flags, uint32_t version, uint32_t file_flags)
	    : scene(scene), in(in), deps_reader(deps_reader), deps_provider(deps_provider), resources(resources),
	      pipeline(pipeline), ctx(ctx), flags(flags), version(version), file_flags(file_flags) {}

	// After the header: every section the file holds, up to the first damage; false when there was some.
	bool Read();
	// What ends every load, over what was made.
	void Finish();

private:
	Scene &scene;
	// A copy of the stream that read the header, with its count of bytes left. From here on the
	// reads go through this one, and the original must not be used beside it because both share
	// one handle position.
	ReadStream in;
	const Reader &deps_reader;
	const ReadProvider &deps_provider;
	PipelineResources &resources;
	const PipelineInfo &pipeline;
	LoadSceneContext &ctx;
	// Two sets of the same bits with different jobs: file_flags says which sections and fields are
	// present and so fixes the layout, while flags is what the caller asked for. Testing the
	// caller's flags where the layout is meant would make the reader lose its place.
	uint32_t flags, version, file_flags;

	// What this load created, per table in table order.
	std::vector<gen_ref> transforms, cameras, objects, lights, rigid_bodies, collisions, scripts, instances;
	FileNodes file_nodes;
	// Work put off while nodes are read: nodes to disable in Finish, once the whole file is in,
	// and nodes with an instance component, in file order, for SetupLoadedInstances.
	std::vector<gen_ref> to_disable, hosts;

	template <typename T, typename ReadRecord>
	bool ReadTable(generational_vector_list<T> &pool, std::vector<gen_ref> &refs, size_t min_bytes,
	               ReadRecord &&read);
	bool ReadTables();
	bool ReadIndex(const std::vector<gen_ref> &table, gen_ref &out);
	bool ReadIndexList(const std::vector<gen_ref> &table, std::vector<gen_ref> &out);
	bool ReadNode();
	bool ReadNodes();
	void SetupInstances();
	void FixReferences();
	bool ReadSceneBlock();
	bool SkipSceneBlock();
	TextureRef LoadTexture(const std::string &name, TextureRef current);
	bool ReadAnims();
	bool ReadKeyValues();
	void DisableNodes();
	void ReadyMatrices();
};

template <typename T, typename ReadRecord>
bool BinarySceneFile::ReadTable(generational_vector_list<T> &pool, std::vector<gen_ref> &refs, size_t min_bytes,
                                ReadRecord &&read) {
	uint32_t count;
	// The count is bounded by the bytes that could hold it before any memory is reserved. With 100
	// bytes left and 40 bytes a transform, 100 / 40 gives 2, so a count of 3 ends the load.
	if (!in.U32(count) || count > in.left / min_bytes)
		return false;
	refs.reserve(count);
	for (uint32_t i = 0; i < count; ++i) {
		const gen_ref ref = pool.add_ref(T{});
		if (ref == invalid_gen_ref) // the pool cannot grow
			return false;
		// Recorded before the record is read, so that refs also holds a component whose record
		// breaks off half way. Positions in refs are the numbers ReadIndex looks up, which is why
		// nothing may be skipped or reordered here.
		refs.push_back(ref);
		if (!read(pool[ref.idx]))
			return false;
	}
	return true;
}

bool BinarySceneFile::ReadTables() {
	const size_t section = BeginProfilerSection("Scene::Load_binary: Load Components");
	const ObjectLoad object_load{deps_reader,
	                             deps_provider,
	                             resources,
	                             pipeline,
	                             (flags & LSSF_QueueModelLoads) != 0,
	                             (flags & LSSF_QueueTextureLoads) != 0,
	                             (flags & LSSF_DoNotLoadResources) != 0,
	                             IsSilentLoad(flags)};
	// The chain of && fixes the order of the tables to the order Save writes them and stops at the
	// first that fails. Physics and script tables are expected by the file's flags, whatever the
	// caller asked for. The instance table has no flag and is read in either case.
	const bool whole =
	    ReadTable(scene.transforms, transforms, TransformBytes,
	              [&](Scene::Transform_ &t) { return ReadTransform(in, t); }) &&
	    ReadTable(scene.cameras, cameras, CameraBytes, [&](Scene::Camera_ &c) { return ReadCamera(in, c); }) &&
	    ReadTable(scene.objects, objects, ObjectMinBytes,
	              [&](Scene::Object_ &o) { return ReadObject(in, o, object_load); }) &&
	    ReadTable(scene.lights, lights, LightBytes, [&](Scene::Light_ &l) { return ReadLight(in, l); }) &&
	    (!(file_flags & LSSF_Physics) ||
	     (ReadTable(scene.rigid_bodies, rigid_bodies, RigidBodyBytes(version),
	                [&](Scene::RigidBody_ &r) { return ReadRigidBody(in, r, version); }) &&
	      ReadTable(scene.collisions, collisions, CollisionMinBytes,
	                [&](Scene::Collision_ &c) { return ReadCollision(in, c); }))) &&
	    (!(file_flags & LSSF_Scripts) ||
	     ReadTable(scene.scripts, scripts, ScriptMinBytes, [&](Scene::Script_ &s) { return ReadScript(in, s); })) &&
	    ReadTable(scene.instances, instances, InstanceMinBytes,
	              [&](Scene::Instance_ &i) { return ReadInstance(in, i); });
	EndProfilerSection(section);
	return whole;
}

// A component index: none, or a position in its table.
bool BinarySceneFile::ReadIndex(const std::vector<gen_ref> &table, gen_ref &out) {
	uint32_t at;
	// A position at or past the end of the table is damage, except for NoIndex. For a table of 3,
	// the values 0 to 2 and 0xFFFFFFFF pass and 3 does not.
	if (!in.U32(at) || (at != NoIndex && at >= table.size()))
		return false;
	out = at == NoIndex ? InvalidComponentRef : table[at];
	return true;
}

bool BinarySceneFile::ReadIndexList(const std::vector<gen_ref> &table, std::vector<gen_ref> &out) {
	uint32_t count;
	// Here the count is bounded by 4 bytes for each stored position, before the resize.
	if (!in.U32(count) || count > in.left / 4)
		return false;
	out.resize(count);
	for (gen_ref &ref : out)
		if (!ReadIndex(table, ref)) // none is kept as a hole
			return false;
	return true;
}

// The node is made once its record is whole and every index in it names a component of this file.
bool BinarySceneFile::ReadNode() {
	uint32_t index, node_flags;
	std::string name;
	gen_ref components[NodeComponentCount] = {};
	gen_ref instance;
	std::vector<gen_ref> node_collisions, node_scripts;
	// The fields are taken in the exact order Save writes them, and the short circuit stops at the
	// first bad one. The component positions are resolved at once, which works because the tables
	// come before the nodes.
	if (!in.U32(index) || !in.String(name) || !in.U32(node_flags) || !ReadIndex(transforms, components[NCI_Transform]) ||
	    !ReadIndex(cameras, components[NCI_Camera]) || !ReadIndex(objects, components[NCI_Object]) ||
	    !ReadIndex(lights, components[NCI_Light]))
		return false;
	if ((file_flags & LSSF_Physics) &&
	    (!ReadIndex(rigid_bodies, components[NCI_RigidBody]) || !ReadIndexList(collisions, node_collisions)))
		return false;
	if ((file_flags & LSSF_Scripts) && !ReadIndexList(scripts, node_scripts))
		return false;
	if (!ReadIndex(instances, instance))
		return false;

	const gen_ref node = scene.CreateNode(std::move(name)).ref;
	if (node == InvalidNodeRef) // the pool cannot grow
		return false;
	// The new node gets its whole component array in one copy. Kinds the file does not hold keep
	// the value-initialized reference from above.
	std::copy(std::begin(components), std::end(components), scene.nodes.get(node)->components);
	file_nodes.Add(index, node);
	// The caller's context learns the mapping as well. A repeated index overwrites the earlier
	// entry, in line with FileNodes naming the later node.
	ctx.node_refs[index] = node;
	ctx.view.nodes.push_back(node);
	// Disabled is the only stored flag acted on here, and it is put off to Finish instead of being
	// applied to a half-loaded scene.
	if (node_flags & NF_Disabled)
		to_disable.push_back(node);
	if (!node_collisions.empty())
		scene.node_collisions[node] = std::move(node_collisions);
	if (!node_scripts.empty())
		scene.node_scripts[node] = std::move(node_scripts);
	if (instance != InvalidComponentRef) {
		// The component is attached now, but the instance's own file is not loaded until all nodes
		// are in, from the hosts list.
		scene.node_instance[node] = instance;
		hosts.push_back(node);
	}
	return true;
}

bool BinarySceneFile::ReadNodes() {
	ProfilerPerfSection section("Scene::Load_binary: Load Nodes");
	// Index, name length, flags, four component indices and the instance index; the physics and script fields.
	const size_t min_bytes =
	    30 + ((file_flags & LSSF_Physics) ? 8 : 0) + ((file_flags & LSSF_Scripts) ? 4 : 0);
	uint32_t count;
	// A node takes at least 30 bytes, 42 with physics and scripts: a rigid body position and a
	// collision count add 8, a script count adds 4. With 100 bytes left, 100 / 42 allows 2 nodes.
	bool whole = in.U32(count) && count <= in.left / min_bytes;
	for (uint32_t i = 0; whole && i < count; ++i)
		whole = ReadNode();
	// Must come before the first Find, thus before the references are fixed and before the camera
	// and animation targets are looked up. It also runs after damage, because FixReferences does.
	file_nodes.Seal();
	if (whole)
		SetupInstances();
	// Runs for damaged files too. The transforms and objects made so far stay in the scene, and
	// their parents and bones are still numbers of the file that could hit unrelated nodes.
	FixReferences();
	return whole;
}

void BinarySceneFile::SetupInstances() {
	// Without resources the host nodes still carry their instance component, but nothing is loaded
	// for it.
	if (flags & LSSF_DoNotLoadResources)
		return;
	ProfilerPerfSection section("Scene::Load_binary: Setup Instances");
	SetupLoadedInstances(scene, hosts, deps_reader, deps_provider, resources, pipeline, ctx, flags);
}

// Node indices of the file become the nodes this load made for them; one that names none of them leaves no
// parent and an invalid bone. Entries of earlier loads sharing the context are not consulted.
void BinarySceneFile::FixReferences() {
	ProfilerPerfSection section("Scene::Load_binary: Fix References");
	// Goes through the lists of this load rather than the whole pool, so components that were in
	// the scene before keep their references. Each one is looked up again by reference, since
	// instance setup has run in between.
	for (const gen_ref ref : transforms)
		if (Scene::Transform_ *t = scene.transforms.get(ref); t && t->parent != InvalidNodeRef)
			t->parent = file_nodes.Find(t->parent.idx);
	for (const gen_ref ref : objects)
		if (Scene::Object_ *o = scene.objects.get(ref))
			for (gen_ref &bone : o->bones)
				if (bone != InvalidNodeRef)
					bone = file_nodes.Find(bone.idx);
}

TextureRef BinarySceneFile::LoadTexture(const std::string &name, TextureRef current) {
	// A map without a name leaves the one the scene already has, so loading such a file does not
	// clear the environment's textures.
	if (name.empty())
		return current;
	return SkipLoadOrQueueTextureLoad(deps_reader, deps_provider, name.c_str(), resources,
	                                  (flags & LSSF_QueueTextureLoads) != 0, (flags & LSSF_DoNotLoadResources) != 0,
	                                  IsSilentLoad(flags));
}

bool BinarySceneFile::SkipSceneBlock() {
	// Must step over the bytes ReadSceneBlock would read: the optional camera, environment, two
	// names, probe, one name, canvas. With nodes in the file and three empty names that is 44 + 2
	// + 2 + 38 + 2 + 18 = 106 bytes.
	return in.Skip(((file_flags & LSSF_Nodes) ? 4 : 0) + SceneBlockEnvironmentBytes) && in.SkipString() &&
	       in.SkipString() && in.Skip(SceneBlockProbeBytes) && in.SkipString() && in.Skip(SceneBlockCanvasBytes);
}

bool BinarySceneFile::ReadSceneBlock() {
	ProfilerPerfSection section("Scene::Load_binary: Load Scene");
	if (!(flags & LSSF_Scene))
		return SkipSceneBlock();
	// The camera field exists only if the file has nodes, so it is consumed on that condition
	// alone. Whether it is used depends on the caller's flags, and a stored "none" leaves the
	// scene's current camera as it was.
	if (file_flags & LSSF_Nodes) {
		uint32_t camera;
		if (!in.U32(camera))
			return false;
		if ((flags & LSSF_Nodes) && camera != NoIndex) {
			scene.current_camera = file_nodes.Find(camera);
			// The index is noted in the context as one without a node. try_emplace leaves an entry
			// that is already there untouched.
			if (scene.current_camera == InvalidNodeRef)
				ctx.node_refs.try_emplace(camera, InvalidNodeRef);
		}
	}
	Scene::Environment &env = scene.environment;
	uint8_t fog[SceneBlockEnvironmentBytes];
	std::string irradiance, radiance, brdf;
	if (!in.Take(fog, sizeof fog))
		return false;
	Fields f{fog};
	// Values go into the scene as soon as their part has been read, so damage further on leaves
	// the earlier parts of the environment changed.
	env.ambient = f.C4();
	env.fog_near = f.F32();
	env.fog_far = f.F32();
	env.fog_color = f.C4();
	if (!in.String(irradiance) || !in.String(radiance))
		return false;
	env.probe.irradiance_map = LoadTexture(irradiance, env.probe.irradiance_map);
	env.probe.radiance_map = LoadTexture(radiance, env.probe.radiance_map);

	uint8_t probe[SceneBlockProbeBytes];
	if (!in.Take(probe, sizeof probe))
		return false;
	Fields p{probe};
	env.probe.type = ProbeType(p.U8());
	env.probe.parallax = p.U8();
	env.probe.trs.pos = p.V3();
	env.probe.trs.rot = p.V3();
	env.probe.trs.scl = p.V3();
	if (!in.String(brdf))
		return false;
	env.brdf_map = LoadTexture(brdf, env.brdf_map);

	uint8_t canvas[SceneBlockCanvasBytes];
	if (!in.Take(canvas, sizeof canvas))
		return false;
	Fields c{canvas};
	scene.canvas.clear_z = c.U8() != 0;
	scene.canvas.clear_color = c.U8() != 0;
	scene.canvas.color = c.C4();
	return true;
}

// The block must hold what it says: its content read past its size, or a count it cannot hold, is damage.
bool BinarySceneFile::ReadAnims() {
	ProfilerPerfSection section("Scene::Load_binary: Load Animations");
	uint32_t size;
	if (!in.U32(size) || size > in.left)
		return false;
	if (!(flags & LSSF_Anims))
		return in.Skip(size);
	// The end of the block, expressed as the bytes that will be left once it is used up. With 500
	// left and a size of 120 this is 380; after the count is read 496 are left, in_block gives
	// 116, and 116 / 63 allows one clip.
	const size_t left_after = in.left - size;
	const auto in_block = [&] { return in.left - left_after; }; // valid while the reads stay inside

	std::map<uint32_t, gen_ref> file_anims;
	uint32_t count;
	// The test against left_after has to come before in_block is called: once a read has gone past
	// the block, the unsigned subtraction would wrap to a huge number and let any count through.
	if (!in.U32(count) || in.left < left_after || count > in_block() / AnimMinBytes)
		return false;
	for (uint32_t i = 0; i < count; ++i) {
		uint32_t index;
		Anim anim;
		if (!in.U32(index))
			return false;
		// The clip reader works on the handle directly, so the stream is resynchronized before its
		// count is compared with the end of the block. A clip that runs over that end is damage
		// even if the file has more bytes.
		const bool whole = LoadAnimFromBinary(in.ir, in.h, anim);
		in.Resync();
		if (!whole || in.left < left_after)
			return false;
		const gen_ref ref = scene.AddAnim(anim);
		ctx.view.anims.push_back(ref);
		// Maps the number the clip had in the file to its reference in this scene. The scene
		// animations below store file numbers and find their clips here.
		file_anims[index] = ref;
	}
	const auto file_anim = [&](uint32_t index) {
		const auto it = file_anims.find(index);
		return it == file_anims.end() ? InvalidAnimRef : it->second;
	};

	if (!in.U32(count) || in.left < left_after || count > in_block() / SceneAnimMinBytes)
		return false;
	for (uint32_t i = 0; i < count; ++i) {
		SceneAnim scene_anim;
		scene_anim.anim = InvalidAnimRef;
		scene_anim.flags = 0;
		uint64_t t_start, t_end, frame_duration;
		uint32_t anim, node_anims;
		// The name can have any length, so the block's end is tested after the fixed fields and
		// before in_block bounds the number of node animations. Each of those takes 8 bytes, a
		// node and a clip index, which keeps the inner loop inside the block without a test of its
		// own.
		if (!in.String(scene_anim.name) || !in.U64(t_start) || !in.U64(t_end) || !in.U32(anim) ||
		    !in.U64(frame_duration) || !in.U32(node_anims) || in.left < left_after ||
		    node_anims > in_block() / 8)
			return false;
		scene_anim.t_start = time_ns(t_start);
		scene_anim.t_end = time_ns(t_end);
		scene_anim.anim = file_anim(anim);
		scene_anim.frame_duration = time_ns(frame_duration);
		for (uint32_t k = 0; k < node_anims; ++k) {
			uint32_t node_index, anim_index;
			if (!in.U32(node_index) || !in.U32(anim_index))
				return false;
			const gen_ref node = file_nodes.Find(node_index), clip = file_anim(anim_index);
			// A pair whose node or clip is not in this file is dropped, and the rest of the
			// animation is kept.
			if (node != InvalidNodeRef && clip != InvalidAnimRef)
				scene_anim.node_anims.push_back({node, clip});
		}
		ctx.view.scene_anims.push_back(scene.AddSceneAnim(std::move(scene_anim)));
	}
	// Moves to the stated end of the block, so bytes left over inside it do not shift the sections
	// that follow.
	return in.Skip(in.left - left_after);
}

bool BinarySceneFile::ReadKeyValues() {
	ProfilerPerfSection section("Scene::Load_binary: Load Key/Values");
	uint32_t count;
	if (!in.U32(count) || count > in.left / 4)
		return false;
	for (uint32_t i = 0; i < count; ++i) {
		// Pairs the caller does not want are still walked, so a damaged section is reported in
		// either case.
		if (!(flags & LSSF_KeyValues)) {
			if (!in.SkipString() || !in.SkipString())
				return false;
			continue;
		}
		std::string key, value;
		if (!in.String(key) || !in.String(value))
			return false;
		// A key the scene already has gets the file's value.
		scene.key_values[std::move(key)] = std::move(value);
	}
	return true;
}

void BinarySceneFile::DisableNodes() {
	ProfilerPerfSection section("Scene::Load_binary: Disable Nodes to Disable");
	for (const gen_ref node : to_disable)
		scene.DisableNode(node);
}

void BinarySceneFile::ReadyMatrices() {
	ProfilerPerfSection section("Scene::Load_binary: Ready Matrices");
	scene.ReadyWorldMatrices();
	// ComputeTransformWorldMatrix takes a slot number and not a reference, so the reference is
	// tested first: a slot whose transform is gone may hold another one.
	for (const gen_ref ref : transforms)
		if (scene.transforms.is_valid(ref))
			scene.ComputeTransformWorldMatrix(ref.idx);
}

// The tables come first and have no flag, because a file without nodes still holds their counts.
// Nodes precede the scene block and the animations, which both look up node indices. Without a
// node section file_nodes stays empty and those lookups give InvalidNodeRef.
bool BinarySceneFile::Read() {
	bool whole = ReadTables();
	if (file_flags & LSSF_Nodes)
		whole = whole && ReadNodes();
	if (whole && (file_flags & LSSF_Scene))
		whole = ReadSceneBlock();
	if (whole && (file_flags & LSSF_Anims))
		whole = ReadAnims();
	if (whole && (file_flags & LSSF_KeyValues))
		whole = ReadKeyValues();
	return whole;
}

// Called after a damaged read as well, since the nodes and transforms made before the damage
// remain in the scene.
void BinarySceneFile::Finish() {
	DisableNodes();
	ReadyMatrices();
}

bool Scene::Load_binary(const Reader &reader, const Handle &handle, const char *path, const Reader &deps_reader,
                        const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
                        LoadSceneContext &ctx, uint32_t flags) {
	ProfilerPerfSection section("Scene::Load_binary");
	const time_ns start = time_now();
	const bool silent = IsSilentLoad(flags);
	// A null path becomes an empty one, so it can be put into the messages below.
	path = or_empty(path);
	// Returns false so that a failing check can warn and leave in one statement. Silent loads fail
	// the same way, without the text.
	const auto refuse = [&](const char *message) {
		if (!silent)
			warn(format(message).arg(path).c_str());
		return false;
	};

	if (!reader.is_valid(handle))
		return refuse("Cannot load scene '%1', invalid read handle");
	ReadStream in(reader, handle);
	char magic[4];
	if (!in.Take(magic, 4) || std::memcmp(magic, "QVFF", 4) != 0)
		return refuse("Cannot load scene '%1', invalid magic marker");
	uint8_t marker;
	if (!in.U8(marker) || marker != SceneMarker)
		return refuse("Cannot load scene '%1', invalid scene marker");
	uint32_t version, file_flags;
	if (!in.U32(version))
		return refuse("Cannot load scene '%1', damaged data");
	// These two versions differ in this reader only by the last byte of the rigid body record, see
	// RigidBodyBytes.
	if (version != 10 && version != 11) {
		if (!silent)
			warn(format("Cannot load scene '%1', unsupported binary version %2").arg(path).arg(version).c_str());
		return false;
	}
	if (!in.U32(file_flags))
		return refuse("Cannot load scene '%1', damaged data");

	BinarySceneFile file{*this, in, deps_reader, deps_provider, resources, pipeline, ctx, flags, version, file_flags};
	const bool whole = file.Read();
	// The result is ignored on purpose here: Finish still has to run over what was made, and the
	// caller gets false through `whole` at the end.
	if (!whole)
		refuse("Cannot load scene '%1', damaged data");
	file.Finish();
	if (whole && !silent)
		log(format("Load scene '%1' took %2 ms").arg(path).arg((time_now() - start) / 1000000).c_str());
	return whole;
}

bool Scene::LoadNodes_binary(const Reader &reader, const Handle &handle, const char *path, const Reader &deps_reader,
                             const ReadProvider &deps_provider, PipelineResources &resources,
                             const PipelineInfo &pipeline, LoadSceneContext &ctx) {
	// LSSF_All covers the 16 section bits and none of the options, so resources are loaded
	// directly and failures are reported.
	return Load_binary(reader, handle, path, deps_reader, deps_provider, resources, pipeline, ctx, LSSF_All);
}

namespace {

// The index a saved reference to a node is stored as: a node that is not live is none, so that a reused slot
// never binds the reference to another node.
uint32_t SavedNodeIndex(const Scene &scene, gen_ref node) { return scene.IsValidNodeRef(node) ? node.idx : NoIndex; }

// The components of one kind a file holds, each once, in ascending reference order, with the position of each
// by its slot.
struct SavedTable {
	// Live references, possibly with duplicates, until Finish; after that the file order of the
	// table.
	std::vector<gen_ref> refs;
	std::vector<uint32_t> position_of_slot;

	// Called once, after the last reference is added. References to slots 7, 2 and 7 again leave
	// two records, and those two slots get the positions 0 and 1 while the other slots stay at
	// NoIndex. slot_count has to cover every slot in refs, which holds because they came from that
	// pool.
	void Finish(size_t slot_count) {
		std::sort(refs.begin(), refs.end());
		refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
		position_of_slot.assign(slot_count, NoIndex);
		for (size_t i = 0; i < refs.size(); ++i)
			position_of_slot[refs[i].idx] = uint32_t(i);
	}
	// None for a reference the table does not hold (one that is not live).
	uint32_t Position(gen_ref ref) const {
		if (ref.idx >= position_of_slot.size())
			return NoIndex;
		const uint32_t at = position_of_slot[ref.idx];
		// The slot alone is not enough: comparing the whole reference also compares the
		// generation, so an old reference to a slot that was reused is stored as none.
		return at != NoIndex && refs[at] == ref ? at : NoIndex;
	}
};

template <typename T> void AddIfLive(SavedTable &table, const generational_vector_list<T> &pool, gen_ref ref) {
	if (pool.is_valid(ref))
		table.refs.push_back(ref);
}

} // namespace

bool BinarySceneFile::Save(const Scene &scene, const Writer &iw, const Handle &h, const PipelineResources &resources,
                           uint32_t flags, const std::vector<gen_ref> *list) {
	// Tested before the sink exists, so an invalid handle gets no write at all.
	if (!iw.is_valid(h))
		return false;
	RecordSink out(iw, h);
	out.Raw("QVFF", 4);
	out.U8(SceneMarker);
	out.U32(SceneFormatVersion);
	// Stored as given, and what the reader later sees as file_flags. The conditions below test
	// this same value, which is what keeps header and layout in step.
	out.U32(flags);
	const bool physics = flags & LSSF_Physics, with_scripts = flags & LSSF_Scripts;

	std::vector<gen_ref> nodes;
	// Instantiated nodes are left out in both branches, since loading the host's instance makes
	// them again. From a given list, references that are no longer live are dropped as well.
	if (flags & LSSF_Nodes) {
		if (list) {
			nodes.reserve(list->size());
			for (const gen_ref ref : *list)
				if (const Scene::Node_ *n = scene.nodes.get(ref); n && !(n->flags & NF_Instantiated))
					nodes.push_back(ref);
		} else {
			nodes.reserve(scene.nodes.size());
			for (uint32_t i = scene.nodes.first_used(); i != scene.nodes.invalid_index; i = scene.nodes.next_used(i))
				if (!(scene.nodes[i].flags & NF_Instantiated))
					nodes.push_back({i, scene.nodes.generations[i]});
		}
	}

	// Used twice, to fill the tables and to write each node's list. Both must see the same
	// filtered references, or a node would point at positions that do not match the table.
	const auto live_list = [](const std::map<gen_ref, std::vector<gen_ref>> &lists, gen_ref node, const auto &pool) {
		std::vector<gen_ref> live;
		if (const auto it = lists.find(node); it != lists.end())
			for (const gen_ref ref : it->second)
				if (pool.is_valid(ref))
					live.push_back(ref);
		return live;
	};
	const auto node_instance = [&](gen_ref node) {
		const auto it = scene.node_instance.find(node);
		return it == scene.node_instance.end() ? InvalidComponentRef : it->second;
	};

	SavedTable transforms, cameras, objects, lights, rigid_bodies, collisions, scripts, instances;
	// Only components reached from the saved nodes enter the tables. Two nodes sharing one
	// component add it twice, and Finish reduces that to one record.
	for (const gen_ref node : nodes) {
		const Scene::Node_ &n = *scene.nodes.get(node);
		AddIfLive(transforms, scene.transforms, n.components[NCI_Transform]);
		AddIfLive(cameras, scene.cameras, n.components[NCI_Camera]);
		AddIfLive(objects, scene.objects, n.components[NCI_Object]);
		AddIfLive(lights, scene.lights, n.components[NCI_Light]);
		if (physics) {
			AddIfLive(rigid_bodies, scene.rigid_bodies, n.components[NCI_RigidBody]);
			for (const gen_ref ref : live_list(scene.node_collisions, node, scene.collisions))
				collisions.refs.push_back(ref);
		}
		if (with_scripts)
			for (const gen_ref ref : live_list(scene.node_scripts, node, scene.scripts))
				scripts.refs.push_back(ref);
		AddIfLive(instances, scene.instances, node_instance(node));
	}
	if (flags & LSSF_Scene)
		for (const gen_ref ref : scene.scene_scripts)
			AddIfLive(scripts, scene.scripts, ref);
	transforms.Finish(scene.transforms.slot_count());
	cameras.Finish(scene.cameras.slot_count());
	objects.Finish(scene.objects.slot_count());
	lights.Finish(scene.lights.slot_count());
	rigid_bodies.Finish(scene.rigid_bodies.slot_count());
	collisions.Finish(scene.collisions.slot_count());
	scripts.Finish(scene.scripts.slot_count());
	instances.Finish(scene.instances.slot_count());

	// The count, then the records in table order: the counterpart of ReadTable. get can be
	// dereferenced because AddIfLive and live_list let live references in and nothing changes the
	// scene during the save.
	const auto put_table = [&](const SavedTable &table, const auto &pool, auto &&put) {
		out.U32(uint32_t(table.refs.size()));
		for (const gen_ref ref : table.refs)
			put(*pool.get(ref));
	};
	put_table(transforms, scene.transforms, [&](const Scene::Transform_ &t) {
		// Stored as the parent's slot number, the same number the node section writes for each
		// node. A live parent that is not among the saved nodes gets a number no record has, and
		// the reader turns that into no parent.
		PutTransform(out, t, SavedNodeIndex(scene, t.parent));
	});
	put_table(cameras, scene.cameras, [&](const Scene::Camera_ &c) { PutCamera(out, c); });
	put_table(objects, scene.objects, [&](const Scene::Object_ &o) {
		PutObject(out, o, resources, [&](gen_ref bone) { return SavedNodeIndex(scene, bone); });
	});
	put_table(lights, scene.lights, [&](const Scene::Light_ &l) { PutLight(out, l); });
	if (physics) {
		put_table(rigid_bodies, scene.rigid_bodies, [&](const Scene::RigidBody_ &r) { PutRigidBody(out, r); });
		put_table(collisions, scene.collisions, [&](const Scene::Collision_ &c) { PutCollision(out, c); });
	}
	if (with_scripts)
		put_table(scripts, scene.scripts, [&](const Scene::Script_ &s) { PutScript(out, s); });
	put_table(instances, scene.instances, [&](const Scene::Instance_ &i) { PutInstance(out, i); });

	if (flags & LSSF_Nodes) {
		out.U32(uint32_t(nodes.size()));
		const auto put_list = [&](const SavedTable &table, const std::vector<gen_ref> &refs) {
			out.U32(uint32_t(refs.size()));
			for (const gen_ref ref : refs)
				out.U32(table.Position(ref));
		};
		// The field order here is the one ReadNode expects, and the size of a node without name or
		// list entries is the minimum ReadNodes divides by. A new field has to be added in all
		// three places.
		for (const gen_ref node : nodes) {
			const Scene::Node_ &n = *scene.nodes.get(node);
			out.U32(node.idx);
			out.Str(n.name);
			out.U32(n.flags & StoredNodeFlags);
			out.U32(transforms.Position(n.components[NCI_Transform]));
			out.U32(cameras.Position(n.components[NCI_Camera]));
			out.U32(objects.Position(n.components[NCI_Object]));
			out.U32(lights.Position(n.components[NCI_Light]));
			if (physics) {
				out.U32(rigid_bodies.Position(n.components[NCI_RigidBody]));
				put_list(collisions, live_list(scene.node_collisions, node, scene.collisions));
			}
			if (with_scripts)
				put_list(scripts, live_list(scene.node_scripts, node, scene.scripts));
			out.U32(instances.Position(node_instance(node)));
		}
	}

	if (flags & LSSF_Scene) {
		const Scene::Environment &env = scene.environment;
		if (flags & LSSF_Nodes)
			out.U32(SavedNodeIndex(scene, scene.current_camera));
		out.C4(env.ambient);
		out.F32(env.fog_near);
		out.F32(env.fog_far);
		out.C4(env.fog_color);
		out.Str(resources.textures.GetName(env.probe.irradiance_map));
		out.Str(resources.textures.GetName(env.probe.radiance_map));
		out.U8(uint8_t(env.probe.type));
		out.U8(env.probe.parallax);
		out.V3(env.probe.trs.pos);
		out.V3(env.probe.trs.rot);
		out.V3(env.probe.trs.scl);
		out.Str(resources.textures.GetName(env.brdf_map));
		out.U8(scene.canvas.clear_z ? 1 : 0);
		out.U8(scene.canvas.clear_color ? 1 : 0);
		out.C4(scene.canvas.color);
	}

	if (flags & LSSF_Anims) {
		const size_t size_at = out.at;
		// A placeholder for the size of the block, which is not known until the clips are written.
		out.U32(0);
		const size_t start = out.at;

		const auto &anims = scene.anims;
		std::vector<uint32_t> saved_anims;
		// Clips and scene animations owned by an instance are skipped like instantiated nodes. The
		// clip's slot number is its name in the file, so gaps in the numbering are normal and the
		// reader uses a map.
		for (uint32_t i = anims.first_used(); i != anims.invalid_index; i = anims.next_used(i))
			if (!(anims[i].flags & Anim::InstanceOwned))
				saved_anims.push_back(i);
		out.U32(uint32_t(saved_anims.size()));
		for (const uint32_t i : saved_anims) {
			out.U32(i);
			SaveAnimToBinary(RecordSink::writer, out.Self(), anims[i]);
		}
		const auto anim_index = [&](gen_ref ref) { return anims.is_valid(ref) ? ref.idx : NoIndex; };
		const auto &scene_anims = scene.scene_anims;
		std::vector<uint32_t> saved_scene_anims;
		for (uint32_t i = scene_anims.first_used(); i != scene_anims.invalid_index; i = scene_anims.next_used(i))
			if (!(scene_anims[i].flags & SceneAnim::InstanceOwned))
				saved_scene_anims.push_back(i);
		out.U32(uint32_t(saved_scene_anims.size()));
		for (const uint32_t i : saved_scene_anims) {
			const SceneAnim &a = scene_anims[i];
			out.Str(a.name);
			out.I64(a.t_start);
			out.I64(a.t_end);
			out.U32(anim_index(a.anim));
			out.I64(a.frame_duration);
			out.U32(uint32_t(a.node_anims.size()));
			for (const NodeAnim &node_anim : a.node_anims) {
				out.U32(SavedNodeIndex(scene, node_anim.node));
				out.U32(anim_index(node_anim.anim));
			}
		}
		const uint32_t size = uint32_t(out.at - start);
		// Patched in the buffer directly, which leaves the write position at the end. With the
		// field at 200 the content starts at 204; ending at 324 it gets the size 120, not counting
		// the field itself.
		std::memcpy(out.bytes.data() + size_at, &size, 4);
	}

	if (flags & LSSF_KeyValues) {
		out.U32(uint32_t(scene.key_values.size()));
		for (const auto &[key, value] : scene.key_values) {
			out.Str(key);
			out.Str(value);
		}
	}
	return true;
}

bool Scene::Save_binary(const Writer &writer, const Handle &handle, const PipelineResources &resources,
                        uint32_t flags, const std::vector<gen_ref> *nodes) const {
	return BinarySceneFile::Save(*this, writer, handle, resources, flags, nodes);
}

bool Scene::SaveNodes_binary(const Writer &writer, const Handle &handle, const std::vector<gen_ref> &nodes,
                             const PipelineResources &resources) const {
	// Just the nodes with their components: no environment, animations or key/values. The same
	// list decides which components enter the tables.
	return Save_binary(writer, handle, resources, LSSF_Nodes | LSSF_Physics | LSSF_Scripts, &nodes);
}

uint32_t GetSceneBinaryFormatVersion() { return SceneFormatVersion; }

// The SaveComponent functions write a bare record without header or version, sent to the writer
// when `out` goes out of scope. The pointer must not be null. The parent is stored as its raw
// index, with no check that the node is live.
void SaveComponent(const Scene::Transform_ *transform, const Writer &writer, const Handle &handle) {
	RecordSink out(writer, handle);
	PutTransform(out, *transform, transform->parent.idx);
}

void SaveComponent(const Scene::Camera_ *camera, const Writer &writer, const Handle &handle) {
	RecordSink out(writer, handle);
	PutCamera(out, *camera);
}

void SaveComponent(const Scene::Object_ *object, const Writer &writer, const Handle &handle,
                   const PipelineResources &resources) {
	RecordSink out(writer, handle);
	// With no scene at hand, bones are stored by their raw index too.
	PutObject(out, *object, resources, [](gen_ref bone) { return bone.idx; });
}

void SaveComponent(const Scene::Light_ *light, const Writer &writer, const Handle &handle) {
	RecordSink out(writer, handle);
	PutLight(out, *light);
}

void SaveComponent(const Scene::RigidBody_ *rigid_body, const Writer &writer, const Handle &handle) {
	RecordSink out(writer, handle);
	PutRigidBody(out, *rigid_body);
}

void SaveComponent(const Scene::Collision_ *collision, const Writer &writer, const Handle &handle) {
	RecordSink out(writer, handle);
	PutCollision(out, *collision);
}

void SaveComponent(const Scene::Script_ *script, const Writer &writer, const Handle &handle) {
	RecordSink out(writer, handle);
	PutScript(out, *script);
}

void SaveComponent(const Scene::Instance_ *instance, const Writer &writer, const Handle &handle) {
	RecordSink out(writer, handle);
	PutInstance(out, *instance);
}

// Reads the bare record SaveComponent writes. The parent's idx is then still the stored number and
// has to be mapped to a node by the caller, as FixReferences does for a whole file.
bool LoadComponent(Scene::Transform_ *transform, const Reader &reader, const Handle &handle) {
	ReadStream in(reader, handle);
	return ReadTransform(in, *transform);
}

bool LoadComponent(Scene::Camera_ *camera, const Reader &reader, const Handle &handle) {
	ReadStream in(reader, handle);
	return ReadCamera(in, *camera);
}

bool LoadComponent(Scene::Object_ *object, const Reader &reader, const Handle &handle, const Reader &deps_reader,
                   const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
                   bool queue_model_loads, bool queue_texture_loads, bool do_not_load_resources, bool silent) {
	ReadStream in(reader, handle);
	// The bones come back as stored indices, like a transform's parent. False can leave the object
	// partly filled.
	return ReadObject(in, *object,
	                  {deps_reader, deps_provider, resources, pipeline, queue_model_loads, queue_texture_loads,
	                   do_not_load_resources, silent});
}

bool LoadComponent(Scene::Light_ *light, const Reader &reader, const Handle &handle) {
	ReadStream in(reader, handle);
	return ReadLight(in, *light);
}

// A bare record does not say which version it has, so the caller must pass it: 6 bytes are taken
// below version 11, otherwise 7.
bool LoadComponent(Scene::RigidBody_ *rigid_body, const Reader &reader, const Handle &handle, uint32_t version) {
	ReadStream in(reader, handle);
	return ReadRigidBody(in, *rigid_body, version);
}

bool LoadComponent(Scene::Collision_ *collision, const Reader &reader, const Handle &handle) {
	ReadStream in(reader, handle);
	return ReadCollision(in, *collision);
}

bool LoadComponent(Scene::Script_ *script, const Reader &reader, const Handle &handle) {
	ReadStream in(reader, handle);
	return ReadScript(in, *script);
}

bool LoadComponent(Scene::Instance_ *instance, const Reader &reader, const Handle &handle) {
	ReadStream in(reader, handle);
	return ReadInstance(in, *instance);
}

bool SaveSceneBinaryToFile(const char *path, const Scene &scene, const PipelineResources &resources, uint32_t flags,
                           bool) {
	const Handle handle = g_file_write_provider.open(or_empty(path));
	// The sink inside the save hands over its bytes before this call returns, thus before the
	// handle is closed. A handle that is not valid makes the save return false.
	const bool ok = scene.Save_binary(g_file_writer, handle, resources, flags, nullptr);
	g_file_write_provider.close(handle);
	return ok;
}

bool SaveSceneBinaryToData(Data &data, const Scene &scene, const PipelineResources &resources, uint32_t flags, bool) {
	// The temporary handle lives until the end of the full expression, which covers the write made
	// when the sink is destroyed inside the call.
	return scene.Save_binary(g_data_writer, DataWriteHandle(data), resources, flags, nullptr);
}

namespace {

bool IsBinarySceneThrough(const Reader &reader, const ReadProvider &provider, const char *name) {
	const OpenedHandle opened{provider, provider.open(or_empty(name), false)};
	// The validity test must come first, because the peek requires a valid handle. A name that
	// cannot be opened is simply not a binary scene.
	return reader.is_valid(opened.h) && StartsWithBinarySceneMagic(reader, opened.h);
}

bool LoadSceneBinaryThrough(const Reader &reader, const ReadProvider &provider, const char *name, Scene &scene,
                            PipelineResources &resources, const PipelineInfo &pipeline, LoadSceneContext &ctx,
                            uint32_t flags) {
	const OpenedHandle opened{provider, provider.open(or_empty(name), false)};
	// The reader and provider that opened the scene also serve the resources it names, so a scene
	// from the assets finds its models and textures there. A failed open is left to Load_binary,
	// which checks the handle and reports it.
	return scene.Load_binary(reader, opened.h, name, reader, provider, resources, pipeline, ctx, flags);
}

} // namespace

bool IsBinarySceneFile(const char *path) { return IsBinarySceneThrough(g_file_reader, g_file_read_provider, path); }

bool IsBinarySceneAsset(const char *name) {
	return IsBinarySceneThrough(g_assets_reader, g_assets_read_provider, name);
}

bool LoadSceneBinaryFromFile(const char *path, Scene &scene, PipelineResources &resources,
                             const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags, bool) {
	return LoadSceneBinaryThrough(g_file_reader, g_file_read_provider, path, scene, resources, pipeline, ctx, flags);
}

bool LoadSceneBinaryFromAssets(const char *name, Scene &scene, PipelineResources &resources,
                               const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags, bool) {
	return LoadSceneBinaryThrough(g_assets_reader, g_assets_read_provider, name, scene, resources, pipeline, ctx,
	                              flags);
}

bool LoadSceneBinaryFromData(const Data &data, const char *name, Scene &scene, const Reader &reader,
                             const ReadProvider &provider, PipelineResources &resources,
                             const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags, bool) {
	// Only the scene itself comes from memory. What it names is read through the reader and
	// provider the caller passes, and the name serves the messages.
	return scene.Load_binary(g_data_reader, DataReadHandle(data), name, reader, provider, resources, pipeline, ctx,
	                         flags);
}

} // namespace qv
