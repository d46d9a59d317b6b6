// The consistency check of the computed lists: counts, duplicates, the type codes of each
// border block and, at level 4, the links between borders, nodes and list positions, the
// node time levels between steps and the averaged borders. Every fault found is logged; any
// fault ends the run.
#include <algorithm>
#include <typeinfo>
#include <vector>

#include "core/console/stop.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"

namespace nolt {

void NETWORK_1D_FV_PW::check_network_consistency_1d(int32_t level) {
  bool failed = false;
  const auto fault = [&](std::string_view message) {
    log.write_to_file(message, level, std::nullopt, false, verbose);
    failed = true;
  };
  const int32_t internal = nb_computed_internal;
  const int32_t strip = nb_computed_open_strip;
  const int32_t inner_bc = nb_computed_internal_bc;
  const int32_t outer_bc = nb_computed_external_bc;
  int32_t expected = internal + strip + inner_bc + outer_bc;
  if (level == 1) expected = internal + strip;
  if (level == 2) expected = internal + strip + inner_bc;
  if (expected != computed_borders.count) fault("error in borders numbering");

  // Positions 0 .. nb_borders counted; a position outside that range names no counter and is
  // passed over.
  std::vector<int32_t> counters(static_cast<size_t>(std::max(nb_borders, 0)) + 1);
  const auto count_position = [&](int32_t p) {
    if (p >= 0 && p <= nb_borders) ++counters[static_cast<size_t>(p)];
  };
  const int32_t listed = std::min(expected, computed_borders.count);
  for (int32_t p = 1; p <= listed; ++p) count_position(computed_borders.items(p)->list_position);
  if (*std::max_element(counters.begin(), counters.end()) > 1)
    fault("error - duplicate borders in computed list, position : ");
  std::fill(counters.begin(), counters.end(), 0);
  for (int32_t p = 1; p <= std::min<int32_t>(expected, borders.size()); ++p)
    count_position(borders(p)->list_position);
  if (counters.size() > 1 && *std::max_element(counters.begin() + 1, counters.end()) > 1)
    fault("error - duplicate borders in general list, position :");

  struct BLOCK {
    int32_t first, last;
    std::vector<int8_t> codes;
    const char* status;
    const char* to_test;
  };
  const std::vector<BLOCK> blocks = {
      {1, internal, {1, 7}, "error - bad internal status", "error - bad to_test status (internal)"},
      {internal + 1, internal + strip, {2}, "error - bad open_strip status",
       "error - bad to_test status (open_strip)"},
      {internal + strip + 1, internal + strip + inner_bc, {3, 4, 5, 13, 41},
       "error - bad internal_BC status", "error - bad to_test status (internal_BC)"},
      {internal + strip + inner_bc + 1, internal + strip + inner_bc + outer_bc, {6},
       "error - bad external_BC status", "error - bad to_test status (external_BC)"}};
  // The re-typing keeps a border between a wet node and a computed one plain, so that water
  // crosses the front (a composite border there passes none): it enters the internal BC block
  // with the code it had, 1 when it was an internal border whose activation failed, 2 when
  // an activation or a stand-in's return left it.
  const auto kept_plain_at_front = [](const BORDER_FV_1D& b) {
    if (typeid(b) != typeid(BORDER_1D_PURE_WATER) || (b.border_type != 1 && b.border_type != 2)) return false;
    const NODE_1D_FV* l = b.first_node;
    const NODE_1D_FV* r = b.second_node;
    return l != nullptr && r != nullptr && l->computed && r->computed && (l->wet || r->wet);
  };
  const size_t tested_blocks = level < 2 ? 2 : (level < 3 ? 3 : 4);
  for (size_t k = 0; k < tested_blocks; ++k) {
    const BLOCK& block = blocks[k];
    // A block that a negative count places before the list starts at the list's first entry.
    for (int32_t p = std::max(block.first, 1); p <= std::min(block.last, computed_borders.count);
         ++p) {
      const BORDER_FV_1D& b = computed_borders.at(p);
      if (std::find(block.codes.begin(), block.codes.end(), b.border_type) == block.codes.end() &&
          !(k == 2 && kept_plain_at_front(b)))
        fault(block.status);
      if (b.tested) fault(block.to_test);
    }
  }

  if (level == 4) {
    const auto same_node = [](const BORDER_FV_1D* b) {
      return b != nullptr && b->first_node != nullptr && b->first_node == b->second_node;
    };
    const char* impervious = "error - bad coherence between neighbors of impervious border";
    for (int32_t p = 1; p <= computed_borders.count; ++p) {
      BORDER_FV_1D& b = computed_borders.at(p);
      const BORDER_FV_1D* neighbours = &b;
      const auto* pure = dynamic_cast<const BORDER_1D_PURE_WATER*>(&b);
      const BORDER_FV_1D* linked = pure != nullptr ? pure->source_border : nullptr;
      if (dynamic_cast<const BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER*>(&b) != nullptr) {
        if (!same_node(&b)) fault(impervious);
        neighbours = linked;
      } else if (const auto* complex = dynamic_cast<const BORDER_1D_COMPLEX_BC_PURE_WATER*>(&b)) {
        const BORDER_FV_1D* first = complex->first_component.get();
        const BORDER_FV_1D* second = complex->second_component.get();
        if (b.border_type == 5 && !same_node(first)) fault(impervious);
        if (b.border_type == 7) {
          if (first == nullptr || second == nullptr || first->border_type != 6 || second->border_type != 6)
            fault("error - bad status spec border - mobile dam");
          if (!same_node(first)) fault(impervious);
          if (!same_node(second)) fault(impervious);
        }
        neighbours = linked;
      } else if (dynamic_cast<const BORDER_1D_FREE_BC_PURE_WATER*>(&b) != nullptr) {
        neighbours = linked;
      }
      // A stand-in without the border it replaced has no neighbours to compare.
      if (neighbours == nullptr) {
        fault("error - bad coherence between border and node");
        continue;
      }
      const NODE_1D_FV* n1 = neighbours->first_node;
      const NODE_1D_FV* n2 = neighbours->second_node;
      const auto position_of = [](const BORDER_FV_1D* x) { return x != nullptr ? x->list_position : -1; };
      const int32_t right_of_n1 = n1 != nullptr ? position_of(n1->second_border) : -1;
      const int32_t left_of_n2 = n2 != nullptr ? position_of(n2->first_border) : -1;
      if (b.border_type == 6) {
        if (b.list_position != right_of_n1 && b.list_position != left_of_n2)
          fault("error - bad coherence between border and node");
      } else {
        if (b.list_position != right_of_n1) fault("error - bad coherence between border and node");
        if (b.list_position != left_of_n2) fault("error - bad coherence between border and node");
      }
    }
    for (int32_t k = 1; k <= std::min(nb_computed_nodes, computed_nodes.count); ++k) {
      NODE_1D_FV& n = computed_nodes.at(k);
      if (iteration > 1) {
        for (int32_t j = 1; j <= std::min<int32_t>(node_unknown_count, n.unknowns.size()); ++j) {
          if (n.unknowns(j).current_value != n.unknowns(j).start_value)
            fault("error - bad coherence between unknowns estimation and previous");
          if (j >= 2 && n.unknowns(j).stage_sum != 0.0)
            fault("error - bad coherence between unknowns next_value");
        }
      }
      const auto entry = [&](const BORDER_FV_1D* x) -> const BORDER_FV_1D* {
        if (x == nullptr || x->list_position < 1 || x->list_position > computed_borders.count) return nullptr;
        return &computed_borders.at(x->list_position);
      };
      const BORDER_FV_1D* r = entry(n.second_border);
      const BORDER_FV_1D* q = entry(n.first_border);
      if (r == nullptr || r->first_node == nullptr || r->first_node->list_position != k)
        fault("error - bad coherence between node and border");
      if (q == nullptr || q->second_node == nullptr || q->second_node->list_position != k) {
        // A reach's first node meets its upstream end through the end border's left node.
        const bool upstream_end = q != nullptr && q->border_type == 6 && q->first_node == &n;
        if (!upstream_end) fault("error - bad coherence between node and border");
      }
    }
    for (int32_t k = 1; k <= averaged_borders.count; ++k) {
      const BORDER_FV_1D& a = averaged_borders.at(k);
      if (a.averaging_mode != 0 && a.value_accumulator.size() == 0 && a.flux_accumulator.size() == 0)
        fault("error - bad allocation average border");
      if (a.list_position < 1 && a.border_type != 1) fault("error - bad border status - mobile dam ");
    }
  }
  if (!failed) return;
  // The warning closes the log's account of the faults; the stop itself writes nothing.
  log.write_warning_block("error in mesh", verbose);
  stop("");
}

}  // namespace nolt
