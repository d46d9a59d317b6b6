#pragma once
// A control section and a zone of nodes of a 2D block: growable lists of the block's borders or
// cells that carry a history of (time, value) records and two settings of the controller that
// reads them (a duration and one twentieth of it). A section sums the signed discharges of its
// computed borders, a zone the selected quantity of its cells at the start of the step; both
// push the value with a time onto their history (src/fv2d/structures/section_records.cpp).

#include <cstdint>

#include "core/containers/lists.hpp"
#include "core/containers/stack_and_heap.hpp"
#include "mesh/lists/mesh_lists.hpp"

namespace nolt {

// A chain of signed borders whose normal discharge is recorded.
class INTEGRATED_BORDER_NORMAL_DISCHARGE : public DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT {
 public:
  // Empties the border list (count 0, its storage kept, one empty place when it had none) and
  // the sign list; both then grow 50 at a time.
  virtual void init_integrated_border_discharge();
  // Appends the border and its sign across the section.
  virtual void add_border_to_integrated_discharge(BORDER_FV_2D& border, int32_t sign);
  // The mean over the listed borders (computed or not) of compute_integrated_discharge, 0 for
  // an empty section; pushed at time t.
  virtual void record_integrated_discharge(double t);
  // compute_integrated_discharge_alt pushed at time t.
  virtual void record_integrated_discharge_alt(double t);
  // The signed sum of the normal unit discharges of the computed borders (position > 0).
  virtual double compute_integrated_discharge() const;
  // The signed sum of their discharges (unit discharge times length), m3/s.
  virtual double compute_integrated_discharge_alt() const;
  // A fresh unbounded history (0 at time 0) and the two settings.
  virtual void configure_integrated_border_discharge(double first, double second);

  DYNAMIC_LIST_OF_INTEGER factors;  // one sign per border
  STACK history;
  double setting_a = 0.0;
  double setting_b = 0.0;
};

// A zone of cells whose mean quantity is recorded: a node unknown at its current level, or -1
// for the free-surface level (bed plus depth).
class INTEGRATED_NODE_VALUES : public DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT {
 public:
  // The mean of the quantity over the listed cells (0 for an empty zone), pushed at time t.
  virtual void integrate_node_values(double t);
  // Its sum, pushed at time t.
  virtual void integrate_node_values_sum(double t);
  // The quantity, a fresh unbounded history (0 at time 0) and the two settings.
  virtual void configure_integrated_node_values(int32_t selected, double first, double second);
  // The sum itself.
  double sum_node_values() const;

  int32_t quantity = 0;
  STACK history;
  double setting_a = 0.0;
  double setting_b = 0.0;
};

}  // namespace nolt
