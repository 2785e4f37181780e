/*
 * Whole strings are converted by utfcpp, while the raw-byte functions do their own bit arithmetic.
 * The counting and appending loops both advance by the length the decoder returns, which is at
 * least 1, so they agree on the number of code points and stop at the NUL. Locale text passes
 * through a wide string on its way to UTF-8.
 */
#include "foundation/unicode.h"

#include <cwchar>
#include <iterator>
#include <utf8.h>

namespace qv {

std::string utf32_to_utf8(const std::u32string &text) {
	std::string out;
	utf8::utf32to8(text.begin(), text.end(), std::back_inserter(out));
	return out;
}

std::u32string utf8_to_utf32(const std::string &text) {
	std::u32string out;
	utf8::utf8to32(text.begin(), text.end(), std::back_inserter(out));
	return out;
}

std::string wchar_to_utf8(const std::wstring &text) {
	std::string out;
	utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
	return out;
}

std::wstring utf8_to_wchar(const std::string &text) {
	std::wstring out;
	utf8::utf8to16(text.begin(), text.end(), std::back_inserter(out));
	return out;
}

std::wstring ansi_to_wchar(const std::string &text) {
	const char *source = text.c_str();
	std::mbstate_t state{};
	const size_t count = std::mbsrtowcs(nullptr, &source, 0, &state);
	if (count == static_cast<size_t>(-1))
		return {};
	// The measured count leaves out the terminator; the extra element gives the second pass room
	// to write it, and the final resize drops it again.
	std::wstring out(count + 1, L'\0');
	source = text.c_str();
	state = {};
	const size_t written = std::mbsrtowcs(out.data(), &source, out.size(), &state);
	if (written == static_cast<size_t>(-1))
		return {};
	out.resize(written);
	return out;
}

std::string ansi_to_utf8(const std::string &text) {
	// The locale decoder yields whole code points in 32-bit wide characters, not UTF-16 units:
	// reading them as UTF-16 would cut everything above U+FFFF to its low 16 bits.
	const std::wstring wide = ansi_to_wchar(text);
	std::string out;
	utf8::utf32to8(wide.begin(), wide.end(), std::back_inserter(out));
	return out;
}

int utf32_to_utf8(uint32_t cp, uint8_t *out) {
	static const uint8_t lead_marker[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
	if (cp > 0x10FFFF)
		cp = 0xFFFD;
	const int count = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
	// Fills from the last byte back, six bits at a time, leaving the top bits for the lead: U+20AC
	// gives 0xAC, then 0x82, then 0xE0 | 0x02 = 0xE2.
	for (int i = count - 1; i > 0; --i) {
		out[i] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
		cp >>= 6;
	}
	out[0] = static_cast<uint8_t>(lead_marker[count] | cp);
	return count;
}

int get_utf8_char_size(const uint8_t *bytes) {
	const uint8_t lead = bytes[0];
	if ((lead & 0xF8) == 0xF0)
		return 4;
	if ((lead & 0xF0) == 0xE0)
		return 3;
	if ((lead & 0xE0) == 0xC0)
		return 2;
	return 1;
}

int utf8_to_utf32(const uint8_t *bytes, uint32_t &cp) {
	const int size = get_utf8_char_size(bytes);
	// The shift masks off the length marker: for three bytes 0xFF >> 4 keeps the low four bits, so
	// 0xE2 yields 2.
	cp = size == 1 ? bytes[0] : bytes[0] & (0xFF >> (size + 1));
	// A sequence cut short by the terminator ends there, so that callers step onto the NUL and stop.
	int length = 1;
	for (; length < size && bytes[length] != 0; ++length)
		cp = (cp << 6) | (bytes[length] ^ 0x80u);
	return length;
}

int get_utf8_char_count(const uint8_t *text) {
	int count = 0;
	uint32_t cp;
	for (; *text; ++count)
		text += utf8_to_utf32(text, cp);
	return count;
}

void convert_utf8_to_utf32(const char *text, std::vector<uint32_t> &out) {
	const auto *bytes = reinterpret_cast<const uint8_t *>(text);
	uint32_t cp;
	while (*bytes) {
		bytes += utf8_to_utf32(bytes, cp);
		out.push_back(cp);
	}
}

} // namespace qv
