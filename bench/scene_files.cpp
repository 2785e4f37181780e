// Scene files over 100,000 nodes: every node a transform in a random tree whose parents come first, one in ten
// with a light, one in ten with a rigid body and a sphere collision.
// Binary: the engine saves the scene with LSSF_All into a new buffer, and loads that buffer into a new scene.
// The baseline keeps the same content in plain arrays (the component records, a name and component positions
// per node): it writes the same bytes (checked once before timing) into a new buffer, and parses them back
// into new arrays through the same reader table, with an ordered map from node index to position for the
// parents. Fixed-size records are taken in one read on both sides.
// JSON: the engine builds the document of the nodes with Scene::Save_json and reads it into a new scene with
// Scene::Load_json. The baseline builds the same document (checked once) from the plain arrays with the library
// and reads it back into new arrays member for member, parents through an ordered map as above; both reads
// give the same content (checked once).
// Target: within 2x each; the loads allocate, so every pass is reported.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "engine/render/json_math.h"
#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "engine/render/read_stream.h"
#include "engine/scene/scene_load_binary.h"
#include "engine/scene/scene_load_json.h"
#include "engine/scene/unit_fraction.h"
#include "foundation/log.h"
#include "tests/support/no_files.h"

namespace {

// Node i gets a light when i ends in 3 and a body with a sphere when it ends in 7, so this count
// gives 10,000 of each.
constexpr int Count = 100000;
constexpr int Passes = 10;
constexpr double Target = 2.0;
// Marks an absent reference in the plain arrays, in the file and in the components array of the
// JSON. It can't collide with a position, since those stay below Count.
constexpr uint32_t None = 0xFFFFFFFF;

using Transform_ = qv::Scene::Transform_;
using Light_ = qv::Scene::Light_;
using RigidBody_ = qv::Scene::RigidBody_;
using Collision_ = qv::Scene::Collision_;

// The component fields are positions in the arrays of PlainScene, not engine references. index is
// the number the file stores for the node, which the loaders map back to a position.
struct PlainNode {
	uint32_t index;
	std::string name;
	uint32_t transform = None, light = None, rigid_body = None;
	std::vector<uint32_t> collisions;
};

// Array order is file order, and nodes refer to records by position, so inserting or removing a
// record in the middle would shift what later nodes point to.
struct PlainScene {
	std::vector<Transform_> transforms; // parent: the position of the parent node, or None
	std::vector<Light_> lights;
	std::vector<RigidBody_> rigid_bodies;
	std::vector<Collision_> collisions;
	std::vector<PlainNode> nodes;
};

// Depends on i alone, because Build calls it separately for the scene and for the plain arrays and
// both must get the same floats. For i = 23 the remainders are 6, 3 and 1, giving (1.5, -1.5, 1).
qv::Vec3 Pos(int i) { return {float(i % 17) * 0.25f, float(i % 5) * -0.5f, float(i % 11)}; }
// Angles in radians; the JSON document holds them in degrees. For i = 23 the remainders 2, 10 and
// 2 give about (0.2, 2.0, -0.6).
qv::Vec3 Rot(int i) { return {float(i % 7) * 0.1f, float(i % 13) * 0.2f, float(i % 3) * -0.3f}; }

// The same content twice: in a scene, and in plain arrays in the order the file holds it.
void Build(qv::Scene &scene, PlainScene &plain) {
	// A fixed seed gives the same tree on every run, so timings of different runs cover the same
	// content.
	std::mt19937 rng(2024);
	for (int i = 0; i < Count; ++i) {
		// The draw lies in 0 to i - 1, so the parent already exists. Node 0 must skip it, as a
		// remainder by zero is undefined.
		const int parent = i ? int(rng() % uint32_t(i)) : -1;
		const std::string name = "node " + std::to_string(i);
		const qv::Node node = scene.CreateNode(name);
		// Built by hand instead of looked up: this relies on a fresh scene numbering its nodes 0,
		// 1, 2 and so on with generation 0.
		const qv::gen_ref parent_ref = parent < 0 ? qv::InvalidNodeRef : qv::gen_ref{uint32_t(parent), 0};
		const qv::Transform transform = scene.CreateTransform(Pos(i), Rot(i), qv::Vec3::One, parent_ref);
		scene.SetNodeTransform(node.ref, transform.ref);
		// The position is the array's size before the push below, so these two lines must keep
		// their order. The light, body and collision positions are taken the same way.
		PlainNode record{uint32_t(i), name, uint32_t(plain.transforms.size()), None, None, {}};
		plain.transforms.push_back({Pos(i), Rot(i), qv::Vec3::One, {parent < 0 ? None : uint32_t(parent), 0}});
		if (i % 10 == 3) {
			const qv::Light light = scene.CreatePointLight(5.f + float(i % 7), qv::Color::White, 1.f, qv::Color::White,
			                                               1.f, 0.f, qv::LST_None, 0.0001f);
			scene.SetNodeLight(node.ref, light.ref);
			record.light = uint32_t(plain.lights.size());
			// Fields not set here keep the defaults of the record, which have to match what
			// CreatePointLight stores for the arguments above. A mismatch shows up in the byte
			// comparison in main.
			Light_ l;
			l.radius = 5.f + float(i % 7);
			l.pssm_split = {0, 0, 0, 0};
			plain.lights.push_back(l);
		}
		// A different last digit than the lights, so no node has both a light and a body.
		if (i % 10 == 7) {
			scene.SetNodeRigidBody(node.ref, scene.CreateRigidBody().ref);
			scene.SetNodeCollision(node.ref, 0, scene.CreateSphereCollision(0.5f, 2.f));
			record.rigid_body = uint32_t(plain.rigid_bodies.size());
			// The braces make a list of one element holding the position, not a list of that
			// length.
			record.collisions = {uint32_t(plain.collisions.size())};
			plain.rigid_bodies.push_back({});
			Collision_ c;
			// A sphere keeps its radius in the x component of the size.
			c.size.x = 0.5f;
			c.mass = 2.f;
			plain.collisions.push_back(c);
		}
		plain.nodes.push_back(std::move(record));
	}
}

// The baseline's writer: bytes appended to one buffer, handed to the writer at the end.
struct Out {
	std::string bytes;
	// Copies the value as it lies in memory, so the argument's type decides the field's width.
	// That is why counts and enums are cast at the calls: a bare size() would put a size_t where
	// the file has 32 bits.
	template <typename T> void Put(T v) { bytes.append(reinterpret_cast<const char *>(&v), sizeof v); }
	// Component by component, so the record is 12 bytes whatever the layout of Vec3.
	void V3(const qv::Vec3 &v) { Put(v.x), Put(v.y), Put(v.z); }
	void C4(const qv::Color &c) { Put(c.r), Put(c.g), Put(c.b), Put(c.a); }
	void Str(const std::string &s) {
		// The length takes 16 bits and no terminator follows, so a string must stay below 65,536
		// bytes. The longest name here, "node 99999", has 10.
		Put(uint16_t(s.size()));
		bytes.append(s);
	}
};

// The order of the calls is the file format: a header, then sections that each start with a 32-bit
// count, then the scene block. LoadPlain takes blocks of fixed size in the same order, so a field
// added here needs its bytes added there too.
void SavePlain(const PlainScene &plain, qv::Data &data) {
	Out out;
	out.bytes.append("QVFF");
	// With the four letters before it this makes 4 + 1 + 4 + 4 = 13 bytes, the header LoadPlain
	// takes in one read.
	out.Put(uint8_t(1)), out.Put(uint32_t(11)), out.Put(uint32_t(qv::LSSF_All));
	out.Put(uint32_t(plain.transforms.size()));
	for (const Transform_ &t : plain.transforms)
		out.V3(t.pos), out.V3(t.rot), out.V3(t.scl), out.Put(t.parent.idx);
	out.Put(uint32_t(0)), out.Put(uint32_t(0)); // cameras, objects
	out.Put(uint32_t(plain.lights.size()));
	for (const Light_ &l : plain.lights) {
		out.Put(uint32_t(l.type)), out.Put(uint32_t(l.shadow_type)), out.C4(l.diffuse), out.Put(l.diffuse_intensity);
		out.C4(l.specular), out.Put(l.specular_intensity), out.Put(l.radius), out.Put(l.inner_angle);
		out.Put(l.outer_angle), out.Put(l.pssm_split.x), out.Put(l.pssm_split.y), out.Put(l.pssm_split.z);
		out.Put(l.pssm_split.w), out.Put(l.priority), out.Put(l.shadow_bias), out.Put(l.shadow_near);
		out.Put(l.shadow_far);
	}
	out.Put(uint32_t(plain.rigid_bodies.size()));
	for (const RigidBody_ &r : plain.rigid_bodies)
		out.Put(uint8_t(r.type)), out.Put(r.linear_damping), out.Put(r.angular_damping), out.Put(r.restitution),
		    out.Put(r.friction), out.Put(r.rolling_friction), out.Put(uint8_t(r.continuous_collision_detection));
	out.Put(uint32_t(plain.collisions.size()));
	for (const Collision_ &c : plain.collisions)
		out.Put(uint8_t(c.type)), out.Put(c.mass), out.Str(c.path), out.V3(c.pos), out.V3(c.rot), out.V3(c.size);
	out.Put(uint32_t(0)), out.Put(uint32_t(0)); // scripts, instances
	out.Put(uint32_t(plain.nodes.size()));
	for (const PlainNode &n : plain.nodes) {
		out.Put(n.index), out.Str(n.name), out.Put(uint32_t(0));
		// Five component slots in fixed order: transform, two that stay empty, light, rigid body.
		// The JSON components array uses the same positions.
		out.Put(n.transform), out.Put(None), out.Put(None), out.Put(n.light), out.Put(n.rigid_body);
		out.Put(uint32_t(n.collisions.size()));
		for (const uint32_t c : n.collisions)
			out.Put(c);
		out.Put(uint32_t(0)), out.Put(None); // scripts, instance
	}
	// Scene block: no camera and the default environment and canvas; no animations, no key/values.
	out.Put(None);
	// The fields from here to the last count have fixed values, so LoadPlain can take the whole
	// tail as one block.
	out.C4({0, 0, 0, 0}), out.Put(0.f), out.Put(0.f), out.C4({0, 0, 0, 0}), out.Str(""), out.Str("");
	out.Put(uint8_t(0)), out.Put(uint8_t(0)), out.V3(qv::Vec3::Zero), out.V3(qv::Vec3::Zero), out.V3(qv::Vec3::One);
	out.Str(""), out.Put(uint8_t(1)), out.Put(uint8_t(1)), out.C4({0, 0, 0, 1});
	out.Put(uint32_t(8)), out.Put(uint32_t(0)), out.Put(uint32_t(0));
	out.Put(uint32_t(0));
	data.Write(out.bytes.data(), out.bytes.size());
}

// The baseline's reader over the reader table, stopping at the first short read as the engine does.
struct In {
	qv::ReadStream in;
	// The value starts at zero, so a read that delivers nothing gives 0 and not an indeterminate
	// value.
	template <typename T> T Get() {
		T v{};
		in.Take(&v, sizeof v);
		return v;
	}
	// The array's size is deduced, so the length read can't differ from the buffer. The returned
	// pointer is a cursor for Field and is valid only as long as the caller's array.
	template <size_t N> const uint8_t *Block(uint8_t (&bytes)[N]) {
		in.Take(bytes, N);
		return bytes;
	}
};

// Advances the caller's cursor past the field. The copy goes through memcpy because fields aren't
// aligned: the mass of a collision, for example, starts at offset 1, behind the type byte.
template <typename T> T Field(const uint8_t *&p) {
	T v;
	std::memcpy(&v, p, sizeof v);
	p += sizeof v;
	return v;
}

// Reads must happen in file order. Separate initialisers and the elements of a braced list are
// evaluated left to right; arguments of an ordinary constructor call would carry no such promise.
qv::Vec3 FieldV3(const uint8_t *&p) {
	const float x = Field<float>(p), y = Field<float>(p);
	return {x, y, Field<float>(p)};
}

qv::Color FieldC4(const uint8_t *&p) {
	const float r = Field<float>(p), g = Field<float>(p), b = Field<float>(p);
	return {r, g, b, Field<float>(p)};
}

// Expects the cursor of the data at the first byte. Records go straight into the arrays, but
// parents hold file indices until the last loop turns them into positions.
void LoadPlain(const qv::Data &data, PlainScene &plain) {
	const qv::DataReadHandle h(data);
	In in{qv::ReadStream(qv::g_data_reader, h)};
	uint8_t header[13];
	in.Block(header);
	// The count sizes the array once, so the loop fills records in place without regrowing.
	plain.transforms.resize(in.Get<uint32_t>());
	for (Transform_ &t : plain.transforms) {
		// Three vectors of 12 bytes and the 4-byte parent index.
		uint8_t bytes[40];
		const uint8_t *p = in.Block(bytes);
		t.pos = FieldV3(p), t.rot = FieldV3(p), t.scl = FieldV3(p);
		t.parent.idx = Field<uint32_t>(p);
	}
	// The counts of cameras and objects. They are zero in this file, so no records follow that
	// would have to be read.
	in.Get<uint32_t>(), in.Get<uint32_t>();
	plain.lights.resize(in.Get<uint32_t>());
	for (Light_ &l : plain.lights) {
		// 23 four-byte fields: two enums, two colours of four floats, the split of four, and nine
		// single floats.
		uint8_t bytes[92];
		const uint8_t *p = in.Block(bytes);
		l.type = qv::LightType(Field<uint32_t>(p)), l.shadow_type = qv::LightShadowType(Field<uint32_t>(p));
		l.diffuse = FieldC4(p), l.diffuse_intensity = Field<float>(p), l.specular = FieldC4(p);
		l.specular_intensity = Field<float>(p), l.radius = Field<float>(p), l.inner_angle = Field<float>(p);
		l.outer_angle = Field<float>(p);
		// Named first so that the four components are taken in file order.
		const float x = Field<float>(p), y = Field<float>(p), z = Field<float>(p);
		l.pssm_split = {x, y, z, Field<float>(p)};
		l.priority = Field<float>(p), l.shadow_bias = Field<float>(p), l.shadow_near = Field<float>(p);
		l.shadow_far = Field<float>(p);
	}
	plain.rigid_bodies.resize(in.Get<uint32_t>());
	for (RigidBody_ &r : plain.rigid_bodies) {
		uint8_t b[7];
		in.Block(b);
		// Filled by position, so the bytes must follow the member order of the record: type, four
		// damping and contact fractions, rolling friction, then the flag.
		r = {qv::RigidBodyType(b[0]), b[1], b[2], b[3], b[4], b[5], b[6] != 0};
	}
	plain.collisions.resize(in.Get<uint32_t>());
	for (Collision_ &c : plain.collisions) {
		// The path between these two parts has a variable length, so the record can't be one
		// block: 1 + 4 bytes come before it and three vectors after it.
		uint8_t head[5], shape[36];
		const uint8_t *p = in.Block(head);
		c.type = qv::CollisionType(Field<uint8_t>(p)), c.mass = Field<float>(p);
		in.in.String(c.path);
		p = in.Block(shape);
		c.pos = FieldV3(p), c.rot = FieldV3(p), c.size = FieldV3(p);
	}
	in.Get<uint32_t>(), in.Get<uint32_t>();
	std::map<uint32_t, uint32_t> index_map;
	plain.nodes.resize(in.Get<uint32_t>());
	for (uint32_t i = 0; i < plain.nodes.size(); ++i) {
		PlainNode &n = plain.nodes[i];
		n.index = in.Get<uint32_t>();
		in.in.String(n.name);
		// Seven 32-bit fields: one that is skipped, the five component slots and the number of
		// collisions. The calls to Field without a target step over the unused ones.
		uint8_t fixed[28];
		const uint8_t *p = in.Block(fixed);
		Field<uint32_t>(p);
		n.transform = Field<uint32_t>(p), Field<uint32_t>(p), Field<uint32_t>(p), n.light = Field<uint32_t>(p);
		n.rigid_body = Field<uint32_t>(p);
		n.collisions.resize(Field<uint32_t>(p));
		for (uint32_t &c : n.collisions)
			c = in.Get<uint32_t>();
		// The script count and the instance slot, read to bring the stream to the next node.
		in.Get<uint32_t>(), in.Get<uint32_t>();
		// Should an index occur twice, the later node wins.
		index_map[n.index] = i;
	}
	// Has to wait until the nodes are read, because the transforms come before them in the file
	// and the map is complete only now. A parent missing from the map becomes None, which makes
	// the node a root. Build numbers nodes by position, so the values stay the same here, but the
	// lookup cost is paid.
	for (Transform_ &t : plain.transforms)
		if (t.parent.idx != None) {
			const auto it = index_map.find(t.parent.idx);
			t.parent.idx = it == index_map.end() ? None : it->second;
		}
	// The terms follow the writes at the end of SavePlain and add up to 122 bytes. The content is
	// read and dropped.
	uint8_t rest[4 + 40 + 2 + 2 + 38 + 2 + 18 + 12 + 4];
	in.Block(rest);
}

// This is the float just below 180 / pi, not the nearest one, which is about 57.29578018.
// Replacing it with a freshly computed constant can change the last bit of an angle and make the
// documents differ in main.
constexpr float DegreesPerRadian = 57.2957763671875f;
constexpr float RadiansPerDegree = 0.01745329238474369f;

// The baseline's document, member for member as the engine writes it.
qv::json SaveJsonPlain(const PlainScene &plain) {
	using qv::json;
	json document;
	// The reference points into the document. Like those of the later sections, it is no longer
	// used once the next key is added, so growth of the document can't leave it dangling.
	json &transforms = document["transforms"] = json::array();
	// The library's value type has no reserve of its own, so this reaches for the vector inside
	// it.
	transforms.get_ref<json::array_t &>().reserve(plain.transforms.size());
	for (const Transform_ &t : plain.transforms) {
		// The new element is null and turns into an object at the first key. The reference holds
		// until the next element is appended.
		json &j = transforms.emplace_back();
		j["pos"] = t.pos;
		j["rot"] = qv::Vec3(t.rot.x * DegreesPerRadian, t.rot.y * DegreesPerRadian, t.rot.z * DegreesPerRadian);
		j["scl"] = t.scl;
		// A root is written as null, unlike an empty component slot, which is written as the
		// number None. Both arms are wrapped because the conditional needs one common type.
		j["parent"] = t.parent.idx == None ? json(nullptr) : json(t.parent.idx);
	}
	json &lights = document["lights"] = json::array();
	for (const Light_ &l : plain.lights) {
		json &j = lights.emplace_back();
		j["type"] = l.type;
		j["shadow_type"] = l.shadow_type;
		j["diffuse"] = l.diffuse;
		j["diffuse_intensity"] = l.diffuse_intensity;
		j["specular"] = l.specular;
		j["specular_intensity"] = l.specular_intensity;
		j["radius"] = l.radius;
		j["inner_angle"] = l.inner_angle;
		j["outer_angle"] = l.outer_angle;
		j["pssm_split"] = l.pssm_split;
		j["priority"] = l.priority;
		j["shadow_bias"] = l.shadow_bias;
		j["shadow_near"] = l.shadow_near;
		j["shadow_far"] = l.shadow_far;
	}
	json &bodies = document["rigid_bodies"] = json::array();
	for (const RigidBody_ &r : plain.rigid_bodies) {
		json &j = bodies.emplace_back();
		j["type"] = r.type;
		// The record keeps the fraction as one byte; the document holds the decoded float, and
		// LoadJsonPlain encodes it again.
		j["linear_damping"] = qv::DecodeUnitFraction(r.linear_damping);
		j["angular_damping"] = qv::DecodeUnitFraction(r.angular_damping);
		j["restitution"] = qv::DecodeUnitFraction(r.restitution);
		j["friction"] = qv::DecodeUnitFraction(r.friction);
		j["rolling_friction"] = qv::DecodeUnitFraction(r.rolling_friction);
		j["continuous_collision_detection"] = r.continuous_collision_detection;
	}
	json &collisions = document["collisions"] = json::array();
	for (const Collision_ &c : plain.collisions) {
		json &j = collisions.emplace_back();
		j["type"] = c.type;
		j["mass"] = c.mass;
		j["path"] = c.path;
		j["pos"] = c.pos;
		// Written as it is, without the conversion to degrees that transforms get; the reader
		// below leaves it alone as well.
		j["rot"] = c.rot;
		// The size goes under the key scl, and the reader has to use that key too.
		j["scl"] = c.size;
	}
	json &nodes = document["nodes"] = json::array();
	nodes.get_ref<json::array_t &>().reserve(plain.nodes.size());
	for (const PlainNode &n : plain.nodes) {
		json &j = nodes.emplace_back();
		j["idx"] = n.index;
		j["name"] = n.name;
		j["disabled"] = false;
		json &components = j["components"] = json::array();
		for (const uint32_t position : {n.transform, None, None, n.light, n.rigid_body})
			components.push_back(position);
		// The key comes into being with the first collision, so nodes without one have no such
		// member. That is why the reader looks it up with find instead of at.
		for (const uint32_t c : n.collisions)
			j["collisions"].emplace_back()["idx"] = c;
	}
	return document;
}

// Appends to the arrays, so the target must be empty: positions stored in the nodes count from the
// start of each array. A missing key makes at() throw, except for the optional collisions.
void LoadJsonPlain(const qv::json &document, PlainScene &plain) {
	using qv::json;
	for (const json &j : document.at("transforms")) {
		const qv::Vec3 pos = qv::ReadJsonVec3(j.at("pos")), rot = qv::ReadJsonVec3(j.at("rot"));
		const qv::Vec3 scl = qv::ReadJsonVec3(j.at("scl"));
		const json &parent = j.at("parent");
		plain.transforms.push_back({pos,
		                            {rot.x * RadiansPerDegree, rot.y * RadiansPerDegree, rot.z * RadiansPerDegree},
		                            scl,
		                            {parent.is_null() ? None : parent.get<uint32_t>(), 0}});
	}
	for (const json &j : document.at("lights")) {
		Light_ &l = plain.lights.emplace_back();
		l.type = j.at("type").get<qv::LightType>(), l.shadow_type = j.at("shadow_type").get<qv::LightShadowType>();
		l.diffuse = j.at("diffuse").get<qv::Color>(), l.diffuse_intensity = j.at("diffuse_intensity").get<float>();
		l.specular = j.at("specular").get<qv::Color>();
		l.specular_intensity = j.at("specular_intensity").get<float>(), l.radius = j.at("radius").get<float>();
		l.inner_angle = j.at("inner_angle").get<float>(), l.outer_angle = j.at("outer_angle").get<float>();
		l.pssm_split = j.at("pssm_split").get<qv::Vec4>(), l.priority = j.at("priority").get<float>();
		l.shadow_bias = j.at("shadow_bias").get<float>(), l.shadow_near = j.at("shadow_near").get<float>();
		l.shadow_far = j.at("shadow_far").get<float>();
	}
	for (const json &j : document.at("rigid_bodies")) {
		RigidBody_ &r = plain.rigid_bodies.emplace_back();
		r.type = j.at("type").get<qv::RigidBodyType>();
		r.linear_damping = qv::EncodeUnitFraction(j.at("linear_damping").get<float>());
		r.angular_damping = qv::EncodeUnitFraction(j.at("angular_damping").get<float>());
		r.restitution = qv::EncodeUnitFraction(j.at("restitution").get<float>());
		r.friction = qv::EncodeUnitFraction(j.at("friction").get<float>());
		r.rolling_friction = qv::EncodeUnitFraction(j.at("rolling_friction").get<float>());
		r.continuous_collision_detection = j.at("continuous_collision_detection").get<bool>();
	}
	for (const json &j : document.at("collisions")) {
		Collision_ &c = plain.collisions.emplace_back();
		c.type = j.at("type").get<qv::CollisionType>(), c.mass = j.at("mass").get<float>();
		c.path = j.at("path").get<std::string>(), c.pos = qv::ReadJsonVec3(j.at("pos"));
		c.rot = qv::ReadJsonVec3(j.at("rot")), c.size = qv::ReadJsonVec3(j.at("scl"));
	}
	std::map<uint32_t, uint32_t> index_map;
	for (const json &j : document.at("nodes")) {
		PlainNode &n = plain.nodes.emplace_back();
		n.index = j.at("idx").get<uint32_t>();
		n.name = j.at("name").get<std::string>();
		// PlainNode has no field for this, so the value is handed to the benchmark library to keep
		// the lookup and conversion from being optimised away.
		benchmark::DoNotOptimize(j.at("disabled").get<bool>());
		const json &components = j.at("components");
		// Slots 1 and 2 are passed over, as the plain arrays hold nothing for them.
		n.transform = components.at(0).get<uint32_t>(), n.light = components.at(3).get<uint32_t>();
		n.rigid_body = components.at(4).get<uint32_t>();
		if (const auto slots = j.find("collisions"); slots != j.end())
			for (const json &slot : *slots)
				n.collisions.push_back(slot.at("idx").get<uint32_t>());
		// The node was just appended, so its position is the size less one.
		index_map[n.index] = uint32_t(plain.nodes.size() - 1);
	}
	// The same lookup as in LoadPlain, after the loop for the same reason: a transform may name a
	// node that has not been read at that point.
	for (Transform_ &t : plain.transforms)
		if (t.parent.idx != None) {
			const auto it = index_map.find(t.parent.idx);
			t.parent.idx = it == index_map.end() ? None : it->second;
		}
}

// Drops the message, so logging output does not add to the measured time.
void Quiet(const char *, int, const char *, void *) {}

} // namespace

