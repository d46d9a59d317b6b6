#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "core/variant/library_variant.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

template <class A>
void shape(A& a, int32_t nx, int32_t ny = 1) {
  HEADER_NOLT_ARRAY h = test::grid_header(nx, ny, 1.0, 1.0, 0.0, 0.0);
  h.nbz = a.nbz;  // layers as set on the array beforehand
  a.init_from_header(h);
}

std::vector<bool> flags(const NOLT_ARRAY& a) {
  std::vector<bool> f;
  for (uint8_t b : a.mask) f.push_back(mask_flag(b));
  return f;
}

FILTER_HEADER real_condition(int32_t code, float s) {
  FILTER_HEADER f;
  f.filter_code = code;
  f.real_value = s;
  return f;
}

class Selection : public ::testing::Test {
 protected:
  void SetUp() override { set_library_variant(LibraryVariant::nolt_tools); }
  void TearDown() override { set_library_variant(LibraryVariant::unset); }
};

TEST_F(Selection, RealComparisonsWithNaNAndSignedZero) {
  struct Case {
    std::vector<float> values;
    int32_t code;
    float s;
    std::vector<bool> expected;
  };
  const Case cases[] = {
      {{1, 5, nan}, 6, 5, {true, false, true}},      {{1, 5, nan}, 1, 5, {false, false, false}},
      {{1, 5, nan}, 5, 5, {true, true, false}},      {{1, 5, nan}, 2, 5, {true, false, false}},
      {{1, 5, nan}, 4, 5, {false, true, false}},     {{1, 5, nan}, 3, 5, {false, true, false}},
      {{1, 5, nan}, 3, nan, {false, false, false}},  {{1, 5, nan}, 6, nan, {true, true, true}},
      {{-0.0f, 0.0f, 1}, 3, 0, {true, true, false}},
  };
  for (const Case& c : cases) {
    NOLT_REAL_2D a;
    shape(a, 3);
    for (int32_t i = 1; i <= 3; ++i) a.values(i, 1) = c.values[i - 1];
    std::vector<uint32_t> bits;
    for (float v : a.values) bits.push_back(std::bit_cast<uint32_t>(v));
    a.select_cells_by_condition(real_condition(c.code, c.s));
    EXPECT_EQ(flags(a), c.expected) << "code " << c.code << " s " << c.s;
    std::vector<uint32_t> after;
    for (float v : a.values) after.push_back(std::bit_cast<uint32_t>(v));
    EXPECT_EQ(after, bits);  // values untouched, bit for bit
  }
}

// Cells with data under a no-data value that is no number are the same cells as under a
// numeric one, in replace and in restrict mode; a numeric no-data value keeps the plain
// comparison, NaN cells included.
TEST_F(Selection, NaNNoDataCellsAreDeselectedLikeANumericOne) {
  const float x = -9999.0f;
  const std::vector<float> with_marker = {1, x, 0, x, -0.0f, 7, x, 3};
  const std::vector<bool> before = {true, true, false, true, true, false, true, true};
  const auto select = [&](float nodata, bool restrict_mode) {
    NOLT_REAL_2D a;
    shape(a, 4, 2);
    for (size_t c = 0; c < with_marker.size(); ++c)
      a.values.data()[c] = with_marker[c] == x ? nodata : with_marker[c];
    if (restrict_mode) {
      a.reset_mask();
      for (size_t c = 0; c < before.size(); ++c)
        a.mask.data()[c] = before[c] ? mask_true : mask_false;
    }
    a.select_cells_by_condition(real_condition(6, nodata), restrict_mode);
    deselect_nan_nodata_cells(a, nodata);
    return flags(a);
  };
  for (const bool restrict_mode : {false, true}) {
    const std::vector<bool> numeric = select(x, restrict_mode);
    EXPECT_EQ(numeric,
              restrict_mode
                  ? (std::vector<bool>{true, false, false, false, true, false, false, true})
                  : (std::vector<bool>{true, false, true, false, true, true, false, true}));
    EXPECT_EQ(select(nan, restrict_mode), numeric) << restrict_mode;
  }
  // A NaN cell under a numeric no-data value differs from it and stays selected.
  NOLT_REAL_2D a;
  shape(a, 3);
  a.values(1, 1) = 1;
  a.values(2, 1) = nan;
  a.values(3, 1) = x;
  a.select_cells_by_condition(real_condition(6, x));
  deselect_nan_nodata_cells(a, x);
  EXPECT_EQ(flags(a), (std::vector<bool>{true, true, false}));
}

