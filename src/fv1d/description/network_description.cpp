// The set-up of a river network from a simulation description, and the operations of the
// description that create and run its network.
#include "fv1d/description/network_description.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

namespace {

bool has_relation_section_kind(int8_t kind) { return kind == -2 || kind == 2 || kind == 3; }
bool is_series_kind(int8_t kind) { return kind == 11 || kind == 21; }

// The members that the set-up reads without a test of their own, checked before any of it
// runs: a condition series for kinds 11 and 21, a relation for the tabulated section kinds.
void check_description_members_1d(const SIMULATION_DESCRIPTION& d, LOG_FILE* log) {
  const auto missing_table = [&](int8_t kind, const std::unique_ptr<TABULAR_VALUES>& table,
                                 const char* member) {
    if (is_series_kind(kind) && !table)
      stop(std::string("The simulation description has the ") + member +
               " condition kind " + std::to_string(kind) + " but no " + member + " table",
           log);
  };
  missing_table(d.downstream_kind, d.downstream_table, "downstream");
  missing_table(d.upstream_kind, d.upstream_table, "upstream");
  // A value or series that no end can impose, refused as the ".cl" reader refuses it: at the
  // first step it would give the end an infinite or undefined depth. Kind 8 takes its value
  // as a controller's identifier and the kinds without a value take any. The injection node
  // acts for depths and levels only, with its series when it has one.
  const auto check_condition = [&](int8_t kind, double value, const TABULAR_VALUES* table,
                                   const char* member, const char* table_name) {
    const bool valued =
        kind == 1 || kind == 2 || kind == 3 || kind == 31 || kind == 4 || is_series_kind(kind);
    if (!valued) return;
    const std::string condition = std::string("The simulation description's ") + member +
                                  " condition of kind " + std::to_string(kind) + " ";
    if (const std::string fault = condition_value_fault_1d(kind, value); !fault.empty())
      stop(condition + fault, log);
    if (table == nullptr) return;
    const bool depth = kind == 1 || kind == 11;
    if (const std::string fault = condition_series_fault(*table, depth, false); !fault.empty())
      stop(std::string("The simulation description's ") + table_name + ": " + fault, log);
  };
  const auto series_of = [](int8_t kind, const std::unique_ptr<TABULAR_VALUES>& table) {
    return is_series_kind(kind) ? table.get() : nullptr;
  };
  check_condition(d.downstream_kind, d.downstream_value,
                  series_of(d.downstream_kind, d.downstream_table), "downstream",
                  "downstream table");
  check_condition(d.upstream_kind, d.upstream_value, series_of(d.upstream_kind, d.upstream_table),
                  "upstream", "upstream table");
  const int8_t injected = d.injection_kind;
  if (injected == 1 || injected == 2 || is_series_kind(injected))
    check_condition(injected, d.injection_value, d.injection_series.get(), "injection",
                    "injection series");
  // A kind no end takes leaves the ends as they were, and the upstream ends are not regulated
  // (kind 8): the user who meant a condition there is told, as the ".cl" reader tells. Kind 0
  // names no condition, and 100 is the kind an end holds without one.
  const auto warn_if_ignored = [&](int8_t kind, bool upstream) {
    const bool taken = kind == 1 || kind == 2 || kind == 3 || kind == 31 || kind == 4 ||
                       kind == 5 || is_series_kind(kind) || kind == 99 || kind == 127 ||
                       (kind == 8 && !upstream);
    if (taken || kind == 0 || kind == 100) return;
    const std::string message = std::string("WARNING: the simulation description's ") +
                                (upstream ? "upstream" : "downstream") +
                                " condition has the kind " + std::to_string(kind) + ", which no " +
                                (upstream ? "upstream end" : "reach end") + " takes: it is ignored";
    write_list() << message;
    if (log != nullptr) log->write_to_file(message, std::nullopt, std::nullopt, false, false);
  };
  warn_if_ignored(d.downstream_kind, false);
  warn_if_ignored(d.upstream_kind, true);
  // The injection node imposes a depth (1, 11) or a level (2, 21); a node of another kind is
  // listed and imposes nothing.
  if (injected != 0 && injected != 1 && injected != 2 && !is_series_kind(injected)) {
    const std::string message =
        "WARNING: the simulation description's injection node has the kind " +
        std::to_string(injected) + ", which no node takes: it is ignored";
    write_list() << message;
    if (log != nullptr) log->write_to_file(message, std::nullopt, std::nullopt, false, false);
  }
  if (has_relation_section_kind(d.section_kind) && d.section_relations.size() < 1)
    stop("The simulation description has the section-law kind " +
             std::to_string(d.section_kind) + " but no section relation",
         log);
}

// A condition of the description on a reach-end border (kind 8 only where `regulated`).
void apply_border_condition_1d(MESH_1D_FV& network, BORDER_FV_1D& b, int8_t kind, double value,
                               const std::unique_ptr<TABULAR_VALUES>& table, bool regulated) {
  if (b.extra_values.size() < 2) b.allocate_border_extra_array_1d();
  switch (kind) {
    case 1:
    case 2:
    case 4:
      b.control_code = kind;
      b.extra_values(1) = value;
      break;
    case 3:
    case 31:
      b.control_code = 3;
      b.extra_values(2) = value;
      break;
    case 5:
      b.control_code = 5;
      break;
    case 8: {
      if (!regulated) break;
      // A controller at its defaults, then the network's controller of that number, if any.
      b.control_code = 8;
      b.controller = PID_CONTROLLER();
      const double identifier = std::trunc(value);
      if (identifier >= -2147483648.0 && identifier <= 2147483647.0)
        b.update_border_controller_1d(static_cast<int32_t>(identifier));
      // The end keeps a controller at its defaults, which regulates nothing: a user who meant
      // a regulation there is told.
      warn_if_end_not_regulated_1d(network, "the simulation description, the downstream condition",
                                   identifier);
      break;
    }
    case 11:
    case 21:
      b.control_code = kind;
      b.extra_values(1) = value;
      if (!b.evolution_series) {
        b.evolution_series = std::make_unique<TABULAR_VALUES>();
        b.evolution_series->init_tabular_values();
      }
      b.evolution_series->copy_tabular_values(*table);
      b.evolution_series->select_tabular_abscissa_column(1);
      break;
    case 99:
      b.control_code = 99;
      b.extra_values(2) = 0.0;
      break;
    case 127:
      b.control_code = 127;
      b.extra_values(1) = 0.0;
      break;
    default:
      break;
  }
}

// The node of the injection location: reach r, element e of its vector's chain, then the
// item at position p along the chain from there (positions below 1 count as 1).
NODE_1D_FV& injection_node_1d(NETWORK_1D_FV_PW& network, const std::array<int32_t, 3>& at) {
  const std::string where = std::to_string(at[0]) + ", " + std::to_string(at[1]) + ", " +
                            std::to_string(at[2]);
  const auto fail = [&]() -> NODE_1D_FV& {
    stop("The injection location " + where + " of the simulation description names no node",
         &network.log);
  };
  if (at[0] < 1 || at[0] > network.nb_reaches) return fail();
  const VECTOR& v = network.skeleton.get_vector_by_index(network.reaches(at[0]).vector_index);
  const SEGMENT_PTR* record = v.first_segment;
  const int32_t steps = (at[1] - 1) + (std::max(at[2], 1) - 1);
  if (at[1] < 1) return fail();
  for (int32_t k = 1; k <= steps && record != nullptr; ++k) record = record->next;
  const int32_t n = record != nullptr ? record->position : 0;
  if (n < 1 || n > network.nodes.size() || !network.nodes(n)) return fail();
  return *network.nodes(n);
}

NETWORK_1D_FV_PW& described_network(SIMULATION_DESCRIPTION& d) {
  auto* network = dynamic_cast<NETWORK_1D_FV_PW*>(d.model.get());
  if (network == nullptr) stop("The simulation description holds no 1D network");
  return *network;
}

}  // namespace

