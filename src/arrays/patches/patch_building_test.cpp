#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_test_support.hpp"
#include "core/console/stop.hpp"

namespace nolt {
namespace {

using namespace patch_test;
const float nan_value = std::numeric_limits<float>::quiet_NaN();

std::string name_of(const NOLT_ARRAY& a, int32_t p) {
  std::string n = a.patches->members(p).name;
  return n.substr(0, n.find_last_not_of(' ') + 1);
}

enum Stencil { none, empty, four, eight };

FILTER_HEADER criterion(int32_t mode, float threshold, Stencil s) {
  FILTER_HEADER f;
  f.filter_code = mode;
  f.real_value = threshold;
  if (s == four) f.init_filter_4_neighbours();
  if (s == eight) f.init_filter_8_neighbours();
  if (s == empty) f.neighbours.allocate(2, 0);
  return f;
}

// ---- the region-growing modes of the real member ----------------------------------------------

TEST(PatchBuilding, RegionModesOfTheRealMember) {
  struct Case {
    const char* what;
    int32_t nbx, nby;
    std::vector<float> values;
    int32_t mode;
    float threshold;
    Stencil stencil;
    std::vector<int32_t> selected;  // empty: use_mask false
    Patches expected;
  };
  const std::vector<float> ones6(6, 1.0f);
  const Case cases[] = {
      {"breadth first over the patch's own list",
       3,
       2,
       ones6,
       1,
       0.0f,
       four,
       {},
       {{1, 2, 4, 3, 5, 6}}},
      {"corner contact, four neighbours", 2, 2, {1, 0, 0, 1}, 1, 0.5f, four, {}, {{1}, {4}}},
      {"corner contact, eight neighbours", 2, 2, {1, 0, 0, 1}, 1, 0.5f, eight, {}, {{1, 4}}},
      {"stencil without columns", 2, 1, {1, 1}, 1, 0.0f, empty, {}, {{1}, {2}}},
      {"mode 7 without columns", 2, 1, {1, 1}, 7, 0.0f, empty, {}, {}},
      {"threshold above every value", 3, 2, ones6, 1, 2.0f, eight, {}, {}},
      {"below that threshold", 3, 2, ones6, 2, 2.0f, four, {}, {{1, 2, 4, 3, 5, 6}}},
      {"mode 3 equal", 3, 1, {2, 1, 2}, 3, 2.0f, four, {}, {{1}, {3}}},
      {"mode 4 at least", 3, 1, {2, 1, 3}, 4, 2.0f, four, {}, {{1}, {3}}},
      {"mode 5 at most", 3, 1, {2, 1, 3}, 5, 2.0f, four, {}, {{1, 2}}},
      {"NaN differs in mode 6", 3, 1, {nan_value, nan_value, 0}, 6, 0.0f, four, {}, {{1, 2}}},
      {"NaN never passes mode 1", 3, 1, {nan_value, nan_value, 0}, 1, -1.0f, four, {}, {{3}}},
      {"NaN never passes mode 5", 3, 1, {nan_value, 1, 0}, 5, 5.0f, four, {}, {{2, 3}}},
      {"NaN never joins mode 7", 3, 1, {nan_value, nan_value, 0}, 7, 0.0f, four, {}, {}},
      {"each NaN alone in mode 15",
       3,
       1,
       {nan_value, nan_value, 0},
       15,
       0.0f,
       four,
       {},
       {{1}, {2}, {3}}},
      {"mode 7, all different", 2, 2, {1, 2, 3, 4}, 7, 0.0f, eight, {}, {}},
      {"mode 15, all different", 2, 2, {1, 2, 3, 4}, 15, 0.0f, eight, {}, {{1}, {2}, {3}, {4}}},
      {"mode 7 leaves an isolated value out", 3, 1, {5, 5, 7}, 7, 0.0f, four, {}, {{1, 2}}},
      {"mode 15 joins the seed's value",
       4,
       1,
       {5, 7, 5, 5},
       15,
       0.0f,
       four,
       {},
       {{1}, {2}, {3, 4}}},
      {"mode 14 without the mask", 3, 1, {0, 0, 0}, 14, 0.0f, four, {}, {}},
      {"mode 14 takes the unselected cells",
       4,
       1,
       {0, 0, 0, 0},
       14,
       0.0f,
       four,
       {1, 3},
       {{2}, {4}}},
      {"unselected cells take no part", 3, 1, {1, 1, 1}, 1, 0.0f, four, {1, 3}, {{1}, {3}}},
      {"mode 9 builds nothing", 2, 1, {1, 1}, 9, 0.0f, four, {}, {}},
      {"mode 0 builds nothing", 2, 1, {1, 1}, 0, 0.0f, four, {}, {}},
      {"mode 16 builds nothing", 2, 1, {1, 1}, 16, 0.0f, four, {}, {}},
      {"one 8-connected region of non-zero cells",
       4,
       3,
       {0, 1, 0, 0, 0, 0, 2, 0, 0, 3, 0, 0},
       6,
       0.0f,
       eight,
       {},
       {{2, 7, 10}}},
      {"two regions apart, even at corners",
       4,
       2,
       {1, 0, 0, 4, 1, 0, 0, 4},
       6,
       0.0f,
       eight,
       {},
       {{1, 5}, {4, 8}}},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = real(c.nbx, c.nby, c.values);
    // A list of earlier patches is always emptied first.
    a.allocate_patch_list();
    a.add_patch(1, 1);
    const bool use_mask = !c.selected.empty();
    if (use_mask) select_only(a, c.selected);
    FILTER_HEADER f = criterion(c.mode, c.threshold, c.stencil);
    a.build_patches(f, use_mask);
    EXPECT_EQ(cells_of(a), c.expected) << c.what;
    for (int32_t p = 1; p <= a.patches->count; ++p) {
      EXPECT_EQ(a.patches->members(p).row_length, c.nbx) << c.what;
    }
  }
}

// The region growing of the threshold modes and of mode 14 as its rules read, cell by cell:
// the seed scan j outer, the growth over the patch's own list, neighbour positions clamped onto
// the grid, a byte cleared when looked at (mode 14: a clear byte taken and set).
Patches grown_by_the_rules(const std::vector<float>& v, int32_t nbx, int32_t nby,
                           const std::vector<uint8_t>& selected, const FILTER_HEADER& f,
                           bool (*passes)(float, float)) {
  const bool unselected = f.filter_code == 14;
  std::vector<uint8_t> work = selected;
  const auto look = [&](int32_t k) {
    uint8_t& b = work[static_cast<size_t>(k - 1)];
    if (unselected) {
      if ((b & 1u) != 0) return false;
      b = 255;
      return true;
    }
    if ((b & 1u) == 0) return false;
    b = 0;
    return passes(v[static_cast<size_t>(k - 1)], f.real_value);
  };
  Patches out;
  for (int32_t k = 1; k <= nbx * nby; ++k) {
    if (!look(k)) continue;
    std::vector<int32_t> patch{k};
    for (size_t p = 0; p < patch.size(); ++p) {
      const int32_t ci = (patch[p] - 1) % nbx + 1, cj = (patch[p] - 1) / nbx + 1;
      for (int64_t q = 1; q <= f.neighbours.size(2); ++q) {
        const int32_t ni = std::clamp(ci + f.neighbours(1, q), 1, nbx);
        const int32_t nj = std::clamp(cj + f.neighbours(2, q), 1, nby);
        if (look((nj - 1) * nbx + ni)) patch.push_back((nj - 1) * nbx + ni);
      }
    }
    out.push_back(patch);
  }
  return out;
}

// The threshold modes and mode 14 on random fields and masks of several shapes (one row, one
// column, one cell, many one-cell patches, regions joined only at corners) with the unit
// stencils and with the eight neighbours in another order: the patches, their order and the
// order of their cells are those of the rules.
TEST(PatchBuilding, ThresholdRegionsFollowTheRulesCellByCell) {
  struct Mode {
    int32_t code;
    float threshold;
    bool (*passes)(float, float);
  };
  const Mode modes[] = {
      {1, 0.6f, [](float w, float t) { return w > t; }},
      {2, 0.3f, [](float w, float t) { return w < t; }},
      {3, 0.5f, [](float w, float t) { return w == t; }},
      {4, 0.5f, [](float w, float t) { return w >= t; }},
      {5, 0.45f, [](float w, float t) { return w <= t; }},
      {6, 0.5f, [](float w, float t) { return w != t; }},
      {14, 0.0f, nullptr},
  };
  struct Shape {
    int32_t nbx, nby;
    int32_t levels;  // values k / levels, k from 0 to levels - 1: few levels give equal values
  };
  const Shape shapes[] = {{1, 1, 2}, {7, 1, 2}, {1, 9, 3}, {2, 2, 2}, {13, 11, 10}, {40, 31, 4}};
  std::mt19937 random(47);
  for (const Shape& sh : shapes) {
    const int32_t cells = sh.nbx * sh.nby;
    std::uniform_int_distribution<int32_t> level(0, sh.levels - 1);
    std::uniform_int_distribution<int32_t> coin(0, 3);
    std::vector<float> v(static_cast<size_t>(cells));
    for (float& x : v) x = static_cast<float>(level(random)) / static_cast<float>(sh.levels);
    if (cells > 4) v[static_cast<size_t>(cells / 2)] = nan_value;
    std::vector<int32_t> listed;
    for (int32_t k = 1; k <= cells; ++k) {
      if (coin(random) != 0) listed.push_back(k);
    }
    for (const Mode& m : modes) {
      for (int stencil = 0; stencil < 3; ++stencil) {
        for (bool use_mask : {false, true}) {
          if (m.code == 14 && !use_mask) continue;
          FILTER_HEADER f = criterion(m.code, m.threshold, stencil == 0 ? four : eight);
          if (stencil == 2) {
            // The diagonals first: not the initialiser's order.
            for (int32_t q = 1; q <= 4; ++q) {
              std::swap(f.neighbours(1, q), f.neighbours(1, q + 4));
              std::swap(f.neighbours(2, q), f.neighbours(2, q + 4));
            }
          }
          NOLT_REAL_2D a = real(sh.nbx, sh.nby, v);
          std::vector<uint8_t> selected(static_cast<size_t>(cells), use_mask ? 0 : 255);
          if (use_mask) {
            select_only(a, listed);
            for (int32_t k : listed) selected[static_cast<size_t>(k - 1)] = mask_true;
          }
          a.build_patches_real_2d(f, use_mask);
          const Patches want = grown_by_the_rules(v, sh.nbx, sh.nby, selected, f, m.passes);
          EXPECT_EQ(cells_of(a), want) << "mode " << m.code << ", " << sh.nbx << " x " << sh.nby
                                       << ", stencil " << stencil << ", mask " << use_mask;
          if (!want.empty()) {
            EXPECT_EQ(a.current_patch, static_cast<int32_t>(want.size()));
          }
        }
      }
    }
  }
}

// Large and small patches one after another, in every order of sizes: each patch's cells are
// those of the rules, and its storage holds them without more than a grown list would keep.
TEST(PatchBuilding, LargeAndSmallPatchesInTurnKeepTheirCells) {
  struct Band {
    int32_t first, last;  // columns of the band of passing cells, over every row
  };
  struct Layout {
    int32_t nbx, nby;
    std::vector<Band> bands;
  };
  const Layout layouts[] = {
      {30, 20, {{1, 16}, {20, 20}, {22, 24}, {30, 30}}},  // largest first, then smaller
      {30, 20, {{1, 2}, {4, 30}}},                        // small first, then the largest
      {30, 20, {{1, 30}}},                                // every cell
      {30, 20, {{2, 2}, {4, 4}, {6, 6}, {8, 29}}},
      {1, 40, {{1, 1}}},
  };
  for (const Layout& l : layouts) {
    std::vector<float> v(static_cast<size_t>(l.nbx * l.nby), 0.0f);
    for (const Band& b : l.bands) {
      for (int32_t j = 1; j <= l.nby; ++j) {
        for (int32_t i = b.first; i <= b.last; ++i)
          v[static_cast<size_t>((j - 1) * l.nbx + i - 1)] = 1.0f;
      }
    }
    // A one-cell patch in the first row between the first two bands, where the gap allows.
    if (l.bands.size() > 1 && l.bands[0].last + 3 < l.bands[1].first) {
      v[static_cast<size_t>(l.bands[0].last + 1)] = 1.0f;
    }
    for (Stencil s : {four, eight}) {
      FILTER_HEADER f = criterion(1, 0.5f, s);
      NOLT_REAL_2D a = real(l.nbx, l.nby, v);
      a.build_patches_real_2d(f, false);
      const std::vector<uint8_t> every(v.size(), 255);
      EXPECT_EQ(cells_of(a), grown_by_the_rules(v, l.nbx, l.nby, every, f,
                                                [](float w, float t) { return w > t; }))
          << l.nbx << " x " << l.nby << ", " << l.bands.size() << " bands";
      for (int32_t p = 1; p <= a.patches->count; ++p) {
        const DYNAMIC_LIST_OF_INTEGER& m = a.patches->members(p);
        EXPECT_LE(m.count, m.values.size()) << p;
        EXPECT_LE(m.capacity, m.values.size()) << p;
        EXPECT_LE(m.capacity, m.count + std::max({m.increment, 8, m.count / 2})) << p;
      }
    }
  }
}

TEST(PatchBuilding, SeedsGrowThroughFaceNeighboursAndReplaceTheStencil) {
  NOLT_REAL_2D a = real(5, 1, {1, 5, 1, 1, 0});
  FILTER_HEADER f = criterion(11, 2.0f, eight);
  f.start_cells.allocate(2, 5);
  const int32_t seeds[5][2] = {{1, 1}, {2, 1}, {9, 9}, {3, 1}, {4, 1}};
  for (int s = 0; s < 5; ++s) {
    f.start_cells(1, s + 1) = seeds[s][0];
    f.start_cells(2, s + 1) = seeds[s][1];
  }
  a.build_patches(f, false);
  // Seed 2 lies above the threshold, seed 3 off the grid, seed 5 in the region of seed 4.
  EXPECT_EQ(cells_of(a), (Patches{{1}, {3, 4, 5}}));
  EXPECT_EQ(f.nb_neighbours, 4);
  EXPECT_EQ(f.neighbours.size(2), 4);

  FILTER_HEADER without = criterion(11, 2.0f, eight);
  a.build_patches(without, false);
  EXPECT_EQ(cells_of(a), Patches{});
  EXPECT_EQ(without.neighbours.size(2), 4);
}

// ---- value classes
// --------------------------------------------------------------------------------

TEST(PatchBuilding, ValueClassesOfTheRealMember) {
  std::vector<float> zero_to_ten;
  for (int v = 0; v <= 10; ++v) zero_to_ten.push_back(static_cast<float>(v));
  std::vector<float> hundred;
  for (int v = 100; v <= 110; ++v) hundred.push_back(static_cast<float>(v));
  struct Case {
    const char* what;
    std::vector<float> values;
    int32_t mode;
    float width;
    int32_t classes;
    Patches expected;
    std::vector<std::string> names;  // of the first patches
  };
  const Case cases[] = {
      {"width 2.5: the top value alone in the last class",
       zero_to_ten,
       13,
       2.5f,
       0,
       {{1, 2, 3}, {4, 5}, {6, 7, 8}, {9, 10}, {11}},
       {"0.000E+00<=x< 2.500E+00", "2.500E+00<=x< 5.000E+00", "5.000E+00<=x< 7.500E+00",
        "7.500E+00<=x< 1.000E+01", "1.000E+01<=x< 1.250E+01"}},
      {"mode 10 is mode 13",
       zero_to_ten,
       10,
       2.5f,
       0,
       {{1, 2, 3}, {4, 5}, {6, 7, 8}, {9, 10}, {11}},
       {}},
      {"four classes: the top value brought back into the last",
       zero_to_ten,
       13,
       0.0f,
       4,
       {{1, 2, 3}, {4, 5}, {6, 7, 8}, {9, 10, 11}},
       {}},
      {"bounds are counted from the minimum",
       hundred,
       13,
       5.0f,
       0,
       {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11}},
       {"0.000E+00<=x< 5.000E+00", "5.000E+00<=x< 1.000E+01", "1.000E+01<=x< 1.500E+01"}},
      {"a class without values stays, empty and named",
       {1, 3, 1},
       13,
       1.0f,
       0,
       {{1, 3}, {}, {2}},
       {"0.000E+00<=x< 1.000E+00", "1.000E+00<=x< 2.000E+00"}},
      {"equal values: one class", {4, 4, 4}, 13, 1.0f, 0, {{1, 2, 3}}, {}},
      {"NaN changes no extreme and joins no class", {1, nan_value, 2}, 13, 1.0f, 0, {{1}, {3}}, {}},
      {"a width of 0 forms no class", {1, 2, 3}, 13, 0.0f, 0, {}, {}},
      {"a negative class count forms no class", {1, 2, 3}, 13, 0.0f, -2, {}, {}},
      {"equal values in 2 classes: no width, no cell placed", {4, 4}, 13, 0.0f, 2, {{}, {}}, {}},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = real(static_cast<int32_t>(c.values.size()), 1, c.values);
    FILTER_HEADER f = criterion(c.mode, c.width, none);
    f.nb_classes = c.classes;
    a.build_patches(f, false);
    EXPECT_EQ(cells_of(a), c.expected) << c.what;
    for (size_t p = 0; p < c.names.size(); ++p) {
      EXPECT_EQ(name_of(a, static_cast<int32_t>(p + 1)), c.names[p]) << c.what;
    }
    if (!c.expected.empty()) {
      EXPECT_EQ(a.patches->members(1).name.size(), 50u) << c.what;
      EXPECT_EQ(a.patches->members(1).increment, static_cast<int32_t>(c.values.size()) / 10);
    }
  }
}

TEST(PatchBuilding, ConnectedClassesOfMode12) {
  // Checkerboard of two unit classes.
  NOLT_REAL_2D board = real(2, 2, {1, 2, 2, 1});
  FILTER_HEADER f4 = criterion(12, 1.0f, four);
  board.build_patches(f4, false);
  EXPECT_EQ(cells_of(board), (Patches{{1}, {2}, {3}, {4}}));
  FILTER_HEADER f8 = criterion(12, 1.0f, eight);
  board.build_patches(f8, false);
  EXPECT_EQ(cells_of(board), (Patches{{1, 4}, {2, 3}}));
  EXPECT_EQ(name_of(board, 1), "0.000E+00<=x< 1.000E+00");
  EXPECT_EQ(name_of(board, 2), "1.000E+00<=x< 2.000E+00");
  // Two regions of one class: two patches of one name.
  NOLT_REAL_2D apart = real(3, 1, {1, 2, 1});
  FILTER_HEADER f = criterion(12, 1.0f, four);
  apart.build_patches(f, false);
  EXPECT_EQ(cells_of(apart), (Patches{{1}, {2}, {3}}));
  EXPECT_EQ(name_of(apart, 1), name_of(apart, 3));
  // Unselected cells count neither in the extremes nor in a patch.
  NOLT_REAL_2D masked = real(4, 1, {-50, 1, 1.5f, 2});
  select_only(masked, {2, 3, 4});
  FILTER_HEADER g = criterion(12, 1.0f, four);
  masked.build_patches(g, true);
  EXPECT_EQ(cells_of(masked), (Patches{{2, 3}, {4}}));
  // Every available cell opens or joins a patch, also below the first class: with origin 2
  // and width 1 the values 0, 0.5, 1, 2, 3 take the classes -1, 0, 0, 1, 2.
  NOLT_REAL_2D below = real(5, 1, {0, 0.5f, 1, 2, 3});
  FILTER_HEADER o = criterion(12, 1.0f, four);
  o.class_offset = 2.0f;
  below.build_patches(o, false);
  EXPECT_EQ(cells_of(below), (Patches{{1}, {2, 3}, {4}, {5}}));
  EXPECT_EQ(name_of(below, 1), "0.000E+00<=x< 1.000E+00");
  EXPECT_EQ(name_of(below, 2), "1.000E+00<=x< 2.000E+00");
  EXPECT_EQ(name_of(below, 4), "3.000E+00<=x< 4.000E+00");
  // Values that are not a number share one class: neighbouring ones form one patch.
  NOLT_REAL_2D holes = real(4, 1, {nan_value, nan_value, 1, nan_value});
  FILTER_HEADER h = criterion(12, 1.0f, four);
  holes.build_patches(h, false);
  EXPECT_EQ(cells_of(holes), (Patches{{1, 2}, {3}, {4}}));
}

// ---- drainage
// ---------------------------------------------------------------------------------------

TEST(PatchBuilding, DrainageAreasOfTheRealMember) {
  struct Case {
    const char* what;
    int32_t nbx, nby;
    std::vector<float> values;
    Stencil stencil;
    std::vector<int32_t> selected;
    Patches expected;
  };
  const Case cases[] = {
      {"flat: every cell a pit",
       3,
       2,
       std::vector<float>(6, 1.0f),
       eight,
       {},
       {{1}, {2}, {3}, {4}, {5}, {6}}},
      {"one valley, gathered level by level",
       3,
       3,
       {4, 3, 4, 3, 1, 3, 4, 3, 4},
       eight,
       {},
       {{5, 6, 4, 8, 2, 9, 3, 7, 1}}},
      {"the face neighbour wins an equal drop", 2, 2, {5, 4, 9, 4}, eight, {}, {{2, 1}, {4, 3}}},
      {"a tie keeps the earlier column", 3, 1, {4, 5, 4}, four, {}, {{1, 2}, {3}}},
      {"a NaN cell is a pit nothing drains into", 3, 1, {nan_value, 5, 4}, four, {}, {{1}, {3, 2}}},
      {"a lower unselected neighbour is no target", 3, 1, {0, 5, 6}, four, {2, 3}, {{2, 3}}},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a = real(c.nbx, c.nby, c.values);
    const bool use_mask = !c.selected.empty();
    if (use_mask) select_only(a, c.selected);
    FILTER_HEADER f = criterion(8, 0.0f, c.stencil);
    const Array2<int32_t> offsets = f.neighbours;
    a.build_patches(f, use_mask);
    EXPECT_EQ(cells_of(a), c.expected) << c.what;
    EXPECT_EQ(std::vector<int32_t>(f.neighbours.begin(), f.neighbours.end()),
              std::vector<int32_t>(offsets.begin(), offsets.end()))
        << c.what;
  }
  // Slopes count in cells: cells of 10 x 1 metres drain as square ones.
  NOLT_REAL_2D wide = real(3, 3, {4, 3, 4, 3, 1, 3, 4, 3, 4}, 10.0, 1.0);
  FILTER_HEADER f = criterion(8, 0.0f, eight);
  wide.build_patches(f, false);
  EXPECT_EQ(cells_of(wide), (Patches{{5, 6, 4, 8, 2, 9, 3, 7, 1}}));
}

// On random terrains every cell lies in the patch of the pit its chain of steepest descents
// ends at, each patch lists its pit first, and every cell joins after the cell it drains to.
TEST(PatchBuilding, DrainageAreasFollowTheSteepestDescent) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> level(0, 6);  // few levels: plateaus and ties
  for (int trial = 0; trial < 30; ++trial) {
    const int32_t nbx = 7 + trial % 5, nby = 5 + trial % 3;
    std::vector<float> v(static_cast<size_t>(nbx * nby));
    for (float& x : v) x = static_cast<float>(level(rng));
    NOLT_REAL_2D a = real(nbx, nby, v);
    FILTER_HEADER f = criterion(8, 0.0f, trial % 2 ? eight : four);
    a.build_patches(f, false);
    // The descent of each cell, worked out here over the in-grid neighbours.
    const int n = trial % 2 ? 8 : 4;
    const int di[8] = {-1, 1, 0, 0, -1, -1, 1, 1}, dj[8] = {0, 0, -1, 1, -1, 1, -1, 1};
    std::vector<int32_t> down(v.size(), 0);
    for (int32_t j = 1; j <= nby; ++j) {
      for (int32_t i = 1; i <= nbx; ++i) {
        float best = 0.0f;
        for (int k = 0; k < n; ++k) {
          const int32_t ni = std::clamp(i + di[k], 1, nbx), nj = std::clamp(j + dj[k], 1, nby);
          const float s = (v[(j - 1) * nbx + i - 1] - v[(nj - 1) * nbx + ni - 1]) /
                          std::sqrt(static_cast<float>(di[k] * di[k] + dj[k] * dj[k]));
          if (s > best) {
            best = s;
            down[(j - 1) * nbx + i - 1] = (nj - 1) * nbx + ni;
          }
        }
      }
    }
    std::vector<int32_t> patch_of(v.size(), 0), position(v.size(), 0);
    const Patches p = cells_of(a);
    for (size_t q = 0; q < p.size(); ++q) {
      ASSERT_FALSE(p[q].empty());
      EXPECT_EQ(down[p[q][0] - 1], 0);  // the pit first
      for (size_t l = 0; l < p[q].size(); ++l) {
        ASSERT_EQ(patch_of[p[q][l] - 1], 0) << "a cell in two patches";
        patch_of[p[q][l] - 1] = static_cast<int32_t>(q + 1);
        position[p[q][l] - 1] = static_cast<int32_t>(l);
      }
    }
    for (size_t c = 0; c < v.size(); ++c) {
      ASSERT_NE(patch_of[c], 0) << "cell " << c + 1 << " in no patch";
      int32_t pit = static_cast<int32_t>(c + 1);
      while (down[pit - 1] != 0) pit = down[pit - 1];
      EXPECT_EQ(patch_of[c], patch_of[pit - 1]);
      if (down[c] != 0) {
        EXPECT_GT(position[c], position[down[c] - 1]);
      }
    }
  }
}

