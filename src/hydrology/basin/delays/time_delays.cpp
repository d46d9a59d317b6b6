// Time delays: the travel time in seconds from every node of a sub-basin to its outlet, each
// node's own travel time to its downstream node added to that node's delay, the nodes taken
// from the lowest up. River and hillslope nodes have their own velocity laws.

#include "hydrology/basin/delays/time_delays.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "hydrology/basin/delays/delay_dialogue.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {

namespace {

constexpr double sqrt_g = 3.132091952673165;  // sqrt(9.81 m/s2)

// Overland velocities in ft/s at 4, 8 and 12 %, land-use classes 1 to 4.
constexpr double interpolated_velocities[3][4] = {
    {1.5, 2.5, 3.0, 8.5}, {2.5, 3.5, 4.5, 13.5}, {3.25, 4.25, 5.5, 17.0}};
// Overland velocities in m/s below 4, 8, 16 % and above, land-use classes 1 to 6.
constexpr double stepped_velocities[4][6] = {{0.15, 0.30, 0.35, 0.45, 0.55, 0.35},
                                             {0.20, 0.40, 0.45, 0.55, 0.65, 0.45},
                                             {0.25, 0.50, 0.55, 0.65, 0.75, 0.55},
                                             {0.30, 0.60, 0.65, 0.75, 0.85, 0.65}};

// Row of a slope in percent in the stepped table.
int stepped_row(double p) { return p < 4.0 ? 0 : p < 8.0 ? 1 : p < 16.0 ? 2 : 3; }

// Place of a slope s between the bounds, on the square roots, clamped to [0, 1]; a range of
// one slope gives 0 (the minimum Froude number).
double froude_number(double slope, double s_lo, double s_hi, double fr_min, double fr_max) {
  const double s = law_slope(slope);
  double u = single_slope_range(s_lo, s_hi)
                 ? 0.0
                 : (std::sqrt(s) - std::sqrt(s_lo)) / (std::sqrt(s_hi) - std::sqrt(s_lo));
  if (!(u > 0.0)) u = 0.0;
  if (u > 1.0) u = 1.0;
  return u * (fr_max - fr_min) + fr_min;
}

std::string node_text(const NODE_2D_FD_BASIN* n) {
  return n == nullptr ? std::string("?") : "(" + std::to_string(n->i) + ", " + std::to_string(n->j) + ")";
}

// The delays and the outlet dialogue read the outlet of the sub-basin, which only the
// delimiting of its catchment sets.
void check_outlet(const SUB_BASIN& sub) {
  if (sub.outlet != nullptr) return;
  stop("The sub-basin" +
       (sub.basin != nullptr ? " of the drainage basin " + sub.basin->generic_path()
                             : std::string()) +
       " has no outlet: its outlet catchment was never delimited");
}

void check_velocity_mode(int8_t mode) {
  if (mode < 1 || mode > 3) {
    // The mode is the answer to the key of the group "Runoff" that the model's set-up reads.
    stop("The velocity mode " + std::to_string(mode) +
         " of the time delays (\"How to compute local runoff speed?\" of the group \"Runoff\") "
         "is none of 1 (Froude), 2 and 3 (velocity tables)");
  }
}

// The downstream delay and the flow distance of a node. A node without a downstream node (at
// the grid's edge) takes the delay 0 and the distance dx, with one WARNING per routine. The
// delays count from the sub-basin's outlet: below a node whose downstream node lies outside the
// sub-basin (the outlet, whose river goes on) the delay is 0, whatever that node holds from
// another sub-basin.
class DOWNSTREAM_STEP {
 public:
  DOWNSTREAM_STEP(double dx, const std::vector<uint8_t>& inside) : dx_(dx), inside_(inside) {}

