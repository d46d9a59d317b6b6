#pragma once
// The pre-processing that derives a one-reach river network from two-dimensional results: a
// distance map along the river from a start line (fast marching over the active cells of a
// topography grid), cut into distance classes; consecutive classes merged into the network's
// nodes ("simul.vecz"); and, per node, a tabulated section relation (depth, wetted area and
// surface width per unit length) measured on the water depths of finished 2D simulations of
// the same reach ("simul.gtv", "simul.ptv" and one table file per node).
//
// The steps are reached through the object's own operations, so that a derived pre-processing
// may replace one. Call read_emplacement_ini_1d, initialise_preprocessing_1d, then
// run_preprocessing_1d.

#include <cstdint>
#include <string>
#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "core/log/log_file.hpp"
#include "core/tables/tabular_values.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class PREPROCESSING_1D {
 public:
  PREPROCESSING_1D();
  PREPROCESSING_1D(const PREPROCESSING_1D&) = delete;
  PREPROCESSING_1D& operator=(const PREPROCESSING_1D&) = delete;
  virtual ~PREPROCESSING_1D();

  // ---- operations, in table order ----
  // The working directory joined with the file of the code: 1 "distances.bin", 2 "topo.bin",
  // 3 "mylog_prepro1DFV", 4 "list_simul2D.txt", 5 "infos.txt", 6 "fmm_start.vec", 7 "simul"
  // (the generic name of the outputs); `otherwise` for another code.
  virtual std::string get_preprocessing_file_name(int32_t code, std::string_view otherwise = {});
  // The distance map from the start line (the first vector of "fmm_start.vec") over the cells
  // of positive topography, written as "distances.bin": -0.001 on the seeds, 0 off the domain,
  // -99999 where the front does not arrive.
  virtual void compute_zones_of_influence_fmm();
  // The distance classes: patches of the map's non-zero cells by classes of width
  // node_spacing / classes_per_node.
  virtual void build_distance_classes_1d(int32_t& classes_per_node);
  // The nodes (mean centroid and mean lowest bed of their classes) and the borders (every
  // node_spacing along the reach), written as the zone "Geometry" of "simul.vecz".
  virtual void build_network_geometry_vecz();
  // The section table of every node from the 2D simulations, written with its list and
  // position files; the widths of the last three rows are multiplied by width_factor.
  virtual void build_tabulated_sections_1d(double& width_factor);

  // ---- entry operations ----
  // The working directory: the first item of "emplacement.ini" in the current directory.
  void read_emplacement_ini_1d();
  // The log, the topography and its mask of non-zero cells, "infos.txt" and the list of the 2D
  // simulations.
  void initialise_preprocessing_1d();
  // The distance map (read back when "distances.bin" exists), the classes, the geometry and
  // the section tables; then the log is closed.
  void run_preprocessing_1d(double& width_factor);

  // ---- fields, in declaration order ----
  std::string working_directory;
  Array1<std::string> simulation_names;
  int32_t simulation_count = 0;
  Array1<TABULAR_VALUES> section_tables;
  NOLT_REAL_2D distance_map;
  NOLT_REAL_2D active_cells;
  NOLT_REAL_2D topography;
  ZONES geometry_zones;
  // Held by this object (one hold each) and referred to by the zone "Geometry".
  VECTOR* nodes_vector = nullptr;
  VECTOR* borders_vector = nullptr;
  LOG_FILE preprocessing_log;
  double node_spacing = 0.0;
  int32_t node_count = 0;
  int32_t classes_per_node = 0;
  double third_value = 0.0;
  double fourth_value = 0.0;

 protected:
  // A stop of the pre-processing, written into its log.
  [[noreturn]] void stop_preprocessing(std::string_view message);
  // The entry of the log, with the date, echoed.
  void announce(std::string_view message);
  // The classes of node i (1-based class numbers, those beyond the class count excepted).
  int32_t first_class_of_node(int32_t i) const { return (i - 1) * classes_per_node + 1; }
  int32_t last_class_of_node(int32_t i, int32_t class_count) const;
};

// Per distance class of the map (its patch list), the lowest topography value among the class
// cells that the topography's mask selects; 1e300 for a class without one.
Array2<double> lowest_bed_per_distance_class(NOLT_REAL_2D& distance_map, NOLT_REAL_2D& topography);

}  // namespace nolt
