#pragma once
// Matrix products of FUNC arrays, with each other or with plain arrays. A FUNC array is read
// as 66 interleaved real arrays (value, 10 gradient entries, 55 Hessian entries); every
// component of the result is built from plain real products of those views, stage by stage
// under the current order. Result elements have tag 0.
//
// Shapes: vector a(n) x matrix B(n x m) gives m elements; matrix A(n x m) x vector v(m) gives n;
// matrix A(n x p) x matrix B(p x m) gives n x m. The contraction length is the first operand's;
// a second operand whose matching extent differs stops with "error in auto_deriv: matmul".

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/containers/strided_view.hpp"
#include "numerics/ad/ad_types.hpp"

namespace nolt {

Array1<FUNC> matmul_func_1d_func_2d(VectorView<const FUNC> a, FuncMatrix b);
Array1<FUNC> matmul_real_1d_func_2d(VectorView<const double> a, FuncMatrix b);
Array1<FUNC> matmul_real4_1d_func_2d(VectorView<const float> a, FuncMatrix b);
Array1<FUNC> matmul_int_1d_func_2d(VectorView<const int32_t> a, FuncMatrix b);
Array1<FUNC> matmul_func_1d_real_2d(VectorView<const FUNC> a, MatrixView<const double> b);
Array1<FUNC> matmul_func_1d_real4_2d(VectorView<const FUNC> a, MatrixView<const float> b);
Array1<FUNC> matmul_func_1d_int_2d(VectorView<const FUNC> a, MatrixView<const int32_t> b);
Array1<FUNC> matmul_func_2d_func_1d(FuncMatrix a, VectorView<const FUNC> b);
Array1<FUNC> matmul_real_2d_func_1d(MatrixView<const double> a, VectorView<const FUNC> b);
Array1<FUNC> matmul_real4_2d_func_1d(MatrixView<const float> a, VectorView<const FUNC> b);
Array1<FUNC> matmul_int_2d_func_1d(MatrixView<const int32_t> a, VectorView<const FUNC> b);
Array1<FUNC> matmul_func_2d_real_1d(FuncMatrix a, VectorView<const double> b);
Array1<FUNC> matmul_func_2d_real4_1d(FuncMatrix a, VectorView<const float> b);
Array1<FUNC> matmul_func_2d_int_1d(FuncMatrix a, VectorView<const int32_t> b);
Array2<FUNC> matmul_func_2d_func_2d(FuncMatrix a, FuncMatrix b);
Array2<FUNC> matmul_real_2d_func_2d(MatrixView<const double> a, FuncMatrix b);
Array2<FUNC> matmul_real4_2d_func_2d(MatrixView<const float> a, FuncMatrix b);
Array2<FUNC> matmul_int_2d_func_2d(MatrixView<const int32_t> a, FuncMatrix b);
Array2<FUNC> matmul_func_2d_real_2d(FuncMatrix a, MatrixView<const double> b);
Array2<FUNC> matmul_func_2d_real4_2d(FuncMatrix a, MatrixView<const float> b);
Array2<FUNC> matmul_func_2d_int_2d(FuncMatrix a, MatrixView<const int32_t> b);

inline Array1<FUNC> matmul(VectorView<const FUNC> a, FuncMatrix b) {
  return matmul_func_1d_func_2d(a, b);
}
inline Array1<FUNC> matmul(VectorView<const double> a, FuncMatrix b) {
  return matmul_real_1d_func_2d(a, b);
}
inline Array1<FUNC> matmul(VectorView<const float> a, FuncMatrix b) {
  return matmul_real4_1d_func_2d(a, b);
}
inline Array1<FUNC> matmul(VectorView<const int32_t> a, FuncMatrix b) {
  return matmul_int_1d_func_2d(a, b);
}
inline Array1<FUNC> matmul(VectorView<const FUNC> a, MatrixView<const double> b) {
  return matmul_func_1d_real_2d(a, b);
}
inline Array1<FUNC> matmul(VectorView<const FUNC> a, MatrixView<const float> b) {
  return matmul_func_1d_real4_2d(a, b);
}
inline Array1<FUNC> matmul(VectorView<const FUNC> a, MatrixView<const int32_t> b) {
  return matmul_func_1d_int_2d(a, b);
}
inline Array1<FUNC> matmul(FuncMatrix a, VectorView<const FUNC> b) {
  return matmul_func_2d_func_1d(a, b);
}
inline Array1<FUNC> matmul(MatrixView<const double> a, VectorView<const FUNC> b) {
  return matmul_real_2d_func_1d(a, b);
}
inline Array1<FUNC> matmul(MatrixView<const float> a, VectorView<const FUNC> b) {
  return matmul_real4_2d_func_1d(a, b);
}
inline Array1<FUNC> matmul(MatrixView<const int32_t> a, VectorView<const FUNC> b) {
  return matmul_int_2d_func_1d(a, b);
}
inline Array1<FUNC> matmul(FuncMatrix a, VectorView<const double> b) {
  return matmul_func_2d_real_1d(a, b);
}
inline Array1<FUNC> matmul(FuncMatrix a, VectorView<const float> b) {
  return matmul_func_2d_real4_1d(a, b);
}
inline Array1<FUNC> matmul(FuncMatrix a, VectorView<const int32_t> b) {
  return matmul_func_2d_int_1d(a, b);
}
inline Array2<FUNC> matmul(FuncMatrix a, FuncMatrix b) { return matmul_func_2d_func_2d(a, b); }
inline Array2<FUNC> matmul(MatrixView<const double> a, FuncMatrix b) {
  return matmul_real_2d_func_2d(a, b);
}
inline Array2<FUNC> matmul(MatrixView<const float> a, FuncMatrix b) {
  return matmul_real4_2d_func_2d(a, b);
}
inline Array2<FUNC> matmul(MatrixView<const int32_t> a, FuncMatrix b) {
  return matmul_int_2d_func_2d(a, b);
}
inline Array2<FUNC> matmul(FuncMatrix a, MatrixView<const double> b) {
  return matmul_func_2d_real_2d(a, b);
}
inline Array2<FUNC> matmul(FuncMatrix a, MatrixView<const float> b) {
  return matmul_func_2d_real4_2d(a, b);
}
inline Array2<FUNC> matmul(FuncMatrix a, MatrixView<const int32_t> b) {
  return matmul_func_2d_int_2d(a, b);
}

}  // namespace nolt
