// Base definitions of the kit's support library.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace bx {

// Error record filled by calls that can fail; isOk() until something set it.
class Error {
public:
	bool isOk() const { return code_ == 0; }
	uint32_t get() const { return code_; }
	const char *getMessage() const { return message_; }
	void setError(uint32_t code, const char *message) {
		code_ = code;
		message_ = message;
	}
	void reset() {
		code_ = 0;
		message_ = "";
	}

private:
	uint32_t code_ = 0;
	const char *message_ = "";
};

} // namespace bx
