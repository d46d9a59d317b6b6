// The steady state of a river network: explicit pseudo-time steps of the pure-water kernel,
// with the discharges held by the reach sweep and the areas moved against the momentum
// residual, repeated until the areas stop changing. The computed domain grows from the outlet
// as a window, so that each pass only iterates where the flow is not yet in equilibrium, and a
// nonlinear Krylov accelerator cuts the pseudo-time steps while the flow keeps one regime.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "core/timing/counter_time.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "numerics/nka/nka.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

NODE_1D_PURE_WATER& pw(NODE_1D_FV& n) { return static_cast<NODE_1D_PURE_WATER&>(n); }
BORDER_1D_PURE_WATER& pw(BORDER_FV_1D& b) { return static_cast<BORDER_1D_PURE_WATER&>(b); }

// The settings the driver changes, as the call found them.
struct SAVED_SETTINGS_1D {
  std::array<int8_t, 8> step_kinds{};
  int8_t border_equation_code = 0;
  int8_t friction_kind = 0;
  double max_froude = 0.0;
  int32_t rk_stage_count = 0;
  Array1<double> rk_coefficients;
  double courant_number = 0.0;
  double next_write_time = 0.0;
  double end_time = 0.0;
  double outlet_value = 0.0;
};

void write_double_le(WholeFile& out, double v) {
  // The records are little-endian, as this platform's doubles are.
  out.write(&v, sizeof v);
}

// The reach sweep of the steady state. A stand-in border at a window's end, or a wall at a
// wet-dry front of the lists built before the call, is linked to one node alone (both its
// sides name it), so the walk would stay on that node. During the sweep every node sees the
// borders the stand-ins stand for; the links are put back afterwards.
// A source end that imposes a discharge brings it into the reach: the sweep takes it as a
// source of its end node, so that the discharges held through the pseudo-time steps carry it.
// Counted from the lateral sources alone, the reach was held at no discharge while its end
// took the water in, and the state reached was none of the network's.
void sweep_across_window(NETWORK_1D_FV_PW& network) {
  std::vector<std::pair<BORDER_FV_1D**, BORDER_FV_1D*>> changed;
  const auto original = [](BORDER_FV_1D* b) {
    while (b != nullptr && pw(*b).source_border != nullptr) b = pw(*b).source_border;
    return b;
  };
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& node = *network.nodes(i);
    for (BORDER_FV_1D** link : {&node.first_border, &node.second_border}) {
      BORDER_FV_1D* source = original(*link);
      if (source == *link) continue;
      changed.emplace_back(link, *link);
      *link = source;
    }
  }
  std::vector<std::pair<double*, double>> end_sources;
  const BORDER_FV_1D* outlet = network.outlet_border();
  for (int32_t b = network.nb_inner_borders + 1; b <= network.borders.size(); ++b) {
    const BORDER_FV_1D* end = network.borders(b).get();
    if (end == nullptr || end == outlet || end->control_code != 3 || end->extra_values.size() < 2 ||
        end->first_node == nullptr)
      continue;
    NODE_1D_FV& node = *end->first_node;
    if (node.source_terms.size() < 3 || node.length == 0.0) continue;
    // The end's discharge counts in the nodes' order: it flows in through a left end when
    // positive, through a right end when negative.
    const double inflow = node.first_border == end ? end->extra_values(2) : -end->extra_values(2);
    end_sources.emplace_back(&node.source_terms(1), node.source_terms(1));
    node.source_terms(1) += inflow / node.length;
  }
  network.accumulate_discharges_along_trees_1d(true, 1);
  for (auto& [source, value] : end_sources) *source = value;
  for (auto& [link, stand_in] : changed) *link = stand_in;
}

// A free outlet fixes no level. Standing below its node's level by the node's friction over
// the node's length, it leaves the node a balance that is met at rest when the momentum flux is
// the same on the node's two sides: with the discharge of the node upstream and no inflow of its
// own, the node then holds that node's area. The pseudo-time steps moved its area only by the
// difference of the two fluxes, a pull that fades as the reach deepens: passes met their
// tolerance with the reach far from its normal depth, and the accelerator, extrapolating along
// that free level, drove the areas past 1e30 or emptied nodes. After every step the node takes
// the area it holds at rest, as a node of imposed depth takes the area of its depth; the state
// reached is the one the steps tend to.
struct FREE_OUTLET_1D {
  NODE_1D_FV* node = nullptr;      // the outlet's node, in the window
  NODE_1D_FV* upstream = nullptr;  // its neighbour across its other border, in the window
  bool right_end = false;          // the outlet is the node's right border
};