TEST_F(Selection, ReplaceOverwritesAndRestrictIntersects) {
  NOLT_REAL_2D a;
  shape(a, 3);
  a.values(1, 1) = 10;  // satisfies > 5
  a.values(2, 1) = 1;   // fails
  a.values(3, 1) = 10;  // satisfies
  a.reset_mask();
  a.mask(2, 1, 1) = mask_true;
  a.select_cells_by_condition(real_condition(1, 5));
  EXPECT_EQ(flags(a), (std::vector<bool>{true, false, true}));
  a.mask(3, 1, 1) = mask_false;  // flags true, false, false before the restriction
  a.mask(2, 1, 1) = mask_true;
  a.select_cells_by_condition(real_condition(1, 5), true);
  EXPECT_EQ(flags(a), (std::vector<bool>{true, false, false}));
  // Codes outside 1..6 change no flag in either mode.
  for (int32_t code : {0, 7}) {
    for (bool keep : {false, true}) {
      a.select_cells_by_condition(real_condition(code, 5), keep);
      EXPECT_EQ(flags(a), (std::vector<bool>{true, false, false}));
    }
  }
  NOLT_REAL_2D fresh;
  shape(fresh, 2);
  fresh.select_cells_by_condition(real_condition(7, 0));
  EXPECT_EQ(flags(fresh), (std::vector<bool>{false, false}));
}

TEST_F(Selection, RestrictWithoutMaskByElementType) {
  // The real member starts from every cell selected; the others from none, without comparing.
  NOLT_REAL_2D real;
  shape(real, 2);
  real.values(1, 1) = 3;
  real.select_cells_by_condition(real_condition(4, 1), true);
  EXPECT_EQ(flags(real), (std::vector<bool>{true, false}));

  FILTER_HEADER any;
  any.filter_code = 6;  // every operand 0: all cells below would pass
  any.int_value = 99;
  any.double_value = 99;
  any.int8_value = 99;
  any.real_value = 99;
  NOLT_DOUBLE_2D d;
  NOLT_INTEGER_2D i4;
  NOLT_INTEGER8_2D i8;
  NOLT_LOGICAL4_2D l4;
  NOLT_REAL_3D r3;
  std::vector<NOLT_ARRAY*> others{&d, &i4, &i8, &l4, &r3};
  shape(d, 2);
  shape(i4, 2);
  shape(i8, 2);
  shape(l4, 2);
  r3.nbz = 1;
  shape(r3, 2);
  for (NOLT_ARRAY* a : others) {
    a->select_cells_by_condition(any, true);
    EXPECT_EQ(flags(*a), (std::vector<bool>{false, false})) << a->storage_type;
    a->release();
    a->init_from_header(a->get_header());
    a->select_cells_by_condition(any, false);  // replace mode compares
    EXPECT_EQ(flags(*a), (std::vector<bool>{true, true})) << a->storage_type;
  }
}

TEST_F(Selection, HydrologyLibraryStartsFromEveryCellSelected) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  FILTER_HEADER f;
  f.filter_code = 1;
  f.double_value = 0.5;
  NOLT_DOUBLE_2D d;
  shape(d, 2);
  d.values(1, 1) = 1.0;
  d.select_cells_by_condition(f, true);
  EXPECT_EQ(flags(d), (std::vector<bool>{true, false}));
  NOLT_DOUBLE_2D e;
  shape(e, 2);
  f.filter_code = 9;
  e.select_cells_by_condition(f);
  EXPECT_EQ(flags(e), (std::vector<bool>{true, true}));
  NOLT_LOGICAL4_2D l;  // not for logical arrays
  shape(l, 2);
  l.select_cells_by_condition(f);
  EXPECT_EQ(flags(l), (std::vector<bool>{false, false}));
}

TEST_F(Selection, RealCellOperationKeepsItsCombineSetting) {
  NOLT_REAL_2D a;
  shape(a, 5);
  const std::vector<float> v{-1.0f, 0.0f, 5.0f, 10.0f, nan};
  for (int64_t i = 1; i <= 5; ++i) a.values(i, 1) = v[static_cast<size_t>(i - 1)];
  struct Step {
    int32_t code;
    float value;
    std::optional<bool> combine;
    std::vector<bool> expected;
  };
  const std::vector<Step> steps = {
      // A missing mask starts with every cell selected, then the condition is ANDed in.
      {4, 0.0f, true, {false, true, true, true, false}},
      {5, 5.0f, std::nullopt, {false, true, true, false, false}},  // still combined
      {6, 5.0f, false, {true, true, false, true, true}},           // replaced; NaN differs
      {3, 10.0f, std::nullopt, {false, false, false, true, false}},  // still replaced
      {7, 0.0f, std::nullopt, {false, false, false, true, false}},   // unknown code: kept
  };
  for (const Step& s : steps) {
    a.apply_cell_operation_real_2d(real_condition(s.code, s.value), s.combine);
    EXPECT_EQ(flags(a), s.expected) << s.code;
  }
  // The null-value filter of the palette update: code 6 on a fresh array unselects the nulls,
  // whatever the combine setting, since a missing mask starts all selected.
  for (bool combine : {true, false}) {
    NOLT_REAL_2D b;
    shape(b, 3);
    b.values(2, 1) = -99999.0f;
    b.apply_cell_operation_real_2d(real_condition(6, -99999.0f), combine);
    EXPECT_EQ(flags(b), (std::vector<bool>{true, false, true})) << combine;
  }
}

