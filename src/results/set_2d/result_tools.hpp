#pragma once
// Tools on stored 2D results: the comparison of two results one step and one unknown at a
// time, and raw dumps of a fixed window of every block and step.

#include <cstdint>
#include <optional>
#include <string_view>

#include "results/set_2d/nolt_results.hpp"

namespace nolt {

// Compares stored step `step` of the two results of the pair on block 1, for the unknown of
// `read_code` or, without it, of `extension` (".rh" 1, ".ruh" 2, ".rvh" 3, ".rte" 9, ".rtk" 10,
// any other text 0). True when both steps have the same time and equal values in every cell.
// Otherwise false, and when some cell differs the difference (first minus second) is written
// beside the first result as first_name + "comp_" (or "comp_dbl_" for a set of doubles) + step
// + extension. Without code and extension, or when the first blocks of the two results differ
// in cell counts, a message is written and the answer is false: nothing is read or written.
bool compare_results_comparison(NOLT_RESULTS_PAIR& pair, int32_t step,
                                std::optional<int32_t> read_code = std::nullopt,
                                std::optional<std::string_view> extension = std::nullopt);

// Cells of the dump window along x and y, from cell 10 of each.
inline constexpr int32_t dump_window_first = 10;
inline constexpr int32_t dump_window_nx = 640;
inline constexpr int32_t dump_window_ny = 480;

// Writes, for every stored step from first_step to last_step (clamped to 1 .. the stored
// count and given back) and every block, the depth and both unit discharges of the window
// as raw binary32 files base_name + "_bloc_" b + "_TS_" t + "_H", "_QX", "_QY". Cells of the
// window outside the block are written as 0, so every file holds 1228800 bytes.
void dump_result_steps(std::string_view base_name, int32_t& first_step, int32_t& last_step);

}  // namespace nolt
