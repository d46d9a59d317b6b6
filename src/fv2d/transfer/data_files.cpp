// The data files of a 2D block: its translation, initial state, cell coefficients, zones,
// watched borders and cells and block-wide tables, all optional and read in a fixed order, or
// only the arrays that the block's data list file names.

#include "fv2d/transfer/data_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/cell_storage.hpp"
#include "fv2d/cells/input_files.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/setup_threads.hpp"
#include "fv2d/transfer/input_transfer.hpp"
#include "fv2d/transfer/transfer_windows.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

// ---- free-format text inputs -------------------------------------------------------------------

bool FreeFormatFile::open(std::string_view path) {
  close();
  path_ = std::string(path);
  file_ = open_file(path, "r");
  return file_ != nullptr;
}

void FreeFormatFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

template <class T>
bool FreeFormatFile::read_value(T& value) {
  if (file_ == nullptr) return false;
  while (read_line(file_, line_)) {
    ListReader reader(line_);
    const ListStatus status = reader.read(value);
    // A null value (a lone comma) is a value read that leaves its target as it was.
    if (status == ListStatus::ok || status == ListStatus::null_value) return true;
    if (status == ListStatus::error) return false;
  }
  return false;
}

bool FreeFormatFile::read(std::string& text) {
  if (!read_value(text)) return false;
  if (text.size() > 255) text.resize(255);
  return true;
}

bool FreeFormatFile::read(int32_t& value) { return read_value(value); }
bool FreeFormatFile::read(double& value) { return read_value(value); }

// ---- the block's data files --------------------------------------------------------------------

