// Bringing the computed domain of a block up to date after cells dried or got wet. Cells and
// borders move by exchanges of positions; the tail of the border list after the internal
// segment is dropped and listed again from the test lists, and after a step the wet cells are
// tested only where the step marked them dry, so the work follows the changed cells and the
// front, not the mesh.
#include <algorithm>
#include <vector>

#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/domain/border_activation.hpp"
#include "fv2d/domain/computed_domain.hpp"
#include "fv2d/domain/drying_marks.hpp"
#include "fv2d/domain/inner_boundaries.hpp"

namespace nolt {

namespace {

uint8_t status_of(const BORDER_FV_2D& b) { return border_values(b).status; }

// Calls f on each of the cell's four borders (left, right, down, up) that exist.
template <class F>
void for_each_side(NODE_2D_FV& n, F f) {
  for (BORDER_FV_2D* side : {n.left_border(), n.right_border(), n.down_border(), n.up_border()})
    if (side != nullptr) f(*side);
}

// Calls f on a plain border, or on each sub-border of a multiple border; a side border of a
// complex border is listed and tested through the complex border that holds it.
template <class F>
void for_each_plain(BORDER_FV_2D& b, F f) {
  if (!b.multiple) {
    f(listed_border_of(b));
    return;
  }
  auto& m = static_cast<MULTIPLE_BORDER_2D_FV&>(b);
  for (int32_t k = 1; k <= m.component_count; ++k) f(listed_border_of(*m.components(k)));
}

}  // namespace

void update_computed_domain(BLOCK_CONTEXT& block, DRYING_MARKS& drying_marks,
                            const DOMAIN_OPERATIONS_2D& table) {
  std::vector<int32_t> dried;    // positions of cells that dried (D)
  std::vector<int32_t> wetted;   // positions of wet cells outside the wet segment (W)
  std::vector<int32_t> removed;  // positions of internal borders to remove (R)
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT& nodes = block.computed_nodes;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT& borders = block.computed_borders;
  auto node_at = [&](int32_t p) -> NODE_2D_PURE_WATER& {
    return static_cast<NODE_2D_PURE_WATER&>(nodes.at(p));
  };

  block.strip_border_candidates.count = 0;
  block.borders_to_test.count = 0;
  block.borders_to_update.count = 0;

  // The listed cells by their current depth. After a step that marked the cells it left dry
  // only those can answer dry among the wet cells: they are tested, in position order, and
  // the others are passed over as the test would pass them.
  if (drying_marks.valid() && drying_marks.covered() >= block.nb_wet_nodes) {
    for (int32_t p : drying_marks.sorted_positions()) {
      if (p > block.nb_wet_nodes) break;
      if (p >= 1 && node_at(p).clear_node_if_dry()) dried.push_back(p);
    }
  } else {
    for (int32_t p = 1; p <= block.nb_wet_nodes; ++p)
      if (node_at(p).clear_node_if_dry()) dried.push_back(p);
  }
  drying_marks.drop();
  const size_t dried_wet = dried.size();
  const int32_t strip_end = std::clamp(block.end_strip_nodes, block.nb_wet_nodes, nodes.count);
  for (int32_t p = block.nb_wet_nodes + 1; p <= strip_end; ++p)
    (node_at(p).check_dry_node_current() ? wetted : dried).push_back(p);
  const size_t first_source = wetted.size();
  for (int32_t p = strip_end + 1; p <= nodes.count; ++p)
    (node_at(p).check_dry_node_current() ? wetted : dried).push_back(p);

  // Newly wet source cells bring their unlisted borders in, at the end of the inner
  // boundaries (outer boundaries only counted), so the front below tests them.
  for (size_t k = first_source; k < wetted.size(); ++k) {
    for_each_side(node_at(wetted[k]), [&](BORDER_FV_2D& side) {
      for_each_plain(side, [&](BORDER_FV_2D& b) {
        if (b.list_position != 0) return;
        borders.add_border_to_counted_list_2d_fv(b);
        if (status_of(b) == 6) {
          block.nb_external_bc_borders += 1;
        } else {
          borders.swap_border_positions_2d_fv(borders.count, block.nb_internal_borders +
                                                                 block.nb_open_strip_borders +
                                                                 block.nb_internal_bc_borders + 1);
          block.nb_internal_bc_borders += 1;
        }
      });
    });
  }

  // Borders of dried cells are tested again; their internal borders leave the list. A
  // multiple border gives the places of its internal sub-borders.
  for (int32_t p : dried) {
    for_each_side(node_at(p), [&](BORDER_FV_2D& side) {
      if (side.list_position == 0) return;
      for_each_plain(side, [&](BORDER_FV_2D& b) {
        if (b.tested) return;
        const uint8_t status = status_of(b);
        if (status != 6) block.borders_to_test.add_border_to_test_list_2d_fv(b);
        if (status == 1 && b.list_position >= 1 && b.list_position <= block.nb_internal_borders)
          removed.push_back(b.list_position);
      });
    });
  }
  const int32_t front_end =
      block.nb_internal_borders + block.nb_open_strip_borders + block.nb_internal_bc_borders;
  for (int32_t p = block.nb_internal_borders + 1; p <= std::min(front_end, borders.count); ++p) {
    BORDER_FV_2D& b = borders.at(p);
    if (!b.tested) block.borders_to_test.add_border_to_test_list_2d_fv(b);
  }
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());

