#include "network/numbering/newton_structure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "network/numbering/network_fixtures.hpp"
#include "network/numbering/numbering.hpp"
#include "numerics/sparse/sparse_solvers.hpp"
#include "allocation_count.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A coefficient that differs for every (row, column) and keeps the matrix diagonally
// dominant: the own unknown weighs 20, the others less than 1.
double coefficient(int32_t r, int32_t c) {
  return r == c ? 20.0 + 0.001 * r : 0.5 / (1.0 + 0.1 * r) - 0.003 * c / (1.0 + c);
}

void put(NETWORK_EQUATION_ROW& row, int32_t r, int32_t c) {
  ++row.count;
  row.columns(row.count) = c;
  row.coefficients(row.count) = coefficient(r, c);
}

// Stand-in rows with the shapes of the element equations: a chamber's own unknown and its
// links', an air row on the air and water unknowns, a link's row on itself and its ends (in
// descending order, as an equation may list them).
class NetworkNewtonStructure : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = network_equations();
    NETWORK_EQUATIONS& eq = network_equations();
    eq.chamber_equation = [](CHAMBER& c, NETWORK_EQUATION_ROW& row, double, int32_t) {
      put(row, c.unknown_number, c.unknown_number);
      for (int32_t s = 1; s <= c.link_count; ++s) {
        if (c.pipes(s)) put(row, c.unknown_number, c.pipes(s)->unknown_number);
      }
    };
    eq.air_mass_equation = [](CHAMBER& c, NETWORK_EQUATION_ROW& row, double, int32_t) {
      put(row, c.air_unknown_number, c.air_unknown_number);
      put(row, c.air_unknown_number, c.unknown_number);
    };
    eq.pipe_equation = [](PIPE& p, NETWORK_EQUATION_ROW& row, double, int32_t) {
      const int32_t a = p.upstream_chamber->unknown_number;
      const int32_t b = p.downstream_chamber->unknown_number;
      put(row, p.unknown_number, std::max(a, b));
      put(row, p.unknown_number, std::min(a, b));
      put(row, p.unknown_number, p.unknown_number);
    };
  }
  void TearDown() override { network_equations() = saved_; }
  NETWORK_EQUATIONS saved_;
};

// What one Newton iteration of the time loop does on the sparse path, and the same into a
// dense matrix; held lists the dry chambers' unknowns.
struct Iteration {
  NETWORK_BERNOULLI& net;
  SPARSE_CSR_MATRIX matrix;
  Array1<int32_t> positions, starts;
  int32_t equations = 0;
  NETWORK_EQUATION_ROW row;
  Array1<int32_t> held;
  Array1<double> held_values, rhs, solution;
  std::set<std::pair<int32_t, int32_t>> produced;  // every (row, column) an equation gave

  explicit Iteration(NETWORK_BERNOULLI& n) : net(n) {
    build_newton_structure(net, matrix, positions, starts, equations);
    row.size_row(16);
    held.allocate(2 * (net.plain_chamber_count + net.pressurised_chamber_count));
    held.fill(0);
    held_values.allocate(held.size());
    held_values.fill(0.0);
    rhs.allocate(matrix.n);
    solution.allocate(matrix.n);
  }

  template <class Op, class Element>
  void scatter(Op& op, Element& e, int32_t r, bool dry) {
    row.count = 0;
    op(e, row, net.time_step, 1);
    scatter_newton_row(matrix, positions, starts, r, row);
    if (dry) set_dry_chamber_coefficient(net, matrix, row.count + 1, r, positions, starts, held);
  }