// ---- the other members
// ----------------------------------------------------------------------------

TEST(PatchBuilding, IntegerClassesOfMode13) {
  struct Case {
    const char* what;
    std::vector<int32_t> values;
    int32_t width, origin;
    std::vector<int32_t> selected;
    Patches expected;
  };
  const Case cases[] = {
      {"zones 1 to N, 0 outside", {0, 1, 2, 1, 0, 2}, 1, 1, {}, {{2, 4}, {3, 6}}},
      {"without 0 the smallest index is left out", {1, 2, 3, 2}, 1, 1, {}, {{2, 4}, {3}}},
      {"a missing index keeps its empty patch", {0, 1, 3}, 1, 1, {}, {{2}, {}, {3}}},
      {"far apart, one class", {5, 0, 0, 0, 5}, 1, 1, {}, {{}, {}, {}, {}, {1, 5}}},
      {"one value only: no patch", {4, 4, 4}, 1, 1, {}, {}},
      {"width 3", {0, 1, 2, 3, 4, 5, 6, 7}, 3, 1, {}, {{2, 3, 4}, {5, 6, 7}, {8}}},
      {"origin 0 places every cell", {2, 3, 2}, 1, 0, {}, {{1, 3}, {2}}},
      {"origin 2: the classes below it stay empty", {0, 1, 2, 3, 3}, 1, 2, {}, {{}, {4, 5}}},
      {"origin beyond the range: one empty class", {0, 1}, 3, 2, {}, {{}}},
      {"unselected cells neither count nor join", {-9, 1, 2, 3}, 1, 1, {2, 3, 4}, {{3}, {4}}},
      {"a width below 1 forms no patch", {1, 2, 3}, 0, 1, {}, {}},
      {"the whole 32-bit range: too many classes", {INT32_MIN, INT32_MAX}, 1, 0, {}, {}},
  };
  for (const Case& c : cases) {
    auto a = grid<NOLT_INTEGER_2D>(static_cast<int32_t>(c.values.size()), 1, c.values);
    const bool use_mask = !c.selected.empty();
    if (use_mask) select_only(a, c.selected);
    FILTER_HEADER f;
    f.filter_code = 13;
    f.int_value = c.width;
    f.nb_classes = c.origin;
    a.build_patches(f, use_mask);
    EXPECT_EQ(cells_of(a), c.expected) << c.what;
  }
}

