// Messages with numbered placeholders: format("Failed to load '%1' (%2)").arg(name).arg(code).
#pragma once

#include <concepts>
#include <string>

namespace qv {

struct format {
	std::string text; // the template; the finished message after the last arg
	int next = 1;     // number of the next placeholder to fill

	format(const char *tmpl) : text(tmpl ? tmpl : "") {}

	// Fills every "%<next>" left to right with value; next advances even when the token is absent.
	format &replace_next_token(const std::string &value);

	format &arg(const char *value) { return replace_next_token(value ? value : "(nullptr)"); }
	format &arg(const std::string &value) { return replace_next_token(value); }
	template <std::integral T> format &arg(T value) { return replace_next_token(std::to_string(value)); }
	// Right-aligned in at least `width` characters; the fill goes before a minus sign ("0-5").
	format &arg(int value, int width, char fill);
	// As a stream writes it with that precision in its default notation.
	format &arg(float value, int precision = 6);

	const char *c_str() const { return text.c_str(); }
};

std::string to_string(const void *pointer);
std::string to_string(void *pointer);

} // namespace qv