FREE_OUTLET_1D free_outlet_in_window(const BORDER_FV_1D* outlet,
                                     const DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT& list) {
  FREE_OUTLET_1D free;
  if (outlet == nullptr || outlet->control_code != 5 || outlet->first_node == nullptr) return free;
  NODE_1D_FV* node = outlet->first_node;
  const bool right_end = node->second_border == outlet;
  if (!right_end && node->first_border != outlet) return free;
  const BORDER_FV_1D* other = right_end ? node->first_border : node->second_border;
  NODE_1D_FV* upstream =
      other == nullptr ? nullptr : (right_end ? other->first_node : other->second_node);
  // A border that names the node on its other side too (a window's far end, a wall, a
  // junction's end) has no node upstream.
  if (upstream == nullptr || upstream == node) return free;
  bool node_listed = false, upstream_listed = false;
  for (int32_t i = 1; i <= list.count; ++i) {
    node_listed = node_listed || &list.at(i) == node;
    upstream_listed = upstream_listed || &list.at(i) == upstream;
  }
  if (!node_listed || !upstream_listed) return free;
  free.node = node;
  free.upstream = upstream;
  free.right_end = right_end;
  return free;
}

// The free outlet's node takes the area it holds at rest when the water leaves through the
// outlet with the discharge of the node upstream and the node has no inflow of its own;
// otherwise (still water, an inflow at the node) its balance is left to the steps.
void follow_upstream_area(const FREE_OUTLET_1D& free) {
  if (free.node == nullptr) return;
  NODE_1D_FV& node = *free.node;
  const double q = node.unknowns(3).start_value;
  if (!(free.right_end ? q > 0.0 : q < 0.0) || q != free.upstream->unknowns(3).start_value) return;
  if (node.source_terms.size() >= 3 && (node.source_terms(1) != 0.0 || node.source_terms(3) != 0.0))
    return;
  UNKNOWN_1D& a = node.unknowns(2);
  a.start_value = a.current_value = free.upstream->unknowns(2).start_value;
  node.update_section_geometry_1d(1);
}

}  // namespace