TEST(PatchBuilding, UphillRegionsOfTheOtherMembers) {
  const std::vector<int32_t> bowl = {5, 5, 5, 5, 5, 5, 1, 2, 3, 5, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5};
  auto i4 = grid<NOLT_INTEGER_2D>(5, 4, bowl);
  FILTER_HEADER f = criterion(8, 0.0f, four);
  i4.build_patches(f, false);
  // The strict minimum (2, 2) opens; cells join strictly uphill of the cell being expanded,
  // edge cells included, equal values never.
  EXPECT_EQ(cells_of(i4), (Patches{{7, 6, 8, 2, 12, 9, 3, 13, 11, 17, 10, 4, 14, 18, 15, 19}}));
  // A plateau of equal lowest cells opens nothing; without columns every cell opens.
  auto plateau = grid<NOLT_INTEGER8_2D>(4, 1, std::vector<int64_t>{5, 1, 1, 5});
  plateau.build_patches(f, false);
  EXPECT_EQ(cells_of(plateau), Patches{});
  FILTER_HEADER no_columns = criterion(8, 0.0f, empty);
  plateau.build_patches(no_columns, false);
  EXPECT_EQ(cells_of(plateau), (Patches{{1}, {2}, {3}, {4}}));
  // A NaN neither opens nor joins.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto d = grid<NOLT_DOUBLE_2D>(3, 3, std::vector<double>{9, 9, nan, 9, 1, 9, 9, 9, 9});
  d.build_patches(f, false);
  EXPECT_EQ(cells_of(d), (Patches{{5, 4, 6, 2, 8}}));
  auto centre = grid<NOLT_DOUBLE_2D>(3, 3, std::vector<double>{9, 9, 9, 9, nan, 9, 9, 9, 9});
  centre.build_patches(f, false);
  EXPECT_EQ(cells_of(centre), Patches{});
}

