// Writes binary material records into the folder given: values of every type, a repeated name, textures with
// and without names, so the fuzzer starts from records that read whole.
#include "support/material_record.h"

#include <fstream>
#include <string>

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	qv_test::MaterialRecord plain;
	plain.program = "p";
	plain.values = {{"uA", 2, 1, {1, 2, 3, 4}}};
	plain.textures = {{"uT", 1, 0, ""}};
	const std::pair<const char *, qv_test::MaterialRecord> records[] = {
	    {"full", qv_test::full_material_record()}, {"plain", plain}, {"empty", {}}};
	for (const auto &[name, record] : records) {
		std::ofstream out(std::string(argv[1]) + "/" + name + ".mat", std::ios::binary);
		const qv_test::Bytes bytes = qv_test::material_record_bytes(record);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		if (!out)
			return 1;
	}
	return 0;
}
