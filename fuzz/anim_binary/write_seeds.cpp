// Writes binary animation records into the folder given: every group, a legacy version 1 record and an
// empty one, so the fuzzer starts from records that read whole.
#include "support/anim_record.h"

#include <fstream>
#include <string>

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	qv_test::AnimRecord legacy = qv_test::full_anim_record();
	legacy.version = 1;
	legacy.groups[qv_test::ARG_String].push_back({"Instance.Anim", {qv_test::string_key(0, "walk")}});
	const std::pair<const char *, qv_test::AnimRecord> records[] = {
	    {"full", qv_test::full_anim_record()}, {"legacy", legacy}, {"empty", {}}};
	for (const auto &[name, record] : records) {
		std::ofstream out(std::string(argv[1]) + "/" + name + ".anim", std::ios::binary);
		const qv_test::Bytes bytes = qv_test::anim_record_bytes(record);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		if (!out)
			return 1;
	}
	return 0;
}
