// The JSON scene document: its writer and reader over the scene's pools, and the entry points of its text and
// MessagePack forms.
//
// Sections name each other by numbers: a component by its position in the array of its kind, a node or an
// animation by its slot index in the writing scene (its saved index). 4294967295 (or null) is no position
// and no index. A position outside its array reads as absent, as does a saved index no node object carries.
#include "engine/scene/scene_load_json.h"
#include "engine/render/json_math.h"
#include "engine/render/resource_load_queue.h"
#include "engine/anim/anim_load_json.h"
#include "engine/scene/pool.h"
#include "engine/scene/scene_load.h"
#include "engine/scene/unit_fraction.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/time.h"

#include <algorithm>
#include <array>

namespace qv {

namespace {

// The greatest uint32_t, so AtPosition turns it away with its ordinary bounds test and needs no
// case of its own for it.
constexpr uint32_t AbsentIndex = 0xFFFFFFFF;

// The records of one kind that a document holds, in reference order (generation first, then slot): a record's
// position in its array is the number of references before it.
struct RecordSet {
	// Filled in any order and with repeats while nodes are walked; positions mean nothing until
	// Seal has run, and adding a reference afterwards would shift them.
	std::vector<gen_ref> refs;

	// Sorting brings repeats together so that unique can drop them: a component held by two nodes
	// gets one record and both nodes name it. References A, C, A, with A before C, become A, C,
	// and Position(C) is 1.
	void Seal() {
		std::sort(refs.begin(), refs.end());
		refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
	}

	// AbsentIndex for a reference the set does not hold (not a live component).
	uint32_t Position(gen_ref ref) const {
		// The binary search relies on the order made by Seal. lower_bound stops at the first
		// reference not less than the one sought, so the equality test is what tells a held
		// reference from a gap.
		const auto at = std::lower_bound(refs.begin(), refs.end(), ref);
		return at != refs.end() && *at == ref ? uint32_t(at - refs.begin()) : AbsentIndex;
	}
};

// A position or a saved index: null reads as absent.
uint32_t ReadIndex(const json &j) { return j.is_null() ? AbsentIndex : GetJsonInteger<uint32_t>(j); }

// The reading counterpart of RecordSet::Position: with 3 records, positions 0 to 2 give a
// reference, and 3 or AbsentIndex gives the invalid one.
gen_ref AtPosition(const std::vector<gen_ref> &refs, uint32_t position) {
	return position < refs.size() ? refs[position] : invalid_gen_ref;
}

// Searches without inserting, so asking for an unknown index leaves the map as it was.
gen_ref Resolve(const std::map<uint32_t, gen_ref> &refs, uint32_t saved_index) {
	const auto found = refs.find(saved_index);
	return found == refs.end() ? invalid_gen_ref : found->second;
}

// The context's node index map, with a table of the indices this load gave in front of it: a document numbers
// its nodes by slot, so the table stays small and spares a tree search per parent and bone. Bounded by the
// document's node count, whatever indices it holds.
struct NodeIndices {
	std::map<uint32_t, gen_ref> &map;
	// Indices from this limit on live in the map alone. With 100 nodes the limit is 264: index 263
	// still gets a table entry, while a stray index of 4000000000 cannot force a huge allocation.
	const size_t table_limit;
	std::vector<gen_ref> table; // index -> node of this load, invalid where it gave none

	NodeIndices(std::map<uint32_t, gen_ref> &map, size_t node_count) : map(map), table_limit(2 * node_count + 64) {}

	// Writes both the map and the table, so the two agree on every index this load adds. The map
	// belongs to the context, which is how LoadEnvironment finds the current camera. If two node
	// objects carry the same index, the later one wins in both.
	void Add(uint32_t index, gen_ref node) {
		// The end hint makes an ascending insertion constant time on average; an index out of
		// order only costs the usual tree search.
		map.insert_or_assign(map.end(), index, node); // indices usually ascend
		if (index < table_limit) {
			// Grows only as far as the index needs and fills the gap with invalid references:
			// index 5 on an empty table gives 6 entries, of which 0 to 4 are invalid and fall
			// through to the map in Find.
			if (index >= table.size())
				table.resize(size_t(index) + 1, invalid_gen_ref);
			table[index] = node;
		}
	}

