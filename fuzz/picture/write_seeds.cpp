// Writes the picture tests' samples and damaged files into the folder given.
#include "support/picture_fixtures.h"

#include <fstream>

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	auto samples = qv_test::picture_samples();
	samples.emplace_back("huge_chunk.png", qv_test::png_with_a_huge_chunk_header());
	for (const auto &[name, bytes] : samples) {
		std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		if (!out)
			return 1;
	}
	return 0;
}
