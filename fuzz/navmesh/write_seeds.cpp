// Writes the tile-set files of the loader's tests into the folder given.
#include "engine/navigation/navmesh_fixture.h"

#include <fstream>
#include <string>

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	for (const auto &[name, bytes] : qv_test::NavMeshSeedFiles()) {
		std::ofstream out(std::string(argv[1]) + "/" + name + ".navmesh", std::ios::binary);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		if (bytes.empty() || !out)
			return 1;
	}
	return 0;
}
