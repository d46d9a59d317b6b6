// The river network's tables, release and accessors, its data files, and the run of a
// simulation folder.
#include "fv1d/model/network_1d_fv_pw.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "fv1d/physics/pure_water_laws_1d.hpp"

namespace nolt {

NETWORK_1D_FV_PW::NETWORK_1D_FV_PW() = default;

void NETWORK_1D_FV_PW::impose_model_parameters() {
  MESH_1D_FV::impose_model_parameters();
  if (model_type != 1) return;
  window_last_node = -1;
  // The stable step follows the fastest characteristic u + sqrt(g h): the alternative
  // |g h - u^2| is no speed and vanishes at critical flow, which would allow any step.
  time_step_mode = -1;
}

NETWORK_1D_FV_PW::~NETWORK_1D_FV_PW() { finalize_network_1d_fv_pw(); }

double NETWORK_1D_FV_PW::cleared_volume_1d() const {
  double v = 0.0;
  for (int32_t i = 1; i <= nodes.size(); ++i)
    if (const auto* node = dynamic_cast<const NODE_1D_PURE_WATER*>(nodes(i).get())) v += node->cleared_volume;
  return v;
}

double NETWORK_1D_FV_PW::dry_inflow_time_step_1d() {
  double limit = 99999.0;
  for (int32_t b = nb_inner_borders + 1; b <= borders.size(); ++b) {
    const BORDER_FV_1D* end = borders(b).get();
    if (end == nullptr || !imposes_inflow_1d(*end)) continue;
    const NODE_1D_FV& node = *end->first_node;
    if (!node.computed || node.unknowns(2).start_value > 0.0) continue;
    const double width = node.top_width;
    if (!(width > 0.0)) continue;
    const double g = pure_water_1d::gravity;
    const double q = end->extra_values(2);
    const double critical_depth = std::cbrt(q * q / (g * width * width));
    limit = std::min(limit, courant_number * node.length / (2.0 * std::sqrt(g * critical_depth)));
  }
  return limit;
}

double NETWORK_1D_FV_PW::boundary_law_time_step_1d() {
  // The steady-state driver's pseudo-time keeps its own step, and its rating laws their
  // curves down to no flow.
  if (time_step_mode != -1) {
    for (int32_t k = 1; k <= computed_borders.count; ++k)
      if (auto* b = dynamic_cast<BORDER_1D_OUTER_BC_PURE_WATER*>(&computed_borders.at(k))) b->rating_chord_discharge = 0.0;
    return 99999.0;
  }
  double limit = 99999.0;
  for (int32_t k = 1; k <= computed_borders.count; ++k) {
    auto* b = dynamic_cast<BORDER_1D_OUTER_BC_PURE_WATER*>(&computed_borders.at(k));
    if (b == nullptr || (b->control_code != 51 && b->control_code != 4) || b->first_node == nullptr) continue;
    const NODE_1D_FV& node = *b->first_node;
    const double q = std::abs(node.unknowns(3).start_value);
    const double area = node.unknowns(2).start_value;
    const bool rating = b->control_code == 51 && b->rating_coefficients.size() >= 3;
    // A rating of exponent b > 1 has dh/dQ = (Q/a)^(1/b) / (b Q), unbounded as Q falls to 0:
    // a discharge of round-off size at rest swings the node further each stage, and a law
    // that steep leaves no usable step. Below the discharge qc at which dh/dQ reaches the
    // steepest slope a step of 1/100 of the Courant step can follow, the law's depth follows
    // its chord from h0, (qc/a)^(1/b) / qc, b times that slope; above qc it is the law's.
    if (rating) {
      const double a = b->rating_coefficients(1), e = b->rating_coefficients(3);
      double qc = 0.0;
      if (e > 1.0 && area > 0.0) {
        const double steepest = 200.0 * courant_number * node.length / (pure_water_1d::gravity * area * time_step);
        qc = std::pow(e * steepest * std::pow(a, 1.0 / e), e / (1.0 - e));
        if (!std::isfinite(qc) || !(qc > 0.0)) qc = 0.0;
      }
      b->rating_chord_discharge = qc;
    }
    if (!b->is_outflow_1d()) continue;
    // dh/dQ of the law at the node's discharge. A rating h0 + (Q/a)^(1/b) gives
    // (Q/a)^(1/b) / (b Q), and its chord below qc (qc/a)^(1/b) / qc; a Froude number
    // F = Q / (A sqrt(g A / B)) holds A as Q^(2/3), so 2 A / (3 Q B) with the area and width
    // of the border's last section.
    double slope = 0.0;
    if (rating) {
      const double e = b->rating_coefficients(3);
      const double qc = b->rating_chord_discharge;
      slope = q < qc ? std::pow(qc / b->rating_coefficients(1), 1.0 / e) / qc
                     : std::pow(q / b->rating_coefficients(1), 1.0 / e) / (e * q);
    } else if (b->control_code == 4 && b->states.size() >= 2) {
      slope = 2.0 * b->states(2).value / (3.0 * q * b->top_width);
    }
    // A closed law (no discharge) and a border without its section yet feed nothing back.
    if (!(slope > 0.0) || !std::isfinite(slope) || !(area > 0.0)) continue;
    // The node's discharge relaxes at the rate r = g A (dh/dQ) / length towards the law; its
    // explicit stages stay stable while r dt is at most 2. A step beyond that bound is cut to
    // the Courant number's share of it; a step within it is kept.
    const double bound = 2.0 * node.length / (pure_water_1d::gravity * area * slope);
    if (!(time_step > bound)) continue;
    // A law that asks for a hundredth of the Courant step or less leaves the explicit scheme
    // no usable step: the run stops instead of crawling (or, uncut, making water where the
    // oscillating node falls dry). A rating of b > 1 asks for no less above qc, and its chord
    // below qc for 1/(100 b) of it, at flows where the law itself could not be followed.
    const bool chorded = rating && b->rating_chord_discharge > 0.0;
    if (!chorded && courant_number * bound < 0.01 * time_step)
      stop_on_unsound_state_1d("the outer border of type " + std::to_string(b->control_code) +
                                   " draws its depth from the discharge so steeply (dh/dQ " + format_shortest(slope) +
                                   " s/m2) that the explicit step would be " + format_shortest(courant_number * bound) +
                                   " s, below 1/100 of the Courant step " + format_shortest(time_step) + " s;",
                               node.index, false);
    limit = std::min(limit, courant_number * bound);
  }
  return limit;
}

void NETWORK_1D_FV_PW::skip_zones_of_influence_update_1d() {
  // Without a topography file every pair of crossing zones is reported as left unrefined.
  update_zones_of_influence_nodes_1D_FV_pw(*this, topography);
}

void NETWORK_1D_FV_PW::initialise_unk_topo_and_tabrel_from_topo_array() {
  nolt::initialise_unk_topo_and_tabrel_from_topo_array(*this, topography);
}

// ---------------------------------------------------------------------------------------------
// Node and border tables

void NETWORK_1D_FV_PW::allocate_nodes_1d() {
  const int32_t n = std::max(node_count, 0);
  nodes.allocate(n);
  // Only the pure-water node kind exists (the network's model type 1): each node owned by
  // this network, its section storage, unknowns and status set up.
  for (int32_t i = 1; i <= n; ++i) create_node_by_code_1d(1, nodes(i), *this);
}

void NETWORK_1D_FV_PW::allocate_borders_1d() {
  const int32_t n = std::max(nb_borders, 0);
  borders.allocate(n);
  tabular_relations.reset_tabular_values_complexe_list();
  for (int32_t i = 1; i <= n; ++i) {
    const int8_t code = i <= nb_inner_borders ? border_class_codes[0] : border_class_codes[1];
    std::unique_ptr<BORDER_1D_PURE_WATER> border;
    create_border_by_type_code_1d(code, border);
    if (!border) continue;
    border->initialise_border_1d(*this, i);
    borders(i) = std::move(border);
  }
}

// ---------------------------------------------------------------------------------------------
// Release

namespace {

// The borders that stand in for table borders (made by change_border_type_1d) are owned by
// no table: every one still referenced by the computed list or set aside is released once.
void release_stand_in_borders(NETWORK_1D_FV_PW& network) {
  std::unordered_set<BORDER_FV_1D*> table;
  for (auto& b : network.borders)
    if (b) table.insert(b.get());
  std::unordered_set<BORDER_FV_1D*> stand_ins;
  const auto take = [&](BORDER_FV_1D* b) {
    if (b != nullptr && !table.contains(b)) stand_ins.insert(b);
  };
  for (int32_t k = 1; k <= network.computed_borders.capacity; ++k)
    take(network.computed_borders.items(k));
  for (int32_t k = 1; k <= network.border_list_2.count; ++k) take(network.border_list_2.items(k));
  for (BORDER_FV_1D* b : stand_ins) delete b;
  network.border_list_2.count = 0;
  network.computed_borders.count = 0;
  for (int32_t k = 1; k <= network.computed_borders.capacity; ++k)
    network.computed_borders.set_item(k, nullptr);
}

}  // namespace

void NETWORK_1D_FV_PW::finalize_network_1d_fv_pw() {
  close_simulation_logs();
  release_stand_in_borders(*this);
  release_network_components_1d();
}

// ---------------------------------------------------------------------------------------------
// Accessors

double* NETWORK_1D_FV_PW::get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                                    std::optional<int32_t> j, double x, double,
                                                    double) {
  return impose_value_on_node_by_kind_1d(nullptr, kind, 0.0, i.value_or(0), j.value_or(0),
                                         static_cast<int32_t>(std::trunc(x)));
}