  double delay(const NODE_2D_FD_BASIN& n) {
    if (n.downstream != nullptr) return contains(n.downstream) ? n.downstream->values(7) : 0.0;
    if (!warned_) {
      write_list() << "WARNING : the node (" + std::to_string(n.i) + ", " + std::to_string(n.j) +
                          ") has no downstream node; its delay counts from 0 over one cell";
      warned_ = true;
    }
    return 0.0;
  }
  // A hillslope node that the sub-basin holds through a share of its direction, its downstream
  // node outside: the delay below it is that of the cardinal neighbour the share reaches.
  double delay_through_share(const NODE_2D_FD_BASIN& n) {
    const NODE_2D_FD_BASIN* d = entry_of(n);
    return d != nullptr && d != n.downstream ? d->values(7) : delay(n);
  }
  // dx, or the straight distance to the receiving node of a forced exchange.
  double distance(NODE_2D_FD_BASIN& n, bool straight) const {
    if (!straight || n.downstream == nullptr) return dx_;
    return std::hypot(n.x() - n.downstream->x(), n.y() - n.downstream->y());
  }
  bool contains(const NODE_FD* m) const {
    const size_t k = static_cast<size_t>(m->number);
    return m->number >= 0 && k < inside_.size() && inside_[k] != 0;
  }
  // The node of the sub-basin a node's flow goes to: its downstream node, or else the x and
  // then the y neighbour its direction shares its flow with; null when none is inside.
  const NODE_2D_FD_BASIN* entry_of(const NODE_2D_FD_BASIN& n) const {
    if (n.downstream != nullptr && contains(n.downstream)) return n.downstream;
    const double cx = n.values(3), cy = n.values(4);
    for (const NODE_FD* side : {cx > 0.0 ? n.east : cx < 0.0 ? n.west : nullptr,
                                cy > 0.0 ? n.north : cy < 0.0 ? n.south : nullptr}) {
      if (side != nullptr && contains(side)) return static_cast<const NODE_2D_FD_BASIN*>(side);
    }
    return nullptr;
  }

 private:
  double dx_;
  const std::vector<uint8_t>& inside_;
  bool warned_ = false;
};

// The nodes of the sub-basin's river and basin lists, by node number.
std::vector<uint8_t> sub_basin_marks(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& rivers,
                                     const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& hillslopes) {
  int32_t largest = 0;
  for (const auto* list : {&rivers, &hillslopes}) {
    for (int32_t k = 1; k <= list->count; ++k) largest = std::max(largest, list->at(k)->number);
  }
  std::vector<uint8_t> marks(static_cast<size_t>(largest) + 1, 0);
  for (const auto* list : {&rivers, &hillslopes}) {
    for (int32_t k = 1; k <= list->count; ++k) {
      if (list->at(k)->number >= 0) marks[static_cast<size_t>(list->at(k)->number)] = 1;
    }
  }
  return marks;
}

// The nodes of a list in their order, each after the node of the same list its flow goes to
// (`next`, null for none): the elevation order serves where every node drains to a lower one,
// but nodes of one level path (level with their downstream node) may come in any order, and a
// share may reach a higher neighbour. `one` computes a node's delay.
template <class Next, class One>
void visit_downstream_first(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list, const Array1<int32_t>& order,
                            Next next, One one) {
  std::vector<uint8_t> state(static_cast<size_t>(list.count) + 1, 0);  // 1 on the way, 2 done
  std::vector<int32_t> position;  // by node number: 1 + the node's place in the list
  for (int32_t k = 1; k <= list.count; ++k) {
    const size_t m = static_cast<size_t>(std::max(list.at(k)->number, 0));
    if (position.size() <= m) position.resize(m + 1, 0);
    position[m] = k;
  }
  const auto place_of = [&](const NODE_2D_FD_BASIN* m) -> int32_t {
    if (m == nullptr || m->number < 0 || static_cast<size_t>(m->number) >= position.size()) return 0;
    const int32_t k = position[static_cast<size_t>(m->number)];
    return k > 0 && list.at(k) == m ? k : 0;
  };
  std::vector<int32_t> chain;
  for (int32_t r = 1; r <= list.count; ++r) {
    const int32_t first = order(r);
    if (state[static_cast<size_t>(first)] == 2) continue;
    chain.clear();
    for (int32_t k = first; k > 0 && state[static_cast<size_t>(k)] == 0;
         k = place_of(next(*list.at(k)))) {
      state[static_cast<size_t>(k)] = 1;
      chain.push_back(k);
    }
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
      one(*list.at(*c));
      state[static_cast<size_t>(*c)] = 2;
    }
  }
}


}  // namespace

