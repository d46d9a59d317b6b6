// The input access of a sub-basin model: its rain and evaporation fields, its cells and area
// from the extent file, and the zone sets its updaters work from, read from the access files
// and geometries written beside it by the meteorological input preparation.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/inputs/input_access.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {
namespace {

// n zone sets in their default state.
void make_zone_sets(Array1<std::unique_ptr<INFILTRATION_ZONES>>& sets, int32_t n) {
  sets.deallocate();
  sets.allocate(std::max(n, 0));
  for (auto& set : sets) set = std::make_unique<INFILTRATION_ZONES>();
}

void read_zone_set(INFILTRATION_ZONES& set, const std::string& access, const std::string& geometry,
                   HYDRO_MODEL& model, int8_t kind) {
  set.read_infiltration_zones(access, geometry, model, kind, std::nullopt, std::nullopt,
                              zone_geometry_polygons);
  // An access file without entries links no model: its zones are the sub-basin's all the same.
  set.model = &model;
  // A rain or an evaporation below 0 is a record without data (a gauge's missing hour, a
  // cell's no-data value), never water.
  if (kind == 2 || kind == 4) {
    for (int32_t z = 1; z <= set.nb_zones; ++z) set.zone(z).negative_values_absent = true;
  }
}

void set_averaging_widths(INFILTRATION_ZONES& set, double width) {
  for (int32_t z = 1; z <= set.nb_zones; ++z) set.zone(z).averaging_window = width;
}

void set_window_offsets(INFILTRATION_ZONES& set, double offset) {
  for (int32_t z = 1; z <= set.nb_zones; ++z) set.zone(z).window_offset = offset;
}

bool zoned(int32_t source) { return source == 2 || source == 6; }

}  // namespace

int64_t mark_subbasin_cells(HYDRO_MODEL& model, bool at_least) {
  const std::string base(clean_text(model.simulation_path));
  NOLT_REAL_2D extent;
  extent.read_array(base + ".subbasin_extent");
  const int32_t nx = extent.values.size(1);
  const int32_t ny = extent.values.size(2);
  if (!model.nap_storage.is_allocated()) model.nap_storage = Array3<int8_t>(nx, ny, 1);
  model.nap_storage.fill(0);
  const auto k = static_cast<float>(model.subbasin_number);
  int64_t cells = 0;
  for (int32_t j = 1; j <= std::min<int32_t>(ny, model.nap_storage.size(2)); ++j) {
    for (int32_t i = 1; i <= std::min<int32_t>(nx, model.nap_storage.size(1)); ++i) {
      const float v = extent.values(i, j);
      if (at_least ? !(v >= k) : v != k) continue;
      model.nap_storage(i, j, 1) = 1;
      ++cells;
    }
  }
  model.subbasin_area = static_cast<double>(cells) * model.cell_measure;
  return cells;
}

void HYDRO_MODEL::prepare_input_access_hydro_model() {
  const HEADER_NOLT_ARRAY header = get_mesh_header_hydro_model();
  rain_grid = Array2<double>(std::max(header.nbx, 0), std::max(header.nby, 0));
  evaporation_grid = Array2<double>(std::max(header.nbx, 0), std::max(header.nby, 0));
  // Cells whose extent value is at least the sub-basin's number.
  mark_subbasin_cells(*this, true);
  read_sub_basin_time_and_coeff();
  prepare_input_access_by_source_hydro_model();
}

void HYDRO_MODEL::prepare_input_access_by_source_hydro_model() {
  if (library_variant() == LibraryVariant::nolt_tools) {
    if (rain_source == 4) {
      prepare_scenario_rain_access_hydro_model();
    } else {
      read_input_access_hydro_model();
    }
    return;
  }
  if (input_mode == 4 || (input_mode == 0 && rain_source == 4)) {
    prepare_scenario_rain_access_hydro_model();
  }
  if ((input_mode != 0 && input_mode != 4) ||
      (input_mode == 0 && (zoned(rain_source) || zoned(evaporation_source)))) {
    read_input_access_hydro_model();
  }
}

