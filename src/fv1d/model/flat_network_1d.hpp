#pragma once
// The flat arrays of a river network: the values that the pure-water step reads and writes,
// over all nodes (unknowns at their three levels, rates, sources, roughness, section values,
// top widths) and over all borders (state and section records, flux components, top width,
// momentum area, flow direction), indexed by the element's number less one, with the links of
// the computed elements as 32-bit numbers. The entries of one element that the step reads
// together sit side by side (a node's unknowns, rates, sources, coefficients and section
// values; a border's state values, section values and flux components), so that each loop
// reads a few streams. The node and border arrays are placed in these runs (PlacedArray1), so
// their operations read and write the same values as the step's loops over the runs; the
// runs are made once for a meshed network and the index lists rebuilt whenever the computed
// lists change.

#include <cstdint>
#include <vector>

#include "fv1d/records/network_records.hpp"

namespace nolt {

class NETWORK_1D_FV_PW;

class FLAT_NETWORK_1D {
 public:
  // The runs made (or kept) for the network's nodes and borders and the index lists of its
  // computed lists; true when the pure-water step can run its loops on them: constant
  // reconstruction, every computed node a rectangular pure-water node in the runs whose two
  // borders are in the runs too. The plain pure-water borders between two such nodes are
  // computed by the loops, the others by their own operations.
  bool build_flat_arrays_1d(NETWORK_1D_FV_PW& network);
  // The computed lists hold what they held at the last build.
  bool lists_unchanged_1d(const NETWORK_1D_FV_PW& network) const;
  // One stage of the pure-water step inside a parallel region: border states, junctions,
  // border flux components, nodes, each loop ending at its barrier. With `close_step` each
  // node also closes the step as close_pure_water_step_1d does, once its stage sums are made.
  void run_pure_water_stage_1d(NETWORK_1D_FV_PW& network, int8_t border_code, int8_t node_code,
                               int8_t friction_code, bool preparation, bool close_step);
  // The step's close: every computed node's stage sums made its new state.
  void close_pure_water_step_1d(NETWORK_1D_FV_PW& network);
  // The node codes the loops compute (the others run through the node objects).
  static bool node_codes_supported_1d(int8_t node_code, int8_t friction_code);

  bool usable = false;

  // ---- runs by element number - 1 ----
  int32_t node_slots = 0;
  int32_t border_slots = 0;
  std::vector<UNKNOWN_1D> unknowns;  // unknown k of node i at (i - 1) unknown_count + k - 1
  std::vector<double> rates, source_terms, data_values, sections;  // alike, by their counts
  std::vector<STATE_1D> states, section_states;  // record k of border b at (k - 1) border_slots + b - 1
  // The values of those records, value k of border b at (b - 1) state_count + k - 1 (and
  // section_state_count), and flux component k at (b - 1) flux_count + k - 1.
  std::vector<double> state_values, section_values;
  std::vector<double> work_values;
  int32_t unknown_count = 0, rate_count = 0, source_count = 0, coefficient_count = 0, section_count = 0;
  int32_t state_count = 0, section_state_count = 0, flux_count = 0;
  // A node's length and the slots of its two borders, read together by the node loop.
  struct NODE_LINKS_1D {
    double length = 0.0;
    int32_t left = -1;
    int32_t right = -1;
  };
  std::vector<NODE_LINKS_1D> node_links;
  std::vector<double> node_top_width;
  std::vector<int32_t> border_left, border_right;  // node slots of a plain border's two nodes
  std::vector<double> border_top_width, border_momentum_area;
  std::vector<int8_t> border_direction;

  // ---- the computed lists at the last build ----
  std::vector<NODE_1D_FV*> listed_nodes;
  std::vector<BORDER_FV_1D*> listed_borders;
  std::vector<int32_t> listed_node_slots;    // slot of computed node i (i - 1)
  std::vector<int32_t> listed_border_slots;  // slot of computed border b, -1 for one not placed
  std::vector<uint8_t> listed_border_plain;  // 1: the loops compute it; 0: its own operations
  // The lists hold the elements in the order of their numbers (slot i - 1 at position i).
  bool nodes_in_order = false;
  bool borders_in_order = false;

 private:
  bool place_network_arrays_1d(NETWORK_1D_FV_PW& network);
};

}  // namespace nolt
