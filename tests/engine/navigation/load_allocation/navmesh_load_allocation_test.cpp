// What a tile-set load allocates, Detour's allocations included, over the fuzz seeds with every truncation and
// byte flips: within a fixed multiple of the file's size plus a small constant, whatever its header asks for.
#include <gtest/gtest.h>

#include <cstdlib>

#include <DetourAlloc.h>
#include <DetourNavMesh.h>

#include "../navmesh_fixture.h"
#include "engine/navigation/navmesh.h"
#include "support/largest_allocation.h"
#include "support/memory_file.h"

namespace {

thread_local size_t detour_allocated = 0;

void *DetourAllocate(size_t size, dtAllocHint) {
	if (qv_test::watching_allocations) {
		detour_allocated += size;
		if (size > qv_test::largest_allocation)
			qv_test::largest_allocation = size;
	}
	return std::malloc(size ? size : 1);
}

struct Load {
	bool ok = false;
	size_t largest = 0, detour_total = 0;
};

Load LoadBytes(const std::vector<uint8_t> &bytes) {
	qv_test::ServeBytes(bytes);
	qv_test::largest_allocation = detour_allocated = 0;
	qv_test::watching_allocations = true;
	dtNavMesh *mesh = qv::LoadNavMesh("bytes", qv::g_data_reader, qv_test::kServedBytes);
	qv_test::watching_allocations = false;
	qv::DestroyNavMesh(mesh);
	return {mesh != nullptr, qv_test::largest_allocation, detour_allocated};
}

// Tile slots of about 110 bytes each, one per 64 bytes of the file and 1024 for any file, and the tiles' data.
size_t AllocationBound(size_t file_size) { return 3 * file_size + 128 * 1024; }

TEST(NavMeshLoadAllocation, StaysWithinAMultipleOfTheFile) {
	dtAllocSetCustom(DetourAllocate, std::free);
	for (const auto &[name, good] : qv_test::NavMeshSeedFiles()) {
		SCOPED_TRACE(name);
		ASSERT_FALSE(good.empty());
		const Load whole = LoadBytes(good);
		EXPECT_EQ(whole.ok, name != "many_slots");
		EXPECT_LE(whole.largest, AllocationBound(good.size()));
		EXPECT_LE(whole.detour_total, AllocationBound(good.size()));
		for (size_t n = 0; n < good.size(); ++n) {
			const Load cut = LoadBytes({good.begin(), good.begin() + ptrdiff_t(n)});
			EXPECT_LE(cut.largest, AllocationBound(n)) << "cut at " << n;
			EXPECT_LE(cut.detour_total, AllocationBound(n)) << "cut at " << n;
		}
		for (size_t i = 0; i < good.size(); ++i)
			for (const uint8_t mask : {uint8_t(0x01), uint8_t(0x40), uint8_t(0x80), uint8_t(0xFF)}) {
				std::vector<uint8_t> flipped = good;
				flipped[i] ^= mask;
				const Load got = LoadBytes(flipped);
				EXPECT_LE(got.largest, AllocationBound(good.size())) << "byte " << i << " mask " << int(mask);
				EXPECT_LE(got.detour_total, AllocationBound(good.size())) << "byte " << i << " mask " << int(mask);
			}
	}
	dtAllocSetCustom(nullptr, nullptr);
}

} // namespace
