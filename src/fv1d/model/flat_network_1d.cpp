// The pure-water step on the network's flat arrays. Each loop does what the node and border
// operations do, in the same order of operations on the same values (which their arrays
// share with the runs), so the states are bit-identical to a step through the objects; the
// borders that are not plain pure-water borders and the junctions run through their own
// operations, reading and writing the same values.
#include "fv1d/model/flat_network_1d.hpp"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "fv1d/physics/pure_water_laws_1d.hpp"
#include "fv1d/sections/section_laws.hpp"

namespace nolt {

namespace {

using pure_water_1d::dry_area;
using pure_water_1d::gravity;

// A node whose arrays the runs may hold: a rectangular pure-water node without relation and
// with the network's array sizes.
bool is_flat_node_candidate(const NODE_1D_FV& node, const FLAT_NETWORK_1D& f) {
  return typeid(node) == typeid(NODE_1D_PURE_WATER) && node.section_kind == 1 && !node.relation &&
         node.unknowns.size() == f.unknown_count && f.unknown_count == 3 && node.rates.size() == f.rate_count &&
         f.rate_count >= 2 && node.source_terms.size() == f.source_count && f.source_count >= 3 &&
         node.data_values.size() == f.coefficient_count && f.coefficient_count >= 1 &&
         node.section_storage.size() == f.section_count && f.section_count >= 4 &&
         node.section_values.size() == f.section_count;
}

bool is_border_candidate(const BORDER_FV_1D& b, const FLAT_NETWORK_1D& f) {
  return b.states.size() == f.state_count && b.section_states.size() == f.section_state_count &&
         b.work_values.size() == f.flux_count;
}

// update_section_geometry_1d then limit_node_froude_1d of a rectangular node at the level whose
// area and discharge are `area` and `discharge`: the node's section values sc from the area,
// then a dry level cleared or the discharge scaled down to the Froude limit. The velocity is
// that of the current area and discharge (`current`, `flow`), the depth the new one. The
// values come and go as plain numbers, so that none waits on a store of its own. Returns the
// area that the dry rule cleared (0 when none).
inline double section_and_froude_limit(double& area, double& discharge, double current, double flow, double* sc,
                                       double& twn, double max_froude) {
  SECTION_STATE_1D section;
  section.area = area;
  section.depth = sc[1];
  rectangular_section_from_area_1d(sc[3], section);
  sc[0] = section.area;
  sc[1] = section.depth;
  sc[2] = section.perimeter;
  twn = section.top_width;
  if (area < dry_area) {
    const double cleared = area;
    area = discharge = 0.0;
    sc[0] = sc[1] = sc[2] = 0.0;
    return cleared;
  }
  // Far below the limit (u^2 < (1 - 1e-6) F^2 g h, products within a few units in the last
  // place of their values) the Froude number computed below cannot pass it: its division
  // and root are skipped, and the discharge is the same.
  const double new_depth = section.depth;
  if (max_froude > 0.0 && flow * flow <= (0.999999 * gravity * max_froude * max_froude) * (new_depth * (current * current)))
    return 0.0;
  const double velocity = current != 0.0 ? std::abs(flow) / current : 0.0;
  const double depth = current != 0.0 ? new_depth : 1e-200;
  const double froude = velocity / std::sqrt(gravity * depth);
  if (froude > max_froude) discharge *= max_froude / froude;
  return 0.0;
}

// The close of the step at a node (update_section_geometry_1d(3), limit_node_froude_1d(3),
// shift_unknown_time_levels_1d): its stage sums, made its section and limited, become its state.
// The stage sums and current values of the node's area and discharge come in `a_sum`, `q_sum`,
// `a_current`, `q_current`; the new state goes to its records a and q, and the water the dry
// rule cleared to the node's record.
inline void close_node_step(NODE_1D_FV* node, UNKNOWN_1D& a, UNKNOWN_1D& q, double a_sum, double q_sum,
                            double a_current, double q_current, double* sc, double& twn, double max_froude) {
  const double cleared = section_and_froude_limit(a_sum, q_sum, a_current, q_current, sc, twn, max_froude);
  if (cleared != 0.0) static_cast<NODE_1D_PURE_WATER*>(node)->note_cleared_area_1d(cleared, 1.0);
  a.start_value = a.current_value = a_sum;
  q.start_value = q.current_value = q_sum;
  a.stage_sum = q.stage_sum = 0.0;
}

// Where an old owned array of a node lay, so that the pointers into it follow it.
struct MOVED_RUN {
  const char* begin;
  const char* end;
  int32_t slot;
  bool unknowns;  // else the section values
};

}  // namespace

bool FLAT_NETWORK_1D::place_network_arrays_1d(NETWORK_1D_FV_PW& n) {
  const auto nodes_n = static_cast<int32_t>(n.nodes.size());
  const auto borders_n = static_cast<int32_t>(n.borders.size());
  const bool same = nodes_n == node_slots && borders_n == border_slots && unknown_count == n.node_unknown_count &&
                    rate_count == n.node_rate_count && source_count == n.node_source_count &&
                    coefficient_count == n.node_data_count && state_count == n.node_unknown_count &&
                    flux_count == n.border_work_count && !unknowns.empty();
  if (!same) {
    // New runs only when no element sits in the old ones.
    for (int32_t i = 1; i <= nodes_n; ++i)
      if (n.nodes(i) && n.nodes(i)->unknowns.placed()) return false;
    for (int32_t b = 1; b <= borders_n; ++b)
      if (n.borders(b) && n.borders(b)->states.placed()) return false;
    node_slots = nodes_n;
    border_slots = borders_n;
    unknown_count = n.node_unknown_count;
    rate_count = n.node_rate_count;
    source_count = n.node_source_count;
    coefficient_count = n.node_data_count;
    section_count = 0;
    for (int32_t i = 1; i <= nodes_n && section_count == 0; ++i)
      if (n.nodes(i)) section_count = static_cast<int32_t>(n.nodes(i)->section_storage.size());
    state_count = n.node_unknown_count;
    section_state_count = 0;
    for (int32_t b = 1; b <= borders_n && section_state_count == 0; ++b)
      if (n.borders(b)) section_state_count = static_cast<int32_t>(n.borders(b)->section_states.size());
    flux_count = n.border_work_count;
    const auto sized = [](auto& v, int64_t count) { v.assign(static_cast<size_t>(std::max<int64_t>(count, 1)), {}); };
    sized(unknowns, int64_t{unknown_count} * nodes_n);
    sized(rates, int64_t{rate_count} * nodes_n);
    sized(source_terms, int64_t{source_count} * nodes_n);
    sized(data_values, int64_t{coefficient_count} * nodes_n);
    sized(sections, int64_t{section_count} * nodes_n);
    sized(states, int64_t{state_count} * borders_n);
    sized(section_states, int64_t{section_state_count} * borders_n);
    sized(work_values, int64_t{flux_count} * borders_n);
    sized(state_values, int64_t{state_count} * borders_n);
    sized(section_values, int64_t{section_state_count} * borders_n);
    node_top_width.assign(static_cast<size_t>(nodes_n), 0.0);
    border_top_width.assign(static_cast<size_t>(borders_n), 0.0);
    border_momentum_area.assign(static_cast<size_t>(borders_n), 0.0);
    border_direction.assign(static_cast<size_t>(borders_n), 0);
  }
  const int64_t nn = node_slots, nb = border_slots;
  const int64_t uc = unknown_count, sc = section_count;
  // The nodes still in storage of their own: the pointers into it (section references, border
  // views) are moved with them.
  std::vector<MOVED_RUN> moved;
  std::vector<NODE_1D_FV*> to_place;
  for (int32_t i = 1; i <= nodes_n; ++i) {
    NODE_1D_FV* node = n.nodes(i).get();
    if (node == nullptr || node->unknowns.placed() || !is_flat_node_candidate(*node, *this)) continue;
    const auto* u = reinterpret_cast<const char*>(node->unknowns.first());
    moved.push_back({u, u + sizeof(UNKNOWN_1D) * unknown_count, i - 1, true});
    const auto* s = reinterpret_cast<const char*>(node->section_storage.first());
    moved.push_back({s, s + sizeof(double) * section_count, i - 1, false});
    to_place.push_back(node);
  }
  if (!to_place.empty()) {
    std::sort(moved.begin(), moved.end(), [](const MOVED_RUN& a, const MOVED_RUN& b) { return a.begin < b.begin; });
    // The runs of each moved node, so that a pointer is first looked for in the runs of the
    // nodes it most likely views.
    std::vector<int32_t> runs_of_slot(static_cast<size_t>(2 * nn), -1);
    for (size_t r = 0; r < moved.size(); ++r)
      runs_of_slot[2 * static_cast<size_t>(moved[r].slot) + (moved[r].unknowns ? 0 : 1)] = static_cast<int32_t>(r);
    const auto retarget = [&](double*& p, const MOVED_RUN& run) {
      const auto* c = reinterpret_cast<const char*>(p);
      if (c < run.begin || c >= run.end) return false;
      const size_t offset = static_cast<size_t>(c - run.begin);
      if (run.unknowns) {
        const size_t k = offset / sizeof(UNKNOWN_1D);
        char* target = reinterpret_cast<char*>(&unknowns[run.slot * uc + k]);
        p = reinterpret_cast<double*>(target + offset % sizeof(UNKNOWN_1D));
      } else {
        p = &sections[run.slot * sc + offset / sizeof(double)];
      }
      return true;
    };
    const auto remap = [&](double*& p, const NODE_1D_FV* a, const NODE_1D_FV* b) {
      if (p == nullptr) return;
      for (const NODE_1D_FV* node : {a, b}) {
        if (node == nullptr || node->index < 1 || node->index > nodes_n) continue;
        for (size_t part = 0; part < 2; ++part) {
          const int32_t r = runs_of_slot[2 * static_cast<size_t>(node->index - 1) + part];
          if (r >= 0 && retarget(p, moved[static_cast<size_t>(r)])) return;
        }
      }
      const auto* c = reinterpret_cast<const char*>(p);
      auto it = std::upper_bound(moved.begin(), moved.end(), c,
                                 [](const char* x, const MOVED_RUN& run) { return x < run.begin; });
      if (it != moved.begin()) retarget(p, *(it - 1));
    };
    // Every border that may view a node: the table, the lists, the nodes' own borders and the
    // components of composite borders.
    std::unordered_set<BORDER_FV_1D*> seen;
    std::vector<BORDER_FV_1D*> pending;
    const auto reach = [&](BORDER_FV_1D* b) {
      if (b != nullptr && seen.insert(b).second) pending.push_back(b);
    };
    for (auto& b : n.borders) reach(b.get());
    for (int32_t i = 1; i <= nodes_n; ++i)
      if (NODE_1D_FV* node = n.nodes(i).get()) {
        reach(node->first_border);
        reach(node->second_border);
      }
    const auto listed = [&](auto& list) {
      for (int32_t k = 1; k <= list.count; ++k) reach(list.items(k));
    };
    listed(n.computed_borders);
    listed(n.border_list_1);
    listed(n.border_list_2);
    listed(n.border_list_3);
    listed(n.test_border_list_1);
    listed(n.test_border_list_2);
    listed(n.averaged_borders);
    while (!pending.empty()) {
      BORDER_FV_1D* b = pending.back();
      pending.pop_back();
      for (auto* records : {&b->states, &b->section_states})
        for (STATE_1D& s : *records) {
          remap(s.left, b->first_node, b->second_node);
          remap(s.right, b->second_node, b->first_node);
        }
      for (STATE_1D& s : b->derivative_states) {
        remap(s.left, b->first_node, b->second_node);
        remap(s.right, b->second_node, b->first_node);
      }
      reach(b->first_sub_border);
      reach(b->second_sub_border);
      if (auto* pw = dynamic_cast<BORDER_1D_PURE_WATER*>(b)) reach(pw->source_border);
      if (auto* complex = dynamic_cast<BORDER_1D_COMPLEX_BC_PURE_WATER*>(b)) {
        reach(complex->first_component.get());
        reach(complex->second_component.get());
      }
    }
    for (int32_t i = 1; i <= nodes_n; ++i)
      if (NODE_1D_FV* node = n.nodes(i).get())
        for (double*& r : node->section_values) remap(r, node, nullptr);
    // The infiltration zones link the lateral inflows of their nodes: each link follows its
    // source into the runs.
    std::unordered_map<const double*, double*> moved_sources;
    if (n.infiltration_zones.nb_zones > 0)
      for (NODE_1D_FV* node : to_place)
        for (int64_t k = 1; k <= node->source_terms.size(); ++k)
          moved_sources[&node->source_terms(k)] = &source_terms[(node->index - 1) * int64_t{source_count} + k - 1];
    for (int32_t z = 1; z <= n.infiltration_zones.nb_zones && !moved_sources.empty(); ++z) {
      INFILTRATION_ZONE& zone = n.infiltration_zones.zones(z);
      for (int32_t e = 1; e <= zone.cell_values.size(); ++e) {
        const auto it = moved_sources.find(zone.cell_values(e));
        if (it != moved_sources.end()) zone.cell_values(e) = it->second;
      }
    }
    for (NODE_1D_FV* node : to_place) {
      const int64_t s = node->index - 1;
      node->unknowns.place(&unknowns[s * uc], 1);
      node->rates.place(&rates[s * rate_count], 1);
      node->source_terms.place(&source_terms[s * source_count], 1);
      node->data_values.place(&data_values[s * coefficient_count], 1);
      node->section_storage.place(&sections[s * sc], 1);
      node->top_width.place(&node_top_width[static_cast<size_t>(s)]);
    }
  }
  for (int32_t b = 1; b <= borders_n; ++b) {
    BORDER_FV_1D* border = n.borders(b).get();
    if (border == nullptr || border->states.placed() || !is_border_candidate(*border, *this)) continue;
    const int64_t s = b - 1;
    border->states.place(&states[s], nb);
    border->section_states.place(&section_states[s], nb);
    border->work_values.place(&work_values[s * flux_count], 1);
    border->top_width.place(&border_top_width[static_cast<size_t>(s)]);
    border->momentum_area.place(&border_momentum_area[static_cast<size_t>(s)]);
    border->flow_direction.place(&border_direction[static_cast<size_t>(s)]);
    for (int64_t k = 1; k <= state_count; ++k) border->states(k).value.place(&state_values[s * state_count + k - 1]);
    for (int64_t k = 1; k <= section_state_count; ++k)
      border->section_states(k).value.place(&section_values[s * section_state_count + k - 1]);
  }
  return true;
}

bool FLAT_NETWORK_1D::build_flat_arrays_1d(NETWORK_1D_FV_PW& n) {
  usable = false;
  listed_nodes.clear();
  listed_borders.clear();
  if (n.reconstruction == 2) return false;
  if (!place_network_arrays_1d(n)) return false;
  const int64_t nn = node_slots, nb = border_slots;
  node_links.assign(static_cast<size_t>(nn), NODE_LINKS_1D{});
  border_left.assign(static_cast<size_t>(nb), -1);
  border_right.assign(static_cast<size_t>(nb), -1);
  // The slot of an element that sits in the runs at its own number; -1 otherwise.
  const auto border_slot = [&](const BORDER_FV_1D* b) -> int32_t {
    if (b == nullptr || b->index < 1 || b->index > n.borders.size() || n.borders(b->index).get() != b) return -1;
    const int64_t s = b->index - 1;
    const bool placed = b->states.placed() && b->states.first() == &states[s] && b->work_values.first() == &work_values[s * flux_count] &&
                        b->section_states.first() == &section_states[s] &&
                        (b->states.size() < 1 || b->states(1).value.where() == &state_values[s * state_count]) &&
                        (b->section_states.size() < 1 ||
                         b->section_states(1).value.where() == &section_values[s * section_state_count]) &&
                        b->momentum_area.where() == &border_momentum_area[static_cast<size_t>(s)];
    return placed ? static_cast<int32_t>(s) : -1;
  };
  std::vector<uint8_t> flat_node(static_cast<size_t>(nn), 0);
  const int32_t count = n.computed_nodes.count;
  listed_node_slots.resize(static_cast<size_t>(count));
  for (int32_t i = 1; i <= count; ++i) {
    NODE_1D_FV* node = n.computed_nodes.items(i);
    if (node == nullptr || node->owner != &n || node->index < 1 || node->index > n.nodes.size() ||
        n.nodes(node->index).get() != node)
      return false;
    const int64_t s = node->index - 1;
    if (!node->unknowns.placed() || node->unknowns.first() != &unknowns[s * unknown_count] ||
        node->rates.first() != &rates[s * rate_count] || node->source_terms.first() != &source_terms[s * source_count] ||
        node->data_values.first() != &data_values[s * coefficient_count] ||
        node->top_width.where() != &node_top_width[static_cast<size_t>(s)] || !is_flat_node_candidate(*node, *this))
      return false;
    for (int32_t k = 1; k <= 4; ++k)
      if (node->section_values(k) != &sections[s * section_count + k - 1]) return false;
    const int32_t left = border_slot(node->first_border), right = border_slot(node->second_border);
    if (left < 0 || right < 0 || flux_count < 5 || state_count < 3) return false;
    node_links[static_cast<size_t>(s)] = {node->length, left, right};
    flat_node[s] = 1;
    listed_node_slots[i - 1] = static_cast<int32_t>(s);
    listed_nodes.push_back(node);
  }
  const int32_t borders_count = n.computed_borders.count;
  listed_border_slots.resize(static_cast<size_t>(borders_count));
  listed_border_plain.resize(static_cast<size_t>(borders_count));
  const int32_t views = std::min(section_state_count, 3);
  for (int32_t k = 1; k <= borders_count; ++k) {
    BORDER_FV_1D* b = n.computed_borders.items(k);
    if (b == nullptr) return false;
    const int32_t s = border_slot(b);
    listed_border_slots[k - 1] = s;
    listed_borders.push_back(b);
    bool plain = typeid(*b) == typeid(BORDER_1D_PURE_WATER) && s >= 0 && b->first_node != nullptr &&
                 b->second_node != nullptr && views >= 3 && state_count == 3;
    if (plain) {
      NODE_1D_FV& l = *b->first_node;
      NODE_1D_FV& r = *b->second_node;
      plain = flat_node[l.index - 1] && flat_node[r.index - 1];
      for (int32_t j = 1; plain && j <= 3; ++j)
        plain = b->states(j).left == &l.unknowns(j).current_value && b->states(j).right == &r.unknowns(j).current_value;
      for (int32_t j = 1; plain && j <= views; ++j)
        plain = b->section_states(j).left == l.section_values(j) && b->section_states(j).right == r.section_values(j);
      if (plain) {
        border_left[s] = l.index - 1;
        border_right[s] = r.index - 1;
      }
    }
    // The other borders run their own operations on the same values.
    listed_border_plain[k - 1] = plain ? 1 : 0;
  }
  // The junctions' borders run their own operations: their states are corrected between the
  // states and the flux components.
  std::unordered_set<const BORDER_FV_1D*> at_junctions;
  for (int32_t j = 1; j <= n.nb_junctions; ++j)
    for (int32_t k = 1; k <= n.junctions(j)->nb_connected_borders; ++k)
      at_junctions.insert(n.junctions(j)->connected_borders(k));
  for (int32_t k = 0; k < borders_count; ++k)
    if (listed_border_plain[static_cast<size_t>(k)] && at_junctions.count(listed_borders[static_cast<size_t>(k)]))
      listed_border_plain[static_cast<size_t>(k)] = 0;
  nodes_in_order = borders_in_order = true;
  for (int32_t i = 0; i < count; ++i) nodes_in_order = nodes_in_order && listed_node_slots[static_cast<size_t>(i)] == i;
  for (int32_t k = 0; k < borders_count; ++k)
    borders_in_order = borders_in_order && listed_border_slots[static_cast<size_t>(k)] == k;
  usable = true;
  return true;
}

bool FLAT_NETWORK_1D::lists_unchanged_1d(const NETWORK_1D_FV_PW& n) const {
  if (static_cast<int64_t>(listed_nodes.size()) != n.computed_nodes.count ||
      static_cast<int64_t>(listed_borders.size()) != n.computed_borders.count)
    return false;
  if (!listed_nodes.empty() && !std::equal(listed_nodes.begin(), listed_nodes.end(), n.computed_nodes.item_data()))
    return false;
  return listed_borders.empty() || std::equal(listed_borders.begin(), listed_borders.end(), n.computed_borders.item_data());
}

bool FLAT_NETWORK_1D::node_codes_supported_1d(int8_t node_code, int8_t friction_code) {
  return (node_code == 1 || node_code == 2 || node_code == 3) && friction_code >= 0 && friction_code <= 3;
}

void FLAT_NETWORK_1D::run_pure_water_stage_1d(NETWORK_1D_FV_PW& n, int8_t border_code, int8_t node_code,
                                              int8_t friction_code, bool preparation, bool close_step) {
  // The object borders and the junctions write the border runs and read the node runs within
  // this function: only the runs that nothing writes during the stage are restricted.
  UNKNOWN_1D* un = unknowns.data();
  double* st = state_values.data();
  double* ss = section_values.data();
  double* sec = sections.data();
  double* fx = work_values.data();
  double* rt = rates.data();
  double* so = source_terms.data();
  const double* __restrict co = data_values.data();
  double* twn = node_top_width.data();
  const int32_t* __restrict b_left = border_left.data();
  const int32_t* __restrict b_right = border_right.data();
  const NODE_LINKS_1D* __restrict links = node_links.data();
  const bool node_order = nodes_in_order, border_order = borders_in_order;
  const int32_t* __restrict bslot = listed_border_slots.data();
  const uint8_t* __restrict plain = listed_border_plain.data();
  const int32_t* __restrict nslot = listed_node_slots.data();
  double* b_width = border_top_width.data();
  double* b_area = border_momentum_area.data();
  int8_t* b_direction = border_direction.data();
  const auto borders_n = static_cast<int32_t>(listed_borders.size());
  const auto nodes_n = static_cast<int32_t>(listed_nodes.size());
  const int32_t views = std::min(section_state_count, 3);
  // The entries of one element side by side: unknowns, sections, sources, coefficients and
  // rates of a node; states, section states and flux components of a border.
  const int64_t uc = unknown_count, sc = section_count, soc = source_count, cc = coefficient_count,
                rc = rate_count, stc = state_count, ssc = section_state_count, fc = flux_count;
  const double strength = slow_border_strength(n.rk_stage_count);

  // Border flux components (compute_border_flux_by_code_1d): 1 Q, 2 Q^2 / A, 3 A, 4 A^2, 5 the
  // water level.
  const auto plain_fluxes = [&](int64_t s) {
    double* f = fx + s * fc;
    const double* bs = st + s * stc;
    if (border_code == 4 || border_code == 5) f[0] = bs[2];
    if (border_code == 3 || border_code == 4 || border_code == 6) {
      const double q = bs[2];
      const double m = b_area[s];
      // A dry upwind node divides nothing: no momentum advection.
      f[1] = m == 0.0 ? 0.0 : q * (q / m);
      f[2] = bs[1];
      f[3] = f[2] * f[2];
      f[4] = bs[0] + ss[s * ssc + 1];
    }
  };
  // A plain border whose mass flux takes a quarter of its upwind node's start area or more out
  // of it in a step (border_may_drain_node_1d on the flat arrays).
  const bool watch = node_code == 1 || node_code == 2;
  const double step = n.time_step;
  const auto watch_drain = [&](int64_t s) {
    if (!watch) return;
    const double f = fx[s * fc];
    const int64_t node = f > 0.0 ? b_left[s] : b_right[s];
    if (4.0 * step * std::abs(f) > links[node].length * un[node * uc + 1].start_value)
      n.note_draining_border_1d();
  };
  // Border states: the upwind side, the states, then in the time loop the damping of slow flow
  // (prepare_border_states_by_code_1d). No junction corrects a plain border (the build leaves
  // the junctions' borders to their own operations), so its flux components follow its
  // states at once, while they are at hand.
#pragma omp for schedule(static)
  for (int32_t k = 0; k < borders_n; ++k) {
    if (!plain[k]) {
      listed_borders[static_cast<size_t>(k)]->compute_border_flux_1d(border_code, preparation);
      continue;
    }
    const int64_t s = border_order ? k : bslot[k];
    if (border_code != 3 && border_code != 4) {
      plain_fluxes(s);
      watch_drain(s);
      continue;
    }
    const int64_t l = b_left[s], r = b_right[s];
    const UNKNOWN_1D* ul = un + l * uc;
    const UNKNOWN_1D* ur = un + r * uc;
    const double* scl = sec + l * sc;
    const double* scr = sec + r * sc;
    double* bs = st + s * stc;
    double* bss = ss + s * ssc;
    const double zl = ul[0].current_value, zr = ur[0].current_value;
    const double al = ul[1].current_value, ar = ur[1].current_value;
    const double ql = ul[2].current_value, qr = ur[2].current_value;
    int8_t direction = border_flow_direction_1d(ql, qr);
    if (border_code == 3 && direction == 5) direction = std::signbit(ql) ? 2 : 1;
    double momentum_area = 0.0, top_width = 0.0;
    if (direction == 1 || direction == 2) {
      const bool left_upwind = direction == 1;
      bs[0] = left_upwind ? zr : zl;
      bs[1] = left_upwind ? ar : al;
      bs[2] = left_upwind ? ql : qr;
      for (int64_t j = 0; j < views; ++j) bss[j] = left_upwind ? scr[j] : scl[j];
      momentum_area = left_upwind ? al : ar;
      top_width = left_upwind ? twn[r] : twn[l];
    } else {
      bs[0] = 0.5 * (zl + zr);
      bs[1] = 0.5 * (al + ar);
      bs[2] = 0.5 * (ql + qr);
      for (int64_t j = 0; j < views; ++j) bss[j] = 0.5 * (scl[j] + scr[j]);
      momentum_area = bs[1];
      top_width = 0.5 * (twn[l] + twn[r]);
      if (direction == 5) {
        if (al == 0.0 || ar == 0.0) bs[2] = 0.0;
        if (momentum_area == 0.0) momentum_area = 1.0;
      }
    }
    b_direction[s] = direction;
    b_area[s] = momentum_area;
    b_width[s] = top_width;
    if (border_code == 4) {
      const double change = slow_border_area_change_1d(al, ql, twn[l], ar, qr, twn[r], strength);
      if (change != 0.0) {
        bs[1] += change;
        bss[0] += change;
        bss[1] += change / top_width;
      }
    }
    plain_fluxes(s);
    watch_drain(s);
  }
  // The junctions correct the border states before any flux is taken from them, so that the
  // nodes see the balanced confluence.
  const int32_t nj = n.nb_junctions;
#pragma omp for schedule(static)
  for (int32_t j = 1; j <= nj; ++j) n.junctions(j)->compute_junction();
  // The flux components of the other borders, from their corrected states.
#pragma omp for schedule(static)
  for (int32_t k = 0; k < borders_n; ++k)
    if (!plain[k]) listed_borders[static_cast<size_t>(k)]->compute_border_flux_components_1d(border_code);
  // No border takes more water out of a node in the stage than the node holds: the cuts run
  // only when some border takes a quarter of a node's water or more.
  if (node_code == 1 || node_code == 2) {
#pragma omp for schedule(static)
    for (int32_t k = 0; k < borders_n; ++k)
      if (!plain[k] && n.border_may_drain_node_1d(*listed_borders[static_cast<size_t>(k)]))
        n.note_draining_border_1d();
#pragma omp single
    n.cut_drained_outflows_1d();
  }
  // Nodes: friction, rates and update of the equation kind, section, Froude limit, stage sum.
  const int8_t law = n.friction_law;
  const double dt = n.time_step;
  const double max_froude = n.max_froude;
  const double w = n.rk_coefficients(n.rk_stage);
  const bool mass = node_code == 1 || node_code == 2;
  const bool momentum = node_code == 1 || node_code == 3;
#pragma omp for schedule(static)
  for (int32_t i = 0; i < nodes_n; ++i) {
    const int64_t s = node_order ? i : nslot[i];
    UNKNOWN_1D& a = un[s * uc + 1];
    UNKNOWN_1D& q = un[s * uc + 2];
    double* nso = so + s * soc;
    double* nsc = sec + s * sc;
    double* nrt = rt + s * rc;
    double a_value = a.current_value, q_value = q.current_value;
    double friction = nso[1];
    const double inflow = nso[0], infiltration = nso[2];
    if (friction_code == 1 || friction_code == 3) {
      double value = 0.0, u = 0.0;
      const bool wet = law >= 1 && law <= 4 && a_value > 0.0;
      const bool slope = friction_code == 3;
      const bool given = wet ? friction_of_law_1d(law, a_value, q_value, nsc[2], co[s * cc], slope, value, u)
                             : friction_of_law_1d(law, a_value, 0.0, 1.0, 0.0, slope, value, u);
      if (given) {
        friction = value;
      } else if (!(a_value > 0.0)) {
        friction = 0.0;  // a node without water has no friction, whatever the law
      }
      if (slope && q_value < 0.0) friction = -friction;
    }
    const NODE_LINKS_1D link = links[s];
    const int64_t bl = link.left, br = link.right;
    const double length = link.length;
    const double* fr = fx + br * fc;
    const double* fl = fx + bl * fc;
    double mass_rate = 0.0, momentum_rate = 0.0;
    if (mass) {
      mass_rate = -(fr[0] - fl[0]) / length + inflow + infiltration;
      nrt[0] = mass_rate;
    }
    if (momentum) {
      const double fr3 = fr[2], fl3 = fl[2];
      const double d3 = fr3 - fl3;
      const double mean_area = std::abs(d3) >= 1e-14 ? 0.5 * (fr3 + fl3) : 0.5 * (st[bl * stc + 1] + st[br * stc + 1]);
      friction *= gravity;
      double rate = -((fr[1] - fl[1]) + gravity * mean_area * (fr[4] - fl[4])) / length;
      if (inflow != 0.0) rate += lateral_velocity_1d(q_value, a_value) * inflow;
      if (infiltration != 0.0) rate += lateral_velocity_1d(q_value, a_value) * infiltration;
      momentum_rate = rate;
      nrt[1] = rate;
    }
    nso[1] = friction;
    if (mass) {
      a_value = a.start_value + dt * mass_rate;
      if (a_value < 0.0) {
        const double share = take_lateral_losses_1d(a.start_value, dt, mass_rate, inflow, infiltration, a_value);
        if (share < 1.0) static_cast<NODE_1D_PURE_WATER*>(listed_nodes[static_cast<size_t>(i)])->note_lateral_losses_taken_1d(share);
      }
    }
    if (momentum) q_value = (q.start_value + dt * momentum_rate) / (1.0 + dt * friction);
    NODE_1D_FV* node = listed_nodes[static_cast<size_t>(i)];
    const double cleared = section_and_froude_limit(a_value, q_value, a_value, q_value, nsc, twn[s], max_froude);
    if (cleared != 0.0) static_cast<NODE_1D_PURE_WATER*>(node)->note_cleared_area_1d(cleared, w);
    const double a_sum = a.stage_sum + w * a_value;
    const double q_sum = q.stage_sum + w * q_value;
    if (close_step) {
      close_node_step(node, a, q, a_sum, q_sum, a_value, q_value, nsc, twn[s], max_froude);
    } else {
      a.current_value = a_value;
      q.current_value = q_value;
      a.stage_sum = a_sum;
      q.stage_sum = q_sum;
    }
  }
}

void FLAT_NETWORK_1D::close_pure_water_step_1d(NETWORK_1D_FV_PW& n) {
  const int64_t uc = unknown_count, sc = section_count;
  UNKNOWN_1D* __restrict un = unknowns.data();
  double* __restrict sec = sections.data();
  double* __restrict twn = node_top_width.data();
  const int32_t* __restrict nslot = listed_node_slots.data();
  const auto nodes_n = static_cast<int32_t>(listed_nodes.size());
  const double max_froude = n.max_froude;
  const int32_t threads = n.step_thread_count_1d();
  // update_section_geometry_1d(3), limit_node_froude_1d(3), shift_unknown_time_levels_1d.
  NODE_1D_FV* const* listed = listed_nodes.data();
#pragma omp parallel for default(none) shared(un, sec, twn, nslot, listed, nodes_n, uc, sc, max_froude) \
    schedule(static) num_threads(threads)
  for (int32_t i = 0; i < nodes_n; ++i) {
    const int64_t s = nslot[i];
    UNKNOWN_1D& a = un[s * uc + 1];
    UNKNOWN_1D& q = un[s * uc + 2];
    close_node_step(listed[i], a, q, a.stage_sum, q.stage_sum, a.current_value,
                    q.current_value, sec + s * sc, twn[s], max_froude);
  }
}

}  // namespace nolt
