#pragma once
// Watched cells of a 2D block. Each set keeps, for every watched cell, one watched value (the
// water level or the unit-discharge norm) and its history of (time, value) records:
//   CONVERGENCE_NODES_2D         the block's watched cells, recorded after every step and
//                                written at the end of the run as its node history;
//   CONVERGENCE_NODES_GLOBAL_2D  the steady-state test on all its cells together: one mean
//                                change of the recorded values against one threshold;
//   CONVERGENCE_NODES_LOCAL_2D   the steady-state test cell by cell: the change of a running
//                                mean against each cell's threshold.
// The block owns the cells; a set only refers to them. The operations call one another
// through the virtual slots, so that the extensions' overrides take effect.
//
// Every history is unbounded and kept for the whole run: one initial record (0 at time 0),
// its span the block's end time, no least spacing. A push at the time of the newest record
// replaces its value.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/stack_and_heap.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class NODE_2D_FV;
class VECTOR;
class ZONE;

// Watched-variable codes of a cell.
inline constexpr int8_t watched_water_level = 1;     // bed plus depth
inline constexpr int8_t watched_discharge_norm = 2;  // sqrt(qx^2 + qy^2)

// Unknown k of the cell at its current level (1 bed, 2 depth, 3 and 4 unit discharges).
double current_cell_unknown(const NODE_2D_FV& cell, int32_t k);
// The watched value of the cell for the code: 0 for a code other than the two above.
double watched_cell_value(const NODE_2D_FV& cell, int32_t code);
// A history as every set prepares it: the initial record, kept for the block's whole run. It
// is 0 at the block's time, the start of its run: the plain set's first recording (at the
// start of the first step) takes its place as it does at time 0, and a run that starts later
// holds no record of a time before its start.
void prepare_watched_history(STACK& history, const BLOCK_CONTEXT& block);

class CONVERGENCE_NODES_2D {
 public:
  CONVERGENCE_NODES_2D();
  CONVERGENCE_NODES_2D(const CONVERGENCE_NODES_2D&) = delete;
  CONVERGENCE_NODES_2D& operator=(const CONVERGENCE_NODES_2D&) = delete;
  virtual ~CONVERGENCE_NODES_2D();

  // 0. read_convergence_nodes_2d.
  virtual void read_nodes(std::string_view file_name, BLOCK_CONTEXT& block);
  // 1. write_convergence_nodes_2d (the extensions write their test histories).
  virtual void write_history(std::string_view file_name);
  // 2. record_convergence_node_values.
  virtual void record_values(double time);
  // 3. get_convergence_node_value.
  virtual double node_value(int32_t i);
  // 4. free_convergence_nodes_2d.
  virtual void release_histories();

  // The node file: n, then n lines "x y code" (a point inside the watched cell, in the frame
  // of the block's node numbering, and its watched-variable code). Replaces the cells, codes
  // and histories; the record interval, next record time and converged flag stay. A record
  // that is short or not a number, and a point in no cell of the block, stop naming the file.
  void read_convergence_nodes_2d(std::string_view file_name, BLOCK_CONTEXT& block);
  // One line per record of the first cell's history: its time (F12.2), a tab, then every
  // cell's value (F12.6) and a tab; no cell gives an empty file. The file is written whole.
  void write_convergence_nodes_2d(std::string_view file_name);
  // The watched value of every cell (through slot 3) pushed with the time onto its history; a
  // local set also counts the recording once.
  void record_convergence_node_values(double time);
  // The value of cell i for its code (the single code of a global set).
  double get_convergence_node_value(int32_t i);
  // Every history emptied; the arrays stay.
  void free_convergence_nodes_2d();

  Array1<NODE_2D_FV*> cells;
  Array1<STACK> histories;
  Array1<int8_t> variable_codes;  // one per cell; a global set holds one for all
  std::unique_ptr<VECTOR> point_source;
  std::unique_ptr<ZONE> zone_source;
  double record_interval = 0.0;   // s of simulated time between two recordings
  double next_record_time = 0.0;  // recorded (a global set tested) once the time exceeds it
  int32_t node_count = 0;
  bool converged = false;

 protected:
  // The code that selects the value of cell i.
  virtual int8_t code_of_cell(int32_t i) const;
  // `count` cells and histories, every cell reference empty and every history prepared.
  void allocate_cells(int32_t count, const BLOCK_CONTEXT& block);
  // The end of an initialisation: fresh histories for the cells, the first recording one
  // interval after the block's time (its start), the set unconverged and the block's measured
  // change -1.
  void start_tests(double interval, BLOCK_CONTEXT& block);
};

