// The multiple borders of the pure-water model: a cell side shared by several borders (cut
// cells, merged small cells) whose flux is the sum of its sub-borders' fluxes. The step runs the
// sub-borders like any other border and the multiple borders after them, so a multiple border
// only gathers finished results.
//
// A sub-border keeps, for each of its sides (left, right), the multiple border it belongs to
// there and its place in it as (p - 1) x 100 + i: p the multiple border's number in the
// block's list, i its index among the sub-borders.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

void copy_values(const VALUE_RUN& from, const VALUE_RUN& to, int32_t first = 1,
                 int32_t last = 0x7fffffff) {
  const int32_t n = std::min({from.size(), to.size(), last});
  for (int32_t i = first; i <= n; ++i) to(i) = from(i);
}

// The multiple border of number p of the block; null outside its list.
MULTIPLE_BORDER_PURE_WATER* multiple_of_block(BLOCK_CONTEXT& block, int32_t p) {
  if (p < 1 || p > block.multiple_borders.count) return nullptr;
  MULTIPLE_BORDER_2D_FV* m = block.multiple_borders.items(p);
  return m != nullptr ? static_cast<MULTIPLE_BORDER_PURE_WATER*>(m) : nullptr;
}

// The number of the multiple border a reference (p - 1) x 100 + i designates.
int32_t multiple_number_of(int32_t reference) {
  int32_t place = reference % 100;
  if (place == 0) place = 100;
  return (reference - place) / 100 + 1;
}

// The mass flux summed again over the listed sub-borders.
void resum_mass_flux(MULTIPLE_BORDER_PURE_WATER& m) {
  VALUE_RUN f = m.flux_values();
  if (f.size() < 1) return;
  f(1) = 0.0;
  for (int32_t k = 1; k <= m.component_count; ++k) {
    const BORDER_VALUES_2D& s = border_values(*m.components(k));
    if (m.components(k)->list_position > 0 && s.flux_values().size() >= 1) f(1) += s.flux_values()(1);
  }
}

// The border's cells, its centre kept when it was given from a cell that changes.
void set_cells(BORDER_PURE_WATER& b, NODE_2D_PURE_WATER* first, NODE_2D_PURE_WATER* second) {
  NODE_2D_FV* f = first != nullptr ? first : b.first_node();
  NODE_2D_FV* s = second != nullptr ? second : b.second_node();
  b.keep_centre_over(f, s);
  b.set_first_node(f);
  b.set_second_node(s);
  if (b.block != nullptr) {
    b.fv_block().note_relinked(&b);
    b.fv_block().note_relinked(f);
    b.fv_block().note_relinked(s);
  }
}

void report_unsupported(std::string_view operation) {
  write_line("Bords multiples " + std::string(operation));
  wait_for_enter();
}

}  // namespace

BORDER_FV_2D* make_cutcell_border(BLOCK_CONTEXT& block, int32_t type_code) {
  std::unique_ptr<BORDER_FV_2D> made;
  BORDER_VALUES_2D* values = nullptr;
  if (type_code == 8) {
    auto m = std::make_unique<MULTIPLE_BORDER_PURE_WATER>();
    values = m.get();
    made = std::move(m);
  } else {
    std::unique_ptr<BORDER_PURE_WATER> b = new_border_of_code(type_code);
    if (!b) return nullptr;
    values = b.get();
    made = std::move(b);
  }
  BORDER_FV_2D& border = block.storage.keep_apart_border(std::move(made));
  BLOCK_STORAGE_2D_FV& s = block.storage;
  border.block = &block;
  values->set_owner(&block);
  values->type_code = static_cast<int16_t>(type_code);
  values->state_count = block.state_count;
  BORDER_SIDE_LINKS_2D& own = values->own_side_links();
  const int32_t n = block.state_count;
  if (n > 0) {
    own.state_links = s.apart_bytes(n);
    own.state_values = s.apart_values(n).data();
  }
  own.coefficients = s.apart_values(s.sizes().border_coefficient_count);
  own.flux_values = s.apart_values(s.sizes().flux_count);
  own.derivative_values = s.apart_values(block.border_derivative_count.value_or(block.derivative_count));
  own.own_states = s.apart_values(2 * n);
  return &border;
}

