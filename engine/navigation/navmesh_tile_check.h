// Checks of tile-set file contents before Detour sees them: Detour trusts every count and index it is handed.
#pragma once

#include <cstddef>
#include <cstdint>

struct dtNavMeshParams;

namespace qv {

// Parameters dtNavMesh::init takes without allocating for a grid it then refuses, or reading past its origin.
bool IsLoadableNavMeshParams(const dtNavMeshParams &params);

// A tile in Detour's layout whose sections fit the size and whose indices stay inside their sections, with no
// more polygons than a reference on a mesh of those parameters can name. The data is 4-byte aligned.
bool IsLoadableNavMeshTile(const uint8_t *data, size_t size, const dtNavMeshParams &params);

} // namespace qv