TEST_F(Selection, IntegerLogicalAnd3DMembers) {
  NOLT_INTEGER8_2D big;
  shape(big, 2);
  big.values(1, 1) = int64_t{1} << 40;
  big.values(2, 1) = 7;
  FILTER_HEADER f;
  f.filter_code = 1;
  f.int8_value = int64_t{1} << 32;
  f.int_value = 0;  // a 32-bit reading of the scalar would select both
  big.select_cells_by_condition(f);
  EXPECT_EQ(flags(big), (std::vector<bool>{true, false}));

  NOLT_LOGICAL4_2D l;
  shape(l, 3);
  l.values(1, 1) = logical4_true;
  l.values(3, 1) = logical4_true;
  FILTER_HEADER g;
  g.int_value = 0;
  g.filter_code = 6;
  l.select_cells_by_condition(g);
  EXPECT_EQ(flags(l), (std::vector<bool>{true, false, true}));
  g.filter_code = 3;
  l.select_cells_by_condition(g);
  EXPECT_EQ(flags(l), (std::vector<bool>{false, true, false}));

  NOLT_REAL_3D cube;
  cube.nbz = 3;
  shape(cube, 2);
  for (int32_t k = 1; k <= 3; ++k) cube.values(1, 1, k) = static_cast<float>(k);
  cube.select_cells_by_condition(real_condition(4, 2));
  EXPECT_EQ(flags(cube), (std::vector<bool>{false, false, true, false, true, false}));
  cube.select_cells_by_condition(real_condition(2, 3), true);
  EXPECT_EQ(flags(cube), (std::vector<bool>{false, false, true, false, false, false}));
}

