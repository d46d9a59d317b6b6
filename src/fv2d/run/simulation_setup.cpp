// The 2D block built from an in-memory description: paths and log, the block's own parameter
// file, the description's settings, the computed area, the mesher, the cells' bed, friction
// and initial state, the boundary borders, the imposed-value cells, the computed lists and the
// parameter set. The steps are those of the folder road where the two meet (the mesher, the
// conditions, the reconstruction preparation, the computed lists), so that a described
// simulation computes as its folder would.
//
// A description is checked before anything of the block changes: an array that a step reads
// and the description lacks, or that does not lie on the block's grid, more than three
// Runge-Kutta stages, a computed area of no cell, a marked cell outside the computed area, a
// zone series without a column for every infiltration zone, a watched-cell polygon outside
// the grid, an end before the start that the block's parameter file gives, each stop naming
// the field.

#include "fv2d/run/simulation_setup.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/continuity_scale.hpp"
#include "fv2d/block/cutcell_merging.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "mesh/regular/nap_masks.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

SIMULATION_SETUP_2D_FV::SIMULATION_SETUP_2D_FV() = default;

SIMULATION_SETUP_2D_FV::~SIMULATION_SETUP_2D_FV() { simulated_block.reset(); }

namespace {

[[noreturn]] void stop_on_field(std::string_view field, std::string_view what) {
  stop("Simulation description: " + std::string(field) + " " + std::string(what));
}

// The cell counts of the grid the block will have: that of the mask array, of the topography
// for the polygon sources, else the block's own.
struct GRID_COUNTS {
  int32_t nbx = 0;
  int32_t nby = 0;
};

template <class ARRAY>
void check_array(const ARRAY* array, std::string_view field, GRID_COUNTS grid) {
  if (array == nullptr) stop_on_field(field, "is missing");
  const auto& v = array->values;
  if (!v.is_allocated() || v.size(1) != grid.nbx || v.size(2) != grid.nby) {
    stop_on_field(field, "does not lie on the block's grid of " + std::to_string(grid.nbx) +
                             " x " + std::to_string(grid.nby) + " cells");
  }
}

bool is_polygon_source(const SIMULATION_SETUP_2D_FV& s) {
  return s.mask_array == nullptr && (s.mask_zone != nullptr || s.mask_polygons != nullptr);
}

// The first polygon of the first zone of the mask polygons, or null.
VECTOR* first_mask_polygon(const SIMULATION_SETUP_2D_FV& s) {
  if (s.mask_polygons == nullptr || s.mask_polygons->zones.count < 1) return nullptr;
  ZONE& zone = s.mask_polygons->zones.zone(1);
  return zone.vectors.count >= 1 ? &zone.vectors.vector(1) : nullptr;
}

// Sources 2 and 3 of the computed area: the work array on the topography's grid, 1.0 on every
// cell inside the polygons of the zone (each polygon adds its cells), or inside the first
// polygon of the set.
void select_polygon_cells(const SIMULATION_SETUP_2D_FV& s, NOLT_REAL_2D& work) {
  work.init_from_header_real_2d(s.topography_real->get_header());
  if (s.mask_zone != nullptr) {
    std::fill(work.values.begin(), work.values.end(), 0.0f);
    for (int32_t p = 1; p <= s.mask_zone->vectors.count; ++p) {
      VECTOR& polygon = s.mask_zone->vectors.vector(p);
      if (polygon.used) work.find_cells_in_vector_real_2d(polygon, 0.0, 0.0, 1.0f, true, false, false);
    }
  } else {
    work.find_cells_in_vector_real_2d(*first_mask_polygon(s), 0.0, 0.0, 1.0f);
  }
}

// The array that gives the computed area (null: the block keeps its mask).
const NOLT_ARRAY* computed_area(const SIMULATION_SETUP_2D_FV& s, NOLT_REAL_2D& work) {
  if (s.mask_array != nullptr) return s.mask_array;
  if (!is_polygon_source(s)) return nullptr;
  if (s.topography_real == nullptr) stop_on_field("topography_real", "is missing");
  if (s.mask_zone == nullptr && first_mask_polygon(s) == nullptr)
    stop_on_field("mask_polygons", "holds no polygon");
  select_polygon_cells(s, work);
  return &work;
}

GRID_COUNTS grid_of(const BLOCKS_2D_FV_PW& block, const NOLT_ARRAY* area) {
  if (area == nullptr) return {block.nbx, block.nby};
  const HEADER_NOLT_ARRAY h = area->get_header();
  return {h.nbx, h.nby};
}

bool marked(float value) { return value != 0.0f || std::isnan(value); }

// The mask the block will have: that of the computed area, made on a block of its own, or
// the block's own when the description gives no area.
const MESH_2D& mask_after_setup(const BLOCKS_2D_FV_PW& block, const NOLT_ARRAY* area,
                                BLOCKS_2D_FV_PW& scratch) {
  if (area == nullptr) return block;
  scratch.set_mesh_from_header(area->get_header());
  scratch.fill_nap_from_array(*area);
  return scratch;
}

// A computed area of no active cell (a mask array of zeros, polygons around no cell centre,
// as a strip thinner than a cell between two rows of centres, or no source and a block
// without a mask) leaves the block nothing to compute: the set-up stops naming the source, as
// the folder road does for its mask file.
void check_computed_area(const SIMULATION_SETUP_2D_FV& s, const MESH_2D& mask) {
  if (mask.nap_storage.is_allocated()) {
    for (int32_t j = 1; j <= mask.nby; ++j)
      for (int32_t i = 1; i <= mask.nbx; ++i)
        if (mask.nap(i, j) != 0) return;
  }
  const std::string what = "gives no active cell of the grid of " + std::to_string(mask.nbx) +
                           " x " + std::to_string(mask.nby) +
                           " cells: the block would compute nothing";
  if (s.mask_array != nullptr) stop_on_field("mask_array", what);
  if (s.mask_zone != nullptr) stop_on_field("mask_zone", what);
  if (s.mask_polygons != nullptr) stop_on_field("mask_polygons (its first polygon)", what);
  stop_on_field("mask_array", "is missing, as are mask_zone and mask_polygons, and the block's "
                              "own mask has no active cell: the block would compute nothing");
}

// Every marked cell must be a cell of the computed area, so that the mesher gives it a node.
void check_marked_cells(const SIMULATION_SETUP_2D_FV& s, const MESH_2D& after,
                        GRID_COUNTS grid) {
  const NOLT_REAL_2D& marker = *s.imposed_marker_real;
  const MESH_2D* mask = &after;
  for (int32_t i = 1; i <= grid.nbx; ++i) {
    for (int32_t j = 1; j <= grid.nby; ++j) {
      if (!marked(marker.values(i, j))) continue;
      const bool inside = mask->nap_storage.is_allocated() && i <= mask->nbx && j <= mask->nby &&
                          mask->nap(i, j) != 0;
      if (!inside) {
        stop_on_field("imposed_marker_real", "marks cell (" + std::to_string(i) + ", " +
                                                 std::to_string(j) + "), which has no node");
      }
    }
  }
}

// The zones' series: a time column, then one discharge column a zone, and a row at least.
void check_zone_discharges(const SIMULATION_SETUP_2D_FV& s) {
  const int32_t n = s.infiltration_geometry.infiltration_zone_count;
  const TABULAR_VALUES& q = s.zone_discharges;
  const bool stored = q.values.is_allocated() && q.values.size(1) >= q.row_count &&
                      q.values.size(2) >= q.column_count;
  if (q.column_count < n + 1 || q.row_count < 1 || !stored) {
    stop_on_field("zone_discharges",
                  "holds " + std::to_string(std::max(q.row_count, 0)) + " rows of " +
                      std::to_string(std::max(q.column_count, 0)) + " columns: the " +
                      std::to_string(n) + " infiltration zones need a time column and one "
                      "discharge column each, over one row at least");
  }
}

// The polygons of the watched cells, each overlapping the block's grid.
void check_convergence_zone(const BLOCKS_2D_FV_PW& block, const SIMULATION_SETUP_2D_FV& s,
                            const NOLT_ARRAY* area) {
  if (s.convergence_zone == nullptr || s.convergence_zone->vectors.count < 1)
    stop_on_field("convergence_zone", "holds no polygon");
  double x0 = block.origin.x, y0 = block.origin.y;
  double x1 = x0 + block.nbx * block.dx, y1 = y0 + block.nby * block.dy;
  if (area != nullptr) {
    const HEADER_NOLT_ARRAY h = area->get_header();
    x0 = h.origx;
    y0 = h.origy;
    x1 = x0 + h.nbx * h.dx;
    y1 = y0 + h.nby * h.dy;
  }
  for (int32_t p = 1; p <= s.convergence_zone->vectors.count; ++p) {
    const VECTOR& polygon = s.convergence_zone->vectors.vector(p);
    double xa = HUGE_VAL, xb = -HUGE_VAL, ya = HUGE_VAL, yb = -HUGE_VAL;
    // A closed polygon's chain comes back to its first record: its vertices are counted.
    const SEGMENT_PTR* r = polygon.first_segment;
    for (int32_t k = 1; k <= polygon.nb_vertices && r != nullptr && r->vertex != nullptr;
         ++k, r = r->next) {
      xa = std::min(xa, r->vertex->x);
      xb = std::max(xb, r->vertex->x);
      ya = std::min(ya, r->vertex->y);
      yb = std::max(yb, r->vertex->y);
    }
    if (!(xb > x0 && xa < x1 && yb > y0 && ya < y1)) {
      stop_on_field("convergence_zone",
                    "polygon " + std::to_string(p) + " (x " + format_shortest(xa) + " to " +
                        format_shortest(xb) + ", y " + format_shortest(ya) + " to " +
                        format_shortest(yb) + ") lies outside the block's grid (x " +
                        format_shortest(x0) + " to " + format_shortest(x1) + ", y " +
                        format_shortest(y0) + " to " + format_shortest(y1) + ")");
    }
  }
  // Any other code watches no value: every change would be 0 and the run would end as
  // steady at its first test.
  for (size_t k = 0; k < s.convergence_variable_codes.size(); ++k) {
    const int32_t code = s.convergence_variable_codes[k];
    if (code != watched_water_level && code != watched_discharge_norm) {
      stop_on_field("convergence_variable_codes",
                    "holds " + std::to_string(code) + " at place " + std::to_string(k + 1) +
                        ": a watched variable is 1 (water level) or 2 (unit-discharge norm)");
    }
  }
  // The watched cells are tested when the recordings since the last test reach the period:
  // below 1 the count passes it after one test at most, and the run never stops early.
  if (s.convergence_option < 1) {
    stop_on_field("convergence_option",
                  "is " + std::to_string(s.convergence_option) +
                      ": the watched cells are tested every convergence_option recordings, "
                      "1 at least");
  }
}

// The value of the marked cells, and their series for the types that interpolate one: a depth
// below 0 or of no number would reach the cells' state at the first step, a series whose
// times do not rise an interpolation between equal times.
void check_imposed_condition(const SIMULATION_SETUP_2D_FV& s) {
  const int32_t type = s.imposed_condition_type;
  if (const std::string fault = strong_condition_value_fault(type, s.imposed_value);
      !fault.empty()) {
    stop_on_field("imposed_value", "is " + format_shortest(s.imposed_value) + " for the type " +
                                       std::to_string(type) + ", " + fault);
  }
  const bool interpolated = type == 1 || type == 11 || type == 2 || type == 21 || type == 3;
  if (s.imposed_series == nullptr || !interpolated) return;
  if (const std::string fault =
          condition_series_fault(*s.imposed_series, type == 1 || type == 11, false);
      !fault.empty()) {
    stop_on_field("imposed_series", "for the type " + std::to_string(type) + ": " + fault);
  }
}

// The conditions that the border sets take from the start of the lists: an imposed Froude
// number of 0 would give the outflow side an infinite depth.
void check_border_conditions(const SIMULATION_SETUP_2D_FV& s) {
  const int32_t used = std::max(s.geometry_borders.count, s.index_borders.count);
  const size_t n = std::min({static_cast<size_t>(std::max(used, 0)),
                             s.border_condition_types.size(), s.border_condition_values.size()});
  for (size_t k = 0; k < n; ++k) {
    const int32_t code = s.border_condition_types[k];
    const double value = s.border_condition_values[k];
    if (const std::string fault = weak_condition_value_fault(code, value); !fault.empty()) {
      stop_on_field("border_condition_values", "holds at " + std::to_string(k + 1) + " the value " +
                                                   format_shortest(value) + " for the code " +
                                                   std::to_string(code) + ", " + fault);
    }
  }
}

// The time the run will start at: the "Start Time" that the block's own parameter file gives
// over its default of 0 when the set-up reads it (the positional form holds none). Not the
// block's time of the moment, which an earlier run of the block left at that run's end.
double start_time_of_setup(const SIMULATION_SETUP_2D_FV& s) {
  BLOCKS_2D_FV_PW located;
  located.set_simulation_paths(s.input_directory, s.generic_name, s.output_directory,
                               s.output_generic_name);
  const std::string path = std::string(trim_trailing_blanks(located.simulation_path)) + ".param";
  double start = 0.0;
  if (!file_exists(path)) return start;
  DYNAMIC_LIST_OF_GROUP file;
  file.read_parameters_from_file(path);
  if (file.has_2d_simulation_groups()) file.get_double_parameter("Start Time", "Time", start);
  return start;
}

// What the steps need of the description, before any of them runs.
void check_simulation_setup(const BLOCKS_2D_FV_PW& block, const SIMULATION_SETUP_2D_FV& s,
                            const NOLT_ARRAY* area) {
  // The time loop runs until the time reaches the end: an end before the start, or of no
  // number, would run no step, or fixed steps onwards to the iteration limit, without a word.
  // A start of no finite number is the parameter reader's to refuse.
  const double start = start_time_of_setup(s);
  if (std::isnan(s.maximum_time) || (std::isfinite(start) && s.maximum_time < start)) {
    stop_on_field("maximum_time", "is " + format_shortest(s.maximum_time) +
                                      ": the run ends when its time reaches it, which must not "
                                      "lie before its start time " +
                                      format_shortest(start) + " s");
  }
  if (s.infiltration_geometry.infiltration_zone_count > 0) check_zone_discharges(s);
  if (s.convergence_mode == 2) check_convergence_zone(block, s, area);
  if (s.runge_kutta_stages > 3) {
    stop_on_field("runge_kutta_stages", "is " + std::to_string(s.runge_kutta_stages) +
                                            ": the description holds 3 coefficients");
  }
  // The settings the parameter file's reader refuses, refused here too: an unknown
  // reconstruction has no pass and ends the process, and the others step no time, unstably,
  // or not as asked, without a word.
  if (s.reconstruction != 1 && s.reconstruction != 2) {
    stop_on_field("reconstruction", "is " + std::to_string(s.reconstruction) +
                                        ": it is 1 (constant in each cell) or 2 (linear)");
  }
  if (s.maximum_iterations < 0) {
    stop_on_field("maximum_iterations", "is " + std::to_string(s.maximum_iterations) +
                                            ": the run makes at most this many iterations, "
                                            "which must not be below 0");
  }
  if (!(s.courant_number > 0.0 && s.courant_number <= 1.0)) {
    stop_on_field("courant_number", "is " + format_shortest(s.courant_number) +
                                        ": the time step is this fraction of the cells' "
                                        "crossing time, above 0 and not above 1");
  }
  if (!(s.maximum_froude > 0.0)) {
    stop_on_field("maximum_froude", "is " + format_shortest(s.maximum_froude) +
                                        ": the velocities are limited to this Froude number, "
                                        "which must be above 0");
  }
  if (s.write_type != 1 && s.write_type != 2) {
    stop_on_field("write_type", "is " + std::to_string(s.write_type) +
                                    ": it is 1 (results every write_frequency iterations) or 2 "
                                    "(every write_frequency seconds)");
  }
  if (!(s.write_frequency >= 0.0)) {
    stop_on_field("write_frequency", "is " + format_shortest(s.write_frequency) +
                                         ": results are written every this many iterations or "
                                         "seconds, which must not be below 0");
  }
  const GRID_COUNTS grid = grid_of(block, area);
  BLOCKS_2D_FV_PW scratch;
  const MESH_2D& mask = mask_after_setup(block, area, scratch);
  check_computed_area(s, mask);
  const bool in_double = s.double_precision_inputs;
  if (in_double) {
    check_array(s.topography_double, "topography_double", grid);
  } else {
    check_array(s.topography_real, "topography_real", grid);
  }
  const int32_t code = block.model_code;
  // The macro cells' relations come from the tabulation of the block's data files alone: a
  // block built from a description would step cells that have none.
  if (code == 21) {
    stop_on_field("model_code",
                  "is 21: its macro cells take their storage and conveyance "
                  "relations from the data files of a simulation folder, which a "
                  "description does not give");
  }
  const bool transport = code == 4 || code == 5;
  if (!transport && s.roughness_array_given) check_array(s.roughness_real, "roughness_real", grid);
  if (code == 6 && s.second_coefficient_real != nullptr)
    check_array(s.second_coefficient_real, "second_coefficient_real", grid);
  if (transport && s.fourth_coefficient_array_given)
    check_array(s.fourth_coefficient_real, "fourth_coefficient_real", grid);
  if (s.initial_state_mode != 1) {
    if (in_double) {
      check_array(s.initial_depth_double, "initial_depth_double", grid);
      check_array(s.initial_qx_double, "initial_qx_double", grid);
      check_array(s.initial_qy_double, "initial_qy_double", grid);
    } else {
      check_array(s.initial_depth_real, "initial_depth_real", grid);
      check_array(s.initial_qx_real, "initial_qx_real", grid);
      check_array(s.initial_qy_real, "initial_qy_real", grid);
    }
    if (s.turbulence_model == 4) {
      check_array(s.initial_k_real, "initial_k_real", grid);
      check_array(s.initial_epsilon_real, "initial_epsilon_real", grid);
    }
  }
  if (transport) check_array(s.fifth_unknown_real, "fifth_unknown_real", grid);
  if (code == 5) check_array(s.source_real, "source_real", grid);
  if (s.imposed_marker_real != nullptr) {
    check_array(s.imposed_marker_real, "imposed_marker_real", grid);
    check_marked_cells(s, mask, grid);
    check_imposed_condition(s);
  }
  check_border_conditions(s);
}

template <class ARRAY>
double at_cell(const ARRAY* array, const NODE_2D_PURE_WATER& c) {
  return static_cast<double>(array->values(c.i, c.j));
}

// A block initialised again starts a new simulation: what its earlier run left that refers to
// the cells and borders the mesher is about to replace goes first (the step kernels' plan of
// the lists, the drying marks, the imposed-value cells), then those cells and
// borders. The mask stays: a description without one meshes the block's.
void release_earlier_run(BLOCKS_2D_FV_PW& block) {
  block.step_plan.reset();
  block.relinked_cells.clear();
  block.relinked_borders.clear();
  block.relinked_many = false;
  block.drying_marks.drop();
  block.strong_bc_nodes.count = 0;
  block.source_nodes.count = 0;
  block.flood_list.count = 0;
  block.replacement_borders.reset();
  block.block_nodes.deallocate();
  block.block_borders.deallocate();
  block.storage.release();
  block.nb_borders = 0;
  block.time_loop_prepared = false;
  block.first_step_ready = false;
}

// Zone i's series: column 1 and column i + 1 of the description's table.
void set_zone_series(INFILTRATION_ZONE& zone, const TABULAR_VALUES& discharges, int32_t i) {
  TABULAR_VALUES two;
  two.copy_tabular_values(discharges);
  const int32_t rows = discharges.row_count;
  two.allocate_tabular_values(rows, 2);
  for (int32_t r = 1; r <= rows; ++r) {
    two.values(r, 1) = discharges.values(r, 1);
    two.values(r, 2) = discharges.values(r, i + 1);
  }
  zone.set_zone_hydrogram(two);
}

// The cells of the zones, from the files the description's geometry names (or its cell
// table), through a geometry of the block's own: the description stays as it was given.
void find_zone_cells_from_description(INFILTRATION_ZONES& zones,
                                      const SETUP_INFILTRATION_GEOMETRY& given) {
  GEOMETRY_INFILTRATION_ZONE geometry;
  geometry.geometry_file_name = given.geometry_file_name;
  geometry.weight_file_name = given.weight_file_name;
  geometry.divisor_file_name = given.divisor_file_name;
  geometry.geometry_kind = given.geometry_kind;
  geometry.value_kind = given.value_kind;
  geometry.cell_table = given.cell_table;
  geometry.nb_zones_declared = given.infiltration_zone_count;
  geometry.find_zone_cells(zones);
  geometry.free_infiltration_geometry();
}

// A copy of the polygon's points, its ring closed as the polygon's is.
VECTOR* copy_of_polygon(const VECTOR& polygon) {
  auto* copy = new VECTOR;
  const SEGMENT_PTR* r = polygon.first_segment;
  for (int32_t k = 1; k <= polygon.nb_vertices && r != nullptr && r->vertex != nullptr;
       ++k, r = r->next)
    copy->add_point_to_vector(r->vertex->x, r->vertex->y);
  if (polygon.closed) copy->close_vector();
  copy->used = polygon.used;
  return copy;
}

void set_coefficient(NODE_2D_PURE_WATER& c, int32_t k, double value) {
  const VALUE_RUN coefficients = c.coefficients();
  if (coefficients.size() >= k) coefficients(k) = value;
}

}  // namespace

