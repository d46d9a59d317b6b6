#include "numerics/ad/ad_matmul.hpp"

#include <cstddef>
#include <cstring>
#include <vector>

#include "numerics/ad/operand_view.hpp"

namespace nolt {

namespace {

// Component c of a FUNC: 0 the value, 1..10 the gradient, 11..65 the packed Hessian.
size_t component_offset(int c) {
  if (c == 0) return offsetof(FUNC, value);
  if (c <= 10) return offsetof(FUNC, gradient) + sizeof(double) * static_cast<size_t>(c - 1);
  return offsetof(FUNC, hessian) + sizeof(double) * static_cast<size_t>(c - 11);
}
int gradient_component(int k) { return 1 + k; }  // k 0-based
int hessian_component(int k) { return 11 + k; }

// A real matrix read in place: element (i, j), 0-based, at base + i * s1 + j * s2 bytes.
struct RealView {
  const char* base;
  ptrdiff_t s1;
  ptrdiff_t s2;
  double operator()(int64_t i, int64_t j) const {
    double v;
    std::memcpy(&v, base + i * s1 + j * s2, sizeof v);
    return v;
  }
};

// An operand as a matrix of FUNC or of doubles; a double operand is its own value view and
// has no derivative views.
struct Operand {
  bool is_func;
  const char* base;
  ptrdiff_t s1;
  ptrdiff_t s2;
  RealView view(int c) const {
    // An empty operand (no storage) is never read.
    if (!is_func || base == nullptr) return {base, s1, s2};
    return {base + component_offset(c), s1, s2};
  }
};

template <class T>
Operand matrix_operand(MatrixView<const T> m) {
  return {std::is_same_v<T, FUNC>, reinterpret_cast<const char*>(m.data()),
          static_cast<ptrdiff_t>(sizeof(T)) * m.row_stride(),
          static_cast<ptrdiff_t>(sizeof(T)) * m.column_stride()};
}
// A vector as one row (first operand of vector x matrix) or one column (second operand of
// matrix x vector).
template <class T>
Operand row_operand(VectorView<const T> v) {
  return {std::is_same_v<T, FUNC>, reinterpret_cast<const char*>(v.data()), 0,
          static_cast<ptrdiff_t>(sizeof(T)) * v.stride()};
}
template <class T>
Operand column_operand(VectorView<const T> v) {
  return {std::is_same_v<T, FUNC>, reinterpret_cast<const char*>(v.data()),
          static_cast<ptrdiff_t>(sizeof(T)) * v.stride(), 0};
}

// Product of an (rows x length) and a (length x columns) matrix.
class Product {
 public:
  Product(int64_t rows, int64_t columns, int64_t length)
      : rows_(rows), columns_(columns), length_(length) {}

  // acc = X Y, each element summed from 0 in increasing l; one element of Y is applied to a
  // whole accumulator column at a time.
  void real_product(std::vector<double>& acc, RealView x, RealView y) const {
    acc.assign(static_cast<size_t>(rows_ * columns_), 0.0);
    for (int64_t j = 0; j < columns_; ++j) {
      double* column = acc.data() + j * rows_;
      for (int64_t l = 0; l < length_; ++l) {
        const double ylj = y(l, j);
        for (int64_t i = 0; i < rows_; ++i) column[i] += x(i, l) * ylj;
      }
    }
  }

  // The result's elements, column-major: one component stored from its terms' sum.
  void store(FUNC* result, int c, const std::vector<double>& sum) const {
    const size_t off = component_offset(c);
    for (size_t e = 0; e < sum.size(); ++e) {
      std::memcpy(reinterpret_cast<char*>(result + e) + off, &sum[e], sizeof(double));
    }
  }

  // Rule with one FUNC operand: each component is the plain product with the other operand.
  void one_func(FUNC* result, const Operand& a, const Operand& b) {
    component_one(result, a, b, 0);
    if (gradient_on()) {
      for (int k = 0; k < 10; ++k) component_one(result, a, b, gradient_component(k));
    }
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) component_one(result, a, b, hessian_component(k));
    }
  }

  // Rule with two FUNC operands: the product rule, each term its own real product, the terms
  // added in the order written.
  void two_func(FUNC* result, const Operand& a, const Operand& b) {
    real_product(t1_, a.view(0), b.view(0));
    store(result, 0, t1_);
    if (gradient_on()) {
      for (int k = 0; k < 10; ++k) {
        const int c = gradient_component(k);
        real_product(t1_, a.view(c), b.view(0));
        real_product(t2_, a.view(0), b.view(c));
        for (size_t e = 0; e < t1_.size(); ++e) t1_[e] += t2_[e];
        store(result, c, t1_);
      }
    }
    if (hessian_on()) {
      for (int k = 0; k < 55; ++k) {
        const int c = hessian_component(k);
        const int ci = gradient_component(detail::row0[k]);
        const int cj = gradient_component(detail::col0[k]);
        real_product(t1_, a.view(c), b.view(0));
        real_product(t2_, a.view(ci), b.view(cj));
        real_product(t3_, a.view(cj), b.view(ci));
        real_product(t4_, a.view(0), b.view(c));
        for (size_t e = 0; e < t1_.size(); ++e) t1_[e] = ((t1_[e] + t2_[e]) + t3_[e]) + t4_[e];
        store(result, c, t1_);
      }
    }
  }

 private:
  void component_one(FUNC* result, const Operand& a, const Operand& b, int c) {
    real_product(t1_, a.view(c), b.view(c));
    store(result, c, t1_);
  }