TEST(PatchBuilding, MembersKeepOrEmptyTheirListsAsTheirTypeSays) {
  FILTER_HEADER f = criterion(1, 0.0f, four);
  f.double_value = 0.0;
  // The 64-bit real member appends, and creates a list that was never made.
  auto d = grid<NOLT_DOUBLE_2D>(2, 1, std::vector<double>{1, 1});
  d.build_patches(f, false);
  d.build_patches(f, false);
  EXPECT_EQ(cells_of(d), (Patches{{1, 2}, {1, 2}}));
  FILTER_HEADER nine = criterion(9, 0.0f, four);
  d.build_patches(nine, false);
  EXPECT_EQ(cells_of(d).size(), 2u);
  // Modes the integer members lack leave an empty list.
  for (int32_t mode : {9, 10, 11, 12, 14, 15}) {
    auto i8 = grid<NOLT_INTEGER8_2D>(2, 1, std::vector<int64_t>{1, 1});
    auto i4 = grid<NOLT_INTEGER_2D>(2, 1, std::vector<int32_t>{1, 1});
    for (NOLT_ARRAY* a : {static_cast<NOLT_ARRAY*>(&i8), static_cast<NOLT_ARRAY*>(&i4)}) {
      a->allocate_patch_list();
      a->add_patch(1, 1);
      FILTER_HEADER m = criterion(mode, 0.0f, four);
      a->build_patches(m, false);
      EXPECT_EQ(cells_of(*a), Patches{}) << mode;
    }
  }
  // Each integer member compares exactly with its own threshold field.
  auto big = grid<NOLT_INTEGER8_2D>(3, 1, std::vector<int64_t>{(1LL << 40) + 1, 1LL << 40, 2});
  FILTER_HEADER exact = criterion(1, 0.0f, four);
  exact.int8_value = 1LL << 40;
  big.build_patches(exact, false);
  EXPECT_EQ(cells_of(big), (Patches{{1}}));
  // Logical and 3D arrays leave their list as it was.
  NOLT_LOGICAL4_2D l = grid<NOLT_LOGICAL4_2D>(2, 1, std::vector<int32_t>{-1, -1});
  l.allocate_patch_list();
  l.add_patch(2, 1);
  l.build_patches(f, true);
  EXPECT_EQ(cells_of(l), (Patches{{2}}));
  NOLT_REAL_3D cube;
  cube.init_header_values(7, 2, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0, 1);
  cube.build_patches(f, false);
  EXPECT_FALSE(cube.patches);
}