  for (int32_t p : wetted) {
    for_each_side(node_at(p), [&](BORDER_FV_2D& side) {
      if (side.list_position == 0) return;
      for_each_plain(side, [&](BORDER_FV_2D& b) {
        const uint8_t status = status_of(b);
        if (status != 6 && status != 42 && status != 51)
          block.borders_to_update.add_border_to_list(b);
      });
    });
  }

  // The internal segment loses the borders of dried cells; the tail is dropped.
  int32_t e = block.nb_internal_borders;
  for (auto r = removed.rbegin(); r != removed.rend(); ++r) {
    if (*r != e) borders.swap_border_positions_2d_fv(*r, e);
    e -= 1;
  }
  borders.count = e;
  block.nb_internal_borders = e;

  for (int32_t p = 1; p <= block.borders_to_update.count; ++p) {
    BORDER_FV_2D& b = *block.borders_to_update.items(p);
    if (b.tested && !b.multiple) update_if_inner_border(static_cast<BORDER_PURE_WATER&>(b));
  }
  // Borders that became internal were appended right after the segment: they belong to it.
  block.nb_internal_borders = borders.count;

  // Newly wet cells take the places of dried wet cells, then close the wet segment.
  const size_t n_dried = dried_wet;
  const size_t n_wet = wetted.size();
  const size_t common = std::min(n_dried, n_wet);
  for (size_t k = 0; k < common; ++k) nodes.swap_node_positions_2d_fv(dried[k], wetted[k]);
  int32_t last = block.nb_wet_nodes;
  if (n_dried > n_wet) {
    for (size_t k = n_dried; k-- > n_wet;) {
      if (dried[k] != last) nodes.swap_node_positions_2d_fv(dried[k], last);
      last -= 1;
    }
  } else if (n_wet > n_dried) {
    for (size_t k = n_dried; k < n_wet; ++k) {
      last += 1;
      if (wetted[k] != last) nodes.swap_node_positions_2d_fv(last, wetted[k]);
    }
  }
  block.nb_wet_nodes = last;
  for (int32_t p = last + 1; p <= nodes.count; ++p) nodes.at(p).set_node_list_position(0);
  nodes.count = last;

  // The front is tested again.
  const int32_t tested = block.borders_to_test.count;
  for (int32_t p = 1; p <= tested; ++p) {
    BORDER_FV_2D& b = *block.borders_to_test.items(p);
    if (b.tested) activation_test(b);
  }
  open_inflow_boundary_cells(block);
  block.end_strip_nodes = nodes.count;
  block.nb_open_strip_borders = borders.count - block.nb_internal_borders;
  block.nb_strip_nodes = block.end_strip_nodes - block.nb_wet_nodes;

  table.activate_nodes_with_sources();
  block.nb_source_nodes = nodes.count - block.end_strip_nodes;

  // Front borders that stayed closed and were listed before come back after the open ones,
  // as the boundary their cells call for; those that keep no place are unlisted.
  const int32_t limit = borders.count;
  const int32_t requeued_end = block.borders_to_test.count;
  auto readmit = [&](BORDER_FV_2D& b, bool through_after_listing) {
    if (!b.tested || b.list_position <= limit) return;
    bring_border_after_count(borders, b);
    if (b.list_position != borders.count + 1) return;
    bool keep = true;
    if (through_after_listing) {
      keep = has_after_listing(b) && after_listing(b);
      if (!keep) block.borders_to_test.add_border_to_test_list_2d_fv(b);
    }
    if (keep) borders.count += 1;
    b.tested = false;
  };
  for (int32_t p = tested + 1; p <= requeued_end; ++p) {
    BORDER_FV_2D& b = *block.borders_to_test.items(p);
    if (!b.multiple) {
      readmit(b, status_of(b) != 51);
      continue;
    }
    for_each_plain(b, [&](BORDER_FV_2D& c) { readmit(c, true); });
  }
  for (int32_t p = requeued_end + 1; p <= block.borders_to_test.count; ++p)
    block.borders_to_test.items(p)->set_border_list_position(0);

  for (int32_t p = 1; p <= block.strip_border_candidates.count; ++p) {
    BORDER_FV_2D& c = *block.strip_border_candidates.items(p);
    if (!c.tested) continue;
    borders.add_border_to_counted_list_2d_fv(c);
    after_listing(c);
    c.tested = false;
  }
  block.nb_internal_bc_borders =
      borders.count - block.nb_open_strip_borders - block.nb_internal_borders;

  const int32_t before_outer = borders.count;
  const int32_t all =
      std::min<int32_t>(block.nb_borders, static_cast<int32_t>(block.block_borders.size()));
  for (int32_t k = block.nb_inner_borders + 1; k <= all; ++k) {
    BORDER_FV_2D* b = block.block_borders(k);
    if (b == nullptr || b->multiple) continue;
    auto* first = static_cast<NODE_2D_PURE_WATER*>(b->first_node());
    if (first != nullptr && first->to_compute) {
      borders.add_border_to_counted_list_2d_fv(*b);
    } else {
      b->set_border_list_position(0);
    }
  }
  block.nb_external_bc_borders = borders.count - before_outer;

  table.release_replaced_inner_borders();
  table.list_multiple_borders();
  close_computed_segments(block);
}

}  // namespace nolt
