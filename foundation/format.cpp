#include "foundation/format.h"

#include <iomanip>
#include <sstream>

#include "foundation/string.h"

namespace qv {

format &format::replace_next_token(const std::string &value) {
	// Scanning resumes behind the inserted value, so a value is never filled by its own call.
	replace_all(text, "%" + std::to_string(next++), value);
	return *this;
}

format &format::arg(int value, int width, char fill) {
	std::ostringstream out;
	out << std::setfill(fill) << std::setw(width) << std::right << value;
	return replace_next_token(out.str());
}

format &format::arg(float value, int precision) {
	std::ostringstream out;
	out << std::setprecision(precision) << double(value);
	return replace_next_token(out.str());
}

std::string to_string(const void *pointer) {
	std::ostringstream out;
	out << pointer;
	return out.str();
}

std::string to_string(void *pointer) { return to_string(static_cast<const void *>(pointer)); }

} // namespace qv
