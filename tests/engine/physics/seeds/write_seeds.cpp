// Writes the collision tree fixtures into the folder given, as fuzz seeds.
#include "engine/physics/collision_tree_fixture.h"

#include <fstream>
#include <string>

// Takes one argument, an existing folder, and writes each fixture tree there as its own
// .physics_bullet file. It exits with 2 on a wrong argument count and 1 at the first failed write.
int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	const struct {
		const char *name;
		std::vector<uint8_t> bytes;
	} seeds[] = {
	    {"mesh", qv_test::MeshTreeFile()},
	    {"compound", qv_test::CompoundTreeFile()},
	    {"empty", qv_test::EmptyTreeFile()},
	};
	for (const auto &seed : seeds) {
		std::ofstream out(std::string(argv[1]) + "/" + seed.name + ".physics_bullet", std::ios::binary);
		out.write(reinterpret_cast<const char *>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
		if (!out)
			return 1;
	}
	return 0;
}
