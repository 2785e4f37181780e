#include "foundation/math/random.h"

#include <cmath>

namespace qv {

// The published starting words of xorshf96.
static uint32_t rand_x = 123456789, rand_y = 362436069, rand_z = 521288629;

static uint32_t RandStep() {
	uint32_t t = rand_x ^ (rand_x << 16);
	t ^= t >> 5;
	rand_x = rand_y;
	rand_y = rand_z;
	rand_z = t ^ (t << 1) ^ rand_x ^ rand_y;
	return rand_z;
}

void Seed(uint32_t) {}

uint32_t Rand(uint32_t range) {
	if (range == 0)
		return 0;
	return RandStep() % range;
}

float FRand(float range) { return float(RandStep() & 0xffff) * range * (1.f / 65536.f); }

float FRRand(float range_start, float range_end) {
	const float e = float(RandStep() & 0xffff) * (1.f / 65536.f);
	// Fused so that the sequence of values is the same on every platform.
	return std::fma(e, range_end - range_start, range_start);
}

} // namespace qv