	gen_ref Find(uint32_t index) const {
		// A table miss is not yet an unknown index: it may lie at or above the limit, or have been
		// in the context's map before this load. Only the map's answer is final.
		if (index < table.size() && table[index] != invalid_gen_ref)
			return table[index];
		return Resolve(map, index);
	}
};

// The members of a node object, found in one pass over it rather than one search each: the documents of large
// scenes are mostly node objects. A required member that is missing is asked of the object, so that the
// library raises its error (403, or 304 for a value that is not an object).
struct NodeMembers {
	// This reference and the pointers below point into the parsed document, so the document must
	// outlive this object and stay unmodified meanwhile.
	const json &object;
	const json *idx = nullptr, *name = nullptr, *disabled = nullptr, *components = nullptr, *collisions = nullptr,
	           *scripts = nullptr, *instance = nullptr;

	// Leaves a member's pointer null when the key is missing. A value that is not an object leaves
	// them all null, and the error is raised by the first call of Required.
	explicit NodeMembers(const json &object) : object(object) {
		if (!object.is_object())
			return;
		for (auto member = object.begin(); member != object.end(); ++member) {
			const std::string &key = member.key();
			const json *value = &*member;
			// The key's length picks the candidates, so a key is compared with two names at most
			// and one of any other length with none. A new member must go under the case of its
			// own length or it will not be found.
			switch (key.size()) {
			case 3:
				Take(key, "idx", value, idx);
				break;
			case 4:
				Take(key, "name", value, name);
				break;
			case 7:
				Take(key, "scripts", value, scripts);
				break;
			case 8:
				// Take returns true on a match, so the second name is compared only when the first
				// did not fit.
				Take(key, "disabled", value, disabled) || Take(key, "instance", value, instance);
				break;
			case 10:
				Take(key, "components", value, components) || Take(key, "collisions", value, collisions);
				break;
			}
		}
	}

	// Stores the address of the value, not a copy; the result says whether the key matched, which
	// lets calls be chained with ||.
	static bool Take(const std::string &key, const char *name, const json *value, const json *&member) {
		if (key.compare(name) != 0)
			return false;
		member = value;
		return true;
	}

	// For a null pointer, at() searches for the key again and throws, so this returns only when
	// the member exists.
	const json &Required(const char *key, const json *member) const { return member ? *member : object.at(key); }
};

// One {"idx": position} per slot of a node's or the scene's list; null for an empty list.
void SaveSlots(json &slots, const std::vector<gen_ref> &list, const RecordSet &set) {
	// push_back turns null into an array at the first slot. A reference without a record is still
	// written, as position 4294967295, so the number and order of slots are kept.
	slots = nullptr;
	for (const gen_ref ref : list)
		slots.push_back({{"idx", set.Position(ref)}});
}

// Appends to what the list already holds. A slot whose position resolves to nothing is kept as an
// invalid reference, so later slots do not move up. A null value, as SaveSlots writes for an empty
// list, has size 0 and adds nothing.
void ReadSlots(const json &slots, const std::vector<gen_ref> &refs, std::vector<gen_ref> &list) {
	list.reserve(list.size() + slots.size());
	for (const json &slot : slots)
		list.push_back(AtPosition(refs, ReadIndex(slot.at("idx"))));
}

// One record per element (an object's member values; a single value counts as one), each made by create in
// the pool and at once given its place in the returned vector, then filled.
template <typename Pool, typename Create, typename Fill>
std::vector<gen_ref> ReadRecords(const json &document, const char *member, Pool &pool, Create &&create,
                                 Fill &&fill) {
	// The element index is what matters here: the record at place i of the array ends up at
	// refs[i], which is the position that nodes and slots store. A missing member gives an empty
	// vector, so positions into it read as absent.
	std::vector<gen_ref> refs;
	const auto records = document.find(member);
	if (records == document.end())
		return refs;
	refs.resize(records->size(), invalid_gen_ref);
	pool.reserve(records->size());
	size_t i = 0;
	for (const json &record : *records) {
		const gen_ref ref = refs[i++] = create();
		fill(ref, record);
	}
	return refs;
}

} // namespace

// The scene's side of the document, with access to its pools and maps.
struct JsonSceneDocument {
	// One set per array of the document. They are filled by CollectRecords, then read both to
	// write the arrays and to number the slots, which is what keeps the two in step.
	struct Records {
		RecordSet components[NodeComponentCount], collisions, scripts, instances;
	};

	static void Save(const Scene &scene, json &document, const PipelineResources &resources, uint32_t flags,
	                 const std::vector<gen_ref> *list);
	static bool Load(Scene &scene, const json &document, const char *path, const Reader &deps_reader,
	                 const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
	                 LoadSceneContext &ctx, uint32_t flags);

private:
	// The given list (null: every live node in slot order) less the nodes an instance created.
	static std::vector<gen_ref> SavedNodes(const Scene &scene, const std::vector<gen_ref> *list) {
		std::vector<gen_ref> nodes;
		if (list)
			nodes = *list;
		else
			for (uint32_t i = scene.nodes.first_used(); i != scene.nodes.invalid_index; i = scene.nodes.next_used(i))
				nodes.push_back(RefOfSlot(scene.nodes, i));
		// Nodes made by an instance are left out because the host's instance record stands for
		// them, and loading sets the instance up again. A reference to a node that is no longer
		// live passes this filter; CollectRecords and SaveNodes skip it.
		std::erase_if(nodes, [&](gen_ref node) {
			const Scene::Node_ *record = scene.nodes.get(node);
			return record && (record->flags & NF_Instantiated);
		});
		return nodes;
	}