int32_t MULTIPLE_BORDER_PURE_WATER::append_sub_border(BORDER_FV_2D& border) {
  if (component_count >= 100) {
    stop("A multiple border gathers at most 100 borders: multiple border " +
         std::to_string(multiple_list_position) + " is full");
  }
  int32_t capacity = components.is_allocated() ? static_cast<int32_t>(components.size()) : 0;
  grow_list_storage(components, component_count, capacity, 10, 1);
  components(component_count) = &border;
  return component_count;
}

void MULTIPLE_BORDER_PURE_WATER::gather_states_multiple_border() {
  if (component_count < 1) return;
  const BORDER_PURE_WATER& first = sub_border(1);
  const int32_t n = std::min(unknown_count(), first.unknown_count());
  for (int32_t k = 1; k <= n; ++k) state(k).value = double(first.state(k).value);
  copy_values(first.coefficients(), coefficients());
}

void MULTIPLE_BORDER_PURE_WATER::compute_multiple_border_flux_components(int32_t code) {
  const VALUE_RUN f = flux_values();
  int32_t first = 1;
  int32_t last = 0;  // the components summed; none
  switch (code) {
    case 4:
    case 10:
    case 44:
    case 103:
      last = f.size();
      break;
    case 5:
      last = 1;
      break;
    case 6:
      // The components of code 6 end with the bed term, F6 = z l: a multiple border that
      // left it out would keep the bed term of its first step.
      first = 2;
      last = 6;
      break;
    case 11:
    case 64:
    case 113:
      first = 2;
      last = 5;
      break;
    default:
      break;
  }
  for (int32_t i = first; i <= std::min(last, f.size()); ++i) f(i) = 0.0;
  double length = 0.0;
  for (int32_t k = 1; k <= component_count; ++k) {
    const BORDER_FV_2D& c = *components(k);
    if (c.list_position <= 0) continue;
    const BORDER_VALUES_2D& s = border_values(c);
    const VALUE_RUN g = s.flux_values();
    for (int32_t i = first; i <= std::min({last, f.size(), g.size()}); ++i) f(i) += g(i);
    if (s.length() != nullptr) length += *s.length();
  }
  own_side_links().own_length = length;
  set_length_to_own_length();
}

bool MULTIPLE_BORDER_PURE_WATER::limit_multiple_border_outflow(
    int32_t code, double ratio, double sign, DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& revisit) {
  BLOCK_CONTEXT* block = owner();
  if (block == nullptr || !block->wet_and_dry) return true;
  bool any = false;
  for (int32_t k = 1; k <= component_count; ++k) {
    BORDER_PURE_WATER& b = sub_border(k);
    if (!b.limit_border_outflow_by_code(code, ratio, sign)) continue;
    any = true;
    NODE_2D_FV* behind = sign < 0.0 ? b.first_node() : sign > 0.0 ? b.second_node() : nullptr;
    if (behind != nullptr) revisit.add_node_to_list_2d_fv(*behind);
  }
  // The mass flux follows every sub-border that was limited, also when others (a closed or
  // an incoming part of the side) were not: a sum kept from before the limitation would let
  // the cells behind it take water the limited sub-borders no longer pass.
  if (!any) return false;
  resum_mass_flux(*this);
  // A sub-border between two multiple borders changed the mass flux of the other one too.
  for (int32_t k = 1; k <= component_count; ++k) {
    const BORDER_VALUES_2D& s = border_values(*components(k));
    const auto& places = s.side_links().multiple_position;
    if (places[0] == places[1]) continue;
    for (int32_t reference : places) {
      if (reference == 0) continue;
      const int32_t p = multiple_number_of(reference);
      MULTIPLE_BORDER_PURE_WATER* other = multiple_of_block(*block, p);
      if (other != nullptr && p != multiple_list_position) resum_mass_flux(*other);
    }
  }
  return false;
}