class CONVERGENCE_NODES_GLOBAL_2D : public CONVERGENCE_NODES_2D {
 public:
  // 1. write_global_convergence_history.
  void write_history(std::string_view file_name) override;
  // 5. init_global_convergence_nodes.
  virtual void initialise_nodes(double interval, int32_t code, double limit, BLOCK_CONTEXT& block);
  // 6. init_global_convergence_nodes_from_points.
  virtual void initialise_from_points(int32_t code, double limit, BLOCK_CONTEXT& block);
  // 7. init_global_convergence_nodes_from_zones.
  virtual void initialise_from_zones(int32_t code, double limit, BLOCK_CONTEXT& block);

  // One line per global test: time (F12.2), a tab, the mean change (F12.6), a tab.
  void write_global_convergence_history(std::string_view file_name);
  // The cells from the source the set holds (a set with both sources keeps its cells, with a
  // console line), the histories prepared, the first recording one interval after 0, the set
  // unconverged and the block's measured change -1.
  void init_global_convergence_nodes(double interval, int32_t code, double limit,
                                     BLOCK_CONTEXT& block);
  // One cell per vertex of the point source, in vertex order; a vertex in no cell of the
  // block stops.
  void init_global_convergence_nodes_from_points(int32_t code, double limit, BLOCK_CONTEXT& block);
  // The cells whose centres lie inside the polygons of the zone source (within 1e-8), by
  // polygon, row and column; a cell inside two polygons is taken twice, a cell without node
  // is left out.
  void init_global_convergence_nodes_from_zones(int32_t code, double limit, BLOCK_CONTEXT& block);

  STACK mean_change_history;  // one (time, mean change) record per global test
  double threshold = 0.0;

 protected:
  int8_t code_of_cell(int32_t i) const override;

 private:
  void finish_global_cells(int32_t code, double limit, const BLOCK_CONTEXT& block);
};

class CONVERGENCE_NODES_LOCAL_2D : public CONVERGENCE_NODES_2D {
 public:
  // 1. write_local_convergence_history.
  void write_history(std::string_view file_name) override;
  // 5. init_local_convergence_nodes.
  virtual void initialise_nodes(double interval, std::span<const int32_t> codes,
                                std::span<const double> limits, int32_t period,
                                BLOCK_CONTEXT& block);
  // 6. init_local_convergence_nodes_from_points.
  virtual void initialise_from_points(std::span<const int32_t> codes,
                                      std::span<const double> limits, int32_t period,
                                      BLOCK_CONTEXT& block);
  // 7. init_local_convergence_nodes_from_zones.
  virtual void initialise_from_zones(std::span<const int32_t> codes, std::span<const double> limits,
                                     int32_t period, BLOCK_CONTEXT& block);

  // The layout of the node history over the mean histories.
  void write_local_convergence_history(std::string_view file_name);
  // As the global initialisation, with a code and a threshold per vertex or per polygon.
  void init_local_convergence_nodes(double interval, std::span<const int32_t> codes,
                                    std::span<const double> limits, int32_t period,
                                    BLOCK_CONTEXT& block);
  // The initialisation of a set made from a description: its cells from its polygons (or
  // points), a threshold and a code per polygon, tested from the first step on.
  void init_local_convergence_nodes_from_cells(std::span<const double> limits,
                                               std::span<const int32_t> codes, int32_t period,
                                               BLOCK_CONTEXT& block) {
    init_local_convergence_nodes(0.0, codes, limits, period, block);
  }
  // One cell per vertex with its own code and threshold; as many codes as vertices, else a
  // console line and a stop.
  void init_local_convergence_nodes_from_points(std::span<const int32_t> codes,
                                                std::span<const double> limits, int32_t period,
                                                BLOCK_CONTEXT& block);
  // The cells inside the polygons, each with the code and threshold of its polygon; as many
  // codes as cells found, else a console line and a stop.
  void init_local_convergence_nodes_from_zones(std::span<const int32_t> codes,
                                               std::span<const double> limits, int32_t period,
                                               BLOCK_CONTEXT& block);

  Array1<STACK> mean_histories;  // per cell one (time, mean) record per local test
  Array1<double> thresholds;
  int32_t test_period = 0;  // recordings between two tests, and the values averaged
  int32_t records_since_test = 0;
  Array1<bool> node_converged;

 private:
  void allocate_local_cells(int32_t count, int32_t period, const BLOCK_CONTEXT& block);
};

}  // namespace nolt
