#pragma once
// The lists of a 1D network: nodes and borders held by reference, never owned. The counted
// lists keep in every element its own position so that an entry is moved or exchanged in
// constant time; the averaging list accumulates the borders' fluxes over the Runge-Kutta
// stages. Lists are filled and changed on one thread.

#include <cstdint>
#include <optional>

#include "fv1d/records/network_records.hpp"
#include "mesh/lists/mesh_lists.hpp"

namespace nolt {

class DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT : public REFERENCE_LIST_FRAME<NODE_1D_FV> {
 public:
  virtual ~DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT() { free_list_storage_of_nodes_1d_fv(); }
  // count + n; when full, the capacity grows by max(n, step), the entries in use kept.
  virtual void extend_list_of_nodes_1d_fv(int32_t n);
  virtual void append_node_1d_fv(NODE_1D_FV* node);
  // Step as given or 100000, count 0; storage kept when it exists, else one entry.
  virtual void init_list_of_nodes_1d_fv_with_step(std::optional<int32_t> step = std::nullopt);
  // The storage released; count and capacity stay.
  void free_list_storage_of_nodes_1d_fv() { release_frame(); }
};

class DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT : public DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT {
 public:
  // Appends, gives the node its position, marks it computed and wet, and gives it its work
  // arrays.
  virtual void append_counted_node_1d_fv(NODE_1D_FV* node);
  // Exchanges two listed nodes through the positions they keep.
  virtual void swap_listed_nodes_1d_fv(NODE_1D_FV& a, NODE_1D_FV& b);
  // Exchanges the entries i and j, each node told its new position.
  virtual void swap_nodes_in_counted_list_1d_fv(int32_t i, int32_t j);
};

class DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT : public REFERENCE_LIST_FRAME<BORDER_FV_1D> {
 public:
  virtual ~DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT() { release_frame(); }
  virtual void extend_list_of_borders_1d_fv(int32_t n);
  virtual void append_border_1d_fv(BORDER_FV_1D* border);
  // Step as given or 300000, count 0; storage kept when it exists, else one entry.
  virtual void init_list_of_borders_1d_fv(std::optional<int32_t> step = std::nullopt);
};

class DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT
    : public DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT {
 public:
  // Appends, gives the border its position and its work values.
  virtual void append_counted_border_1d_fv(BORDER_FV_1D* border);
  // The border overwrites the last entry and takes its position; the count stays.
  virtual void put_border_at_last_position_1d_fv(BORDER_FV_1D* border);
  // When 1 <= p <= count + 1 and p <= capacity, the border at entry p with position p.
  virtual void set_border_list_position_1d_fv(BORDER_FV_1D* border, int32_t p);
  virtual void swap_listed_borders_1d_fv(BORDER_FV_1D& a, BORDER_FV_1D& b);
  virtual void swap_borders_in_counted_list_1d_fv(int32_t i, int32_t j);
};

class DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST : public DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT {
 public:
  // Appends and marks the border as tested.
  virtual void append_border_1d_fv_test(BORDER_FV_1D* border);
};

class DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV : public DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT {
 public:
  // Registers a border that has no averaging position yet, with the mode; a registered border
  // keeps its entry and its mode.
  virtual void append_border_to_average_list_1d(BORDER_FV_1D* border, int32_t mode);
  // 4. The accumulators of every listed border with states set to 0 by its mode: 1 the value
  // sums, 2 the flux sums, 3 both, 4 and 5 the first flux integral (made when absent).
  virtual void allocate_border_averages_1d();
  // 5. The same for modes 1 to 3; the integrals of modes 4 and 5 are left as they are.
  virtual void reset_border_averages_1d();
  // The time loop's start: the accumulators of every listed border in a counted list, the
  // integrals of modes 4 and 5 included.
  void reset_counted_border_averages_1d();
  // Adds w times the stage contribution of every listed border in a counted list.
  virtual void accumulate_border_averages_1d(double w);
  // b takes a's entry and a's averaging mode; a keeps its own position.
  virtual void replace_border_in_average_list_1d(BORDER_FV_1D& a, BORDER_FV_1D& b);
  void get_average_border_value_1d(BORDER_FV_1D& a, BORDER_FV_1D& b) {
    replace_border_in_average_list_1d(a, b);
  }
};

// The network's initialisers: the default steps whatever step is given.
void init_list_of_nodes_1d_fv(DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& list,
                              std::optional<int32_t> step = std::nullopt);
void init_list_of_borders_1d_fv_default_step(DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT& list,
                                             std::optional<int32_t> step = std::nullopt);

}  // namespace nolt
