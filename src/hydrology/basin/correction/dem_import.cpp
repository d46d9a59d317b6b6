// The frame of the DEM correction: the import into exact integers and the output of the
// corrected DEM with its difference to the input.

#include <cmath>
#include <limits>
#include <optional>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/grid/diagonal_inflow.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/correction/topographic_correction.hpp"

namespace nolt {

namespace {

// The integers of the correction stay within +-2^50: the nodes take the corrected DEM as the
// doubles integer / 10^precision, which keep every unit apart from the next only within +-2^51,
// and the corrections' raises, up to 2^50 units above the highest cell, stay there. Beyond it
// the units that drain a flat or a filled pit are lost, and the routing finds pits and flats
// the correction removed.
constexpr int64_t largest_integer_elevation = int64_t{1} << 50;

bool writes_geotiff_twins() { return library_variant() == LibraryVariant::nolt_tools; }

}  // namespace

std::optional<int64_t> scaled_elevation(double z, int32_t digits, int32_t precision) {
  const double kept = std::round(z * std::pow(10.0, digits));
  // A unit of 10^-precision that is 10^19 or more of the rounded ones passes 64 bits (from 10^16
  // on, only 0 lies under 2^50).
  if (precision - digits > 18) return std::nullopt;
  int64_t factor = 1;
  for (int32_t k = 0; k < precision - digits; ++k) factor *= 10;
  const double largest = static_cast<double>(largest_integer_elevation / factor);
  if (!(std::fabs(kept) <= largest)) return std::nullopt;
  return static_cast<int64_t>(kept) * factor;
}

bool holds_elevation(double z, int32_t digits, int32_t precision) {
  return !std::isnan(z) && scaled_elevation(z, digits, precision).value_or(1) != 0;
}

void TOPOGRAPHIC_CORRECTION::import_dem(std::string_view prefix, double cell_size,
                                        int32_t nb_digits, int32_t precision, bool import_flt,
                                        std::optional<float> nodata,
                                        std::optional<int32_t> neighbours,
                                        const Array2<int8_t>* external_mask,
                                        std::optional<bool> use_external_mask,
                                        std::optional<bool> progress) {
  const bool use = use_external_mask.value_or(true);
  const auto stage = [&](std::string_view line) {
    if (progress.value_or(false)) write_list() << line;
  };
  neighbourhood_size = neighbours ? *neighbours + 1 : 9;
  base_name = std::string(trim_trailing_blanks(prefix));
  // The integers count units of 10^-precision: decimals kept beyond them would make the
  // corrected DEM 10^(nb_digits - precision) times the input.
  if (nb_digits > precision) {
    stop("\"nb digits\" " + std::to_string(nb_digits) + " above \"total precision\" " +
         std::to_string(precision) + " in " + base_name + ".param: the DEM " + base_name +
         (import_flt ? ".flt" : ".b") +
         " would be corrected at 10^(nb digits - total precision) times its elevations");
  }
  n_digits = nb_digits;
  total_precision = precision;
  nodata_value = nodata ? static_cast<double>(*nodata) : 0.0;
  // A no-data value beyond the range (as -3.4e38) marks cells all the same; its integer is not used.
  nodata_integer = nodata ? scaled_elevation(nodata_value, nb_digits, precision).value_or(0) : 0;

  NOLT_REAL_2D input;
  stage("Read DEM");
  if (import_flt) {
    input.read_array(base_name + ".flt");
  } else {
    input.read_array(base_name + ".b");
    if (writes_geotiff_twins()) input.write_array_within_size(base_name + ".b.tif");
  }
  // No-data cells take no part in the resampling.
  stage("Fill in NAP");
  const float left_out = static_cast<float>(nodata_value);
  input.allocate_mask();
  for (int32_t j = 1; j <= input.nby; ++j) {
    for (int32_t i = 1; i <= input.nbx; ++i) {
      input.mask(i, j, 1) = input.values(i, j) != left_out ? mask_true : mask_false;
    }
  }
  stage("Import array");
  real_dem.resample_to_header_double_2d(input, cell_size, cell_size);

  integer_dem.release();
  integer_dem.init_from_header_integer8_2d(real_dem.get_header());
  integer_dem.allocate_mask();
  const int32_t nbx = integer_dem.nbx;
  const int32_t nby = integer_dem.nby;
  // The external mask is the basin's own grid of cells: the correction's diagonal steps follow
  // its cells whether or not they exclude any, and the nodes take the corrected DEM cell by
  // cell. A mask of other cell counts fits neither, used or not.
  if (external_mask && (external_mask->size(1) != nbx || external_mask->size(2) != nby)) {
    stop("External mask of " + std::to_string(external_mask->size(1)) + " x " +
         std::to_string(external_mask->size(2)) + " cells for a DEM of " + std::to_string(nbx) +
         " x " + std::to_string(nby) + " cells: " + base_name + ".nap for " + base_name +
         (import_flt ? ".flt" : ".b") + " at cells of " + std::string(trim_blanks(list_directed_double(cell_size))) +
         ", \"use external mask array\" " + (use ? "1" : "0") + " in " + base_name + ".param");
  }
  basin_mask = external_mask ? *external_mask : Array2<int8_t>();
  nodata_value = 0.0;
  nodata_integer = 0;
  max_elevation = std::numeric_limits<int64_t>::min();
  min_elevation = std::numeric_limits<int64_t>::max();
  int64_t valid_cells = 0;
  // One walk converts the cells, takes the extrema of the valid ones and inverts their mask.
  stage("Convert int8");
  stage("Find extrema");
  stage("Invert NAP");
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) {
      // A cell over no-data cells only holds NaN: it has no elevation.
      const double z = real_dem.values(i, j);
      const bool inside = !(external_mask && use) || (*external_mask)(i, j) != 0;
      const std::optional<int64_t> scaled =
          std::isnan(z) ? std::optional<int64_t>{0} : scaled_elevation(z, nb_digits, precision);
      if (!scaled && inside) {
        stop("Elevation " + double_to_text(z) + " of cell (" + std::to_string(i) + ", " +
             std::to_string(j) + ") of the DEM " + base_name + (import_flt ? ".flt" : ".b") +
             " lies beyond the integers of the correction at " + std::to_string(precision) +
             " decimals (+-2^50 units, \"total precision\" " + std::to_string(precision) + " in " +
             base_name + ".param): a no-data value not given as \"indeterminate value\"?");
      }
      const int64_t v = scaled.value_or(0);
      integer_dem.values(i, j) = v;
      const bool valid = inside && holds_elevation(z, nb_digits, precision);
      if (valid) {
        ++valid_cells;
        max_elevation = std::max(max_elevation, v);
        min_elevation = std::min(min_elevation, v);
      }
      // From here on a true mask marks a cell outside the DEM.
      integer_dem.mask(i, j, 1) = valid ? mask_false : mask_true;
    }
  }
  // A DEM without one valid cell leaves the basin nothing to correct or route: the extrema
  // would keep their start values and every later pass would run on no cell at all.
  if (valid_cells == 0) {
    stop("The DEM " + base_name + (import_flt ? ".flt" : ".b") + " holds no valid cell" +
         (external_mask && use ? " inside its mask" : "") + ": its " +
         std::to_string(static_cast<int64_t>(nbx) * nby) +
         " cells are no data, 0 or outside the mask");
  }
}