TEST_F(Selection, MultiBlockArraysSelectBlockByBlock) {
  NOLT_REAL_MB_2D none;
  none.select_cells_by_condition(real_condition(6, 0));
  EXPECT_FALSE(none.has_mask());

  NOLT_INTEGER_MB_2D w;
  w.nb_blocks = 2;
  w.allocate_blocks();
  for (int32_t b = 1; b <= 2; ++b) {
    w.blocks(b)->init_header_values(6, 2, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  }
  w.allocate();
  w.integer_blocks(1).values(1, 1) = 4;
  w.integer_blocks(2).values(2, 1) = 4;
  FILTER_HEADER f;
  f.filter_code = 3;
  f.int_value = 4;
  w.select_cells_by_condition(f);
  EXPECT_FALSE(w.has_mask());
  EXPECT_EQ(flags(w.integer_blocks(1)), (std::vector<bool>{true, false}));
  EXPECT_EQ(flags(w.integer_blocks(2)), (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// NoltHydrology's condition masks of the integer and multi-block real arrays.
class ConditionMasks : public ::testing::Test {
 protected:
  void SetUp() override { set_library_variant(LibraryVariant::nolt_hydrology); }
  void TearDown() override { set_library_variant(LibraryVariant::unset); }
  static FILTER_HEADER condition(int32_t code, int32_t t) {
    FILTER_HEADER f;
    f.filter_code = code;
    f.int_value = t;
    f.real_value = static_cast<float>(t);
    return f;
  }
  static void fill(NOLT_INTEGER_2D& a, const std::vector<int32_t>& v) {
    shape(a, static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) a.values(static_cast<int64_t>(i) + 1, 1) = v[i];
  }
};

TEST_F(ConditionMasks, IntegerArrayWithoutMaskSelectsTheCellsAboveTheThreshold) {
  NOLT_INTEGER_2D a;
  fill(a, {3, 5, 6, 9, -7});
  a.apply_cell_operation_integer_2d(condition(1, 5), false);
  EXPECT_EQ(flags(a), (std::vector<bool>{false, false, true, true, false}));
  // Through the family's operation the same member answers.
  NOLT_INTEGER_2D b;
  fill(b, {3, 5, 6, 9, -7});
  b.select_cells_by_condition(condition(1, 5));
  EXPECT_EQ(flags(b), (std::vector<bool>{false, false, true, true, false}));
}

TEST_F(ConditionMasks, TheCombineSettingIsKeptUntilACallGivesAnother) {
  NOLT_INTEGER_2D a;
  fill(a, {-1, 0, 5, 10, 11});
  a.apply_cell_operation_integer_2d(condition(4, 0), true);
  a.apply_cell_operation_integer_2d(condition(5, 10));  // still combined: 0 <= value <= 10
  EXPECT_EQ(flags(a), (std::vector<bool>{false, true, true, true, false}));
  a.apply_cell_operation_integer_2d(condition(6, 5), false);  // replaced
  EXPECT_EQ(flags(a), (std::vector<bool>{true, true, false, true, true}));
  a.apply_cell_operation_integer_2d(condition(3, 10));  // still replaced
  EXPECT_EQ(flags(a), (std::vector<bool>{false, false, false, true, false}));
  // An unknown operator leaves the mask as it was.
  a.apply_cell_operation_integer_2d(condition(7, 10));
  EXPECT_EQ(flags(a), (std::vector<bool>{false, false, false, true, false}));
  // Outside NoltHydrology the landed rule holds: restricting a missing mask selects nothing.
  set_library_variant(LibraryVariant::nolt_tools);
  NOLT_INTEGER_2D t;
  fill(t, {1, 2});
  t.select_cells_by_condition(condition(4, 0), true);
  EXPECT_EQ(flags(t), (std::vector<bool>{false, false}));
}

TEST_F(ConditionMasks, Integer8ArrayComparesWithTheWholeSixtyFourBitOperand) {
  // Scaled elevations beyond 2^32 and 2^24 apart by one unit: neither the 32-bit integer nor
  // the single real of the record can tell them apart.
  constexpr int64_t big = (int64_t{1} << 40) + 1;
  const auto operand = [](int32_t code, int64_t v) {
    FILTER_HEADER f;
    f.filter_code = code;
    f.int8_value = v;
    f.int_value = 0;
    f.real_value = 0.0f;
    return f;
  };
  NOLT_INTEGER8_2D a;
  shape(a, 4);
  a.values(1, 1) = 0;
  a.values(2, 1) = big;
  a.values(3, 1) = big - 1;
  a.values(4, 1) = -big;
  // The DEM import drops the cells whose scaled value is 0 from a fresh mask.
  a.apply_cell_operation_integer8_2d(operand(6, 0), false);
  EXPECT_EQ(flags(a), (std::vector<bool>{false, true, true, true}));
  a.apply_cell_operation_integer8_2d(operand(3, big));
  EXPECT_EQ(flags(a), (std::vector<bool>{false, true, false, false}));
  // Combined, a condition that every cell meets keeps the selection as it is; the setting
  // stays for the next call, which then restricts it too.
  a.apply_cell_operation_integer8_2d(operand(4, -big), true);
  EXPECT_EQ(flags(a), (std::vector<bool>{false, true, false, false}));
  a.apply_cell_operation_integer8_2d(operand(6, 0));
  EXPECT_EQ(flags(a), (std::vector<bool>{false, true, false, false}));
  a.apply_cell_operation_integer8_2d(operand(2, 0), false);
  EXPECT_EQ(flags(a), (std::vector<bool>{false, false, false, true}));
}

TEST_F(ConditionMasks, MultiBlockRealArrayComparesEachBlockInItsOwnMask) {
  NOLT_REAL_MB_2D empty;
  empty.apply_cell_operation_real_mb_2d(condition(1, 0), true);  // no block: nothing, not kept
  NOLT_REAL_MB_2D w;
  w.nb_blocks = 2;
  w.allocate_blocks();
  w.blocks(1)->init_header_values(w.blocks(1)->storage_type, 2, 1, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  w.blocks(2)->init_header_values(w.blocks(2)->storage_type, 3, 1, 1.0, 1.0, 5.0, 0.0, 0.0, 0.0);
  w.allocate();
  w.real_blocks(1).values(1, 1) = 2.5f;
  w.real_blocks(1).values(2, 1) = 7.0f;
  w.real_blocks(2).values(1, 1) = 3.0f;
  w.real_blocks(2).values(2, 1) = 2.0f;
  w.real_blocks(2).values(3, 1) = 9.0f;
  w.apply_cell_operation_real_mb_2d(condition(2, 3), false);  // value < 3
  EXPECT_EQ(flags(w.real_blocks(1)), (std::vector<bool>{true, false}));
  EXPECT_EQ(flags(w.real_blocks(2)), (std::vector<bool>{false, true, false}));
  w.apply_cell_operation_real_mb_2d(condition(1, 2), true);  // and value > 2
  EXPECT_EQ(flags(w.real_blocks(1)), (std::vector<bool>{true, false}));
  EXPECT_EQ(flags(w.real_blocks(2)), (std::vector<bool>{false, false, false}));
  w.apply_cell_operation_real_mb_2d(condition(4, 3), false);
  EXPECT_EQ(flags(w.real_blocks(2)), (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace nolt
