#pragma once
// A simulation described in memory instead of in a simulation directory: paths, numerical
// settings, initial and boundary conditions, infiltration data and the skeleton, filled by a
// caller (a launcher, a host program). The description owns the model it describes; the
// model keeps references into it (the injection series, the shared zone set), so the
// description outlives every use of its model. Texts hold their content without trailing
// blanks.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class MESH_GEN;
class ZONES;
class GEOMETRY_INFILTRATION_ZONE;
class DYNAMIC_LIST_OF_GROUP;

class SIMULATION_DESCRIPTION {
 public:
  SIMULATION_DESCRIPTION();
  SIMULATION_DESCRIPTION(const SIMULATION_DESCRIPTION&) = delete;
  SIMULATION_DESCRIPTION& operator=(const SIMULATION_DESCRIPTION&) = delete;
  virtual ~SIMULATION_DESCRIPTION();

  // The description's own set-up and preparation, run by the operations that attach a
  // skeleton or start a run; a caller's derived description fills them, the base does
  // nothing. The preparation receives the two optional arguments of a start (the steady-state
  // settings and the iteration count) as it was given them.
  virtual void set_up_description() {}
  virtual void prepare_description(DYNAMIC_LIST_OF_GROUP* first = nullptr,
                                   int32_t* second = nullptr) {
    (void)first;
    (void)second;
  }

  // ---- fields, in record order ----
  std::string input_directory;
  std::string output_directory;
  std::string generic_name;
  std::string output_name;
  int32_t model_kind = 0;       // 1 pure-water network, 2 wet-and-dry network; 3 to 6 2D
  int32_t model_type_code = 0;  // copied into the model's kind code before its set-up
  // Cells of the infiltration zones when the zone files are absent, and their count.
  std::unique_ptr<GEOMETRY_INFILTRATION_ZONE> zone_geometry;
  int32_t infiltration_zone_count = 0;
  int32_t skeleton_option = 0;  // handed with the axis vertices to the skeleton set-up
  // Boundary kinds (1 depth, 2 level, 3 or 31 discharge, 4 Froude, 5 free, 8 regulated,
  // 11 and 21 series of depth and level, 99 impervious, 127 mobile dam); injection kind 0:
  // no injection node.
  int8_t upstream_kind = 0;
  int8_t downstream_kind = 0;
  int8_t injection_kind = 0;
  double upstream_value = 0.0;
  double downstream_value = 0.0;
  double injection_value = 0.0;
  std::unique_ptr<TABULAR_VALUES> upstream_table;    // series of kinds 11 and 21
  std::unique_ptr<TABULAR_VALUES> downstream_table;  // series of kinds 11 and 21
  std::unique_ptr<TABULAR_VALUES> zone_hydrogram;    // discharge series of zone 1
  std::unique_ptr<TABULAR_VALUES> injection_series;  // time series of the injected value
  // Topography grids searched for the zones of influence; allocated or not.
  Array1<std::string> topography_files;
  bool topography_files_allocated = false;
  int32_t topography_file_count = 0;
  float topography_null_value = 0.0f;
  int32_t friction_law = 0;
  double roughness = 0.0;
  double max_time = 0.0;
  double time_step = 0.0;
  int32_t max_iterations = 0;
  double max_froude = 0.0;
  int32_t steady_state_switch = 0;  // 1: the loop stops below the threshold
  double steady_state_threshold = 0.0;
  int32_t change_rate_unknown = 0;
  int32_t rk_stage_count = 0;
  Array1<double> rk_weights;  // at least rk_stage_count entries
  double courant_number = 0.0;
  int32_t write_results = 0;  // a logical
  int32_t count_work = 0;     // a logical
  double write_frequency = 0.0;
  int32_t write_type = 0;
  // Watched borders (zone, vector, vertex position) and nodes (the same and a code).
  int32_t watched_border_count = 0;
  Array1<int32_t> watched_border_zones, watched_border_vectors, watched_border_positions;
  int32_t watched_node_count = 0;
  Array1<int32_t> watched_node_zones, watched_node_vectors, watched_node_positions;
  Array1<int8_t> watched_node_codes;
  // A variable infiltration zone over every node, with its law and coefficients (the array
  // keeps its own lower bound).
  bool variable_zone = false;
  int8_t variable_zone_law = 0;
  Array1<double> variable_zone_coefficients;
  std::unique_ptr<MESH_GEN> model;  // the model described, owned
  ZONES* zone_set = nullptr;        // a ready skeleton geometry; not owned
  int32_t initial_state_mode = 0;
  double initial_discharge = 0.0;
  // A skeleton given as one polyline.
  Array1<VERTEX> axis_vertices;
  int32_t axis_vertex_count = 0;
  bool reverse_bed_sign = false;
  // Section relations: one per node, or one shared by all when fewer than two.
  Array1<TABULAR_VALUES> section_relations;
  int8_t section_kind = 0;
  double section_width = 0.0;  // width (kind 1) or diameter (kind 4)
  // Reach number, element of that reach, position along the chain from that element.
  std::array<int32_t, 3> injection_location{};
  int64_t zone_set_companion = 0;  // copied with the shared zone set
};

// Releases the description's allocated members and finalises and frees its model; the zone
// set is not followed.
void release_simulation_description(SIMULATION_DESCRIPTION& description);

}  // namespace nolt