namespace {

// Transfer targets: 1 an unknown's current value, 2 a cell coefficient, 10 a factor of one.
constexpr int8_t to_unknown = 1;
constexpr int8_t to_coefficient = 2;
constexpr int8_t to_coefficient_factor = 10;
// Cell coefficients.
constexpr int32_t coefficient_roughness = 1;
constexpr int32_t coefficient_infiltration_zone = 2;
constexpr int32_t coefficient_variable_infiltration = 3;
constexpr int32_t coefficient_drag = 4;  // the diffusivity shares it
// Storage-type code of a header for 32-bit integer values.
constexpr int32_t integer_storage = 6;

// A state or bed level that is no finite number spreads through every cell it touches: the
// cell that holds one stops the reading with the file, the cell and the value.
void check_finite_unknown(BLOCK_CONTEXT& block, const std::string& name, int32_t which) {
  const auto n = static_cast<int32_t>(std::min<int64_t>(block.node_count, block.block_nodes.size()));
  // The first cell holding one, looked for among the set-up's threads; then its message.
  const auto holds_one = [&](int32_t e) {
    const NODE_2D_PURE_WATER* c = block.block_nodes(e);
    if (c == nullptr) return false;
    const UNKNOWN_TRIPLES values = c->values();
    if (which > values.count()) return false;
    for (int32_t slot = 1; slot <= 3; ++slot)
      if (!std::isfinite(values(slot, which))) return true;
    return false;
  };
  int32_t first = n + 1;
  const int32_t threads = block_setup_threads(block, n);
#pragma omp parallel for schedule(static) reduction(min : first) num_threads(threads) if (threads > 1)
  for (int32_t e = 1; e <= n; ++e)
    if (e < first && holds_one(e)) first = e;
  for (int32_t e = first; e <= n; ++e) {
    const NODE_2D_PURE_WATER* c = block.block_nodes(e);
    if (c == nullptr || which > c->values().count()) continue;
    for (int32_t slot = 1; slot <= 3; ++slot) {
      const double v = c->values()(slot, which);
      if (std::isfinite(v)) continue;
      const CELL_CENTRE at = c->centre();
      stop("Error in the file " + name + " : the cell (" + std::to_string(c->i) + ", " + std::to_string(c->j) +
               ") at x " + format_shortest(at.x) + ", y " + format_shortest(at.y) + " takes the value " +
               format_shortest(v) + ", which is no finite number",
           &block.log);
    }
  }
}

// A negative or undefined roughness would turn friction into a push, an infinite one stops
// the water in the first step and leaves a state that is no number some steps later; 0 stays
// frictionless.
void check_roughness(BLOCK_CONTEXT& block, const std::string& name) {
  for (int32_t n = 1; n <= block.node_count; ++n) {
    const NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    if (cell == nullptr) continue;
    const double k = cell->coefficients()(coefficient_roughness);
    if (std::isfinite(k) && k >= 0.0) continue;
    stop("The roughness coefficient of cell (" + std::to_string(cell->i) + ", " +
             std::to_string(cell->j) + ") in " + name + " is " + double_to_text(k) +
             (std::isfinite(k) ? ": it must be 0 or more" : ", which is no finite number"),
         &block.log);
  }
}

// A negative initial depth is no water a cell can hold: the cell that holds one stops the
// reading with the file, the cell and the value, rather than start dry.
void check_initial_depth(BLOCK_CONTEXT& block, const std::string& name) {
  for (int32_t n = 1; n <= block.node_count; ++n) {
    const NODE_2D_PURE_WATER* c = block.block_nodes(n);
    if (c == nullptr) continue;
    const double h = c->values().previous(unknown_depth);
    if (!(h < 0.0)) continue;
    const CELL_CENTRE at = c->centre();
    stop("Error in the file " + name + " : the cell (" + std::to_string(c->i) + ", " +
             std::to_string(c->j) + ") at x " + format_shortest(at.x) + ", y " +
             format_shortest(at.y) + " takes the initial depth " + format_shortest(h) +
             ", below 0",
         &block.log);
  }
}

// A grid on the mask's cells is copied cell by cell, so it must be the mask's own grid: a
// smaller or shifted one leaves cells without data, a larger one drops its values without a
// word. Any other grid is aggregated onto the cells (the "Method of Aggregation"); a cell whose
// window reaches beyond it, or holds none of its selected cells, would take the missing value
// (a bed, a depth or a roughness of 999999 or -999999), so it must give every computed cell
// data.
void require_mask_grid(BLOCK_CONTEXT& block, const NOLT_REAL_2D& grid, const std::string& name) {
  if (block.macro_cells) return;
  const std::string shapes =
      grid_shape(grid.nbx, grid.nby, grid.dx, grid.dy, grid.origx, grid.origy) + ") ";
  const std::string mask =
      grid_shape(block.nbx, block.nby, block.dx, block.dy, block.origin.x, block.origin.y) + ")";
  if (lies_on_block_grid(block, grid)) {
    const auto near = [](double a, double b, double cell) {
      return std::fabs(a - b) <= 1e-6 * std::fabs(cell);
    };
    if (grid.nbx == block.nbx && grid.nby == block.nby && near(grid.origx, block.origin.x, block.dx) &&
        near(grid.origy, block.origin.y, block.dy)) {
      return;
    }
    stop("The grid of " + name + " (" + shapes + "is not the grid of the mask (" + mask, &block.log);
  }
  transfer_detail::CellWindows windows(block, grid, block.translation.x - grid.translx,
                                       block.translation.y - grid.transly);
  for (int32_t n = 1; n <= block.node_count; ++n) {
    const NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    if (cell == nullptr || windows.count(cell->i, cell->j)[0] > 0) continue;
    stop("The grid of " + name + " (" + shapes + "gives no value over cell (" +
             std::to_string(cell->i) + ", " + std::to_string(cell->j) + ") of the mask (" + mask +
             ": a grid on other cells must cover every computed cell",
         &block.log);
  }
}

// The cells of a macro-cell block store and convey water by the relations that their fine
// topography gives them; a cell without one has no level to read, and its borders no strips:
// the block stops before it computes. `source` names where the topography was to come from.
void require_macro_relations(BLOCK_CONTEXT& block, const std::string& source) {
  if (!block.macro_cells) return;
  for (int32_t n = 1; n <= block.node_count; ++n) {
    const NODE_2D_PURE_WATER* cell = block.block_nodes(n);
    if (cell == nullptr || cell->arrays().relation != nullptr) continue;
    stop("The macro-cell block (model code " + std::to_string(block.model_code) +
             ") has no topography from " + source + ": cell (" + std::to_string(cell->i) + ", " +
             std::to_string(cell->j) +
             ") takes no storage or conveyance relation; a macro-cell block needs its fine "
             "topography as a real array",
         &block.log);
  }
}

}  // namespace

