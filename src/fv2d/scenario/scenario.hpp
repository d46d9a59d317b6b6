#pragma once
// The scenario of one 2D or 1D finite-volume run: where the simulation lives, its grid header,
// time, result, scheme, friction, cut-cell, initial-condition and turbulence settings, the
// reference to a previous simulation to restart from, and the two parameter sets of its
// scenario file ("<directory>/<generic name>.scen"; defaults in ".scen.default").
//
// The record's own operations, in table order: the preparation (slot 0) and the completion
// (slot 6 in Nolt_tools, 5 in the other libraries) do nothing here; the restart (slot 2) takes
// the initial state and the boundary conditions of a simulation stored in the previous layout
// (results/previous), or the last stored state of a result set of this system; the vector conditions (slot 7) are read from a ".cl" file whose first
// line holds "$vec$".

#include <cstdint>
#include <memory>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/grid/grid_header.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/vertex/vertex.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class SCENARIO_FV {
 public:
  SCENARIO_FV() = default;
  SCENARIO_FV(const SCENARIO_FV&) = delete;
  SCENARIO_FV& operator=(const SCENARIO_FV&) = delete;
  virtual ~SCENARIO_FV() = default;

  std::string directory;
  std::string second_name;  // not used by the scenario files
  std::string generic_name;
  int32_t mesh_type = 0;
  int32_t model_type = 0;
  HEADER_NOLT_GENERIC grid_header;
  int32_t initial_condition_type = 0;  // 1 constant, 2 variable
  int8_t upstream_bc_type = 0;
  int8_t downstream_bc_type = 0;
  bool upstream_bc_unsteady = false;
  bool downstream_bc_unsteady = false;
  double upstream_bc_value = 0.0;
  double downstream_bc_value = 0.0;
  int32_t friction_law = 0;
  double friction_coefficient = 0.0;
  double diffusivity_coefficient = 0.0;
  double maximum_time = 0.0;  // s
  double round_time = 0.0;    // forced time interval
  int32_t maximum_iterations = 0;
  double maximum_froude = 0.0;
  int8_t reconstruction = 0;  // 1 constant, 2 linear
  int8_t limiter = 0;
  double limiter_tolerance = 0.0;
  int8_t turbulence_model = 0;  // 0 none, 4 k-epsilon
  int8_t choice_method = 0;
  int32_t rk_stage_count = 0;
  double rk_coefficients[3] = {0.0, 0.0, 0.0};
  double courant_number = 0.0;
  bool plot_results = false;
  bool write_results = false;
  bool write_counters = false;
  double write_frequency = 0.0;
  int32_t write_type = 0;  // 1 by iterations, 2 by time
  bool variable_infiltration = false;
  DYNAMIC_LIST_OF_GROUP default_parameter_set;
  DYNAMIC_LIST_OF_GROUP read_parameter_set;
  std::unique_ptr<NOLT_REAL_2D> array_2d;
  std::unique_ptr<ZONES> zones_2d;
  bool roughness_from_array = false;
  bool diffusivity_from_array = false;
  double initial_depth = 0.0;
  double initial_qx = 0.0;
  double initial_qy = 0.0;
  double initial_k = 0.0;
  double initial_epsilon = 0.0;
  int32_t entry_count_1d = 0;
  Array1<int32_t> entry_first_1d;
  Array1<int32_t> entry_second_1d;
  Array1<double> entry_values_1d;
  int32_t initial_condition_unknown = 0;
  double initial_discharge = 0.0;
  Array1<VERTEX> axis_vertices;
  int32_t axis_vertex_count = 0;
  int8_t section_type = 0;
  double width = 0.0;
  double influence_length = 0.0;
  int32_t cutcell_node = 0;
  int32_t cutcell_border = 0;
  double minimum_porosity = 0.0;
  int32_t cutcell_merging = 0;  // 1 yes, 0 no
  double minimum_conveyance_porosity = 0.0;
  double street_angle = 0.0;
  bool limit_conveyance_porosity = false;
  // Held as an integer; the hydrology and Dll libraries read and write it as a logical.
  int32_t rain_on_roofs = 0;
  double impervious_treatment = 0.0;
  bool age_computation = false;
  bool wall_friction_external = false;
  bool wall_friction_internal = false;
  bool wall_friction_computed = false;
  int8_t turbulence_index = 0;
  double turbulence_parameter = 0.0;
  double turbulence_viscosity_max = 0.0;
  bool initialise_k_epsilon = false;
  bool restart_from_previous = false;
  std::string previous_directory;
  std::string previous_file_name;
  // What the restart makes (array_2d holding the mask): the initial state on the previous
  // simulation's fine grid, k and epsilon only when it has them.
  std::unique_ptr<NOLT_REAL_2D> topography_array;
  std::unique_ptr<NOLT_REAL_2D> initial_depth_array;
  std::unique_ptr<NOLT_REAL_2D> initial_qx_array;
  std::unique_ptr<NOLT_REAL_2D> initial_qy_array;
  std::unique_ptr<NOLT_REAL_2D> initial_k_array;
  std::unique_ptr<NOLT_REAL_2D> initial_epsilon_array;
  // A restart from a result set stored in double precision keeps its depth, unit discharges,
  // k and epsilon to the last digit as well (null otherwise): the single-precision arrays above
  // would round the state the run goes on from.
  std::unique_ptr<NOLT_DOUBLE_2D> stored_depth_array;
  std::unique_ptr<NOLT_DOUBLE_2D> stored_qx_array;
  std::unique_ptr<NOLT_DOUBLE_2D> stored_qy_array;
  std::unique_ptr<NOLT_DOUBLE_2D> stored_k_array;
  std::unique_ptr<NOLT_DOUBLE_2D> stored_epsilon_array;
  // The previous simulation's boundary conditions, one entry a condition kept: the border's
  // cell position as the previous layout gives it, the border orientation (1 or 2), the
  // condition code (1 depth, 3 unit discharge, 4; 0 for a kind without code) and the value.
  int32_t bc_count = 0;
  Array1<int32_t> bc_i;
  Array1<int32_t> bc_j;
  Array1<int8_t> bc_direction;
  Array1<int8_t> bc_code;
  Array1<double> bc_value;
  // The conditions on vectors: the zone set of the vector file, two integers, a code and a
  // value a condition, and the count of conditions (kept only when it matches the vectors).
  std::unique_ptr<ZONES> vector_bc_zones;
  Array2<int32_t> vector_bc_indices;  // condition, then its two integers
  Array1<int8_t> vector_bc_code;
  Array1<double> vector_bc_value;
  int32_t vector_bc_count = 0;
  // Fields the default writers set without writing them; the models that consume the
  // scenario give them their roles.
  int8_t spare_integer1 = 0;
  int32_t spare_integers[3] = {0, 0, 0};
  int32_t spare_flags[2] = {0, 0};
  int32_t spare_1d_count = 0;
  int8_t spare_1d_integer1 = 0;
  int32_t spare_1d_integers[5] = {0, 0, 0, 0, 0};
  double spare_1d_real = 0.0;
  double spare_1d_tolerance = 0.0;
  int32_t spare_1d_order = 0;

  // Slot 0: called first by the readers. Does nothing here.
  virtual void prepare_scenario() {}
  // Slot 2: the restart from the previous simulation named by the directory and file name
  // (both given: their cleaned copies replace the scenario's). Of the older layout (a file of
  // that name): mask, topography, depth and unit discharges (k and epsilon when ".kbinb"
  // exists) on the previous simulation's fine grid and the converted condition table of its
  // ".par". Of a folder run by this system (no such file, a result set "bloc1" in the
  // directory): the depth and unit discharges of the set's last stored step (k and epsilon
  // when stored), its stored bed and the run's mask ("<file name>.nap"), no condition. The
  // initial-condition type becomes 2. A previous simulation that is neither, one of the older
  // layout without ".par", or one whose block map is not of its fine grid's size, stops naming
  // it.
  virtual void read_initial_conditions_from_previous_simulation(
      const std::string* directory_name = nullptr, const std::string* file_name = nullptr);
  // Slot 6 (Nolt_tools) or 5 (the other libraries): called last by the 2D reader. Does
  // nothing here.
  virtual void complete_scenario() {}
  // Slot 7: the conditions on vectors from the open text unit, after its first line: the
  // vector file's name, the condition count n, then n lines of four integers and a real. A
  // count that differs from the number of vectors of the file is told (with a pause) and not
  // kept; a missing line or value stops naming the file, the line and the text.
  virtual void read_vector_boundary_conditions(int32_t unit);
};

// Reads "<directory>/<generic name>.scen" into the scenario (absent keys keep their fields).
// Stops on a Runge-Kutta stage count other than 1 to 3 and on parameters no key took.
void read_scenario_2d_fv(SCENARIO_FV& scenario);
// Resets the scenario to the 2D defaults (a 4 by 4 grid of 1 m cells, its zero array, one
// square polygon) and writes them with their comments to ".scen.default".
void write_default_scenario_2d_fv(SCENARIO_FV& scenario);
// The conditions of "<directory>/<generic name>.cl" when its first line holds "$vec$"
// (read_vector_boundary_conditions); nothing when the file is missing or is not of vectors.
void read_scenario_vector_bc_file(SCENARIO_FV& scenario);
// The 1D twins: no restart, no completion, the unread-key stop does not wait.
void read_scenario_1d_fv(SCENARIO_FV& scenario);
void write_default_scenario_1d_fv(SCENARIO_FV& scenario);

}  // namespace nolt
