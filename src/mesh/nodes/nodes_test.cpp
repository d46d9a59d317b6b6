#include "mesh/nodes/nodes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/tables/tabular_values.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::vector<double> values_of(const NODE_FD& n) { return {n.values.begin(), n.values.end()}; }
std::vector<int32_t> integers_of(const NODE_FD& n) {
  return {n.int_values.begin(), n.int_values.end()};
}

TEST(FdNode, ValueArraysAreSizedFreshOrKept) {
  NODE_2D_FD n;
  n.init_node_2d_fd(3, 2);
  EXPECT_EQ(values_of(n), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(integers_of(n), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(n.value_count(), 3);
  EXPECT_EQ(n.int_value_count(), 2);
  n.values(1) = 1.5;
  n.values(2) = 2.5;
  n.values(3) = 3.5;
  n.int_values(2) = 7;

  n.init_node_2d_fd(5, 3, true);  // grow keeping
  EXPECT_EQ(values_of(n), (std::vector<double>{1.5, 2.5, 3.5, 0, 0}));
  EXPECT_EQ(integers_of(n), (std::vector<int32_t>{0, 7, 0}));
  n.init_node_2d_fd(2, std::nullopt, true);  // shrink keeping; integers untouched
  EXPECT_EQ(values_of(n), (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(n.value_count(), 2);
  EXPECT_EQ(integers_of(n), (std::vector<int32_t>{0, 7, 0}));

  for (bool keep : {false, true}) {
    n.init_node_2d_fd(0, -1, keep);  // counts below 1 leave both arrays
    EXPECT_EQ(values_of(n), (std::vector<double>{1.5, 2.5})) << keep;
    EXPECT_EQ(integers_of(n), (std::vector<int32_t>{0, 7, 0})) << keep;
  }
  n.init_node_2d_fd(2, 3);  // without keep: zeros again
  EXPECT_EQ(values_of(n), (std::vector<double>{0, 0}));
  EXPECT_EQ(integers_of(n), (std::vector<int32_t>{0, 0, 0}));

  NODE_3D_FD fresh;
  fresh.init_node_2d_fd(2, 1, true);  // nothing to keep: zeros
  EXPECT_EQ(values_of(fresh), (std::vector<double>{0, 0}));
  EXPECT_EQ(integers_of(fresh), (std::vector<int32_t>{0}));
}

TEST(FdNode, ResetClearsIndicesAndFlagsAndKeepsValues) {
  NODE_2D_FD n;
  n.i = 3;
  n.j = 4;
  n.set_k(1);
  n.number = 12;
  n.set_region(5);
  n.visited = 255;
  n.border_flag = 1;
  n.active = true;
  n.status = 0;
  n.init_node_2d_fd(1);
  n.values(1) = 9.0;
  n.reset_node_flags_2d_fd();
  EXPECT_EQ(n.i + n.j + n.k() + n.number + n.region(), 0);
  EXPECT_EQ(n.visited, 0);
  EXPECT_EQ(n.border_flag, 0);
  EXPECT_FALSE(n.active);
  EXPECT_EQ(n.status, 2);
  EXPECT_EQ(n.owner_grid, nullptr);
  EXPECT_EQ(n.values(1), 9.0);

  // The plain finite-difference form clears only the flags, region and border flag.
  NODE_3D_FD m;
  m.i = 2;
  m.status = 1;
  m.set_region(4);
  m.visited = 1;
  NODE_FD& as_fd = m;
  as_fd.clear_node_flags_fv();
  EXPECT_EQ(m.i, 2);
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(m.region(), 0);
  EXPECT_EQ(m.visited, 0);
}

TEST(FdNode, FurtherLinksAndDesignatedValueBelongToEachNode) {
  NODE_2D_FD a, p, q;
  double held = 4.0;
  EXPECT_EQ(a.neighbour_5(), nullptr);
  EXPECT_EQ(a.value_ref(), nullptr);
  a.set_neighbour_5(&p);
  a.set_neighbour_6(&q);
  a.set_value_ref(&held);
  a.set_k(3);
  a.set_tag(7);
  a.set_region(11);
  a.set_equation_number(21);
  // A place copied or set in leaves the links as they are.
  NODE_POSITION other;
  other.set_vertex(1.0, 2.0, 3.0);
  a.set_place(other);
  a.set_place(5.0, 6.0);
  EXPECT_EQ(a.place().nb_coordinates, 2);
  EXPECT_EQ(a.neighbour_5(), &p);
  EXPECT_EQ(a.neighbour_6(), &q);
  EXPECT_EQ(a.value_ref(), &held);
  EXPECT_EQ(a.k(), 3);
  EXPECT_EQ(a.tag(), 7);

  // A copy has links of its own; an assignment takes the other's, none included.
  NODE_2D_FD b = a;
  b.set_neighbour_5(&q);
  EXPECT_EQ(b.neighbour_6(), &q);
  EXPECT_EQ(b.value_ref(), &held);
  EXPECT_EQ(b.tag(), 7);
  EXPECT_EQ(b.region(), 11);
  EXPECT_EQ(b.equation_number(), 21);
  b.set_region(12);
  EXPECT_EQ(a.region(), 11);
  EXPECT_EQ(a.neighbour_5(), &p);
  NODE_2D_FD c;
  c.set_neighbour_6(&p);
  c = a;
  EXPECT_EQ(c.neighbour_5(), &p);
  EXPECT_EQ(c.neighbour_6(), &q);
  EXPECT_EQ(c.k(), 3);
  EXPECT_EQ(c.region(), 11);
  EXPECT_EQ(c.equation_number(), 21);
  c = NODE_2D_FD{};
  EXPECT_EQ(c.region(), 0);
  EXPECT_EQ(c.equation_number(), 0);
  EXPECT_EQ(c.neighbour_6(), nullptr);
  EXPECT_EQ(c.value_ref(), nullptr);
  EXPECT_EQ(c.k(), 0);
  a.finalize_node_2d_fd();
  EXPECT_EQ(a.neighbour_5(), nullptr);
  EXPECT_EQ(a.neighbour_6(), nullptr);
  EXPECT_EQ(b.neighbour_6(), &q);
  // A reset clears the fill's mark and the stencil's row, and keeps the further links.
  b.reset_node_flags_2d_fd();
  EXPECT_EQ(b.region(), 0);
  EXPECT_EQ(b.equation_number(), 0);
  EXPECT_EQ(b.neighbour_6(), &q);

  // The links by number; numbers outside 1..6 read null and set nothing.
  NODE_2D_FD n;
  std::vector<NODE_2D_FD> targets(6);
  for (int32_t k = 0; k <= 7; ++k) {
    n.set_neighbour(k, k >= 1 && k <= 6 ? &targets[static_cast<size_t>(k - 1)] : &p);
  }
  const std::vector<NODE_FD*> named{n.west,  n.east,          n.north,
                                    n.south, n.neighbour_5(), n.neighbour_6()};
  for (int32_t k = 1; k <= 6; ++k) {
    EXPECT_EQ(n.neighbour(k), &targets[static_cast<size_t>(k - 1)]) << k;
    EXPECT_EQ(named[static_cast<size_t>(k - 1)], &targets[static_cast<size_t>(k - 1)]) << k;
  }
  EXPECT_EQ(n.neighbour(0), nullptr);
  EXPECT_EQ(n.neighbour(7), nullptr);

  // A node gone gives its record back: the node that takes its number reads nothing of it.
  auto gone = std::make_unique<NODE_3D_FD>();
  gone->set_neighbour_5(&p);
  gone.reset();
  NODE_3D_FD fresh;
  fresh.set_neighbour_6(&q);
  EXPECT_EQ(fresh.neighbour_5(), nullptr);
  EXPECT_EQ(fresh.neighbour_6(), &q);
}

TEST(DerivativeRecords, CellDerivativesAreMeansOfItsBorders) {
  NODE_2D_FV cell;
  BORDER_FV_2D left, right, up, down;
  cell.set_left_border(&left);
  cell.set_right_border(&right);
  cell.set_up_border(&up);
  cell.set_down_border(&down);
  const std::vector<std::pair<BORDER_FV_2D*, std::vector<double>>> border_values = {
      {&left, {2.0, 10.0}}, {&right, {4.0, -10.0}}, {&up, {-1.0, 3.0}}, {&down, {1.0, 5.0}}};
  for (const auto& [b, v] : border_values) {
    b->derivatives().init_derivatives_border(2);
    b->derivatives().border = b;
    b->derivatives().values(1) = v[0];
    b->derivatives().values(2) = v[1];
  }
  DERIVATIVES_NODE d;
  d.init_derivatives_node(2, 3);
  d.cell = &cell;
  d.compute_node_derivatives_from_borders(1);
  d.compute_node_derivatives_from_borders(2);
  EXPECT_EQ(d.x_derivatives(1), 3.0);
  EXPECT_EQ(d.y_derivatives(1), 0.0);
  EXPECT_EQ(d.x_derivatives(2), 0.0);
  EXPECT_EQ(d.y_derivatives(2), 4.0);
  EXPECT_EQ(d.kind, 3);
  d.free_node_derivatives();
  EXPECT_FALSE(d.x_derivatives.is_allocated());
  EXPECT_FALSE(d.y_derivatives.is_allocated());
  EXPECT_EQ(d.cell, nullptr);
  d.free_node_derivatives();  // nothing left to free
}

TEST(DerivativeRecords, BorderRecordDefaultsZeroingAndRelease) {
  BORDER_FV_2D b;
  DERIVATIVES_BORDER& r = b.derivatives();
  r.kind = 5;
  r.init_derivatives_border(3);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.values.size(), 3);
  r.values.fill(2.0);
  r.zero_border_derivatives();
  EXPECT_EQ(std::vector<double>(r.values.begin(), r.values.end()), (std::vector<double>{0, 0, 0}));
  r.init_derivatives_border(2, 4);
  EXPECT_EQ(r.kind, 4);

  DERIVATIVES_BORDER empty;
  empty.init_derivatives_border(0);
  EXPECT_EQ(empty.values.size(), 0);
  empty.zero_border_derivatives();
  DERIVATIVES_NODE none;
  none.init_derivatives_node(0, 1);
  EXPECT_EQ(none.x_derivatives.size(), 0);
  EXPECT_EQ(none.y_derivatives.size(), 0);

  r.border = &b;
  r.free_border_derivatives();
  EXPECT_FALSE(r.values.is_allocated());
  EXPECT_EQ(r.border, nullptr);
}

// A border that counts the calls of its value allocation (reached through the table).
struct COUNTING_BORDER : BORDER_FV_2D {
  int value_calls = 0;
  void allocate_border_values(int8_t nb_refs) override {
    ++value_calls;
    BORDER_FV_2D::allocate_border_values(nb_refs);
  }
};

TEST(BorderArrays, RelationsAndValueReferencesAreMadeOnce) {
  struct Case {
    int8_t refs, relations;
    int64_t want_refs, want_relations;
  };
  for (const Case& c : {Case{3, 0, 3, 0}, Case{0, 2, 0, 2}, Case{5, 2, 5, 2}, Case{-1, -1, 0, 0},
                        Case{0, 0, 0, 0}}) {
    COUNTING_BORDER b;
    b.allocate_border_arrays(c.refs, c.relations);
    EXPECT_EQ(b.value_calls, 1) << int(c.refs) << " " << int(c.relations);
    EXPECT_EQ(b.arrays().value_refs.size(), c.want_refs);
    EXPECT_EQ(b.arrays().relations.size(), c.want_relations);
    for (const BORDER_VALUE_REFS& r : b.arrays().value_refs) {
      EXPECT_EQ(r, (BORDER_VALUE_REFS{nullptr, nullptr, nullptr}));
    }
    for (const BORDER_RELATION_PAIR& p : b.arrays().relations) {
      ASSERT_NE(p.first, nullptr);
      ASSERT_NE(p.second, nullptr);
      EXPECT_NE(p.first.get(), p.second.get());
      EXPECT_EQ(p.first->row_count, 0);
    }
  }

  // A second call keeps the first allocation, its size and its tables, and still reaches the
  // value allocation, which makes references only where there were none.
  COUNTING_BORDER b;
  b.allocate_border_arrays(0, 2);
  const TABULAR_VALUES* kept = b.own_arrays().relations(2).second.get();
  double h = 1.5;
  b.allocate_border_arrays(4, 5);
  EXPECT_EQ(b.value_calls, 2);
  EXPECT_EQ(b.arrays().relations.size(), 2);
  EXPECT_EQ(b.arrays().relations(2).second.get(), kept);
  ASSERT_EQ(b.arrays().value_refs.size(), 4);
  b.own_arrays().value_refs(4)[2] = &h;
  b.allocate_border_values(7);
  EXPECT_EQ(b.arrays().value_refs.size(), 4);
  EXPECT_EQ(b.arrays().value_refs(4)[2], &h);
  // The empty places of the table change nothing.
  b.border_empty_hook_32();
  b.border_empty_hook_42();
  b.border_empty_hook_43();
  EXPECT_EQ(b.arrays().relations.size(), 2);
}

// The 1D borders keep the arrays as members, the 2D borders in a record: both prepare the
// same accumulators for each averaging mode, and a 2D border asked for nothing makes no record.
TEST(BorderArrays, BothBorderKindsPrepareTheSameAccumulators) {
  struct Case {
    int32_t mode;
    int64_t values, fluxes;
    bool first_scalar, second_scalar;
  };
  for (const Case& c : {Case{1, 4, 0, false, false}, Case{2, 0, 6, false, false},
                        Case{3, 4, 6, false, false}, Case{4, 0, 0, true, false},
                        Case{5, 0, 0, true, true}, Case{0, 0, 0, false, false},
                        Case{6, 0, 0, false, false}}) {
    BORDER_FV one;
    BORDER_FV_2D two;
    one.set_border_averaging_mode(c.mode, 6, 4);
    two.set_border_averaging_mode(c.mode, 6, 4);
    EXPECT_EQ(one.averaging_mode, c.mode);
    EXPECT_EQ(two.averaging_mode, c.mode);
    EXPECT_EQ(two.has_arrays(), c.mode >= 1 && c.mode <= 5) << c.mode;
    const BORDER_FV_ARRAYS& a = two.arrays();
    EXPECT_EQ(one.value_accumulator.size(), c.values) << c.mode;
    EXPECT_EQ(a.value_accumulator.size(), c.values) << c.mode;
    EXPECT_EQ(one.flux_accumulator.size(), c.fluxes) << c.mode;
    EXPECT_EQ(a.flux_accumulator.size(), c.fluxes) << c.mode;
    EXPECT_EQ(one.first_scalar_accumulator.has_value(), c.first_scalar) << c.mode;
    EXPECT_EQ(a.first_scalar_accumulator.has_value(), c.first_scalar) << c.mode;
    EXPECT_EQ(one.second_scalar_accumulator.has_value(), c.second_scalar) << c.mode;
    EXPECT_EQ(a.second_scalar_accumulator.has_value(), c.second_scalar) << c.mode;
    for (double v : a.value_accumulator) EXPECT_EQ(v, 0.0);
  }
  // A filled accumulator keeps its size and is zeroed by the next mode that uses it.
  BORDER_FV_2D two;
  two.set_border_averaging_mode(1, 6, 4);
  two.own_arrays().value_accumulator.fill(3.0);
  two.set_border_averaging_mode(3, 6, 2);
  EXPECT_EQ(two.arrays().value_accumulator.size(), 4);
  EXPECT_EQ(two.arrays().value_accumulator(4), 0.0);
  // Neither relations nor references asked: no record.
  BORDER_FV_2D plain;
  plain.allocate_border_arrays(0, 0);
  EXPECT_FALSE(plain.has_arrays());
  EXPECT_EQ(plain.arrays().relations.size(), 0);
}

// The records of the 2D borders lie in a table of the module by record number: a border made
// where a destroyed one was inherits nothing of its record, and borders that make theirs at
// once on several threads, past the table's first chunk, each keep their own.
TEST(BorderArrays, EachBorderKeepsARecordOfItsOwn) {
  auto gone = std::make_unique<BORDER_FV_2D>();
  gone->set_border_averaging_mode(1, 6, 4);
  gone->own_arrays().value_accumulator.fill(7.0);
  gone.reset();
  BORDER_FV_2D fresh;
  EXPECT_FALSE(fresh.has_arrays());
  fresh.own_arrays();
  EXPECT_TRUE(fresh.has_arrays());
  EXPECT_EQ(fresh.arrays().value_accumulator.size(), 0);
  EXPECT_FALSE(fresh.has_derivatives());

  constexpr int32_t n = 10000;
  std::vector<std::unique_ptr<BORDER_FV_2D>> borders(n);
  for (auto& b : borders) b = std::make_unique<BORDER_FV_2D>();
#pragma omp parallel for default(none) shared(borders) schedule(dynamic, 7) num_threads(4)
  for (int32_t k = 0; k < n; ++k) {
    BORDER_FV_2D& b = *borders[static_cast<size_t>(k)];
    b.set_border_averaging_mode(1, 6, 1);
    b.own_arrays().value_accumulator(1) = k;
  }
  // Every other border goes, and as many new ones take numbers given back, on the threads.
#pragma omp parallel for default(none) shared(borders) schedule(dynamic, 5) num_threads(4)
  for (int32_t k = 0; k < n; k += 2) {
    auto& b = borders[static_cast<size_t>(k)];
    b = std::make_unique<BORDER_FV_2D>();
    b->set_border_averaging_mode(2, 1, 1);
    b->own_arrays().flux_accumulator(1) = -k;
  }
  for (int32_t k = 0; k < n; ++k) {
    const BORDER_FV_ARRAYS& a = borders[static_cast<size_t>(k)]->arrays();
    if (k % 2 == 0) {
      ASSERT_EQ(a.value_accumulator.size(), 0) << k;
      ASSERT_EQ(a.flux_accumulator(1), -k) << k;
    } else {
      ASSERT_EQ(a.flux_accumulator.size(), 0) << k;
      ASSERT_EQ(a.value_accumulator(1), k) << k;
    }
  }
}

// A block with the flux count its borders read.
class FluxBlock : public test::PlainModel, public FV_BLOCK_COUNTS {
 public:
  explicit FluxBlock(int8_t fluxes) { flux_count = fluxes; }
};

// The set-up's flux allocation makes the block's count of zeros once and keeps what the
// fluxes hold afterwards, where zero_border_fluxes clears them; both border kinds alike.
TEST(BorderArrays, FluxesAreAllocatedOnceAndKept) {
  FluxBlock block(3);
  BORDER_FV one;
  BORDER_FV_2D two;
  one.block = &block;
  two.block = &block;
  one.allocate_border_fluxes();
  two.allocate_border_fluxes();
  ASSERT_EQ(one.fluxes.size(), 3);
  ASSERT_EQ(two.arrays().fluxes.size(), 3);
  for (double v : two.arrays().fluxes) EXPECT_EQ(v, 0.0);
  one.fluxes(2) = 4.5;
  two.own_arrays().fluxes(3) = -1.25;
  one.allocate_border_fluxes();
  two.allocate_border_fluxes();
  EXPECT_EQ(one.fluxes(2), 4.5);
  EXPECT_EQ(two.arrays().fluxes(3), -1.25);
  EXPECT_EQ(two.arrays().fluxes.size(), 3);
  two.zero_border_fluxes();
  EXPECT_EQ(two.arrays().fluxes(3), 0.0);
  // A border without a block has no flux components: an empty array.
  BORDER_FV_2D alone;
  alone.allocate_border_fluxes();
  EXPECT_EQ(alone.arrays().fluxes.size(), 0);
}

}  // namespace
// A cell class with a friction factor of its own: first + second x law.
class FrictionCell : public NODE_2D_FV {
 public:
  double get_node_friction_factor_default(double first, double second, int32_t law) override {
    return first + second * law;
  }
};

TEST(CellDefaults, TabulatedValueAtTheFrictionFactor) {
  // Column 1 the friction factor, column 2 the value; column 3 would answer otherwise.
  TABULAR_VALUES relation;
  relation.init_tabular_values();
  relation.allocate_tabular_values(3, 3);
  const double rows[3][3] = {{-2.0, 5.0, 100.0}, {0.0, 10.0, 200.0}, {2.0, 30.0, 300.0}};
  for (int32_t r = 1; r <= 3; ++r)
    for (int32_t c = 1; c <= 3; ++c) relation.values(r, c) = rows[r - 1][c - 1];
  relation.select_tabular_abscissa_column(3);
  NODE_2D_FV bare;
  FrictionCell own;
  EXPECT_EQ(bare.get_node_friction_factor_default(0.5, 0.25, 2), -1.0);
  struct Case {
    NODE_2D_FV* cell;
    bool active;
    double expected;
  };
  for (const Case& c : {Case{&bare, false, 0.0}, Case{&bare, true, 7.5}, Case{&own, true, 20.0},
                        Case{&own, false, 0.0}}) {
    c.cell->active = c.active;
    EXPECT_DOUBLE_EQ(c.cell->get_node_tabulated_value(0.5, 0.25, 2, relation), c.expected)
        << c.active << " " << c.expected;
    if (c.active) {
      EXPECT_EQ(relation.abscissa_column, 1);
    }
  }
}

}  // namespace nolt
