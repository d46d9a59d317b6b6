#pragma once
// The DEM of a drainage basin during its correction. Elevations are held as exact 64-bit
// integers (units of 10^-total_precision, the input rounded to n_digits decimals), so that
// every comparison is exact and every correction adds or removes whole units.
//
// Cells are (i, j), i = 1..nbx along x, j = 1..nby along y. After the import the first layer of
// the mask of `integer_dem` is true on the excluded cells (no data, zero, or outside the
// external mask).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"

namespace nolt {

class LIST_FORCED_EXCHANGE;

// Offsets (di, dj) of a cell's neighbourhood, the cell itself first: 5 entries give the four
// edge neighbours, 9 the full 3 x 3 block.
inline constexpr std::array<std::array<int32_t, 2>, 9> neighbour_offsets{
    {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};

// An elevation z rounded to `digits` decimals, halves away from zero, in units of
// 10^-precision; none when that integer lies beyond the range of the correction (or z is not
// finite).
std::optional<int64_t> scaled_elevation(double z, int32_t digits, int32_t precision);
// Whether a DEM value is an elevation of the basin: a number whose integer at `digits`
// decimals is not 0 (0 marks a cell without data once the DEM is in integers). The mask built
// from the DEM and the import read every cell by this one rule, so that no active cell of the
// mask lies on a cell that the import leaves out. A value beyond the correction's integers
// counts as one: the import stops on it.
bool holds_elevation(double z, int32_t digits, int32_t precision);

class TOPOGRAPHIC_CORRECTION {
 public:
  virtual ~TOPOGRAPHIC_CORRECTION() = default;

  // 0. Reads the DEM (prefix".flt" when import_flt, else prefix".b", then written as
  // prefix".b.tif"), removes the no-data cells, resamples it to square cells of cell_size and
  // converts it to integers (rounded to nb_digits decimals, halves away from zero); cells whose
  // integer is 0, and cells outside the external mask when it is used, are excluded. The
  // external mask is kept as basin_mask whether used or not. An external mask of other cell
  // counts stops when used, and so does a cell inside it whose integer lies
  // beyond +-2^50 (within which the routing's doubles keep the corrections' units apart), and
  // so do more decimals than the precision holds. With progress true (the hydrology library's
  // import; the basin's initialisation never passes it) each stage writes its line first:
  // "Read DEM", "Fill in NAP", "Import array", "Convert int8", "Find extrema", "Invert NAP".
  virtual void import_dem(std::string_view prefix, double cell_size, int32_t nb_digits,
                          int32_t precision, bool import_flt,
                          std::optional<float> nodata = std::nullopt,
                          std::optional<int32_t> neighbours = std::nullopt,
                          const Array2<int8_t>* external_mask = nullptr,
                          std::optional<bool> use_external_mask = std::nullopt,
                          std::optional<bool> progress = std::nullopt);
  // 1. One pass of depression treatment (0 filling, 1 simple breach, 2 complex breach, any
  // other value a breach without retry); returns the pits treated plus the forced pairs that
  // had to be raised again at the end.
  virtual int32_t fill_depressions(const int32_t& treatment, const bool& verbose,
                                   std::optional<int32_t> size = std::nullopt,
                                   const LIST_FORCED_EXCHANGE* forced_exchanges = nullptr);
  // 2. Gives the flat zones a slope: away from higher ground per zone, then towards lower
  // ground by raising passes. max_elevation may rise.
  virtual void correct_flat_zones(const bool& verbose, std::optional<int32_t> size = std::nullopt,
                                  const LIST_FORCED_EXCHANGE* forced_exchanges = nullptr);
  // 3. Fill passes until two give the same count, then a flat-zone pass, until a cycle ends
  // with a fill pass that treated nothing; treatment reads 0 after the first cycle. The result
  // is the passes', reached faster where that is sure: the first series stops once the DEM
  // stands at the levels at which every cell drains out, and its flat-zone pass is played by
  // distances. After 1000 cycles the iteration stops with a WARNING.
  virtual void iterate_depression_filling(int32_t& treatment, std::optional<bool> verbose = std::nullopt,
                                          const LIST_FORCED_EXCHANGE* forced_exchanges = nullptr);
  // 4. real_dem becomes the corrected DEM; writes base_name"corr.b" and base_name"diff.b"
  // (corrected minus input), each with a single-precision ".tif" twin in Nolt_tools.
  virtual void write_dem_corrections();

  bool masked(int32_t i, int32_t j) const { return mask_flag(integer_dem.mask(i, j, 1)); }
  int64_t& z(int32_t i, int32_t j) { return integer_dem.values(i, j); }

  std::string base_name;
  double nodata_value = 0.0;
  int64_t nodata_integer = 0;
  NOLT_INTEGER8_2D integer_dem;
  NOLT_DOUBLE_2D real_dem;
  int64_t max_elevation = 0;
  int64_t min_elevation = 0;
  int32_t n_digits = 0;
  int32_t total_precision = 0;
  int32_t neighbourhood_size = 9;
  // The mask codes of the basin whose DEM this is (0 inactive, positive active, negative active
  // and never entered along a diagonal), kept whether or not they exclude cells: water leaves a
  // cell along a diagonal only where the basin's routing links the two. Empty when no mask of
  // the DEM's cell counts was given; the correction's own mask then decides alone.
  Array2<int8_t> basin_mask;
  // Whether the routing links (i, j) to its diagonal neighbours, by the rule of the basin's
  // diagonal links read on basin_mask (cells off the grid active); true without basin_mask.
  bool basin_takes_diagonal_inflow(int32_t i, int32_t j) const;
};

// When the corrections lifted a valid cell above max_elevation, max_elevation takes its value,
// with the line that says so (in NoltHydrology only when verbose).
void note_raised_maximum(TOPOGRAPHIC_CORRECTION& c, bool verbose);
// The same where `highest` is the highest valid cell, known without a look at every cell.
void note_raised_maximum(TOPOGRAPHIC_CORRECTION& c, bool verbose, int64_t highest);

// Raises the upstream cell of every forced pair that is not above its receiving cell to one
// unit above it; returns how many were raised. A pair with a cell outside the grid stops.
int32_t impose_forced_pairs(TOPOGRAPHIC_CORRECTION& c, const LIST_FORCED_EXCHANGE& pairs);

// The correction loop of iterate_depression_filling run by its fill and flat-zone passes alone,
// every pass of it.
void iterate_by_passes(TOPOGRAPHIC_CORRECTION& c, int32_t& treatment, bool verbose,
                       const LIST_FORCED_EXCHANGE* forced_exchanges);

// Most cycles of iterate_depression_filling.
inline constexpr int32_t max_depression_filling_cycles = 1000;

}  // namespace nolt
