// Writes the tests' JSON scene documents into the folder given, each as text and as MessagePack, so that the
// fuzzer starts from documents that read whole.
#include "engine/scene/scene_json_fixture.h"

#include "fuzz/support/json_seeds.h"

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	const std::pair<const char *, qv::json> documents[] = {
	    {"every_kind", qv_test::EveryKindScene()},
	    {"nodes", qv::json::parse(R"({"transforms": [{"pos": [0, 0, 0], "rot": [0, 90, 0], "scl": [1, 1, 1],
	        "parent": 1}], "nodes": [{"idx": 0, "name": "a", "components": [0, null, null, null, null]},
	        {"idx": 1, "name": "b", "components": [0, null, null, null, null], "disabled": true}]})")},
	    {"nested_512", {{"key_values", qv_fuzz::NestedArrays(511)}}},
	    {"nested_513", {{"key_values", qv_fuzz::NestedArrays(512)}}},
	};
	return qv_fuzz::WriteJsonSeeds(argv[1], documents) ? 0 : 1;
}
