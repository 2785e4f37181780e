// Writes the tests' JSON scene documents into the folder given, each as text and as MessagePack, so that the
// fuzzer starts from documents that read whole.
#include "engine/scene/scene_json_fixture.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::string &path, const void *bytes, size_t size) {
	std::ofstream out(path, std::ios::binary);
	out.write(static_cast<const char *>(bytes), std::streamsize(size));
	return bool(out);
}

} // namespace

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	const std::pair<const char *, qv::json> documents[] = {
	    {"every_kind", qv_test::EveryKindScene()},
	    {"nodes", qv::json::parse(R"({"transforms": [{"pos": [0, 0, 0], "rot": [0, 90, 0], "scl": [1, 1, 1],
	        "parent": 1}], "nodes": [{"idx": 0, "name": "a", "components": [0, null, null, null, null]},
	        {"idx": 1, "name": "b", "components": [0, null, null, null, null], "disabled": true}]})")},
	};
	for (const auto &[name, document] : documents) {
		const std::string text = document.dump();
		const std::vector<uint8_t> msgpack = qv::json::to_msgpack(document);
		const std::string stem = std::string(argv[1]) + "/" + name;
		if (!WriteFile(stem + ".json", text.data(), text.size()) ||
		    !WriteFile(stem + ".msgpack", msgpack.data(), msgpack.size()))
			return 1;
	}
	return 0;
}