void HYDRO_MODEL::read_input_access_hydro_model() {
  const std::string base = clean_text(simulation_path);
  const std::string rain_access = base + "_rain_access.infil";
  const std::string evaporation_access = base + "_evap_access.infil";
  const std::string common_geometry = base + "_geom.vec";
  if (library_variant() == LibraryVariant::nolt_tools) {
    make_zone_sets(rain_zone_sets, 1);
    make_zone_sets(evaporation_zone_sets, 1);
    read_zone_set(*rain_zone_sets(1), rain_access, common_geometry, *this, 2);
    set_averaging_widths(*rain_zone_sets(1), 0.0);
    read_zone_set(*evaporation_zone_sets(1), evaporation_access, common_geometry, *this, 4);
    set_averaging_widths(*evaporation_zone_sets(1), 0.0);
    return;
  }
  const auto own_or_common = [&](const std::string& own) {
    return file_exists(own) ? own : common_geometry;
  };
  // A zoned source (6) takes its own polygons when it has them, the common ones otherwise.
  const std::string rain_geometry =
      rain_source == 6 ? own_or_common(base + "_rain_geom.vec") : common_geometry;
  if (rain_source != -1 && rain_source != 4) {
    make_zone_sets(rain_zone_sets, 1);
    read_zone_set(*rain_zone_sets(1), rain_access, rain_geometry, *this, 2);
    set_window_offsets(*rain_zone_sets(1), rain_relative_position);
  }
  // The per-timestamp evaporation (4) comes with the scenario rain: no zone set of its own.
  // An evaporation that is not zoned keeps the rain's polygons.
  if (evaporation_source != -1 && evaporation_source != 4) {
    const std::string geometry =
        evaporation_source == 6 ? own_or_common(base + "_evap_geom.vec") : rain_geometry;
    make_zone_sets(evaporation_zone_sets, 1);
    read_zone_set(*evaporation_zone_sets(1), evaporation_access, geometry, *this, 4);
    set_window_offsets(*evaporation_zone_sets(1), evaporation_relative_position);
  }
}

void HYDRO_MODEL::prepare_scenario_rain_access_hydro_model() {
  if (parent_model == nullptr) {
    stop("ERROR: the sub-basin " + std::to_string(subbasin_number) +
         " has no distributed model, whose \"Whole_basin\" folder holds its scenario tables");
  }
  const std::string common = common_folder_of(parent_model->directory);
  const GAUGE_SCENARIO_TABLES tables = read_gauge_scenario_tables(common);
  const int32_t n = static_cast<int32_t>(tables.times.size());
  step_record_codes.deallocate();
  step_record_codes.allocate(n);
  const int32_t u = static_cast<int32_t>(tables.ids.size());
  // The scenario of id 0 has no gauge, hence no zone file: its steps are steps without data.
  for (int32_t s = 1; s <= n; ++s) {
    const int32_t number = tables.numbers[s - 1];
    const bool no_gauge = number >= 1 && number <= u && tables.ids[number - 1] == 0;
    step_record_codes(s) = no_gauge ? 0 : number;
  }
  record_codes.init_list_of_integer(std::max(u, 1));
  // The numbers of the lines within the intervals, in order of first appearance.
  int32_t i = 1;
  int32_t b = 0;
  const int32_t intervals = simulation_intervals.count;
  for (int32_t s = 1; s <= n && intervals >= 1; ++s) {
    const int64_t t = tables.times[s - 1];
    if (t > simulation_intervals.intervals(i).end.seconds_since_1970) {
      if (i == intervals) break;
      ++i;
    }
    if (t >= simulation_intervals.intervals(i).begin.seconds_since_1970) {
      const int32_t number = step_record_codes(s);
      if (number != b && number != 0 && record_codes.find_in_list_of_integer(number) == 0) {
        record_codes.add_to_list_of_integer(number);
      }
      b = number;
    }
  }
  const int32_t count = record_codes.count;
  make_zone_sets(rain_zone_sets, count);
  const std::string base = clean_text(simulation_path);
  const bool tools = library_variant() == LibraryVariant::nolt_tools;
  for (int32_t p = 1; p <= count; ++p) {
    const int32_t number = record_codes.values(p);
    if (number < 1 || number > u) {
      stop("ERROR: the scenario number " + std::to_string(number) + " of " +
           join_path(common, "scenarios.txt") + " is not a line of " +
           join_path(common, "unique.txt"));
    }
    const std::string g = integer_8_to_text(tables.ids[number - 1]);
    INFILTRATION_ZONES& set = *rain_zone_sets(p);
    read_zone_set(set, base + "_rain_access_" + g + ".infil", base + "_rain_geom_" + g + ".vec",
                  *this, 2);
    if (tools) {
      set_averaging_widths(set, 1.0);
    } else {
      set_window_offsets(set, rain_relative_position);
    }
  }
}