	// Drops stale references before they reach a set, since SaveRecords passes on the pool's
	// record for each one without a check.
	static void AddLive(RecordSet &set, const std::vector<gen_ref> &list, const auto &pool) {
		for (const gen_ref ref : list)
			if (pool.is_valid(ref))
				set.refs.push_back(ref);
	}

	// Works outwards from the nodes being saved, so a component that hangs on none of them gets no
	// record. The sets are sealed only at the end, after the last reference has been added.
	static Records CollectRecords(const Scene &scene, const std::vector<gen_ref> &nodes, uint32_t flags) {
		Records records;
		for (const gen_ref node : nodes) {
			const Scene::Node_ *record = scene.nodes.get(node);
			if (!record)
				continue;
			for (int i = 0; i < NodeComponentCount; ++i)
				if (scene.IsLiveComponent(NodeComponentIdx(i), record->components[i]))
					records.components[i].refs.push_back(record->components[i]);
			if (const auto list = scene.node_collisions.find(node); list != scene.node_collisions.end())
				AddLive(records.collisions, list->second, scene.collisions);
			if (const auto list = scene.node_scripts.find(node); list != scene.node_scripts.end())
				AddLive(records.scripts, list->second, scene.scripts);
			if (const auto instance = scene.node_instance.find(node);
			    instance != scene.node_instance.end() && scene.instances.is_valid(instance->second))
				records.instances.refs.push_back(instance->second);
		}
		// Scene scripts join the same set as node scripts and share one array. The condition
		// matches the one under which Save writes the scene_scripts slots, so no record is written
		// without a slot naming it.
		if (flags & LSSF_Scene)
			AddLive(records.scripts, scene.scene_scripts, scene.scripts);
		for (RecordSet &set : records.components)
			set.Seal();
		records.collisions.Seal();
		records.scripts.Seal();
		records.instances.Seal();
		return records;
	}

	template <typename Record, typename... Extra>
	static void SaveRecords(json &document, const char *member, const RecordSet &set,
	                        const generational_vector_list<Record> &pool, const Extra &...extra) {
		// An empty kind writes no member at all, which ReadRecords takes as no records.
		if (set.refs.empty())
			return;
		// The member has to be an array already, because get_ref to array_t throws on a null
		// value.
		json &records = document[member] = json::array();
		records.get_ref<json::array_t &>().reserve(set.refs.size());
		// Walks the sealed order, so a record's index in the array equals Position of its
		// reference.
		for (const gen_ref ref : set.refs)
			SaveComponent(pool.get(ref), records.emplace_back(), extra...);
	}

	static void SaveNodes(const Scene &scene, json &document, const std::vector<gen_ref> &nodes,
	                      const Records &records) {
		// Starts as null and becomes an array with the first node. With no live nodes it stays
		// null, which the reader sees as zero elements.
		json &out = document["nodes"] = nullptr;
		for (const gen_ref node : nodes) {
			const Scene::Node_ *record = scene.nodes.get(node);
			if (!record)
				continue;
			json &object = out.emplace_back();
			// Only the slot is written, not the generation. Slots are unique among live nodes, so
			// this is enough to tell them apart within one document.
			object["idx"] = node.idx;
			object["name"] = record->name;
			object["disabled"] = (record->flags & NF_Disabled) != 0;
			// One entry per kind, in enumeration order, with 4294967295 where the node has none.
			// The reader takes each kind by its place, so entries must not be skipped and the
			// order of the kinds is part of the format.
			json &components = object["components"] = json::array();
			for (int i = 0; i < NodeComponentCount; ++i)
				components.push_back(records.components[i].Position(record->components[i]));
			if (const auto list = scene.node_collisions.find(node); list != scene.node_collisions.end())
				SaveSlots(object["collisions"], list->second, records.collisions);
			if (const auto list = scene.node_scripts.find(node); list != scene.node_scripts.end())
				SaveSlots(object["scripts"], list->second, records.scripts);
			if (const auto instance = scene.node_instance.find(node); instance != scene.node_instance.end())
				object["instance"] = records.instances.Position(instance->second);
		}
	}