void NETWORK_1D_FV_PW::iterate_till_converged(DYNAMIC_LIST_OF_GROUP& settings, int32_t* status) {
  // ---- 1. settings ----
  double outlet_value = 1.0;
  int8_t which_bc = 1;
  int32_t nb_groups = 1;
  settings.get_double_parameter("value", "downstream_bc", outlet_value, 1.0);
  settings.get_integer1_parameter("which_bc", "downstream_bc", which_bc, int8_t{1});
  settings.get_integer_parameter("nb", "infil_zones", nb_groups, 1);
  // A group past the zones names a zone in its own group of the settings (its default zone is
  // none), so a count beyond both is no list of groups: it stops before the lists are sized.
  const int32_t group_room = std::max({infiltration_zones.nb_zones, settings.in_use(), 1});
  if (nb_groups > group_room) {
    stop("Key nb of group infil_zones is " + std::to_string(nb_groups) +
             ", more infiltration groups than the " + std::to_string(infiltration_zones.nb_zones) +
             " zones of " + infiltration_file_1d() + " and the " +
             std::to_string(settings.in_use()) + " groups of the settings",
         &log);
  }
  Array1<int32_t> zone_numbers(std::max(nb_groups, 0));
  Array1<double> zone_discharges(std::max(nb_groups, 0));
  for (int32_t i = 1; i <= nb_groups; ++i) {
    const std::string group = "infil_" + std::to_string(i);
    settings.get_integer_parameter("which", group, zone_numbers(i), i);
    settings.get_double_parameter("Q", group, zone_discharges(i), 1.0);
  }
  double roughness = 0.0, prec_final = 1e-8, prec_partial = 0.01, froude_limit = 1000.0;
  double safe_coefficient = 0.5, cfl = 0.2;
  int32_t evol_domain = 1, accelerator = 1, min_nodes = 0, rk = 1, have_to_write = 0;
  settings.get_double_parameter("value", "roughness", roughness, 0.0);
  settings.get_double_parameter("prec final", "precision", prec_final, 1e-8);
  settings.get_double_parameter("prec partial", "precision", prec_partial, 0.01);
  settings.get_integer_parameter("evol_domain", "optim_methods", evol_domain, 1);
  settings.get_integer_parameter("accelerator", "optim_methods", accelerator, 1);
  settings.get_double_parameter("Fr_limit", "optim_methods", froude_limit, 1000.0);
  settings.get_integer_parameter("nb_min_nodes_in_list", "optim_methods", min_nodes, 0);
  settings.get_double_parameter("accel_safe_coeff", "optim_methods", safe_coefficient, 0.5);
  settings.get_double_parameter("CFL", "temporal scheme", cfl, 0.2);
  settings.get_integer_parameter("RK", "temporal scheme", rk, 1);
  settings.get_integer_parameter("have_to_write", "results", have_to_write, 0);
  const bool strategy_b = min_nodes >= 1;
  const bool writing = have_to_write == 1;
  const int32_t n_nodes = node_count;
  // The outlet's condition as a ".cl" condition of its kind is checked: a Froude number of 0
  // would give the outlet an infinite depth. Checked, as the groups below, before any setting
  // changes so that a stop leaves the network as it was.
  {
    const std::string condition =
        "The condition of the group downstream_bc (which_bc " + std::to_string(which_bc) + ") ";
    if (const std::string fault = condition_value_fault_1d(which_bc, outlet_value); !fault.empty())
      stop(condition + fault, &log);
  }
  const auto value_fault = [&](const std::string& key, const std::string& group, double value,
                                const char* what) {
    std::string message = "The value of \"" + key + "\" in the group \"" + group + "\"";
    if (const int32_t g = settings.find_group(group); g >= 1 && !settings.groups(g).source_file.empty())
      message += " of " + settings.groups(g).source_file;
    stop(message + " is " + format_shortest(value) + ": " + what, &log);
  };
  // A tolerance that is no number is met by no change: every pass would run to its limit (a
  // thousand million steps over junctions).
  for (const auto& [key, value] : {std::pair{"prec final", prec_final}, {"prec partial", prec_partial}})
    if (std::isnan(value)) value_fault(key, "precision", value, "no tolerance");
  // A roughness or a discharge that is no finite number would be written into every node's
  // friction or spread over the zone's nodes, and the state reached (and kept after the call)
  // would be no number.
  if (!std::isfinite(roughness)) value_fault("value", "roughness", roughness, "no roughness");
  for (int32_t i = 1; i <= nb_groups; ++i)
    if (!std::isfinite(zone_discharges(i)))
      value_fault("Q", "infil_" + std::to_string(i), zone_discharges(i), "no discharge");
  // Every group must name a zone, checked before any setting changes so that a stop leaves
  // the network as it was.
  const int32_t nb_zones = infiltration_zones.nb_zones;
  for (int32_t i = 1; i <= nb_groups; ++i) {
    if (nb_zones < 1) {
      // A network without zones runs without the groups' inflows.
      write_list() << "WARNING: no infiltration zone " << zone_numbers(i) << " for group infil_"
                   << std::to_string(i) << "; its discharge is not applied";
    } else if (zone_numbers(i) < 1 || zone_numbers(i) > nb_zones) {
      stop("Infiltration zone " + std::to_string(zone_numbers(i)) + " of group infil_" + std::to_string(i) +
               " is not one of the " + std::to_string(nb_zones) + " zones of " + infiltration_file_1d(),
           &log);
    }
  }

  // ---- 2. roughness (0 leaves the friction as read) ----
  if (roughness != 0.0)
    for (int32_t i = 1; i <= n_nodes; ++i) nodes(i)->data_values(1) = 1.0 / roughness;

  // ---- 3. window ----
  double p = prec_partial;
  double pass_tolerance = prec_final;
  if (evol_domain == 1) {
    // Every call starts from the outlet, so that the result does not depend on an earlier call.
    window_first_node = 1;
    window_last_node = 1;
    pass_tolerance = p;
  } else {
    window_first_node = 1;
    window_last_node = n_nodes;
  }
  window_first_shift = 0;
  // A window grows along one reach and cannot pass a junction (its walk would end on the node
  // below it, the reaches above never computed): a network with junctions is brought to its
  // steady state in one pass over the whole network to "prec final", the final pass of
  // strategy B.
  const bool over_junctions = nb_junctions > 0;
  if (over_junctions) {
    if (evol_domain == 1)
      write_list() << "WARNING: the evolving window does not cross junctions; the whole network is iterated";
    window_first_node = 1;
    window_last_node = n_nodes;
    pass_tolerance = prec_final;
  }

  // ---- 4, 5. steady-state codes and scheme ----
  SAVED_SETTINGS_1D saved;
  saved.step_kinds = step_kinds;
  saved.border_equation_code = border_equation_code;
  saved.friction_kind = friction_kind;
  step_kinds[0] = 6;  // node
  step_kinds[1] = 6;  // second mass
  step_kinds[3] = static_cast<int8_t>(255);  // momentum
  step_kinds[5] = 3;  // border
  step_kinds[7] = 3;  // mass-flux border
  border_equation_code = static_cast<int8_t>(255);
  friction_kind = 3;
  saved.max_froude = max_froude;
  max_froude = 1000000.0;
  saved.rk_stage_count = rk_stage_count;
  saved.rk_coefficients = rk_coefficients;
  if (rk >= 1 && rk <= 3) {
    if (rk_coefficients.size() < rk) {
      Array1<double> larger(rk);
      for (int32_t k = 1; k <= rk_coefficients.size(); ++k) larger(k) = rk_coefficients(k);
      rk_coefficients = larger;
    }
    if (rk == 1) rk_coefficients(1) = 1.0;
    if (rk == 2) {
      rk_coefficients(1) = 0.3;
      rk_coefficients(2) = 1.0 - 0.3;
    }
    if (rk == 3) {
      rk_coefficients(1) = -0.432;
      rk_coefficients(2) = 0.82;
      rk_coefficients(3) = 1.432 - 0.82;
    }
    rk_stage_count = rk;
  }
  saved.courant_number = courant_number;
  courant_number = cfl;

  // ---- 6. inflows: the zones' series frozen, each at the discharge of the group naming it ----
  for (int32_t z = 1; z <= nb_zones; ++z) {
    INFILTRATION_ZONE& zone = infiltration_zones.zones(z);
    zone.enabled = false;
    zone.row.fill(0.0);
  }
  if (nb_zones >= 1)
    for (int32_t i = 1; i <= nb_groups; ++i) infiltration_zones.zones(zone_numbers(i)).row.fill(zone_discharges(i));

  // ---- 7. discharges from the lateral inflows ----
  for (int32_t i = 1; i <= n_nodes; ++i) {
    UNKNOWN_1D& q = nodes(i)->unknowns(3);
    q.stage_sum = q.start_value = q.current_value = 0.0;
  }
  update_and_spread_infiltration_1d();
  compute_variable_zones_1d();
  // The lists built before the call may have put a wall at a wet-dry front (a dry reach whose
  // end takes an imposed discharge): the sweep walks the table borders it stands for, and
  // takes in the discharges the source ends impose.
  sweep_across_window(*this);
  // A node at rest keeps the sign the sweep gives its zero (the way to the outlet) only until
  // the stages sum it up as +0; the sweep then runs after every step, as it does with zones.
  bool nodes_at_rest = false;
  for (int32_t i = 1; i <= n_nodes && !nodes_at_rest; ++i) nodes_at_rest = nodes(i)->unknowns(3).start_value == 0.0;

  // ---- 8. outlet ----
  BORDER_FV_1D* outlet = outlet_border();
  std::unique_ptr<TABULAR_VALUES> outlet_series;
  if (outlet != nullptr) {
    if (which_bc == 4) {
      outlet->control_code = 4;
      const NODE_1D_FV* left = outlet->first_node;
      double reference = 2.0;
      if (left != nullptr && left->section_kind == 4) {
        const double d = *left->section_values(4);
        reference = d * d * std::numbers::pi * 0.25 * 0.5;
      }
      outlet->set_border_section_from_value_1d(reference);
      outlet->extra_values(1) = outlet_value;
      pw(*outlet).prepare_border_states_by_code_1d(4, border_preparation != 0);
      outlet->control_code = 1;
      outlet->extra_values(1) = outlet->states(2).value;
      saved.outlet_value = outlet->extra_values(1);
    } else {
      saved.outlet_value = outlet->extra_values(1);
      // A series is frozen at the value: the border reads its imposed value alone meanwhile.
      outlet_series = std::move(outlet->evolution_series);
      outlet->extra_values(1) = outlet_value;
    }
  }
  // Without discharge the outlet would count as closed, and nothing would hold the level of a
  // lake at rest: for the call, its imposed value holds at rest too.
  auto* outer_outlet = dynamic_cast<BORDER_1D_OUTER_BC_PURE_WATER*>(outlet);
  const bool saved_rest_holds_level = outer_outlet != nullptr && outer_outlet->rest_holds_level;
  if (outer_outlet != nullptr) outer_outlet->rest_holds_level = true;

  // ---- 9. times ----
  saved.next_write_time = next_write_time;
  saved.end_time = end_time;
  iteration = 0;
  next_write_time = 0.0;
  end_time = 1000000.0;
  if (current_time == 0.0 || !time_loop_started) initialise_firststep_mesh_1d_fv();
  time_loop_started = true;

  // ---- 10, 11. work tables, counter, files ----
  Array2<double> area(std::max(n_nodes, 1), 3);
  Array2<double> pass(std::max(n_nodes, 1), 3);
  Array1<double> rate(std::max(n_nodes, 1) + 1);
  Array1<double> next_area(std::max(n_nodes, 1) + 1);
  area.fill(0.0);
  pass.fill(0.0);
  rate.fill(0.0);
  next_area.fill(0.0);
  COUNTER_TIME counter;
  counter.open_counter_file();
  // Over junctions the window is whole from the start.
  if (over_junctions) elapsed_to_full_window = counter.get_counter_real_time();
  // The passes' records replace the previous file whole once the sweep has ended; a stop
  // during the sweep leaves that file as it was.
  WholeFile evol;
  ZONES passes;  // one zone per pass, rewritten whole after every pass
  std::string vecz_path;
  if (writing) {
    create_network_result_files_1d();
    vecz_path = join_path(output_directory, "network1.vecz");
    const std::string evol_path = join_path(output_directory, "network1.evol");
    if (!evol.open(evol_path)) stop("Error opening file: " + evol_path);
  }
  NKA nka;
  nka.set_nka_tolerance(0.01);

  // ---- passes ----
  int32_t w = strategy_b ? min_nodes : 2;
  int32_t w_p = w, k = 0, c = 0;
  bool shrink = false, final_pass = false;
  int32_t limit = over_junctions ? 1000000000 : 1000;
  final_pass = over_junctions;
  int32_t result = 0;
  bool small_area = false;
  // A pass ended on a change that is no number: the call did not converge, whatever the
  // window did after it.
  bool unsettled = false;
  while (window_last_node <= n_nodes || final_pass) {
    bool accelerate = accelerator == 1;
    build_computed_lists_1d();
    DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT& list = computed_nodes;
    const int32_t m = list.count;
    if (window_last_node <= n_nodes && !shrink && !over_junctions) {
      adjust_last_node_area_1d();
      if (window_last_node > 1 && m >= 2) {
        const double a_last = list.at(m).unknowns(2).start_value;
        const double a_before = list.at(m - 1).unknowns(2).start_value;
        if (std::fabs(a_last - a_before) > safe_coefficient * a_before) accelerate = false;
      }
    }
    for (int32_t i = 1; i <= m; ++i) area(i, 1) = area(i, 3) = list.at(i).unknowns(2).start_value;
    if (accelerate && m > 0) {
      nka.init_nka_accelerator(m, 10);
      nka.set_nka_tolerance(0.01);
    }
    int32_t inner = 0;
    double d = 9999.0;
    double last_froude = 0.0;
    const FREE_OUTLET_1D free_outlet = free_outlet_in_window(outlet, list);
    if (pass_tolerance < 9999.0) {
      while (inner < limit) {
        evaluate_dt_1d_fv();
        iterate_onlyone_step_1d_pw();
        follow_upstream_area(free_outlet);
        double largest = -1.0, smallest = 1e10;
        for (int32_t i = 1; i <= m; ++i) {
          double velocity = 0.0, depth = 0.0;
          pw(list.at(i)).get_velocity_and_depth_1d(2, velocity, depth);
          const double fr = velocity / std::sqrt(9.81 * depth);
          largest = std::max(largest, fr);
          smallest = std::min(smallest, fr);
          last_froude = fr;
        }
        if (largest > froude_limit || (largest - 1.0) * (smallest - 1.0) < 0.0) accelerate = false;
        if (m > 0 && last_froude >= 1.0 && window_last_node < n_nodes) {
          inner = 0;
          break;
        }
        if (!accelerate) {
          for (int32_t i = 1; i <= m; ++i) {
            const double a = list.at(i).unknowns(2).start_value;
            area(i, 2) = a - area(i, 3);
            area(i, 3) = a;
          }
        } else {
          Array1<double> f(m);
          for (int32_t i = 1; i <= m; ++i) f(i) = list.at(i).unknowns(2).start_value - area(i, 3);
          nka.accelerate_correction_nka(std::span<double>(f.data(), static_cast<size_t>(m)));
          for (int32_t i = 1; i <= m; ++i) {
            area(i, 2) = f(i);
            // An accelerated area never falls below half the previous one.
            const double a = std::max(area(i, 3) + area(i, 2), 0.5 * area(i, 3));
            NODE_1D_FV& node = list.at(i);
            node.unknowns(2).start_value = node.unknowns(2).current_value = a;
            node.update_section_geometry_1d(1);
            area(i, 3) = a;
            // An area that is no number is as unsafe as a huge one.
            if (!(a <= 1e20)) accelerate = false;
          }
        }
        double largest_change = 0.0;
        double smallest_area = std::numeric_limits<double>::max();
        if (m == 0) largest_change = -std::numeric_limits<double>::max();
        for (int32_t i = 1; i <= m; ++i) {
          largest_change = std::max(largest_change, std::fabs(area(i, 2)));
          smallest_area = std::min(smallest_area, area(i, 3));
        }
        d = largest_change / time_step;
        if (smallest_area < 1e-4) {
          steady_state_status = 2;
          small_area = true;
          break;
        }
        iteration += 1;
        current_time += time_step;
        inner += 1;
        if (inner == 1)
          for (int32_t i = 1; i <= m; ++i) {
            pass(i, 1) = list.at(i).skeleton_position;
            pass(i, 2) = area(i, 2) / time_step;
          }
        if (nb_variable_infiltration_zones > 0 || nodes_at_rest) sweep_across_window(*this);
        if (d <= pass_tolerance) break;
        // A change that is no number (a step of no length, as the pseudo-time reaches its
        // maximum) meets no tolerance and no further step makes it one: the pass ends as one
        // that ran to its limit, unconverged.
        if (std::isnan(d)) {
          write_list() << "WARNING: the change of the wetted areas is no number (pseudo-time step " +
                              format_shortest(time_step) + " s at time " + format_shortest(current_time) +
                              " s); the pass ends unconverged";
          unsettled = true;
          inner = limit;
          break;
        }
      }
    }
    if (small_area) break;

    // ---- 6. rates by window position ----
    for (int32_t i = 1; i <= m; ++i) pass(i, 3) = area(i, 2) / time_step;
    for (int32_t j = window_first_node; j <= window_last_node; ++j) {
      const int32_t i = j - window_first_node + 1;
      if (i >= 1 && i <= m && j >= 1 && j <= rate.size()) rate(j) = area(i, 2) / time_step;
      if (j < window_last_node && i + 1 >= 1 && i + 1 <= m && j >= 1 && j <= next_area.size())
        next_area(j) = area(i + 1, 3);
    }

    // ---- 7. results ----
    if (writing) {
      write_results_1d_fv();
      auto* vector = new VECTOR;
      vector->init_vector();
      vector->name = "loc_nb_iterate = " + integer_to_text(inner);
      for (int32_t i = 1; i <= m; ++i) {
        const NODE_1D_FV& node = list.at(i);
        vector->add_point_to_vector(node.x, node.y, node.z);
      }
      auto* zone = new ZONE;
      zone->name = "step_" + integer_to_text(window_last_node);
      vector->parent_zone = zone;
      zone->vectors.add_vector_to_list(vector);
      zone->parent = &passes;
      passes.zones.add_zone_to_list(zone);
      passes.write_zones_file(vecz_path);
      const double label = final_pass ? n_nodes + 1.0 : static_cast<double>(window_last_node);
      for (int32_t i = 1; i <= m; ++i) {
        write_double_le(evol, label);
        write_double_le(evol, pass(i, 1));
        write_double_le(evol, pass(i, 2));
        write_double_le(evol, pass(i, 3));
      }
    }
    if (final_pass) {
      result = 0;
      break;
    }

    // ---- 8. window update ----
    const int32_t old_first = window_first_node;
    const int32_t n = window_last_node;
    const int32_t f_first = window_first_node;
    const char* limit_message =
        "[iterate_till_converged] ATTENTION : sortie de boucle de convergence locale car nb iterate max atteint";
    if (!strategy_b) {
      shrink = false;
      if (nb_variable_infiltration_zones > 0) {
        window_first_node = 1;
        window_last_node = n + 1;
        k = 0;
      } else {
        double a = 0.0, b = 0.0;
        if (f_first >= 2 && m >= 1) {
          NODE_1D_FV& first = list.at(1);
          const double a1 = area(1, 3);
          const double q = first.unknowns(3).start_value;
          a = (q * q / (a1 * a1)) / first.length * (a1 - next_area(f_first - 1));
          b = rate(f_first - 1);
        }
        if (std::fabs(a + b) > 0.25 * prec_final && std::fabs(b) < 0.25 * prec_final) {
          w += 1;
          window_first_node = f_first - 1;
          shrink = true;
          if (inner == 1 && d > prec_final) p = std::max(p / 10.0, prec_final);
          k += 1;
        } else {
          if (inner == limit) {
            write_list() << limit_message;
            w += 2;
            w_p = w;
            c += 1;
            k = 0;
          } else if (inner == 0) {
            c = 0;
            w += 1;
            if (n == n_nodes) {
              // A window over the whole network is never cut short: the pass made no step, its
              // tolerance (9999 or more) asking for none. Nothing moves the window or the
              // tolerance any more, and counted as progress the passes went on for ever; counted
              // as none, the call ends as stagnating.
              k += 1;
            } else {
              w_p = w;
              k = 0;
            }
          } else if (inner == 1) {
            c = 0;
            if (n == n_nodes) {
              if (m >= 1 && std::fabs(area(1, 2)) / time_step > prec_final) {
                p = std::max(p / 10.0, prec_final);
              } else {
                w -= 1;
                k += 1;
              }
            } else {
              k = 0;
              if (d > prec_final) {
                w += 1;
                p = std::max(p / 10.0, prec_final);
              } else {
                w -= 1;
              }
              w_p = w;
            }
          } else {
            c = 0;
            int32_t lead = 0;
            while (lead < m && std::fabs(area(lead + 1, 2)) / time_step <= prec_final) ++lead;
            if (lead == 0) {
              w += 2;
              k = 0;
              w_p = w;
            } else {
              const int32_t lead3 = std::min(lead, 3);
              if (n == n_nodes) {
                w = w - lead3 + 1;
                k += 1;
                // Only the window's first position has settled: the window keeps its length,
                // and a pass to the same tolerance would end as this one did (its last node
                // set again from its neighbour, stepped till the tolerance and left moving),
                // so that a closed upstream end stagnated to status 1 a little off its rest.
                // The tolerance tightens, as after a single step, until the window settles.
                if (lead3 == 1) p = std::max(p / 10.0, prec_final);
              } else {
                w = w - lead3 + 2;
                k = 0;
                w_p = w;
              }
              if ((lead3 == 2 || lead3 == 3) && p < prec_partial) p = 10.0 * p;
            }
          }
          w = std::max(w, 2);
          w = std::min(w, n + 1);
          pass_tolerance = p;
          window_first_node = n - w + 2;
          if (n < n_nodes || w == 2) window_last_node = n + 1;
        }
      }
    } else {
      if (n < n_nodes) {
        if (nb_variable_infiltration_zones > 0) {
          window_first_node = 1;
        } else {
          if (inner == limit) {
            write_list() << limit_message;
            w += 2;
            c += 1;
          } else {
            c = 0;
            if (m > 0 && last_froude >= 1.0) {
              w += 1;
            } else if (m >= 1 && std::fabs(area(1, 3) - area(1, 1)) < pass_tolerance) {
              w -= 1;
            } else {
              w += 2;
            }
          }
          window_first_node = std::max(1, n - std::max(w, min_nodes) + 2);
          w = n - window_first_node + 2;
        }
      }
      window_last_node = n + 1;
    }

    // ---- stop conditions ----
    if (c == 10) {
      result = 3;
      break;
    }
    if (k > 30 && static_cast<double>(w - w_p) / k > -0.2) {
      result = 1;
      break;
    }
    window_first_shift = window_first_node - old_first;

    // ---- 9. the window has passed the last position ----
    if (window_last_node == n_nodes + 1) {
      if (strategy_b) {
        window_last_node = n_nodes;
        window_first_node = 1;
        pass_tolerance = prec_final;
        limit = 1000000000;
        final_pass = true;
      }
      elapsed_to_full_window = counter.get_counter_real_time();
    }
  }

  // ---- end steps ----
  elapsed_steady_state = counter.get_counter_real_time();
  if (!strategy_b) {
    window_first_node = 1;
    window_last_node = n_nodes;
    build_computed_lists_1d();
  }
  max_froude = saved.max_froude;
  window_last_node = -1;
  step_kinds = saved.step_kinds;
  border_equation_code = saved.border_equation_code;
  friction_kind = saved.friction_kind;
  rk_stage_count = saved.rk_stage_count;
  rk_coefficients = saved.rk_coefficients;
  courant_number = saved.courant_number;
  if (outlet != nullptr) {
    if (outlet_series) outlet->evolution_series = std::move(outlet_series);
    outlet->extra_values(1) = saved.outlet_value;
  }
  if (outer_outlet != nullptr) outer_outlet->rest_holds_level = saved_rest_holds_level;
  next_write_time = saved.next_write_time;
  end_time = saved.end_time;
  release_window_borders_1d();
  computed_nodes.count = 0;
  computed_borders.count = 0;
  initialise_firststep_mesh_1d_fv();
  find_computed_nodes_and_borders_1d();
  for (int32_t z = 1; z <= nb_zones; ++z) infiltration_zones.zones(z).enabled = true;
  if (writing) {
    evol.commit();
    passes.update_all_zones();
  }
  nka.free_nka_accelerator();
  if (!small_area && unsettled && result == 0) result = 3;
  if (small_area || result != 0) {
    // The network keeps the state reached and a run may start from it: a caller that does not
    // read the status (or reads 0 from the small-area exit) is told here.
    const int32_t shown = small_area ? 2 : result;
    const char* what = shown == 2   ? "a wetted area fell below 1e-4"
                       : shown == 1 ? "the window stopped progressing"
                                    : "its passes reached their iteration limit";
    const std::string message = "WARNING: the steady state of " + simulation_path +
                                " ended with status " + std::to_string(shown) + " (" + what +
                                "); the network keeps the state it reached";
    write_list() << message;
    log.write_to_file(message, std::nullopt, std::nullopt, false, false);
  }
  if (status != nullptr) *status = small_area ? 0 : result;
}