void read_description_zone_pair_1d(NETWORK_1D_FV_PW& network, const SIMULATION_DESCRIPTION& d) {
  const std::string base = join_path(d.input_directory, d.generic_name);
  if (file_exists(base + ".infil") && file_exists(base + ".inf")) {
    network.read_infiltration_zone_pair_1d(base + ".infil", base + ".inf");
    return;
  }
  const int32_t n = d.infiltration_zone_count;
  if (n < 1) return;
  const std::string description = "The simulation description " + base;
  const std::string zones = " gives " + std::to_string(n) + " infiltration zones";
  if (!d.zone_hydrogram)
    stop(description + zones + " but no hydrogram of zone 1", &network.log);
  if (!d.zone_geometry)
    stop(description + zones + " but no zone geometry", &network.log);
  GEOMETRY_INFILTRATION_ZONE& geometry = *d.zone_geometry;
  // River nodes are found by their skeleton position; a grid of zone indices or polygons
  // place nothing on a network.
  if (geometry.geometry_kind != zone_geometry_cell_table)
    stop(description + zones + " by a zone geometry of kind " +
             std::to_string(geometry.geometry_kind) +
             "; the nodes of a 1D network are given by positions (zone, vector, segment, zone "
             "number), kind " +
             std::to_string(zone_geometry_cell_table),
         &network.log);
  network.infiltration_zones.model = &network;
  network.infiltration_zones.allocate_infiltration_zones(n);
  INFILTRATION_ZONE& first = network.infiltration_zones.zone(1);
  first.model = &network;
  first.set_zone_hydrogram(*d.zone_hydrogram);
  const std::string file(trim_blanks(geometry.geometry_file_name));
  network.link_zone_positions_1d(
      geometry, file.empty() ? "the zone geometry of the simulation description " + base : file);
}

