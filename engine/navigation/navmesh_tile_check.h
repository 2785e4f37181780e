// Checks of tile-set file contents before Detour sees them: Detour trusts every count and index it is handed.
#pragma once

#include <cstddef>
#include <cstdint>

struct dtNavMeshParams;

namespace qv {

// Tile slots a file may ask for: a few for any file, more only as its tiles take bytes.
constexpr int kFreeTileSlots = 1024;
constexpr size_t kTileBytesPerSlot = 64;

// Parameters dtNavMesh::init takes without allocating for a grid it then refuses, or reading past its origin,
// and with no more tile slots than kFreeTileSlots and one per kTileBytesPerSlot of the `tile_bytes` a file has
// for its tiles: dtNavMesh::init allocates every slot up front, about 110 bytes each.
bool IsLoadableNavMeshParams(const dtNavMeshParams &params, size_t tile_bytes);

// A tile in Detour's layout whose sections fit the size and whose indices stay inside their sections, with no
// more polygons than a reference on a mesh of those parameters can name. The data is 4-byte aligned.
bool IsLoadableNavMeshTile(const uint8_t *data, size_t size, const dtNavMeshParams &params);

} // namespace qv