double* NETWORK_1D_FV_PW::impose_value_on_node_by_kind_1d(double* target, int32_t kind, double,
                                                          int32_t zone, int32_t vector,
                                                          int32_t segment) {
  if (kind != 1 && kind != 3) return target;
  // The position must name a meshed segment: the walk of node_of_segment takes a segment of 1
  // or less as the first one, which a zone file must not rely on.
  const VECTOR* v = nullptr;
  if (zone >= 1 && zone <= skeleton.zones.count) {
    const ZONE& z = skeleton.zones.zone(zone);
    if (vector >= 1 && vector <= z.vectors.count) v = z.vectors.items(vector);
  }
  if (v == nullptr || segment < 1 || segment > v->nb_segments) {
    const std::string file = zone_file_being_read_.empty()
                                 ? std::string(trim_trailing_blanks(simulation_path)) + ".inf"
                                 : zone_file_being_read_;
    stop("Infiltration zone row outside the skeleton : zone " + std::to_string(zone) + ", vector " +
             std::to_string(vector) + ", segment " + std::to_string(segment) + " in " + file,
         &log);
  }
  NODE_1D_FV& node = node_of_segment(zone, vector, segment);
  if (kind == 3) return &node.length;
  node.allocate_node_work_arrays_1d();
  infiltration_nodes().append_node_1d_fv(&node);
  static_cast<NODE_1D_PURE_WATER&>(node).infiltrated = true;
  return &node.source_terms(1);
}

