// Indexed lists of component references with holes (the invalid reference): a node's collisions and
// scripts, the scene's own scripts.
#pragma once

#include "foundation/gen_ref.h"

#include <cstddef>
#include <map>
#include <vector>

namespace qv {

// Lists that scripts index or size hold at most 65,536 entries: a setter resizes to index + 1, so one call with
// a large index (a script's -1 arrives as the largest) would otherwise allocate gigabytes or wrap to 0. Models
// index materials and bones with 16 bits, so no real scene comes near.
inline constexpr size_t MaxListEntries = 65536;
inline bool IsStorableRefListIndex(size_t i) { return i < MaxListEntries; }
inline bool IsStorableListCount(size_t count) { return count <= MaxListEntries; }

// Resizes the list to exactly i + 1 entries (new ones holes, later ones dropped) and stores ref at i.
inline void SetRefListEntry(std::vector<gen_ref> &list, size_t i, gen_ref ref) {
	list.resize(i + 1, invalid_gen_ref);
	list[i] = ref;
}

inline void TrimTrailingHoles(std::vector<gen_ref> &list) {
	while (!list.empty() && list.back() == invalid_gen_ref)
		list.pop_back();
}

// Every entry equal to ref becomes a hole, then the trailing holes go.
inline void RemoveRefListEntries(std::vector<gen_ref> &list, gen_ref ref) {
	for (gen_ref &entry : list)
		if (entry == ref)
			entry = invalid_gen_ref;
	TrimTrailingHoles(list);
}

// Entry i (when there is one) becomes a hole, then the trailing holes go.
inline void RemoveRefListEntry(std::vector<gen_ref> &list, size_t i) {
	if (i < list.size())
		list[i] = invalid_gen_ref;
	TrimTrailingHoles(list);
}

// Entry i, or the invalid reference past the end.
inline gen_ref RefListEntry(const std::vector<gen_ref> &list, size_t i) {
	return i < list.size() ? list[i] : invalid_gen_ref;
}

// A list per node, made when first set.
using NodeRefLists = std::map<gen_ref, std::vector<gen_ref>>;

inline size_t NodeRefListSize(const NodeRefLists &lists, gen_ref node) {
	const auto it = lists.find(node);
	return it == lists.end() ? 0 : it->second.size();
}

inline gen_ref NodeRefListEntry(const NodeRefLists &lists, gen_ref node, size_t i) {
	const auto it = lists.find(node);
	return it == lists.end() ? invalid_gen_ref : RefListEntry(it->second, i);
}

} // namespace qv