void resum_multiple_borders_of(const BORDER_PURE_WATER& border) {
  BLOCK_CONTEXT* block = border.owner();
  if (block == nullptr) return;
  const auto& places = border.side_links().multiple_position;
  for (int32_t side = 0; side < 2; ++side) {
    if (places[side] == 0 || (side == 1 && places[1] == places[0])) continue;
    MULTIPLE_BORDER_PURE_WATER* m = multiple_of_block(*block, multiple_number_of(places[side]));
    if (m != nullptr) resum_mass_flux(*m);
  }
}

void MULTIPLE_BORDER_PURE_WATER::update_multiple_border_links() {
  if (component_count < 1) return;
  const VALUE_RUN from = border_values(*components(1)).derivative_values();
  const VALUE_RUN to = derivative_values();
  switch (derivative_mode) {
    case 1:
    case 11:
      copy_values(from, to, 1, 4);
      break;
    case 3:
      copy_values(from, to, 1, 6);
      break;
    case 4:
      copy_values(from, to, 1, 10);
      break;
    case 5:
      copy_values(from, to, 5, 5);
      break;
    case 6:
      copy_values(from, to, 5, 6);
      break;
    default:
      break;
  }
}

void MULTIPLE_BORDER_PURE_WATER::copy_multiple_border(const BORDER_FV_2D& source) {
  const BORDER_VALUES_2D& o = border_values(source);
  BLOCK_CONTEXT* b = o.owner() != nullptr ? o.owner() : owner();
  if (owner() == nullptr) set_owner(b);
  orientation = o.orientation;
  set_position_number(o.position_number());
  status = o.status;
  derivative_mode = o.derivative_mode;
  type_of_bc = o.type_of_bc;
  set_first_node(source.first_node());
  set_second_node(source.second_node());
  copy_centre(o);
  taken_runs = static_cast<uint8_t>((taken_runs & ~(BORDER_NORMAL_QX | BORDER_NORMAL_QY)) |
                                    (o.taken_runs & (BORDER_NORMAL_QX | BORDER_NORMAL_QY)));
  measures = static_cast<uint8_t>((measures & ~BORDER_DISTANCES) | (o.measures & BORDER_DISTANCES));
  copy_values(o.coefficients(), coefficients());
  copy_values(o.flux_values(), flux_values());
  copy_values(o.derivative_values(), derivative_values());
  const int32_t n = std::min(unknown_count(), o.unknown_count());
  for (int32_t k = 1; k <= n; ++k) state(k).value = double(o.state(k).value);
  own_side_links().own_length = o.length() != nullptr ? *o.length() : 0.0;
  set_length_to_own_length();
  const int32_t linked = o.position_number();
  own_side_links().linked_border =
      b != nullptr && linked >= 1 && linked <= b->block_borders.size() ? b->block_borders(linked)
                                                                     : nullptr;
  multiple = true;
}

void MULTIPLE_BORDER_PURE_WATER::init_border_from_copy(BORDER_PURE_WATER& model,
                                                       bool add_as_sub_border) {
  copy_multiple_border(model);
  // The copy takes the model's fluxes; the multiple border starts without flow, and without
  // the sub-borders of an earlier use (their storage kept).
  flux_values().fill(0.0);
  component_count = 0;
  if (add_as_sub_border) add_border_to_multiple_border(*this, model);
}

