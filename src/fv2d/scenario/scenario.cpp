#include "fv2d/scenario/scenario.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/units.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "results/previous/prev_simulation.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "results/set_2d/record_files.hpp"

namespace nolt {

namespace {

// The rain-on-roofs switch is an integer in Nolt_tools and a logical in the other libraries.
bool rain_on_roofs_is_logical() {
  const LibraryVariant v = library_variant();
  return v == LibraryVariant::nolt_hydrology || v == LibraryVariant::nolt_dll;
}

std::string scenario_path(const SCENARIO_FV& s, std::string_view extension) {
  return join_path(trim_trailing_blanks(s.directory), trim_trailing_blanks(s.generic_name)) +
         std::string(extension);
}

// "RK model" and the coefficients it asks for; any other stage count stops after one line.
void read_runge_kutta_scheme(SCENARIO_FV& s, DYNAMIC_LIST_OF_GROUP& p) {
  p.get_integer_parameter("RK model", "Temporal scheme", s.rk_stage_count);
  switch (s.rk_stage_count) {
    case 1:
      s.rk_coefficients[0] = 1.0;
      break;
    case 2:
      p.get_double_parameter("RK Coeff (2)", "Temporal scheme", s.rk_coefficients[1]);
      p.get_double_parameter("RK Coeff (3)", "Temporal scheme", s.rk_coefficients[2]);
      s.rk_coefficients[2] = 0.0;
      s.rk_coefficients[0] = 1.0 - s.rk_coefficients[1];
      break;
    case 3:
      p.get_double_parameter("RK Coeff (2)", "Temporal scheme", s.rk_coefficients[1]);
      p.get_double_parameter("RK Coeff (3)", "Temporal scheme", s.rk_coefficients[2]);
      s.rk_coefficients[0] = 1.0 - (s.rk_coefficients[1] + s.rk_coefficients[2]);
      break;
    default:
      // The system's line, then the stop naming the file, the key and the code.
      write_list() << "Error on Runge-Kutta scheme --> stop";
      stop("Error in the file " + scenario_path(s, ".scen") +
               " : the key \"RK model\" of the group \"Temporal scheme\" is " +
               std::to_string(s.rk_stage_count) + ", which names no scheme of 1, 2 or 3 stages",
           nullptr, true);
  }
}

// Every parameter of the file taken, else the list of the others and a stop naming the file.
void stop_on_unread_parameters(DYNAMIC_LIST_OF_GROUP& p, const std::string& path, bool pause) {
  if (p.all_parameters_used()) return;
  write_list() << "Error in the file .scen";
  p.print_unused_parameters();
  stop("Error in the file " + path + " : the parameters listed above are not scenario keys",
       nullptr, pause);
}

void read_2d_keys(SCENARIO_FV& s, DYNAMIC_LIST_OF_GROUP& p) {
  p.get_integer_parameter("Maximum iteration", "Time", s.maximum_iterations);
  p.get_double_parameter("Maximum time", "Time", s.maximum_time);
  p.get_double_parameter("Round Time", "Time", s.round_time);
  p.get_double_parameter("Write frequency", "Results", s.write_frequency);
  p.get_integer_parameter("Write type", "Results", s.write_type);
  p.get_integer1_parameter("Reconstruction", "Spatial scheme", s.reconstruction);
  p.get_integer1_parameter("Limiteur", "Spatial scheme", s.limiter);
  p.get_double_parameter("Reconstruction limiter tolerence", "Spatial scheme", s.limiter_tolerance);
  read_runge_kutta_scheme(s, p);
  p.get_double_parameter("Courant Number", "Temporal scheme", s.courant_number);
  p.get_double_parameter("Maximum Froude", "Limitations", s.maximum_froude);
  p.get_integer_parameter("Friction Law", "Source Terms", s.friction_law);
  p.get_logical_parameter("Lecture coeff ou array", "Source Terms", s.roughness_from_array);
  p.get_double_parameter("Friction coefficient", "Source Terms", s.friction_coefficient);
  p.get_logical_parameter("Lecture coeff ou array - diff", "Source Terms", s.diffusivity_from_array);
  p.get_double_parameter("Diffusivity coefficient", "Source Terms", s.diffusivity_coefficient);
  p.get_double_parameter("Taille du maillage X", "Mesh", s.grid_header.dx);
  p.get_double_parameter("Taille du maillage Y", "Mesh", s.grid_header.dy);
  p.get_integer_parameter("Cutcell node", "Cutcell Method", s.cutcell_node);
  p.get_integer_parameter("Cutcell border", "Cutcell Method", s.cutcell_border);
  p.get_double_parameter("Minimum porosity", "Cutcell Method", s.minimum_porosity);
  p.get_double_parameter("Minimum conveyance porosity", "Cutcell Method",
                         s.minimum_conveyance_porosity);
  p.get_double_parameter("Angle street flow", "Cutcell Method", s.street_angle);
  p.get_logical_parameter("Limitation conveyance porosity", "Cutcell Method",
                          s.limit_conveyance_porosity);
  p.get_integer_parameter("Fusion des mailles en cutcell", "Cutcell Method", s.cutcell_merging);
  if (rain_on_roofs_is_logical()) {
    bool on = s.rain_on_roofs != 0;
    p.get_logical_parameter("Gestion de la pluie sur les toits", "Cutcell Method", on);
    s.rain_on_roofs = on ? 1 : 0;
  } else {
    p.get_integer_parameter("Gestion de la pluie sur les toits", "Cutcell Method", s.rain_on_roofs);
  }
  p.get_integer_parameter("CI type", "Initial Condition", s.initial_condition_type);
  p.get_double_parameter("CI h", "Initial Condition", s.initial_depth);
  p.get_double_parameter("CI qx", "Initial Condition", s.initial_qx);
  p.get_double_parameter("CI qy", "Initial Condition", s.initial_qy);
  p.get_double_parameter("CI k", "Initial Condition", s.initial_k);
  p.get_double_parameter("CI e", "Initial Condition", s.initial_epsilon);
  p.get_integer1_parameter("Choice Method", "Numerical Sheme", s.choice_method);
  p.get_double_parameter("Impervious treatment", "Numerical Sheme", s.impervious_treatment);
  p.get_integer1_parameter("Turbulence model", "Turbulence Model", s.turbulence_model);
  p.get_integer1_parameter("Turbulence index", "Turbulence Model", s.turbulence_index);
  p.get_double_parameter("Turbulence param", "Turbulence Model", s.turbulence_parameter);
  p.get_double_parameter("Turbulence viscosity 2D max", "Turbulence Model",
                         s.turbulence_viscosity_max);
  p.get_logical_parameter("Turbulence init ke", "Turbulence Model", s.initialise_k_epsilon);
  p.get_logical_parameter("Initialisation from prev simul", "Initialisation from simul",
                          s.restart_from_previous);
  p.get_text_parameter("Simul filename", "Initialisation from simul", s.previous_file_name);
  p.get_text_parameter("Simul directory", "Initialisation from simul", s.previous_directory);
  p.get_logical_parameter("Age computation during temporal loop", "Water age distribution",
                          s.age_computation);
  // The default file declares the wall friction: read back so that a copied default reads.
  p.get_logical_parameter("To be computed", "Friction wall", s.wall_friction_computed);
  p.get_logical_parameter("External", "Friction wall", s.wall_friction_external);
  p.get_logical_parameter("Internal", "Friction wall", s.wall_friction_internal);
}

// "Cutcell node" and "Cutcell border" comments: a fixed first text, then labels and codes.
std::string cut_cell_comment(std::initializer_list<std::pair<const char*, int32_t>> items) {
  std::string c = "Model with Cutcell - 0 = false or  from cutcell.vec file = ";
  bool first = true;
  for (const auto& [label, code] : items) {
    if (!first) c += label;
    c += std::to_string(code);
    first = false;
  }
  return c;
}

// The groups both default files share: "Time" and the head of "Results".
void add_time_and_result_groups(DYNAMIC_LIST_OF_GROUP& d, const SCENARIO_FV& s) {
  d.add_group("Time");
  d.add_integer_parameter(s.maximum_iterations, "Maximum iteration", "Number of iterations (integer)");
  d.add_double_parameter(s.maximum_time, "Maximum time", "Time of simulation (double, seconds)");
  d.add_double_parameter(s.round_time, "Round Time", "Forced time interval (double)");
  d.add_group("Results");
  d.add_double_parameter(s.write_frequency, "Write frequency", "Writing interval (integer or double)");
  d.add_integer_parameter(s.write_type, "Write type",
                          "Testing type - iterations = 1, time = 2 (integer)");
}

// "Temporal scheme", "Limitations" and the friction law opening "Source Terms".
void add_scheme_groups(DYNAMIC_LIST_OF_GROUP& d, const SCENARIO_FV& s) {
  d.add_group("Temporal scheme");
  d.add_integer_parameter(
      s.rk_stage_count, "RK model",
      "Runge-Kutta scheme - 1, 2 or 3 (integer) - (n-1) coefficients to provide");
  d.add_double_parameter(s.rk_coefficients[1], "RK Coeff (2)", "Second coefficient (double)");
  d.add_double_parameter(s.rk_coefficients[2], "RK Coeff (3)", "Third coefficient (double)");
  d.add_double_parameter(s.courant_number, "Courant Number",
                         "Limitation of the time step through the Courant number (double)");
  d.add_group("Limitations");
  d.add_double_parameter(s.maximum_froude, "Maximum Froude",
                         "Limitation of the results through the Froude number (double)");
  d.add_group("Source Terms");
  d.add_integer_parameter(s.friction_law, "Friction Law",
                          "Friction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst = 4, "
                          "Colebrook_White_explicit = 6");
}

}  // namespace

namespace {

// One condition kept from the previous simulation's lists.
struct KEPT_CONDITION {
  int32_t i = 0;
  int32_t j = 0;
  int8_t direction = 0;
  int8_t code = 0;
  double value = 0.0;
};

// The code of a previous condition by its list's border orientation; none for a kind that the
// scenario does not take (3 across borders of direction 1, 2 across those of direction 2). A
// kind outside 1, 2, 3 and 8 is kept without a code (0).
std::optional<int8_t> converted_condition_code(int8_t direction, int32_t kind) {
  switch (kind) {
    case 1:
      return int8_t{1};
    case 2:
      if (direction == 1) return int8_t{3};
      return std::nullopt;
    case 3:
      if (direction == 2) return int8_t{3};
      return std::nullopt;
    case 8:
      return int8_t{4};
    default:
      return int8_t{0};
  }
}

// The condition table of the scenario from the previous simulation's two lists, direction 1
// first, each in list order.
void convert_previous_conditions(SCENARIO_FV& s, const PREV_SIMULATION& previous) {
  std::vector<KEPT_CONDITION> kept;
  const std::pair<int8_t, const PREV_BOUNDARY_CONDITIONS*> lists[] = {
      {int8_t{1}, &previous.parameters.boundary_conditions_2},
      {int8_t{2}, &previous.parameters.boundary_conditions_3}};
  for (const auto& [direction, list] : lists) {
    for (const PREV_BOUNDARY_CONDITION& c : list->conditions) {
      const std::optional<int8_t> code = converted_condition_code(direction, c.code);
      if (code) kept.push_back({c.i, c.j, direction, *code, c.value});
    }
  }
  const auto n = static_cast<int32_t>(kept.size());
  s.bc_count = n;
  s.bc_i.allocate(n);
  s.bc_j.allocate(n);
  s.bc_direction.allocate(n);
  s.bc_code.allocate(n);
  s.bc_value.allocate(n);
  for (int32_t k = 1; k <= n; ++k) {
    const KEPT_CONDITION& c = kept[static_cast<size_t>(k - 1)];
    s.bc_i(k) = c.i;
    s.bc_j(k) = c.j;
    s.bc_direction(k) = c.direction;
    s.bc_code(k) = c.code;
    s.bc_value(k) = c.value;
  }
}

// The mask of a one-block previous simulation: its block's map values as reals, on the
// block's header. The arrays are read on the fine grid of ".par", which must then be the
// block's size.
void fill_one_block_mask(SCENARIO_FV& s, const PREV_SIMULATION& previous) {
  const NOLT_INTEGER_2D& block = previous.block_map.integer_blocks(1);
  const HEADER_NOLT_ARRAY fine = previous.get_previous_header();
  if (block.nbx != fine.nbx || block.nby != fine.nby) {
    stop("The previous simulation " + previous.path + " has a block of " +
         std::to_string(block.nbx) + " x " + std::to_string(block.nby) + " cells in " +
         previous.path + ".mnap and a fine grid of " + std::to_string(fine.nbx) + " x " +
         std::to_string(fine.nby) + " cells in " + previous.path +
         ".par: its arrays do not lie on its mask");
  }
  s.array_2d->init_from_header_real_2d(previous.block_map.get_header(1));
  for (int32_t j = 1; j <= block.nby; ++j)
    for (int32_t i = 1; i <= block.nbx; ++i)
      s.array_2d->values(i, j) = static_cast<float>(block.values(i, j));
}

// The mask of a multi-block previous simulation as one block on its fine grid: the block map
// resampled, through its values taken as reals, with the two cell sizes of its first block.
void fill_multi_block_mask(SCENARIO_FV& s, const PREV_SIMULATION& previous) {
  s.array_2d->init_from_header_real_2d(previous.get_previous_header());
  NOLT_REAL_MB_2D map;
  map.init_from_header_real_mb_2d(previous.get_previous_multiblock_header());
  for (int32_t b = 1; b <= map.nb_blocks; ++b) {
    const NOLT_INTEGER_2D& from = previous.block_map.integer_blocks(b);
    NOLT_REAL_2D& to = map.real_blocks(b);
    if (!to.values.is_allocated()) to.allocate_real_2d();
    for (int32_t j = 1; j <= std::min(from.nby, to.nby); ++j)
      for (int32_t i = 1; i <= std::min(from.nbx, to.nbx); ++i)
        to.values(i, j) = static_cast<float>(from.values(i, j));
  }
  const NOLT_INTEGER_2D& first = previous.block_map.integer_blocks(1);
  s.array_2d->resample_to_header_real_2d(map, first.dx, first.dy);
}

// Mask, topography, depth and unit discharges, and k and epsilon when the previous
// simulation has them.
void fill_from_previous_simulation(SCENARIO_FV& s, PREV_SIMULATION& previous, bool one_block) {
  s.array_2d = std::make_unique<NOLT_REAL_2D>();
  s.topography_array = std::make_unique<NOLT_REAL_2D>();
  s.initial_depth_array = std::make_unique<NOLT_REAL_2D>();
  s.initial_qx_array = std::make_unique<NOLT_REAL_2D>();
  s.initial_qy_array = std::make_unique<NOLT_REAL_2D>();
  s.initial_condition_type = 2;
  if (one_block) {
    fill_one_block_mask(s, previous);
  } else {
    fill_multi_block_mask(s, previous);
  }
  previous.read_previous_simulation(".top", *s.topography_array);
  previous.read_previous_simulation(".hbinb", *s.initial_depth_array);
  previous.read_previous_simulation(".qxbinb", *s.initial_qx_array);
  previous.read_previous_simulation(".qybinb", *s.initial_qy_array);
  if (file_exists(previous.path + ".kbinb")) {
    s.initial_k_array = std::make_unique<NOLT_REAL_2D>();
    s.initial_epsilon_array = std::make_unique<NOLT_REAL_2D>();
    previous.read_previous_simulation(".kbinb", *s.initial_k_array);
    previous.read_previous_simulation(".epsbinb", *s.initial_epsilon_array);
  }
}

// A previous simulation of the older layout keeps its fine grid, its blocks and its boundary
// conditions in ".par": without it there is nothing to restart from.
[[noreturn]] void stop_without_parameters(const std::string& path) {
  stop("The previous simulation " + path + " has no parameter file " + path +
       ".par, which gives its grid, its blocks and its boundary conditions: it cannot be "
       "restarted from");
}

// The restart from the result set "bloc1" of the folder `directory` of a run of this system
// (its last whole stored step): the depth and unit discharges (k and epsilon when the set
// stores them) on the set's grid, its stored bed ("bloc1.topini") and the run's mask
// (`name`.nap). The set keeps no boundary condition: the folder's own files give them.
void fill_from_result_set(SCENARIO_FV& s, const std::string& directory, const std::string& name) {
  const std::string set_name = join_path(directory, "bloc1");
  NOLT_RESULTS set;
  set.name = set_name;
  set.read_result_header();
  const int32_t steps = set.count_result_steps();
  if (steps < 1) {
    stop("The result set " + set_name + ".HEAD of the previous simulation holds no whole stored "
         "step to restart from");
  }
  set.read_result_step(steps);
  NOLT_RESULT_BLOCK& block = set.current.blocks(1);
  block.read_csr_structure();
  const HEADER_NOLT_ARRAY grid = block.get_block_array_header();
  // Layer 1 or 2 of the values last read, in the set's precision.
  const auto layer = [&](int which) {
    auto array = std::make_unique<NOLT_REAL_2D>();
    array->init_from_header_real_2d(grid);
    for (int32_t j = 1; j <= block.ny; ++j) {
      for (int32_t i = 1; i <= block.nx; ++i) {
        array->values(i, j) =
            block.header->precision == 4
                ? (which == 1 ? block.array_sng_1 : block.array_sng_2)(i, j)
                : static_cast<float>((which == 1 ? block.array_dbl_1 : block.array_dbl_2)(i, j));
      }
    }
    return array;
  };
  // The same layer to its last digit, from a set stored in double precision; null otherwise.
  const auto exact_layer = [&](int which) -> std::unique_ptr<NOLT_DOUBLE_2D> {
    if (block.header->precision == 4) return nullptr;
    auto array = std::make_unique<NOLT_DOUBLE_2D>();
    array->init_from_header_double_2d(grid);
    for (int32_t j = 1; j <= block.ny; ++j)
      for (int32_t i = 1; i <= block.nx; ++i)
        array->values(i, j) = (which == 1 ? block.array_dbl_1 : block.array_dbl_2)(i, j);
    return array;
  };
  const auto read = [&](int32_t code) {
    set.read_code = code;
    block.read_block_step_values();
  };
  read(result_code_depth);
  s.initial_depth_array = layer(1);
  s.stored_depth_array = exact_layer(1);
  read(result_code_discharge_x);
  s.initial_qx_array = layer(1);
  s.initial_qy_array = layer(2);
  s.stored_qx_array = exact_layer(1);
  s.stored_qy_array = exact_layer(2);
  // k and epsilon are stored only by a k-epsilon run; other runs leave their files empty.
  if (result_file_size(set_name + ".RTK") > 0 && result_file_size(set_name + ".RTE") > 0) {
    read(result_code_kinetic);
    s.initial_k_array = layer(1);
    s.stored_k_array = exact_layer(1);
    read(result_code_dissipation);
    s.initial_epsilon_array = layer(1);
    s.stored_epsilon_array = exact_layer(1);
  }
  s.topography_array = std::make_unique<NOLT_REAL_2D>();
  s.topography_array->read_array(set_name + ".topini");
  s.array_2d = std::make_unique<NOLT_REAL_2D>();
  s.array_2d->read_array(join_path(directory, name + ".nap"));
  s.initial_condition_type = 2;
}

// The restart of the hydrology and Dll libraries, at the entry of the scenario reader: the
// previous simulation named by the directory text alone, of one block only, whose ".par" must
// be there.
void restart_at_entry(SCENARIO_FV& s) {
  PREV_SIMULATION previous;
  const std::string path(trim_trailing_blanks(s.previous_directory));
  if (!file_exists(path + ".par")) {
    // The system's line, then the stop naming the file.
    write_list() << "Absence de fichier .par pour la lecture des CL de la prev_simulation";
    stop_without_parameters(path);
  }
  previous.read_previous_blocks(path);
  if (previous.block_map.nb_blocks != 1) {
    stop("Initialisation d un scenario sur base d une simulation multibloc");
  }
  fill_from_previous_simulation(s, previous, true);
  convert_previous_conditions(s, previous);
}

}  // namespace

void SCENARIO_FV::read_initial_conditions_from_previous_simulation(const std::string* directory_name,
                                                                   const std::string* file_name) {
  restart_from_previous = true;
  if (directory_name != nullptr && file_name != nullptr) {
    previous_directory = clean_text(*directory_name);
    previous_file_name = clean_text(*file_name);
  }
  const std::string directory(trim_trailing_blanks(previous_directory));
  const std::string name(trim_trailing_blanks(previous_file_name));
  const std::string path = join_path(directory, name);
  if (!file_exists(path)) {
    // A folder run of this system: its result set beside its files.
    const std::string results = join_path(directory, "bloc1.HEAD");
    if (file_exists(results)) {
      fill_from_result_set(*this, directory, name);
      return;
    }
    stop("Simulation does not exist -- Verify and retry ! (the previous simulation " + path +
         ": no file " + path + " of the older layout, and no result set " + results + ")");
  }
  if (!file_exists(path + ".par")) stop_without_parameters(path);
  PREV_SIMULATION previous;
  previous.read_previous_blocks(path);
  const bool one_block = previous.block_map.nb_blocks == 1;
  if (!one_block) {
    write_list() << "Using multiblocks simul as one single block on the fine grid -> be sure IC "
                    "are extracted on the fine grid !";
  }
  fill_from_previous_simulation(*this, previous, one_block);
  convert_previous_conditions(*this, previous);
}

void SCENARIO_FV::read_vector_boundary_conditions(int32_t unit) {
  std::FILE* file = unit_file(unit);
  const std::string name = unit_file_name(unit);
  int32_t line_number = 1;  // the first line was read by the caller
  std::string line;
  const auto next_line = [&](const char* what) {
    ++line_number;
    if (file == nullptr || !read_line(file, line)) {
      stop("The file " + name + " ends at line " + std::to_string(line_number) + ", before " +
           what);
    }
  };
  const auto bad_value = [&](const char* what) {
    stop("The file " + name + " holds at line " + std::to_string(line_number) + " \"" + line +
         "\", not " + what);
  };
  next_line("the name of the vector file of its conditions");
  const std::string vector_file = clean_text(line);
  vector_bc_zones = std::make_unique<ZONES>();
  vector_bc_zones->read_zones_file(vector_file);
  next_line("the number of its conditions");
  int32_t n = 0;
  if (ListReader(line).read(n) != ListStatus::ok || n < 0) bad_value("a number of conditions");
  int32_t vectors = 0;
  for (int32_t z = 1; z <= vector_bc_zones->zones.count; ++z)
    vectors += vector_bc_zones->zones.zone(z).vectors.count;
  if (vectors == n) {
    vector_bc_count = n;
  } else {
    write_list() << "CAUTION: number of vectors for CL are different than the number of CL";
    wait_for_enter();
  }
  // Every condition line is read before the tables are sized by the count.
  struct CONDITION {
    int32_t first = 0, second = 0, code = 0;
    double value = 0.0;
  };
  std::vector<CONDITION> read;
  for (int32_t k = 1; k <= n; ++k) {
    next_line("all its conditions are given");
    ListReader r(line);
    CONDITION c;
    int32_t unused = 0;
    if (r.read(c.first) != ListStatus::ok || r.read(c.second) != ListStatus::ok ||
        r.read(unused) != ListStatus::ok || r.read(c.code) != ListStatus::ok ||
        r.read(c.value) != ListStatus::ok) {
      bad_value("four integers and a real");
    }
    read.push_back(c);
  }
  vector_bc_indices.allocate(n, 2);
  vector_bc_code.allocate(n);
  vector_bc_value.allocate(n);
  for (int32_t k = 1; k <= n; ++k) {
    const CONDITION& c = read[static_cast<size_t>(k - 1)];
    vector_bc_indices(k, 1) = c.first;
    vector_bc_indices(k, 2) = c.second;
    vector_bc_code(k) = static_cast<int8_t>(static_cast<uint8_t>(c.code & 0xFF));
    vector_bc_value(k) = c.value;
  }
}

void read_scenario_vector_bc_file(SCENARIO_FV& s) {
  const std::string path = scenario_path(s, ".cl");
  if (!file_exists(path)) return;
  const int32_t unit = get_free_unit();
  if (!open_unit(unit, path, "r")) stop("The file " + path + " cannot be opened");
  std::string first;
  const bool read = read_line(unit_file(unit), first);
  // The first line is taken up to its 255th character.
  if (read && first.substr(0, 255).find("$vec$") != std::string::npos) {
    try {
      s.read_vector_boundary_conditions(unit);
    } catch (...) {
      close_unit(unit);
      throw;
    }
  }
  close_unit(unit);
}

void read_scenario_2d_fv(SCENARIO_FV& s) {
  s.prepare_scenario();
  s.read_parameter_set.count = 0;
  const bool tools = !rain_on_roofs_is_logical();
  // The hydrology and Dll libraries restart at entry, before any file is read.
  if (!tools && s.restart_from_previous) {
    restart_at_entry(s);
  } else {
    const std::string path = scenario_path(s, ".scen");
    if (file_exists(path)) {
      DYNAMIC_LIST_OF_GROUP& p = s.read_parameter_set;
      p.read_parameters_from_file(path);
      read_2d_keys(s, p);
      stop_on_unread_parameters(p, path, true);
    }
    if (tools && s.restart_from_previous) s.read_initial_conditions_from_previous_simulation();
  }
  s.complete_scenario();
}

void write_default_scenario_2d_fv(SCENARIO_FV& s) {
  s.mesh_type = 3;
  s.model_type = 20;
  s.grid_header = HEADER_NOLT_GENERIC{};
  s.grid_header.nbx = 4;
  s.grid_header.nby = 4;
  s.grid_header.dx = 1.0;
  s.grid_header.dy = 1.0;
  s.array_2d = std::make_unique<NOLT_REAL_2D>();
  s.array_2d->init_from_header_real_2d(s.grid_header);
  s.array_2d->values.fill(0.0f);
  s.zones_2d = std::make_unique<ZONES>();
  s.zones_2d->zones.init_zone_list();
  auto* zone = new ZONE();
  auto* square = new VECTOR();
  square->init_vector();
  square->add_point_to_vector(1.0, 1.0);
  square->add_point_to_vector(3.0, 1.0);
  square->add_point_to_vector(3.0, 3.0);
  square->add_point_to_vector(1.0, 3.0);
  relink_segment(*square);
  zone->vectors.add_vector_to_list(square);
  s.zones_2d->zones.add_zone_to_list(zone);

  s.maximum_iterations = 20000;
  s.maximum_time = 24.0 * 3600.0;
  s.round_time = 1.0;
  s.write_frequency = 10.0;
  s.write_type = 1;
  s.reconstruction = 1;
  s.limiter = 7;
  s.limiter_tolerance = 0.0;
  s.rk_stage_count = 2;
  s.rk_coefficients[0] = 0.5;
  s.rk_coefficients[1] = 0.5;
  s.rk_coefficients[2] = 0.0;
  s.courant_number = 0.25;
  s.maximum_froude = 20.0;
  s.friction_law = 3;
  s.roughness_from_array = false;
  s.diffusivity_from_array = false;
  s.friction_coefficient = 0.03;
  s.diffusivity_coefficient = 0.0;
  s.cutcell_node = 0;
  s.cutcell_border = 0;
  s.minimum_porosity = 0.0;
  s.minimum_conveyance_porosity = 0.0;
  s.street_angle = 0.0;
  s.limit_conveyance_porosity = false;
  s.cutcell_merging = 0;
  s.rain_on_roofs = 0;
  s.initial_condition_type = 1;
  s.initial_depth = 1.0;
  s.initial_qx = s.initial_qy = s.initial_k = s.initial_epsilon = 0.0;
  s.choice_method = 1;
  s.impervious_treatment = 1.0;
  s.turbulence_model = 0;
  s.turbulence_index = 0;
  s.turbulence_parameter = 0.5;
  s.turbulence_viscosity_max = 1.0;
  s.initialise_k_epsilon = false;
  s.restart_from_previous = false;
  s.age_computation = false;
  s.wall_friction_computed = s.wall_friction_external = s.wall_friction_internal = false;
  s.plot_results = false;
  s.write_results = false;
  s.spare_integer1 = 0;
  s.spare_integers[0] = s.spare_integers[1] = s.spare_integers[2] = 0;
  s.spare_flags[0] = s.spare_flags[1] = -1;

  DYNAMIC_LIST_OF_GROUP& d = s.default_parameter_set;
  d.release();
  add_time_and_result_groups(d, s);
  d.add_group("Spatial scheme");
  d.add_integer1_parameter(s.reconstruction, "Reconstruction",
                           "Reconstruction method - constant = 1, linear = 2 (integer)");
  d.add_integer1_parameter(s.limiter, "Limiteur", "Type de limiteur en reconstruction lineaire");
  d.add_double_parameter(s.limiter_tolerance, "Reconstruction limiter tolerence",
                         "Tolerence de limiteur en reconstruction lineaire");
  add_scheme_groups(d, s);
  d.add_logical_parameter(
      s.roughness_from_array, "Lecture coeff ou array",
      "true = lecture depuis init_n - false = lecture depuis default_roughness_coeff");
  d.add_logical_parameter(
      s.diffusivity_from_array, "Lecture coeff ou array - diff",
      "true = lecture depuis init_diff - fals =e lecture depuis diffusivity_coeff");
  d.add_double_parameter(s.friction_coefficient, "Friction coefficient",
                         "Coefficient de friction (double)");
  d.add_double_parameter(s.diffusivity_coefficient, "Diffusivity coefficient",
                         "Coefficient de diffusivite (double)");
  d.add_group("Mesh");
  d.add_double_parameter(s.grid_header.dx, "Taille du maillage X", "Taille du maillage selon x");
  d.add_double_parameter(s.grid_header.dy, "Taille du maillage Y", "Taille du maillage selon y");
  d.add_group("Cutcell Method");
  const std::string node_comment = cut_cell_comment(
      {{"", -1}, {" from h init = ", 1}, {" from zmax = ", 2}, {" from z0 = ", 3}});
  const std::string border_comment =
      cut_cell_comment({{"", -1}, {" from mean local rows = ", 0}, {" from min cells = ", 3},
                        {" from min local rows = ", 1}, {" from min semicells = ", 2}});
  d.add_integer_parameter(s.cutcell_node, "Cutcell node", node_comment);
  d.add_integer_parameter(s.cutcell_border, "Cutcell border", border_comment);
  d.add_double_parameter(s.minimum_porosity, "Minimum porosity",
                         "Minimum porosity for cutcell computation (dble)");
  d.add_double_parameter(s.minimum_conveyance_porosity, "Minimum conveyance porosity",
                         "Minimum conveyance porosity for cutcell computation (dble)");
  d.add_double_parameter(s.street_angle, "Angle street flow",
                         "Angle between the streets and flow for drag based on Velickovic (dble)");
  d.add_logical_parameter(s.limit_conveyance_porosity, "Limitation conveyance porosity",
                          "Restriction de la porosite de bord selon Guinot (logical)");
  d.add_integer_parameter(s.cutcell_merging, "Fusion des mailles en cutcell",
                          "- 1 = true or 0 = false");
  if (rain_on_roofs_is_logical()) {
    d.add_logical_parameter(s.rain_on_roofs != 0, "Gestion de la pluie sur les toits",
                            ".true. or .false.");
  } else {
    d.add_integer_parameter(s.rain_on_roofs, "Gestion de la pluie sur les toits", "1 or 0");
  }
  d.add_group("Initial Condition");
  d.add_integer_parameter(s.initial_condition_type, "CI type",
                          "Format de lecture de condition initiale 1 - cst 2 - variable");
  d.add_double_parameter(s.initial_depth, "CI h", "Condition initiale de hauteur d eau");
  d.add_double_parameter(s.initial_qx, "CI qx", "Condition initiale de debit x");
  d.add_double_parameter(s.initial_qy, "CI qy", "Condition initiale de debit y");
  d.add_double_parameter(s.initial_k, "CI k", "Condition initiale de k");
  d.add_double_parameter(s.initial_epsilon, "CI e", "Condition initiale de e");
  d.add_group("Numerical Sheme");
  d.add_integer1_parameter(s.choice_method, "Choice Method", "Choix de la methode de decentrement");
  d.add_double_parameter(s.impervious_treatment, "Impervious treatment",
                         "0.d0 bords impermeables conformes à Valiani et 1.d0 bords impermeables "
                         "conformes à Nolt");
  d.add_group("Turbulence Model");
  d.add_integer1_parameter(s.turbulence_model, "Turbulence model",
                           "Modèle de turbulence 0 - pas de modèle, 4 - ke");
  d.add_integer1_parameter(s.turbulence_index, "Turbulence index",
                           "Index du modele de turbulence 0D employe");
  d.add_double_parameter(s.turbulence_parameter, "Turbulence param",
                         "Parametre du modele de turbulence 0D employe");
  d.add_double_parameter(s.turbulence_viscosity_max, "Turbulence viscosity 2D max",
                         "Valeur max de la viscosite 2D");
  d.add_logical_parameter(s.initialise_k_epsilon, "Turbulence init ke",
                          "Initialisation des valeurs nodales k et e");
  d.add_group("Initialisation from simul");
  d.add_logical_parameter(s.restart_from_previous, "Initialisation from prev simul",
                          "Initialisation depuis une simulation ancien nolt");
  d.add_parameter_to_group(s.previous_directory, "Simul directory",
                           "Répertoire de la simulation ancien nolt");
  d.add_parameter_to_group(s.previous_file_name, "Simul filename",
                           "Nom de fichier de la simulation ancien nolt");
  d.add_group("Water age distribution");
  d.add_logical_parameter(s.age_computation, "Age computation during temporal loop",
                          "Calcul de l age moyen en cours de calcul (logical)");
  d.add_group("Friction wall");
  d.add_logical_parameter(s.wall_friction_computed, "To be computed",
                          "Faut-il tenir compte des surfaces verticales additionnelles ? (logical)");
  d.add_logical_parameter(s.wall_friction_external, "External",
                          "Bords externes (y compris CL interne de limite émergé-immergé) (logical)");
  d.add_logical_parameter(s.wall_friction_internal, "Internal",
                          "Bords internes (tout différentiel topo entre mailles humides) ? (logical)");
  d.write_parameters_to_file(scenario_path(s, ".scen.default"));
}

void read_scenario_1d_fv(SCENARIO_FV& s) {
  s.prepare_scenario();
  s.read_parameter_set.count = 0;
  const std::string path = scenario_path(s, ".scen");
  if (!file_exists(path)) return;
  DYNAMIC_LIST_OF_GROUP& p = s.read_parameter_set;
  p.read_parameters_from_file(path);
  p.get_integer_parameter("Type of mesh", "Mesh", s.mesh_type);
  p.get_integer_parameter("Type of model", "Mesh", s.model_type);
  // The default file declares the section type and the Courant number: read back so that a
  // copied default reads.
  p.get_integer1_parameter("Type of section", "Geometry", s.section_type);
  p.get_double_parameter("Width", "Geometry", s.width);
  p.get_double_parameter("Lenght zone of influence", "Geometry", s.influence_length);
  p.get_integer_parameter("Maximum iteration", "Time", s.maximum_iterations);
  p.get_double_parameter("Maximum time", "Time", s.maximum_time);
  p.get_double_parameter("Round Time", "Time", s.round_time);
  p.get_double_parameter("Write frequency", "Results", s.write_frequency);
  p.get_integer_parameter("Write type", "Results", s.write_type);
  p.get_logical_parameter("To plot", "Results", s.plot_results);
  p.get_logical_parameter("To write", "Results", s.write_results);
  p.get_logical_parameter("To write counter", "Results", s.write_counters);
  read_runge_kutta_scheme(s, p);
  p.get_double_parameter("Courant Number", "Temporal scheme", s.courant_number);
  p.get_double_parameter("Maximum Froude", "Limitations", s.maximum_froude);
  p.get_integer_parameter("Friction Law", "Source Terms", s.friction_law);
  p.get_double_parameter("Friction coefficient", "Source Terms", s.friction_coefficient);
  p.get_logical_parameter("Unsteady BC down", "Limit Condition", s.downstream_bc_unsteady);
  p.get_integer1_parameter("Type BC down", "Limit Condition", s.downstream_bc_type);
  p.get_double_parameter("Value BC down", "Limit Condition", s.downstream_bc_value);
  p.get_logical_parameter("Unsteady BC up", "Limit Condition", s.upstream_bc_unsteady);
  p.get_integer1_parameter("Type BC up", "Limit Condition", s.upstream_bc_type);
  p.get_double_parameter("Value BC up", "Limit Condition", s.upstream_bc_value);
  p.get_integer_parameter("Unknown for CI", "Initial Condition", s.initial_condition_unknown);
  p.get_double_parameter("CI Value q", "Initial Condition", s.initial_discharge);
  p.get_integer1_parameter("Choice Method", "Numerical Sheme", s.choice_method);
  p.get_logical_parameter("Infiltration variable?", "Infiltration", s.variable_infiltration);
  stop_on_unread_parameters(p, path, false);
}

void write_default_scenario_1d_fv(SCENARIO_FV& s) {
  s.axis_vertices.deallocate();
  s.axis_vertices.allocate(2);
  s.axis_vertices(1).set_vertex(0.0, 0.0, 0.0);
  s.axis_vertices(2).set_vertex(1000.0, 0.0, 0.0);
  s.axis_vertex_count = 2;

  s.mesh_type = 1;
  s.model_type = 1;
  s.section_type = 1;
  s.width = 1.0;
  s.influence_length = 10.0;
  s.maximum_iterations = 20000;
  s.maximum_time = 86400.0;
  s.round_time = 1.0;
  s.write_frequency = 10.0;
  s.write_type = 1;
  s.plot_results = false;
  s.write_results = false;
  s.write_counters = true;
  s.rk_stage_count = 2;
  s.rk_coefficients[0] = 0.5;
  s.rk_coefficients[1] = 0.5;
  s.rk_coefficients[2] = 0.0;
  s.courant_number = 0.25;
  s.maximum_froude = 20.0;
  s.friction_law = 3;
  s.friction_coefficient = 0.04;
  s.downstream_bc_unsteady = false;
  s.downstream_bc_type = 99;
  s.downstream_bc_value = 0.0;
  s.upstream_bc_unsteady = false;
  s.upstream_bc_type = 99;
  s.upstream_bc_value = 0.0;
  s.choice_method = 1;
  s.variable_infiltration = false;
  s.entry_count_1d = 1;
  for (Array1<int32_t>* a : {&s.entry_first_1d, &s.entry_second_1d}) {
    a->deallocate();
    a->allocate(1);
  }
  s.entry_first_1d.fill(1);
  s.entry_second_1d.fill(2);
  s.entry_values_1d.deallocate();
  s.entry_values_1d.allocate(1);
  s.entry_values_1d.fill(0.0);
  s.spare_1d_count = 1000;
  s.spare_1d_integer1 = 0;
  for (int32_t& v : s.spare_1d_integers) v = 0;
  s.spare_1d_real = 0.0;
  s.spare_1d_tolerance = 1e-10;
  s.spare_1d_order = 2;

  DYNAMIC_LIST_OF_GROUP& d = s.default_parameter_set;
  d.release();
  d.add_group("Mesh");
  d.add_integer_parameter(s.mesh_type, "Type of mesh", "Type de maillage");
  d.add_integer_parameter(s.model_type, "Type of model", "Type de modele");
  d.add_group("Geometry");
  d.add_integer1_parameter(s.section_type, "Type of section", "Type de section");
  d.add_double_parameter(s.width, "Width", "Largeur par default");
  d.add_double_parameter(s.influence_length, "Lenght zone of influence",
                         "Largeur de la zone d influence pour la tabulation");
  add_time_and_result_groups(d, s);
  d.add_logical_parameter(s.plot_results, "To plot", "Faut il dessiner les resultats");
  d.add_logical_parameter(s.write_results, "To write", "Faut il ecrire les resultats");
  d.add_logical_parameter(s.write_counters, "To write counter", "Faut il ecrire les compteurs");
  add_scheme_groups(d, s);
  d.add_double_parameter(s.friction_coefficient, "Friction coefficient",
                         "Coefficient de friction (double)");
  d.add_group("Limit Condition");
  d.add_logical_parameter(s.downstream_bc_unsteady, "Unsteady BC down", "CL instationnaire a l aval?");
  d.add_integer1_parameter(s.downstream_bc_type, "Type BC down", "Type de CL a l aval");
  d.add_double_parameter(s.downstream_bc_value, "Value BC down", "Valeur de la CL aval");
  d.add_logical_parameter(s.upstream_bc_unsteady, "Unsteady BC up", "CL instationnaire a l amont?");
  d.add_integer1_parameter(s.upstream_bc_type, "Type BC up", "Type de CL a l amont");
  d.add_double_parameter(s.upstream_bc_value, "Value BC up", "Valeur de la CL amont");
  d.add_group("Initial Condition");
  d.add_integer_parameter(s.initial_condition_unknown, "Unknown for CI",
                          "Inconnue sur laquelle est imposee la CI");
  d.add_double_parameter(s.initial_discharge, "CI Value q", "Valeur de la CI de debit");
  d.add_group("Numerical Sheme");
  d.add_integer1_parameter(s.choice_method, "Choice Method", "Choix de la methode de decentrement");
  d.add_group("Infiltration");
  d.add_logical_parameter(s.variable_infiltration, "Infiltration variable?",
                          "Infiltration variable?");
  d.write_parameters_to_file(scenario_path(s, ".scen.default"));
}

}  // namespace nolt