int main(int argc, char **argv) {
	qv::set_log_hook(Quiet, nullptr); // the load line of every pass
	// Static storage lets the lambdas below use these objects without capturing them.
	static qv::Scene scene;
	static qv::PipelineResources resources;
	static PlainScene plain;
	static const qv::PipelineInfo pipeline;
	Build(scene, plain);

	static qv::Data engine_file, baseline_file;
	qv::SaveSceneBinaryToData(engine_file, scene, resources, qv::LSSF_All, false);
	SavePlain(plain, baseline_file);
	// The sizes are compared first, so memcmp stays inside both buffers. On a difference the
	// program ends before timing, since the two sides would not be doing the same work.
	if (engine_file.GetSize() != baseline_file.GetSize() ||
	    std::memcmp(engine_file.GetData(), baseline_file.GetData(), engine_file.GetSize()) != 0) {
		std::fprintf(stderr, "the baseline does not write the engine's bytes\n");
		return 1;
	}

	qv_bench::AddAllocatingPair(
	    "binary save", Target, Passes,
	    [] {
		    // A local buffer, so its allocation and release are part of the pass on both sides.
		    qv::Data data;
		    qv::SaveSceneBinaryToData(data, scene, resources, qv::LSSF_All, false);
		    benchmark::DoNotOptimize(data.GetData());
	    },
	    [] {
		    qv::Data data;
		    SavePlain(plain, data);
		    benchmark::DoNotOptimize(data.GetData());
	    });

	// Empty until the setup lambda of a load pair fills them; the timed lambdas dereference both
	// without a test.
	static std::unique_ptr<qv::Scene> loaded;
	static std::unique_ptr<PlainScene> parsed;
	qv_bench::AddAllocatingPair(
	    "binary load", Target, Passes,
	    [] {
		    qv::LoadSceneContext ctx;
		    // The file is shared by the passes, so the cursor goes back to the start before
		    // reading.
		    engine_file.SetCursor(0);
		    qv::LoadSceneBinaryFromData(engine_file, "bench", *loaded, qv::g_data_reader, qv_test::kNoFiles, resources,
		                                pipeline, ctx, qv::LSSF_All, false);
		    benchmark::DoNotOptimize(ctx.view.nodes.data());
	    },
	    [] {
		    baseline_file.SetCursor(0);
		    LoadPlain(baseline_file, *parsed);
		    benchmark::DoNotOptimize(parsed->nodes.data());
	    },
	    [] {
		    loaded = std::make_unique<qv::Scene>();
		    parsed = std::make_unique<PlainScene>();
	    });

	// JSON: the same document on both sides, and the same content read from it.
	static qv::json document;
	// This document serves twice: as the reference for the baseline's writer and as the input of
	// the load pair.
	scene.Save_json(document, resources, qv::LSSF_Nodes);
	if (document != SaveJsonPlain(plain)) {
		std::fprintf(stderr, "the baseline does not build the engine's document\n");
		return 1;
	}
	{
		// Both sides read the same document, and each result is saved again. The two savers were
		// just shown to agree on this content, so a difference here points to the readers. The
		// baseline has no engine scene to compare directly.
		qv::Scene read;
		qv::LoadSceneContext ctx;
		read.Load_json(document, "bench", qv::g_data_reader, qv_test::kNoFiles, resources, pipeline, ctx, qv::LSSF_All);
		qv::json again;
		read.Save_json(again, resources, qv::LSSF_Nodes);
		PlainScene read_plain;
		LoadJsonPlain(document, read_plain);
		if (again != SaveJsonPlain(read_plain)) {
			std::fprintf(stderr, "the baseline does not read what the engine reads\n");
			return 1;
		}
	}

	qv_bench::AddAllocatingPair(
	    "JSON save", Target, Passes,
	    [] {
		    qv::json out;
		    scene.Save_json(out, resources, qv::LSSF_Nodes);
		    benchmark::DoNotOptimize(out);
	    },
	    [] { benchmark::DoNotOptimize(SaveJsonPlain(plain)); });

	qv_bench::AddAllocatingPair(
	    "JSON load", Target, Passes,
	    [] {
		    qv::LoadSceneContext ctx;
		    loaded->Load_json(document, "bench", qv::g_data_reader, qv_test::kNoFiles, resources, pipeline, ctx,
		                      qv::LSSF_All);
		    benchmark::DoNotOptimize(ctx.view.nodes.data());
	    },
	    [] {
		    LoadJsonPlain(document, *parsed);
		    benchmark::DoNotOptimize(parsed->nodes.data());
	    },
	    [] {
		    // Fresh targets matter here in particular, because LoadJsonPlain appends and a reused
		    // PlainScene would keep the earlier content.
		    loaded = std::make_unique<qv::Scene>();
		    parsed = std::make_unique<PlainScene>();
	    });
	return qv_bench::RunPairs(argc, argv);
}
