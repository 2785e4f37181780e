// Node duplication inside one scene: the selection is saved as a binary scene into memory and loaded back, so
// a duplicate carries what the file carries. References between selected nodes (parents, bones) go to the
// duplicates; those leaving the selection are dropped; instances are set up again for the duplicates. Nodes an
// instance created are left out. Every duplication logs the load line of "DuplicateNodes".
#pragma once

#include "engine/scene/scene.h"

#include <vector>

namespace qv {

std::vector<gen_ref> NodesToNodeRefs(const std::vector<Node> &nodes);
// The given references and the direct children of each (live nodes whose live transform has exactly that
// parent), once each, in ascending reference order.
std::vector<gen_ref> GetNodeAndchildren(const Scene &scene, const std::vector<gen_ref> &nodes);

// The new nodes, one per saved node in selection order; reader and provider load what the caches do not hold
// and the instance files.
std::vector<gen_ref> DuplicateNodes(Scene &scene, const std::vector<gen_ref> &nodes, const Reader &reader,
                                    const ReadProvider &provider, PipelineResources &resources,
                                    const PipelineInfo &pipeline);

// Over handles, through the file or the asset tables; a handle's own scene is not consulted.
std::vector<Node> DuplicateNodesFromFile(Scene &scene, const std::vector<Node> &nodes, PipelineResources &resources,
                                         const PipelineInfo &pipeline);
std::vector<Node> DuplicateNodesFromAssets(Scene &scene, const std::vector<Node> &nodes,
                                           PipelineResources &resources, const PipelineInfo &pipeline);
std::vector<Node> DuplicateNodesAndChildrenFromFile(Scene &scene, const std::vector<Node> &nodes,
                                                    PipelineResources &resources, const PipelineInfo &pipeline);
std::vector<Node> DuplicateNodesAndChildrenFromAssets(Scene &scene, const std::vector<Node> &nodes,
                                                      PipelineResources &resources, const PipelineInfo &pipeline);
// The first new node, or the empty handle when nothing was made.
Node DuplicateNodeFromFile(Scene &scene, Node node, PipelineResources &resources, const PipelineInfo &pipeline);
Node DuplicateNodeFromAssets(Scene &scene, Node node, PipelineResources &resources, const PipelineInfo &pipeline);
std::vector<Node> DuplicateNodeAndChildrenFromFile(Scene &scene, Node node, PipelineResources &resources,
                                                   const PipelineInfo &pipeline);
std::vector<Node> DuplicateNodeAndChildrenFromAssets(Scene &scene, Node node, PipelineResources &resources,
                                                     const PipelineInfo &pipeline);

} // namespace qv