	static void SaveEnvironment(const Scene &scene, json &document, const PipelineResources &resources,
	                            uint32_t flags) {
		const Scene::Environment &environment = scene.environment;
		json &out = document["environment"];
		// The camera is stored as a saved node index, which means something only when the nodes
		// are in the document. Without them the member is left out and loading leaves the scene's
		// camera alone; null is written when there is no camera.
		if (flags & LSSF_Nodes)
			out["current_camera"] = scene.current_camera == InvalidNodeRef ? json(nullptr) : json(scene.current_camera.idx);
		out["ambient"] = environment.ambient;
		out["fog_near"] = environment.fog_near;
		out["fog_far"] = environment.fog_far;
		out["fog_color"] = environment.fog_color;
		const Probe &probe = environment.probe;
		out["probe"] = {{"irradiance_map", resources.textures.GetName(probe.irradiance_map)},
		                {"radiance_map", resources.textures.GetName(probe.radiance_map)},
		                {"type", probe.type},
		                {"parallax", DecodeUnitFraction(probe.parallax)},
		                {"pos", probe.trs.pos},
		                {"rot", probe.trs.rot},
		                {"scl", probe.trs.scl}};
		// Left out when there is no map; on loading, a missing member leaves the scene's own map
		// in place.
		if (!(environment.brdf_map == InvalidTextureRef))
			out["brdf_map"] = resources.textures.GetName(environment.brdf_map);
		document["canvas"] = {{"clear_z", scene.canvas.clear_z},
		                      {"clear_color", scene.canvas.clear_color},
		                      {"color", scene.canvas.color}};
	}

	// Clips and scene animations owned by an instance are skipped, as the instance's nodes are in
	// SavedNodes.
	static void SaveAnims(const Scene &scene, json &document) {
		json anims = json::array();
		for (uint32_t i = scene.anims.first_used(); i != scene.anims.invalid_index; i = scene.anims.next_used(i))
			if (!(scene.anims[i].flags & Anim::InstanceOwned)) {
				json &entry = anims.emplace_back();
				// The pool's slot, not the place in this array: with slots 0, 1 and 2 in use and 1
				// owned by an instance, the entries carry 0 and 2. Scene animations refer to clips
				// by this number.
				entry["idx"] = i;
				SaveAnimToJson(entry["anim"], scene.anims[i]);
			}
		if (!anims.empty())
			document["anims"] = std::move(anims);

		json scene_anims = json::array();
		for (uint32_t i = scene.scene_anims.first_used(); i != scene.scene_anims.invalid_index;
		     i = scene.scene_anims.next_used(i)) {
			const SceneAnim &anim = scene.scene_anims[i];
			if (anim.flags & SceneAnim::InstanceOwned)
				continue;
			json &entry = scene_anims.emplace_back();
			entry["name"] = anim.name;
			entry["t_start"] = anim.t_start;
			entry["t_end"] = anim.t_end;
			entry["anim"] = anim.anim.idx; // 4294967295 for the invalid reference
			entry["frame_duration"] = anim.frame_duration;
			// Made even when there are no node animations; it then stays null and the reader's
			// loop runs zero times.
			json &node_anims = entry["node_anims"];
			for (const NodeAnim &node_anim : anim.node_anims)
				node_anims.push_back({{"node", node_anim.node.idx}, {"anim", node_anim.anim.idx}});
		}
		if (!scene_anims.empty())
			document["scene_anims"] = std::move(scene_anims);
	}

	// The reading side of Records: each vector is indexed by position and holds the reference of
	// the component made for that record.
	struct LoadedRecords {
		std::array<std::vector<gen_ref>, NodeComponentCount> components;
		std::vector<gen_ref> collisions, scripts, instances;
	};

