// The engine's one pseudo-random generator (96-bit xorshift over three process-wide words).
// The sequence is the same in every run; callers on several threads must serialise their draws.
#pragma once
#include <cstdint>

namespace qv {

// Kept for scripts that seed: the generator cannot be reseeded, so this changes nothing.
void Seed(uint32_t seed);

// A value in [0, range); range 0 gives 0 without advancing the generator.
uint32_t Rand(uint32_t range);
// (low 16 bits of a draw) / 65536 * range: a value in [0, range) for a positive range.
float FRand(float range);
// range_start + (low 16 bits of a draw) / 65536 * (range_end - range_start).
float FRRand(float range_start, float range_end);

} // namespace qv
