// Copying a transform animation from one scene into another: nodes paired by their name paths, the clips
// copied under a new name, optionally completed with the source nodes' own transforms. Failures are reported
// in the result records, not logged.
#pragma once

#include "engine/scene/scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Every field false, empty or 0 for a stale reference.
struct SceneAnimInfo {
	bool valid = false;
	std::string name;
	time_ns t_start = 0;
	time_ns t_end = 0;
	time_ns frame_duration = 0;
};

// Entry i of one list pairs with entry i of the other.
struct SceneAnimNodeMap {
	bool success = false;
	std::string message;
	std::vector<Node> source_nodes;
	std::vector<Node> destination_nodes;
};

struct SceneAnimImportResult {
	bool success = false;
	std::string message;
	SceneAnimRef anim; // in the destination
	uint32_t copied_channels = 0; // source tracks copied, keyed or not
	uint32_t completed_channels = 0; // tracks given a key from the source node's transform
};

SceneAnimInfo GetSceneAnimInfo(const Scene &scene, SceneAnimRef ref);

// Puts the node's path in front of path: per node from the root down, the name's byte length, ":", the name,
// "/". Parents come from the transforms; false when the chain comes back to a node already passed.
bool NodePath(const Node &node, std::string &path);

// Pairs every source node with the destination node of the same path; extra destination nodes are allowed.
SceneAnimNodeMap BuildSceneAnimNodeMap(const Scene &source, const Scene &destination);

// The clips are copied; nothing is added on failure. With preserve_missing_trs every mapped node gets keyed
// Position, Scale and Rotation tracks, the missing ones holding the source node's transform at t_start.
SceneAnimImportResult ImportSceneAnim(const Scene &source, SceneAnimRef source_anim, Scene &destination,
                                      const SceneAnimNodeMap &node_map, const std::string &name,
                                      bool preserve_missing_trs);

// Replaces the value of a key at exactly t, else inserts a key after every key at or before t (a new Hermite
// key with tension and bias 0).
void SetKey(AnimTrackT<Quaternion> &track, time_ns t, const Quaternion &value);
void SetKey(AnimTrackHermiteT<Vec3> &track, time_ns t, const Vec3 &value);

} // namespace qv
