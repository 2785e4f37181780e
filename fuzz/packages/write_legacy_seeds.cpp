// Writes Legacy packages of every form and method into the folder given, with the payloads the archive tests
// use, made by make_archive_fixtures.py: write_legacy_seeds <python> <make_archive_fixtures.py> <folder>.
#include "support/legacy_archive_writer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string read_file(const std::filesystem::path &path) {
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char **argv) {
	if (argc != 4)
		return 2;
	const std::filesystem::path out = argv[3];
	const std::filesystem::path fixtures = out / "fixtures.tmp";
	// Creates the output folder too when it is missing, which the streams below would not do.
	std::filesystem::create_directories(fixtures);
	// The quotes keep a path with spaces one argument for the shell.
	const std::string command =
	    std::string("'") + argv[1] + "' '" + argv[2] + "' '" + fixtures.string() + "'";
	if (std::system(command.c_str()) != 0)
		return 1;
	const std::string text = read_file(fixtures / "short.bin");
	const std::string zlib = read_file(fixtures / "short.zlib");
	const std::string lzma = read_file(fixtures / "short.lzma");
	// The payloads are in memory by now; removing the folder keeps the raw fixtures out of the
	// corpus.
	std::filesystem::remove_all(fixtures);
	int count = 0;
	// -1 selects the writer's default constructor, the others are passed on as alignments:
	// legacy0.gsa is the default, legacy1.gsa has 0, legacy2.gsa 16 and legacy3.gsa 7.
	for (int alignment : {-1, 0, 16, 7}) {
		qv_test::LegacyArchiveWriter w =
		    alignment < 0 ? qv_test::LegacyArchiveWriter() : qv_test::LegacyArchiveWriter(uint32_t(alignment));
		w.Stored("stored", text);
		// The size passed is that of the unpacked text, while the bytes are the packed ones.
		w.Entry("zlib", 1, uint32_t(text.size()), zlib);
		w.Entry("lzma", 2, uint32_t(text.size()), lzma);
		w.Stored("deep/entry", "x");
		w.Stored("empty", "");
		// Only the last package, legacy3.gsa, gets an end marker.
		if (alignment == 7)
			w.EndMarker();
		std::ofstream(out / ("legacy" + std::to_string(count++) + ".gsa"), std::ios::binary) << w.bytes;
	}
	return 0;
}
