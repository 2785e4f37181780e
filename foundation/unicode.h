// Conversions between UTF-8, UTF-32, UTF-16 held in wide strings and the C library's locale encoding.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Whole-string conversions. They validate, and let utfcpp's exceptions (utf8::invalid_utf8,
// utf8::invalid_code_point, utf8::not_enough_room, utf8::invalid_utf16) reach the caller.
std::string utf32_to_utf8(const std::u32string &text);
std::u32string utf8_to_utf32(const std::string &text);
// Wide strings hold UTF-16 code units; only the low 16 bits of each element are read.
std::string wchar_to_utf8(const std::wstring &text);
std::wstring utf8_to_wchar(const std::string &text);
// Decodes the bytes up to the first NUL in the current locale; empty when a byte cannot be decoded.
std::wstring ansi_to_wchar(const std::string &text);
std::string ansi_to_utf8(const std::string &text);

// Code-point functions on raw bytes: no validation, no exceptions.
// Writes 1 to 4 bytes (no terminator) and returns their count; above U+10FFFF writes U+FFFD.
int utf32_to_utf8(uint32_t cp, uint8_t *out);
// Decodes the sequence the lead byte announces and returns its length; never reads past a NUL.
int utf8_to_utf32(const uint8_t *bytes, uint32_t &cp);
int get_utf8_char_size(const uint8_t *bytes);
// Number of sequences before the terminating NUL.
int get_utf8_char_count(const uint8_t *text);
// Appends the code point of every sequence before the terminating NUL.
void convert_utf8_to_utf32(const char *text, std::vector<uint32_t> &out);

} // namespace qv
