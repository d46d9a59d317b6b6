// The result writers of the residence-time blocks: both store unknown 5, the mean age, alone.

#include <span>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/output/block_results.hpp"
#include "fv2d/transport/residence_time_inputs.hpp"
#include "results/set_2d/nolt_results.hpp"

namespace nolt {

void RESIDENCE_TIME_2D_IMPLICIT::write_results_2d_fv() { write_mean_age_step(); }

void RESIDENCE_TIME_2D_IMPLICIT::write_mean_age_step() {
  NOLT_REAL_2D ages;
  ages.init_from_header_real_2d(get_mesh_header());
  copy_node_values_to_array(ages, 5);
  ages.write_array_within_size(residence_time_file_name(output_path, "_mean_age.bin"), false);
}

void RESIDENCE_TIME_2D_FV::write_results_2d_fv() { write_residence_time_step(); }

void RESIDENCE_TIME_2D_FV::write_residence_time_step() {
  if (result_set.current.header == nullptr) {
    // A run that resumed at a later time has no set open in this object.
    stop("No result set is open for the block of " + output_path);
  }
  NOLT_ONE_RESULT& step = result_set.current;
  NOLT_RESULT_BLOCK& stored = step.blocks(1);
  step.write_step_header_record(iteration, current_time);
  try {
    CSC_LIST_2D_FV csc;
    csc.init_csc_list_2d_fv(nby);
    int32_t nnz = 0;
    build_csc_list_2d_fv(computed_nodes, nby, csc, nnz);
    stored.value_count = nnz;
    const auto whole = [](const auto& a) {
      return std::span(a.data(), static_cast<size_t>(a.size()));
    };
    stored.write_csr_structure(whole(csc.row_indices), whole(csc.column_pointers), nnz, nby + 1);
    csc.pack_node_values_for_results(pack_extra);
    stored.write_block_step_values(whole(csc.values), nnz, result_code_residence, true);
    stored.write_block_header_record();
  } catch (const ProcessStop&) {
    // A write that failed (a full disk) leaves no step in the header that its files lack.
    step.drop_unfinished_step();
    throw;
  }
}

}  // namespace nolt
