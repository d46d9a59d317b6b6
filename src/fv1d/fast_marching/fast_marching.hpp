#pragma once
// Fast-marching grid: a finite-difference grid with one fast-marching node per active cell, its
// node lists by mask code and its narrow band, a binary min-heap on |value 1| in which every node
// keeps its own position (integer 1), so that insertion, removal of the top and restoration
// after a value change take logarithmic time and never search.
//
// One computation: initialise_fast_marching -> create_links -> one seeding ->
// run_fast_marching -> the outputs. A grid can be seeded and marched again any number of times.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/containers/array.hpp"
#include "fv1d/fast_marching/fmm_nodes.hpp"
#include "mesh/grids/fd_grids.hpp"

namespace nolt {

class VECTOR;
class ZONES;

class FAST_MARCHING : public MESH_2D_FD {
 public:
  ~FAST_MARCHING() override;

  // Second initialisation of the shared model operations: a fast-marching grid is not read
  // from model files.
  void initialise_model() override { skip_fast_marching_init(); }
  void skip_fast_marching_init() {}
  void compute_model() override { run_fast_marching(); }

  // 1. Geometry and mask from the array, the lists by code, the band and one node per cell of
  // non-zero code (not yet placed or linked).
  virtual void initialise_fast_marching(const NOLT_ARRAY& array,
                                        std::optional<bool> with_extension = std::nullopt,
                                        std::optional<bool> with_threshold = std::nullopt);
  // 2. Every node's first distance from the recorded crossings.
  virtual void init_fmm_distances_from_crossings();
  // 3. Cells, numbers, coordinates, links, code lists and signs of the nodes, column by column.
  virtual void create_links();
  void create_fmm_nodes_from_mask() { create_links(); }
  // 4. Nodes holding a value below 99999 in magnitude become the seeds, with their values.
  virtual void accept_fmm_seed_nodes();
  // 5. The one node as the seed, at 0.
  virtual void restart_fast_marching(FMM_NODE& node);
  // 6. The nodes of mask code k as the seeds, at 0; ext gives their value 6, thr the
  // thresholds.
  virtual void reset_fmm_nodes_to_unknown(int32_t k, const NOLT_REAL_2D* ext = nullptr,
                                          const NOLT_REAL_2D* thr = nullptr);
  // 7. The nodes under the points (column p: x in row 1, y in row 2) as the seeds, at -0.001.
  virtual void set_fmm_seeds_from_points(const Array2<double>& points);
  void set_fmm_seeds_from_vectors(const Array2<double>& points) {
    set_fmm_seeds_from_points(points);
  }
  // 8. Seeds next to the selected vectors of the zones, at their distance from the crossings.
  virtual void set_fmm_seeds_from_zones(ZONES& zones);
  // 9. The node joins list 1 (the grid owns it) and node_numbers at its cell; no link.
  virtual void add_fmm_node_to_grid(std::unique_ptr<FMM_NODE> node);
  // 10. The isoline of value 3 at the level, one segment per line, into path + ".iso" (the
  // model's base name without path).
  virtual void write_isolines_iso(double level, std::optional<std::string> path = std::nullopt);
  // 11. Every node's values 4 and 5 for the level.
  virtual void locate_fmm_level_crossings(double level);
  // 12. Values 4 and 5 where the polyline crosses the lines joining the cell centres.
  virtual void record_fmm_crossings_along_vector(VECTOR& vector);
  // 13. Accepts the band's smallest node and updates its neighbours until the band is empty.
  virtual void run_fast_marching();
  // 14. Every node's speed factor.
  virtual void set_all_fmm_speed_factors(double factor, std::optional<int32_t> mode = std::nullopt);
  // 15-17. The heap.
  virtual void restore_narrow_band_at(int32_t position, int8_t band = 1);
  virtual void insert_narrow_band_node(FMM_NODE& node, int8_t band = 1);
  virtual void remove_narrow_band_top(int8_t band = 1);
  // 18. Marches from the nodes of code 2 and sorts list 1 by value 1; the count of list 1.
  virtual int32_t march_and_sort_fmm_values();
  // 19. Values 1 divided by their largest magnitude.
  virtual void normalise_fmm_values();
  // 20. Every node at its cell centre (origin, without the translation).
  virtual void set_fmm_node_coordinates();
  // 21. The array set to 0, then value k (default 1) of every node at its cell.
  virtual void copy_fmm_values_to_array(NOLT_REAL_2D& array, std::optional<int32_t> k = std::nullopt);
  // 22. Value 1 at every node cell (0 elsewhere) written to the file, in the format its
  // extension selects.
  virtual void write_fmm_result_array(std::string_view file_name);
  // Final procedure: the nodes are destroyed.
  void finalize_fast_marching();

