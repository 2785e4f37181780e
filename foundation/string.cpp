/*
 * Cuts, searches, replaces, trims, pads, wraps and matches byte strings. The larger operations
 * rest on a few small ones: trimming goes through lstrip and rstrip, case changes through
 * map_case, and splitting, line-end conversion and path names through replace_all. The only shared
 * data is a constant set of white-space bytes, so calls on different strings don't affect each
 * other.
 */
#include "foundation/string.h"

namespace qv {

namespace {

// White space as isspace() sees it in the C locale, tested by value so that bytes of 0x80 and above never count.
const std::string white_space = " \t\n\v\f\r";

// Shifts the bytes between first and last by a fixed distance: 'A' (65) plus 32 gives 'a' (97). An
// end beyond the string is cut to its size, and a start at or past the end changes nothing.
void map_case(std::string &s, size_t start, size_t end, char first, char last, int shift) {
	if (end == 0 || end > s.size())
		end = s.size();
	for (size_t i = start; i < end; ++i)
		if (s[i] >= first && s[i] <= last)
			s[i] = static_cast<char>(s[i] + shift);
}

} // namespace

// Both numbers are resolved against the length before cutting. slice("abcdef", -4, -1) turns from
// into 2, leaving a rest of 4, and count into 3, which gives "cde". A start before the first byte
// becomes 0, and a count of 0 takes the whole rest.
std::string slice(const std::string &s, int64_t from, int64_t count) {
	const int64_t length = static_cast<int64_t>(s.size());
	if (from < 0)
		from += length;
	if (from < 1)
		from = 0;
	const int64_t rest = length - from;
	if (rest <= 0)
		return {};
	if (count == 0)
		count = rest;
	else if (count < 0)
		count += rest; // stop -count bytes before the end
	if (count > rest)
		count = rest;
	if (count <= 0)
		return {};
	return s.substr(static_cast<size_t>(from), static_cast<size_t>(count));
}

// A negative n drops bytes from the end: left("abcdef", -2) keeps 4 bytes, "abcd", and -6 or less
// gives the empty string. Zero returns the whole string, not an empty one.
std::string left(const std::string &s, int64_t n) {
	const int64_t length = static_cast<int64_t>(s.size());
	if (n == 0 || n >= length)
		return s;
	const int64_t keep = n > 0 ? n : length + n;
	return keep > 0 ? s.substr(0, static_cast<size_t>(keep)) : std::string();
}

// The mirror of left: right("abcdef", -2) also keeps 4 bytes but drops the first two, giving
// "cdef". Zero again returns everything.
std::string right(const std::string &s, int64_t n) {
	const int64_t length = static_cast<int64_t>(s.size());
	if (n == 0 || n >= length)
		return s;
	const int64_t keep = n > 0 ? n : length + n;
	return keep > 0 ? s.substr(static_cast<size_t>(length - keep)) : std::string();
}

std::string strip_prefix(const std::string &s, const std::string &prefix) {
	return s.starts_with(prefix) ? s.substr(prefix.size()) : s;
}

std::string strip_suffix(const std::string &s, const std::string &suffix) {
	return s.ends_with(suffix) ? s.substr(0, s.size() - suffix.size()) : s;
}

bool contains(const std::string &s, const std::string &what) { return s.find(what) != std::string::npos; }

int replace_all(std::string &s, const std::string &what, const std::string &by) {
	if (what.empty())
		return 0; // an empty search text would match forever
	const size_t by_length = by.size();
	int count = 0;
	size_t p = 0;
	while ((p = s.find(what, p)) != std::string::npos) {
		s.replace(p, what.size(), by);
		++count;
		// Stepping over the inserted text keeps the loop finite when it contains the search text:
		// replacing "a" by "aa" in "aba" gives "aabaa" after 2 replacements.
		p += by_length;
		if (p > s.size())
			break;
	}
	return count;
}

int replace_all(std::string &s, const char *what, const char *by) {
	return replace_all(s, std::string(what), std::string(by));
}

// With "," as separator, "a,,b," gives "a", "" and "b": empty pieces at the front or in the middle
// stay, the one after a final separator doesn't. An empty value gives no pieces.
std::vector<std::string> split(const std::string &value, const std::string &separator, const std::string &trim) {
	std::vector<std::string> pieces;
	pieces.reserve(8);
	const size_t value_length = value.size(), separator_length = separator.size();
	auto piece = [&](size_t from, size_t to) {
		std::string text = value.substr(from, to - from);
		if (!trim.empty())
			replace_all(text, trim, "");
		return text;
	};
	size_t p = 0;
	for (;;) {
		// An empty separator splits nothing: the whole value is one piece.
		const size_t k = separator_length ? value.find(separator, p) : std::string::npos;
		if (k == std::string::npos) {
			if (p < value_length)
				pieces.push_back(piece(p, value_length));
			break;
		}
		pieces.push_back(piece(p, k));
		p = k + separator_length;
		if (p >= value_length)
			break;
	}
	return pieces;
}

std::string trim(const std::string &s, const std::string &set) { return strip(s, set); }

// A string made only of set bytes becomes empty; an empty set removes nothing.
std::string lstrip(const std::string &s, const std::string &set) {
	const size_t first = s.find_first_not_of(set);
	return first == std::string::npos ? std::string() : s.substr(first);
}

std::string rstrip(const std::string &s, const std::string &set) {
	const size_t last = s.find_last_not_of(set);
	return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

std::string strip(const std::string &s, const std::string &set) { return lstrip(rstrip(s, set), set); }

std::string lstrip_space(const std::string &s) { return lstrip(s, white_space); }
std::string rstrip_space(const std::string &s) { return rstrip(s, white_space); }
std::string strip_space(const std::string &s) { return strip(s, white_space); }

std::string reduce(const std::string &s, const std::string &fill, const std::string &set) {
	std::string r = trim(s, set);
	if (r.empty() || set.empty())
		return r;
	size_t b = r.find_first_of(set);
	while (b != std::string::npos) {
		size_t e = r.find_first_not_of(set, b);
		if (e == std::string::npos)
			e = r.size();
		r.replace(b, e - b, fill);
		// The search resumes behind the fill, which may itself consist of set bytes; otherwise a
		// fill of " " would be found again forever. With the set " \t" and fill "-", "a \t b" has
		// its run at 1 to 4 replaced, giving "a-b", and goes on at 2.
		const size_t next = b + fill.size();
		if (next >= r.size())
			break;
		b = r.find_first_of(set, next);
	}
	return r;
}

void tolower_inplace(std::string &s, size_t start, size_t end) { map_case(s, start, end, 'A', 'Z', 'a' - 'A'); }
void toupper_inplace(std::string &s, size_t start, size_t end) { map_case(s, start, end, 'a', 'z', 'A' - 'a'); }

std::string tolower(std::string s, size_t start, size_t end) {
	tolower_inplace(s, start, end);
	return s;
}

std::string toupper(std::string s, size_t start, size_t end) {
	toupper_inplace(s, start, end);
	return s;
}

// The width is a minimum in bytes: a longer string comes back uncut, as in pad_right.
std::string pad_left(const std::string &s, int width, char fill) {
	if (width <= 0 || static_cast<size_t>(width) <= s.size())
		return s;
	return std::string(static_cast<size_t>(width) - s.size(), fill) + s;
}

std::string pad_right(const std::string &s, int width, char fill) {
	if (width <= 0 || static_cast<size_t>(width) <= s.size())
		return s;
	return s + std::string(static_cast<size_t>(width) - s.size(), fill);
}

void normalize_eol(std::string &s, EOLConvention convention) {
	if (convention == EOL_LF)
		replace_all(s, "\r\n", "\n");
	else
		replace_all(s, "\n", "\r\n");
}

// Words are never split, so a line can run past the width until a space or semicolon comes. With
// width 2, "aa bb cc" becomes three lines: the space is replaced by the line break, whereas a
// semicolon is kept before it. The indentation isn't counted against the width, and line breaks
// already in the text are indented too.
std::string word_wrap(const std::string &text, int width, int indent, char indent_char) {
	if (width < 1)
		width = 1;
	if (indent < 0)
		indent = 0; // a negative length would throw from std::string
	const std::string indentation(static_cast<size_t>(indent), indent_char);
	std::string wrapped;
	wrapped.reserve(text.size() + (text.size() / static_cast<size_t>(width)) * (indentation.size() + 1));
	int64_t left_on_line = width;
	for (const char c : text) {
		if (c == '\n' || ((c == ' ' || c == ';') && left_on_line <= 0)) {
			if (c == ';')
				wrapped += ';';
			wrapped += '\n';
			wrapped += indentation;
			left_on_line = width;
		} else {
			wrapped += c;
			--left_on_line;
		}
	}
	return wrapped;
}

std::string name_to_path(std::string name) {
	tolower_inplace(name);
	// Each byte is replaced on its own, so two spaces in a row give two dashes.
	for (const char *unsafe : {" ", "\\", "/", "!", "@"})
		replace_all(name, unsafe, "-");
	return name;
}

// Walks both strings in step and remembers only the latest '*'. On a mismatch that star takes one
// more byte and matching resumes behind it. For "aab" against "*ab", the first try fails at the
// second 'a', the star then takes the first 'a', and "ab" matches.
bool match_wildcard(const char *text, const char *pattern) {
	if (!text || !pattern)
		return false;
	const char *t = text, *p = pattern;
	const char *star_pattern = nullptr, *star_text = text;
	for (;;) {
		if (*t == 0 && *p == 0)
			return true;
		bool matched = false;
		if (*p == '*') {
			star_pattern = p + 1;
			star_text = t;
			++p;
			continue;
		} else if (*p == '?') {
			// No return to the star here: letting it take more would leave even less text for the
			// rest of the pattern.
			if (*t == 0)
				return false;
			++t;
			++p;
			continue;
		} else if (*p == '[') {
			// A member list up to the first unescaped ']'; no ranges, no negation.
			const char *q = p + 1;
			for (; *q != ']'; ++q) {
				if (*q == '\\')
					++q;
				if (*q == 0)
					return false;
				// The zero byte was ruled out just above, so the end of the text never matches a
				// member. The loop runs on after a hit because q must reach the closing bracket.
				matched = matched || *q == *t;
			}
			if (matched) {
				++t;
				p = q + 1;
			}
		} else if (*p == '\\') {
			if (p[1] == 0)
				return false;
			matched = p[1] == *t;
			if (matched) {
				++t;
				p += 2;
			}
		} else {
			matched = *p == *t;
			if (matched) {
				++t;
				++p;
			}
		}
		if (matched)
			continue;
		// Without an earlier star there is nothing to retry, and with the text used up a retry
		// can't help.
		if (*t == 0 || !star_pattern)
			return false;
		// The remembered start moves by one byte per retry, so the number of retries is bounded by
		// the text length.
		t = ++star_text;
		p = star_pattern;
	}
}

} // namespace qv
