// Without libFuzzer (g++ builds) a fuzz target replays its corpus: every file named, or every file in a
// folder named, goes through the target once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static bool replay(const std::filesystem::path &path) {
	std::ifstream file(path, std::ios::binary);
	if (!file)
		return false;
	const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	// An empty input still gets a valid pointer, as libFuzzer gives it.
	static const uint8_t nothing = 0;
	LLVMFuzzerTestOneInput(bytes.empty() ? &nothing : reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
	return true;
}

int main(int argc, char **argv) {
	size_t count = 0;
	for (int i = 1; i < argc; ++i) {
		const std::filesystem::path path(argv[i]);
		if (std::filesystem::is_directory(path)) {
			for (const auto &entry : std::filesystem::recursive_directory_iterator(path))
				if (entry.is_regular_file() && replay(entry.path()))
					++count;
		} else if (replay(path)) {
			++count;
		} else {
			std::fprintf(stderr, "cannot read '%s'\n", argv[i]);
			return 1;
		}
	}
	std::printf("replayed %zu inputs\n", count);
	// An empty corpus means the seed writers wrote nothing: that is a broken fixture, not a pass.
	return count > 0 ? 0 : 1;
}