void NETWORK_1D_FV_PW::init_network_from_description_1d(SIMULATION_DESCRIPTION& d) {
  check_description_members_1d(d, &log);
  // 1. Paths.
  set_simulation_paths(d.input_directory, d.generic_name, d.output_directory, d.output_name);
  // 2. Skeleton: the axis polyline, else the shared zone set, else as it stands. A new
  // skeleton makes new nodes: the list of boundary-value nodes would refer to the old ones.
  if (d.axis_vertex_count >= 1 || d.zone_set != nullptr) boundary_value_nodes.count = 0;
  if (d.axis_vertex_count >= 1) {
    if (d.axis_vertex_count > d.axis_vertices.size())
      stop("The simulation description gives " + std::to_string(d.axis_vertex_count) +
               " axis vertices but holds " + std::to_string(d.axis_vertices.size()),
           &log);
    // The polyline is cut into that many parts of equal length.
    if (d.skeleton_option < 1)
      stop("The simulation description cuts its axis into " + std::to_string(d.skeleton_option) +
               " parts",
           &log);
    initialise_network_from_polyline_1d(d.axis_vertex_count, d.axis_vertices.span(),
                                        d.skeleton_option);
  } else if (d.zone_set != nullptr) {
    // Every topography file counted must be named: a name left empty would only fail later,
    // in the reader of a file nobody gave.
    if (d.topography_files_allocated && d.topography_file_count > d.topography_files.size()) {
      std::string names;
      for (int32_t i = 1; i <= d.topography_files.size(); ++i)
        names += (i == 1 ? " (\"" : ", \"") +
                 std::string(trim_trailing_blanks(d.topography_files(i))) + "\"";
      if (!names.empty()) names += ")";
      stop("The simulation description's topography file count is " +
               std::to_string(d.topography_file_count) + " but it holds " +
               std::to_string(d.topography_files.size()) + " topography file names" + names,
           &log);
    }
    // The trees and the sort grid designate the old zones: they go first.
    skeleton.reset_trees();
    skeleton.finalize_zones();
    for (int32_t z = 1; z <= d.zone_set->zones.count; ++z)
      skeleton.zones.add_zone_to_list(d.zone_set->zones.items(z));
    zone_set_companion = d.zone_set_companion;
    if (d.topography_files_allocated) {
      const int32_t n = std::max(d.topography_file_count, 0);
      topography.topography_files.allocate(n);
      for (int32_t i = 1; i <= n && i <= d.topography_files.size(); ++i)
        topography.topography_files(i) = std::string(trim_trailing_blanks(d.topography_files(i)));
    } else {
      topography.topography_files.deallocate();
    }
    topography.topography_null_value = d.topography_null_value;
    write_zones_of_influence_1d();
  }
  // 3. Settings.
  max_iteration = d.max_iterations;
  end_time = d.max_time;
  time_step = d.time_step;
  results_enabled = d.write_results != 0;
  write_frequency = d.write_frequency;
  write_type = d.write_type;
  max_froude = d.max_froude;
  stop_test = d.steady_state_switch;
  change_tolerance = d.steady_state_threshold;
  tested_unknown = d.change_rate_unknown;
  use_time_counter = d.count_work != 0;
  rk_stage_count = d.rk_stage_count;
  rk_coefficients.deallocate();
  rk_coefficients.allocate(std::max(rk_stage_count, 0));
  if (rk_stage_count > d.rk_weights.size())
    stop("The simulation description has " + std::to_string(rk_stage_count) +
             " Runge-Kutta stages but " + std::to_string(d.rk_weights.size()) + " weights",
         &log);
  for (int32_t k = 1; k <= rk_stage_count; ++k) rk_coefficients(k) = d.rk_weights(k);
  courant_number = d.courant_number;
  // 4. Watched borders and nodes.
  if (d.watched_border_count >= 1)
    convergence_borders.set_convergence_borders_1d(
        d.watched_border_count, d.watched_border_zones.span(), d.watched_border_vectors.span(),
        d.watched_border_positions.span(), *this);
  if (d.watched_node_count >= 1)
    convergence_nodes.set_convergence_nodes_1d(
        d.watched_node_count, d.watched_node_zones.span(), d.watched_node_vectors.span(),
        d.watched_node_positions.span(), d.watched_node_codes.span(), *this);
  // 5. Friction law.
  friction_law = static_cast<int8_t>(d.friction_law);
  // 6. Section laws: from the topography under the zones of influence, or the description's.
  if (d.zone_set != nullptr) {
    for (int32_t i = 1; i <= node_count; ++i) nodes(i)->section_kind = 2;
    initialise_unk_topo_and_tabrel_from_topo_array();
  } else {
    for (int32_t i = 1; i <= node_count; ++i) nodes(i)->section_kind = d.section_kind;
  }
  if (has_relation_section_kind(d.section_kind)) {
    const bool shared = d.section_relations.size() < 2;
    for (int32_t i = 1; i <= node_count; ++i) {
      NODE_1D_FV& node = *nodes(i);
      if (!shared && i > d.section_relations.size())
        stop("The simulation description holds " + std::to_string(d.section_relations.size()) +
                 " section relations for " + std::to_string(node_count) + " nodes",
             &log);
      if (!node.relation) {
        node.relation = std::make_unique<TABULAR_VALUES>();
        node.relation->init_tabular_values();
      }
      node.relation->copy_tabular_values(d.section_relations(shared ? 1 : i));
      node.relation->select_tabular_abscissa_column(2);
      // The node's second coefficient scales the relation's perimeter with depth.
      if (node.data_values.size() >= 2) node.relation->modulation_factor = &node.data_values(2);
    }
  }
  // 7. Derivative storage (the section references follow the relations).
  link_all_node_section_references_1d();
  // 8. Initial section state.
  for (int32_t i = 1; i <= node_count; ++i) {
    NODE_1D_FV& node = *nodes(i);
    if ((d.section_kind == 1 || d.section_kind == 4) && node.section_values.size() >= 4)
      *node.section_values(4) = d.section_width;
    if (node.data_values.size() >= 1) node.data_values(1) = d.roughness;
    node.unknowns(3).start_value = d.initial_discharge;
    if (d.initial_state_mode < 4) {
      node.update_section_geometry_1d(1);
    } else if (d.initial_state_mode == 4 || d.initial_state_mode == 5) {
      // A node without a relation has no tabulated area to start from.
      if (!node.relation) continue;
      node.relation->select_tabular_abscissa_column(1);
      if (node.section_kind == 2) node.unknowns(2).start_value = node.relation->row(2);
      node.update_section_geometry_1d(1);
    }
  }
  // 9. Controllers, before the conditions that look them up.
  const std::string pids = std::string(trim_trailing_blanks(simulation_path)) + ".PIDs";
  if (file_exists(pids)) read_pid_controllers_file_1d(pids);
  // 10. Downstream condition on the outlet border.
  if (skeleton.nb_trees >= 1) {
    select_reach_end_border_1d();
    if (reach_end_border != nullptr)
      apply_border_condition_1d(*this, *reach_end_border, d.downstream_kind, d.downstream_value,
                                d.downstream_table, true);
    // 11. Upstream condition on every source border.
    collect_reach_borders_1d();
    for (int32_t k = 1; k <= border_list_1.count; ++k)
      if (border_list_1.items(k) != nullptr)
        apply_border_condition_1d(*this, *border_list_1.items(k), d.upstream_kind, d.upstream_value,
                                  d.upstream_table, false);
  }
  // 12. Injection node.
  if (d.injection_kind != 0) {
    NODE_1D_FV& node = injection_node_1d(*this, d.injection_location);
    node.boundary_kind = d.injection_kind;
    node.imposed_value = d.injection_value;
    const int8_t k = d.injection_kind;
    if ((k == 1 || k == 2 || is_series_kind(k)) && !node.relation)
      stop("The injection node " + std::to_string(node.index) +
               " of the simulation description imposes kind " + std::to_string(k) +
               " but has no section relation",
           &log);
    // The node owns its series: it takes a copy of the description's.
    if (d.injection_series) {
      node.imposed_series = std::make_unique<TABULAR_VALUES>();
      node.imposed_series->init_tabular_values();
      node.imposed_series->copy_tabular_values(*d.injection_series);
    }
    boundary_value_nodes.append_node_1d_fv(&node);
  }
  // 13. Border derivative records.
  allocate_border_derivative_records_1d();
  // 14. Infiltration zones.
  read_description_zone_pair_1d(*this, d);
  // 15. Variable infiltration zone over every node.
  if (d.variable_zone) {
    variable_infiltration_zones.deallocate();
    variable_infiltration_zones.allocate(1);
    nb_variable_infiltration_zones = 1;
    VARIABLE_INFILTRATION_ZONE_1D& zone = variable_infiltration_zones(1);
    zone.network = this;
    zone.init_zone_volumes_1d();
    if (d.variable_zone_coefficients.size() > 0)
      zone.coefficients = d.variable_zone_coefficients;
    else
      zone.coefficients.deallocate();
    zone.law = d.variable_zone_law;
    zone.node_count = node_count;
    zone.nodes.allocate(std::max(node_count, 0));
    for (int32_t i = 1; i <= node_count; ++i) zone.nodes(i) = nodes(i).get();
  }
  // 16. Closing.
  update_tabulated_boundary_values_1d();
  find_computed_nodes_and_borders_1d();
  if (d.reverse_bed_sign) negate_bed_levels_1d();
  write_default_parameters_1d(default_parameters);
}

