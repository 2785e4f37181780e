// Node duplication through a binary scene in memory.
#include "engine/scene/scene_duplicate.h"

#include "engine/scene/scene_load.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/log.h"

#include <set>

namespace qv {

// Copies nodes by writing them to a memory buffer and loading that buffer into the same scene.
// Handles are first reduced to references, widened by their direct children where the function
// asks for it, then saved, rewound and loaded, and the new references are turned back into
// handles. The File and Assets variants differ only in the reader and provider that fetch what the
// buffer merely names. A failed save or load gives a warning and an empty result.
std::vector<gen_ref> NodesToNodeRefs(const std::vector<Node> &nodes) {
	std::vector<gen_ref> refs;
	refs.reserve(nodes.size());
	for (const Node &node : nodes)
		refs.push_back(node.ref);
	return refs;
}

// One pass over the scene's nodes finds the children of every given reference at once.
std::vector<gen_ref> GetNodeAndchildren(const Scene &scene, const std::vector<gen_ref> &nodes) {
	// Seeded with the selection as given, so references that are no longer valid stay in; the set
	// removes duplicates and sorts.
	std::set<gen_ref> out(nodes.begin(), nodes.end());
	// Kept apart from the growing result, or grandchildren would come in depending on the walk
	// order. If A is the parent of B and B of C, selecting A gives A and B, never C.
	const std::set<gen_ref> parents(nodes.begin(), nodes.end());
	for (const Node &node : scene.GetAllNodes()) {
		const gen_ref transform = scene.GetNodeTransformRef(node.ref);
		if (scene.IsValidTransformRef(transform) && parents.contains(scene.GetTransformParent(transform)))
			out.insert(node.ref);
	}
	return {out.begin(), out.end()};
}

std::vector<gen_ref> DuplicateNodes(Scene &scene, const std::vector<gen_ref> &nodes, const Reader &reader,
                                    const ReadProvider &provider, PipelineResources &resources,
                                    const PipelineInfo &pipeline) {
	Data data;
	if (!scene.SaveNodes_binary(g_data_writer, DataWriteHandle(data), nodes, resources)) {
		warn("Failed to duplicate nodes, an error occurred while saving the node selection");
		return {};
	}
	// Writing leaves the cursor behind the last byte, so without the rewind the load would find
	// nothing to read.
	data.SetCursor(0);
	LoadSceneContext ctx;
	// Two sources are at work: the data reader takes the node records from memory, while reader
	// and provider serve the resources and instance files those records refer to.
	if (!scene.LoadNodes_binary(g_data_reader, DataReadHandle(data), "DuplicateNodes", reader, provider, resources,
	                            pipeline, ctx)) {
		warn("Failed to duplicate nodes, an error occurred while loading the node selection");
		return {};
	}
	return ctx.view.nodes;
}

namespace {

std::vector<Node> Duplicate(Scene &scene, const std::vector<gen_ref> &nodes, const Reader &reader,
                            const ReadProvider &provider, PipelineResources &resources, const PipelineInfo &pipeline) {
	return NodeRefsToNodes(scene, DuplicateNodes(scene, nodes, reader, provider, resources, pipeline));
}

// An empty list is a normal case, as a failed duplication produces one, and front() on it would be
// undefined.
Node FirstOrEmpty(const std::vector<Node> &nodes) { return nodes.empty() ? Node() : nodes.front(); }

} // namespace

std::vector<Node> DuplicateNodesFromFile(Scene &scene, const std::vector<Node> &nodes, PipelineResources &resources,
                                         const PipelineInfo &pipeline) {
	return Duplicate(scene, NodesToNodeRefs(nodes), g_file_reader, g_file_read_provider, resources, pipeline);
}

std::vector<Node> DuplicateNodesFromAssets(Scene &scene, const std::vector<Node> &nodes,
                                           PipelineResources &resources, const PipelineInfo &pipeline) {
	return Duplicate(scene, NodesToNodeRefs(nodes), g_assets_reader, g_assets_read_provider, resources, pipeline);
}

// The widened selection is sorted by reference, so the result does not follow the order of the
// input. With references a < b < c, b a child of a, and c, a passed in, the duplicates come as a,
// b, c.
std::vector<Node> DuplicateNodesAndChildrenFromFile(Scene &scene, const std::vector<Node> &nodes,
                                                    PipelineResources &resources, const PipelineInfo &pipeline) {
	return Duplicate(scene, GetNodeAndchildren(scene, NodesToNodeRefs(nodes)), g_file_reader, g_file_read_provider,
	                 resources, pipeline);
}

std::vector<Node> DuplicateNodesAndChildrenFromAssets(Scene &scene, const std::vector<Node> &nodes,
                                                      PipelineResources &resources, const PipelineInfo &pipeline) {
	return Duplicate(scene, GetNodeAndchildren(scene, NodesToNodeRefs(nodes)), g_assets_reader,
	                 g_assets_read_provider, resources, pipeline);
}

// The empty handle also comes back for a node that an instance created, since saving leaves such
// nodes out.
Node DuplicateNodeFromFile(Scene &scene, Node node, PipelineResources &resources, const PipelineInfo &pipeline) {
	return FirstOrEmpty(DuplicateNodesFromFile(scene, {node}, resources, pipeline));
}

Node DuplicateNodeFromAssets(Scene &scene, Node node, PipelineResources &resources, const PipelineInfo &pipeline) {
	return FirstOrEmpty(DuplicateNodesFromAssets(scene, {node}, resources, pipeline));
}

// Do not take the first element for the duplicate of the node itself: a child with a lower
// reference comes before it.
std::vector<Node> DuplicateNodeAndChildrenFromFile(Scene &scene, Node node, PipelineResources &resources,
                                                   const PipelineInfo &pipeline) {
	return DuplicateNodesAndChildrenFromFile(scene, {node}, resources, pipeline);
}

std::vector<Node> DuplicateNodeAndChildrenFromAssets(Scene &scene, Node node, PipelineResources &resources,
                                                     const PipelineInfo &pipeline) {
	return DuplicateNodesAndChildrenFromAssets(scene, {node}, resources, pipeline);
}

} // namespace qv