void BLOCKS_2D_FV_PW::initialise_simulation_2d_fv(const SIMULATION_SETUP_2D_FV& s) {
  // 1. The work array of the polygon sources, filled with the description's check.
  check_model_code_configured(simulation_type);
  NOLT_REAL_2D work;
  const NOLT_ARRAY* area = computed_area(s, work);
  check_simulation_setup(*this, s, area);
  if (block_nodes.is_allocated() || time_loop_prepared) release_earlier_run(*this);

  // 2-5. Paths, output folder, log, the block's own parameter file.
  set_simulation_paths(s.input_directory, s.generic_name, s.output_directory,
                       s.output_generic_name);
  std::string out = output_directory;
  make_folder_tree(out, true);
  open_simulation_log();
  end_time_from_description = true;
  try {
    read_simulation_parameters();
  } catch (...) {
    end_time_from_description = false;
    throw;
  }
  end_time_from_description = false;

  // 6-10. The description's settings around the imposition of the model code's configuration.
  update_every = s.update_every;
  turbulence_model = s.turbulence_model;
  age_computation = s.age_computation;
  first_step_implicit_matrix = s.divergence_correction;
  impose_model_parameters();
  reconstruction = s.reconstruction;
  limiter = s.limiter;
  limiter_tolerance = s.limiter_tolerance;
  set_cutcell_options(s.cutcell_border_option, s.cutcell_node_option);
  minimum_porosity = s.minimum_porosity;
  cutcell_merging = s.cell_merging;
  limit_conveyance_porosity = s.limit_conveyance_porosity;
  choice_method = s.choice_method;
  impervious_treatment = s.impervious_treatment;
  turbulence_index = s.turbulence_index;
  turbulence_parameter = s.turbulence_parameter;
  turbulence_viscosity_max = s.turbulence_viscosity_max;
  turbulence_init_ke = s.turbulence_init_ke;

  // 11. The computed area; without a source the block keeps its mask.
  if (area != nullptr) {
    set_mesh_from_header(area->get_header());
    fill_nap_from_array(*area);
    copy_node_grid_geometry(node_numbers, *area);
    if (s.mask_array == nullptr && s.mask_zone == nullptr) cutcell_zones = s.mask_polygons;
  }

  // 12. Cells and borders.
  mesher_2D_FV();

  // 13. The bed.
  for (int32_t k = 1; k <= block_nodes.size(); ++k) {
    NODE_2D_PURE_WATER* c = block_nodes(k);
    if (!c) continue;
    c->values().previous(unknown_bed) = s.double_precision_inputs ? at_cell(s.topography_double, *c)
                                                                  : at_cell(s.topography_real, *c);
  }

  // 14-16. Time, results, scheme and friction settings.
  max_iteration = s.maximum_iterations;
  end_time = s.maximum_time;
  time_step = s.time_step;
  variable_time_step = (s.variable_time_step & 1) != 0;
  write_frequency = s.write_frequency;
  write_type = s.write_type;
  max_froude = s.maximum_froude;
  precision = s.precision;
  rk_coefficients.deallocate();
  rk_coefficients.allocate(std::max(s.runge_kutta_stages, 0));
  for (int32_t k = 1; k <= s.runge_kutta_stages; ++k)
    rk_coefficients(k) = s.runge_kutta_coefficients[static_cast<size_t>(k - 1)];
  rk_stage_count = s.runge_kutta_stages;
  courant_number = s.courant_number;
  friction_law = static_cast<int8_t>(s.friction_law & 0xff);

  // 17, 18. Coefficients and initial unknowns at the current level, cell by cell.
  const bool transport = model_code == 4 || model_code == 5;
  const bool uniform = s.initial_state_mode == 1;
  for (int32_t k = 1; k <= block_nodes.size(); ++k) {
    NODE_2D_PURE_WATER* c = block_nodes(k);
    if (!c) continue;
    if (!transport) {
      set_coefficient(*c, 1, s.roughness_array_given ? at_cell(s.roughness_real, *c)
                                                     : s.uniform_roughness);
    }
    if (model_code == 6) {
      // Coefficient 2 is the depth that scales the celerity of this model.
      set_coefficient(*c, 2, s.second_coefficient_real ? at_cell(s.second_coefficient_real, *c)
                                                       : model_6_default_coefficient_2);
      set_coefficient(*c, 3, 0.0);
    }
    if (transport) {
      set_coefficient(*c, 4, s.fourth_coefficient_array_given
                                 ? at_cell(s.fourth_coefficient_real, *c)
                                 : s.uniform_fourth_coefficient);
    }
    const UNKNOWN_TRIPLES u = c->values();
    if (uniform) {
      u.previous(unknown_depth) = s.initial_depth;
      u.previous(unknown_qx) = s.initial_qx;
      u.previous(unknown_qy) = s.initial_qy;
    } else if (s.double_precision_inputs) {
      u.previous(unknown_depth) = at_cell(s.initial_depth_double, *c);
      u.previous(unknown_qx) = at_cell(s.initial_qx_double, *c);
      u.previous(unknown_qy) = at_cell(s.initial_qy_double, *c);
    } else {
      u.previous(unknown_depth) = at_cell(s.initial_depth_real, *c);
      u.previous(unknown_qx) = at_cell(s.initial_qx_real, *c);
      u.previous(unknown_qy) = at_cell(s.initial_qy_real, *c);
    }
    if (turbulence_model == 4 && u.count() >= 6) {
      u.previous(5) = uniform ? s.initial_k : at_cell(s.initial_k_real, *c);
      u.previous(6) = uniform ? s.initial_epsilon : at_cell(s.initial_epsilon_real, *c);
    }
    if (transport && u.count() >= 5) u.previous(5) = at_cell(s.fifth_unknown_real, *c);
  }

  // 19, 20. The boundary borders of both sets, border i of either taking condition i.
  // The sets only carry the requests: imposing changes neither, nor the two lists.
  if (s.geometry_borders.count > 0)
    const_cast<GEOMETRY_BORDERS&>(s.geometry_borders)
        .impose_geometry_borders(s.border_condition_types, s.border_condition_values, *this);
  if (s.index_borders.count > 0)
    const_cast<INDEX_BORDERS&>(s.index_borders)
        .impose_index_borders(s.border_condition_types, s.border_condition_values, *this);

  // 21. The marked cells, column after column of the grid.
  if (s.imposed_marker_real != nullptr) {
    const CELL_NUMBERS numbers(node_numbers, *this);
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = 1; j <= nby; ++j) {
        if (!marked(s.imposed_marker_real->values(i, j))) continue;
        NODE_2D_PURE_WATER& c = *block_nodes(numbers.get(i, j));
        c.strong_bc_type = static_cast<uint8_t>(s.imposed_condition_type);
        c.own_side_values().strong_bc_value = s.imposed_value;
        // A cell keeps its own copy of the series.
        if (s.imposed_series != nullptr) {
          c.own_side_values().strong_bc_series = std::make_unique<TABULAR_VALUES>();
          c.own_side_values().strong_bc_series->copy_tabular_values(*s.imposed_series);
        }
        strong_bc_nodes.add_node_to_list_2d_fv(c);
      }
    }
  }

  // 22. The infiltration zones, each with its column of the description's series; the cells
  // they feed are kept among the source cells, as on the folder road.
  if (const int32_t n = s.infiltration_geometry.infiltration_zone_count; n > 0) {
    infiltration_zones.model = this;
    infiltration_zones.allocate_infiltration_zones(n);
    for (int32_t i = 1; i <= n; ++i) {
      INFILTRATION_ZONE& zone = infiltration_zones.zone(i);
      zone.model = this;
      zone.evaluation_type = s.infiltration_geometry.zone_evaluation_type;
      zone.window_offset = s.infiltration_geometry.zone_window_offset;
      set_zone_series(zone, s.zone_discharges, i);
    }
    find_zone_cells_from_description(infiltration_zones, s.infiltration_geometry);
    // A zone of water that the geometry gives no cell would bring it into none.
    if (const int32_t z = zone_of_discharge_without_cells(infiltration_zones); z > 0) {
      stop_on_field("infiltration_geometry",
                    "gives no cell of the block to the infiltration zone " + std::to_string(z) +
                        ", whose discharge would enter no cell");
    }
    register_zone_cells_2d_fv();
  }

  // 23. The imposed values once.
  apply_strong_bc_nodes();

  // 24. The watched cells inside the polygons of the convergence zone, recorded after every
  // step, and the steady-state stop on them.
  if (s.convergence_mode == 2) {
    local_convergence_nodes = std::make_unique<CONVERGENCE_NODES_LOCAL_2D>();
    local_convergence_nodes->zone_source = std::make_unique<ZONE>();
    for (int32_t p = 1; p <= s.convergence_zone->vectors.count; ++p) {
      local_convergence_nodes->zone_source->vectors.add_vector_to_list(
          copy_of_polygon(s.convergence_zone->vectors.vector(p)));
    }
    local_convergence_nodes->init_local_convergence_nodes_from_cells(
        s.convergence_thresholds, s.convergence_variable_codes, s.convergence_option, *this);
    stop_test = 2;
    change_tolerance = -1.0;
  }

  // 25, 26. Cut-cell merging, reconstruction and computed lists as on the folder road.
  // A small cell that merges into no neighbour (closed towards every computed cell) stays
  // out as with merging off, and hands its conditions over the same way.
  if (cutcell_merging != 0) merge_cutcell_borders_2d_fv();
  hand_over_left_out_conditions(*this);
  prepare_block_reconstruction();
  find_computed_nodes_and_borders();

  // 27. The source of the residence-time model.
  if (model_code == 5) {
    for (int32_t k = 1; k <= block_nodes.size(); ++k) {
      NODE_2D_PURE_WATER* c = block_nodes(k);
      if (c && c->source().size() >= 1) c->source()(1) = at_cell(s.source_real, *c);
    }
  }

  // 28, 29. The whole vocabulary with the values now set goes into the set of the file read
  // (the declared defaults stay in their own set), and the default file takes them; the work
  // array goes with this scope.
  define_simulation_parameters_2d_fv(read_parameter_set);

  // The block stands at the start of its simulation, as one set up from its folder: the first
  // prepared loop begins it at its "Start Time", 0 or later, its result set begun there.
  first_step_ready = false;
  start_pending = true;
}

}  // namespace nolt
