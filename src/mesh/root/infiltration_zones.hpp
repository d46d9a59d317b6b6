#pragma once
// Infiltration and exfiltration zones: time series spread over linked model quantities (the
// source of a 2D or 1D cell, a rain or evaporation field of a sub-basin), and withdrawals by a
// law of the water level. 2D blocks, 1D networks and hydrological models own such zone sets and
// call the same per-step operations: update the zone values, clear the linked quantities, add
// the shares. A linked quantity is a double inside the model, reached through a reference the
// model hands out by kind (`get_value_pointer_by_kind`); the model never moves such a quantity
// while zones are linked.
//
// The zone operations run on the thread that drives the model's step, outside the kernels'
// parallel loops; they take no lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"

namespace nolt {

class MESH_GEN;
class ListRecordFile;
class NOLT_REAL_2D;
class NOLT_DOUBLE_2D;
class NOLT_INTEGER_2D;
class ZONES;
class DYNAMIC_LIST_OF_INTEGER;
class GEOMETRY_INFILTRATION_ZONE;

// Kinds of model quantity the zone readers ask for (the model decides what it offers).
inline constexpr int32_t zone_quantity_source = 1;
inline constexpr int32_t zone_quantity_area = 3;
inline constexpr int32_t zone_quantity_depth = 6;
inline constexpr int32_t zone_quantity_bed = 7;

// Geometry kinds of a zone set.
inline constexpr int32_t zone_geometry_cell_table = 1;
inline constexpr int32_t zone_geometry_index_array = 2;
inline constexpr int32_t zone_geometry_polygons = 3;

// A zone-number grid read as integers; reals are rounded to the nearest integer, halves away
// from zero.
void read_zone_number_grid(NOLT_INTEGER_2D& grid, std::string_view name);

// A grid on the model's cell sizes whose origin lies a whole number of cells away (within 1e-10,
// of either sign) is on the model's grid; its cells are the model's cells at the same place:
// model cell = grid cell + shift.
struct GRID_MATCH {
  bool same = false;
  int32_t shift_i = 0;
  int32_t shift_j = 0;
};
class NOLT_ARRAY;
class HEADER_NOLT_ARRAY;
GRID_MATCH match_grid(const NOLT_ARRAY& grid, const HEADER_NOLT_ARRAY& model);

// A count read from a zone file must fit in it: every value takes at least two bytes (a digit
// and a separator), so a count of records of `values_per_record` values that the file cannot
// hold stops, naming the file, before anything is sized from it.
void check_record_count(std::string_view path, int64_t count, int32_t values_per_record = 1);
// The same, after a count below 0 (no count any zone file holds) stopped naming the file, `what`
// the count is ("zone count") and its value.
void require_count(std::string_view path, std::string_view what, int32_t count,
                   int32_t values_per_record = 1);

// One zone: its series (column 1 the time, column 2 the zone value) and its linked quantities.
class INFILTRATION_ZONE : public TABULAR_VALUES {
 public:
  INFILTRATION_ZONE() = default;
  INFILTRATION_ZONE(const INFILTRATION_ZONE&) = delete;
  INFILTRATION_ZONE& operator=(const INFILTRATION_ZONE&) = delete;
  INFILTRATION_ZONE(INFILTRATION_ZONE&&) = default;
  INFILTRATION_ZONE& operator=(INFILTRATION_ZONE&&) = default;
  ~INFILTRATION_ZONE() override = default;

  // Table defaults with 2 columns; no cell, area 0, interpolated total spread by weight; the two
  // owned values behind discharge_start and discharge_end.
  virtual void init_infiltration_zone();
  // The zone's series from its own file (a name relative to the model's directory unless
  // absolute), the name as given (trimmed) kept as the zone's name; ".hyeto" in the path makes it an intensity taken as a mean over each step,
  // ".evol" a value every linked quantity receives whole, taken as a mean.
  virtual void read_zone_hydrogram(std::string_view name);
  // The zone's series from a table built in memory, named after the model's path prefix and the
  // zone number with ".txt".
  virtual void set_zone_hydrogram(const TABULAR_VALUES& table,
                                  std::optional<int32_t> evaluation = std::nullopt,
                                  std::optional<bool> total = std::nullopt);
  // n entries (n below 0 counts as 0), references null and weights 0.
  virtual void allocate_zone_cells(int32_t n);
  // The zone's discharge is the caller's variable from now on, at the start and the end of
  // every step: the zone no longer evaluates its series (evaluation type -1) and its own two
  // values are released. A null variable stops.
  void bind_zone_discharge(double* variable);
  // The points found inside the zone's polygons, weighted by the covered area of their cells.
  virtual void add_patch_to_zone(std::span<const VERTEX> points,
                                 GEOMETRY_INFILTRATION_ZONE& geometry);
  // Table rows (three location indices, optionally the zone number in column 4), weight 1 each,
  // divided by the zone's area when the series is a total.
  virtual void link_zone_cells_from_table(const Array2<int32_t>& table, int32_t value_kind);
  // The cells of one patch of the zone-index array on the model's grid.
  virtual void register_zone_cells_on_model(const DYNAMIC_LIST_OF_INTEGER& patch,
                                            GEOMETRY_INFILTRATION_ZONE& geometry);
  // Like link_zone_cells_from_table, into the caller's array; no weight, no area.
  virtual void collect_zone_cell_references(const Array2<int32_t>& table,
                                            Array1<double*>& references, int32_t value_kind);
  // Link weights to distribution factors: a total per unit area, an intensity on the covered
  // part of each cell, or 1 for an unweighted zone.
  virtual void compute_zone_cell_weights();
  // The zone values at the start and the end of the model's step.
  virtual void update_zone_discharge();
  virtual void clear_zone_cell_values();
  // Adds weight times the value discharge_current points at to every linked quantity.
  virtual void distribute_zone_discharge();

