// Writes geometry files of every version into the folder given, each with all its arrays filled, and an empty
// one, so the fuzzer starts from files that load whole and convert.
#include "support/geometry_file.h"

#include <fstream>
#include <string>

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	using namespace qv_test;
	const std::pair<std::string, GeometryFile> files[] = {
	    {"v0", full_geometry_file(0)}, {"v1", full_geometry_file(1)}, {"v2", full_geometry_file(2)}, {"empty", {}}};
	for (const auto &[name, file] : files) {
		std::ofstream out(std::string(argv[1]) + "/" + name + ".geo", std::ios::binary);
		const Bytes bytes = geometry_file_bytes(file);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		if (!out)
			return 1;
	}
	return 0;
}
