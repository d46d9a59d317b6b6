#include "numerics/sparse/sparse_matrix.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace nolt {
namespace {

template <class T>
std::vector<T> as_vector(const Array1<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}

using Triplet = std::tuple<int32_t, int32_t, double>;

SPARSE_CSR_MATRIX compress(const std::vector<Triplet>& triplets) {
  TMP_SPARSE_MATRIX t;
  for (const auto& [i, j, v] : triplets) t.add_triplet_to_sparse_matrix(i, j, v);
  return t.compress_triplets_to_csr();
}

TEST(TripletAssembler, ZerosAreNotStoredAndCapacityGrowsByThousands) {
  TMP_SPARSE_MATRIX t;
  t.add_triplet_to_sparse_matrix(1, 1, 0.0);
  t.add_triplet_to_sparse_matrix(1, 1, -0.0);
  EXPECT_EQ(t.nnz, 0);
  EXPECT_EQ(t.capacity, 0);
  t.add_triplet_to_sparse_matrix(1, 1, 1.0);
  EXPECT_EQ(t.capacity, 1000);
  for (int32_t k = 2; k <= 1001; ++k) t.add_triplet_to_sparse_matrix(k, k, 1.0);
  EXPECT_EQ(t.nnz, 1001);
  EXPECT_EQ(t.capacity, 2000);
  t.add_triplet_to_sparse_matrix(2, 2, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(t.nnz, 1002);
  EXPECT_TRUE(std::isnan(t.values(1002)));
}

TEST(TripletAssembler, CompressesSmallCases) {
  struct Case {
    const char* what;
    std::vector<Triplet> triplets;
    int32_t nnz, n;
    std::vector<int32_t> rows, columns;
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {"cancelling pair leaves row 2 empty",
       {{2, 3, 1.5}, {2, 3, -1.5}, {1, 1, 4.0}},
       1,
       3,
       {1, 2, 2},
       {1},
       {4.0}},
      {"duplicates merge into their sum",
       {{1, 1, 3.0}, {1, 1, 1.0}, {1, 1, 2.0}},
       1,
       1,
       {1, 2},
       {1},
       {6.0}},
      // Summed in ascending order: (-1e16 + 1) + 1e16 is 0, so the entry vanishes, although
      // the order of arrival would give 1.
      {"duplicates summed in ascending order",
       {{1, 1, 1e16}, {1, 1, -1e16}, {1, 1, 1.0}},
       0,
       1,
       {1, 1},
       {},
       {}},
      {"rows and columns sorted",
       {{3, 1, 5.0}, {1, 3, 2.0}, {1, 1, 1.0}, {3, 3, 6.0}, {2, 2, 3.0}},
       5,
       3,
       {1, 3, 4, 6},
       {1, 3, 2, 1, 3},
       {1.0, 2.0, 3.0, 5.0, 6.0}},
      {"columns beyond the rows give a larger n",
       {{1, 4, 1.0}, {2, 1, 2.0}},
       2,
       4,
       {1, 2, 3},
       {4, 1},
       {1.0, 2.0}},
      {"empty assembler", {}, 0, 0, {1}, {}, {}},
  };
  for (const Case& c : cases) {
    const SPARSE_CSR_MATRIX m = compress(c.triplets);
    EXPECT_EQ(m.nnz, c.nnz) << c.what;
    EXPECT_EQ(m.n, c.n) << c.what;
    EXPECT_EQ(as_vector(m.rows), c.rows) << c.what;
    EXPECT_EQ(as_vector(m.columns), c.columns) << c.what;
    EXPECT_EQ(as_vector(m.values), c.values) << c.what;
    EXPECT_FALSE(m.keep_permutation);
    EXPECT_FALSE(m.permutation.is_allocated());
  }
}

TEST(TripletAssembler, KeepsItsSortedTripletsWithMergedDuplicatesZeroed) {
  TMP_SPARSE_MATRIX t;
  for (const auto& [i, j, v] : std::vector<Triplet>{{2, 1, 1.0}, {1, 2, 2.0}, {2, 1, 3.0}}) {
    t.add_triplet_to_sparse_matrix(i, j, v);
  }
  (void)t.compress_triplets_to_csr();
  EXPECT_EQ(t.nnz, 3);
  EXPECT_EQ(t.rows(1), 1);
  EXPECT_EQ(t.rows(2), 2);
  EXPECT_EQ(t.rows(3), 2);
  EXPECT_EQ(t.values(2), 4.0);
  EXPECT_EQ(t.values(3), 0.0);
}

// Random triplets with duplicates, cancelling pairs and zeros, against their dense sum. Values
// are small integers so that every sum is exact whatever its order.
TEST(TripletAssembler, RandomTripletsCompressToTheirDenseSum) {
  struct Case {
    int32_t order;
    int32_t count;
    unsigned seed;
  };
  for (const Case& c : {Case{5, 40, 1u}, Case{30, 3000, 2u}, Case{200, 25000, 3u}}) {
    std::mt19937 gen(c.seed);
    std::uniform_int_distribution<int32_t> index(1, c.order);
    std::uniform_int_distribution<int32_t> value(-3, 3);
    std::map<std::pair<int32_t, int32_t>, double> sum;
    TMP_SPARSE_MATRIX t;
    // The corner entry fixes the order of the result.
    t.add_triplet_to_sparse_matrix(c.order, c.order, 1.0);
    sum[{c.order, c.order}] += 1.0;
    for (int32_t k = 0; k < c.count; ++k) {
      const int32_t i = index(gen), j = index(gen);
      const double v = value(gen);
      t.add_triplet_to_sparse_matrix(i, j, v);
      sum[{i, j}] += v;
    }
    const SPARSE_CSR_MATRIX m = t.compress_triplets_to_csr();
    ASSERT_EQ(m.n, c.order);
    ASSERT_EQ(m.rows.size(), c.order + 1);
    int32_t expected_nnz = 0;
    for (const auto& [ij, v] : sum) expected_nnz += v != 0.0 ? 1 : 0;
    EXPECT_EQ(m.nnz, expected_nnz);
    EXPECT_EQ(m.rows(1), 1);
    EXPECT_EQ(m.rows(c.order + 1), m.nnz + 1);
    for (int32_t i = 1; i <= c.order; ++i) {
      for (int32_t p = m.rows(i); p < m.rows(i + 1); ++p) {
        EXPECT_NE(m.values(p), 0.0);
        if (p > m.rows(i)) {
          EXPECT_LT(m.columns(p - 1), m.columns(p));
        }
      }
    }
    Array2<double> dense;
    m.expand_csr_to_dense_double(dense);
    ASSERT_EQ(dense.size(1), c.order);
    ASSERT_EQ(dense.size(2), c.order);
    for (int32_t j = 1; j <= c.order; ++j) {
      for (int32_t i = 1; i <= c.order; ++i) {
        const auto it = sum.find({i, j});
        ASSERT_EQ(dense(i, j), it == sum.end() ? 0.0 : it->second) << i << "," << j;
      }
    }
  }
}

Array2<double> dense_of(int32_t n, int32_t m, const std::vector<double>& column_major) {
  Array2<double> a(n, m);
  for (int32_t k = 0; k < n * m; ++k) a.data()[k] = column_major[k];
  return a;
}

TEST(CsrMatrix, FillsFromDenseAboveTheThreshold) {
  // A = [[1, 0.5, 0], [0.2, -0.5, 0.1], [3, 0, 2]] (rows), threshold 0.5: row 2 keeps none.
  const Array2<double> a = dense_of(3, 3, {1.0, 0.2, 3.0, 0.5, -0.5, 0.0, 0.0, 0.1, 2.0});
  SPARSE_CSR_MATRIX m;
  m.fill_csr_from_dense(a, 3, 3, 0.5);
  EXPECT_EQ(m.n, 3);
  EXPECT_EQ(m.nnz, 3);
  EXPECT_EQ(as_vector(m.rows), (std::vector<int32_t>{1, 2, 2, 4}));
  EXPECT_EQ(as_vector(m.columns), (std::vector<int32_t>{1, 1, 3}));
  EXPECT_EQ(as_vector(m.values), (std::vector<double>{1.0, 3.0, 2.0}));
}

TEST(CsrMatrix, BorderedFillAddsARowAndAColumnOfOnes) {
  const Array2<double> a = dense_of(2, 2, {1.0, 3.0, 2.0, 4.0});
  SPARSE_CSR_MATRIX m;
  m.fill_csr_from_dense_bordered(a, 2, 2, 0.0);
  EXPECT_EQ(m.n, 2);
  EXPECT_EQ(m.nnz, 8);
  EXPECT_EQ(as_vector(m.rows), (std::vector<int32_t>{1, 4, 7, 9}));
  EXPECT_EQ(as_vector(m.columns), (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 1, 2}));
  EXPECT_EQ(as_vector(m.values), (std::vector<double>{1, 2, 1, 3, 4, 1, 1, 1}));
  // A dropped entry shortens its row only.
  SPARSE_CSR_MATRIX d;
  d.fill_csr_from_dense_bordered(a, 2, 2, 2.5);
  EXPECT_EQ(d.nnz, 6);
  EXPECT_EQ(as_vector(d.rows), (std::vector<int32_t>{1, 2, 5, 7}));
  EXPECT_EQ(as_vector(d.columns), (std::vector<int32_t>{3, 1, 2, 3, 1, 2}));
}

// Two rows stored out of column order.
SPARSE_CSR_MATRIX unsorted(bool keep) {
  SPARSE_CSR_MATRIX m;
  m.init_sparse_matrix(keep);
  m.n = 2;
  m.nnz = 5;
  m.rows = Array1<int32_t>(3);
  m.rows(1) = 1;
  m.rows(2) = 4;
  m.rows(3) = 6;
  m.columns = Array1<int32_t>(5);
  m.values = Array1<double>(5);
  const int32_t cols[] = {3, 1, 2, 2, 1};
  const double vals[] = {30, 10, 20, 22, 11};
  for (int k = 0; k < 5; ++k) {
    m.columns(k + 1) = cols[k];
    m.values(k + 1) = vals[k];
  }
  return m;
}

TEST(CsrMatrix, SortsColumnsAndReplaysThePermutation) {
  SPARSE_CSR_MATRIX plain = unsorted(false);
  plain.sort_csr_columns();
  EXPECT_EQ(as_vector(plain.columns), (std::vector<int32_t>{1, 2, 3, 1, 2}));
  EXPECT_EQ(as_vector(plain.values), (std::vector<double>{10, 20, 30, 11, 22}));
  EXPECT_FALSE(plain.permutation.is_allocated());

  SPARSE_CSR_MATRIX kept = unsorted(true);
  kept.sort_csr_columns();
  EXPECT_EQ(as_vector(kept.columns), (std::vector<int32_t>{1, 2, 3, 1, 2}));
  EXPECT_EQ(as_vector(kept.permutation), (std::vector<int32_t>{2, 3, 1, 5, 4}));
  // Refilled in the original order with new values: the permutation is replayed.
  const int32_t cols[] = {3, 1, 2, 2, 1};
  const double vals[] = {3, 1, 2, 2.2, 1.1};
  for (int k = 0; k < 5; ++k) {
    kept.columns(k + 1) = cols[k];
    kept.values(k + 1) = vals[k];
  }
  kept.sort_csr_columns();
  EXPECT_EQ(as_vector(kept.columns), (std::vector<int32_t>{1, 2, 3, 1, 2}));
  EXPECT_EQ(as_vector(kept.values), (std::vector<double>{1, 2, 3, 1.1, 2.2}));
}

TEST(CsrMatrix, LooksUpValuesAndTestsSymmetry) {
  // Stores (1,1) = 2, (1,2) = 1 and (2,2) = 3, not (2,1).
  const SPARSE_CSR_MATRIX m = compress({{1, 1, 2.0}, {1, 2, 1.0}, {2, 2, 3.0}});
  EXPECT_EQ(m.get_csr_value(1, 2), 1.0);
  EXPECT_EQ(m.get_csr_value(2, 1), 0.0);
  EXPECT_FALSE(m.check_csr_symmetry());
  EXPECT_FALSE(m.check_csr_symmetry(0.999));
  EXPECT_TRUE(m.check_csr_symmetry(1.0));

  const SPARSE_CSR_MATRIX s = compress({{1, 2, 1.0}, {2, 1, 1.0 + 1e-9}, {2, 2, 5.0}});
  EXPECT_FALSE(s.check_csr_symmetry());
  EXPECT_TRUE(s.check_csr_symmetry(1e-8));

  const SPARSE_CSR_MATRIX nan =
      compress({{1, 2, std::numeric_limits<double>::quiet_NaN()}, {2, 1, 1.0}, {2, 2, 1.0}});
  EXPECT_TRUE(nan.check_csr_symmetry());
  EXPECT_TRUE(SPARSE_CSR_MATRIX().check_csr_symmetry());
}

TEST(CsrMatrix, ExpandsIntoNewOrExistingDenseArrays) {
  const SPARSE_CSR_MATRIX m = compress({{1, 3, 1.5}, {2, 1, -2.0}, {3, 3, 4.0}});
  Array2<double> fresh;
  m.expand_csr_to_dense_double(fresh);
  ASSERT_EQ(fresh.size(1), 3);
  ASSERT_EQ(fresh.size(2), 3);
  EXPECT_EQ(fresh(1, 3), 1.5);
  EXPECT_EQ(fresh(2, 1), -2.0);
  EXPECT_EQ(fresh(3, 3), 4.0);
  EXPECT_EQ(fresh(1, 1), 0.0);
  // An existing array keeps its extents and is zeroed first.
  Array2<double> big(4, 5);
  big.fill(9.0);
  m.expand_csr_to_dense_double(big);
  EXPECT_EQ(big.size(1), 4);
  EXPECT_EQ(big.size(2), 5);
  double total = 0.0;
  for (double v : big) total += v;
  EXPECT_EQ(total, 3.5);
  EXPECT_EQ(big(1, 3), 1.5);
}

TEST(CscMatrix, ExpandsColumnsInDoubleAndSingle) {
  // Columns: 1 holds (2, 1) = 0.1; 2 is empty; 3 holds (1, 3) = 1/3 and (4, 3) = 2.
  SPARSE_CSC_MATRIX c;
  c.n = 3;
  c.nnz = 3;
  c.columns = Array1<int32_t>(4);
  c.columns(1) = 1;
  c.columns(2) = 2;
  c.columns(3) = 2;
  c.columns(4) = 4;
  c.rows = Array1<int32_t>(3);
  c.rows(1) = 2;
  c.rows(2) = 1;
  c.rows(3) = 4;
  c.values = Array1<double>(3);
  c.values(1) = 0.1;
  c.values(2) = 1.0 / 3.0;
  c.values(3) = 2.0;
  Array2<double> d;
  c.expand_csc_to_dense_double(d);
  ASSERT_EQ(d.size(1), 4);
  ASSERT_EQ(d.size(2), 3);
  EXPECT_EQ(d(2, 1), 0.1);
  EXPECT_EQ(d(1, 3), 1.0 / 3.0);
  EXPECT_EQ(d(4, 3), 2.0);
  EXPECT_EQ(d(1, 1) + d(1, 2) + d(4, 2), 0.0);
  Array2<float> f;
  c.expand_csc_to_dense_single_from_double(f);
  ASSERT_EQ(f.size(1), 4);
  EXPECT_EQ(f(2, 1), 0.1f);
  EXPECT_EQ(f(1, 3), static_cast<float>(1.0 / 3.0));

  SPARSE_CSC_MATRIX_SNG s;
  static_cast<SPARSE_CSR_MATRIX_POS&>(s) = static_cast<const SPARSE_CSR_MATRIX_POS&>(c);
  s.values = Array1<float>(3);
  s.values(1) = 0.25f;
  s.values(2) = 0.5f;
  s.values(3) = 0.75f;
  Array2<float> g(5, 3);
  g.fill(1.0f);
  s.expand_csc_to_dense_single(g);
  EXPECT_EQ(g.size(1), 5);
  EXPECT_EQ(g(2, 1), 0.25f);
  EXPECT_EQ(g(4, 3), 0.75f);
  EXPECT_EQ(g(5, 3), 0.0f);
}

TEST(CsrSingle, FillSortAndExpandMirrorTheDoubleOperations) {
  Array2<float> a(2, 3);
  // Rows: [0.5, 0, -2], [0, 0.05, 1]; threshold 0.1 drops 0.05.
  a(1, 1) = 0.5f;
  a(1, 3) = -2.0f;
  a(2, 2) = 0.05f;
  a(2, 3) = 1.0f;
  SPARSE_CSR_MATRIX_POS s;
  Array1<float> v;
  fill_csr_from_dense_single(s, v, a, 2, 3, 0.1f);
  EXPECT_EQ(s.nnz, 3);
  EXPECT_EQ(as_vector(s.rows), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(as_vector(s.columns), (std::vector<int32_t>{1, 3, 3}));
  EXPECT_EQ(as_vector(v), (std::vector<float>{0.5f, -2.0f, 1.0f}));

  SPARSE_CSR_MATRIX_POS b;
  Array1<float> bv;
  fill_csr_from_dense_bordered_single(b, bv, a, 2, 3, 0.1f);
  EXPECT_EQ(b.nnz, 3 + 2 + 3);
  EXPECT_EQ(as_vector(b.rows), (std::vector<int32_t>{1, 4, 6, 9}));

  // Reverse row 1 and sort it back, recording the permutation.
  s.keep_permutation = true;
  std::swap(s.columns(1), s.columns(2));
  std::swap(v(1), v(2));
  sort_csr_columns_single(s, v);
  EXPECT_EQ(as_vector(s.columns), (std::vector<int32_t>{1, 3, 3}));
  EXPECT_EQ(as_vector(v), (std::vector<float>{0.5f, -2.0f, 1.0f}));
  EXPECT_EQ(as_vector(s.permutation), (std::vector<int32_t>{2, 1, 3}));

  Array2<float> d;
  expand_csr_to_dense_single(s, v, d);
  ASSERT_EQ(d.size(1), 2);
  ASSERT_EQ(d.size(2), 3);
  EXPECT_EQ(d(1, 3), -2.0f);
  EXPECT_EQ(d(2, 2), 0.0f);
}

}  // namespace
}  // namespace nolt