INFILTRATION_ZONE* NETWORK_1D_FV_PW::get_infiltration_zone_1d(int32_t n) {
  if (n < 1 || n > infiltration_zones.nb_zones || n > infiltration_zones.zones.size()) return nullptr;
  return &infiltration_zones.zones(n);
}

Array2<double> NETWORK_1D_FV_PW::collect_convergence_histories_1d() {
  const int32_t nb = convergence_borders.border_count;
  const int32_t nn = convergence_nodes.node_count;
  int32_t rows = 0;
  for (const STACK& h : convergence_borders.histories) rows = std::max(rows, h.count);
  for (const STACK& h : convergence_nodes.histories) rows = std::max(rows, h.count);
  Array2<double> table(rows, 2 * (nb + nn));
  table.fill(0.0);
  const auto put = [&](const STACK& h, int32_t column) {
    const STACK_VALUE* p = h.top;
    for (int32_t r = 1; r <= h.count && p != nullptr; ++r) {
      p = p->next;
      table(r, column) = p->time;
      table(r, column + 1) = p->value;
    }
  };
  for (int32_t i = 1; i <= nb; ++i) put(convergence_borders.histories(i), 2 * i - 1);
  for (int32_t i = 1; i <= nn; ++i) put(convergence_nodes.histories(i), 2 * (nb + i) - 1);
  return table;
}

void NETWORK_1D_FV_PW::get_node_values_1d(Array1<double>& values, double a, double b) {
  for (int32_t i = 1; i <= node_count; ++i)
    values(i) = static_cast<NODE_1D_PURE_WATER&>(*nodes(i)).compute_friction_based_node_value_1d(a, b);
}

