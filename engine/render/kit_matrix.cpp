#include "engine/render/kit_matrix.h"

#include <bgfx/bgfx.h>

namespace qv {

// A square matrix of N rows stored row by row, written column by column.
template <size_t N, typename M> static std::array<float, N * N> ColumnOrder(const M &m) {
	std::array<float, N * N> out;
	for (size_t c = 0; c < N; ++c)
		for (size_t r = 0; r < N; ++r)
			out[c * N + r] = m.m[r][c];
	return out;
}

std::array<float, 16> to_bgfx(const Mat44 &m) { return ColumnOrder<4>(m); }

std::array<float, 16> to_bgfx(const Mat4 &m) {
	std::array<float, 16> out;
	Mat4ToFloat16Transposed(m, out.data());
	return out;
}

std::array<float, 9> to_bgfx(const Mat3 &m) { return ColumnOrder<3>(m); }

void SetTransform(const Mat4 &world) { bgfx::setTransform(to_bgfx(world).data(), 1); }

} // namespace qv
