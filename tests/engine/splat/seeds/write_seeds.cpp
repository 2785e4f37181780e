// Writes the splat tests' fixtures of one kind into a folder, as fuzz seeds:
//   splat_seed_writer ply|splat|spz|spz_payload|qvs2 <folder>
// Containers are the engine writer's output for imported fixtures and hand-made sets, in both storages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/splat/gaussian_splat.h"
#include "splat_expect.h"
#include "splat_fixtures.h"

using namespace qv_splat_test;

namespace {

std::map<std::string, std::string> PlySeeds() {
	PlyFile plain = MakePly(TrainerProperties(0), 2);
	// Nine f_rest values are 3 coefficients × 3 channels, which is degree 1; the 45 used further
	// down are 15 × 3, degree 3.
	PlyFile normals = MakePly(TrainerProperties(9, true), 3);
	normals.comments = "comment postshot.anti_aliasing = 1\n";
	std::string crlf;
	// Only the header gets CRLF line ends. The payload is appended untouched, because an extra
	// byte before a 0x0A inside a float would shift all the data after it.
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

std::map<std::string, std::string> SpzSeeds() {
	SpzFile antialiased = MakeSpz(3, 3, 1);
	antialiased.flags = 1;
	// The second seed sets all five gzip flags, so its member carries an extra field, a name, a
	// comment and a header CRC; FTEXT adds no bytes.
	return {{"v2_degree0.spz", MakeSpz(2, 2).Bytes()},
	        {"v3_degree1_fields.spz", antialiased.Bytes({FTEXT | FHCRC | FEXTRA | FNAME | FCOMMENT, "x", "a", "b"})},
	        {"v3_degree3.spz", MakeSpz(2, 3, 3).Bytes()}};
}

// What the SPZ seeds hold inside their gzip members.
std::map<std::string, std::string> SpzPayloadSeeds() {
	SpzFile antialiased = MakeSpz(3, 3, 1);
	antialiased.flags = 1;
	// These must stay the same three sets as in SpzSeeds, so that both kinds describe the same
	// points.
	return {{"v2_degree0.ngsp", MakeSpz(2, 2).Payload()},
	        {"v3_degree1.ngsp", antialiased.Payload()},
	        {"v3_degree3.ngsp", MakeSpz(2, 3, 3).Payload()}};
}

// Ends the whole process with status 1 if the writer fails, so callers always get a complete
// container.
std::string Container(const qv::GaussianSplatData &data, qv::GaussianSplatStorage storage) {
	qv::Data out;
	std::string error;
	if (!qv::WriteGaussianSplatData(data, out, &error, {storage}, nullptr)) {
		std::fprintf(stderr, "splat_seed_writer: %s\n", error.c_str());
		std::exit(1);
	}
	// Built with an explicit size because the bytes may contain zeros, and copied because out dies
	// on return.
	return std::string(reinterpret_cast<const char *>(out.GetData()), out.GetSize());
}

std::map<std::string, std::string> ContainerSeeds() {
	// Kept in a named string because the Data below only points at its bytes.
	const std::string ply = MakePly(TrainerProperties(9, true), 3).Bytes();
	const auto imported = qv::ImportGaussianSplatPLY(qv::Data(ply.data(), ply.size()), {0, 1, true});
	if (!imported.ok) {
		std::fprintf(stderr, "splat_seed_writer: %s\n", imported.message.c_str());
		std::exit(1);
	}
	return {{"float32_degree1.qvs2", Container(imported.data, qv::GSS_Float32)},
	        {"quantized_degree1.qvs2", Container(imported.data, qv::GSS_Quantized)},
	        {"float32_two_blocks.qvs2", Container(MakeCanonical(257, 0), qv::GSS_Float32)},
	        {"quantized_degree3.qvs2", Container(MakeCanonical(5, 3), qv::GSS_Quantized)}};
}

} // namespace

int main(int argc, char **argv) {
	if (argc != 3) {
		std::fprintf(stderr, "usage: splat_seed_writer ply|splat|spz|spz_payload|qvs2 <folder>\n");
		return 2;
	}
	const std::string kind = argv[1];
	// The seeds are built in full before the folder is created, so a failed import or container
	// write leaves nothing on disk.
	std::map<std::string, std::string> seeds;
	if (kind == "ply")
		seeds = PlySeeds();
	else if (kind == "splat")
		seeds = SplatSeeds();
	else if (kind == "spz")
		seeds = SpzSeeds();
	else if (kind == "spz_payload")
		seeds = SpzPayloadSeeds();
	else if (kind == "qvs2")
		seeds = ContainerSeeds();
	else {
		std::fprintf(stderr, "splat_seed_writer: unknown kind '%s'\n", argv[1]);
		return 2;
	}
	std::filesystem::create_directories(argv[2]);
	for (const auto &[name, bytes] : seeds) {
		// Binary mode keeps the line ends as built; text mode on Windows would turn the LF seeds
		// into CRLF and damage the payloads.
		std::ofstream out(std::filesystem::path(argv[2]) / name, std::ios::binary);
		out << bytes;
		// One check covers both steps, since a stream that failed to open is still in a failed
		// state after the insertion.
		if (!out) {
			std::fprintf(stderr, "splat_seed_writer: cannot write '%s'\n", name.c_str());
			return 1;
		}
	}
	return 0;
}
