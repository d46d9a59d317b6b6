#include "numerics/ad/ad_matmul.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/ad_test_support.hpp"
#include "test_support.hpp"

namespace {

using nolt::Array1;
using nolt::Array2;
using nolt::FUNC;
using nolt::ad_test::all_zero;
using nolt::ad_test::check_against_differences;
using nolt::ad_test::fd_case2;
using nolt::ad_test::OrderGuard;
using nolt::ad_test::variable;

const std::pair<double, double> any{-1.5, 1.5};

// Column-major n1 x n2 FUNC matrix from a[first ...]. Assignment keeps what the order in force
// needs, which is all a product under that order reads.
Array2<FUNC> func_matrix(const std::vector<FUNC>& a, size_t first, int n1, int n2) {
  Array2<FUNC> m(n1, n2);
  for (int j = 1; j <= n2; ++j) {
    for (int i = 1; i <= n1; ++i) m(i, j) = a[first + (i - 1) + n1 * (j - 1)];
  }
  return m;
}
Array1<FUNC> func_vector(const std::vector<FUNC>& a, size_t first, int n) {
  Array1<FUNC> v(n);
  for (int i = 1; i <= n; ++i) v(i) = a[first + i - 1];
  return v;
}
template <class T>
Array2<T> plain_matrix(int n1, int n2, std::initializer_list<T> column_major) {
  Array2<T> m(n1, n2);
  auto it = column_major.begin();
  for (int j = 1; j <= n2; ++j) {
    for (int i = 1; i <= n1; ++i) m(i, j) = *it++;
  }
  return m;
}
template <class T>
Array1<T> plain_vector(std::initializer_list<T> values) {
  Array1<T> v(static_cast<int64_t>(values.size()));
  int i = 1;
  for (T x : values) v(i++) = x;
  return v;
}

// The plain matrix R = [1.5 -2 0.5; 3 0.25 -1] (2 x 3) used with FUNC operands below.
double R(int i, int j) {
  static const double r[2][3] = {{1.5, -2.0, 0.5}, {3.0, 0.25, -1.0}};
  return r[i - 1][j - 1];
}

TEST(AdMatmul, ElementsMatchFiniteDifferencesOfThePlainProduct) {
  const std::vector<std::pair<double, double>> six(6, any), ten(10, any), eight(8, any);
  check_against_differences({
      // a(2) x B(2 x 3), element 3: a1 B13 + a2 B23, B column-major from a[2].
      fd_case2(
          "func_1d x func_2d", six,
          [](const auto& a) { return matmul(func_vector(a, 0, 2), func_matrix(a, 2, 2, 2))(2); },
          [](const auto& a) { return a[0] * a[4] + a[1] * a[5]; }),
      // A(2 x 2) x v(2), element 1: A11 v1 + A12 v2.
      fd_case2(
          "func_2d x func_1d", six,
          [](const auto& a) { return matmul(func_matrix(a, 0, 2, 2), func_vector(a, 4, 2))(1); },
          [](const auto& a) { return a[0] * a[4] + a[2] * a[5]; }),
      // A(2 x 3) x B(3 x ...) reduced to B(3 x 1) plus one spare, element (2, 1).
      fd_case2(
          "func_2d x func_2d", ten,
          [](const auto& a) {
            return matmul(func_matrix(a, 0, 2, 3), func_matrix(a, 6, 3, 1))(2, 1);
          },
          [](const auto& a) { return a[1] * a[6] + a[3] * a[7] + a[5] * a[8]; }),
      fd_case2(
          "real_2d x func_1d", {any, any, any},
          [](const auto& a) {
            return matmul(plain_matrix<double>(2, 3, {1.5, 3.0, -2.0, 0.25, 0.5, -1.0}),
                          func_vector(a, 0, 3))(2);
          },
          [](const auto& a) { return R(2, 1) * a[0] + R(2, 2) * a[1] + R(2, 3) * a[2]; }),
      fd_case2(
          "func_1d x real_2d", {any, any},
          [](const auto& a) {
            return matmul(func_vector(a, 0, 2),
                          plain_matrix<double>(2, 3, {1.5, 3.0, -2.0, 0.25, 0.5, -1.0}))(3);
          },
          [](const auto& a) { return a[0] * R(1, 3) + a[1] * R(2, 3); }),
      fd_case2(
          "func_2d x int_2d", eight,
          [](const auto& a) {
            return matmul(func_matrix(a, 0, 2, 2), plain_matrix<int32_t>(2, 2, {2, -1, 3, 4}))(1,
                                                                                               2);
          },
          [](const auto& a) { return a[0] * 3.0 + a[2] * 4.0; }),
      fd_case2(
          "real4_1d x func_2d", six,
          [](const auto& a) {
            return matmul(plain_vector<float>({0.5f, -2.0f}), func_matrix(a, 0, 2, 3))(2);
          },
          [](const auto& a) { return 0.5 * a[2] - 2.0 * a[3]; }),
  });
}

TEST(AdMatmul, OneByOneProducts) {
  OrderGuard order(2);
  const FUNC x = variable(1, 3.0);
  Array1<FUNC> v(1);
  Array2<FUNC> m(1, 1);
  v(1) = x;
  m(1, 1) = x;
  const Array1<FUNC> r = matmul(v, m);
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r(1).value, 9.0);
  EXPECT_EQ(r(1).gradient[0], 6.0);
  EXPECT_EQ(r(1).hessian[0], 2.0);
  for (int k = 1; k < 10; ++k) EXPECT_EQ(r(1).gradient[k], 0.0);
  for (int k = 1; k < 55; ++k) EXPECT_EQ(r(1).hessian[k], 0.0);
  // Both operands hold the same variable: the product of the two would have tag 2.
  EXPECT_EQ((x * x).tag, 2);
  EXPECT_EQ(r(1).tag, 0);

