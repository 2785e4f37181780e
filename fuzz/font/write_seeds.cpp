// Writes the font tests' small fonts (kern table, GPOS tables of pairs and of classes, character maps of
// segments and of groups, CFF outlines name-keyed and CID-keyed, a collection) into the folder given.
#include "support/font_fixtures.h"

#include <fstream>
#include <string>

int main(int argc, char **argv) {
	if (argc != 2)
		return 2;
	const struct {
		const char *name;
		qv_test::SmallFontOptions options;
	} seeds[] = {{"kern.ttf", {true, false, false, false}},
	             {"gpos.ttf", {false, true, false, false}},
	             {"classes.ttf", {true, false, true, true}},
	             {"cff.otf", {true, false, false, false, true}},
	             {"cid.otf", {false, true, false, false, true, true}}};
	auto write = [&](const char *name, const std::vector<uint8_t> &bytes) {
		std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		return bool(out);
	};
	for (const auto &seed : seeds)
		if (!write(seed.name, qv_test::SmallTrueTypeFont(seed.options)))
			return 1;
	const std::vector<uint8_t> collection =
	    qv_test::FontCollection({qv_test::SmallTrueTypeFont({true, false, false, false, true}), qv_test::SmallTrueTypeFont()});
	return write("collection.ttc", collection) ? 0 : 1;
}