void MULTIPLE_BORDER_PURE_WATER::build_multiple_border_from_borders(BORDER_FV_2D& q,
                                                                    NODE_2D_PURE_WATER* left,
                                                                    NODE_2D_PURE_WATER* right) {
  auto process = [&](BORDER_PURE_WATER& b) {
    int32_t index = 0;
    for (int32_t k = 1; k <= component_count && index == 0; ++k) {
      if (components(k) == &b) index = k;
      const int32_t number = b.position_number();
      if (number != 0 && border_values(*components(k)).position_number() == number) index = k;
    }
    if (index == 0) index = append_sub_border(b);
    BORDER_PURE_WATER& sub = sub_border(index);
    if (left != nullptr || right != nullptr) set_cells(sub, left, right);
    const int32_t place = (multiple_list_position - 1) * 100 + index;
    BORDER_SIDE_LINKS_2D& links = b.own_side_links();
    if (left != nullptr) {
      links.multiple_borders[0] = this;
      links.multiple_position[0] = place;
    }
    if (right != nullptr) {
      links.multiple_borders[1] = this;
      links.multiple_position[1] = place;
    }
    // With constant reconstruction every state reads the cells; with the linear one an open
    // border extrapolates its own, while a wall or an outer border (a small cell's side that a
    // neighbour takes over) reads its new cell, which it would otherwise never see.
    BLOCK_CONTEXT* block = owner();
    if ((left != nullptr || right != nullptr) && block != nullptr &&
        (block->reconstruction == 1 || (block->reconstruction == 2 && sub.status != 1)))
      sub.link_border_to_node_unknowns(true, true);
  };
  if (q.multiple) {
    auto& m = static_cast<MULTIPLE_BORDER_PURE_WATER&>(q);
    for (int32_t k = 1; k <= m.component_count; ++k) process(m.sub_border(k));
  } else {
    process(static_cast<BORDER_PURE_WATER&>(q));
  }
}

void MULTIPLE_BORDER_PURE_WATER::copy_to_multiple_border_pure_water(BORDER_FV_2D& border,
                                                                     NODE_2D_PURE_WATER* left,
                                                                     NODE_2D_PURE_WATER* right) {
  if (border.multiple) {
    write_line(
        "copy_to_multiple_border_pure_water : bord multiple ne devrait pas etre dans cette routine");
    wait_for_enter();
    return;
  }
  auto& b = static_cast<BORDER_PURE_WATER&>(border);
  const int32_t index = append_sub_border(b);
  set_cells(b, left, right);
  // The references to the multiple border this one takes over now designate this one.
  BLOCK_CONTEXT* block = owner();
  const BORDER_FV_2D* own_linked = linked_border();
  const int32_t own_number = own_linked != nullptr ? border_values(*own_linked).position_number() : 0;
  BORDER_SIDE_LINKS_2D& links = b.own_side_links();
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t reference = links.multiple_position[side];
    if (reference == 0 || block == nullptr) continue;
    MULTIPLE_BORDER_PURE_WATER* other = multiple_of_block(*block, multiple_number_of(reference));
    const BORDER_FV_2D* other_linked = other != nullptr ? other->linked_border() : nullptr;
    if (other_linked == nullptr || border_values(*other_linked).position_number() != own_number)
      continue;
    links.multiple_position[side] = (multiple_list_position - 1) * 100 + index;
    links.multiple_borders[side] = this;
  }
  b.link_border_to_node_unknowns(true, true);
}

bool MULTIPLE_BORDER_PURE_WATER::test_if_open_multiple_border() {
  report_unsupported("test_if_open_multiple_border");
  return false;
}

bool MULTIPLE_BORDER_PURE_WATER::update_if_inner_border_multiple_border() {
  report_unsupported("update_if_inner_border_multiple_border");
  return false;
}

void MULTIPLE_BORDER_PURE_WATER::convert_to_inner_bc_border_multiple_border() {
  report_unsupported("convert_to_inner_bc_border_multiple_border");
}

void MULTIPLE_BORDER_PURE_WATER::restore_inner_border_multiple_border() {
  report_unsupported("restore_inner_border_multiple_border");
}

}  // namespace nolt
