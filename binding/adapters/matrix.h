// Rows and columns of the matrices by a script's index: the engine's accessors do not test it, so an index
// outside the matrix is refused with a Lua error naming the argument instead of reaching memory beside it.
#pragma once

#include "binding/runtime/guarded.h"
#include "foundation/math/mat44.h"

#include <cstdint>

namespace qv::bind {

template <typename M> struct MatrixShape;
template <> struct MatrixShape<Mat3> {
	static constexpr uint32_t rows = 3, columns = 3;
	static constexpr const char *name = "Mat3";
};
template <> struct MatrixShape<Mat4> {
	static constexpr uint32_t rows = 3, columns = 4;
	static constexpr const char *name = "Mat4";
};
template <> struct MatrixShape<Mat44> {
	static constexpr uint32_t rows = 4, columns = 4;
	static constexpr const char *name = "Mat44";
};

// function is the script name, what "row" or "column", count how many the matrix has.
template <typename M> void check_index(const char *function, uint32_t n, uint32_t count, const char *what) {
	if (n >= count)
		refuse("incorrect value %u for argument 2 to function %s, expected a %s of %s from 0 to %u", n, function, what,
		       MatrixShape<M>::name, count - 1);
}

template <typename M> auto GetRow(const M &m, uint32_t n) {
	check_index<M>("GetRow", n, MatrixShape<M>::rows, "row");
	return qv::GetRow(m, n);
}
template <typename M> auto GetColumn(const M &m, uint32_t n) {
	check_index<M>("GetColumn", n, MatrixShape<M>::columns, "column");
	return qv::GetColumn(m, n);
}
template <typename M, typename V> void SetRow(M &m, uint32_t n, const V &row) {
	check_index<M>("SetRow", n, MatrixShape<M>::rows, "row");
	qv::SetRow(m, n, row);
}
template <typename M, typename V> void SetColumn(M &m, uint32_t n, const V &column) {
	check_index<M>("SetColumn", n, MatrixShape<M>::columns, "column");
	qv::SetColumn(m, n, column);
}

} // namespace qv::bind