  void sparse() {
    matrix.values.fill(0.0);
    rhs.fill(0.0);
    solution.fill(0.0);
    const NETWORK_EQUATIONS& eq = network_equations();
    const bool dry = net.add_dry_chamber_rows;
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      CHAMBER& c = net.chamber(k);
      const bool plain = dry && k <= net.plain_chamber_count;
      scatter(eq.chamber_equation, c, c.constraint_number, plain);
      if (c.has_air_cushion) scatter(eq.air_mass_equation, c, c.air_constraint_number, plain);
    }
    for (PIPE& p : net.pipes) scatter(eq.pipe_equation, p, p.constraint_number, false);
    if (dry) set_dry_chamber_rows(net, matrix, positions, starts, held, held_values, rhs, solution);
  }

  // The dense matrix the time loop would build from the same rows.
  Array2<double> dense() {
    const int32_t n = matrix.n;
    Array2<double> a(n, n);
    a.fill(0.0);
    const NETWORK_EQUATIONS& eq = network_equations();
    const auto add = [&](auto& op, auto& e, int32_t r) {
      row.count = 0;
      op(e, row, net.time_step, 1);
      for (int32_t j = 1; j <= row.count; ++j) {
        a(r, row.columns(j)) += row.coefficients(j);
        produced.emplace(r, row.columns(j));
      }
    };
    const auto is_held = [&](int32_t q) {
      for (int32_t m = 1; m <= held.size() && held(m) != 0; ++m) {
        if (held(m) == q) return m;
      }
      return 0;
    };
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      CHAMBER& c = net.chamber(k);
      add(eq.chamber_equation, c, c.constraint_number);
      if (c.has_air_cushion) add(eq.air_mass_equation, c, c.air_constraint_number);
      if (!net.add_dry_chamber_rows || k > net.plain_chamber_count) continue;
      const auto dry_part = [&](int32_t w, int32_t q, int32_t h) {
        produced.insert({{w, q}, {h, w}, {w, w}});
        if (is_held(q)) {
          a(h, w) = -1.0;
          a(w, q) = 1.0;
        } else {
          a(w, w) = 1.0;
        }
      };
      dry_part(c.dry_unknown, c.unknown_number, c.constraint_number);
      if (c.has_air_cushion) dry_part(c.dry_air_unknown, c.air_unknown_number, c.air_constraint_number);
    }
    for (PIPE& p : net.pipes) add(eq.pipe_equation, p, p.constraint_number);
    return a;
  }
};

// A 5 x 4 lattice whose chambers 1 and 2 are closed plain chambers, with the sparse solver and
// its dry-chamber rows.
void lattice(NETWORK_BERNOULLI& net) {
  test::build_network(net, 20, 0, test::lattice_links(5, 4), 2);
  net.use_sparse_solver = true;
  net.add_dry_chamber_rows = true;
}

TEST_F(NetworkNewtonStructure, PatternAndCoefficientsMatchTheDenseMatrix) {
  NETWORK_BERNOULLI net;
  lattice(net);
  Iteration it(net);
  // 20 chambers with their dry unknowns, two air masses with theirs, 31 pipes.
  ASSERT_EQ(it.matrix.n, 20 * 2 + 2 * 2 + 31);
  EXPECT_EQ(it.equations, 20 + 2 + 31 + 22);
  // Held: chamber 7's water, chamber 1's air.
  it.held(1) = net.chamber(7).unknown_number;
  it.held_values(1) = 3.5;
  it.held(2) = net.chamber(1).air_unknown_number;
  it.held_values(2) = 0.25;
  it.sparse();
  const Array2<double> dense = it.dense();
  // The stored pattern is exactly the produced pairs, rows ascending, columns ascending.
  std::set<std::pair<int32_t, int32_t>> stored;
  for (int32_t r = 1; r <= it.matrix.n; ++r) {
    for (int32_t p = it.matrix.rows(r); p < it.matrix.rows(r + 1); ++p) {
      if (p > it.matrix.rows(r)) {
        EXPECT_LT(it.matrix.columns(p - 1), it.matrix.columns(p));
      }
      stored.emplace(r, it.matrix.columns(p));
    }
  }
  EXPECT_EQ(stored, it.produced);
  EXPECT_EQ(it.matrix.nnz, static_cast<int32_t>(it.produced.size()));
  Array2<double> expanded;
  it.matrix.expand_csr_to_dense_double(expanded);
  for (int32_t r = 1; r <= it.matrix.n; ++r) {
    for (int32_t c = 1; c <= it.matrix.n; ++c) {
      ASSERT_EQ(c <= expanded.size(2) ? expanded(r, c) : 0.0, dense(r, c)) << r << " " << c;
    }
  }
  // The dry rows' right-hand sides and starts.
  const CHAMBER& seven = net.chamber(7);
  EXPECT_EQ(it.rhs(seven.dry_unknown), -3.5);
  EXPECT_EQ(it.solution(seven.dry_unknown), 1.0);
  EXPECT_EQ(it.rhs(net.chamber(1).dry_air_unknown), -0.25);
  EXPECT_EQ(it.rhs(net.chamber(8).dry_unknown), 0.0);
  EXPECT_EQ(it.solution(net.chamber(8).dry_unknown), 0.0);

  // The compressed system solved directly equals the dense one solved by elimination.
  Array1<double> b(it.matrix.n);
  for (int32_t r = 1; r <= it.matrix.n; ++r) b(r) = it.rhs(r) + std::sin(r);
  Array1<double> x(it.matrix.n);
  x.fill(0.0);
  PARDISO_NOLT direct;
  direct.solve_system_pardiso_full(it.matrix, x, b, it.matrix.n);
  Array2<double> a = dense;
  Array1<double> y = b;
  const int32_t n = it.matrix.n;
  for (int32_t k = 1; k <= n; ++k) {
    int32_t p = k;
    for (int32_t i = k + 1; i <= n; ++i) {
      if (std::fabs(a(i, k)) > std::fabs(a(p, k))) p = i;
    }
    for (int32_t j = 1; j <= n; ++j) std::swap(a(k, j), a(p, j));
    std::swap(y(k), y(p));
    for (int32_t i = k + 1; i <= n; ++i) {
      const double f = a(i, k) / a(k, k);
      for (int32_t j = k; j <= n; ++j) a(i, j) -= f * a(k, j);
      y(i) -= f * y(k);
    }
  }
  for (int32_t k = n; k >= 1; --k) {
    for (int32_t j = k + 1; j <= n; ++j) y(k) -= a(k, j) * y(j);
    y(k) /= a(k, k);
  }
  for (int32_t k = 1; k <= n; ++k) EXPECT_TRUE(test::close(x(k), y(k), 1e-10, 1e-10)) << k;
}

