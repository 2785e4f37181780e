// Writes binary scene files into the folder given: the scene with every record saved whole, by nodes alone
// and without nodes, and a host instancing a file. "raw" writes the files as they are; "flagged" puts the load
// flags byte of the binary scene fuzz target before each, so the fuzzer starts from files that load whole.
#include "scene_binary_fixture.h"

#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
	if (argc != 3 || (std::strcmp(argv[1], "raw") != 0 && std::strcmp(argv[1], "flagged") != 0))
		return 2;
	const bool flagged = std::strcmp(argv[1], "flagged") == 0;
	qv::Scene scene;
	qv::PipelineResources resources;
	qv_test::BuildEveryComponentScene(scene, resources);
	const struct {
		const char *name;
		uint32_t save_flags;
		uint8_t load_flags; // the fuzz target's byte: sections in bits 0 to 3, options in bits 4 to 7
	} seeds[] = {
	    {"all", qv::LSSF_All, 0x0f},
	    {"all_scene_block_only", qv::LSSF_All, 0x02},
	    {"all_without_resources", qv::LSSF_All, 0x2f},
	    {"nodes", qv::LSSF_Nodes, 0x0f},
	    {"physics_and_scripts", qv::LSSF_Nodes | qv::LSSF_Physics | qv::LSSF_Scripts, 0x1f},
	    {"scene_block", qv::LSSF_Scene | qv::LSSF_Anims | qv::LSSF_KeyValues, 0x0f},
	};
	for (const auto &seed : seeds) {
		std::ofstream out(std::string(argv[2]) + "/" + seed.name + ".scn", std::ios::binary);
		if (flagged)
			out.put(char(seed.load_flags));
		const std::string bytes = qv_test::BytesOf(qv_test::SaveFixture(scene, resources, seed.save_flags));
		out.write(bytes.data(), std::streamsize(bytes.size()));
		if (!out)
			return 1;
	}
	return 0;
}