  const FUNC x1 = variable(1, 2.0);
  const FUNC x2 = variable(2, 5.0);
  v(1) = x2;
  m(1, 1) = x1;
  const Array1<FUNC> s = matmul(v, m);
  const Array1<FUNC> t = matmul(m, v);
  for (const FUNC& e : {s(1), t(1)}) {
    EXPECT_EQ(e.value, 10.0);
    EXPECT_EQ(e.gradient[0], 5.0);
    EXPECT_EQ(e.gradient[1], 2.0);
    EXPECT_EQ(e.hessian[1], 1.0);
    EXPECT_EQ(e.hessian[0], 0.0);
    EXPECT_EQ(e.hessian[10], 0.0);
  }
}

TEST(AdMatmul, OrdersOneAndZero) {
  OrderGuard full(2);
  Array2<FUNC> m(2, 2);
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 2; ++i) {
      FUNC& e = m(i, j);
      e = variable(i + 2 * (j - 1), i + 0.5 * j);
      e.hessian[3] = 1.0;
    }
  }
  const Array2<FUNC> r2 = matmul(m, m);
  {
    OrderGuard order(1);
    const Array2<FUNC> r1 = matmul(m, m);
    for (int64_t e = 0; e < 4; ++e) {
      EXPECT_EQ(r1.data()[e].value, r2.data()[e].value);
      EXPECT_EQ(r1.data()[e].gradient, r2.data()[e].gradient);
      EXPECT_TRUE(all_zero(r1.data()[e].hessian));
      EXPECT_FALSE(all_zero(r2.data()[e].hessian));
    }
  }
  {
    OrderGuard order(0);
    const Array2<FUNC> r0 = matmul(m, m);
    for (int64_t e = 0; e < 4; ++e) {
      EXPECT_EQ(r0.data()[e].value, r2.data()[e].value);
      EXPECT_TRUE(all_zero(r0.data()[e].gradient));
      EXPECT_TRUE(all_zero(r0.data()[e].hessian));
    }
  }
}

TEST(AdMatmul, EmptyContractionGivesZeroElementsOfTheFullShape) {
  OrderGuard order(2);
  const Array1<FUNC> empty_vector;
  const Array2<FUNC> no_rows(0, 3);
  const Array1<FUNC> r = matmul(empty_vector, no_rows);
  ASSERT_EQ(r.size(), 3);
  const Array2<FUNC> no_columns(2, 0);
  const Array2<FUNC> b(0, 4);
  const Array2<FUNC> rm = matmul(no_columns, b);
  ASSERT_EQ(rm.size(1), 2);
  ASSERT_EQ(rm.size(2), 4);
  for (const FUNC& e : r) {
    EXPECT_EQ(e.value, 0.0);
    EXPECT_TRUE(all_zero(e.gradient));
  }
  for (const FUNC& e : rm) {
    EXPECT_EQ(e.value, 0.0);
    EXPECT_TRUE(all_zero(e.hessian));
  }
}

