#include "fv2d/structures/block_structures.hpp"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/structures/section_records.hpp"

namespace nolt {

BLOCK_STRUCTURES_2D& block_structures(BLOCK_CONTEXT& block) {
  if (!block.structures) block.structures = std::make_shared<BLOCK_STRUCTURES_2D>();
  return *block.structures;
}

double compute_watched_section_discharge(const CONVERGENCE_BORDER_2D& section) {
  double sum = 0.0;
  for (int32_t i = 1; i <= section.borders.count; ++i) {
    const BORDER_FV_2D& b = section.borders.at(i);
    if (b.list_position <= 0) continue;
    const int32_t sign = i <= section.border_signs.count ? section.border_signs.values(i) : 0;
    sum += static_cast<double>(sign) * border_section_discharge(b);
  }
  return sum;
}

namespace {

using SIDE_ADDRESS = std::array<int32_t, 3>;  // orientation, i, j

// The cell side a border lies on, from its midpoint: orientation 1 the side on vertical grid
// line i (between columns i - 1 and i) in row j, orientation 2 the side on horizontal line j in
// column i.
SIDE_ADDRESS side_address(const BLOCK_CONTEXT& block, int32_t orientation, double x, double y) {
  const double u = (x - block.origin.x) / block.dx, v = (y - block.origin.y) / block.dy;
  if (orientation == 1) {
    return {1, static_cast<int32_t>(std::lround(u)) + 1, static_cast<int32_t>(std::floor(v)) + 1};
  }
  return {2, static_cast<int32_t>(std::floor(u)) + 1, static_cast<int32_t>(std::lround(v)) + 1};
}
SIDE_ADDRESS side_address(const BLOCK_CONTEXT& block, const BORDER_FV_2D& border) {
  const BORDER_VALUES_2D& v = border_values(border);
  return side_address(block, v.orientation == 1 ? 1 : 2, v.x(), v.y());
}

// The one cell that took the small cell `cell` when it merged away; null when it did not, or
// when it went to several.
const NODE_2D_FV* single_taker(const BLOCK_CONTEXT& block, const NODE_2D_FV* cell) {
  for (const MERGED_CUTCELL& m : block.merged_cutcells) {
    if (m.cell == cell) return m.takers.size() == 1 ? m.takers.front().first : nullptr;
  }
  return nullptr;
}

}  // namespace

void resolve_watched_section_sides(BLOCK_CONTEXT& block, CONVERGENCE_BORDER_2D& section) {
  section.sides_resolved = true;
  // The plain borders of the block's table by the side they lie on: every border that carries
  // a discharge through a side was made for it, wherever it was joined since.
  std::map<SIDE_ADDRESS, std::vector<BORDER_FV_2D*>> on_side;
  for (int32_t k = 1; k <= block.nb_borders; ++k) {
    BORDER_FV_2D* o = block.block_borders(k);
    if (o != nullptr && !o->multiple) on_side[side_address(block, *o)].push_back(o);
  }
  std::vector<std::pair<BORDER_FV_2D*, int32_t>> sides;
  const auto keep = [&](BORDER_FV_2D* b, int32_t sign) {
    for (const auto& [other, s] : sides)
      if (other == b) return;
    sides.emplace_back(b, sign);
  };
  const auto borders_on = [&](const SIDE_ADDRESS& a) {
    const auto found = on_side.find(a);
    return found != on_side.end() ? found->second : std::vector<BORDER_FV_2D*>{};
  };
  for (int32_t i = 1; i <= section.borders.count; ++i) {
    BORDER_FV_2D& b = section.borders.at(i);
    const int32_t sign = i <= section.border_signs.count ? section.border_signs.values(i) : 0;
    const SIDE_ADDRESS here = side_address(block, b);
    std::vector<BORDER_FV_2D*> made = borders_on(here);
    if (made.empty()) made.push_back(&b);
    for (BORDER_FV_2D* c : made) {
      // A side inside a merged cell: the small one on the side the border's discharge goes
      // to (the second cell) or comes from (the first).
      const NODE_2D_FV* first = c->first_node();
      const NODE_2D_FV* second = c->second_node();
      const NODE_2D_FV* small = nullptr;
      int32_t towards = 0;
      if (!c->multiple && first != nullptr && second != nullptr && first != second) {
        if (single_taker(block, second) == first) {
          small = second;
          towards = 1;
        } else if (single_taker(block, first) == second) {
          small = first;
          towards = -1;
        }
      }
      if (small == nullptr) {
        keep(c, sign);
        continue;
      }
      // Its other sides, each signed out of it: east and north along the axis, west and
      // south against it.
      const int32_t ci = small->i, cj = small->j;
      const std::pair<SIDE_ADDRESS, int32_t> around[] = {{{1, ci, cj}, -1},
                                                         {{1, ci + 1, cj}, 1},
                                                         {{2, ci, cj}, -1},
                                                         {{2, ci, cj + 1}, 1}};
      for (const auto& [a, out] : around) {
        if (a == here) continue;
        for (BORDER_FV_2D* o : borders_on(a)) keep(o, sign * towards * out);
      }
    }
  }
  section.borders.init_list_of_borders_2d_fv();
  section.border_signs.init_list_of_integer();
  for (const auto& [b, sign] : sides) {
    section.borders.add_border_to_list(*b);
    section.border_signs.add_to_list_of_integer(sign);
  }
}

void start_structures_step(BLOCK_CONTEXT& block, CONVERGENCE_BORDERS_2D& watched) {
  if (BLOCK_STRUCTURES_2D* s = block.structures.get())
    for (VARIABLE_INFILTRATION_ZONE& z : s->variable_zones) z.compute_variable_infiltration();
  // The sections record the discharge of the step just ended: its stages' discharges weighed
  // as the stages weigh their fluxes in the step's update (the last stage's alone is off by the
  // change over the step). Before any stage, the fluxes as they stand.
  for (CONVERGENCE_BORDER_2D& section : watched.sections) {
    // Only cut cells give a side other borders than those the cells' links gave.
    if (!section.sides_resolved && block.multiple_borders.count > 0)
      resolve_watched_section_sides(block, section);
    const double q =
        section.stages_summed ? section.step_discharge : compute_watched_section_discharge(section);
    section.history.push_stack_value(q, block.current_time);
    section.step_discharge = 0.0;
    section.stages_summed = false;
  }
  if (BLOCK_STRUCTURES_2D* s = block.structures.get()) {
    if (s->mobile_dams) s->mobile_dams->update_mobile_dams();
    if (s->tunnels && block.wet_and_dry) s->tunnels->update_mobile_dams();
  }
}

void read_mobile_dams_and_tunnels(BLOCK_CONTEXT& block) {
  block.log.write_to_file("Read Strict internal boundary condition from file...", std::nullopt,
                          std::nullopt, true, block.verbose);
  const std::string base(trim_trailing_blanks(block.simulation_path));
  for (const bool tunnels : {false, true}) {
    const char* extension = tunnels ? ".tunnel" : ".mobdam";
    if (!file_exists(base + extension)) {
      block.log.write_warning_block(std::string("Missing file : ") + extension, block.verbose);
      continue;
    }
    BLOCK_STRUCTURES_2D& s = block_structures(block);
    std::unique_ptr<MOBILE_DAMS>& set = tunnels ? s.tunnels : s.mobile_dams;
    set = std::make_unique<MOBILE_DAMS>();
    // Dams and tunnels write into the one history log.
    if (block.second_log.unit == 0) block.second_log.open_log_file(base, 0, ".hist");
    set->read_mobile_dams(block.simulation_path, block, tunnels);
  }
}

void end_structures_stage(BLOCK_CONTEXT& block, CONVERGENCE_BORDERS_2D& watched, double weight) {
  for (CONVERGENCE_BORDER_2D& section : watched.sections) {
    section.step_discharge += weight * compute_watched_section_discharge(section);
    section.stages_summed = true;
  }
  BLOCK_STRUCTURES_2D* s = block.structures.get();
  if (!s) return;
  for (VARIABLE_INFILTRATION_ZONE& z : s->variable_zones) {
    z.record_variable_infiltration();
    z.compute_variable_infiltration();
  }
}

}  // namespace nolt
