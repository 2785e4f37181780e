// Generational reference: a slot index and the slot's generation when the reference was made.
#pragma once

#include <compare>
#include <cstdint>

namespace qv {

struct gen_ref {
	uint32_t idx = 0xFFFFFFFF; // low 32 bits
	uint32_t gen = 0xFFFFFFFF; // high 32 bits

	constexpr uint64_t value() const { return (uint64_t(gen) << 32) | idx; }
	static constexpr gen_ref from_value(uint64_t v) { return {uint32_t(v), uint32_t(v >> 32)}; }

	// Generation first, then index: the order of the 64-bit value.
	friend constexpr bool operator==(gen_ref a, gen_ref b) { return a.value() == b.value(); }
	friend constexpr auto operator<=>(gen_ref a, gen_ref b) { return a.value() <=> b.value(); }
};

// All bits set: no object; never valid in any list.
inline constexpr gen_ref invalid_gen_ref{};

} // namespace qv