void NETWORK_1D_FV_PW::collect_infiltration_nodes_1d() {
  infiltration_zones.update_infiltration_discharges();
  infiltration_zones.distribute_infiltration_to_cells(1);
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& list = infiltration_nodes();
  for (int32_t k = 1; k <= list.count; ++k) {
    NODE_1D_FV* node = list.items(k);
    if (!node->computed) computed_nodes.append_counted_node_1d_fv(node);
  }
  // The nodes of the variable zones join as those of the zones do: a zone writes the lateral
  // source of each of its nodes, which a dry node out of the computation had no room for (a
  // zone over every node of a network with a dry reach wrote past its node's sources) and
  // whose water it would not have taken.
  for (int32_t z = 1; z <= nb_variable_infiltration_zones; ++z) {
    VARIABLE_INFILTRATION_ZONE_1D& zone = variable_infiltration_zones(z);
    for (int32_t k = 1; k <= zone.node_count; ++k)
      if (!zone.nodes(k)->computed) computed_nodes.append_counted_node_1d_fv(zone.nodes(k));
  }
}

// ---------------------------------------------------------------------------------------------
// Data files

namespace {

struct POSITION_FILE_1D {
  const char* reading;
  const char* extension;
  const char* missing;
  int8_t kind;      // target code of put_values_from_vector_by_kind_1d
  int32_t index;    // quantity number
  int8_t then = 0;  // 4: circular sections; 1, 2: depths or levels made areas
  int8_t sign = 0;  // what a value must be besides finite: 1 above 0, 2 not below 0
  const char* what = "value";
};

constexpr POSITION_FILE_1D position_files[] = {
    {"Reading modified lengths", ".lengths",
     "Missing file : modified lengths --> node lengths evaluate from .vecz file", 9, 0, 0, 1, "length"},
    {"Reading default width", ".width", "Missing file : default width", 5, 4, 0, 1, "width"},
    {"Reading diameter", ".diam", "Missing file : diameter", 5, 4, 4, 1, "diameter"},
    {"Reading topography", ".top", "Missing file : topography", 1, 1, 0, 0, "bed level"},
    {"Reading initial area cross-section", ".aini", "Missing file : initial area cross-section", 1, 2, 0,
     2, "wetted area"},
    {"Reading initial waterdepth", ".hini", "Missing file : initial waterdepth", 1, 2, 1, 2, "water depth"},
    {"Reading initial waterlevel", ".zini", "Missing file : initial waterlevel", 1, 2, 2, 0, "water level"},
    {"Reading initial discharge", ".qini", "Missing file : discharge", 1, 3, 0, 0, "discharge"},
    {"Reading roughness coefficient", ".rough", "Missing file : roughness coefficient", 2, 1, 0, 2,
     "roughness"},
};

// A value no node can use stops the reading with the file, the record (the count is record 1)
// and the value: a length, width or diameter of 0 or below divides the section law by 0 or
// turns its areas negative, a negative area or depth has no section, and a value that is no
// finite number spreads through every state it touches.
void check_position_values(const POSITION_FILE_1D& f, const std::string& path, const Array1<double>& values,
                           const Array2<int32_t>& positions, LOG_FILE& log) {
  for (int32_t i = 1; i <= values.size(); ++i) {
    const double v = values(i);
    const bool bad = !std::isfinite(v) || (f.sign == 1 && v <= 0.0) || (f.sign == 2 && v < 0.0);
    if (!bad) continue;
    const char* rule = !std::isfinite(v) ? "is no finite number"
                       : f.sign == 1      ? "must be above 0"
                                          : "must not be below 0";
    stop("Error in the file " + path + " : record " + std::to_string(i + 1) + " (zone " +
             std::to_string(positions(i, 1)) + ", vector " + std::to_string(positions(i, 2)) + ", segment " +
             std::to_string(positions(i, 3)) + "), the " + f.what + " " + format_shortest(v) + " " + rule,
         &log);
  }
}

// Every node has a finite place, a finite bed level and a finite length above 0, from its
// segment of the skeleton or from ".top" and ".lengths": a vertex that is no finite number, or
// two vertices on one point, give none, and the first step would divide by the length or turn
// the state into no number. Anything else stops with the skeleton file, the node's zone,
// vector and segment and the value.
void check_node_geometry(const NETWORK_1D_FV_PW& network, const std::string& stem, LOG_FILE& log) {
  for (int32_t i = 1; i <= network.node_count && i <= network.nodes.size(); ++i) {
    if (!network.nodes(i)) continue;
    const NODE_1D_FV& n = *network.nodes(i);
    const std::string where = "Error in the file " + stem + ".vecz : segment " + std::to_string(n.skeleton_position) +
                              " of vector " + std::to_string(n.skeleton_vector) + " of zone " +
                              std::to_string(n.skeleton_zone);
    if (!std::isfinite(n.x) || !std::isfinite(n.y))
      stop(where + " lies at x " + format_shortest(n.x) + ", y " + format_shortest(n.y) +
               ", which are no finite numbers",
           &log);
    const double bed = n.unknowns.size() >= 1 ? n.unknowns(1).start_value : 0.0;
    if (!std::isfinite(bed))
      stop(where + " has the bed level " + format_shortest(bed) + ", which is no finite number (nor is one given by " +
               stem + ".top)",
           &log);
    if (!(n.length > 0.0) || !std::isfinite(n.length))
      stop(where + " has the length " + format_shortest(n.length) + ", where a node needs a finite length above 0 " +
               "(from its two vertices, or given by " + stem + ".lengths)",
           &log);
  }
}

// The files without which the nodes are not the river the folder describes: their sections
// (a width, a diameter, or a table placed by ".ptv"), their roughness and their initial depth
// (or level, or wetted area; a run that starts from its steady state computes it). Each stops,
// naming the file, where its absence left a reach 1 m wide, frictionless or empty. A missing
// ".qini" keeps the discharge of 0 the nodes start with, and says so on the console.
void check_needed_data_files_1d(const std::string& stem, bool steady_start, LOG_FILE& log) {
  const auto has = [&](const char* extension) { return file_exists(stem + extension); };
  const auto missing = [&](const char* extension, const std::string& what) {
    stop("Missing file : " + stem + extension + ", " + what, &log);
  };
  if (has(".gtv") && !has(".ptv"))
    missing(".ptv", "which places the section tables of " + stem + ".gtv on the segments");
  if (!has(".width") && !has(".diam") && !has(".gtv"))
    missing(".width", "the width of every segment (or its diameter in .diam, or its section table in .gtv placed by "
                      ".ptv): the nodes have no cross section");
  if (!has(".rough")) missing(".rough", "the roughness coefficient of every segment");
  if (!steady_start && !has(".hini") && !has(".zini") && !has(".aini"))
    missing(".hini", "the initial water depth of every segment (or its level in .zini, or its wetted area in .aini)");
  if (!has(".qini")) {
    const std::string message = "WARNING: no file " + stem + ".qini: every segment starts with a discharge of 0";
    write_line(" " + message);
    log.write_to_file(message, std::nullopt, std::nullopt, false, false);
  }
}

// Levels below the bed of their segment start it dry: told in one WARNING line with their count
// and the deepest of them, so that a level given in the wrong datum does not empty the reach
// unsaid.
void warn_levels_below_bed(NETWORK_1D_FV_PW& network, const std::string& path, const Array2<int32_t>& positions,
                           const Array1<double>& levels, LOG_FILE& log) {
  int32_t below = 0, deepest = 0;
  double deepest_bed = 0.0;
  for (int32_t i = 1; i <= levels.size(); ++i) {
    const double bed = network.node_of_segment(positions(i, 1), positions(i, 2), positions(i, 3)).unknowns(1).start_value;
    if (!(levels(i) < bed)) continue;
    ++below;
    if (deepest == 0 || levels(i) - bed < levels(deepest) - deepest_bed) {
      deepest = i;
      deepest_bed = bed;
    }
  }
  if (below == 0) return;
  const std::string message =
      "WARNING: in the file " + path + ", " + std::to_string(below) + (below == 1 ? " record gives" : " records give") +
      " a level below the bed of its segment, which starts dry (the lowest: record " + std::to_string(deepest + 1) +
      " (zone " + std::to_string(positions(deepest, 1)) + ", vector " + std::to_string(positions(deepest, 2)) +
      ", segment " + std::to_string(positions(deepest, 3)) + "), the level " + format_shortest(levels(deepest)) + ", " +
      format_shortest(deepest_bed - levels(deepest)) + " m below the bed " + format_shortest(deepest_bed) + ")";
  write_list() << message;
  log.write_to_file(message, std::nullopt, std::nullopt, false, false);
}

// An initial discharge faster than the network's "Maximum Froude" lets any flow be (the limit
// would cut it at the first step, making or losing its momentum unsaid), or one in a segment
// that holds no water, is no state the model can start from: it stops with the file, the record
// and the value.
void check_initial_discharges(NETWORK_1D_FV_PW& network, const std::string& path, const Array2<int32_t>& positions,
                              const Array1<double>& discharges, LOG_FILE& log) {
  for (int32_t i = 1; i <= discharges.size(); ++i) {
    const double q = discharges(i);
    if (q == 0.0) continue;
    NODE_1D_FV& node = network.node_of_segment(positions(i, 1), positions(i, 2), positions(i, 3));
    const double area = node.unknowns(2).start_value;
    const std::string record = "record " + std::to_string(i + 1) + " (zone " + std::to_string(positions(i, 1)) +
                               ", vector " + std::to_string(positions(i, 2)) + ", segment " +
                               std::to_string(positions(i, 3)) + "), the discharge " + format_shortest(q);
    if (!(area > 0.0))
      stop("Error in the file " + path + " : " + record + " m3/s in a segment that holds no water", &log);
    node.update_section_geometry_1d(1);
    const double width = node.top_width;
    if (!(width > 0.0)) continue;
    const double froude = std::abs(q) / area / std::sqrt(pure_water_1d::gravity * area / width);
    if (froude > network.max_froude)
      stop("Error in the file " + path + " : " + record + " m3/s through the wetted area " + format_shortest(area) +
               " m2 has the Froude number " + format_shortest(froude) + ", above the \"Maximum Froude\" " +
               format_shortest(network.max_froude) + " of the parameter file",
           &log);
  }
}

}  // namespace