  MESH_GEN* model = nullptr;
  int32_t zone_number = 0;
  Array1<double*> cell_values;
  Array1<double> cell_weights;
  double zone_area = 0.0;
  int32_t nb_cells = 0;
  int32_t evaluation_type = 1;  // 1 interpolated at the time, 0 mean over the window, -1 bound
  bool total_over_zone = true;
  bool weighted = true;
  double* discharge_start = nullptr;
  double* discharge_end = nullptr;
  double* discharge_current = nullptr;
  double averaging_window = 0.0;  // width of the window of evaluation type 0

  // The link of entry k (grown when the geometry makes more links than it counted).
  void link_entry(int32_t k, double* reference, double weight);

 private:
  std::unique_ptr<double> start_value_;
  std::unique_ptr<double> end_value_;
};

// The zones of one model.
class INFILTRATION_ZONES {
 public:
  INFILTRATION_ZONES() = default;
  INFILTRATION_ZONES(const INFILTRATION_ZONES&) = delete;
  INFILTRATION_ZONES& operator=(const INFILTRATION_ZONES&) = delete;
  virtual ~INFILTRATION_ZONES();

  // The zones' series from a table file (".fil": N, then a time and N values per record) or a
  // list of per-zone series files, then the zones linked to the model's cells through a
  // temporary geometry of the given kind (2, a zone-index array, when absent).
  virtual void read_infiltration_zones(std::string_view series_file, std::string_view geometry_file,
                                       MESH_GEN& owner, int8_t value_kind,
                                       std::optional<std::string_view> weight_file = std::nullopt,
                                       std::optional<std::string_view> divisor_file = std::nullopt,
                                       std::optional<int32_t> geometry_kind = std::nullopt);
  // One zone of constant discharge q over the cells the polygons of the first zone select.
  virtual void create_infiltration_zone_from_vectors(double q, ZONES& polygons, MESH_GEN& owner,
                                                     int32_t value_kind);
  // The zones from a hydrograph list (N, then one series file per zone) and a cell list (m, then
  // three location indices and the zone number as a real per record).
  virtual void read_infiltration_hydrographs(std::string_view hydrograph_list,
                                             std::string_view cell_list, MESH_GEN& owner,
                                             int8_t value_kind);
  // n zones, each initialised with its number and the set's model; an array of the same count
  // is kept and its zones re-initialised.
  virtual void allocate_infiltration_zones(int32_t n);
  virtual void update_infiltration_discharges();
  // Clears every linked quantity, then adds the start (which 1) or end (which 2) values of every
  // zone; any other `which` leaves them cleared.
  virtual void distribute_infiltration_to_cells(int8_t which = 1);

  // Every zone released, the model reference cleared; the model is not touched.
  void finalize_infiltration_zones();
  INFILTRATION_ZONE& zone(int32_t n) { return zones(n); }

  Array1<INFILTRATION_ZONE> zones;
  int32_t nb_zones = 0;
  MESH_GEN* model = nullptr;
};

// The first zone whose series brings water (a value other than 0) and that takes no quantity of
// the model, whose discharge would therefore go nowhere; 0 when there is none.
int32_t zone_of_discharge_without_cells(const INFILTRATION_ZONES& zones);
// Stops, naming the geometry file, that zone and the series file, when there is one.
void require_zones_with_cells(const INFILTRATION_ZONES& zones, std::string_view geometry_file,
                              std::string_view series_file);

// Where the zones of a zone set lie; built by a reader, used once, released.
class GEOMETRY_INFILTRATION_ZONE {
 public:
  GEOMETRY_INFILTRATION_ZONE();
  GEOMETRY_INFILTRATION_ZONE(const GEOMETRY_INFILTRATION_ZONE&) = delete;
  GEOMETRY_INFILTRATION_ZONE& operator=(const GEOMETRY_INFILTRATION_ZONE&) = delete;
  virtual ~GEOMETRY_INFILTRATION_ZONE();