	// Makes every component before any node exists, since nodes name them by position. Member
	// names must match those in Save. Parents and bones still hold saved node indices after this
	// and are unusable until TranslateNodeIndices has run.
	static LoadedRecords LoadRecords(Scene &scene, const json &document, const Reader &deps_reader,
	                                 const ReadProvider &deps_provider, PipelineResources &resources,
	                                 const PipelineInfo &pipeline, uint32_t flags) {
		LoadedRecords loaded;
		loaded.components[NCI_Transform] = ReadRecords(
		    document, "transforms", scene.transforms, [&] { return scene.CreateTransform().ref; },
		    [&](gen_ref ref, const json &j) { LoadComponent(scene.transforms.get(ref), j); });
		loaded.components[NCI_Camera] = ReadRecords(
		    document, "cameras", scene.cameras, [&] { return scene.CreateCamera().ref; },
		    [&](gen_ref ref, const json &j) { LoadComponent(scene.cameras.get(ref), j); });
		loaded.components[NCI_Object] = ReadRecords(
		    document, "objects", scene.objects, [&] { return scene.CreateObject().ref; },
		    [&](gen_ref ref, const json &j) {
			    LoadComponent(scene.objects.get(ref), j, deps_reader, deps_provider, resources, pipeline,
			                  flags & LSSF_QueueModelLoads, flags & LSSF_QueueTextureLoads,
			                  flags & LSSF_DoNotLoadResources);
		    });
		loaded.components[NCI_Light] = ReadRecords(
		    document, "lights", scene.lights, [&] { return scene.CreateLight().ref; },
		    [&](gen_ref ref, const json &j) { LoadComponent(scene.lights.get(ref), j); });
		loaded.components[NCI_RigidBody] = ReadRecords(
		    document, "rigid_bodies", scene.rigid_bodies, [&] { return scene.CreateRigidBody().ref; },
		    [&](gen_ref ref, const json &j) { LoadComponent(scene.rigid_bodies.get(ref), j); });
		loaded.collisions = ReadRecords(
		    document, "collisions", scene.collisions, [&] { return scene.CreateCollision().ref; },
		    [&](gen_ref ref, const json &j) { LoadComponent(scene.collisions.get(ref), j); });
		loaded.scripts = ReadRecords(
		    document, "scripts", scene.scripts, [&] { return scene.CreateScript().ref; },
		    [&](gen_ref ref, const json &j) { LoadComponent(scene.scripts.get(ref), j); });
		loaded.instances = ReadRecords(
		    document, "instances", scene.instances, [&] { return scene.CreateInstance().ref; },
		    [&](gen_ref ref, const json &j) { LoadComponent(scene.instances.get(ref), j); });
		return loaded;
	}

	static void LoadNode(Scene &scene, const json &object, const LoadedRecords &loaded, LoadSceneContext &ctx,
	                     NodeIndices &indices, std::vector<gen_ref> &disabled, std::vector<gen_ref> &hosts) {
		// Makes one node and attaches components that LoadRecords has already created. A missing
		// idx, name or components member throws; disabled, collisions, scripts and instance are
		// optional. Nodes to be disabled and nodes with an instance are only noted here, for Load
		// to handle once all nodes exist.
		const NodeMembers members(object);
		const gen_ref node = scene.CreateNode({}).ref;
		// Listed at once, so that a document failing further on still names everything it created.
		ctx.view.nodes.push_back(node);
		indices.Add(GetJsonInteger<uint32_t>(members.Required("idx", members.idx)), node);
		Scene::Node_ &record = *scene.nodes.get(node);
		members.Required("name", members.name).get_to(record.name);
		if (members.disabled && members.disabled->get<bool>())
			disabled.push_back(node);
		const json &components = members.Required("components", members.components);
		// at() throws if the array is shorter than the number of kinds; further entries are
		// ignored. A position outside its array leaves that component invalid.
		for (int i = 0; i < NodeComponentCount; ++i)
			record.components[i] = AtPosition(loaded.components[i], ReadIndex(components.at(i)));
		if (members.collisions)
			ReadSlots(*members.collisions, loaded.collisions, scene.node_collisions[node]);
		if (members.scripts)
			ReadSlots(*members.scripts, loaded.scripts, scene.node_scripts[node]);
		if (members.instance) {
			const gen_ref instance = AtPosition(loaded.instances, ReadIndex(*members.instance));
			// Without a resolved record the node gets no entry in node_instance and is not a host,
			// so no instance is set up for it.
			if (instance != invalid_gen_ref) {
				scene.node_instance[node] = instance;
				hosts.push_back(node);
			}
		}
	}

	// Saved node indices kept by the records (high bits all set) become the nodes this load made for them.
	static void TranslateNodeIndices(Scene &scene, const LoadedRecords &loaded, const NodeIndices &indices) {
		// Runs after all nodes are made, because a parent may stand later in the array than its
		// child. It must run once per load: a second pass would take the new slots for saved
		// indices. Only this load's records are visited, so components already in the scene keep
		// their references. An index that is not found becomes the invalid reference.
		for (const gen_ref ref : loaded.components[NCI_Transform])
			if (Scene::Transform_ *transform = scene.transforms.get(ref); transform && transform->parent != InvalidNodeRef)
				transform->parent = indices.Find(transform->parent.idx);
		for (const gen_ref ref : loaded.components[NCI_Object])
			if (Scene::Object_ *object = scene.objects.get(ref))
				for (gen_ref &bone : object->bones)
					if (bone != InvalidNodeRef)
						bone = indices.Find(bone.idx);
	}

