#pragma once
// Variable infiltration zones of a 2D block: groups of cells whose exchange with the ground
// follows a law of the local depth or water level. A zone writes its rate into source entry 4
// of each of its cells (m/s of depth, positive adds water), which the continuity rate adds to
// its other sources, and keeps the volume it exchanged during each step in its record.
//
// The ".varinfil" file: the zone count, then per zone its law code and the line of its
// parameters (3 for law 1, 1 for laws 3 and 4; another law's line is passed over). A cell
// belongs to zone k when its coefficient 3 (from ".varinf"), truncated, is k.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/stack_and_heap.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class NODE_2D_PURE_WATER;

class VARIABLE_INFILTRATION_ZONE {
 public:
  virtual ~VARIABLE_INFILTRATION_ZONE() = default;

  // 0. Source 4 of every cell of the zone from its law:
  //   1: (h + zb - p1) p3 + p2, the depth and bed of the latest stage;
  //   3: -p1 h / dt with the depth at the start of the step (0 before the first step);
  //   4: the curve number p1: the depth standing for the rain P, the retention
  //      S = 25.4 (1/CN - 0.01) m, the runoff Q = (P - 0.2 S)^2 / (P + 0.8 S) above 0.2 S and 0
  //      below; the retained depth P - Q (between 0 and P) spread over a day of 86400 s.
  // Any other law leaves the sources as they are.
  virtual void compute_variable_infiltration();
  // 1. The stage's exchanged volume, source 4 dt w dx dy summed over the cells (w the stage's
  // weight), added into the record stamped with the end of the step.
  virtual void record_variable_infiltration();
  // 2. The record as a text file: the record count, the first time with 0, then each later
  // record's time with the discharge into the ground over its span (m3/s, positive for
  // infiltration). The file is written whole.
  virtual void write_variable_infiltration(std::string_view file_name) const;

  BLOCK_CONTEXT* block = nullptr;
  int32_t zone_number = 0;
  int8_t law = 0;
  Array1<double> parameters;  // 3 for law 1, 1 for laws 3 and 4, none otherwise
  int32_t node_count = 0;
  Array1<NODE_2D_PURE_WATER*> nodes;
  double area = 0.0;            // node_count dx dy
  STACK record;                 // exchanged volumes (m3) by step end time; unbounded
  double remaining_time = 0.0;  // the block's maximum time less its time at reading
};

// The retained depth of the curve-number law over one day: P - Q, between 0 and P, for the
// depth P and the curve number cn; 0 for a dry cell or a retention of 0.
double curve_number_retained_depth(double depth, double cn);

// Writes the volumes of an exchange record as rates over their spans (the zone record layout
// of write_variable_infiltration): the count, the first time with 0, then each later time
// with -volume / span.
void write_exchange_rate_record(const STACK& record, std::string_view file_name);

// read_variable_infiltration's work: the ".varinfil" zones of the block and their cells, the
// zones replacing any the block held. A malformed file, a fraction (law 3) outside 0 to 1 or a
// curve number (law 4) not above 0 or above 100 stops naming it and the record; a cell
// whose zone number exceeds the count, or is no number, stops naming the grid and the cell.
void read_variable_infiltration_zones(BLOCK_CONTEXT& block);

}  // namespace nolt