void read_block_data_files(BLOCK_CONTEXT& block, const BLOCK_DATA_FILES_2D& data,
                           const TRANSFER_OPERATIONS_2D& table) {
  const auto entry = [&](std::string_view message) {
    block.log.write_to_file(message, std::nullopt, std::nullopt, true, block.verbose);
  };
  const auto missing = [&](std::string_view what) {
    block.log.write_warning_block("Missing file : " + std::string(what), block.verbose);
  };
  const auto file = [&](std::string_view extension) {
    return concatenate_texts(block.simulation_path, extension);
  };
  // Every real file goes through this one array, each into storage sized from its own header.
  NOLT_REAL_2D work;
  NOLT_INTEGER_2D work_integer;
  // The initial state and the roughness cover the mask (`whole_grid`); factor grids may cover a
  // part of it.
  // A coefficient beyond the cells' own would be written past their values.
  const auto require_coefficient = [&](const std::string& name, int32_t which,
                                       std::string_view purpose) {
    const int32_t coefficients = block.storage.sizes().coefficient_count;
    if (which > coefficients) {
      stop("The " + std::string(purpose) + " file " + name + " gives cell coefficient " +
               std::to_string(which) + ", which the cells of this block (model code " +
               std::to_string(block.model_code) + ", " + std::to_string(coefficients) +
               " coefficients) do not carry",
           &block.log);
    }
  };
  const auto transfer_if_present = [&](const std::string& name, int32_t which, int8_t kind,
                                       std::string_view purpose, bool whole_grid) {
    if (!file_exists(name)) return false;
    if (kind != to_unknown) require_coefficient(name, which, purpose);
    read_input_file(block, purpose, name, [&] {
      work.read_array(name, nullptr, true);
      require_grid_geometry(work.get_header(), name);
    });
    if (whole_grid) require_mask_grid(block, work, name);
    table.put_array_values_into_nodes(work, which, kind);
    if (kind == to_unknown) check_finite_unknown(block, name, which);
    if (kind == to_unknown && which == unknown_depth) check_initial_depth(block, name);
    return true;
  };

  entry("Reading data from disk...");

  // A data list replaces the whole sequence; its end is the first category name that cannot
  // be read.
  const std::string list_name = file(".lst");
  if (file_exists(list_name)) {
    entry("Reading data from (.lst) file");
    FreeFormatFile list;
    if (!list.open(list_name)) stop("Error opening the file " + list_name, &block.log);
    std::string category;
    while (list.read(category)) data.read_listed_block_arrays(category, list);
    require_macro_relations(block, "the data list " + list_name);
    return;
  }

  entry("Reading translation coordinates");
  const std::string translation_name = file(".trl");
  if (file_exists(translation_name)) {
    FreeFormatFile f;
    if (!f.open(translation_name)) stop("Error opening the file " + translation_name, &block.log);
    std::string label;
    double x = 0.0;
    double y = 0.0;
    if (!f.read(label) || !f.read(x) || !f.read(y)) {
      stop("Error reading the translation file " + translation_name, &block.log);
    }
    // Every coordinate of the block's results takes the translation.
    if (!std::isfinite(x) || !std::isfinite(y)) {
      stop("The translation file " + translation_name + " gives x = " + format_shortest(x) +
               ", y = " + format_shortest(y) + ": both must be finite numbers",
           &block.log);
    }
    block.translation.set_vertex(x, y);
  } else {
    missing(".trl");
  }

  struct InitialFile {
    const char* extension;
    const char* entry;
    int32_t which;
    int8_t kind;
    const char* missing;
    bool k_epsilon_only;
  };
  static constexpr InitialFile initial_files[] = {
      {".top", "Reading topography", unknown_bed, to_unknown, "topography", false},
      {".hbin", "Reading initial waterdepth", unknown_depth, to_unknown, "waterdepth", false},
      {".qxbin", "Reading initial discharge X", unknown_qx, to_unknown, "discharge X", false},
      {".qybin", "Reading initial discharge Y", unknown_qy, to_unknown, "discharge Y", false},
      {".kbin", "Reading initial k", 5, to_unknown, "k", true},
      {".epsbin", "Reading initial e", 6, to_unknown, "e", true},
      {".frot", "Reading roughness coefficient", coefficient_roughness, to_coefficient, "roughness",
       false},
  };
  // Turbulence model 4 is the k-epsilon model: unknowns 5 and 6 are k and epsilon, which the
  // cells of the model code must carry.
  const int32_t unknowns = block.storage.sizes().unknown_count;
  if (block.turbulence_model == 4 && unknowns < 6) {
    stop("Error in the parameters : the key \"Turbulence model\" of the group \"Turbulence "
         "Model\" in " +
             file(".param") + " is 4, the k-epsilon model, whose k and epsilon the cells of "
             "model code " + std::to_string(block.model_code) + " (" + std::to_string(unknowns) +
             " unknowns) do not carry",
         &block.log);
  }
  for (const InitialFile& f : initial_files) {
    if (f.k_epsilon_only && block.turbulence_model != 4) continue;
    entry(f.entry);
    if (!transfer_if_present(file(f.extension), f.which, f.kind, f.missing, true)) {
      missing(f.missing);
    }
    if (f.which == unknown_bed && f.kind == to_unknown)
      require_macro_relations(block, "the file " + file(f.extension));
  }

  // Surface factors multiply the roughness already in the cells; no word when absent.
  const std::string surface_name = file(".frot_surfmod");
  if (file_exists(surface_name)) {
    entry("Reading modified roughness coefficient (surface)");
    transfer_if_present(surface_name, coefficient_roughness, to_coefficient_factor,
                        "modified roughness", false);
  }

  check_roughness(block, file(".frot"));

  // The roof-rain option is on for any odd stored value: the gutter factors are written as
  // ".infc", which the infiltration zones below take as the weights of their cells.
  if (block.roof_rain % 2 != 0 && data.write_gutter_infiltration_factors) {
    data.write_gutter_infiltration_factors();
  }

  entry("Reading infiltration index");
  const std::string series_name = file(".infil");
  // The zone-number array comes before the polygons when both are there; ".infc" weighs the
  // cells' shares when it exists.
  const std::string weights_name = file(".infc");
  const std::optional<std::string_view> weights =
      file_exists(weights_name) ? std::optional<std::string_view>(weights_name) : std::nullopt;
  // The zones' cells are the block's source cells from here on.
  const auto empty_source_cells = [&] {
    block.source_nodes.init_list_of_nodes_2d_fv(std::max<int32_t>(block.node_count, 1));
  };
  if (file_exists(file(".inf")) && file_exists(series_name)) {
    empty_source_cells();
    data.infiltration_zones.read_infiltration_zones(series_name, file(".inf"), block,
                                                    zone_quantity_source, weights);
    // A zone of water that no cell takes would bring it into none.
    require_zones_with_cells(data.infiltration_zones, file(".inf"), series_name);
  } else if (file_exists(file(".inf.vec")) && file_exists(series_name)) {
    empty_source_cells();
    data.infiltration_zones.read_infiltration_zones(series_name, file(".inf.vec"), block,
                                                    zone_quantity_source, weights, std::nullopt,
                                                    zone_geometry_polygons);
    require_zones_with_cells(data.infiltration_zones, file(".inf.vec"), series_name);
  } else {
    missing("infiltration");
  }

  entry("Reading infiltration index");
  if (file_exists(file(".exf")) && file_exists(file(".exfil"))) {
    read_input_file(block, "exfiltration zones", file(".exf"), [&] {
      data.exfiltration_zones.read_exfiltration_zones(file(".exfil"), file(".exf"), block);
    });
    // A zone that no computed cell of the block takes withdraws nothing, whatever its law.
    for (int32_t z = 1; z <= data.exfiltration_zones.nb_zones; ++z) {
      if (data.exfiltration_zones.zones(z).nb_cells > 0) continue;
      entry("WARNING: no computed cell of the block takes the exfiltration zone " +
            std::to_string(z) + " of " + file(".exfil") + " in the zone grid " + file(".exf") +
            ": the zone withdraws no water");
    }
  }
  data.register_zone_cells_2d_fv();

  entry("Reading variable infilrtration");
  const std::string variable_name = file(".varinf");
  if (file_exists(variable_name)) {
    work_integer.file_name = variable_name;
    read_input_file(block, "variable infiltration", variable_name,
                    [&] {
                      work_integer.read_header();
                      require_grid_geometry(work_integer.get_header(), variable_name);
                    });
    if (work_integer.storage_type == integer_storage) {
      require_coefficient(variable_name, coefficient_variable_infiltration,
                          "variable infiltration");
      read_input_file(block, "variable infiltration", variable_name,
                      [&] { work_integer.read_binary_integer_2d(nullptr, true); });
      table.put_array_values_into_nodes(work_integer, coefficient_variable_infiltration,
                                        to_coefficient);
    } else {
      transfer_if_present(variable_name, coefficient_variable_infiltration, to_coefficient,
                          "variable infiltration", false);
    }
    data.read_variable_infiltration();
  } else {
    missing("variable infiltration");
  }

  // Drag selects the friction with the drag term (code 2) and the momentum balance with its
  // two slope terms (code 37); nothing is written either way.
  if (transfer_if_present(file(".drag"), coefficient_drag, to_coefficient, "drag", false)) {
    block.node_friction_code = 2;
    block.node_residual_code = 37;
  }

  entry("Reading convergence borders");
  if (file_exists(file(".cvg"))) {
    read_input_file(block, "convergence borders", file(".cvg"),
                    [&] { data.watched_borders.read_convergence_borders_2d(file(".cvg"), block); });
  } else {
    missing("convergence borders");
  }

  entry("Reading convergence nodes");
  if (file_exists(file(".cvgn"))) {
    read_input_file(block, "convergence nodes", file(".cvgn"),
                    [&] { data.watched_nodes.read_nodes(file(".cvgn"), block); });
  } else {
    missing("convergence nodes");
  }

  // The concentration is the fifth unknown of the convection-diffusion model.
  if (!transfer_if_present(file(".conc"), 5, to_unknown, "concentration", false)) {
    missing("concentration");
  }

  entry("Reading diffusivity coefficient");
  if (!transfer_if_present(file(".diff"), coefficient_drag, to_coefficient, "diffusivity", false)) {
    missing("diffusivity");
  }

  entry("Reading global granulometry");
  const std::string granulometry_name = file(".granulo");
  if (file_exists(granulometry_name)) {
    if (!block.granulometry) block.granulometry = std::make_unique<TABULAR_VALUES>();
    // The cells look the relation up by their friction factor in column 1.
    read_input_file(block, "global granulometry", granulometry_name, [&] {
      block.granulometry->set_tabular_file(granulometry_name, int8_t{2});
      check_tabular_file_rows(*block.granulometry);
    });
  } else {
    missing("global granulometry");
  }

  entry("Reading global convergence");
  if (file_exists(file(".convg"))) {
    read_input_file(block, "global convergence", file(".convg"),
                    [&] { data.read_global_convergence_nodes_init(file(".convg")); });
  } else {
    missing("global convergence");
  }
}

