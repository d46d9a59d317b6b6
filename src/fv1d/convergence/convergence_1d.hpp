#pragma once
// The watched nodes and borders of a river network: each item is designated by its place on
// the skeleton (zone, vector, vertex position along the vector), keeps a history of (time,
// value) records, and the histories are written at the end of a run as a text table, one line
// per recording time. A node watches its water level (code 1; any other code gives 0), a border
// the discharge the network accumulates for it over the current step.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/stack_and_heap.hpp"
#include "fv1d/records/network_records.hpp"

namespace nolt {

class MESH_1D_FV;
class ListRecordFile;
class SEGMENT_PTR;

class CONVERGENCE_NODES_1D {
 public:
  virtual ~CONVERGENCE_NODES_1D() = default;
  // 0. The file's count, then zone, vector, position and code per node; replaces the content.
  virtual void read_convergence_nodes_1d(std::string_view file_name, MESH_1D_FV& network);
  // 1. The same from the caller's arrays (entry i of each describes node i).
  virtual void set_convergence_nodes_1d(int32_t count, std::span<const int32_t> zones,
                                        std::span<const int32_t> vectors,
                                        std::span<const int32_t> positions,
                                        std::span<const int8_t> codes, MESH_1D_FV& network);
  // 2. The histories as a history file (requires a count of 1 or more).
  virtual void write_convergence_nodes_1d(std::string_view file_name);
  // 3. Every node's watched value pushed with the time onto its history.
  virtual void record_convergence_node_values_1d(double time);
  // 4. The watched value of node i: its water level for code 1, else 0.
  virtual double get_convergence_node_value_1d(int32_t i);
  // 5. Every history emptied; the nodes and codes stay.
  virtual void free_convergence_nodes_1d();
  // Every history back to its single record (0 at the run's start time), its span kept, for a
  // run that starts anew; the nodes and codes stay.
  void restart_convergence_histories_1d(double start_time = 0.0);

  int32_t node_count = 0;
  Array1<NODE_1D_FV*> nodes;
  Array1<int8_t> variable_codes;
  Array1<STACK> histories;

 private:
  void start(int32_t count, MESH_1D_FV& network);
};

class CONVERGENCE_BORDERS_1D {
 public:
  virtual ~CONVERGENCE_BORDERS_1D() = default;
  // 0. The file's count, then zone, vector and position per border; replaces the content.
  // Every watched border joins the network's averaged borders (mode 3).
  virtual void read_convergence_borders_1d(std::string_view file_name, MESH_1D_FV& network);
  // 1. The same from the caller's arrays.
  virtual void set_convergence_borders_1d(int32_t count, std::span<const int32_t> zones,
                                          std::span<const int32_t> vectors,
                                          std::span<const int32_t> positions,
                                          MESH_1D_FV& network);
  // 2. The histories as a history file (requires a count of 1 or more).
  virtual void write_convergence_borders_1d(std::string_view file_name);
  // 3. Every border's watched value pushed with the time onto its history.
  virtual void record_convergence_border_values_1d(double time);
  // 4. The discharge that border i accumulated over the current step.
  virtual double get_convergence_border_value_1d(int32_t i);
  // 5. Every history emptied; the borders stay.
  virtual void free_convergence_borders_1d();
  // Every history back to its single record (0 at the run's start time), its span kept, for a
  // run that starts anew; the borders stay.
  void restart_convergence_histories_1d(double start_time = 0.0);

  int32_t border_count = 0;
  Array1<BORDER_FV_1D*> borders;
  Array1<STACK> histories;

 private:
  void start(int32_t count, MESH_1D_FV& network);
  void locate(int32_t i, int32_t zone, int32_t vector, int32_t position, MESH_1D_FV& network,
              std::string_view where);
};

// The skeleton record at vertex `position` of vector `vector` of zone `zone`; an address
// outside the skeleton stops, naming `where` (the file and record, or the array entry).
SEGMENT_PTR& watched_skeleton_record_1d(MESH_1D_FV& network, int32_t zone, int32_t vector,
                                        int32_t position, std::string_view where);

}  // namespace nolt