	static void LoadEnvironment(Scene &scene, const json &in, const Reader &deps_reader,
	                            const ReadProvider &deps_provider, PipelineResources &resources,
	                            LoadSceneContext &ctx, uint32_t flags) {
		// With the flag set, a camera the scene already has is kept. Otherwise the stored one
		// replaces it, and a stored null clears it; a missing member changes nothing.
		if (!(flags & LSSF_DoNotChangeCurrentCameraIfValid) || scene.current_camera == InvalidNodeRef)
			if (const auto camera = in.find("current_camera"); camera != in.end())
				scene.current_camera = ctx.node_refs[ReadIndex(*camera)]; // an unknown index maps to no node
		Scene::Environment &environment = scene.environment;
		// Members read with at() are required and throw when missing; values assigned before that
		// point stay in the scene.
		environment.ambient = in.at("ambient").get<Color>();
		environment.fog_near = in.at("fog_near").get<float>();
		environment.fog_far = in.at("fog_far").get<float>();
		environment.fog_color = in.at("fog_color").get<Color>();

		const auto load_texture = [&](const json &name) {
			return SkipLoadOrQueueTextureLoad(deps_reader, deps_provider, name.get<std::string>().c_str(), resources,
			                                  flags & LSSF_QueueTextureLoads, flags & LSSF_DoNotLoadResources,
			                                  IsSilentLoad(flags));
		};
		Probe &probe = environment.probe;
		// Two layouts are read. Without a probe object, the probe is reset to its defaults and the
		// two map names are taken from the environment itself; with one, all seven of its members
		// are required.
		if (const auto in_probe = in.find("probe"); in_probe == in.end()) {
			probe = Probe{};
			if (const auto map = in.find("irradiance_map"); map != in.end())
				probe.irradiance_map = load_texture(*map);
			if (const auto map = in.find("radiance_map"); map != in.end())
				probe.radiance_map = load_texture(*map);
		} else {
			const json &irradiance = in_probe->at("irradiance_map"), &radiance = in_probe->at("radiance_map");
			// An empty name keeps the map the scene has.
			if (!irradiance.get<std::string>().empty())
				probe.irradiance_map = load_texture(irradiance);
			if (!radiance.get<std::string>().empty())
				probe.radiance_map = load_texture(radiance);
			probe.type = in_probe->at("type").get<ProbeType>();
			// The document holds the plain float that DecodeUnitFraction gave, so it is encoded
			// again here.
			probe.parallax = EncodeUnitFraction(in_probe->at("parallax").get<float>());
			probe.trs.pos = ReadJsonVec3(in_probe->at("pos"));
			probe.trs.rot = ReadJsonVec3(in_probe->at("rot"));
			probe.trs.scl = ReadJsonVec3(in_probe->at("scl"));
		}
		if (const auto map = in.find("brdf_map"); map != in.end())
			environment.brdf_map = load_texture(*map);
	}

	static void LoadCanvas(Scene &scene, const json &in) {
		scene.canvas.clear_z = in.at("clear_z").get<bool>();
		scene.canvas.clear_color = in.at("clear_color").get<bool>();
		scene.canvas.color = in.at("color").get<Color>();
	}