  // A new node of the grid's kind (position 3's node class).
  virtual std::unique_ptr<FMM_NODE> new_fmm_node() const;
  // n new nodes of the same class in one block; a grid class whose new_fmm_node gives
  // another class makes its nodes one by one.
  virtual std::unique_ptr<FMM_NODE_BLOCK> new_fmm_node_block(int32_t n) const;
  // Band 2 before band 1; every node taken also corrects its accepted neighbours (band 2).
  void run_fast_marching_two_bands();

  // The node list of mask code k (k must lie in the mask's code range).
  DYNAMIC_LIST_OF_FMM_NODE& code_list(int32_t k) { return nodes_by_code(k); }
  DYNAMIC_LIST_OF_FMM_NODE& band(int8_t b) { return narrow_bands(b); }

  Array1<DYNAMIC_LIST_OF_FMM_NODE> narrow_bands;
  Array1<DYNAMIC_LIST_OF_FMM_NODE> nodes_by_code;  // lo..hi of the mask codes; list 1 owns
  int32_t update_order = 1;
  bool one_neighbour_per_axis = true;
  int32_t nb_nodes = 0;
  int32_t nb_values_per_node = 5;
  // Set once march_and_sort_fmm_values has ordered list 1 by value instead of node number.
  bool nodes_sorted_by_value = false;

 private:
  void reset_fmm_nodes_to_far(bool keep_values);
  void sort_fmm_nodes(int32_t lo, int32_t hi);
  // The march of a grid of plain isotropic nodes (five values, first-order updates) on flat
  // arrays indexed by node number: the nodes' values, states and links are read once, the
  // front runs over the arrays with the band's own rules, and the values are written back.
  // False, with nothing changed, for a grid whose nodes do not qualify.
  bool march_on_flat_arrays();

  // The flat arrays of that march, kept between marches (1-based by node number).
  std::vector<double> flat_arrival_;
  std::vector<double> flat_slowness_;
  std::vector<uint8_t> flat_state_;     // bit 0 pending, bit 1 in the band, bit 2 positive side
  std::vector<int32_t> flat_links_;     // 4 per node: west, east, north, south; 0 none
  std::vector<int32_t> flat_position_;  // place in the band
  // A place of the band: its key |arrival| and its node, together in one line of memory.
  struct FLAT_PLACE {
    double key = 0.0;
    int32_t node = 0;
  };
  std::vector<FLAT_PLACE> flat_places_;
};

// The nodes of list 1 by their number, the number the grid's numbering holds at their cell.
// List 1 holds node n at place n until march_and_sort_fmm_values orders it by value; from then
// on the nodes are found through a table of the numbers, made when the look-up is made.
class FMM_NODES_BY_NUMBER {
 public:
  FMM_NODES_BY_NUMBER(DYNAMIC_LIST_OF_FMM_NODE& all, bool sorted_by_value);
  // Node n, or none when n is no node number of the list.
  FMM_NODE* operator()(int32_t n) const;

 private:
  DYNAMIC_LIST_OF_FMM_NODE& all_;
  std::vector<FMM_NODE*> by_number_;  // empty while list 1 is in number order
};

// Anisotropic grid: a tensor per cell (Kxx, Kyy, Kxy), FMM_NODE_ANISO nodes, two bands.
class FAST_MARCHING_ANISO : public FAST_MARCHING {
 public:
  std::unique_ptr<FMM_NODE> new_fmm_node() const override;
  std::unique_ptr<FMM_NODE_BLOCK> new_fmm_node_block(int32_t n) const override;

  NOLT_REAL_2D Kxx;
  NOLT_REAL_2D Kyy;
  NOLT_REAL_2D Kxy;
};

// Full-tensor grid: FMM_NODE_ANISO_V2 nodes.
class FAST_MARCHING_ANISO_V2 : public FAST_MARCHING_ANISO {
 public:
  std::unique_ptr<FMM_NODE> new_fmm_node() const override;
  std::unique_ptr<FMM_NODE_BLOCK> new_fmm_node_block(int32_t n) const override;
};

// Kxx and Kyy copies of xx and yy, Kxy of xy or, without it, of xx set to 0.
void set_aniso_coefficient_arrays(FAST_MARCHING_ANISO& grid, const NOLT_REAL_2D& xx,
                                  const NOLT_REAL_2D& yy, const NOLT_REAL_2D* xy = nullptr);
// The tensor of a flow (u, v) with depth h: U^2 + V^2 along the velocity, 9.81 h across it; with
// no velocity, 9.81 h (1 without depth) both ways. A v or h that does not cover the cells of u
// stops, the grid's arrays left as they were.
void set_aniso_coefficients_from_velocity(FAST_MARCHING_ANISO& grid, const NOLT_REAL_2D& u,
                                          const NOLT_REAL_2D& v, const NOLT_REAL_2D* h = nullptr);

}  // namespace nolt
