// Writes model files of every version into the folder given: several lists, 16- and 32-bit indices, bones and
// a bind pose, so the fuzzer starts from files that load whole.
#include "support/model_file.h"

#include <fstream>
#include <string>

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	using namespace qv_test;
	const Bytes triangle = floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
	for (uint8_t version = 0; version <= 2; ++version) {
		ModelFile file;
		file.version = version;
		file.layout = position_layout_bytes();
		file.lists.push_back({2, indices16({0, 1, 2}), triangle, {}, {0, 0, 0, 1, 1, 0}, 0});
		file.lists.push_back({uint8_t(version == 2 ? 4 : 2),
		                      version == 2 ? indices32({2, 1, 0}) : indices16({2, 1, 0}),
		                      triangle,
		                      {0, 3, 7},
		                      {0, 0, 0, 1, 1, 0},
		                      3});
		if (version >= 1)
			file.bind_pose = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
		std::ofstream out(std::string(argv[1]) + "/v" + std::to_string(version) + ".qvff", std::ios::binary);
		const Bytes bytes = model_file_bytes(file);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		if (!out)
			return 1;
	}
	return 0;
}