bool TOPOGRAPHIC_CORRECTION::basin_takes_diagonal_inflow(int32_t i, int32_t j) const {
  if (!basin_mask.is_allocated()) return true;
  const auto ni = static_cast<int32_t>(basin_mask.size(1));
  const auto nj = static_cast<int32_t>(basin_mask.size(2));
  const auto out = [&](int32_t a, int32_t b) { return a >= 1 && b >= 1 && a <= ni && b <= nj && basin_mask(a, b) == 0; };
  return takes_diagonal_inflow(basin_mask(i, j),
                               edge_border_code(out(i - 1, j), out(i + 1, j), out(i, j - 1), out(i, j + 1)));
}

void TOPOGRAPHIC_CORRECTION::write_dem_corrections() {
  const HEADER_NOLT_ARRAY header = real_dem.get_header();
  NOLT_DOUBLE_2D input;
  input.init_from_header_double_2d(header);
  const bool had_values = real_dem.values.is_allocated();
  if (had_values) input.values = real_dem.values;
  const int32_t nbx = integer_dem.nbx;
  const int32_t nby = integer_dem.nby;
  const double unit = std::pow(10.0, total_precision);
  if (!real_dem.values.is_allocated()) real_dem.init_from_header_double_2d(header);
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) {
      real_dem.values(i, j) = static_cast<double>(integer_dem.values(i, j)) / unit;
    }
  }
  real_dem.write_array_within_size(base_name + "corr.b");
  NOLT_REAL_2D single;
  if (writes_geotiff_twins()) {
    single.init_from_header_real_2d(header);
    for (int32_t j = 1; j <= nby; ++j) {
      for (int32_t i = 1; i <= nbx; ++i) single.values(i, j) = static_cast<float>(real_dem.values(i, j));
    }
    single.write_array_within_size(base_name + "corr.b.tif");
  }
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) {
      input.values(i, j) = real_dem.values(i, j) - (had_values ? input.values(i, j) : 0.0);
    }
  }
  input.write_array_within_size(base_name + "diff.b");
  if (writes_geotiff_twins()) {
    for (int32_t j = 1; j <= nby; ++j) {
      for (int32_t i = 1; i <= nbx; ++i) single.values(i, j) = static_cast<float>(input.values(i, j));
    }
    single.write_array_within_size(base_name + "diff.b.tif");
  }
}

}  // namespace nolt
