// Splats from binary little-endian PLY 1.0: a narrow header grammar, one vertex element of float properties.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/splat/gaussian_splat_internal.h"

namespace qv {
using namespace splat_internal;

namespace {

// Compared with the offset just past the line feed, so the last feed may sit at offset 65535.
constexpr size_t HeaderBound = 65536; // where the last header line may end
// A carriage return before the line feed counts towards this length.
constexpr size_t LineBound = 4096;    // one line without its line feed
// Also sizes the stack array that receives one record during import, so the refusal of a 257th
// property in ParseHeader keeps that copy in bounds.
constexpr size_t MaxProperties = 256;

// The properties every record needs, in the order they are looked for.
enum RequiredProperty { P_X, P_DC = 3, P_Opacity = 6, P_Scale = 7, P_Rot = 10, P_Count = 14 };
// Indexed by RequiredProperty, whose values mark the first entry of each group, so the two must
// change together. The import reads rot_0 to rot_3 as w, x, y, z.
const char *const required_names[P_Count] = {"x",       "y",       "z",       "f_dc_0",  "f_dc_1",
                                             "f_dc_2",  "opacity", "scale_0", "scale_1", "scale_2",
                                             "rot_0",   "rot_1",   "rot_2",   "rot_3"};

constexpr std::string_view rest_prefix = "f_rest_";
constexpr std::string_view metadata_prefix = "postshot.anti_aliasing=";

// The order of properties is the order of the floats in a record, so one index serves both for a
// value and for its name in an error message.
struct PlyHeader {
	size_t length = 0; // the payload starts here
	uint32_t count = 0;
	std::vector<std::string> properties;
	bool antialiased = false;
};

// Where each value of a record goes.
struct PlyLayout {
	// Positions within a record counted in floats, not bytes.
	uint32_t required[P_Count];
	uint32_t rest_per_channel = 0; // coefficients per colour channel: 0, 3, 8 or 15
	uint32_t degree = 0;
	std::vector<uint32_t> rest; // property of coefficient index c × rest_per_channel + k
};

// The standard stream white space, whatever the locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// The returned views point into the text passed in and are valid only as long as it is.
std::vector<std::string_view> Tokens(std::string_view line) {
	std::vector<std::string_view> tokens;
	size_t i = 0;
	while (i < line.size()) {
		while (i < line.size() && IsSpace(line[i]))
			++i;
		const size_t start = i;
		while (i < line.size() && !IsSpace(line[i]))
			++i;
		if (i > start)
			tokens.push_back(line.substr(start, i - start));
	}
	return tokens;
}

// Decimal digits only, at least one, of a value below 2^32.
bool ParseDigits(std::string_view text, uint32_t &out) {
	if (text.empty())
		return false;
	// The limit is tested after every digit, so the 64-bit value cannot overflow however long the
	// text is: 4294967295 passes and 4294967296 fails.
	uint64_t value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		value = value * 10 + uint64_t(c - '0');
		if (value > UINT32_MAX)
			return false;
	}
	out = uint32_t(value);
	return true;
}

// The element count: fully consumed, a leading plus tolerated, a minus not.
bool ParseU32(std::string_view text, uint32_t &out) {
	// "+5" reads as 5, while a lone "+" leaves an empty text that ParseDigits refuses.
	if (!text.empty() && text[0] == '+')
		text.remove_prefix(1);
	return ParseDigits(text, out);
}

// A coefficient suffix: the decimal text of its value, so no sign and no leading zero.
bool ParseCanonicalIndex(std::string_view text, uint32_t &out) {
	// "0" and "7" pass but "07" does not; otherwise f_rest_07 could stand in for f_rest_7.
	return !(text.size() > 1 && text[0] == '0') && ParseDigits(text, out);
}

// A comment carrying the antialiasing flag: spaces and tabs do not count.
bool ReadMetadata(std::string_view line, bool &seen, bool &antialiased) {
	// Skips the seven letters of "comment" and then drops the blanks, so "comment
	// postshot.anti_aliasing = 1" is compared as "postshot.anti_aliasing=1". Unrelated comments
	// return true and change nothing; false means a repeated flag or a value other than 0 and 1.
	std::string text;
	for (char c : line.substr(std::min<size_t>(7, line.size())))
		if (c != ' ' && c != '\t')
			text += c;
	if (text.compare(0, metadata_prefix.size(), metadata_prefix) != 0)
		return true;
	const std::string value = text.substr(metadata_prefix.size());
	if (seen || (value != "0" && value != "1"))
		return false;
	seen = true;
	antialiased = value == "1";
	return true;
}

// Walks the header line by line and enforces its order through the seen flags: "ply" first, format
// before element, element before any property, then end_header. On success length is the offset of
// the first payload byte. On failure message is set and header may be partly filled.
bool ParseHeader(const uint8_t *bytes, size_t size, PlyHeader &header, std::string &message) {
	const char *text = reinterpret_cast<const char *>(bytes);
	bool format_seen = false, element_seen = false, metadata_seen = false;
	size_t offset = 0;
	for (uint64_t line_number = 1;; ++line_number) {
		// The search length stays above zero: the caller refuses files under 16 bytes, and the
		// loop ends with an error once offset reaches size.
		const void *feed = std::memchr(text + offset, '\n', size - offset);
		if (!feed) {
			message = "Unterminated PLY header line";
			return false;
		}
		const size_t end = size_t(static_cast<const char *>(feed) - text), next = end + 1;
		if (next > HeaderBound || end - offset > LineBound) {
			message = "PLY header/line exceeds its bound";
			return false;
		}
		std::string_view line(text + offset, end - offset);
		// One trailing carriage return is dropped so that CRLF headers parse; a return anywhere
		// else in the line is refused below.
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		if (line.find('\0') != std::string_view::npos || line.find('\r') != std::string_view::npos) {
			message = "Invalid control character in PLY header";
			return false;
		}
		const std::vector<std::string_view> tokens = Tokens(line);
		if (line_number == 1) {
			// Compares the whole line, not its first token, so even a trailing blank fails.
			if (line != "ply") {
				message = "Not a PLY file";
				return false;
			}
		} else if (tokens.empty()) {
			message = AtIndex("Blank PLY header line at line ", line_number);
			return false;
		} else if (tokens[0] == "format") {
			if (format_seen || tokens.size() != 3) {
				message = "Duplicate/malformed PLY format";
				return false;
			}
			if (tokens[1] != "binary_little_endian" || tokens[2] != "1.0") {
				message = "Only binary_little_endian PLY 1.0 is supported";
				return false;
			}
			format_seen = true;
		} else if (tokens[0] == "comment") {
			if (!ReadMetadata(line, metadata_seen, header.antialiased)) {
				message = "Duplicate/invalid postshot.anti_aliasing metadata";
				return false;
			}
		} else if (tokens[0] == "element") {
			if (!format_seen || element_seen || tokens.size() != 3 || tokens[1] != "vertex" ||
			    !ParseU32(tokens[2], header.count) || header.count == 0) {
				message = "Only one non-empty vertex element is supported; other PLY elements are rejected";
				return false;
			}
			element_seen = true;
		} else if (tokens[0] == "property") {
			if (!element_seen || tokens.size() != 3 || tokens[1] != "float") {
				message = AtIndex("Only scalar float vertex properties are supported at line ", line_number);
				return false;
			}
			const std::string name(tokens[2]);
			// A repeated name would be ambiguous, since ResolveLayout takes the first match it
			// finds.
			if (header.properties.size() == MaxProperties ||
			    std::find(header.properties.begin(), header.properties.end(), name) != header.properties.end()) {
				message = "Duplicate/excess PLY property '" + name + "'";
				return false;
			}
			header.properties.push_back(name);
		} else if (tokens[0] == "end_header") {
			if (tokens.size() != 1 || !format_seen || !element_seen || header.properties.empty()) {
				message = "Incomplete PLY header";
				return false;
			}
			header.length = next;
			return true;
		} else {
			message = "Unsupported PLY header directive '" + std::string(tokens[0]) + "'";
			return false;
		}
		offset = next;
		if (offset == size) {
			message = "Missing PLY end_header";
			return false;
		}
	}
}

// Turns property names into record positions. Properties that are neither required nor prefixed
// with f_rest_ are accepted and ignored, but still count towards the stride.
bool ResolveLayout(const PlyHeader &header, PlyLayout &layout, std::string &message) {
	const std::vector<std::string> &names = header.properties;
	for (int r = 0; r < P_Count; ++r) {
		const auto found = std::find(names.begin(), names.end(), required_names[r]);
		if (found == names.end()) {
			message = std::string("Missing Gaussian PLY property '") + required_names[r] + "'";
			return false;
		}
		layout.required[r] = uint32_t(found - names.begin());
	}
	// Coefficient properties in byte-wise name order, so that the first bad suffix reported does not depend
	// on the order of declaration.
	std::vector<uint32_t> rest_properties;
	for (uint32_t p = 0; p < names.size(); ++p)
		if (names[p].compare(0, rest_prefix.size(), rest_prefix) == 0)
			rest_properties.push_back(p);
	std::sort(rest_properties.begin(), rest_properties.end(),
	          [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
	std::vector<std::pair<uint32_t, uint32_t>> indexed; // (coefficient index, property)
	for (uint32_t p : rest_properties) {
		const std::string_view suffix = std::string_view(names[p]).substr(rest_prefix.size());
		uint32_t index = 0;
		if (!ParseCanonicalIndex(suffix, index) ||
		    std::any_of(indexed.begin(), indexed.end(), [&](auto &e) { return e.first == index; })) {
			message = "Invalid/duplicate f_rest suffix '" + std::string(suffix) + "'";
			return false;
		}
		indexed.emplace_back(index, p);
	}
	const size_t m = indexed.size();
	if (m == 0)
		return true;
	layout.rest.assign(m, 0);
	// The indices are distinct, so if all m of them lie below m they fill every slot from 0 to m -
	// 1. Nine properties with suffixes 0 to 7 and 9 fail here, because 9 is not below 9.
	for (auto [index, p] : indexed) {
		if (index >= m) {
			message = "Non-contiguous Gaussian f_rest coefficient bands";
			return false;
		}
		layout.rest[index] = p;
	}
	// Three colour channels of 3, 8 or 15 coefficients make 9, 24 or 45 properties, for degrees 1,
	// 2 and 3. Having none is degree 0 and has already returned.
	if (m != 9 && m != 24 && m != 45) {
		message = "Gaussian f_rest properties do not form complete degree 0..3 RGB bands";
		return false;
	}
	layout.rest_per_channel = uint32_t(m / 3);
	layout.degree = m == 9 ? 1 : m == 24 ? 2 : 3;
	return true;
}

// One pass without early exit vectorises; the failing property is looked up only on failure.
bool AllFinite(const float *values, size_t n) {
	bool finite = true;
	for (size_t i = 0; i < n; ++i)
		finite &= std::isfinite(values[i]);
	return finite;
}

} // namespace

// Checks the input size, options, header and payload length before allocating the arrays, then
// converts in a single pass. Every source record is validated, including those that subsampling
// drops, so a bad record fails the import whatever count is retained.
GaussianSplatDataResult ImportGaussianSplatPLY(const Data &data, const GaussianSplatImportOptions &options) {
	const uint8_t *bytes = data.GetData();
	const size_t size = data.GetSize();
	if (!bytes || size < 16)
		return ErrorResult("Empty or truncated Gaussian PLY");
	if (size > ImportInputBudget)
		return ErrorResult("Gaussian PLY exceeds the 1 GiB input budget");
	std::string message;
	if (!ValidateImportOptions(options, message))
		return ErrorResult(std::move(message));
	PlyHeader header;
	PlyLayout layout;
	if (!ParseHeader(bytes, size, header, message) || !ResolveLayout(header, layout, message))
		return ErrorResult(std::move(message));
	const size_t property_count = header.properties.size();
	const uint64_t stride = 4 * uint64_t(property_count);
	// With only the 14 required properties the stride is 56, so 1000 vertices need exactly 56000
	// bytes after the header. The product cannot overflow: the count is below 2^32 and the stride
	// at most 1024. Equality also keeps every record read in the loop within the file.
	if (uint64_t(size) != header.length + uint64_t(header.count) * stride)
		return ErrorResult("PLY payload length does not exactly match vertex count and property stride");

	GaussianSplatData out;
	// Asking for a higher degree than the file holds yields the file's degree.
	if (!PrepareImport(out, header.count, std::min(options.sh_degree, layout.degree), options, message))
		return ErrorResult(std::move(message));
	out.antialiased = header.antialiased;
	if (!AllocatePayload(out))
		return ErrorResult("Insufficient memory for retained Gaussian payload");

	const uint32_t n = ShCoefficientCount(out.sh_degree);
	const uint32_t *at = layout.required;
	// For 10 source records and 4 retained, the targets are 1, 3, 6 and 8. When both counts are
	// equal, slot j takes record j and nothing is dropped.
	MidpointSelection pick(out.source_count, out.count);
	BoundsBox source, retained;
	float values[MaxProperties];
	for (uint32_t i = 0; i < header.count; ++i) {
		// Copied rather than read in place because the header can have any length, which leaves
		// the payload without float alignment.
		std::memcpy(values, bytes + header.length + i * stride, stride);
		if (!AllFinite(values, property_count)) {
			const size_t bad = size_t(std::find_if(values, values + property_count,
			                                       [](float v) { return !std::isfinite(v); }) -
			                          values);
			return ErrorResult("Non-finite PLY property '" + header.properties[bad] + "' at source record " +
			                   std::to_string(i));
		}
		float position[3], dc[3], scale[3];
		for (int axis = 0; axis < 3; ++axis) {
			position[axis] = values[at[P_X + axis]];
			dc[axis] = values[at[P_DC + axis]];
			if (!ExponentialScale(values[at[P_Scale + axis]], scale[axis]))
				return ErrorResult(AtIndex("Invalid exponential scale at source record ", i));
		}
		float opacity;
		if (!RobustOpacity(values[at[P_Opacity]], opacity))
			return ErrorResult(AtIndex("Invalid sigmoid opacity at source record ", i));
		const float stored[4] = {values[at[P_Rot]], values[at[P_Rot + 1]], values[at[P_Rot + 2]],
		                         values[at[P_Rot + 3]]};
		float rotation[4];
		if (!NormalizeQuaternion(stored, rotation))
			return ErrorResult(AtIndex("Zero/invalid WXYZ quaternion at source record ", i));
		// Added before the selection test, so the source box covers dropped records too and does
		// not depend on the retained count.
		source.Add(position[0], position[1], position[2]);
		if (!pick.Keeps(i))
			continue;
		StoreBaseRecord(&out.base[pick.slot * 16], position, opacity, scale, rotation, dc);
		// The file keeps all coefficients of one channel together, while the output groups the
		// three channels of each coefficient in four floats, the last staying zero from
		// AllocatePayload. The step between channels is the stored count, not n: with degree 3
		// stored and degree 1 kept, n is 3 and green for k = 1 comes from rest[16].
		float *coefficients = out.sh.data() + pick.slot * n * 4;
		for (uint32_t k = 0; k < n; ++k)
			for (uint32_t c = 0; c < 3; ++c)
				coefficients[k * 4 + c] = values[layout.rest[c * layout.rest_per_channel + k]];
		retained.Add(position[0], position[1], position[2]);
		pick.Advance();
	}
	return FinishImport(std::move(out), pick, source, retained, options.normalize,
	                    "Internal midpoint selection did not retain the requested count");
}

GaussianSplatDataResult ImportGaussianSplatPLYFromFile(const char *path, const GaussianSplatImportOptions &options) {
	return ImportFile(path, options, ImportGaussianSplatPLY);
}

} // namespace qv
