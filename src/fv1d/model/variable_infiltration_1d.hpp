#pragma once
// A variable infiltration zone of a river network: nodes that gain or lose water laterally at
// a rate set by their own flow state, by one of four laws (1 quadratic in the water level,
// 2 free overflow above a crest, 3 drainage of the stored depth, 4 curve-number infiltration).
// The zone writes entry 3 of each node's lateral sources (per unit length, negative for a
// loss), keeps the volume it exchanged step after step and writes it as a hydrograph.
#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/stack_and_heap.hpp"

namespace nolt {

class MESH_1D_FV;
class NODE_1D_FV;

class VARIABLE_INFILTRATION_ZONE_1D {
 public:
  // Entry 3 of every node's lateral sources by the zone's law; a law other than 1 to 4 or no
  // node changes nothing.
  virtual void compute_variable_infiltration_1d();
  // The volume each node exchanged in the current Runge-Kutta stage (q dt w L) added to the
  // record's entry of time t + dt.
  virtual void record_zone_volume_1d();
  // The record as a text hydrograph: the count, then "t 0" and, for every later entry, the
  // mean rate of loss -V / (t - t_previous) over its interval.
  virtual void write_variable_zone_hydrograph_1d(std::string_view file_name);
  virtual ~VARIABLE_INFILTRATION_ZONE_1D() = default;

  // An empty volume record that only grows, its first entry (time 0, volume 0).
  void init_zone_volumes_1d();

  MESH_1D_FV* network = nullptr;  // time step, current time, stage index and weights
  int32_t node_count = 0;
  Array1<NODE_1D_FV*> nodes;
  STACK volumes;
  int8_t law = 0;
  Array1<double> coefficients;  // c1, c2, c3 as the law needs
};

}  // namespace nolt
