#pragma once
// A 2D simulation described in memory by a host instead of by a simulation folder: paths,
// settings, the computed area (a mask array, a polygon zone or a polygon set), the topography,
// the friction, the initial state, the boundary borders, the cells with an imposed value and
// the watched cells. The record owns the block it describes and only refers to the arrays,
// polygons and series it names. The block copies what it takes of them, but for the mask
// polygons, which stay its cut-cell polygons: a host keeps those alive as long as the block.
// Each marked cell keeps its own copy of the imposed series. Nothing in the toolkit fills the
// record: hosts do.
//
// The block's initialisation from it is BLOCKS_2D_FV_PW::initialise_simulation_2d_fv (one
// binding for every block type); run_block_simulation (fv2d/run/block_type_run.hpp) creates
// the block of the record's type code, initialises and computes it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tables/tabular_values.hpp"
#include "fv2d/conditions/boundary_border_sets.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

class BLOCKS_2D_FV_PW;
class NOLT_ARRAY;
class NOLT_DOUBLE_2D;
class NOLT_REAL_2D;
class ZONE;
class ZONES;

// The geometry of a description's infiltration zones with the three settings the
// initialisation reads of it.
class SETUP_INFILTRATION_GEOMETRY : public GEOMETRY_INFILTRATION_ZONE {
 public:
  int32_t infiltration_zone_count = 0;
  int32_t zone_evaluation_type = 0;
  double zone_window_offset = 0.0;
};

class SIMULATION_SETUP_2D_FV {
 public:
  SIMULATION_SETUP_2D_FV();
  SIMULATION_SETUP_2D_FV(const SIMULATION_SETUP_2D_FV&) = delete;
  SIMULATION_SETUP_2D_FV& operator=(const SIMULATION_SETUP_2D_FV&) = delete;
  // Releases the block through its release operation.
  ~SIMULATION_SETUP_2D_FV();

  // ---- fields, in record order. Arrays lie on the block's grid and are read at the cell of
  // each node; a null reference is an absent array. ----
  std::string input_directory;
  std::string output_directory;  // made when missing
  std::string generic_name;
  std::string output_generic_name;
  int32_t block_type_code = 0;  // 3 pure water, 4 wetting and drying, 5 residence time, 6 transport
  int32_t model_code = 0;       // given to the block before its initialisation
  SETUP_INFILTRATION_GEOMETRY infiltration_geometry;
  int32_t initial_state_mode = 0;  // 1: the uniform initial values; otherwise the arrays
  int8_t imposed_condition_type = 0;  // the "type of strong bc" of every marked cell
  double imposed_value = 0.0;
  TABULAR_VALUES zone_discharges;  // time, then the discharge of zone i in column i + 1
  const TABULAR_VALUES* imposed_series = nullptr;  // series of every marked cell, when given
  int32_t friction_law = 0;
  double uniform_roughness = 0.0;
  double uniform_fourth_coefficient = 0.0;  // model codes 4 and 5 without array
  double maximum_time = 0.0;
  double time_step = 0.0;
  int32_t variable_time_step = 0;  // odd: variable
  int32_t maximum_iterations = 0;
  double maximum_froude = 0.0;
  int32_t convergence_mode = 0;  // 2: watched cells from convergence_zone
  int8_t reconstruction = 0;
  int8_t limiter = 0;
  double limiter_tolerance = 0.0;
  int8_t turbulence_model = 0;
  int8_t choice_method = 0;
  int32_t runge_kutta_stages = 0;  // at most 3
  std::array<double, 3> runge_kutta_coefficients{};
  double courant_number = 0.0;
  double write_frequency = 0.0;
  int32_t write_type = 0;
  int32_t precision = 0;
  int32_t update_every = 0;
  std::unique_ptr<BLOCKS_2D_FV_PW> simulated_block;
  bool double_precision_inputs = false;  // the topography and initial arrays in double
  const NOLT_ARRAY* mask_array = nullptr;  // first source of the computed area
  const NOLT_REAL_2D* topography_real = nullptr;  // also the grid of the polygon sources
  const NOLT_DOUBLE_2D* topography_double = nullptr;
  ZONE* mask_zone = nullptr;       // second source: the cells inside its polygons
  ZONES* mask_polygons = nullptr;  // third source: its first polygon; the cut-cell polygons
  bool roughness_array_given = false;
  bool fourth_coefficient_array_given = false;
  double initial_depth = 0.0;
  double initial_qx = 0.0;
  double initial_qy = 0.0;
  double initial_k = 0.0;
  double initial_epsilon = 0.0;
  const NOLT_REAL_2D* initial_depth_real = nullptr;
  const NOLT_REAL_2D* initial_qx_real = nullptr;
  const NOLT_REAL_2D* initial_qy_real = nullptr;
  const NOLT_DOUBLE_2D* initial_depth_double = nullptr;
  const NOLT_DOUBLE_2D* initial_qx_double = nullptr;
  const NOLT_DOUBLE_2D* initial_qy_double = nullptr;
  const NOLT_REAL_2D* initial_k_real = nullptr;
  const NOLT_REAL_2D* initial_epsilon_real = nullptr;
  const NOLT_REAL_2D* fifth_unknown_real = nullptr;  // model codes 4 and 5
  const NOLT_REAL_2D* roughness_real = nullptr;
  const NOLT_REAL_2D* fourth_coefficient_real = nullptr;  // model codes 4 and 5
  const NOLT_REAL_2D* second_coefficient_real = nullptr;  // model code 6, may be absent
  const NOLT_REAL_2D* source_real = nullptr;              // model code 5
  GEOMETRY_BORDERS geometry_borders;  // boundary borders under polylines
  INDEX_BORDERS index_borders;        // boundary borders by cell and side
  // Condition of border i of either border set.
  std::vector<int8_t> border_condition_types;
  std::vector<double> border_condition_values;
  const NOLT_REAL_2D* imposed_marker_real = nullptr;  // cells not 0 take the imposed value
  int32_t cutcell_node_option = 0;
  int32_t cutcell_border_option = 0;
  double minimum_porosity = 0.0;
  int32_t cell_merging = 0;
  bool limit_conveyance_porosity = false;
  double impervious_treatment = 0.0;
  bool age_computation = false;
  bool divergence_correction = true;
  ZONE* convergence_zone = nullptr;
  std::vector<double> convergence_thresholds;       // one per polygon
  std::vector<int32_t> convergence_variable_codes;  // one per polygon
  int32_t convergence_option = 0;
  int8_t turbulence_index = 0;
  double turbulence_parameter = 0.0;
  double turbulence_viscosity_max = 0.0;
  bool turbulence_init_ke = false;
};

}  // namespace nolt