void read_listed_block_arrays(BLOCK_CONTEXT& block, std::string_view category,
                              FreeFormatFile& list_file, const TRANSFER_OPERATIONS_2D& table) {
  struct Category {
    std::string_view name;
    bool integer;
    int32_t which;
    int8_t kind;
  };
  static constexpr Category categories[] = {
      {"topographie", false, unknown_bed, to_unknown},
      {"h", false, unknown_depth, to_unknown},
      {"qx", false, unknown_qx, to_unknown},
      {"qy", false, unknown_qy, to_unknown},
      {"frottement", false, coefficient_roughness, to_coefficient},
      {"infiltration", true, coefficient_infiltration_zone, to_coefficient},
  };
  const std::string name(trim_blanks(category));
  const Category* found = nullptr;
  for (const Category& c : categories) {
    if (c.name == name) found = &c;
  }
  // No transfer is defined for another name: its arrays would go nowhere.
  if (found == nullptr) {
    stop("Unknown array category in the data list file " + list_file.path() + " : " + name,
         &block.log);
  }

  std::unique_ptr<NOLT_ARRAY> array;
  if (found->integer) {
    array = std::make_unique<NOLT_INTEGER_2D>();
  } else {
    array = std::make_unique<NOLT_REAL_2D>();
  }
  int32_t count = 0;
  if (!list_file.read(count)) {
    stop("Error reading the count of \"" + name + "\" in the data list file " + list_file.path(),
         &block.log);
  }
  for (int32_t k = 1; k <= count; ++k) {
    std::string array_name;
    if (!list_file.read(array_name)) {
      stop("Error reading file " + integer_to_text(k) + " of \"" + name +
               "\" in the data list file " + list_file.path(),
           &block.log);
    }
    array->file_name = std::string(trim_blanks(array_name));
    read_input_file(block, name, array->file_name, [&] {
      array->read_header();
      require_grid_geometry(array->get_header(), array->file_name);
      array->read_binary(nullptr, true);
    });
    table.put_array_values_into_nodes(*array, found->which, found->kind);
    // A listed array is taken as the fixed sequence takes its files.
    if (found->kind == to_unknown) check_finite_unknown(block, array->file_name, found->which);
    if (found->kind == to_coefficient && found->which == coefficient_roughness) {
      check_roughness(block, array->file_name);
    }
  }
}

}  // namespace nolt
