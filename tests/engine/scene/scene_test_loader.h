// Scene files for instance tests without the scene file formats: named texts served from memory, and a reader
// of a small JSON description put in place of the scene's JSON reader. A description:
//   {"nodes": [{"name": "a", "pos": [0, 1, 0], "parent": 0, "instance": "b", "anim": "open", "loop": 2}],
//    "anims": 2, "scene_anims": [{"name": "open", "anim": 0, "node_anims": [[0, 1]]}]}
// "pos" gives the node a transform, "parent" is a node index of the file, "anim" of a scene animation an anim
// index, node_anims pairs of node and anim indices. The reader ends like every scene reader: it sets up the
// instance nodes it created.
#pragma once

#include "engine/render/json.h"
#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene_load.h"

#include <map>
#include <string>
#include <vector>

namespace qv_test {

struct SceneFileLoad {
	std::string path;
	uint32_t flags;
	int32_t level;
};

struct SceneFiles {
	std::map<std::string, std::string> texts;
	int open_handles = 0;
	std::vector<std::string> opened; // every open asked, found or not
	std::vector<SceneFileLoad> loads; // every description read, in order
	std::vector<bool> silent;         // the silent argument of every open

	static SceneFiles &Get() {
		static SceneFiles files;
		return files;
	}
};

inline qv::Handle OpenSceneFile(const char *name, bool silent) {
	SceneFiles &files = SceneFiles::Get();
	files.opened.push_back(name);
	files.silent.push_back(silent);
	const auto it = files.texts.find(name);
	if (it == files.texts.end())
		return {};
	++files.open_handles;
	return qv::DataReadHandle(*new qv::Data(it->second.data(), it->second.size()));
}

inline void CloseSceneFile(qv::Handle h) {
	if (!h.value)
		return;
	--SceneFiles::Get().open_handles;
	delete reinterpret_cast<qv::Data *>(uintptr_t(h.value));
}

inline bool IsSceneFile(const char *name) { return SceneFiles::Get().texts.contains(name); }

// With qv::g_data_reader.
inline const qv::ReadProvider kSceneFiles = {OpenSceneFile, CloseSceneFile, IsSceneFile};

inline qv::Vec3 ToVec3(const qv::json &v) { return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()}; }

inline bool ReadSceneDescription(qv::Scene &scene, const qv::json &doc, const char *path, const qv::Reader &deps_reader,
                                 const qv::ReadProvider &deps_provider, qv::PipelineResources &resources,
                                 const qv::PipelineInfo &pipeline, qv::LoadSceneContext &ctx, uint32_t flags) {
	using namespace qv;
	if (doc.is_null())
		return DefaultSceneFileReaders().json(scene, doc, path, deps_reader, deps_provider, resources, pipeline, ctx,
		                                      flags);
	SceneFiles::Get().loads.push_back({path, flags, ctx.recursion_level});

	std::vector<gen_ref> file_anims;
	for (int i = 0; i < doc.value("anims", 0); ++i)
		ctx.view.anims.push_back(file_anims.emplace_back(scene.AddAnim({})));

	const json no_nodes = json::array();
	const json &nodes = doc.contains("nodes") ? doc["nodes"] : no_nodes;
	std::vector<gen_ref> file_nodes, hosts;
	for (size_t i = 0; i < nodes.size(); ++i) {
		const json &n = nodes[i];
		const Node node = scene.CreateNode(n.value("name", ""));
		file_nodes.push_back(node.ref);
		ctx.view.nodes.push_back(node.ref);
		ctx.node_refs[uint32_t(i)] = node.ref;
		if (n.contains("pos"))
			scene.SetNodeTransform(node.ref, scene.CreateTransform(ToVec3(n["pos"]), Vec3::Zero, Vec3::One).ref);
		if (n.contains("instance")) {
			const Instance instance = scene.CreateInstance(n["instance"].get<std::string>());
			if (n.contains("anim"))
				scene.SetOnInstantiateAnim(instance.ref, n["anim"].get<std::string>());
			scene.SetOnInstantiateAnimLoopMode(instance.ref, AnimLoopMode(n.value("loop", 0)));
			scene.SetNodeInstance(node.ref, instance.ref);
			hosts.push_back(node.ref);
		}
	}
	for (size_t i = 0; i < nodes.size(); ++i)
		if (nodes[i].contains("parent"))
			scene.SetTransformParent(scene.GetNodeTransformRef(file_nodes[i]),
			                         file_nodes[nodes[i]["parent"].get<size_t>()]);

	if (doc.contains("scene_anims"))
		for (const json &a : doc["scene_anims"]) {
			SceneAnim scene_anim;
			scene_anim.name = a.value("name", "");
			scene_anim.t_end = 1000000000;
			if (a.contains("anim"))
				scene_anim.anim = file_anims[a["anim"].get<size_t>()];
			if (a.contains("node_anims"))
				for (const json &pair : a["node_anims"])
					scene_anim.node_anims.push_back(
					    {file_nodes[pair[0].get<size_t>()], file_anims[pair[1].get<size_t>()]});
			ctx.view.scene_anims.push_back(scene.AddSceneAnim(std::move(scene_anim)));
		}

	SetupLoadedInstances(scene, hosts, deps_reader, deps_provider, resources, pipeline, ctx, flags);
	return true;
}

// The description reader in place of the JSON reader while it lives, the served files emptied.
struct SceneDescriptionReader {
	SceneDescriptionReader() {
		SceneFiles::Get() = {};
		qv::GetSceneFileReaders().json = ReadSceneDescription;
	}
	~SceneDescriptionReader() {
		qv::GetSceneFileReaders() = qv::DefaultSceneFileReaders();
		SceneFiles::Get() = {};
	}
	SceneDescriptionReader(const SceneDescriptionReader &) = delete;
	SceneDescriptionReader &operator=(const SceneDescriptionReader &) = delete;
};

} // namespace qv_test