	static void LoadAnims(Scene &scene, const json &document, const NodeIndices &indices, LoadSceneContext &ctx) {
		// Local to this load, so a clip index never resolves to a clip from an earlier one, unlike
		// node indices, which can also come from the context's map.
		std::map<uint32_t, gen_ref> anim_refs; // saved index -> clip of this load
		if (const auto anims = document.find("anims"); anims != document.end())
			for (const json &entry : *anims) {
				Anim anim;
				LoadAnimFromJson(entry.at("anim"), anim);
				const gen_ref ref = scene.AddAnim(std::move(anim));
				// Clips and scene animations are listed in the context's view as they are added,
				// so a failure further on leaves the earlier ones on record.
				ctx.view.anims.push_back(ref);
				anim_refs[GetJsonInteger<uint32_t>(entry.at("idx"))] = ref;
			}
		// Read after the clips, because a scene animation finds its clips through anim_refs. A
		// document without this member may still have added clips.
		const auto scene_anims = document.find("scene_anims");
		if (scene_anims == document.end())
			return;
		for (const json &entry : *scene_anims) {
			SceneAnim anim;
			anim.name = entry.at("name").get<std::string>();
			anim.t_start = GetJsonInteger<time_ns>(entry.at("t_start"));
			anim.t_end = GetJsonInteger<time_ns>(entry.at("t_end"));
			anim.frame_duration = GetJsonInteger<time_ns>(entry.at("frame_duration"));
			// Missing and null leave the default reference; an index without a clip gives the
			// invalid one.
			if (const auto clip = entry.find("anim"); clip != entry.end() && !clip->is_null())
				anim.anim = Resolve(anim_refs, GetJsonInteger<uint32_t>(*clip));
			if (const auto node_anims = entry.find("node_anims"); node_anims != entry.end())
				for (const json &node_anim : *node_anims) {
					const gen_ref node = indices.Find(GetJsonInteger<uint32_t>(node_anim.at("node")));
					const gen_ref clip = Resolve(anim_refs, GetJsonInteger<uint32_t>(node_anim.at("anim")));
					// A pair needs both its node and its clip, so an incomplete one is dropped.
					// Unlike the slots of a node, these entries are not kept as placeholders.
					if (node != InvalidNodeRef && clip != InvalidAnimRef)
						anim.node_anims.push_back({node, clip});
				}
			ctx.view.scene_anims.push_back(scene.AddSceneAnim(std::move(anim)));
		}
	}
};

void JsonSceneDocument::Save(const Scene &scene, json &document, const PipelineResources &resources, uint32_t flags,
                             const std::vector<gen_ref> *list) {
	// Without LSSF_Nodes the list is empty, so the only records that can be written are those of
	// the scene's scripts. The sets must be complete before SaveNodes and SaveSlots ask them for
	// positions.
	const std::vector<gen_ref> nodes = flags & LSSF_Nodes ? SavedNodes(scene, list) : std::vector<gen_ref>{};
	const Records records = CollectRecords(scene, nodes, flags);
	SaveRecords(document, "transforms", records.components[NCI_Transform], scene.transforms);
	SaveRecords(document, "cameras", records.components[NCI_Camera], scene.cameras);
	SaveRecords(document, "objects", records.components[NCI_Object], scene.objects, resources);
	SaveRecords(document, "lights", records.components[NCI_Light], scene.lights);
	SaveRecords(document, "rigid_bodies", records.components[NCI_RigidBody], scene.rigid_bodies);
	SaveRecords(document, "collisions", records.collisions, scene.collisions);
	SaveRecords(document, "scripts", records.scripts, scene.scripts);
	SaveRecords(document, "instances", records.instances, scene.instances);
	if (flags & LSSF_Nodes)
		SaveNodes(scene, document, nodes, records);
	if (flags & LSSF_Scene) {
		SaveEnvironment(scene, document, resources, flags);
		// Scene-level scripts as a node's are: otherwise their records would come back attached to nothing.
		if (!scene.scene_scripts.empty())
			SaveSlots(document["scene_scripts"], scene.scene_scripts, records.scripts);
	}
	if (flags & LSSF_Anims)
		SaveAnims(scene, document);
	if (flags & LSSF_KeyValues) {
		// Becomes an object with the first pair and stays null when there are none; the loader's
		// items() then has nothing to visit.
		json &key_values = document["key_values"] = nullptr;
		for (const auto &[key, value] : scene.key_values)
			key_values[key] = value;
	}
}

bool JsonSceneDocument::Load(Scene &scene, const json &document, const char *path, const Reader &deps_reader,
                             const ReadProvider &deps_provider, PipelineResources &resources,
                             const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags) {
	if (document.empty()) { // null, [] or {}
		warn(format("Cannot load scene '%1', empty JSON").arg(path).c_str());
		return false;
	}
	const time_ns t_start = time_now();
	// Records come first, then nodes, then what refers to nodes. Components and nodes load
	// whatever the flags say; only the scene, animation and key-value sections depend on them. A
	// JSON error thrown on the way leaves what was already created in the scene.
	const LoadedRecords loaded =
	    LoadRecords(scene, document, deps_reader, deps_provider, resources, pipeline, flags);

	std::vector<gen_ref> disabled, hosts;
	hosts.reserve(64);
	const auto nodes = document.find("nodes");
	// Built even without a nodes member, since LoadAnims looks nodes up in it; such lookups then
	// rest on what the context's map already holds.
	NodeIndices indices(ctx.node_refs, nodes == document.end() ? 0 : nodes->size());
	if (nodes != document.end()) {
		scene.nodes.reserve(nodes->size());
		ctx.view.nodes.reserve(ctx.view.nodes.size() + nodes->size());
		for (const json &object : *nodes)
			LoadNode(scene, object, loaded, ctx, indices, disabled, hosts);
		// Waits until all node objects are read, so the list of hosts is complete and each host
		// has its components.
		SetupLoadedInstances(scene, hosts, deps_reader, deps_provider, resources, pipeline, ctx, flags);
		TranslateNodeIndices(scene, loaded, indices);
	}

	// Comes after the nodes because the current camera is looked up among them and the script
	// slots need the loaded records.
	if (flags & LSSF_Scene) {
		if (const auto environment = document.find("environment"); environment != document.end())
			LoadEnvironment(scene, *environment, deps_reader, deps_provider, resources, ctx, flags);
		if (const auto canvas = document.find("canvas"); canvas != document.end())
			LoadCanvas(scene, *canvas);
		if (const auto slots = document.find("scene_scripts"); slots != document.end())
			ReadSlots(*slots, loaded.scripts, scene.scene_scripts);
	}
	if (flags & LSSF_Anims)
		LoadAnims(scene, document, indices, ctx);
	if (flags & LSSF_KeyValues)
		if (const auto key_values = document.find("key_values"); key_values != document.end())
			for (const auto &pair : key_values->items()) // an array's keys are its indices in decimal
				scene.key_values[pair.key()] = pair.value().get<std::string>();

	// Held back to this point so that instances, parents and scripts are in place before a node is
	// disabled.
	for (const gen_ref node : disabled)
		scene.DisableNode(node);
	// The matrices depend on the parent references, so this has to follow TranslateNodeIndices.
	scene.ReadyWorldMatrices();
	scene.ComputeWorldMatrices();
	// Whole milliseconds by integer division: 2500000 ns is logged as 2.
	debug(format("Load scene '%1' took %2 ms").arg(path).arg((time_now() - t_start) / 1000000).c_str());
	return true;
}

bool Scene::Save_json(json &document, const PipelineResources &resources, uint32_t flags,
                      const std::vector<gen_ref> *nodes) const {
	// The result is always true; a failure inside the writer could only surface as an exception.
	JsonSceneDocument::Save(*this, document, resources, flags, nodes);
	return true;
}

bool Scene::Load_json(const json &document, const char *path, const Reader &deps_reader,
                      const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
                      LoadSceneContext &ctx, uint32_t flags) {
	return JsonSceneDocument::Load(*this, document, path, deps_reader, deps_provider, resources, pipeline, ctx,
	                               flags);
}

bool SaveSceneJsonToFile(const char *path, const Scene &scene, const PipelineResources &resources, uint32_t flags) {
	json document;
	if (!scene.Save_json(document, resources, flags))
		return false;
	return SaveJsonToFile(document, path);
}

bool SaveSceneJsonToData(Data &data, const Scene &scene, const PipelineResources &resources, uint32_t flags) {
	json document;
	if (!scene.Save_json(document, resources, flags))
		return false;
	// The same document as the text form, encoded as MessagePack; LoadSceneJsonFromData reads this
	// encoding. A write that takes fewer bytes than the encoding has makes the function return
	// false.
	const std::vector<uint8_t> bytes = json::to_msgpack(document);
	return data.Write(bytes.data(), bytes.size()) == bytes.size();
}

namespace {

// One reader and provider serve both for the document and for the models, textures and instances
// it names, so a scene read from the assets finds those in the assets too.
bool LoadSceneJsonThrough(const Reader &reader, const ReadProvider &provider, const char *name, Scene &scene,
                          PipelineResources &resources, const PipelineInfo &pipeline, LoadSceneContext &ctx,
                          uint32_t flags) {
	const OpenReadHandle file(provider, name, false);
	// Kept alive for the whole load, which holds pointers into it. An empty document is reported
	// by Load, which warns and returns false.
	const json document = LoadJson(reader, file.handle);
	return scene.Load_json(document, name, reader, provider, resources, pipeline, ctx, flags);
}

} // namespace

bool LoadSceneJsonFromFile(const char *path, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                           LoadSceneContext &ctx, uint32_t flags) {
	return LoadSceneJsonThrough(g_file_reader, g_file_read_provider, path, scene, resources, pipeline, ctx, flags);
}

bool LoadSceneJsonFromAssets(const char *name, Scene &scene, PipelineResources &resources,
                             const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags) {
	return LoadSceneJsonThrough(g_assets_reader, g_assets_read_provider, name, scene, resources, pipeline, ctx,
	                            flags);
}

bool LoadSceneJsonFromData(const Data &data, const char *name, Scene &scene, const Reader &deps_reader,
                           const ReadProvider &deps_provider, PipelineResources &resources,
                           const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags) {
	if (data.GetSize() == 0)
		return false;
	// Tells bytes that do not parse from a valid document that is null: the first returns here,
	// the second goes on to Load and gets its warning about empty JSON.
	bool parsed;
	const json document = ParseJson(data.GetData(), data.GetSize(), JE_MessagePack, &parsed);
	if (!parsed)
		return false;
	return scene.Load_json(document, name, deps_reader, deps_provider, resources, pipeline, ctx, flags);
}

} // namespace qv
