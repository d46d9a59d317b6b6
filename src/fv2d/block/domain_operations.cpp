// The block's operations of the computed domain: the table's places answered by the domain
// builders (src/fv2d/domain), which run on the block's context.
#include <unordered_set>
#include <vector>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/domain/computed_domain.hpp"
#include "fv2d/domain/inner_boundaries.hpp"

namespace nolt {

namespace {

// The source cells switched on by the zones' discharges of the coming step, at its start and
// at its end.
void activate_source_cells(MESH_2D_FV& block) {
  nolt::activate_nodes_with_sources(block, [&block](int8_t which) {
    block.distribute_zone_inputs_2d_fv(which, which == 1, false);
  });
}

// The places the builders run, answered by this block's type.
DOMAIN_OPERATIONS_2D domain_operations(BLOCKS_2D_FV_PW& block) {
  return {[&block] { block.prepare_step_lists_2d_fv(); },
          [&block] { block.activate_nodes_with_sources(); },
          [&block] { block.list_multiple_borders(); },
          [&block] { block.release_replaced_inner_borders(); }};
}

// A plain block lists its domain with the builders themselves; its step lists are emptied
// through its own slot, which a block type may replace.
DOMAIN_OPERATIONS_2D domain_operations(MESH_2D_FV& block) {
  return {[&block] { block.prepare_step_lists_2d_fv(); },
          [&block] { activate_source_cells(block); },
          [&block] { nolt::list_multiple_borders(block); },
          [&block] { nolt::release_replaced_inner_borders(block); }};
}

// A build from scratch lists the borders of the mesher. The walls and the free and complex
// boundaries the moving domain made since the last build first give their places in the cells
// and the multiple borders back and are freed: left standing there, the build would not see
// them, a strip cell's side would keep a boundary that no list holds, and each build would add
// its own to those held to the end of the block. The borders of the mobile dams and tunnels
// stay; the places of the lists' storage that named a freed border are emptied, and so are the
// step kernels' notes of borders relinked since their last plan.
void give_back_moving_domain_borders(MESH_2D_FV& block) {
  if (!block.replacement_borders) return;
  const std::vector<BORDER_FV_2D*> made = block.replacement_borders->borders();
  block.give_back_inner_boundary_borders_2d_fv();
  const REPLACEMENT_BORDERS* kept = block.replacement_borders.get();
  std::unordered_set<const BORDER_FV_2D*> freed;
  for (const BORDER_FV_2D* b : made)
    if (kept == nullptr || !kept->owns(b)) freed.insert(b);
  if (freed.empty()) return;
  block.forget_freed_borders_in_lists();
  std::erase_if(block.relinked_borders,
                [&freed](const BORDER_FV_2D* b) { return freed.count(b) != 0; });
}

}  // namespace

void MESH_2D_FV::find_computed_nodes_and_borders() {
  give_back_moving_domain_borders(*this);
  nolt::find_computed_nodes_and_borders(*this, drying_marks, domain_operations(*this));
}

void BLOCKS_2D_FV_PW::find_computed_nodes_and_borders() {
  give_back_moving_domain_borders(*this);
  nolt::find_computed_nodes_and_borders(*this, drying_marks, domain_operations(*this));
}

void BLOCKS_2D_FV_PW::update_computed_domain() {
  nolt::update_computed_domain(*this, drying_marks, domain_operations(*this));
}

void BLOCKS_2D_FV_PW::list_multiple_borders() { nolt::list_multiple_borders(*this); }

void BLOCKS_2D_FV_PW::activate_nodes_with_sources() { activate_source_cells(*this); }

void BLOCKS_2D_FV_PW::release_replaced_inner_borders() {
  nolt::release_replaced_inner_borders(*this);
}

}  // namespace nolt
