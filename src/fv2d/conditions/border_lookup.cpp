#include "fv2d/conditions/border_lookup.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/vertex/vertex.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"

namespace nolt {

namespace {

constexpr double on_line = 1e-8;

NODE_2D_PURE_WATER* node_at_point(BLOCK_CONTEXT& block, double x, double y) {
  return node_by_number(block, block.node_numbers.get_value_at_xy_nodes_mb_2d(x, y));
}

// The centre of a border; a multiple border lies where the first border it links lies.
const BORDER_PURE_WATER* located_border(const BORDER_FV_2D* border) {
  if (border == nullptr) return nullptr;
  if (const MULTIPLE_BORDER_2D_FV* m = is_multiple_border(const_cast<BORDER_FV_2D*>(border))) {
    border = m->component_count >= 1 ? m->components(1) : nullptr;
  }
  return dynamic_cast<const BORDER_PURE_WATER*>(border);
}

std::FILE* dump_file(int32_t unit) {
  std::FILE* file = unit_file(unit);
  if (file == nullptr) stop("The unit " + std::to_string(unit) + " is not open for the dump");
  return file;
}

void write_array(std::FILE* file, int32_t size, const double* values) {
  write_unformatted_record(file, UnformattedRecord().add(size));
  for (int32_t k = 0; k < size; ++k)
    write_unformatted_record(file, UnformattedRecord().add(values[k]));
}

}  // namespace

BORDER_FV_2D* find_border_on_segment_2d_fv(BLOCK_CONTEXT& block, const VERTEX& a, const VERTEX& b) {
  const bool vertical = std::abs(a.x - b.x) <= on_line;
  // Neither vertical nor horizontal, or drawn through a point that is no number: no border.
  if (!vertical && !(std::abs(a.y - b.y) <= on_line)) return nullptr;
  const double mx = (a.x + b.x) / 2.0;
  const double my = (a.y + b.y) / 2.0;
  BORDER_FV_2D* candidate = nullptr;
  if (NODE_2D_PURE_WATER* cell = node_at_point(block, mx, my)) {
    if (vertical) {
      const BORDER_PURE_WATER* east = located_border(cell->right_border());
      candidate = east != nullptr && std::abs(east->x() - mx) < on_line ? cell->right_border()
                                                                      : cell->left_border();
    } else {
      const BORDER_PURE_WATER* north = located_border(cell->up_border());
      candidate = north != nullptr && std::abs(north->y() - my) < on_line ? cell->up_border()
                                                                        : cell->down_border();
    }
  } else if (vertical) {
    NODE_2D_PURE_WATER* west = node_at_point(block, mx - block.dx / 2.0, my);
    if (west != nullptr) candidate = west->right_border();
  } else {
    NODE_2D_PURE_WATER* south = node_at_point(block, mx, my - block.dy / 2.0);
    if (south != nullptr) candidate = south->up_border();
  }
  if (candidate == nullptr) return nullptr;
  // A listed border comes through its list entry, with its full dynamic type.
  const int32_t position = candidate->list_position;
  if (position >= 1 && position <= block.computed_borders.count) {
    return &block.computed_borders.at(position);
  }
  return candidate;
}

void write_unformatted_record(std::FILE* file, const UnformattedRecord& record) {
  const std::string& bytes = record.bytes();
  const int32_t length = static_cast<int32_t>(bytes.size());
  if (std::fwrite(&length, sizeof length, 1, file) != 1 ||
      (length > 0 && std::fwrite(bytes.data(), bytes.size(), 1, file) != 1) ||
      std::fwrite(&length, sizeof length, 1, file) != 1) {
    stop("Error writing an unformatted record");
  }
}

bool read_unformatted_record(std::FILE* file, std::string& bytes) {
  int32_t head = 0;
  int32_t tail = 0;
  if (std::fread(&head, sizeof head, 1, file) != 1 || head < 0) return false;
  bytes.resize(static_cast<size_t>(head));
  if (head > 0 && std::fread(bytes.data(), bytes.size(), 1, file) != 1) return false;
  if (std::fread(&tail, sizeof tail, 1, file) != 1) return false;
  return tail == head;
}

void write_block_info(BLOCK_CONTEXT& block, int32_t unit) {
  std::FILE* file = dump_file(unit);
  const auto byte = [](int32_t code) { return static_cast<int8_t>(code); };
  // The cell codes of a stage, then the pass codes of cells and borders, then the turbulence
  // codes.
  write_unformatted_record(file, UnformattedRecord()
                                     .add(byte(block.node_residual_code))
                                     .add(byte(block.node_friction_code))
                                     .add(byte(block.node_auxiliary_code)));
  write_unformatted_record(file, UnformattedRecord()
                                     .add(byte(block.node_pass_code))
                                     .add(byte(block.source_node_code))
                                     .add(byte(block.border_flux_code))
                                     .add(byte(block.border_pass_code)));
  write_unformatted_record(file, UnformattedRecord()
                                     .add(byte(block.turbulence_codes[0]))
                                     .add(byte(block.turbulence_codes[1]))
                                     .add(byte(block.turbulence_codes[2])));
  const int32_t coefficients =
      block.rk_coefficients.is_allocated() ? static_cast<int32_t>(block.rk_coefficients.size()) : 0;
  write_array(file, coefficients, coefficients > 0 ? &block.rk_coefficients(1) : nullptr);

  const int32_t cells = std::clamp(block.nb_computed_nodes, 0, block.computed_nodes.count);
  write_unformatted_record(file, UnformattedRecord().add(cells));
  for (int32_t k = 1; k <= cells; ++k) write_node_info(block.computed_nodes.at(k), unit);
  const int32_t borders = std::clamp(block.nb_computed_borders, 0, block.computed_borders.count);
  write_unformatted_record(file, UnformattedRecord().add(borders));
  for (int32_t k = 1; k <= borders; ++k) write_border_info(block.computed_borders.at(k), unit);
}

void write_node_info(NODE_2D_FV& node, int32_t unit) {
  std::FILE* file = dump_file(unit);
  auto* cell = dynamic_cast<NODE_2D_PURE_WATER*>(&node);
  write_unformatted_record(file, UnformattedRecord().add(node.i).add(node.j));
  write_unformatted_record(file, UnformattedRecord()
                                     .add(cell != nullptr ? cell->position_number() : 0)
                                     .add(node.list_position)
                                     .add_logical(cell != nullptr && cell->wet));
  write_unformatted_record(
      file, UnformattedRecord().add(node.wave_speed()).add_logical(cell != nullptr && cell->wet));
  const int32_t unknowns = cell != nullptr ? cell->values().count() : 0;
  write_unformatted_record(file, UnformattedRecord().add(unknowns));
  for (int32_t k = 1; k <= unknowns; ++k) {
    write_unformatted_record(file, UnformattedRecord()
                                       .add(cell->values().estimation(k))
                                       .add(cell->values().next(k))
                                       .add(cell->values().previous(k)));
  }
  if (cell != nullptr) {
    write_array(file, cell->coefficients().size(), cell->coefficients().data());
  } else {
    write_array(file, 0, nullptr);
  }
  write_unformatted_record(file,
                           UnformattedRecord().add(cell != nullptr ? cell->following_integer() : 0));
}

void write_border_info(BORDER_FV_2D& border, int32_t unit) {
  std::FILE* file = dump_file(unit);
  write_unformatted_record(file, UnformattedRecord().add(border.list_position));
  const NODE_2D_FV* first = border.first_node();
  const NODE_2D_FV* second = border.second_node();
  write_unformatted_record(file, UnformattedRecord()
                                     .add(first != nullptr ? first->i : 0)
                                     .add(first != nullptr ? first->j : 0)
                                     .add(second != nullptr ? second->i : 0)
                                     .add(second != nullptr ? second->j : 0));
  // Own value, then the values behind the left and right links.
  const auto write_link = [&](const BORDER_STATE& s) {
    write_unformatted_record(file, UnformattedRecord()
                                       .add(s.value)
                                       .add(s.left != nullptr ? *s.left : 0.0)
                                       .add(s.right != nullptr ? *s.right : 0.0));
  };
  const auto* pw = dynamic_cast<const BORDER_PURE_WATER*>(&border);
  const int32_t links = pw != nullptr && pw->has_states() ? pw->unknown_count() : 0;
  write_unformatted_record(file, UnformattedRecord().add(links));
  for (int32_t k = 1; k <= links; ++k) write_link(pw->state(k));
  if (pw != nullptr) {
    write_array(file, pw->coefficients().size(), pw->coefficients().data());
    write_array(file, pw->bc_values().size(), pw->bc_values().data());
  } else {
    write_array(file, 0, nullptr);
    write_array(file, 0, nullptr);
  }
  // The secondary links: the normal and the tangential discharge states.
  const bool secondary =
      pw != nullptr && pw->normal_state() && pw->tangential_state();
  write_unformatted_record(file, UnformattedRecord().add(secondary ? 2 : 0));
  if (secondary) {
    write_link(*pw->normal_state());
    write_link(*pw->tangential_state());
  }
}

}  // namespace nolt
