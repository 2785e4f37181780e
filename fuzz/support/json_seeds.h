// Seed writers of the JSON readers: each document into the corpus folder as text and as MessagePack.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv_fuzz {

inline bool WriteSeedFile(const std::string &path, const void *bytes, size_t size) {
	std::ofstream out(path, std::ios::binary);
	out.write(static_cast<const char *>(bytes), std::streamsize(size));
	return bool(out);
}

// Arrays nested depth deep around an empty one: with a member around them, at the engine's nesting limit
// (512 levels) and one past it.
inline nlohmann::json NestedArrays(size_t depth) {
	nlohmann::json value = nlohmann::json::array();
	for (size_t level = 1; level < depth; ++level) {
		nlohmann::json outer = nlohmann::json::array();
		outer.push_back(std::move(value));
		value = std::move(outer);
	}
	return value;
}

// False when a file cannot be written.
template <size_t N>
bool WriteJsonSeeds(const std::string &folder, const std::pair<const char *, nlohmann::json> (&documents)[N]) {
	for (const auto &[name, document] : documents) {
		const std::string text = document.dump();
		const std::vector<uint8_t> msgpack = nlohmann::json::to_msgpack(document);
		const std::string stem = folder + "/" + name;
		if (!WriteSeedFile(stem + ".json", text.data(), text.size()) ||
		    !WriteSeedFile(stem + ".msgpack", msgpack.data(), msgpack.size()))
			return false;
	}
	return true;
}

} // namespace qv_fuzz