double overland_velocity_for_slope(double slope, int32_t k, int8_t mode) {
  double p = 100.0 * slope;
  if (mode == 2 && k > 4) mode = 3;
  if (mode == 2) {
    if (k < 1) return 0.0;
    p = std::max(p, static_cast<double>(0.1f));
    const double t1 = interpolated_velocities[0][k - 1];
    const double t2 = interpolated_velocities[1][k - 1];
    const double t3 = interpolated_velocities[2][k - 1];
    double v = 0.0;
    if (p <= 4.0) {
      v = (1.0 - (4.0 - p) * 0.25) * t1;
    } else if (p <= 8.0) {
      v = t2 - (t2 - t1) * (8.0 - p) / 4.0;
    } else if (p < 12.0) {
      v = t3 - (t3 - t2) * (12.0 - p) / 4.0;
    } else {
      v = t3;
    }
    return std::max(v, 0.01) * 0.3048;
  }
  if (mode == 3) {
    if (k < 1 || k > 6) return 0.0;
    return std::max(stepped_velocities[stepped_row(p)][k - 1], 0.001);
  }
  return 0.0;
}

double runoff_coefficient_for_slope(double slope, int32_t k, const Array2<double>& table) {
  return runoff_coefficient_for_slope(table, 100.0 * slope, k);
}

void SUB_BASIN::check_froude_parameters(bool river) const {
  // A Froude number or a discharge of 0 or below stops the water: travel times without end, or
  // no number, from the flattest cells up.
  const std::string file = basin != nullptr ? basin->generic_path() + ".param" : std::string("?");
  const std::string where = " of the sub-basin of outlet " + node_text(outlet) +
                            " (group Froude parameters of " + file + ", or given to the sub-basin)";
  const auto positive = [&](const char* key, double value) {
    if (value > 0.0 && std::isfinite(value)) return;
    stop(std::string("The ") + key + " " + clean_text(list_directed_double(value)) + where +
         " must be above 0");
  };
  if (!river) {
    positive("Froude min (basin)", froude_min_basin);
    positive("Froude max (basin)", froude_max_basin);
    positive("Discharge", discharge);
    return;
  }
  positive("Froude min (river)", froude_min_river);
  positive("Froude max (river)", froude_max_river);
  // The river depths scale the outlet's depth, that of the discharge at the outlet's Froude
  // number; the outlet's Froude numbers are placed on the river's slope range without
  // clamping: an outlet much flatter than the lower end of the range (its 5 % slope, with
  // percentile slopes) gets 0 or less, and its depth no number.
  if (froude_outlet > 0.0 && depth_coefficient > 0.0 && std::isfinite(depth_coefficient)) return;
  const double s_lo = percentile_slopes ? low_slope_river : min_slope_river;
  const double s_hi = percentile_slopes ? high_slope_river : max_slope_river;
  stop("The outlet " + node_text(outlet) + " of slope " +
       clean_text(list_directed_double(outlet->values(2))) +
       " and the river slopes " + clean_text(list_directed_double(s_lo)) + " to " +
       clean_text(list_directed_double(s_hi)) + " give the outlet the Froude number " +
       clean_text(list_directed_double(froude_outlet)) + " and its depth " +
       clean_text(list_directed_double(depth_coefficient)) + " (Type of slopes " +
       (percentile_slopes ? "2" : "1") + ", Froude min (river) " +
       clean_text(list_directed_double(froude_min_river)) + ", Froude max (river) " +
       clean_text(list_directed_double(froude_max_river)) + ", Discharge " +
       clean_text(list_directed_double(discharge)) + ", group Froude parameters of " + file + ")");
}

void SUB_BASIN::check_time_step() const {
  if (time_step > 0) return;
  stop("The time step " + std::to_string(time_step) + " s of the sub-basin" +
       (outlet != nullptr ? " of outlet " + node_text(outlet) : std::string()) +
       " (the runoff time step given to the sub-basin) must be above 0: its delays and unit"
       " hydrographs count steps of it");
}

