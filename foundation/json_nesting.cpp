#include "foundation/json_nesting.h"

#include <vector>

namespace qv {

bool JsonTextNestsDeeperThan(std::string_view text, size_t limit) {
	size_t depth = 0;
	bool in_string = false;
	for (size_t i = 0; i < text.size(); ++i) {
		const char c = text[i];
		if (in_string) {
			if (c == '\\')
				++i;
			else if (c == '"')
				in_string = false;
		} else if (c == '"') {
			in_string = true;
		} else if (c == '[' || c == '{') {
			if (++depth > limit)
				return true;
		} else if ((c == ']' || c == '}') && depth > 0) {
			--depth;
		}
	}
	return false;
}

namespace {

// The header of one MessagePack value: a container with its number of values (a map's keys and values both
// count), or a value followed by payload bytes to step over.
struct MessagePackHeader {
	bool container = false;
	uint64_t values = 0;
	uint64_t payload = 0;
};

// Reads the header at bytes[at] and moves at past it; false for the unused byte 0xc1 or a header cut short.
bool ReadHeader(const uint8_t *bytes, size_t size, size_t &at, MessagePackHeader &header) {
	const uint8_t type = bytes[at++];
	auto length = [&](size_t width, uint64_t &out) {
		if (width > size - at)
			return false;
		out = 0;
		for (size_t k = 0; k < width; ++k)
			out = out << 8 | bytes[at++];
		return true;
	};
	if (type <= 0x7f || type >= 0xe0 || type == 0xc0 || type == 0xc2 || type == 0xc3)
		return true; // fixints, nil, booleans
	if (type <= 0x8f) {
		header = {true, 2 * uint64_t(type & 0x0f), 0};
		return true;
	}
	if (type <= 0x9f) {
		header = {true, uint64_t(type & 0x0f), 0};
		return true;
	}
	if (type <= 0xbf) {
		header.payload = type & 0x1f;
		return true;
	}
	if (type >= 0xc4 && type <= 0xc6) // bin: the length, then the bytes
		return length(size_t(1) << (type - 0xc4), header.payload);
	if (type >= 0xc7 && type <= 0xc9) { // ext: the length, a type byte, then the bytes
		if (!length(size_t(1) << (type - 0xc7), header.payload))
			return false;
		header.payload += 1;
		return true;
	}
	if (type == 0xca || type == 0xcb) { // float 32, 64
		header.payload = type == 0xca ? 4 : 8;
		return true;
	}
	if (type >= 0xcc && type <= 0xd3) { // unsigned, then signed integers
		header.payload = uint64_t(1) << ((type - 0xcc) % 4);
		return true;
	}
	if (type >= 0xd4 && type <= 0xd8) { // fixext 1 to 16: a type byte, then the data
		header.payload = 1 + (uint64_t(1) << (type - 0xd4));
		return true;
	}
	if (type >= 0xd9 && type <= 0xdb) // str: the length, then the text
		return length(size_t(1) << (type - 0xd9), header.payload);
	if (type == 0xdc || type == 0xdd) { // array 16, 32
		header.container = true;
		return length(type == 0xdc ? 2 : 4, header.values);
	}
	if (type == 0xde || type == 0xdf) { // map 16, 32: keys and values both count
		header.container = true;
		if (!length(type == 0xde ? 2 : 4, header.values))
			return false;
		header.values *= 2;
		return true;
	}
	return false; // 0xc1, never used
}

} // namespace

bool MessagePackNestsDeeperThan(const uint8_t *bytes, size_t size, size_t limit) {
	std::vector<uint64_t> open; // values still to come in each open container, innermost last
	size_t at = 0;
	while (at < size) {
		MessagePackHeader header;
		if (!ReadHeader(bytes, size, at, header))
			return false;
		if (header.container) {
			if (open.size() == limit)
				return true;
			if (header.values != 0) {
				open.push_back(header.values);
				continue;
			}
		} else {
			if (header.payload > size - at)
				return false;
			at += size_t(header.payload);
		}
		// A value ended: it may end the containers around it too.
		while (!open.empty() && --open.back() == 0)
			open.pop_back();
		if (open.empty())
			return false;
	}
	return false;
}

} // namespace qv
