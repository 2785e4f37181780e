/*
 * Answers contact queries on a finished map by looking up the first node, then the second. The
 * versions that take nodes reduce them to their references and reuse the lookups by reference.
 * Results are copies, so they outlive the map, and a missing key gives an empty vector rather than
 * an error.
 */
#include "engine/physics/contacts.h"

#include "engine/scene/scene.h"

namespace qv {

std::vector<gen_ref> GetNodeRefsInContact(gen_ref with, const NodePairContacts &node_pair_contacts) {
	std::vector<gen_ref> refs;
	if (const auto i = node_pair_contacts.find(with); i != node_pair_contacts.end()) {
		refs.reserve(i->second.size());
		for (const auto &[other, contacts] : i->second)
			refs.push_back(other);
	}
	return refs;
}

std::vector<Contact> GetNodeRefPairContacts(gen_ref a, gen_ref b, const NodePairContacts &node_pair_contacts) {
	const auto i = node_pair_contacts.find(a);
	if (i == node_pair_contacts.end())
		return {};
	// Order matters: points recorded only under [a][b] are not found when asked for as b, then a.
	const auto j = i->second.find(b);
	return j != i->second.end() ? j->second : std::vector<Contact>{};
}

std::vector<Node> GetNodesInContact(const Scene &scene, const Node &with, const NodePairContacts &node_pair_contacts) {
	std::vector<Node> nodes;
	for (const gen_ref ref : GetNodeRefsInContact(with.ref, node_pair_contacts))
		nodes.emplace_back(scene.GetSceneRefCell(), ref);
	return nodes;
}

std::vector<Contact> GetNodePairContacts(const Node &first, const Node &second,
                                         const NodePairContacts &node_pair_contacts) {
	return GetNodeRefPairContacts(first.ref, second.ref, node_pair_contacts);
}

} // namespace qv