void SUB_BASIN::compute_river_time_delays() {
  log_entry("Calcul des temps de dephasage - rivieres");
  check_outlet(*this);
  check_velocity_mode(velocity_mode);
  const double s_lo = law_slope(percentile_slopes ? low_slope_river : min_slope_river);
  const double s_hi = law_slope(percentile_slopes ? high_slope_river : max_slope_river);
  // The outlet's Froude number is linear in the slope and not clamped.
  const double s_out = law_slope(outlet->values(2));
  froude_outlet = (single_slope_range(s_lo, s_hi) ? 0.0 : (s_out - s_lo) / (s_hi - s_lo)) *
                      (froude_max_river - froude_min_river) +
                  froude_min_river;
  if (velocity_mode == 1) check_froude_parameters(true);
  const double k_depth =
      depth_coefficient * std::pow(froude_outlet, 2.0 / 3.0) / std::cbrt(outlet->values(5));
  const std::vector<uint8_t> inside = sub_basin_marks(river_nodes, basin_nodes);
  DOWNSTREAM_STEP step(dx, inside);
  const auto next = [](const NODE_2D_FD_BASIN& n) { return n.downstream.get(); };
  visit_downstream_first(river_nodes, river_order, next, [&](NODE_2D_FD_BASIN& n) {
    if (velocity_mode == 1) {
      const double fr = froude_number(n.values(2), s_lo, s_hi, froude_min_river, froude_max_river);
      // The outlet depth scaled by the Froude numbers and the drained areas.
      const double h = k_depth * std::cbrt(n.values(5)) / std::pow(fr, 2.0 / 3.0);
      const double v = fr * std::sqrt(9.81 * h);
      bool straight = false;
      if (n.kind() == 100 && basin != nullptr) {
        const int32_t pair = basin->forced_exchanges.mark(n.i, n.j);
        straight = pair >= 1 && pair <= basin->forced_exchanges.pairs.size() &&
                   basin->forced_exchanges.pairs(pair).exchange_type == 1;
      }
      n.values(7) = step.distance(n, straight) / v + step.delay(n);
    } else {
      // The velocities of land-use class 5 of the stepped table.
      const double v = stepped_velocities[stepped_row(100.0 * n.values(2))][4];
      const double below = step.delay(n);
      if (below >= 0.0) n.values(7) = below + step.distance(n, n.kind() == 100) / v;
    }
  });
}

void SUB_BASIN::compute_basin_time_delays() {
  log_entry("Calcul des temps de dephasage - bassin versant");
  check_velocity_mode(velocity_mode);
  const std::vector<uint8_t> inside = sub_basin_marks(river_nodes, basin_nodes);
  DOWNSTREAM_STEP step(dx, inside);
  const auto next = [&](const NODE_2D_FD_BASIN& n) { return step.entry_of(n); };
  if (velocity_mode == 1) {
    check_froude_parameters(false);
    const double s_lo = law_slope(percentile_slopes ? low_slope_basin : min_slope_basin);
    const double s_hi = law_slope(percentile_slopes ? high_slope_basin : max_slope_basin);
    visit_downstream_first(basin_nodes, basin_order, next, [&](NODE_2D_FD_BASIN& n) {
      const double fr = froude_number(n.values(2), s_lo, s_hi, froude_min_basin, froude_max_basin);
      // A sheet flow of Froude number fr carrying the node's share of the outlet discharge
      // over the width dx.
      const double w = std::cbrt(discharge / area * n.values(5) / (sqrt_g * fr * dx));
      const double v = fr * sqrt_g * w;
      const double below = step.delay_through_share(n);
      if (below >= 0.0) n.values(7) = dx / v + below;
    });
    return;
  }
  NODE_2D_FD_BASIN* first = basin_nodes.count >= 1 ? basin_nodes.at(1) : nullptr;
  const int32_t m =
      first != nullptr && first->has_extras() ? first->extras().landuse_areas.size() : 0;
  Array1<double> speeds(m);
  visit_downstream_first(basin_nodes, basin_order, next, [&](NODE_2D_FD_BASIN& n) {
    const Array1<double>* areas = n.has_extras() ? &n.extras().landuse_areas : nullptr;
    const auto area_of = [&](int32_t c) {
      return areas != nullptr && c <= areas->size() ? (*areas)(c) : 0.0;
    };
    double v = 0.0;
    for (int32_t c = 1; c <= m; ++c) {
      speeds(c) = area_of(c) > 0.0 ? overland_velocity_for_slope(n.values(2), c, velocity_mode) : 0.0;
      v += area_of(c) * speeds(c);
    }
    // Area-weighted over the cell; a cell without land use flows at 1 m/s.
    v /= dx * dy;
    if (v == 0.0) v = 1.0;
    const double below = step.delay_through_share(n);
    if (below >= 0.0) n.values(7) = below + step.distance(n, n.kind() == 100) / v;
  });
}