  // Reads, counts, checks and links the zones of the set (the whole linking).
  virtual void find_zone_cells(INFILTRATION_ZONES& zone_set);
  // The same linking under the name the zone readers know it by.
  void find_zone_cells_from_array(INFILTRATION_ZONES& zone_set) { find_zone_cells(zone_set); }
  // The weight, divisor and geometry files the geometry names.
  virtual void read_infiltration_geometry();
  // Cells (or model points) per zone number, and the range of zone numbers met.
  virtual void count_zone_cells_by_geometry();
  // Zone numbers out of range or zones linked by two geometries: warnings and a stop block in
  // the model's log; the linking goes on.
  virtual void check_zone_geometry();
  virtual void free_infiltration_geometry();
  // The release of a geometry, under its own name: the same as free_infiltration_geometry.
  void finalize_geometry_infiltration_zone() { free_infiltration_geometry(); }

  // The weight and divisor factors of a link at cell (i, j) of their grid.
  double weight_factor(int32_t i, int32_t j) const;
  MESH_GEN& owner() const;

  INFILTRATION_ZONES* zones = nullptr;
  std::string geometry_file_name;
  std::string weight_file_name;
  std::string divisor_file_name;
  int32_t geometry_kind = zone_geometry_index_array;
  int32_t value_kind = zone_quantity_source;
  bool has_divisor_array = false;
  bool has_weight_array = false;
  bool same_grid = true;
  bool same_origin = false;
  int32_t nb_zones_declared = 0;
  int32_t min_zone_index = 0;
  int32_t max_zone_index = 0;
  Array1<int32_t> zone_cell_counts;
  std::unique_ptr<NOLT_REAL_2D> weight_array;
  std::unique_ptr<NOLT_DOUBLE_2D> divisor_array;
  std::unique_ptr<NOLT_REAL_2D> coverage;
  Array2<int32_t> cell_table;
  std::unique_ptr<NOLT_INTEGER_2D> zone_index_array;
  std::unique_ptr<ZONES> zone_polygons;
};

// One withdrawal zone of a 2D block.
class EXFILTRATION_ZONE {
 public:
  virtual ~EXFILTRATION_ZONE() = default;

  // law_type, nb_coefficients, then the coefficients, each the first value of its own line.
  virtual void read_exfiltration_law(ListRecordFile& file);
  // The zone's mean level and withdrawal rate (laws 1 and 4), or the per-cell coefficient
  // (laws 2 and 3).
  virtual void compute_exfiltration_discharge();
  virtual void clear_exfiltration_cell_values();
  // Subtracts the withdrawal from the linked sources.
  virtual void distribute_exfiltration();

  MESH_GEN* model = nullptr;
  int32_t zone_number = 0;
  Array1<double*> cell_values;
  Array1<double*> cell_depths;
  Array1<double*> cell_beds;
  Array1<double> law_coefficients;
  Array1<double> cell_weights;
  double zone_area = 0.0;
  int32_t nb_cells = 0;
  int32_t law_type = 0;
  int32_t nb_coefficients = 0;
  double mean_level = 0.0;
  double discharge = 0.0;
  double* discharge_ref = nullptr;
  // Entries whose source an infiltration zone also links: the infiltration has cleared them
  // already, so the withdrawal only subtracts there.
  Array1<uint8_t> shared_with_infiltration;

  // Room for n cells, references null.
  void allocate_exfiltration_cells(int32_t n);
};

// The exfiltration zones of a block.
class EXFILTRATION_ZONES {
 public:
  virtual ~EXFILTRATION_ZONES() = default;

  // Laws from the ".exfil" file, cells from the zone-number grid ".exf" on the model's grid.
  virtual void read_exfiltration_zones(std::string_view law_file, std::string_view grid_file,
                                       MESH_GEN& owner);
  // Laws from the file, zone k over the cells that vector k of the first zone selects.
  virtual void read_exfiltration_zones_from_vectors(std::string_view law_file,
                                                    ZONES& polygons, MESH_GEN& owner);
  virtual void update_exfiltration_zones();
  // Clears the linked sources, then withdraws zone by zone.
  virtual void distribute_exfiltration_to_cells();

  // Marks the entries whose source an infiltration zone of the set links.
  void note_infiltration_links(const INFILTRATION_ZONES& infiltration);

  Array1<EXFILTRATION_ZONE> zones;
  int32_t nb_zones = 0;
};

}  // namespace nolt