void NETWORK_1D_FV_PW::adjust_last_node_area_1d() {
  if (computed_nodes.count < 1 || reach_end_border == nullptr) return;
  NODE_1D_FV& node = computed_nodes.at(computed_nodes.count);
  // The side of the walk: away from the outlet along the reach.
  NODE_1D_FV* outlet_node = reach_end_border->first_node;
  const BORDER_FV_1D* behind = outlet_node != nullptr ? outlet_node->first_border : nullptr;
  const bool rightwards = behind != nullptr && behind->control_code == 0;
  BORDER_FV_1D* border = rightwards ? node.second_border : node.first_border;
  if (border == nullptr) return;
  NODE_1D_FV* neighbour = rightwards ? border->second_node : border->first_node;
  if (neighbour == nullptr) return;
  const bool preparation = border_preparation != 0;
  UNKNOWN_1D& a = node.unknowns(2);
  if (neighbour == &node) {
    // A boundary border of the node: the area its law gives.
    pw(*border).prepare_border_states_by_code_1d(3, preparation);
    pw(*border).compute_border_flux_by_code_1d(3);
    a.start_value = a.current_value = border->work_values(3);
  } else {
    a.start_value = a.current_value = neighbour->unknowns(2).current_value;
  }
  node.update_section_geometry_1d(2);
  node.dispatch_friction_by_kind_1d(friction_kind);
  if (node.source_terms(2) == 0.0) {
    // The level of the neighbour, or its depth where the node's bed is the higher.
    double h = *neighbour->section_values(2);
    const double z_node = node.unknowns(1).start_value;
    const double z_neighbour = neighbour->unknowns(1).start_value;
    if (z_node < z_neighbour) h = h + z_neighbour - z_node;
    node.evaluate_section_relation_by_kind_1d(2, h, 2);
    node.evaluate_section_relation_by_kind_1d(2, h, 1);
    node.update_section_geometry_1d(2);
    return;
  }
  // Newton steps on the node's own balance over a unit pseudo-time step.
  time_step = 1.0;
  const int8_t code = step_kinds[5];
  const int8_t node_code = step_kinds[0];
  const auto balance = [&] {
    for (BORDER_FV_1D* b : {node.first_border, node.second_border}) {
      if (b == nullptr) continue;
      pw(*b).prepare_border_states_by_code_1d(code, preparation);
      pw(*b).compute_border_flux_by_code_1d(code);
    }
    node.dispatch_friction_by_kind_1d(friction_kind);
    node.compute_node_rates_by_kind_1d(node_code);
    node.update_node_unknowns_by_kind_1d(node_code);
    return a.current_value - a.start_value;
  };
  for (int32_t i = 1; i <= 20; ++i) {
    const double area_now = a.start_value;
    const double r1 = balance();
    const double d = 0.001 * area_now + 1e-16;
    a.current_value = area_now + d;
    node.update_section_geometry_1d(2);
    const double r2 = balance();
    // A balance that does not change with the area has no Newton step: the area is kept.
    if (r2 == r1) {
      a.start_value = a.current_value = area_now;
      node.update_section_geometry_1d(2);
      break;
    }
    const double s = r1 / ((r2 - r1) / d);
    const double next = std::max(area_now / 10.0, area_now - s);
    a.start_value = a.current_value = next;
    node.update_section_geometry_1d(2);
    if (std::fabs(s) <= 1e-6) break;
  }
}

