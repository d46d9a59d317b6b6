#include "fv2d/conditions/fixed_kind_conditions.hpp"

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/input_files.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/conditions/condition_files.hpp"

namespace nolt {

namespace {

// The kind on the border: its type of bc and the value where the kind stores one.
void apply_fixed_kind(BORDER_PURE_WATER& border, int8_t kind, double value) {
  int32_t position = 0;
  uint8_t type = 0;
  switch (kind) {
    case 1:
    case 2:
    case 4:
      type = static_cast<uint8_t>(kind);
      position = 1;
      break;
    case 3:
    case 31:
      type = 3;
      position = 2;
      break;
    case 32:
      type = 3;
      position = 3;
      break;
    case 127:
      type = 127;
      position = 1;
      value = 0.0;
      break;
    default:
      return;
  }
  border.type_of_bc = type;
  const VALUE_RUN bc = border.bc_values();
  if (position <= bc.size()) bc(position) = value;
}

}  // namespace

void read_boundary_conditions_file(BLOCK_CONTEXT& block) {
  const std::string path = concatenate_texts(clean_text(block.simulation_path), ".cl");
  std::vector<WeakCondition> conditions;
  read_input_file(block, "weak boundary conditions", path,
                  [&] { conditions = read_weak_condition_file(path); });
  for (size_t k = 0; k < conditions.size(); ++k) {
    const WeakCondition& c = conditions[k];
    // Here every side but 1 is the low-y side, 0 included (a cell of its own in the other
    // condition files): it may name the row above the block's last.
    require_condition_in_block(block, path, k + 1, c.i, c.j, c.d == 0 ? 2 : c.d);
    // The kinds that store their value take it as the weak codes of the same numbers do.
    if (c.code == 1 || c.code == 2 || c.code == 3 || c.code == 4 || c.code == 31 || c.code == 32) {
      require_weak_condition_value(block, path, k + 1, c.code, c.value);
    }
    auto* border = dynamic_cast<BORDER_PURE_WATER*>(find_condition_border(block, c.i, c.j, c.d));
    if (border == nullptr) {
      write_list() << "Une condition limite est sans bord";
      write_list() << "WARNING: no border at side " + std::to_string(c.d) + " of cell (" +
                          std::to_string(c.i) + ", " + std::to_string(c.j) +
                          "): its boundary condition is not imposed";
      continue;
    }
    border->zero_border_work_arrays();
    border->status = 6;
    apply_fixed_kind(*border, c.code, c.value);
  }
}

}  // namespace nolt