TEST(AdMatmul, WideningIsExact) {
  OrderGuard order(2);
  Array2<FUNC> m(1, 1);
  m(1, 1) = variable(1, 1.0);
  const Array1<FUNC> r = matmul(plain_vector<float>({0.1f}), m);
  EXPECT_EQ(r(1).value, static_cast<double>(0.1f));
  EXPECT_EQ(r(1).gradient[0], static_cast<double>(0.1f));

  // Integers give exactly the double member's result on the same numbers.
  Array2<FUNC> a(2, 2);
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 2; ++i) a(i, j) = variable(i + 2 * (j - 1), 0.3 * i - 0.7 * j);
  }
  const Array2<FUNC> ri = matmul(plain_matrix<int32_t>(2, 2, {3, -1, 7, 2}), a);
  const Array2<FUNC> rd = matmul(plain_matrix<double>(2, 2, {3, -1, 7, 2}), a);
  const Array2<FUNC> rf = matmul(plain_matrix<float>(2, 2, {3, -1, 7, 2}), a);
  for (int64_t e = 0; e < 4; ++e) {
    EXPECT_EQ(ri.data()[e].value, rd.data()[e].value);
    EXPECT_EQ(ri.data()[e].gradient, rd.data()[e].gradient);
    EXPECT_EQ(rf.data()[e].hessian, rd.data()[e].hessian);
  }
}

TEST(AdMatmul, ARowOfAMatrixIsReadInPlace) {
  OrderGuard order(2);
  Array2<FUNC> a(3, 2);
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 3; ++i) a(i, j) = variable(i + 3 * (j - 1), 0.5 * i + j);
  }
  Array2<FUNC> b(2, 2);
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 2; ++i) b(i, j) = variable(7 + i, 1.0 - i * j);
  }
  const nolt::FuncMatrix view(a);
  Array1<FUNC> row(2);
  row(1) = a(2, 1);
  row(2) = a(2, 2);
  const Array1<FUNC> strided = matmul(view.row(2), b);
  const Array1<FUNC> contiguous = matmul(row, b);
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(strided(j).value, contiguous(j).value);
    EXPECT_EQ(strided(j).gradient, contiguous(j).gradient);
    EXPECT_EQ(strided(j).hessian, contiguous(j).hessian);
  }
}

TEST(AdMatmul, EachComponentIsThePlainProduct) {
  OrderGuard order(2);
  std::mt19937_64 gen(7);
  Array1<FUNC> v(3);
  for (int i = 1; i <= 3; ++i) v(i) = nolt::ad_test::random_seed(gen, -1.0, 1.0);
  const Array2<double> r = plain_matrix<double>(2, 3, {1.5, 3.0, -2.0, 0.25, 0.5, -1.0});
  const Array1<FUNC> p = matmul(r, v);
  for (int i = 1; i <= 2; ++i) {
    double value = 0.0;
    for (int l = 1; l <= 3; ++l) value += R(i, l) * v(l).value;
    EXPECT_EQ(p(i).value, value);
    for (int k = 0; k < 10; ++k) {
      double g = 0.0;
      for (int l = 1; l <= 3; ++l) g += R(i, l) * v(l).gradient[k];
      EXPECT_EQ(p(i).gradient[k], g) << i << " " << k;
    }
    for (int k = 0; k < 55; ++k) {
      double h = 0.0;
      for (int l = 1; l <= 3; ++l) h += R(i, l) * v(l).hessian[k];
      EXPECT_EQ(p(i).hessian[k], h) << i << " " << k;
    }
  }
}

TEST(AdMatmul, NonConformingOperandsStop) {
  const Array1<FUNC> v(3);
  const Array2<FUNC> m(2, 2);
  nolt::ConsoleCapture cap;
  EXPECT_THROW(matmul(v, m), nolt::ProcessStop);
  EXPECT_THROW(matmul(m, v), nolt::ProcessStop);
  EXPECT_THROW(matmul(m, Array2<double>(3, 1)), nolt::ProcessStop);
  EXPECT_EQ(cap.text(),
            " error in auto_deriv: matmul\n error in auto_deriv: matmul\n"
            " error in auto_deriv: matmul\n");
}

}  // namespace