  int64_t rows_;
  int64_t columns_;
  int64_t length_;
  std::vector<double> t1_, t2_, t3_, t4_;
};

void run(FUNC* result, int64_t rows, int64_t columns, int64_t length, const Operand& a,
         const Operand& b) {
  Product p(rows, columns, length);
  if (a.is_func && b.is_func) {
    p.two_func(result, a, b);
  } else {
    p.one_func(result, a, b);
  }
}

// Float and integer operands are widened first, then the shapes are checked.
template <class A, class B>
Array1<FUNC> vector_matrix(VectorView<const A> a_given, MatrixView<const B> b_given) {
  std::vector<double> a_copy, b_copy;
  const auto a = detail::operand_view(a_given, a_copy);
  const auto b = detail::operand_view(b_given, b_copy);
  if (b.rows() != a.size()) detail::ad_stop("matmul");
  Array1<FUNC> r(b.columns());
  run(r.data(), 1, b.columns(), a.size(), row_operand(a), matrix_operand(b));
  return r;
}

template <class A, class B>
Array1<FUNC> matrix_vector(MatrixView<const A> a_given, VectorView<const B> b_given) {
  std::vector<double> a_copy, b_copy;
  const auto a = detail::operand_view(a_given, a_copy);
  const auto b = detail::operand_view(b_given, b_copy);
  if (b.size() != a.columns()) detail::ad_stop("matmul");
  Array1<FUNC> r(a.rows());
  run(r.data(), a.rows(), 1, a.columns(), matrix_operand(a), column_operand(b));
  return r;
}

template <class A, class B>
Array2<FUNC> matrix_matrix(MatrixView<const A> a_given, MatrixView<const B> b_given) {
  std::vector<double> a_copy, b_copy;
  const auto a = detail::operand_view(a_given, a_copy);
  const auto b = detail::operand_view(b_given, b_copy);
  if (b.rows() != a.columns()) detail::ad_stop("matmul");
  Array2<FUNC> r(a.rows(), b.columns());
  run(r.data(), a.rows(), b.columns(), a.columns(), matrix_operand(a), matrix_operand(b));
  return r;
}

}  // namespace

Array1<FUNC> matmul_func_1d_func_2d(VectorView<const FUNC> a, FuncMatrix b) {
  return vector_matrix(a, b);
}
Array1<FUNC> matmul_real_1d_func_2d(VectorView<const double> a, FuncMatrix b) {
  return vector_matrix(a, b);
}
Array1<FUNC> matmul_real4_1d_func_2d(VectorView<const float> a, FuncMatrix b) {
  return vector_matrix(a, b);
}
Array1<FUNC> matmul_int_1d_func_2d(VectorView<const int32_t> a, FuncMatrix b) {
  return vector_matrix(a, b);
}
Array1<FUNC> matmul_func_1d_real_2d(VectorView<const FUNC> a, MatrixView<const double> b) {
  return vector_matrix(a, b);
}
Array1<FUNC> matmul_func_1d_real4_2d(VectorView<const FUNC> a, MatrixView<const float> b) {
  return vector_matrix(a, b);
}
Array1<FUNC> matmul_func_1d_int_2d(VectorView<const FUNC> a, MatrixView<const int32_t> b) {
  return vector_matrix(a, b);
}

Array1<FUNC> matmul_func_2d_func_1d(FuncMatrix a, VectorView<const FUNC> b) {
  return matrix_vector(a, b);
}
Array1<FUNC> matmul_real_2d_func_1d(MatrixView<const double> a, VectorView<const FUNC> b) {
  return matrix_vector(a, b);
}
Array1<FUNC> matmul_real4_2d_func_1d(MatrixView<const float> a, VectorView<const FUNC> b) {
  return matrix_vector(a, b);
}
Array1<FUNC> matmul_int_2d_func_1d(MatrixView<const int32_t> a, VectorView<const FUNC> b) {
  return matrix_vector(a, b);
}
Array1<FUNC> matmul_func_2d_real_1d(FuncMatrix a, VectorView<const double> b) {
  return matrix_vector(a, b);
}
Array1<FUNC> matmul_func_2d_real4_1d(FuncMatrix a, VectorView<const float> b) {
  return matrix_vector(a, b);
}
Array1<FUNC> matmul_func_2d_int_1d(FuncMatrix a, VectorView<const int32_t> b) {
  return matrix_vector(a, b);
}

Array2<FUNC> matmul_func_2d_func_2d(FuncMatrix a, FuncMatrix b) { return matrix_matrix(a, b); }
Array2<FUNC> matmul_real_2d_func_2d(MatrixView<const double> a, FuncMatrix b) {
  return matrix_matrix(a, b);
}
Array2<FUNC> matmul_real4_2d_func_2d(MatrixView<const float> a, FuncMatrix b) {
  return matrix_matrix(a, b);
}
Array2<FUNC> matmul_int_2d_func_2d(MatrixView<const int32_t> a, FuncMatrix b) {
  return matrix_matrix(a, b);
}
Array2<FUNC> matmul_func_2d_real_2d(FuncMatrix a, MatrixView<const double> b) {
  return matrix_matrix(a, b);
}
Array2<FUNC> matmul_func_2d_real4_2d(FuncMatrix a, MatrixView<const float> b) {
  return matrix_matrix(a, b);
}
Array2<FUNC> matmul_func_2d_int_2d(FuncMatrix a, MatrixView<const int32_t> b) {
  return matrix_matrix(a, b);
}

}  // namespace nolt
