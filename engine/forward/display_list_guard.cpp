/*
 * Filters display lists by whether their matrix indices fit the matrices supplied, then forwards
 * the rest to the ordinary draw functions. The rigid and skinned entry points share one template,
 * which picks the matching IsWithinMatrices overload by entry type and calls back once with the
 * lists to draw. The usable count is worked out first, since current and previous matrices are
 * read with the same indices. A separate copying function applies the same test for rigid lists
 * without drawing.
 */
#include "engine/forward/display_list_guard.h"

#include <algorithm>

namespace qv {

namespace {

// An index has to be valid in both vectors when previous matrices are given, so the shorter one
// decides: 10 current and 8 previous matrices allow indices 0 to 7.
size_t MatrixCount(const std::vector<Mat4> &matrices, const std::vector<Mat4> *prv_matrices) {
	return prv_matrices ? std::min(matrices.size(), prv_matrices->size()) : matrices.size();
}

// Draws lists as given when every entry is within count, else a copy of the entries that are (with their
// depths); the copy is made only when something must go.
template <typename List, typename Draw>
void DrawWithin(const std::vector<List> &lists, const std::vector<uint32_t> *depths, size_t count, Draw &&draw) {
	const auto outside = [count](const List &list) { return !IsWithinMatrices(list, count); };
	// The usual case passes the caller's vectors straight through without allocating. An empty
	// list also ends here, and draw is still called.
	if (std::none_of(lists.begin(), lists.end(), outside)) {
		draw(lists, depths);
		return;
	}
	std::vector<List> kept;
	// Depths are matched to entries by position, so they must be filtered in step: dropping entry
	// 1 from depths {5, 7, 9} leaves {5, 9}. Sending the original depths with the shortened list
	// would shift them.
	std::vector<uint32_t> kept_depths;
	kept.reserve(lists.size());
	for (size_t i = 0; i < lists.size(); ++i) {
		if (outside(lists[i]))
			continue;
		kept.push_back(lists[i]);
		if (depths)
			kept_depths.push_back((*depths)[i]);
	}
	// Called even when nothing was kept. The filtered vectors are locals, so draw must not hold on
	// to them after it returns.
	draw(kept, depths ? &kept_depths : nullptr);
}

} // namespace

// Strictly below the count: with 4 matrices index 3 passes and 4 does not, and with none every
// entry is rejected.
bool IsWithinMatrices(const ModelDisplayList &list, size_t matrix_count) { return list.mtx_idx < matrix_count; }

bool IsWithinMatrices(const SkinnedModelDisplayList &list, size_t matrix_count) {
	// Clamped before the scan, so an oversized bone_count cannot lead past the index array.
	const uint16_t bone_count = std::min(list.bone_count, MaxSkinnedBoneCount);
	// One index out of range drops the whole entry, not just that bone. An entry with no bones
	// passes, since there is no index to fail.
	return std::all_of(list.mtx_idxs, list.mtx_idxs + bone_count,
	                   [matrix_count](uint32_t idx) { return idx < matrix_count; });
}

void CopyModelDisplayListsWithinMatrices(const std::vector<ModelDisplayList> &from, size_t matrix_count,
                                         std::vector<ModelDisplayList> &to) {
	// from and to must be different vectors, because clearing comes before reading. What to held
	// earlier is discarded.
	to.clear();
	to.reserve(from.size());
	std::copy_if(from.begin(), from.end(), std::back_inserter(to),
	             [matrix_count](const ModelDisplayList &list) { return IsWithinMatrices(list, matrix_count); });
}

void DrawModelDisplayListsWithinMatrices(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists,
                                         const std::vector<uint32_t> *depths, uint8_t config,
                                         const std::vector<UniformSetValue> &values,
                                         const std::vector<UniformSetTexture> &textures,
                                         const std::vector<Mat4> &matrices, const std::vector<Mat4> *prv_matrices,
                                         PipelineResources &resources) {
	// The lambda captures by reference, which is sound because DrawWithin calls it before
	// returning. The full matrix vectors are passed on, so indices in the kept entries need no
	// renumbering.
	DrawWithin(lists, depths, MatrixCount(matrices, prv_matrices),
	           [&](const std::vector<ModelDisplayList> &drawn, const std::vector<uint32_t> *drawn_depths) {
		           _DrawModelDisplayLists(view_id, drawn, drawn_depths, config, values, textures, matrices,
		                                  prv_matrices, resources);
	           });
}

void DrawSkinnedModelDisplayListsWithinMatrices(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                                const std::vector<uint32_t> *depths, uint8_t config,
                                                const std::vector<UniformSetValue> &values,
                                                const std::vector<UniformSetTexture> &textures,
                                                const std::vector<Mat4> &matrices,
                                                const std::vector<Mat4> *prv_matrices, PipelineResources &resources) {
	// Same path as the rigid version; the entry type selects the overload that tests a set of bone
	// indices.
	DrawWithin(lists, depths, MatrixCount(matrices, prv_matrices),
	           [&](const std::vector<SkinnedModelDisplayList> &drawn, const std::vector<uint32_t> *drawn_depths) {
		           _DrawSkinnedModelDisplayLists(view_id, drawn, drawn_depths, config, values, textures, matrices,
		                                         prv_matrices, resources);
	           });
}

} // namespace qv