TEST(PatchBuilding, RepeatedCallsAndTakenOverLists) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> level(0, 3);
  std::vector<float> v(200);
  for (float& x : v) x = static_cast<float>(level(rng));
  NOLT_REAL_2D a = real(20, 10, v);
  for (int32_t mode : {1, 6, 7, 8, 12, 13, 15}) {
    FILTER_HEADER f = criterion(mode, 1.0f, eight);
    a.build_patches(f, false);
    const Patches first = cells_of(a);
    a.build_patches(f, false);
    EXPECT_EQ(cells_of(a), first) << mode;
  }
  // A taken-over list keeps its cells, names and row lengths; the array makes a new one.
  FILTER_HEADER classes = criterion(13, 1.0f, none);
  a.build_patches(classes, false);
  std::unique_ptr<DYNAMIC_SET_OF_INTEGERS> taken = std::move(a.patches);
  FILTER_HEADER one = criterion(2, 100.0f, four);
  a.build_patches(one, false);
  ASSERT_TRUE(a.patches);
  EXPECT_EQ(a.patches->count, 1);
  ASSERT_EQ(taken->count, 4);
  EXPECT_EQ(taken->members(1).name.substr(0, 23), "0.000E+00<=x< 1.000E+00");
  EXPECT_EQ(taken->members(4).row_length, 20);
  int32_t cells = 0;
  for (int32_t p = 1; p <= 4; ++p) cells += taken->members(p).count;
  EXPECT_EQ(cells, 200);
}

