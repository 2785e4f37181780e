// Writes the splat tests' fixtures of one kind into a folder, as fuzz seeds:
//   splat_seed_writer ply|splat <folder>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "splat_fixtures.h"

using namespace qv_splat_test;

namespace {

std::map<std::string, std::string> PlySeeds() {
	PlyFile plain = MakePly(TrainerProperties(0), 2);
	PlyFile normals = MakePly(TrainerProperties(9, true), 3);
	normals.comments = "comment postshot.anti_aliasing = 1\n";
	std::string crlf;
	for (char c : plain.Header())
		crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
	return {{"degree0.ply", plain.Bytes()},
	        {"degree1_normals.ply", normals.Bytes()},
	        {"degree3.ply", MakePly(TrainerProperties(45), 2).Bytes()},
	        {"crlf.ply", crlf + plain.Payload()}};
}

std::map<std::string, std::string> SplatSeeds() {
	return {{"one.splat", SplatBytes(TrainerSplatRecords(1))}, {"five.splat", SplatBytes(TrainerSplatRecords(5))}};
}

} // namespace

int main(int argc, char **argv) {
	if (argc != 3) {
		std::fprintf(stderr, "usage: splat_seed_writer ply|splat <folder>\n");
		return 2;
	}
	const std::string kind = argv[1];
	std::map<std::string, std::string> seeds;
	if (kind == "ply")
		seeds = PlySeeds();
	else if (kind == "splat")
		seeds = SplatSeeds();
	else {
		std::fprintf(stderr, "splat_seed_writer: unknown kind '%s'\n", argv[1]);
		return 2;
	}
	std::filesystem::create_directories(argv[2]);
	for (const auto &[name, bytes] : seeds) {
		std::ofstream out(std::filesystem::path(argv[2]) / name, std::ios::binary);
		out << bytes;
		if (!out) {
			std::fprintf(stderr, "splat_seed_writer: cannot write '%s'\n", name.c_str());
			return 1;
		}
	}
	return 0;
}
