// Writes tile-set files into the folder given: the small two-tile file of the loader's tests and a longer strip.
#include "engine/navigation/navmesh_fixture.h"

#include <fstream>
#include <string>

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	dtNavMesh *strip = qv_test::MeshOfTiles(qv_test::StripParams(12, 1, 16), {qv_test::MakeStripTile({12, 0, false,
	                                                                                                  false, true})});
	if (!strip)
		return 1;
	const struct {
		const char *name;
		std::vector<uint8_t> bytes;
	} seeds[] = {
	    {"small", qv_test::SmallTileSetFile()},
	    {"strip", qv_test::TileSetFile(*strip)},
	};
	dtFreeNavMesh(strip);
	for (const auto &seed : seeds) {
		std::ofstream out(std::string(argv[1]) + "/" + seed.name + ".navmesh", std::ios::binary);
		out.write(reinterpret_cast<const char *>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
		if (seed.bytes.empty() || !out)
			return 1;
	}
	return 0;
}
