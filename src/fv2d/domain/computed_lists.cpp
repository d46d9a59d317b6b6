// Building the computed domain of a block from scratch.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/domain/border_activation.hpp"
#include "fv2d/domain/computed_domain.hpp"
#include "fv2d/domain/drying_marks.hpp"
#include "fv2d/domain/inner_boundaries.hpp"

namespace nolt {

namespace {

NODE_2D_PURE_WATER* cell(NODE_2D_FV* n) { return static_cast<NODE_2D_PURE_WATER*>(n); }
bool to_compute(NODE_2D_FV* n) { return n != nullptr && cell(n)->to_compute; }
uint8_t status_of(const BORDER_FV_2D& b) { return border_values(b).status; }

// Source value k of a cell; 0 where the cell has none.
double source_value(const NODE_2D_PURE_WATER& n, int32_t k) {
  return n.source().size() >= k ? n.source()(k) : 0.0;
}

}  // namespace

void register_border_in_lists(BORDER_FV_2D& border) {
  if (border.multiple) return;
  auto& b = static_cast<BORDER_PURE_WATER&>(border);
  NODE_2D_PURE_WATER* first = cell(b.first_node());
  NODE_2D_PURE_WATER* second = cell(b.second_node());
  const bool wet1 = first != nullptr && first->wet;
  const bool wet2 = second != nullptr && second->wet;
  if (!wet1 && !wet2) return;
  const bool locked1 = first != nullptr && first->locked;
  const bool locked2 = second != nullptr && second->locked;
  if (locked1 && locked2) return;
  BLOCK_CONTEXT& block = b.fv_block();
  // A locked cell is never computed: beside a wet locked cell the border is tested like one
  // beside a dry cell, never opens and becomes a wall, rather than carrying water into or out
  // of a cell whose values stay as they are.
  if (b.status != 15 && wet1 && wet2 && !locked1 && !locked2) {
    block.computed_borders.add_border_to_counted_list_2d_fv(b);
    b.status = 1;
  } else {
    block.borders_to_test.add_border_to_test_list_2d_fv(b);
  }
}

void find_computed_nodes_and_borders(BLOCK_CONTEXT& block, DRYING_MARKS& drying_marks,
                                     const DOMAIN_OPERATIONS_2D& table) {
  block.log.write_to_file("Find computed nodes and borders...");
  drying_marks.drop();
  table.prepare_step_lists_2d_fv();
  // From scratch: no cell or border keeps a place or a test mark from earlier lists, which the
  // steps below would take for a listing of this build.
  auto forget = [](BORDER_FV_2D& b) {
    b.list_position = 0;
    b.tested = false;
  };
  for (int32_t k = 1; k <= static_cast<int32_t>(block.block_borders.size()); ++k)
    if (block.block_borders(k) != nullptr) forget(*block.block_borders(k));
  for (int32_t p = 1; p <= block.multiple_borders.count; ++p) {
    MULTIPLE_BORDER_2D_FV& m = *block.multiple_borders.items(p);
    forget(m);
    for (int32_t k = 1; k <= m.component_count; ++k) forget(*m.components(k));
  }
  for (int32_t k = 1; k <= static_cast<int32_t>(block.block_nodes.size()); ++k)
    if (block.block_nodes(k) != nullptr) block.block_nodes(k)->list_position = 0;
  const int32_t nodes = static_cast<int32_t>(block.block_nodes.size());
  for (int32_t k = 1; k <= nodes; ++k) {
    NODE_2D_PURE_WATER* n = block.block_nodes(k);
    if (n == nullptr) continue;
    n->evaluate_macro_node_relation(level_previous);
    if (n->used && !n->locked) n->check_dry_node_and_list_wet();
  }
  block.nb_wet_nodes = block.computed_nodes.count;

  const int32_t inner =
      std::min<int32_t>(block.nb_inner_borders, static_cast<int32_t>(block.block_borders.size()));
  for (int32_t k = 1; k <= inner; ++k) {
    if (block.block_borders(k) != nullptr) register_border_in_lists(*block.block_borders(k));
  }
  block.nb_internal_borders = block.computed_borders.count;

  // The front: every border to test opens or goes back to the test list.
  const int32_t tested = block.borders_to_test.count;
  for (int32_t p = 1; p <= tested; ++p) activation_test(*block.borders_to_test.items(p));
  open_inflow_boundary_cells(block);
  block.end_strip_nodes = block.computed_nodes.count;
  block.nb_open_strip_borders = block.computed_borders.count - block.nb_internal_borders;
  block.nb_strip_nodes = block.end_strip_nodes - block.nb_wet_nodes;

  // Borders that stayed closed and the borders of the new strip cells become boundaries.
  const int32_t before_boundaries = block.computed_borders.count;
  const int32_t requeued = block.borders_to_test.count;
  for (int32_t p = tested + 1; p <= requeued; ++p) {
    BORDER_FV_2D& b = *block.borders_to_test.items(p);
    if (b.list_position != 0 || status_of(b) == 6) continue;
    block.computed_borders.add_border_to_counted_list_2d_fv(b);
    after_listing(b);
  }
  auto list_candidate = [&](BORDER_FV_2D& b) {
    if (b.list_position != 0) return;
    block.computed_borders.add_border_to_counted_list_2d_fv(b);
    after_listing(b);
  };
  for (int32_t p = 1; p <= block.strip_border_candidates.count; ++p) {
    BORDER_FV_2D& c = *block.strip_border_candidates.items(p);
    if (!c.multiple) {
      list_candidate(c);
      continue;
    }
    auto& m = static_cast<MULTIPLE_BORDER_2D_FV&>(c);
    for (int32_t k = 1; k <= m.component_count; ++k) list_candidate(*m.components(k));
  }
  block.nb_internal_bc_borders = block.computed_borders.count - before_boundaries;

  const int32_t before_outer = block.computed_borders.count;
  const int32_t all =
      std::min<int32_t>(block.nb_borders, static_cast<int32_t>(block.block_borders.size()));
  for (int32_t k = block.nb_inner_borders + 1; k <= all; ++k) {
    BORDER_FV_2D* b = block.block_borders(k);
    if (b != nullptr && !b->multiple && to_compute(b->first_node()))
      block.computed_borders.add_border_to_counted_list_2d_fv(*b);
  }
  block.nb_external_bc_borders = block.computed_borders.count - before_outer;

  const int32_t before_sources = block.computed_nodes.count;
  table.activate_nodes_with_sources();
  block.nb_source_nodes = block.computed_nodes.count - before_sources;

  table.list_multiple_borders();
  close_computed_segments(block);
}

void list_multiple_borders(BLOCK_CONTEXT& block) {
  auto any_listed = [](const MULTIPLE_BORDER_2D_FV& m) {
    for (int32_t k = 1; k <= m.component_count; ++k)
      if (m.components(k)->list_position > 0) return true;
    return false;
  };
  const int32_t n = block.multiple_borders.count;
  if (block.model_code != 6 && block.model_code != 20) {
    for (int32_t p = 1; p <= n; ++p) {
      MULTIPLE_BORDER_2D_FV& m = *block.multiple_borders.items(p);
      if (any_listed(m)) block.computed_borders.add_border_to_counted_list_2d_fv(m);
    }
    block.nb_multiple_outer_borders = 0;
    return;
  }
  // The outer sub-borders that exist only inside their multiple border are listed first. A
  // wall of a strip cell was listed already with the cell's other borders, and a wall that two
  // multiple borders share comes up twice here: each is listed once, as a border holds one
  // place (a second entry would be worked twice in every stage, by two threads at once in the
  // parallel passes, and the place it knows would be that of the other entry). Whether it is
  // listed is read from its place: a place beyond the count is one an earlier list left behind.
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block.computed_borders;
  auto in_list = [&borders](const BORDER_FV_2D& c) {
    const int32_t q = c.list_position;
    return q >= 1 && q <= borders.count && borders.items(q) == &c;
  };
  const int32_t before = borders.count;
  for (int32_t p = 1; p <= n; ++p) {
    MULTIPLE_BORDER_2D_FV& m = *block.multiple_borders.items(p);
    for (int32_t k = 1; k <= m.component_count; ++k) {
      BORDER_FV_2D& c = *m.components(k);
      if (c.multiple || in_list(c)) continue;
      if (status_of(c) == 42 && border_values(c).position_number() == 0 && to_compute(c.first_node()))
        borders.add_border_to_counted_list_2d_fv(c);
    }
  }
  block.nb_multiple_outer_borders = block.computed_borders.count - before;
  for (int32_t p = 1; p <= n; ++p) {
    MULTIPLE_BORDER_2D_FV& m = *block.multiple_borders.items(p);
    if (m.component_count < 1) continue;
    bool listed = false;
    if (m.component_count >= 2 && status_of(*m.components(2)) == 42) {
      listed = m.components(1)->list_position > 0 && to_compute(m.components(2)->first_node());
    } else {
      listed = any_listed(m);
    }
    if (listed) block.computed_borders.add_border_to_counted_list_2d_fv(m);
  }
}

void activate_nodes_with_sources(BLOCK_CONTEXT& block,
                                 const std::function<void(int8_t)>& spread_zone_inputs) {
  // A cell that a zone starts feeding during the coming step is computed from its start, so
  // that none of the zone's water falls on a cell the step leaves out.
  for (int8_t scan = 1; scan <= 2; ++scan) {
    if (spread_zone_inputs) spread_zone_inputs(scan);
    for (int32_t p = 1; p <= block.source_nodes.count; ++p) {
      auto& n = static_cast<NODE_2D_PURE_WATER&>(block.source_nodes.at(p));
      if (!n.used || n.to_compute) continue;
      if (source_value(n, 1) > 0.0 || source_value(n, 4) != 0.0) {
        block.computed_nodes.add_node_to_counted_list_2d_fv(n);
        n.to_compute = true;
      }
    }
  }
}

void release_replaced_inner_borders(BLOCK_CONTEXT& block) {
  // Beyond its count the border list's storage still holds what longer lists held there, and
  // the list services read those places (a border listed beyond the count is brought back
  // through its old place); a freed border's copies there go back to the border it stood for.
  // A domain update with nothing released (most steps) has nothing to do.
  if (block.released_borders.count <= 0) return;
  std::unordered_map<const BORDER_FV_2D*, BORDER_FV_2D*> freed;
  for (int32_t p = 1; p <= block.released_borders.count; ++p) {
    BORDER_FV_2D* b = block.released_borders.items(p);
    block.released_borders.set_item(p, nullptr);
    if (b == nullptr || b->multiple || !block.replacement_borders ||
        !block.replacement_borders->owns(b))
      continue;
    // The border it stood for takes back any list place the border still holds, so that no
    // list keeps a freed border.
    BORDER_FV_2D* replaced = border_values(*b).side_links().replaced_border;
    if (replaced != nullptr) {
      const int32_t k = b->list_position;
      if (k >= 1 && k <= block.computed_borders.item_storage_size() &&
          block.computed_borders.items(k) == b)
        block.computed_borders.set_item(k, replaced);
      if (b->average_position >= 1 && b->average_position <= block.averaged_borders.count &&
          block.averaged_borders.items(b->average_position) == b)
        block.averaged_borders.set_average_border_at_position(*b, *replaced);
    }
    freed.emplace(b, replaced);
    block.replacement_borders->release(b);
  }
  block.released_borders.count = 0;
  if (freed.empty()) return;
  // A freed border is one the list keeps apart (it stood at no slot of the block's
  // borders): only the places holding such an entry can hold it, and of those only the ones
  // that hold an address in the range of the freed borders' are looked up. The entries are
  // read as they lie, the storage beyond the count being mostly empty, and no further than
  // the farthest place that ever held an address kept apart.
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& listed = block.computed_borders;
  const auto places = static_cast<int32_t>(
      std::min<int64_t>(listed.item_storage_size(), listed.apart_reach()));
  const int32_t* const entries = listed.entry_data();
  const BORDER_FV_2D* lowest = freed.begin()->first;
  const BORDER_FV_2D* highest = lowest;
  for (const auto& f : freed) {
    lowest = std::min(lowest, f.first, std::less<>());
    highest = std::max(highest, f.first, std::less<>());
  }
  auto look_up = [&](int32_t k) {
    if (entries[k - 1] >= 0) return;
    const BORDER_FV_2D* b = listed.items(k);
    if (std::less<>()(b, lowest) || std::less<>()(highest, b)) return;
    const auto it = freed.find(b);
    if (it != freed.end()) listed.set_item(k, it->second);
  };
  // By runs of places, a run without any entry kept apart passed over at once.
  constexpr int32_t run = 64;
  int32_t k = std::max(listed.count, 0) + 1;
  for (; k + run - 1 <= places; k += run) {
    int32_t any = 0;
    for (int32_t j = 0; j < run; ++j) any |= entries[k - 1 + j];
    if (any >= 0) continue;
    for (int32_t j = 0; j < run; ++j) look_up(k + j);
  }
  for (; k <= places; ++k) look_up(k);
}

void close_computed_segments(BLOCK_CONTEXT& block) {
  block.nb_multiple_listed = block.computed_borders.count - block.nb_internal_borders -
                             block.nb_open_strip_borders - block.nb_internal_bc_borders -
                             block.nb_external_bc_borders - block.nb_multiple_outer_borders;
  block.nb_computed_nodes = block.computed_nodes.count;
  block.nb_computed_borders = block.computed_borders.count;
  block.nb_multiple_borders = block.nb_multiple_listed;
}

}  // namespace nolt