TEST(PatchBuilding, CapacityHintIsEachPatchsIncrement) {
  for (const auto& [n, hint] : {std::pair{50, 25}, std::pair{20, 10}}) {
    NOLT_REAL_2D a;
    a.init_header_values(1, n, n, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    a.allocate();
    FILTER_HEADER f = criterion(6, 1.0f, four);  // the only cell that differs from 1
    a.build_patches(f, false);
    ASSERT_EQ(a.patches->count, 1);
    EXPECT_EQ(a.patches->members(1).increment, hint) << n;
    // Storage grows with the content, not by the whole increment at once, and past the
    // increment by at most half the content.
    const DYNAMIC_LIST_OF_INTEGER& p = a.patches->members(1);
    EXPECT_LE(p.capacity, p.count + std::max({p.increment, 8, p.count / 2})) << n;
  }
  // A one-cell patch of a 4000 x 4000 grid: its increment is 160000 cells, its storage 8.
  NOLT_REAL_2D large;
  large.init_header_values(1, 4000, 4000, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  large.allocate();
  large.values(3, 7) = 1.0f;
  FILTER_HEADER f = criterion(1, 0.5f, four);
  large.build_patches(f, false);
  ASSERT_EQ(large.patches->count, 1);
  EXPECT_EQ(large.patches->members(1).increment, 160000);
  EXPECT_LE(large.patches->members(1).capacity, 8);
}

// ---- multi-block arrays
// -----------------------------------------------------------------------------

TEST(PatchBuilding, MultiBlockArraysPatchEachBlock) {
  NOLT_REAL_MB_2D none_yet;
  FILTER_HEADER f = criterion(1, 0.0f, four);
  none_yet.build_patches(f, false);
  EXPECT_FALSE(none_yet.patches);

  // Two adjacent blocks with a run of passing cells across their common edge.
  NOLT_REAL_MB_2D mb;
  mb.init_header_values(3, 1, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 2);
  mb.allocate_blocks();
  for (int32_t b = 1; b <= 2; ++b) {
    mb.real_blocks(b).init_header_values(1, 3, 1, 1.0, 1.0, 3.0 * (b - 1), 0.0, 0.0, 0.0);
    mb.real_blocks(b).allocate();
  }
  mb.real_blocks(1).values(2, 1) = mb.real_blocks(1).values(3, 1) = 1.0f;
  mb.real_blocks(2).values(1, 1) = mb.real_blocks(2).values(2, 1) = 1.0f;
  mb.build_patches(f, false);
  EXPECT_FALSE(mb.patches);
  EXPECT_EQ(cells_of(mb.real_blocks(1)), (Patches{{2, 3}}));
  EXPECT_EQ(cells_of(mb.real_blocks(2)), (Patches{{1, 2}}));
  FILTER_HEADER nine = criterion(9, 0.0f, four);
  mb.build_patches(nine, false);
  EXPECT_EQ(cells_of(mb.real_blocks(1)), Patches{});
  EXPECT_EQ(cells_of(mb.real_blocks(2)), Patches{});

  // Integer blocks, the block map's type among them, use the integer member.
  NOLT_INTEGER_MNAP_2D map;
  map.init_header_values(9, 1, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 2);
  map.allocate_blocks();
  for (int32_t b = 1; b <= 2; ++b) {
    map.integer_blocks(b).init_header_values(6, 3, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    map.integer_blocks(b).allocate();
    map.integer_blocks(b).values(b, 1) = 1;
  }
  FILTER_HEADER zones;
  zones.filter_code = 13;
  zones.int_value = 1;
  zones.nb_classes = 1;
  map.build_patches(zones, false);
  EXPECT_EQ(cells_of(map.integer_blocks(1)), (Patches{{1}}));
  EXPECT_EQ(cells_of(map.integer_blocks(2)), (Patches{{2}}));
}

TEST(PatchBuilding, GridsBeyond32BitCellNumbersStop) {
  NOLT_REAL_2D a;
  a.init_header_values(1, 65536, 65536, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  FILTER_HEADER f = criterion(1, 0.0f, four);
  EXPECT_THROW(a.build_patches(f, false), ProcessStop);
}

}  // namespace
}  // namespace nolt