void NETWORK_1D_FV_PW::read_network_data_1d() {
  const auto reading = [&](std::string_view line) {
    log.write_to_file(line, std::nullopt, std::nullopt, true, verbose);
  };
  reading("Reading data from disk...");
  check_needed_data_files_1d(std::string(trim_trailing_blanks(simulation_path)), steady_state_start == 1, log);
  read_generic_tabular_values_1d();
  link_all_node_section_references_1d();
  const std::string stem(trim_trailing_blanks(simulation_path));
  for (const POSITION_FILE_1D& f : position_files) {
    reading(f.reading);
    if (!file_exists(stem + f.extension)) {
      log.write_warning_block(f.missing, verbose);
      continue;
    }
    Array2<int32_t> positions;
    Array1<double> values;
    read_position_value_file_1d(f.extension, positions, values);
    check_position_values(f, stem + f.extension, values, positions, log);
    // The placing sorts the records with their values: the checks, which name records, take
    // both in the file's order.
    Array2<int32_t> kept = positions;
    const Array1<double> file_values = values;
    put_values_from_vector_by_kind_1d(positions, values, f.index, f.kind);
    if (f.then == 4) {
      Array1<double> circular = file_values;
      Array2<int32_t> rows = kept;
      put_values_1D_FV(rows, circular, 4, 4);
    }
    if (f.then == 2) warn_levels_below_bed(*this, stem + f.extension, kept, file_values, log);
    if (f.then == 1 || f.then == 2) put_values_from_array_along_vector_1d(f.then, positions, values);
    if (f.index == 3) check_initial_discharges(*this, stem + f.extension, kept, file_values, log);
  }
  check_node_geometry(*this, stem, log);
  read_infiltration_and_controllers_1d();
}

