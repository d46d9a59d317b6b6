#pragma once
// The drainage basin: the finite-difference grid laid over a catchment's DEM, one basin node
// per active cell. Its initialisation reads the basin parameters and the mask, meshes the
// nodes, places the forced exchanges, corrects the DEM, gives every node its steepest
// downstream neighbour and accumulates the drained areas.
//
// Files are named by the generic path P (directory and generic name, trailing blanks removed)
// followed directly by a suffix: ".param", ".nap", ".b", "corr.b", ".slope_corr", ".tmp_flux",
// ".tmp_cnv", ".tmp_bvt" and the node value maps.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/params/generic_parameters.hpp"
#include "hydrology/basin/correction/topographic_correction.hpp"
#include "hydrology/basin/exchanges/forced_exchanges.hpp"
#include "hydrology/basin/nodes/basin_nodes.hpp"
#include "mesh/grids/fd_grids.hpp"

namespace nolt {

class BASIN_NODE_ACCESS;
class DRAINAGE_BASIN;

// What the routing steps read of every node, by position in the node array (entry 0 unused):
// elevation, slope, direction shares, the positions of the west, south and downstream nodes
// (0 none, -1 a node outside the node block, read on the node itself) and the kind. The steps
// of one routing pass it on, so that each reads the nodes only for what it writes; the slopes
// and shares may be held here alone until the last step writes them into the nodes.
struct DRAINAGE_ROUTING_STATE {
  std::vector<double> z, slope, cx, cy;
  std::vector<int32_t> west, south, down;
  std::vector<uint8_t> status;
  bool flat = true;  // every west and south link is a node of the block
  // The nodes' values(2) (slopes), values(3) and values(4) (shares) are yet to be written
  // from here.
  bool slopes_to_write = false;
  bool shares_to_write = false;
  // Set when the values of every node lie in one buffer laid out by value, as the node arrays'
  // set-up leaves them: values(k) of the node at position p is
  // node_values[(k - 1) * node_value_stride + p - 1] (k = 1..5 at least); 0 otherwise.
  double* node_values = nullptr;
  int64_t node_value_stride = 0;

  void resize(int32_t n);
  void gather(const DRAINAGE_BASIN& basin);
  void gather_one(const DRAINAGE_BASIN& basin, const BASIN_NODE_ACCESS& nodes, int32_t p);
  void record_links(const BASIN_NODE_ACCESS& nodes, int32_t p, const NODE_2D_FD_BASIN& b);
  // The slopes and shares still to write, into the nodes.
  void write_to_nodes(DRAINAGE_BASIN& basin);
};

class DRAINAGE_BASIN : public MESH_2D_FD {
 public:
  // 8. initialise_drainage_basin.
  void initialise_model() override { initialise_drainage_basin(); }
  // 62. mesh_drainage_basin.
  void create_nodes_2d_fd() override { mesh_drainage_basin(); }
  std::unique_ptr<GRID_NODE_BLOCK> make_grid_node_block_2d_fd(int32_t n) override;
  // The basin nodes' diagonal links, for a block of basin nodes.
  uint8_t* diagonal_marks_of_block_nodes() const override;