void NETWORK_1D_FV_PW::read_steady_state_conditions_1d(DYNAMIC_LIST_OF_GROUP* settings,
                                                       int32_t* iterations) {
  DYNAMIC_LIST_OF_GROUP built;
  DYNAMIC_LIST_OF_GROUP* used = settings;
  if (used == nullptr) {
    built.init_parameter_groups();
    BORDER_FV_1D* outlet = outlet_border();
    built.add_group("downstream_bc");
    built.add_double_parameter(outlet != nullptr ? outlet->extra_values(1) : 0.0, "value");
    built.add_integer1_parameter(outlet != nullptr ? outlet->control_code : int8_t{0}, "which_bc");
    built.add_group("infil_zones");
    built.add_integer_parameter(infiltration_zones.nb_zones, "nb");
    for (int32_t i = 1; i <= infiltration_zones.nb_zones; ++i) {
      INFILTRATION_ZONE& zone = infiltration_zones.zones(i);
      // The inflow of the run's start: a run that starts at a "Start Time" other than 0
      // starts from the steady state of the inflows of then, not of time 0 (0 when absent).
      interpolate_series_at_time(zone, current_time);
      built.add_group("infil_" + integer_to_text(i));
      built.add_integer_parameter(i, "which");
      built.add_double_parameter(zone.row.size() >= 2 ? zone.row(2) : 0.0, "Q");
    }
    used = &built;
  }
  int32_t status = 0;
  steady_state_status = 0;
  // The pseudo-time steps advance the time; the run starts from the steady state at the time
  // it stood at before them, its start time. Set to 0, a run that starts later lost its
  // "Start Time" and ran from 0, its series read at the wrong times.
  const double start_time = current_time;
  iterate_till_converged(*used, &status);
  // The small-area exit keeps its mark: the returned 0 alone would hide it.
  if (!(steady_state_status == 2 && status == 0)) steady_state_status = status;
  if (iterations != nullptr) *iterations = iteration;
  current_time = start_time;
  iteration = 0;
  // The pseudo-time steps belong to no run: the run that follows keeps its records from here.
  restart_run_records_1d();
}

void NETWORK_1D_FV_PW::restart_run_records_1d() {
  const auto n = std::min<int64_t>(nb_variable_infiltration_zones, variable_infiltration_zones.size());
  for (int32_t i = 1; i <= n; ++i) variable_infiltration_zones(i).init_zone_volumes_1d();
  convergence_borders.restart_convergence_histories_1d(current_time);
  convergence_nodes.restart_convergence_histories_1d(current_time);
}

void NETWORK_1D_FV_PW::negate_bed_levels_1d() {
  for (int32_t i = 1; i <= node_count; ++i) {
    UNKNOWN_1D& z = nodes(i)->unknowns(1);
    z.stage_sum = -z.stage_sum;
    z.start_value = -z.start_value;
    z.current_value = -z.current_value;
  }
}

}  // namespace nolt