void NETWORK_1D_FV_PW::read_infiltration_zone_pair_1d(const std::string& infil_file,
                                                      const std::string& inf_file) {
  // The zones' nodes are given by skeleton positions: a cell table of (zone, vector, segment,
  // zone number).
  zone_file_being_read_ = inf_file;
  infiltration_zones.read_infiltration_zones(infil_file, inf_file, *this,
                                             static_cast<int8_t>(zone_quantity_source),
                                             std::nullopt, std::nullopt, zone_geometry_cell_table);
  zone_file_being_read_.clear();
  check_infiltration_zones_1d(infil_file, inf_file);
}

// The zones the network can feed: each series of one row at least, its times finite and not
// going back (two rows at one time make a step), its discharges finite; each row of the zone
// file naming one of the listed zones, and each zone placed by one row at least, since a row of
// no zone or a zone of no row would bring nothing in. Anything else stops with the file, the
// row or record and the value. A zone count of 0 reads no zone, and so no row of the zone file
// either: a row there would drop its inflow unsaid, and stops as a row of no zone does.
void NETWORK_1D_FV_PW::check_infiltration_zones_1d(const std::string& infil_file, const std::string& inf_file) {
  const int32_t n = std::max(infiltration_zones.nb_zones, 0);
  {
    // Series names past the count are not read: the zones they would make feed nothing.
    ListRecordFile series(infil_file);
    int32_t count = 0;
    series.read({&count});
    std::string name;
    for (int32_t j = 1; j <= count; ++j) series.read({&name});
    warn_records_beyond_count_1d(series, std::max(count, 0), log);
  }
  for (int32_t j = 1; j <= n && j <= infiltration_zones.zones.size(); ++j) {
    const INFILTRATION_ZONE& zone = infiltration_zones.zones(j);
    const auto fail = [&](const std::string& what) {
      stop("Error in the file " + zone.file_name + " (zone " + std::to_string(j) + " of " + infil_file + ") : " + what,
           &log);
    };
    // (The times and discharges of the rows were checked when the series was read.)
    if (zone.row_count < 1 || zone.column_count < 2) fail("no row, where a zone series holds one at least");
  }
  struct ZONE_ROW {
    int32_t zone = 0, vector = 0, segment = 0, number = 0;
  };
  std::vector<ZONE_ROW> rows;
  {
    ListRecordFile file(inf_file);
    int32_t count = 0;
    file.read({&count});
    for (int32_t k = 1; k <= count; ++k) {
      ZONE_ROW& r = rows.emplace_back();
      file.read({&r.zone, &r.vector, &r.segment, &r.number});
    }
    // Rows past the count place nothing.
    warn_records_beyond_count_1d(file, std::max(count, 0), log);
  }
  std::vector<bool> placed(static_cast<size_t>(n) + 1, false);
  for (size_t k = 0; k < rows.size(); ++k) {
    const ZONE_ROW& r = rows[k];
    if (r.number >= 1 && r.number <= n) placed[static_cast<size_t>(r.number)] = true;
    if (r.number < 1 || r.number > n)
      stop("Error in the file " + inf_file + " : record " + std::to_string(k + 2) + " (zone " + std::to_string(r.zone) +
               ", vector " + std::to_string(r.vector) + ", segment " + std::to_string(r.segment) +
               ") names the infiltration zone " + std::to_string(r.number) + ", where " + infil_file + " lists " +
               std::to_string(n) + (n == 1 ? " zone" : " zones"),
           &log);
  }
  for (int32_t j = 1; j <= n; ++j)
    if (!placed[static_cast<size_t>(j)])
      stop("Error in the file " + inf_file + " : no record places the infiltration zone " + std::to_string(j) +
               " of " + infil_file + ", whose discharge would enter no node",
           &log);
}

