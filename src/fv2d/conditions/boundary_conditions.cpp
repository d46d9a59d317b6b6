#include "fv2d/conditions/boundary_conditions.hpp"

#include <cmath>
#include <string>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/input_files.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "results/previous/prev_simulation.hpp"

namespace nolt {

namespace {

void warning_block(BLOCK_CONTEXT& block, std::string_view message) {
  block.log.write_warning_block(message, block.verbose);
}

// The previous-layout code on the border: 1 a depth, 2 the normal unit discharge, 3 the one
// along the border; any other code changes nothing more.
void apply_previous_code(BORDER_PURE_WATER& border, int32_t code, double value) {
  switch (static_cast<int8_t>(code)) {
    case 1:
      border.type_of_bc = 1;
      border.bc_values()(1) = value;
      break;
    case 2:
      border.type_of_bc = 3;
      border.bc_values()(2) = value;
      break;
    case 3:
      border.type_of_bc = 3;
      border.bc_values()(3) = value;
      break;
    default:
      break;
  }
}

void impose_previous_list(BLOCK_CONTEXT& block, const std::vector<PreviousCondition>& list,
                          int8_t d) {
  for (const PreviousCondition& c : list) {
    BORDER_PURE_WATER* border = condition_border(block, c.i, c.j, d);
    if (border == nullptr) continue;
    border->zero_border_work_arrays();
    apply_previous_code(*border, c.code, c.value);
  }
}

}  // namespace

void impose_previous_conditions(BLOCK_CONTEXT& block,
                                const std::vector<PreviousCondition>& on_x_sides,
                                const std::vector<PreviousCondition>& on_y_sides) {
  impose_previous_list(block, on_x_sides, 1);
  impose_previous_list(block, on_y_sides, 2);
}

void read_boundary_conditions_2d_fv(BLOCK_CONTEXT& block) {
  write_condition_log_entry(block, "Read Boundary condition from file...");
  const std::string base = clean_text(block.simulation_path);
  const std::string weak_path = concatenate_texts(base, ".cl");
  if (file_exists(weak_path)) {
    write_condition_log_entry(block, "Read Weak Boundary Conditions from file...");
    std::vector<WeakCondition> weak;
    read_input_file(block, "weak boundary conditions", weak_path,
                    [&] { weak = read_weak_condition_file(weak_path); });
    for (size_t k = 0; k < weak.size(); ++k) {
      const WeakCondition& c = weak[k];
      // Every side but 1 is the low-y side, 0 included (a cell of its own in the strong
      // condition file): it may name the row above the block's last.
      require_condition_in_block(block, weak_path, k + 1, c.i, c.j, c.d == 0 ? 2 : c.d);
      require_condition_on_a_boundary(block, weak_path, k + 1, c.i, c.j, c.d, c.code, c.value);
      require_weak_condition_value(block, weak_path, k + 1, c.code, c.value);
      // A code outside the table still has its border found and adjusted, and changes nothing
      // more on it: the user who meant a condition there is told.
      if (!is_weak_condition_code(c.code)) {
        write_condition_log_entry(block, "WARNING: the boundary condition " +
                                             std::to_string(k + 1) + " of " + weak_path +
                                             " gives the code " + std::to_string(c.code) +
                                             ", which no border takes: it is read and ignored");
      }
      impose_border_condition(block, c.i, c.j, c.d, c.code, c.value);
    }
    const std::string strong_path = concatenate_texts(base, ".clf");
    if (file_exists(strong_path)) {
      write_condition_log_entry(block, "Read Srtong Boundary Conditions from file...");
      std::vector<StrongCondition> strong;
      read_input_file(block, "strong boundary conditions", strong_path,
                      [&] { strong = read_strong_condition_file(strong_path); });
      for (size_t k = 0; k < strong.size(); ++k) {
        const StrongCondition& c = strong[k];
        require_condition_in_block(block, strong_path, k + 1, c.i, c.j, 0);
        require_strong_condition_value(block, strong_path, k + 1, c.type, c.value);
        NODE_2D_PURE_WATER* cell = node_at_cell(block, c.i, c.j);
        if (cell == nullptr) {
          write_condition_log_entry(block, "Une condition limite forte est sans noeud");
          write_condition_log_entry(
              block, "WARNING: the strong boundary condition " + std::to_string(k + 1) + " of " +
                         strong_path + " names cell (" + std::to_string(c.i) + ", " +
                         std::to_string(c.j) + "), which is not computed: it is not imposed");
          continue;
        }
        // A type outside the table is stored and imposes nothing: the user is told.
        if (c.type != 1 && c.type != 11 && c.type != 2 && c.type != 21 && c.type != 3 &&
            c.type != 4 && c.type != 5) {
          write_condition_log_entry(block, "WARNING: the strong boundary condition " +
                                               std::to_string(k + 1) + " of " + strong_path +
                                               " gives the type " + std::to_string(c.type) +
                                               ", which no cell takes: it is read and ignored");
        }
        cell->strong_bc_type = static_cast<uint8_t>(c.type);
        cell->own_side_values().strong_bc_value = c.value;
        block.strong_bc_nodes.add_node_to_list_2d_fv(*cell);
      }
    }
    return;
  }

  warning_block(block, "Missing file : .cl");
  // Strong conditions are read only after the weak ones: the user who gave them is told.
  if (const std::string strong_path = concatenate_texts(base, ".clf"); file_exists(strong_path)) {
    write_condition_log_entry(block, "WARNING: " + strong_path + " is not read: its strong "
                                     "conditions are read only with the weak conditions of " +
                                     weak_path + ", which is missing");
  }
  const std::string previous_path = concatenate_texts(base, ".par");
  if (!file_exists(previous_path)) return;
  warning_block(block, "Read prev CL : .par");
  // Only the parameter file of the previous simulation is read: its second and third lists.
  PREV_SIMULATION previous;
  previous.path = base;
  previous.parameters.parent = &previous;
  read_input_file(block, "previous-layout boundary conditions", previous_path,
                  [&] { previous.parameters.read_previous_parameters(); });
  // A condition of a cell beyond the block, or whose depth or discharge is no finite number or
  // a depth below 0, was skipped or set the border to a value no flux can use.
  const auto list_of = [&](const PREV_BOUNDARY_CONDITIONS& list, int32_t number, int8_t d) {
    std::vector<PreviousCondition> conditions;
    for (const PREV_BOUNDARY_CONDITION& c : list.conditions) {
      const size_t k = conditions.size() + 1;
      const std::string list_name = "list " + std::to_string(number) + " of " + previous_path;
      const std::string which = "The boundary condition " + std::to_string(k) + " of " + list_name;
      const int8_t code = static_cast<int8_t>(c.code);
      const bool valued = code == 1 || code == 2 || code == 3;
      if (valued && (!std::isfinite(c.value) || (code == 1 && c.value < 0.0))) {
        stop(which + " gives the code " + std::to_string(c.code) + " with the value " +
                 format_shortest(c.value) + ", " +
                 (std::isfinite(c.value) ? "a water depth below 0" : "which is no finite number"),
             &block.log);
      }
      require_condition_in_block(block, list_name, k, c.i, c.j, d);
      // A depth or a discharge on a side between two computed cells would make an inner border
      // an imposed one (the divergence correction and the exchanges take it for a boundary):
      // it stops as in the weak-condition file. A side of no computed cell has no border, and
      // the entry is skipped when imposed.
      const int32_t bi = d == 1 ? c.i - 1 : c.i, bj = d == 1 ? c.j : c.j - 1;
      if (valued && (node_at_cell(block, c.i, c.j) != nullptr ||
                     node_at_cell(block, bi, bj) != nullptr)) {
        require_condition_on_a_boundary(block, list_name, k, c.i, c.j, d, c.code, c.value);
      }
      // Another code prepares its border and changes nothing more: the user is told.
      if (!valued) {
        write_condition_log_entry(block, "WARNING: the boundary condition " + std::to_string(k) +
                                             " of " + list_name + " gives the code " +
                                             std::to_string(c.code) +
                                             ", which no border takes: it is read and ignored");
      }
      conditions.push_back({c.i, c.j, c.code, c.value});
    }
    return conditions;
  };
  // The second list is checked before the third, so that the log follows the file.
  const std::vector<PreviousCondition> on_x_sides =
      list_of(previous.parameters.boundary_conditions_2, 2, 1);
  const std::vector<PreviousCondition> on_y_sides =
      list_of(previous.parameters.boundary_conditions_3, 3, 2);
  impose_previous_conditions(block, on_x_sides, on_y_sides);
}

}  // namespace nolt