// A pipe drawn from a chamber back to itself lists that chamber twice in its row, and the
// chamber lists the pipe twice in its own: each repeated column is one stored entry that both
// coefficients add into, the dry-chamber entry after them keeps its own place, and the
// matrix is the dense one.
TEST_F(NetworkNewtonStructure, ColumnsRepeatedWithinARowShareOneStoredEntry) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 3, 0, {{1, 2}, {2, 2}, {3, 2}}, 1);
  net.use_sparse_solver = true;
  net.add_dry_chamber_rows = true;
  Iteration it(net);
  const int32_t loop = net.pipes(2).constraint_number;
  const int32_t two = net.chamber(2).constraint_number;
  // The loop's row: its chamber and itself; chamber 2's row: itself, three pipes, its dry
  // unknown.
  EXPECT_EQ(it.matrix.rows(loop + 1) - it.matrix.rows(loop), 2);
  EXPECT_EQ(it.matrix.rows(two + 1) - it.matrix.rows(two), 5);
  it.held(1) = net.chamber(2).unknown_number;
  it.held_values(1) = 0.5;
  it.sparse();
  const Array2<double> dense = it.dense();
  Array2<double> expanded;
  it.matrix.expand_csr_to_dense_double(expanded);
  for (int32_t r = 1; r <= it.matrix.n; ++r) {
    for (int32_t c = 1; c <= it.matrix.n; ++c) {
      ASSERT_EQ(c <= expanded.size(2) ? expanded(r, c) : 0.0, dense(r, c)) << r << " " << c;
    }
  }
  EXPECT_EQ(expanded(two, net.chamber(2).dry_unknown), -1.0);
}

TEST_F(NetworkNewtonStructure, StoredValuesAndPositionsAfterTheBuild) {
  NETWORK_BERNOULLI net;
  lattice(net);
  Iteration it(net);
  // Values 1..P in row-then-column order; each production entry has its own position (no
  // equation repeats a column here).
  for (int32_t i = 1; i <= it.matrix.nnz; ++i) EXPECT_EQ(it.matrix.values(i), i);
  std::set<int32_t> seen(it.positions.begin(), it.positions.end());
  EXPECT_EQ(static_cast<int32_t>(seen.size()), it.positions.size());
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), it.matrix.nnz);
  EXPECT_EQ(it.starts(1), 1);
  // A pipe lists its columns in descending order: each coefficient still lands in its column.
  const PIPE& p = net.pipes(3);
  const int32_t r = p.constraint_number;
  const int32_t hi = std::max(p.upstream_chamber->unknown_number, p.downstream_chamber->unknown_number);
  EXPECT_EQ(it.matrix.columns(it.positions(it.starts(r))), hi);
  EXPECT_EQ(it.matrix.columns(it.positions(it.starts(r) + 2)), r);
}

TEST_F(NetworkNewtonStructure, OneIterationAllocatesNothing) {
  if (!test::counting_allocations) GTEST_SKIP() << "the address sanitizer owns operator new";
  NETWORK_BERNOULLI net;
  lattice(net);
  Iteration it(net);
  it.held(1) = net.chamber(3).unknown_number;
  it.sparse();  // a first pass outside the count
  const long before = test::allocation_count.load();
  it.sparse();
  EXPECT_EQ(test::allocation_count.load() - before, 0);
}