void NETWORK_1D_FV_PW::link_zone_positions_1d(GEOMETRY_INFILTRATION_ZONE& geometry,
                                              const std::string& source) {
  zone_file_being_read_ = source;
  infiltration_zones.model = this;
  geometry.value_kind = zone_quantity_source;
  geometry.nb_zones_declared = infiltration_zones.nb_zones;
  geometry.find_zone_cells(infiltration_zones);
  // The geometry keeps its positions; only its link to the zone set goes.
  geometry.zones = nullptr;
  zone_file_being_read_.clear();
}

void NETWORK_1D_FV_PW::read_infiltration_and_controllers_1d() {
  const std::string stem(trim_trailing_blanks(simulation_path));
  log.write_to_file("Reading infiltration index", std::nullopt, std::nullopt, true, verbose);
  // A zone's series without the nodes it feeds, or nodes without their series, would drop the
  // zone's inflow.
  if (file_exists(stem + ".infil") != file_exists(stem + ".inf")) {
    const bool series = file_exists(stem + ".infil");
    stop("Missing file : " + stem + (series ? ".inf" : ".infil") + ", " +
             (series ? "which places the infiltration zones of " + stem + ".infil on the segments"
                     : "the discharge series of the infiltration zones that " + stem + ".inf places"),
         &log);
  }
  if (file_exists(stem + ".inf") && file_exists(stem + ".infil")) {
    read_infiltration_zone_pair_1d(stem + ".infil", stem + ".inf");
  } else {
    log.write_warning_block("Missing file : infiltration", verbose);
  }
  log.write_to_file("Reading convergence borders", std::nullopt, std::nullopt, true, verbose);
  if (file_exists(stem + ".cvg")) {
    convergence_borders.read_convergence_borders_1d(stem + ".cvg", *this);
  } else {
    log.write_warning_block("Missing file : convergence borders", verbose);
  }
  log.write_to_file("Reading convergence nodes", std::nullopt, std::nullopt, true, verbose);
  if (file_exists(stem + ".cvgn")) {
    convergence_nodes.read_convergence_nodes_1d(stem + ".cvgn", *this);
  } else {
    log.write_warning_block("Missing file : convergence nodes", verbose);
  }
  if (file_exists(stem + ".PIDs")) read_pid_controllers_file_1d(stem + ".PIDs");
}

