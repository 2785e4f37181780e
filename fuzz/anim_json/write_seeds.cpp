// Writes the tests' JSON animation objects into the folder given, each as text and as MessagePack, so that the
// fuzzer starts from documents that read whole.
#include "engine/anim/anim_json_fixture.h"

#include "fuzz/support/json_seeds.h"

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	qv::json legacy = qv_test::EveryGroupDocument();
	legacy.erase("instance_anim");
	legacy.erase("flags");
	legacy["string"][0]["target"] = "Instance.Anim";
	const std::pair<const char *, qv::json> documents[] = {
	    {"every_group", qv_test::EveryGroupDocument()},
	    {"legacy", legacy},
	    {"empty", qv::json::parse(R"({"t_start": 0, "t_end": 2000000000, "flags": []})")},
	    {"nested_512", {{"flags", qv_fuzz::NestedArrays(511)}}},
	    {"nested_513", {{"flags", qv_fuzz::NestedArrays(512)}}},
	};
	return qv_fuzz::WriteJsonSeeds(argv[1], documents) ? 0 : 1;
}