TEST_F(NetworkNewtonStructure, EdgeCases) {
  // No element: empty pattern, no equation, no stored entry.
  {
    NETWORK_BERNOULLI empty;
    empty.reset_network_lists();
    empty.allocate_network_elements(0, 0, 0, 0, 0, 0, 0);
    SPARSE_CSR_MATRIX m;
    Array1<int32_t> pos, starts;
    int32_t e = -1;
    build_newton_structure(empty, m, pos, starts, e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(m.nnz, 0);
    EXPECT_EQ(pos.size(), 0);
  }
  // Without dry-chamber rows R is the step's unknown count; an equation with no entry leaves
  // its row empty and still counts.
  NETWORK_BERNOULLI net;
  test::build_network(net, 3, 0, {{1, 2}, {2, 3}});
  network_equations().chamber_equation = [](CHAMBER& c, NETWORK_EQUATION_ROW& row, double, int32_t) {
    if (c.chamber_number != 2) put(row, c.unknown_number, c.unknown_number);
  };
  SPARSE_CSR_MATRIX m;
  Array1<int32_t> pos, starts;
  int32_t e = 0;
  build_newton_structure(net, m, pos, starts, e);
  EXPECT_EQ(m.n, 5);
  EXPECT_EQ(e, 5);
  const int32_t empty_row = net.chamber(2).unknown_number;
  EXPECT_EQ(starts(empty_row), starts(empty_row + 1));
  // A column outside 1..R, and a row that is not the element's unknown, stop the build.
  network_equations().pipe_equation = [](PIPE& p, NETWORK_EQUATION_ROW& row, double, int32_t) {
    put(row, p.unknown_number, p.element_number == 2 ? 99 : p.unknown_number);
  };
  try {
    build_newton_structure(net, m, pos, starts, e);
    ADD_FAILURE() << "a column outside the system was accepted";
  } catch (const ProcessStop&) {
  }
  network_equations().pipe_equation = [](PIPE& p, NETWORK_EQUATION_ROW& row, double, int32_t) {
    put(row, p.unknown_number, p.unknown_number);
  };
  net.pipes(1).constraint_number = 1;
  net.numbering_mode = 3;  // keep the numbers as they are
  try {
    build_newton_structure(net, m, pos, starts, e);
    ADD_FAILURE() << "a row other than the pipe's unknown was accepted";
  } catch (const ProcessStop&) {
  }
}

TEST_F(NetworkNewtonStructure, DryCoefficientGoesOnlyIntoAPlainChambersRows) {
  // Plain chambers 1 (closed) and 2, a pressurised chamber 3. Each row in turn is listed as
  // held: only a plain chamber's water or air row has a dry-chamber entry to take the -1;
  // after any other row's entries comes the next row, which must stay as it is.
  NETWORK_BERNOULLI net;
  test::build_network(net, 2, 1, {{1, 2}, {2, 3}}, 1);
  net.use_sparse_solver = true;
  net.add_dry_chamber_rows = true;
  Iteration it(net);
  const NETWORK_EQUATIONS& eq = network_equations();
  CHAMBER& plain = net.chamber(1);
  CHAMBER& pressurised = net.chamber(3);
  const auto entries = [&](auto& op, auto& element) {
    it.row.count = 0;
    op(element, it.row, net.time_step, 1);
    return it.row.count;
  };
  struct CASE {
    const char* what;
    int32_t row, equation_entries, dry_column;  // dry_column 0: nothing may be written
  };
  const std::vector<CASE> cases = {
      {"plain water row", plain.constraint_number, entries(eq.chamber_equation, plain),
       plain.dry_unknown},
      {"plain air row", plain.air_constraint_number, entries(eq.air_mass_equation, plain),
       plain.dry_air_unknown},
      {"pressurised water row", pressurised.constraint_number,
       entries(eq.chamber_equation, pressurised), 0},
      {"pipe row", net.pipes(1).constraint_number, entries(eq.pipe_equation, net.pipes(1)), 0},
  };
  for (const CASE& c : cases) {
    it.held.fill(0);
    it.held(1) = c.row;
    it.matrix.values.fill(0.5);
    set_dry_chamber_coefficient(net, it.matrix, c.equation_entries + 1, c.row, it.positions,
                                it.starts, it.held);
    int32_t changed = 0;
    for (int32_t i = 1; i <= it.matrix.nnz; ++i) changed += it.matrix.values(i) != 0.5;
    EXPECT_EQ(changed, c.dry_column > 0 ? 1 : 0) << c.what;
    if (c.dry_column > 0) {
      EXPECT_EQ(it.matrix.get_csr_value(c.row, c.dry_column), -1.0) << c.what;
    }
  }
}

TEST_F(NetworkNewtonStructure, NoHeldChamberSetsEveryDryUnknownToZero) {
  NETWORK_BERNOULLI net;
  lattice(net);
  Iteration it(net);
  it.sparse();
  for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    const int32_t w = c.dry_unknown;
    EXPECT_EQ(it.matrix.get_csr_value(w, w), 1.0);
    EXPECT_EQ(it.matrix.get_csr_value(w, c.unknown_number), 0.0);
    EXPECT_EQ(it.matrix.get_csr_value(c.constraint_number, w), 0.0);
    EXPECT_EQ(it.rhs(w), 0.0);
  }
}

}  // namespace
}  // namespace nolt
