// Contact points between nodes, as the physics collects them each frame and the scene systems and scripts
// read them, and the record of one ray hit.
#pragma once

#include "engine/scene/node.h"
#include "foundation/gen_ref.h"
#include "foundation/math/vector.h"

#include <limits>
#include <map>
#include <vector>

namespace qv {

class Scene;

// Position and normal on the pair's second object; d negative while the two interpenetrate.
struct Contact {
	Vec3 P{0.f, 0.f, 0.f};
	Vec3 N{0.f, 0.f, 0.f};
	float d = 0.f;
};

// contacts[a][b]: the points of node a with node b, in recording order; b is invalid_gen_ref for a body of no
// live node.
using NodePairContacts = std::map<gen_ref, std::map<gen_ref, std::vector<Contact>>>;

// With no hit: zero P and N, an empty node handle and the largest float as t.
struct RaycastOut {
	Vec3 P{0.f, 0.f, 0.f};
	Vec3 N{0.f, 0.f, 0.f};
	Node node;
	float t = std::numeric_limits<float>::max();
};

// The nodes in contact with `with`, in map order; empty when the map does not hold it.
std::vector<gen_ref> GetNodeRefsInContact(gen_ref with, const NodePairContacts &node_pair_contacts);
// A copy of contacts[a][b]; empty when either key is missing.
std::vector<Contact> GetNodeRefPairContacts(gen_ref a, gen_ref b, const NodePairContacts &node_pair_contacts);
// Handles on the scene's cell; an invalid inner key gives a handle with the invalid reference.
std::vector<Node> GetNodesInContact(const Scene &scene, const Node &with, const NodePairContacts &node_pair_contacts);
std::vector<Contact> GetNodePairContacts(const Node &first, const Node &second,
                                         const NodePairContacts &node_pair_contacts);

} // namespace qv
