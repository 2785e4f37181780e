// Reading the compiled shader file (the GLSL form: the file ends after the code's terminator).
#pragma once
#include "platform/kit/src/backend.h"

namespace qv::kit {

// Fills desc from the file; on failure returns false and sets why. Compute files need compute.
bool parse_shader_file(const uint8_t *data, uint32_t size, bool compute_supported, ShaderDesc &desc, const char *&why);

Predefined predefined_uniform(const std::string &name);

} // namespace qv::kit