// ---------------------------------------------------------------------------------------------
// Step records

void NETWORK_1D_FV_PW::prepare_simulation_start() {
  MESH_1D_FV::prepare_simulation_start();
  restart_run_records_1d();
}

void NETWORK_1D_FV_PW::write_step_results_and_convergence_1d() {
  MESH_1D_FV::write_step_results_1d_fv();
  convergence_borders.record_convergence_border_values_1d(current_time);
  convergence_nodes.record_convergence_node_values_1d(current_time);
}

void NETWORK_1D_FV_PW::write_hydrographs_1d() {
  // One hydrograph per variable zone, named by the zone's number after the simulation path.
  const std::string base(trim_trailing_blanks(simulation_path));
  for (int32_t i = 1; i <= nb_variable_infiltration_zones; ++i)
    variable_infiltration_zones(i).write_variable_zone_hydrograph_1d(base + "_varinf" + std::to_string(i) + ".hyd");
  const std::string stem(trim_trailing_blanks(output_path));
  if (convergence_borders.border_count > 0)
    convergence_borders.write_convergence_borders_1d(stem + ".hist");
  if (convergence_nodes.node_count >= 1) convergence_nodes.write_convergence_nodes_1d(stem + ".histn");
}

// ---------------------------------------------------------------------------------------------
// Tabulated boundary values

void NETWORK_1D_FV_PW::update_tabulated_boundary_values_1d() {
  if (boundary_value_nodes.count < 1) return;
  const double t = current_time;
  for (int32_t k = 1; k <= boundary_value_nodes.count; ++k) {
    NODE_1D_FV& node = boundary_value_nodes.at(k);
    const int8_t kind = node.boundary_kind;
    const bool depth = kind == 1 || kind == 11;
    const bool level = kind == 2 || kind == 21;
    if (!depth && !level) continue;
    if (node.imposed_series) {
      interpolate_series_at_time(*node.imposed_series, t);
      node.imposed_value = node.imposed_series->row(2);
    }
    // A node without a section relation has no tabulated area to take.
    if (!node.relation) continue;
    if (node.relation->abscissa_column != 1) node.relation->select_tabular_abscissa_column(1);
    // A series carried on past its last record, or a level below the bed, gives no water
    // rather than a depth below 0 (and a wetted area below 0).
    const double abscissa = std::max(
        depth ? node.imposed_value : node.imposed_value - node.unknowns(1).start_value, 0.0);
    node.relation->interpolate_tabular_values(abscissa);
    node.unknowns(2).start_value = node.relation->row(2);
  }
}

// ---------------------------------------------------------------------------------------------
// Creation and folder runs

std::unique_ptr<NETWORK_1D_FV_PW> create_network_by_kind_1d(int32_t model_kind) {
  if (model_kind == network_kind_pure_water) return std::make_unique<NETWORK_1D_FV_PW>();
  if (model_kind == network_kind_wet_and_dry) return std::make_unique<NETWORK_1D_FV_PW_WETANDDRY>();
  return nullptr;
}

void run_network_folder(std::string_view directory, std::string_view generic_name,
                        int32_t model_kind) {
  std::unique_ptr<NETWORK_1D_FV_PW> network = create_network_by_kind_1d(model_kind);
  if (!network) stop("No 1D network has the model kind " + std::to_string(model_kind));
  run_network_simulation_1d(*network, directory, generic_name);
}

void run_network_simulation_1d(NETWORK_1D_FV_PW& network, std::string_view directory,
                               std::string_view generic_name) {
  network.set_simulation_paths(directory, generic_name);
  network.read_skeleton_vecz_1d();
  network.compute_model_1d_fv();
  network.close_results();
  network.close_simulation_logs();
}

}  // namespace nolt
