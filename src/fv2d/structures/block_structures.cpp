#include "fv2d/structures/block_structures.hpp"

#include <memory>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/structures/section_records.hpp"

namespace nolt {

BLOCK_STRUCTURES_2D& block_structures(MESH_2D_FV& block) {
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

void start_structures_step(MESH_2D_FV& block) {
  if (BLOCK_STRUCTURES_2D* s = block.structures.get())
    for (VARIABLE_INFILTRATION_ZONE& z : s->variable_zones) z.compute_variable_infiltration();
  // The sections read the fluxes of the step just ended, before their accumulators restart.
  for (CONVERGENCE_BORDER_2D& section : block.watched_borders.sections)
    section.history.push_stack_value(compute_watched_section_discharge(section),
                                     block.current_time);
}

void end_structures_stage(MESH_2D_FV& block) {
  BLOCK_STRUCTURES_2D* s = block.structures.get();
  if (!s) return;
  for (VARIABLE_INFILTRATION_ZONE& z : s->variable_zones) {
    z.record_variable_infiltration();
    z.compute_variable_infiltration();
  }
}

}  // namespace nolt