  // The whole set-up from the simulation folder (see the file comment). "nb Neighbors" other
  // than 4 or 8 stops.
  virtual void initialise_drainage_basin();
  // Defaults of every setting, written with their keys to P".param.default" (the choice
  // lists of the coded keys in NoltHydrology only).
  virtual void write_default_drainage_basin_parameters();
  // Defaults, then the keys of P".param" when it exists.
  virtual void read_parameters_drainage_basin();
  // One basin node per active cell (interior cells from the front, border cells from the
  // back, in scan order), numbered and linked to its cardinal neighbours. An active cell on
  // the grid's outer frame stops.
  virtual void mesh_drainage_basin();
  // link_node_to_mesh and find_steepest_downstream_neighbour of every basin node in node
  // order, with the same results, as passes over the node block that read the neighbours'
  // positions from their addresses; the steepest neighbours read the elevations on the
  // neighbours in the same pass. With a state, that pass also records what the later
  // routing steps read.
  void link_nodes_to_mesh();
  // With a state and `keep_in_state`, the slopes and shares of the nodes the pass directs
  // itself stay in the state (slopes_to_write, shares_to_write); the downstream links are
  // always written.
  void find_steepest_downstream_neighbours(std::optional<int32_t> neighbour_count,
                                           const LIST_FORCED_EXCHANGE* forced_exchanges,
                                           DRAINAGE_ROUTING_STATE* state = nullptr,
                                           bool keep_in_state = false);
  // The routing of the set-up in one pass of its steps: steepest neighbours, `after_directions`
  // (when given; it may change the slopes, values(2), and nothing the later steps read),
  // limit_local_exchanges, sort_nodes_drainage_basin and, with a threshold,
  // compute_flux_drainage_basin; the nodes end as after those operations one by one.
  void route_flow_drainage_basin(std::optional<int32_t> neighbour_count,
                                 const LIST_FORCED_EXCHANGE* forced_exchanges,
                                 std::optional<double> threshold,
                                 const std::function<void()>& after_directions = {});
  // 81. node_order: the nodes from the highest to the lowest; node_order_state 4.
  virtual void sort_nodes_drainage_basin();
  // 82. Opposed exchanges between neighbours removed, directions renormalised.
  virtual void limit_local_exchanges();
  // 83. Drained area of every node in values(5), km2; threshold in km2 between dispersed
  // (hillslope) and concentrated (river) flow. Writes the "cnv" map, ".tmp_flux" and ".tmp_cnv".
  // Where the river cells of the passes come round again, a WARNING gives their period and the
  // cells that were river cells in one of those passes stay river cells, so that the passes end.
  virtual void compute_flux_drainage_basin(double threshold);
  // The same three from a routing state that holds the nodes' present values.
  void sort_nodes_drainage_basin(const DRAINAGE_ROUTING_STATE& state);
  void limit_local_exchanges(DRAINAGE_ROUTING_STATE& state);
  // A state's slopes and shares still to write are written with the drained areas.
  void compute_flux_drainage_basin(double threshold, DRAINAGE_ROUTING_STATE* state);
  // 84. The node of the cell holding the point; null for a point without node.
  virtual NODE_2D_FD_BASIN* get_basin_node_at_coordinates(double x, double y);
  // 85-88. Node values and codes into grids of the basin's extent, and their map files
  // (P"."extension; a ".tif" twin of the value map in Nolt_tools).
  virtual void fill_real_grid_from_node_values(int32_t k, NOLT_REAL_2D& grid);
  virtual void write_node_value_map(std::string_view extension, int32_t k);
  virtual void fill_integer_grid_from_node_codes(int32_t k, NOLT_INTEGER_2D& grid);
  virtual void write_node_code_map(std::string_view extension, int32_t k);
  // 89-94. Raw little-endian node files; a file shorter than the basin's nodes stops.
  virtual void write_flux_temp_file();
  virtual void write_convergence_temp_file();
  virtual void read_flux_temp_file();
  virtual void read_convergence_temp_file();
  virtual void write_basin_temp_file();
  virtual void read_basin_temp_file();
  // Nearest node with a drained area of at least `threshold` km2 within `radius` cells of the
  // point (in cell units; ties: smaller offset along x, then y); null when none.
  virtual void find_nearest_river_node(double x, double y, NODE_2D_FD_BASIN*& node,
                                       double threshold, int32_t radius);

  // The writers behind the node maps and temporary files: `grid` as P"."extension (with its
  // ".tif" twin in Nolt_tools), and node values in node-array order as P followed by suffix.
  void write_value_map_file(NOLT_REAL_2D& grid, std::string_view extension);
  void write_node_temp_file(std::string_view suffix, const std::vector<double>& items);
  // The same file from consecutive parts of the items.
  void write_node_temp_file(std::string_view suffix, std::initializer_list<std::span<const double>> parts);
  // The grid of fill_real_grid_from_node_values, before any node value is put in.
  void init_node_value_grid(NOLT_REAL_2D& grid);
  // Node value k of every node into its cell of a grid set up on the basin's header, as
  // fill_real_grid_from_node_values without its console line: the travel-time map of the
  // distributed model's time delays (k = 7). Cells without a node keep their initial value.
  void collect_basin_nodes_for_time_delays(int32_t k, NOLT_REAL_2D& grid);
  // Node value k of every node into the node's cell of `grid`.
  void put_node_values_into_grid(int32_t k, NOLT_REAL_2D& grid) const;

  // Node at position p of the node array.
  NODE_2D_FD_BASIN& node(int32_t p) const {
    return static_cast<NODE_2D_FD_BASIN&>(*grid_nodes(p));
  }
  int32_t basin_node_count() const { return static_cast<int32_t>(grid_nodes.size()); }
  // P: the generic path without trailing blanks.
  std::string generic_path() const;

  TOPOGRAPHIC_CORRECTION topo_correction;
  bool dem_correction = true;
  bool compute_flux = true;
  bool import_flt = false;
  bool use_external_mask = true;
  bool landuse_already_computed = false;
  int32_t nb_neighbours = 4;
  int32_t total_precision = 6;
  int32_t nb_digits = 3;
  double indeterminate_value = 0.0;
  int32_t correction_type = 0;
  double threshold_convergence = 175.0;
  LIST_FORCED_EXCHANGE forced_exchanges;
  int32_t nb_node_values = 10;
  int32_t nb_node_ints = 4;
  Array1<int32_t> node_order;  // positions in grid_nodes, highest node first
  int32_t node_order_state = 0;
  std::string data_directory;
  std::string unit_hydrograph_directory;
  std::string base_name;  // stem of "_ctime.map"; `simulation_path` when empty
  DYNAMIC_LIST_OF_GROUP parameters;
  DYNAMIC_LIST_OF_GROUP default_parameters;  // written as P".param.default"
};

// Whether the routing's steepest descents may take four cells at a time where the processor
// divides four doubles at once (the default); off, two at a time everywhere. Both give the
// same directions: the switch lets the two-at-a-time path be checked on any processor.
void allow_four_wide_descents(bool allowed);

// The cells of a closed path of downstream links, for a stop that names them: the path turned
// to start at its first cell in storage order (j, then i), then "(i, j), ..." of its first 12
// cells, ", ..." after them.
std::string cycle_cells_text(std::vector<const NODE_2D_FD_BASIN*>& cycle);

}  // namespace nolt