// ---------------------------------------------------------------------------------------------
// The description's operations

void create_network_in_description(SIMULATION_DESCRIPTION& d) {
  d.model.reset();
  std::unique_ptr<NETWORK_1D_FV_PW> network = create_network_by_kind_1d(d.model_kind);
  if (!network)
    stop("No 1D network has the model kind " + std::to_string(d.model_kind) +
         " of the simulation description");
  network->model_code = d.model_type_code;
  NETWORK_1D_FV_PW& model = *network;
  d.model = std::move(network);
  model.init_network_from_description_1d(d);
}

void run_described_network(SIMULATION_DESCRIPTION& d) {
  d.prepare_description();
  NETWORK_1D_FV_PW& network = described_network(d);
  network.compute_model_1d_fv();
  network.close_simulation_logs();
}

void start_described_network(SIMULATION_DESCRIPTION& d, DYNAMIC_LIST_OF_GROUP* first,
                             int32_t* second) {
  d.prepare_description(first, second);
  NETWORK_1D_FV_PW& network = described_network(d);
  network.read_steady_state_conditions_1d(first, second);
  network.close_simulation_logs();
}

void start_and_run_described_network(SIMULATION_DESCRIPTION& d) {
  d.prepare_description();
  NETWORK_1D_FV_PW& network = described_network(d);
  network.read_steady_state_conditions_1d();
  network.compute_model_1d_fv();
  network.close_simulation_logs();
}

void attach_zones_to_description(SIMULATION_DESCRIPTION& d, ZONES& zones) {
  const auto designate = [&] {
    d.axis_vertices.deallocate();
    d.axis_vertex_count = 0;
    d.zone_set = &zones;
  };
  designate();
  d.set_up_description();
  designate();
  d.prepare_description();
}

}  // namespace nolt
