#include "fv1d/driver/river_driver.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <typeinfo>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"

namespace nolt {

RIVER_DRIVER_MODULE& river_driver_module() {
  static RIVER_DRIVER_MODULE module;
  return module;
}

namespace {

NETWORK_1D_FV_PW& network_of(RIVER_MODEL_STATE& state) {
  auto* network = dynamic_cast<NETWORK_1D_FV_PW*>(state.model.get());
  if (network == nullptr) stop("The river driver holds no river network");
  return *network;
}

// The model set-up: the network held released (its final procedure runs), a new one of the
// chosen class whose initialisation will set the network's own scheme settings.
NETWORK_1D_FV_PW& set_up_model(RIVER_MODEL_STATE& state, bool wet_and_dry) {
  state.model.reset();
  RIVER_DRIVER_MODULE& module = river_driver_module();
  std::unique_ptr<NETWORK_1D_FV_PW> network =
      module.creator ? module.creator(wet_and_dry)
                     : create_network_by_kind_1d(wet_and_dry ? network_kind_wet_and_dry
                                                             : network_kind_pure_water);
  if (!network) stop("The river driver's creator made no river network");
  network->model_type = 1;
  NETWORK_1D_FV_PW& made = *network;
  state.model = std::move(network);
  return made;
}

// The outlet's imposed value follows the two-point series (0, level), (0, level), which every
// advance moves on.
void set_outlet_series(NETWORK_1D_FV_PW& network, double level) {
  BORDER_FV_1D* outlet = network.outlet_border();
  if (outlet == nullptr) return;
  auto series = std::make_unique<TABULAR_VALUES>();
  series->init_tabular_values();
  series->allocate_tabular_values(2, 2);
  series->values(1, 1) = series->values(2, 1) = 0.0;
  series->values(1, 2) = series->values(2, 2) = level;
  series->select_tabular_abscissa_column(1);
  outlet->evolution_series = std::move(series);
}

// The steady-state driver's settings: the outlet level and the discharge of each entry's zone;
// every other setting takes its default.
DYNAMIC_LIST_OF_GROUP steady_state_settings(double level, int32_t n, std::span<const int32_t> which,
                                            std::span<const double> discharges) {
  if (static_cast<int32_t>(which.size()) < n || static_cast<int32_t>(discharges.size()) < n)
    stop(std::to_string(n) + " zone entries with " +
         std::to_string(std::min(which.size(), discharges.size())) + " values given");
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  set.add_group("downstream_bc");
  set.add_double_parameter(level, "value");
  set.add_integer1_parameter(int8_t{2}, "which_bc");
  set.add_group("infil_zones");
  set.add_integer_parameter(n, "nb");
  for (int32_t i = 1; i <= n; ++i) {
    set.add_group("infil_" + integer_to_text(i));
    set.add_integer_parameter(which[static_cast<size_t>(i - 1)], "which");
    set.add_double_parameter(discharges[static_cast<size_t>(i - 1)], "Q");
  }
  return set;
}

// The first log re-opened for appending, under the model's base name.
void reopen_log(MESH_GEN& model) {
  if (model.log.unit != 0) model.log.close_log_file();
  model.log.open_log_file(trim_trailing_blanks(model.simulation_path), 0, ".log", true);
}

void initialise_from_files(NETWORK_1D_FV_PW& network) {
  network.read_skeleton_vecz_1d();
  network.select_reach_end_border_1d();
}

// The node of reach 1 at which the coupling step reads its value: the reach's last node, or its
// first when the reach is drawn from the outlet upstream (the outlet border is then the first
// node's left border), so that the value is the outlet's whichever way the reach is drawn.
NODE_1D_FV* coupling_outlet_node(NETWORK_1D_FV_PW& network) {
  const REACH_1D_FV& reach = network.reaches(1);
  BORDER_FV_1D* outlet = network.outlet_border();
  if (outlet != nullptr && reach.last_node != nullptr && reach.last_node->second_border != outlet &&
      reach.first_node != nullptr && reach.first_node->first_border == outlet)
    return reach.first_node;
  return reach.last_node;
}

}  // namespace

std::string river_base_folder(std::string_view site_directory) {
  return join_path(trim_trailing_blanks(site_directory), "base");
}

std::string river_backup_folder(std::string_view site_directory, int32_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", n);
  return join_path(trim_trailing_blanks(site_directory), std::string("backup_") + digits);
}

int32_t get_river_node_count(RIVER_MODEL_STATE& state) { return network_of(state).node_count; }

void get_river_node_states(RIVER_MODEL_STATE& state, std::span<double> out, int32_t n) {
  NETWORK_1D_FV_PW& network = network_of(state);
  const int32_t count = network.node_count;
  if (n < count || static_cast<int64_t>(out.size()) < 4 * static_cast<int64_t>(n))
    stop("Room for " + std::to_string(n) + " node states for the " + std::to_string(count) +
             " nodes of " + std::string(trim_trailing_blanks(network.simulation_path)) + ".vecz",
         &network.log);
  Array1<float> area(n), discharge(n), depth(n), bed(n);
  network.apply_to_network_items_by_kind_1d(area, 2, 1);
  network.apply_to_network_items_by_kind_1d(discharge, 3, 1);
  network.apply_to_network_items_by_kind_1d(depth, 2, 5);
  network.apply_to_network_items_by_kind_1d(bed, 1, 1);
  for (double& v : out) v = 0.0;
  const auto at = [&](int32_t i, int32_t column) -> double& {
    return out[static_cast<size_t>(column - 1) * static_cast<size_t>(n) +
               static_cast<size_t>(i - 1)];
  };
  for (int32_t i = 1; i <= count; ++i) {
    const float level = bed(i) + depth(i);  // in single precision, as the values are
    at(i, 1) = area(i);
    at(i, 2) = depth(i);
    at(i, 3) = discharge(i);
    at(i, 4) = level;
  }
}

void create_river_simulation(RIVER_MODEL_STATE& state) {
  NETWORK_1D_FV_PW& network = set_up_model(state, false);
  network.find_simul();
  network.create_simulation();
}

void init_river_steady_state(RIVER_APPLICATION& state, std::span<const double> discharges,
                             std::span<const int32_t> zone_numbers, int32_t n, double level) {
  NETWORK_1D_FV_PW& network = set_up_model(state, false);
  network.find_simul();
  initialise_from_files(network);
  DYNAMIC_LIST_OF_GROUP settings = steady_state_settings(level, n, zone_numbers, discharges);
  network.iterate_till_converged(settings);
  BORDER_FV_1D* outlet = network.outlet_border();
  if (outlet != nullptr && typeid(*outlet) == typeid(BORDER_1D_OUTER_BC_PURE_WATER))
    set_outlet_series(network, level);
  network.set_infiltration_values_1d(discharges.first(static_cast<size_t>(std::max(n, 0))), true,
                                     zone_numbers.first(static_cast<size_t>(std::max(n, 0))), n);
  state.previous_time = 0.0;
  network.write_initial_conditions_1d();
  network.write_boundary_conditions_file_1d();
  network.link_infiltration_zones_to_time_1d();
  network.close_simulation_logs();
}

void advance_river_to_time(RIVER_APPLICATION& state, double t, std::span<const double> discharges,
                           std::span<const int32_t> zone_numbers, int32_t n, double level) {
  const auto first_n_values =
      discharges.first(std::min(discharges.size(), static_cast<size_t>(std::max(n, 0))));
  if (!state.model) {
    NETWORK_1D_FV_PW& network = set_up_model(state, false);
    network.find_simul();
    initialise_from_files(network);
    set_outlet_series(network, level);
    network.set_infiltration_values_1d(
        first_n_values, true,
        zone_numbers.first(std::min(zone_numbers.size(), first_n_values.size())), n);
    state.previous_time = 0.0;
  } else {
    reopen_log(*state.model);
  }
  NETWORK_1D_FV_PW& network = network_of(state);
  const double dt = t - state.previous_time;
  network.compute_infiltration_at_time_1d(first_n_values, level, dt, n);
  state.previous_time = t;
  network.close_simulation_logs();
}

void write_river_initial_state(RIVER_MODEL_STATE& state) {
  NETWORK_1D_FV_PW& network = network_of(state);
  network.write_initial_conditions_1d();
  network.write_boundary_conditions_file_1d();
  network.link_infiltration_zones_to_time_1d();
}

void find_river_simulation_from_path_file(MESH_GEN& model, int32_t&, int32_t&, int32_t&,
                                          int32_t& result) {
  const std::string path = join_path(".", "path_Lisarne_NOLT.ini");
  if (!file_exists(path)) {
    result = -99999;
    return;
  }
  // The first line, without its line end or the byte-order mark an editor may put before it.
  std::string line;
  if (std::FILE* file = open_file(path, "r")) {
    if (!read_line(file, line)) line.clear();
    std::fclose(file);
  }
  if (line.size() > 255) line.resize(255);
  // The line names the location file from which the model's locate operation takes its paths.
  model.find_simul(std::string(trim_trailing_blanks(line)));
  result = 0;
}

void reset_river_settings(std::array<int32_t, 6>& settings) { settings = {0, 0, 1, 6, 0, 1}; }

int32_t compute_river_coupling_step(RIVER_COUPLING& state, double t, std::span<const double, 6> p,
                                    double& value, std::string_view site_directory) {
  RIVER_DRIVER_MODULE& module = river_driver_module();
  // Comparisons that a NaN fails: a parameter that is no number is refused.
  if (!(p[0] > 0.0) || !(p[1] >= 0.0) || std::isnan(p[2])) return -3;
  if (!(p[3] > 0.0)) return -4;
  const double level = p[3];
  bool stepping = false;
  std::unique_ptr<DYNAMIC_LIST_OF_GROUP> settings;
  NETWORK_1D_FV_PW* network = nullptr;
  NODE_1D_FV* last = nullptr;
  if (t != 0.0 && state.model && state.initialised) {
    network = &network_of(state);
    last = coupling_outlet_node(*network);
    const double dt = t - module.coupling_previous_time;
    if (dt > 1e-8) {
      reopen_log(*network);
      const double withdrawal = module.coupling_bc_kind == 99 ? -std::fabs(p[2]) : 0.0;
      const double v[3] = {p[0], p[1], withdrawal};
      network->compute_infiltration_at_time_1d(v, level, dt, 3);
      stepping = true;
    }
  } else {
    state.initialised = false;
    network = &set_up_model(state, state.wet_and_dry);
    network->results_enabled = false;
    network->use_time_counter = false;
    const std::string site(trim_trailing_blanks(site_directory));
    network->directory = site;
    // Backup numbers have four digits: 0 to 9999.
    const auto backup = [](double x) { return x >= 0.0 && x <= 9999.0; };
    if (!backup(p[4])) return -1;
    const auto source = static_cast<int32_t>(std::trunc(p[4]));
    const std::string input =
        source == 0 ? river_base_folder(site) : river_backup_folder(site, source);
    if (!backup(p[5])) return -2;
    const std::string output = river_backup_folder(site, static_cast<int32_t>(std::trunc(p[5])));
    network->set_simulation_paths(input, "simul", output, "simul");
    initialise_from_files(*network);
    last = coupling_outlet_node(*network);
    double v[3] = {p[0], p[1], 0.0};
    if (source == 0) {
      const int32_t which[3] = {1, 2, 3};
      settings = std::make_unique<DYNAMIC_LIST_OF_GROUP>(steady_state_settings(level, 3, which, v));
      network->iterate_till_converged(*settings);
      // All the inflow withdrawn: the outlet closes and zone 3 takes the withdrawal. The border
      // closed is the outlet's, the one whose kind is read below: the last node's right border
      // only while reach 1 is drawn towards the outlet (drawn from it, that border is a junction's
      // inside the network, and the outlet would stay open).
      if (std::fabs(p[0] + p[1] - p[2]) <= 1e-8) {
        v[2] = -p[2];
        BORDER_FV_1D* closed = network->outlet_border();
        if (closed == nullptr && last != nullptr) closed = last->second_border;
        if (closed != nullptr) closed->control_code = 99;
      }
    }
    BORDER_FV_1D* outlet = network->outlet_border();
    module.coupling_bc_kind = outlet != nullptr ? outlet->control_code : int8_t{0};
    set_outlet_series(*network, level);
    const int32_t zones[3] = {1, 2, 3};
    network->set_infiltration_values_1d(v, source == 0, zones, 3);
    if (trim_trailing_blanks(input) != trim_trailing_blanks(output))
      copy_folder_tree(input, output);
    state.initialised = true;
    stepping = true;
  }
  if (module.coupling_bc_kind == 99) {
    value = last->unknowns(1).start_value + *last->section_values(2);
  } else if (module.coupling_bc_kind == 2) {
    value = last->unknowns(3).start_value;
  } else {
    return -5;
  }
  if (stepping) {
    module.coupling_previous_time = t;
    network->close_simulation_logs();
  }
  return 0;
}

}  // namespace nolt
