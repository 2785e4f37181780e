// Writes the font tests' small fonts (kern table, GPOS tables of pairs and of classes, character maps of
// segments and of groups) into the folder given.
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
	             {"classes.ttf", {true, false, true, true}}};
	for (const auto &seed : seeds) {
		const std::vector<uint8_t> bytes = qv_test::SmallTrueTypeFont(seed.options);
		std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		if (!out)
			return 1;
	}
	return 0;
}
