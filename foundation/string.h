// Byte-string toolkit: every position, length and comparison is in bytes; nothing here depends on the locale.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// A C string that may be null, as the empty text: callers that only read it need no branch of their own.
inline const char *or_empty(const char *s) { return s ? s : ""; }

// Sub-strings with signed positions: negative values count from the end.
std::string slice(const std::string &s, int64_t from, int64_t count);
std::string left(const std::string &s, int64_t n);
std::string right(const std::string &s, int64_t n);
std::string strip_prefix(const std::string &s, const std::string &prefix);
std::string strip_suffix(const std::string &s, const std::string &suffix);

// Search, replace, split and join.
bool contains(const std::string &s, const std::string &what);
// Replaces left to right without searching the inserted text again; returns the number of replacements.
int replace_all(std::string &s, const std::string &what, const std::string &by);
int replace_all(std::string &s, const char *what, const char *by);
// Pieces between separators, each with every occurrence of `trim` removed; never a trailing empty piece.
std::vector<std::string> split(const std::string &value, const std::string &separator, const std::string &trim = {});

template <typename Iterator> std::string join(Iterator first, Iterator last, const std::string &separator) {
	std::string joined;
	if (first == last)
		return joined;
	joined += *first;
	for (++first; first != last; ++first) {
		joined += separator;
		joined += *first;
	}
	return joined;
}

// Trimming against a byte set, or against " \t\n\v\f\r" for the _space versions.
std::string trim(const std::string &s, const std::string &set);
std::string lstrip(const std::string &s, const std::string &set);
std::string rstrip(const std::string &s, const std::string &set);
std::string strip(const std::string &s, const std::string &set);
std::string lstrip_space(const std::string &s);
std::string rstrip_space(const std::string &s);
std::string strip_space(const std::string &s);
// Trims, then collapses every inner run of set bytes into `fill`.
std::string reduce(const std::string &s, const std::string &fill, const std::string &set);

// ASCII case mapping of the byte range [start, end); end = 0 means the whole string.
void tolower_inplace(std::string &s, size_t start = 0, size_t end = 0);
std::string tolower(std::string s, size_t start = 0, size_t end = 0);
void toupper_inplace(std::string &s, size_t start = 0, size_t end = 0);
std::string toupper(std::string s, size_t start = 0, size_t end = 0);

std::string pad_left(const std::string &s, int width, char fill);
std::string pad_right(const std::string &s, int width, char fill);

enum EOLConvention : uint32_t { EOL_LF = 0, EOL_CRLF = 1 };
// Any convention other than EOL_LF acts as EOL_CRLF.
void normalize_eol(std::string &s, EOLConvention convention);

// Breaks a line at the first space or semicolon once `width` bytes were written on it; later lines are indented.
std::string word_wrap(const std::string &text, int width, int indent = 0, char indent_char = ' ');

// Lower-case name with " \\/!@" turned into '-'.
std::string name_to_path(std::string name);

// Glob match of the whole text: '*', '?', '[...]' (members only, '\\' escapes) and '\\' escapes.
bool match_wildcard(const char *text, const char *pattern);

} // namespace qv
