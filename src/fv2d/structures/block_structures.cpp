#include "fv2d/structures/block_structures.hpp"

#include <memory>

#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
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

void start_structures_step(BLOCK_CONTEXT& block, CONVERGENCE_BORDERS_2D& watched) {
  if (BLOCK_STRUCTURES_2D* s = block.structures.get())
    for (VARIABLE_INFILTRATION_ZONE& z : s->variable_zones) z.compute_variable_infiltration();
  // The sections record the discharge of the step just ended: its stages' discharges weighed
  // as the stages weigh their fluxes in the step's update (the last stage's alone is off by the
  // change over the step). Before any stage, the fluxes as they stand.
  for (CONVERGENCE_BORDER_2D& section : watched.sections) {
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