void SUB_BASIN::compute_time_delays_interactively(bool interactive_run, int32_t soil_type,
                                                  std::optional<bool> write_time_map) {
  log_entry("Calcul des temps de dephasage");
  compute_sub_basin_area();
  int32_t t = soil_type;
  DELAY_DIALOGUE dialogue(console_script != nullptr ? *console_script : std::cin);
  for (;;) {
    if (interactive_run) edit_outlet_parameters_interactively();
    if (sort_state != 3) sort_nodes_by_elevation();
    compute_river_time_delays();
    compute_basin_time_delays();
    if (write_time_map.value_or(true) && basin != nullptr) basin->write_node_value_map("time", 7);
    if (!interactive_run) return;
    int32_t again = 0;
    write_list() << "Recommencer (1 = OUI, 0 = NON)";
    const DELAY_ANSWER first = dialogue.integer(again);
    if (first == DELAY_ANSWER::ended || first == DELAY_ANSWER::not_number) return;
    int32_t change = 0;
    write_list() << "Changer le type de sol  (1 = OUI, 0 = NON)?" << t;
    const DELAY_ANSWER second = dialogue.integer(change);
    if (second == DELAY_ANSWER::ended || second == DELAY_ANSWER::not_number) return;
    if (change == 1) {
      write_list() << "1 = foret, 2 = prairie, 3 = culture, 4 = pavés, 0 = relation théorique";
      const DELAY_ANSWER menu = dialogue.integer(t);
      if (menu == DELAY_ANSWER::ended || menu == DELAY_ANSWER::not_number) return;
      t = std::clamp(t, 0, 4);
    }
    if (again != 1) return;
  }
}

void SUB_BASIN::compute_time_delays_and_sort_rivers(bool interactive_run, int32_t soil_type,
                                                    std::optional<bool> write_time_map) {
  compute_time_delays_interactively(interactive_run, soil_type, write_time_map);
  sort_river_nodes_by_node_value();
}

void SUB_BASIN::edit_outlet_parameters_interactively() {
  check_outlet(*this);
  DELAY_DIALOGUE dialogue(console_script != nullptr ? *console_script : std::cin);
  int32_t answer = 1;
  while (answer == 1) {
    write_list();
    write_list() << "  Surface totale de BV (km2)" << area;
    write_list() << "  Pentes :";
    write_list() << "     - min riviere" << min_slope_river;
    write_list() << "     - max riviere" << max_slope_river;
    write_list();
    write_list() << "     - min BV" << min_slope_basin;
    write_list() << "     - max BV" << max_slope_basin;
    write_list();
    write_list() << "  Froude :";
    write_list() << "     - min riviere" << froude_min_river;
    write_list() << "     - max riviere" << froude_max_river;
    write_list();
    write_list() << "     - min BV" << froude_min_basin;
    write_list() << "     - max BV" << froude_max_basin;
    write_list();
    write_list() << "  Debit de reference exutoire" << discharge;
    write_list() << "  Hauteur aval" << depth_coefficient;
    write_list();
    write_list() << "  Caracteristiques exutoire :";
    write_list() << "     - Largeur de riviere" << 0.8 * std::sqrt(outlet->values(5));
    write_list() << "     - Froude " << froude_outlet;
    write_list();
    write_list() << "Modifer? (0 - NON      1 - OUI)";
    const DELAY_ANSWER a = dialogue.integer(answer);
    if (a == DELAY_ANSWER::ended || a == DELAY_ANSWER::not_number) return;
    if (answer != 1) return;
    write_list();
    const std::pair<const char*, double*> fields[] = {
        {"Froude minimum en riviere?", &froude_min_river},
        {"Froude maximum en riviere?", &froude_max_river},
        {"Hauteur aval?", &depth_coefficient},
        {"Froude minimum sur le BV?", &froude_min_basin},
        {"Froude maximum sur le BV?", &froude_max_basin},
        {"Debit a l'exutoire?", &discharge}};
    for (const auto& [question, field] : fields) {
      write_list() << question << *field;
      const DELAY_ANSWER r = dialogue.real(*field);
      if (r == DELAY_ANSWER::ended || r == DELAY_ANSWER::not_number) return;
    }
  }
}

}  // namespace nolt
