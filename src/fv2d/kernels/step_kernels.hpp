#pragma once
// The step kernels of the 2D finite-volume blocks: the preparation of the first step
// (MESH_2D_FV::initialise_firststep), the emptying of the step lists
// (MESH_2D_FV::prepare_step_lists_2d_fv), the one-step operation of the pure-water blocks
// (BLOCKS_2D_FV_PW::iterate_onlyone_step_pw, on the block's context) and the list preparation and one-step operation
// of the wet-and-dry blocks (BLOCKS_2D_FV_PW_WETANDDRY).
//
// A step advances the computed cells by `time_step` in `rk_stage_count` Runge-Kutta stages.
// Each stage is one parallel region: passes over the computed borders (derivatives,
// reconstruction, state choice, flux components) and over the computed cells (friction,
// rates, update, Froude limit, accumulation), each pass ending with a barrier, so a border
// sees the finished cells and a cell its finished borders. Borders write only themselves,
// cells only themselves; the results therefore do not depend on the thread count. The
// physics lives in the cell and border operations; the kernels fix which runs on which list,
// in which order and with which codes.
//
// A wet-and-dry stage predicts the cells' depths, limits the outflow of the cells that would
// turn negative (and of the neighbours that this turns negative, until none is left), then
// recomputes the flux components and updates every cell.

#include <cstdint>
#include <functional>

#include "mesh/lists/mesh_lists.hpp"

namespace nolt {

class BLOCK_CONTEXT;

// A thread count every step of the 2D blocks and their time-step rule are held to, for tests
// and benchmarks; 0 (the start) leaves the count to the thread setting.
int32_t& block_step_thread_count();
// The threads of a block's step and of its time-step rule: the held count when there is one,
// else the thread setting (src/core/threads) for the block's computed cells. A step sets the
// OpenMP thread count to it, and that count stays in force for later parallel regions.
int32_t block_step_threads(const BLOCK_CONTEXT& block);

// Whether the steps work the plain cells and borders on the block storage through the step
// plan (default true); false sends every cell and border through its own operations. Both
// give the same results.
bool& flat_step_kernels();

class CONVERGENCE_NODES_2D;
struct STEP_INPUTS_2D;

// One pure-water step: the watched cells record the current time's values, then the stages,
// each ended by its strong conditions, zone inputs and border averages; the convergence
// record of the block (stop test other than 0) before the end of the step.
void iterate_onlyone_step_pw(BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs,
                             CONVERGENCE_NODES_2D& watched_nodes,
                             const std::function<void()>& record_step_convergence);
// One wet-and-dry step: as the pure-water step, with the exfiltration zones withdrawing after
// the infiltration, the outflow limit of the cells in `negative_depth_nodes` at each stage,
// and the age integral (accumulate_node_time_integral_2d_fv) after the convergence record.
void iterate_onlyone_step_pw_wetanddry(
    BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs, CONVERGENCE_NODES_2D& watched_nodes,
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& negative_depth_nodes,
    const std::function<void()>& record_step_convergence,
    const std::function<void()>& accumulate_node_time_integral_2d_fv);
// One convection-diffusion step: the wet-and-dry step with one flux pass and one update per
// stage, no predictor, no outflow limit and no Froude limit; the transported quantity (unknown
// 5) of the computed cells raised to 0 after each stage's update and that of every cell before
// the final copy. `negative_depth_nodes` is emptied at each stage and stays empty.
void iterate_onlyone_step_convection_diffusion(
    BLOCK_CONTEXT& block, const STEP_INPUTS_2D& inputs, CONVERGENCE_NODES_2D& watched_nodes,
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& negative_depth_nodes,
    const std::function<void()>& record_step_convergence,
    const std::function<void()>& accumulate_node_time_integral_2d_fv);

}  // namespace nolt