void HYDRO_MODEL::write_input_all_time_steps_hydro_model() {
  HEADER_NOLT_ARRAY header;
  header.copy_header(get_mesh_header_hydro_model());
  rain_grid = Array2<double>(std::max(header.nbx, 0), std::max(header.nby, 0));
  evaporation_grid = Array2<double>(std::max(header.nbx, 0), std::max(header.nby, 0));
  nb_time_steps = window_instant_count();
  // Cells whose extent value equals the sub-basin's number.
  const int64_t cells = mark_subbasin_cells(*this, false);
  prepare_input_access_by_source_hydro_model();
  current_time = static_cast<double>(simulation_start);
  time_index = 1;
  NOLT_REAL_2D rain;
  NOLT_REAL_2D evaporation;
  rain.init_from_header_real_2d(header);
  evaporation.init_from_header_real_2d(header);
  std::string inputs = join_path(directory, "Inputs");
  if (make_folder_tree(inputs, true) < 0) {
    write_line(
        "ERROR in 'write_input_all_time_steps_hydro_model()' : the directory 'Inputs' "
        "cannot be created !");
    write_line("Function abort!");
    return;
  }
  const int64_t n = cells * int64_t{std::max(nb_time_steps, 0)};
  if (n > 1000000000) {
    write_list() << "ERROR : the number of elements were evaluated to be equal to" << n;
    write_line(
        "Too much elements! Please reduce the simulation interval to carry on and not "
        "save too much data on the disk!");
    return;
  }
  const auto step = static_cast<int32_t>(std::trunc(time_step));
  const auto to_mm_per_hour = [](const Array2<double>& grid, NOLT_REAL_2D& array) {
    const int64_t m = std::min<int64_t>(grid.size(), array.values.size());
    for (int64_t c = 0; c < m; ++c) {
      array.values.data()[c] = static_cast<float>(grid.data()[c] * 1000.0 * 3600.0);
    }
  };
  for (int32_t k = 1; k <= simulation_intervals.count; ++k) {
    const INTERVAL& interval = simulation_intervals.intervals(k);
    current_time = static_cast<double>(interval.begin.seconds_since_1970);
    time_index = step > 0 ? static_cast<int32_t>(
                                  (interval.begin.seconds_since_1970 - simulation_start) / step + 1)
                            : 1;
    const int64_t stop_time = std::min(interval.end.seconds_since_1970, simulation_end);
    while (current_time <= static_cast<double>(stop_time)) {
      // Whole 64-bit second counts: a step after 2038 is named by its own times, where a
      // 32-bit count no longer holds them.
      const auto b = static_cast<int64_t>(current_time);
      const auto a = static_cast<int64_t>(current_time - time_step);
      const std::string name = "]" + std::to_string(a) + "-" + std::to_string(b) + "]";
      const std::string rain_stem = join_path(inputs, "rain_" + name);
      const std::string evaporation_stem = join_path(inputs, "evap_" + name);
      if (rain_updater != nullptr) rain_updater(*this);
      if (evaporation_updater != nullptr) evaporation_updater(*this);
      ++time_index;
      current_time += time_step;
      to_mm_per_hour(rain_grid, rain);
      rain.write_array_within_size(rain_stem + ".bin", false);
      to_mm_per_hour(evaporation_grid, evaporation);
      evaporation.write_array_within_size(evaporation_stem + ".bin", false);
    }
  }
}

void associate_hydro_model_pointer(MESH_GEN* source, HYDRO_MODEL*& target) {
  if (auto* model = dynamic_cast<HYDRO_MODEL*>(source)) {
    target = model;
    return;
  }
  stop("ERROR: cannot associate this pointer with a hydro_model pointer!");
}

}  // namespace nolt
