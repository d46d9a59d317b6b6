#pragma once
// The gridded array: a regular grid of cells (see core/grid/grid_header.hpp) with one value
// per cell in one of several element types, a data file name, a palette, a one-byte mask per
// cell, a patch list and, for the multi-block types, a list of blocks that are complete arrays.
//
// Callers hold a NOLT_ARRAY and call its virtual operations; the element type answers. The
// virtual operations of NOLT_ARRAY are declared in the order of its operation table (the
// drawable base provides the first three), and each element type appends its own in order.
// Table entries that the base leaves to the types have a generic name here (`allocate`,
// `read_binary`, `write_binary`, `reset_values`, `init_from_header`, `build_patches`,
// `get_patch_statistics`, `set_vector_values`, `select_cells_by_condition`); each type answers
// them with its own named member (`allocate_real_2d`, `select_cells_by_condition_double_2d`,
// ...), which callers that know the type may call directly.
//
// Where the bodies live: this folder (headers, set-up, allocation, masks, multi-block,
// conversion, selection, extraction, transposition, list of arrays, drawing, interpolation at a
// point, block-by-block copies, cells tied to vectors and shapefile masks); arrays/files
// (array files, slopes, partial writes, assembly, images and pixmaps); arrays/aggregation
// (aggregation over a target cell, resampling); arrays/patches (patch building, patch lists
// and patch-number grids, splitting into tiles, rings, statistics, filling of small patches,
// window fills from another array, values along vectors); arrays/polygons (cells inside
// polygons, covered areas, zones burnt into arrays).
//
// Storage-type codes: 1 NOLT_REAL_2D, 2 NOLT_DOUBLE_2D, 3 NOLT_REAL_MB_2D, 4 NOLT_LOGICAL4_2D,
// 6 NOLT_INTEGER_2D, 7 NOLT_REAL_3D, 8 NOLT_INTEGER8_2D, 9 NOLT_INTEGER_MB_2D (and its two
// extensions); 0 before any set-up.

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drawable/opengl_item.hpp"
#include "core/grid/grid_header.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/palette/palette.hpp"
#include "core/containers/array.hpp"
#include "core/containers/sets.hpp"
#include "numerics/statistics/sample.hpp"
#include "core/vertex/vertex.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class TABULAR_VALUES;
class VECTOR;
class ZONE;
class ZONES;
class NOLT_REAL_2D;
class NOLT_INTEGER_2D;
class DYNAMIC_LIST_OF_NOLT_ARRAY;

// Mask flags: true is stored as 255, false as 0; readers test the lowest bit.
inline constexpr uint8_t mask_true = 255;
inline constexpr uint8_t mask_false = 0;
inline bool mask_flag(uint8_t flag) { return (flag & 1u) != 0; }

// 4-byte logical values: true is -1 (all bits set), false 0; read back on the lowest bit.
inline constexpr int32_t logical4_true = -1;
inline constexpr int32_t logical4_false = 0;

class NOLT_ARRAY : public OPENGL_ITEM {
 public:
  std::string file_name;        // data file of the array
  int32_t bytes_per_value = 0;  // 4 or 8 after the type's set-up
  NOLT_PALETTE palette;
  FILTER_HEADER filter;                // working selection record (palette update)
  std::unique_ptr<SAMPLE> statistics;  // value statistics of the palette update, when made
  int32_t storage_type = 0;
  int32_t nbx = 0;
  int32_t nby = 0;
  int32_t nbz = 0;
  double dx = 0.0;
  double dy = 0.0;
  double dz = 0.0;
  double origx = 0.0;  // origin in the array's frame
  double origy = 0.0;
  double origz = 0.0;
  double translx = 0.0;  // added to frame coordinates to give world coordinates
  double transly = 0.0;
  double translz = 0.0;
  double plot_cell_dx = 0.0;  // extent of one drawn cell group
  double plot_cell_dy = 0.0;
  int32_t plot_step_x = 0;  // cells per drawn cell group
  int32_t plot_step_y = 0;
  // Index window of the last drawing (i1, i2, j1, j2, k1, k2), all 0 before any; kept apart
  // from the included-area record, which reading the array empties.
  std::array<int32_t, 6> plot_window{};
  INCLUDED_AREA included_area;
  // The patch list: one list of linear cell indices (j - 1) nbx + i per patch, each list with
  // its name and the row length that decodes it, so that a list taken over by a caller or
  // copied still decodes without the array.
  std::unique_ptr<DYNAMIC_SET_OF_INTEGERS> patches;
  // Position in `patches` of the patch added last (0: none). Kept as a position because the
  // set's member storage moves when it grows.
  int32_t current_patch = 0;
  // Mask flags, max(1, nbx) x max(1, nby) x max(1, nbz); not allocated until made.
  Array3<uint8_t> mask;
  int32_t nb_blocks = 0;  // 0 for a single-block array
  // The blocks of a multi-block array seen as arrays, 1..nb_blocks; references into the
  // type's owned block list.
  Array1<NOLT_ARRAY*> blocks;
  NOLT_ARRAY* parent = nullptr;  // of a block: the multi-block array that holds it

  NOLT_ARRAY() = default;
  NOLT_ARRAY(const NOLT_ARRAY& other);
  NOLT_ARRAY& operator=(const NOLT_ARRAY& other);
  NOLT_ARRAY(NOLT_ARRAY&&) = default;
  NOLT_ARRAY& operator=(NOLT_ARRAY&&) = default;
  ~NOLT_ARRAY() override = default;

  // ---- Operation table, in order (1 plot and 3 process_key_event come from OPENGL_ITEM). ----
  // 2
  bool plot_needs_update() override { return plot_needs_update_array(); }
  virtual bool plot_needs_update_array();
  // 4-8
  virtual void read_array(std::string_view name, const HEADER_NOLT_ARRAY* window = nullptr,
                          std::optional<bool> reallocate = std::nullopt);
  virtual void read_array_c(std::string_view name);
  virtual void write_array_within_size(std::string_view name,
                                       std::optional<bool> write_mask = std::nullopt,
                                       std::optional<int32_t> nbx_max = std::nullopt,
                                       std::optional<int32_t> nby_max = std::nullopt,
                                       std::optional<bool> with_translation = std::nullopt);
  virtual void read_header();
  virtual void write_header(std::optional<bool> with_translation = std::nullopt);
  // 9-18
  virtual void copy_header_from(const NOLT_ARRAY& source);
  virtual void set_translation(double tx, double ty, std::optional<double> tz = std::nullopt);
  virtual void allocate_blocks();
  virtual void allocate_mask();
  virtual void allocate_patch_list();
  virtual void reset_mask(const NOLT_ARRAY* source = nullptr);
  virtual void init_patch_list(std::optional<int32_t> increment = std::nullopt);
  virtual void add_patch(int32_t i, int32_t j, std::optional<int32_t> increment = std::nullopt);
  virtual void add_cell_to_patch(int32_t i, int32_t j);
  virtual void set_patch_name(std::string_view name);
  // 19-27: patches
  virtual void patches_to_array(NOLT_INTEGER_2D& result);
  virtual void get_patch_extent(int32_t patch, int32_t& imin, int32_t& jmin, int32_t& imax,
                                int32_t& jmax);
  // Rings of 4-neighbours added to, or border rings taken from, the patch numbered `patch`.
  virtual void grow_patch(int32_t patch, int32_t rings, bool use_mask);
  virtual void shrink_patch(int32_t patch, int32_t rings);
  // The rings as lists of cells (stencil 4, any other value 8), appended to `cells`; a null
  // `cells` receives a new list. The patch is not changed.
  virtual void extract_patch_border(int32_t patch, int32_t rings, int32_t stencil,
                                    std::unique_ptr<DYNAMIC_LIST_OF_INTEGER>& cells);
  virtual void extract_patch_surroundings(int32_t patch, int32_t rings, bool use_mask,
                                          int32_t stencil,
                                          std::unique_ptr<DYNAMIC_LIST_OF_INTEGER>& cells);
  virtual void copy_patches(const NOLT_ARRAY& other);
  // One zone per patch, named like it, holding the patch's outlines along cell sides.
  virtual std::unique_ptr<ZONES> patches_to_zones(
      std::optional<bool> with_translation = std::nullopt,
      std::optional<bool> outer_clockwise = std::nullopt);
  // The patch-number grid of patches_to_array written as an integer array file.
  virtual void write_patches_to_array_file(std::string_view name);
  // 28-35: left to each type
  virtual void allocate() = 0;
  virtual void read_binary(const HEADER_NOLT_ARRAY* window = nullptr,
                           std::optional<bool> reallocate = std::nullopt) = 0;
  virtual void write_binary() = 0;
  virtual void reset_values() = 0;
  virtual void init_from_header(const HEADER_NOLT_GENERIC& header) = 0;
  virtual void build_patches(FILTER_HEADER& criterion, bool use_mask) = 0;
  virtual Array2<double> get_patch_statistics(const FILTER_HEADER& options, bool use_mask) = 0;
  virtual void set_vector_values(VECTOR& vector) = 0;
  // 36-39
  virtual void set_header(const HEADER_NOLT_GENERIC& header);
  virtual void init_header_values(int32_t storage_type, int32_t nbx, int32_t nby, double dx,
                                  double dy, double origx, double origy, double translx,
                                  double transly, std::optional<int32_t> nb_blocks = std::nullopt,
                                  std::optional<int32_t> nbz = std::nullopt, double dz = 0.0,
                                  double origz = 0.0, double translz = 0.0);
  virtual HEADER_NOLT_ARRAY get_header(std::optional<int32_t> block = std::nullopt) const;
  // The header of the array (no block) or of one of its blocks, as get_header gives it.
  HEADER_NOLT_ARRAY copy_header_of_block(std::optional<int32_t> block = std::nullopt) const {
    return get_header(block);
  }
  // The grid of a file of x y z points taken as the cell centres of a lattice (xyz_points.hpp).
  virtual HEADER_NOLT_ARRAY header_from_xyz_file(std::string_view name) const;
  // 40-51
  virtual void mask_cells_inside_vector(VECTOR& polygon, double shift_x = 0.0, double shift_y = 0.0,
                                        bool keep = false);
  // The same selection under the name the model set-ups call it by.
  void list_cells_inside_vector(VECTOR& polygon, double shift_x = 0.0, double shift_y = 0.0,
                                bool keep = false) {
    mask_cells_inside_vector(polygon, shift_x, shift_y, keep);
  }
  virtual void select_cells_by_condition(const FILTER_HEADER& condition,
                                         std::optional<bool> keep = std::nullopt) = 0;
  virtual void get_xy_from_ij(int32_t i, int32_t j, double& x, double& y,
                              bool translate = false) const;
  virtual void get_ij_from_xy(double& x, double& y, int32_t& i, int32_t& j,
                              bool translate = false) const;
  virtual void find_cells_in_zone(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                                  std::optional<float> value = std::nullopt,
                                  bool fill_inside = true, bool fractional = false, int8_t mode = 1,
                                  bool use_vector_value = false);
  // (first column, last column, first row, last row) of the cells under a window given as a
  // one-cell header (origin = lower-left corner, dx and dy = width and height); left as they
  // were, with a message, when the window does not lie inside the array.
  virtual void extract_sub_array(const HEADER_NOLT_GENERIC& window,
                                 std::array<int32_t, 4>& indices) const;
  virtual void compute_blocks_extent();
  virtual void write_mask_file(std::string_view name);
  virtual INCLUDED_AREA get_included_area(const HEADER_NOLT_ARRAY& other) const;
  // Whole megabytes of the cells, past 64 bits the largest 64-bit count.
  virtual int64_t get_size_in_megabytes() const;
  // (imin, imax, jmin, jmax) of a patch; (nbx, 0, nby, 0) for an empty one.
  virtual std::array<int32_t, 4> get_patch_window(int32_t patch) const;
  // The patch window under the name of its table entry: the patch's cell numbers turned back
  // into (i, j), bounded.
  std::array<int32_t, 4> get_patch_cell_indices(int32_t patch) const {
    return get_patch_window(patch);
  }
  virtual bool is_point_inside(const VECTOR& vector) const;
  // ---- end of the table ----

  // Releases everything the array owns (values of the types, mask, patch list, statistics,
  // palette tables, filter tables) and clears the references; the header stays.
  virtual void release();

  // The patch at `current_patch`, or null.
  DYNAMIC_LIST_OF_INTEGER* current_patch_list();
  // Whether the mask is made.
  bool has_mask() const { return mask.is_allocated(); }
};

// Stops before a table of the array's cells (`part`: its values, its mask) of `bytes_per_cell`
// bytes a cell over nbx x nby cells and `layers` layers that no grid may have
// (require_grid_storage); the message names the array's file and counts.
void require_cell_storage(const NOLT_ARRAY& a, std::string_view part, int64_t bytes_per_cell,
                          int32_t layers);

// Growth of a patch list by one member and of a patch by one cell number. Storage grows at
// least geometrically for the list and geometrically up to the patch's increment for its
// cells, so that neither a list of many small patches nor a patch of a large grid costs more
// than its content.
void add_patch_list_member(DYNAMIC_SET_OF_INTEGERS& list, int32_t increment);
void add_cell_number(DYNAMIC_LIST_OF_INTEGER& patch, int32_t cell);

// Centre of cell (i, j) of a block (a single-block array reached through a block list).
void get_cell_center_of_block(const NOLT_ARRAY& block, int32_t i, int32_t j, double& x, double& y,
                              bool translate = false);

class NOLT_REAL_2D : public NOLT_ARRAY {
 public:
  Array2<float> values;    // nbx x nby
  float nullvalue = 0.0f;  // no-data value of the images and foreign files

  void plot(const PLOT_OPTIONS& options) override { plot_real_2d(options); }
  void allocate() override { allocate_real_2d(); }
  void read_binary(const HEADER_NOLT_ARRAY* window = nullptr,
                   std::optional<bool> reallocate = std::nullopt) override {
    read_binary_real_2d(window, reallocate);
  }
  void write_binary() override { write_binary_real_2d(); }
  void reset_values() override { reset_values_real_2d(); }
  void init_from_header(const HEADER_NOLT_GENERIC& header) override {
    init_from_header_real_2d(header);
  }
  void build_patches(FILTER_HEADER& criterion, bool use_mask) override {
    build_patches_real_2d(criterion, use_mask);
  }
  Array2<double> get_patch_statistics(const FILTER_HEADER& options, bool use_mask) override {
    return get_patch_statistics_real_2d(options, use_mask);
  }
  void set_vector_values(VECTOR& vector) override { set_vector_values_real_2d(vector); }
  void select_cells_by_condition(const FILTER_HEADER& condition,
                                 std::optional<bool> keep = std::nullopt) override {
    select_cells_by_condition_real_2d(condition, keep);
  }
  void find_cells_in_zone(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                          std::optional<float> value = std::nullopt, bool fill_inside = true,
                          bool fractional = false, int8_t mode = 1,
                          bool use_vector_value = false) override {
    find_cells_in_zone_real_2d(zones, shift_x, shift_y, value, fill_inside, fractional, mode,
                               use_vector_value);
  }

  // Members answering the table entries above.
  void plot_real_2d(const PLOT_OPTIONS& options);
  void allocate_real_2d();
  void read_binary_real_2d(const HEADER_NOLT_ARRAY* window = nullptr,
                           std::optional<bool> reallocate = std::nullopt);
  void write_binary_real_2d();
  void reset_values_real_2d();
  void init_from_header_real_2d(const HEADER_NOLT_GENERIC& header);
  void build_patches_real_2d(FILTER_HEADER& criterion, bool use_mask);
  Array2<double> get_patch_statistics_real_2d(const FILTER_HEADER& options, bool use_mask);
  void set_vector_values_real_2d(VECTOR& vector);
  void select_cells_by_condition_real_2d(const FILTER_HEADER& condition,
                                         std::optional<bool> keep = std::nullopt);
  // The same selection under the name the land-use treatment calls it by.
  void select_cells_by_value_real_2d(const FILTER_HEADER& condition,
                                     std::optional<bool> keep = std::nullopt) {
    select_cells_by_condition_real_2d(condition, keep);
  }
  // The cell condition of the filter code and real operand, on a mask first made with every
  // cell selected when missing: ANDed into the mask with `combine`, replacing it otherwise. An
  // absent `combine` takes the last one given (false at first).
  void apply_cell_operation_real_2d(const FILTER_HEADER& request,
                                    std::optional<bool> combine = std::nullopt);
  void find_cells_in_zone_real_2d(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                                  std::optional<float> value = std::nullopt,
                                  bool fill_inside = true, bool fractional = false, int8_t mode = 1,
                                  bool use_vector_value = false);

  // Own entries 52-83, in order.
  virtual float interpolate_at_point_real_2d(double x, double y);
  virtual void compute_slope_real_2d(std::string_view input_name, int32_t option,
                                     std::optional<float> nodata = std::nullopt,
                                     std::optional<std::string> output_name = std::nullopt,
                                     const HEADER_NOLT_ARRAY* window = nullptr,
                                     std::optional<bool> reallocate = std::nullopt);
  virtual void write_part_real_2d(const NOLT_REAL_2D& part);
  virtual void read_xyz_file_real_2d(std::string_view name,
                                     std::optional<int32_t> operator_code = std::nullopt);
  virtual void resample_to_header_real_2d(NOLT_ARRAY& source,
                                          std::optional<double> new_dx = std::nullopt,
                                          std::optional<double> new_dy = std::nullopt,
                                          std::optional<bool> merge_translation = std::nullopt);
  virtual void set_values_from_mask_real_2d(std::optional<float> value = std::nullopt);
  virtual void mask_patches_real_2d(int32_t count, const Array1<int32_t>& patch_numbers,
                                    bool invert);
  virtual void mask_cells_at_vertices_real_2d(const DYNAMIC_LIST_OF_VERTEX& vertices);
  virtual void find_cells_in_zone_with_values_real_2d(ZONES& zones, double shift_x = 0.0,
                                                      double shift_y = 0.0,
                                                      std::optional<float> value = std::nullopt,
                                                      bool fill_inside = true,
                                                      bool fractional = false, int8_t mode = 1,
                                                      bool use_vector_value = false);
  // Adds to each cell the area of it that each polygon (vector with values, as the land-use
  // shapefile gives them) of the zones in use covers: the cell area inside, the covered part
  // where an outline crosses; overlapping polygons add up.
  void add_zone_coverage_real_2d(ZONES& zones) {
    find_cells_in_zone_with_values_real_2d(zones, 0.0, 0.0, std::nullopt, true, true, 0);
  }
  virtual void find_cells_in_vector_real_2d(VECTOR& polygon, double shift_x = 0.0,
                                            double shift_y = 0.0,
                                            std::optional<float> value = std::nullopt,
                                            bool fill_inside = true, bool fractional = false,
                                            bool reset = true);
  virtual void fill_cells_along_vector_real_2d(VECTOR& vector);
  virtual void fill_cells_along_zone_real_2d(ZONE& zone);
  virtual void fill_cells_along_zones_real_2d(ZONES& zones);
  // Fills this array from `source` on the same grid: cell = single(v) / single(10^decimals)
  // for integer sources, single(v) for a double source.
  virtual void convert_real_2d(int32_t decimals, const NOLT_ARRAY& source);
  // Writes the mosaic levels of the array's file (or of the file `name`) and their ".mosaic"
  // index. The factor and the memory limit (megabytes) given are kept for the later calls
  // that give none (2 and 500 at first).
  virtual void build_mosaic(std::optional<int32_t> nb_levels = std::nullopt,
                            std::optional<int32_t> factor = std::nullopt,
                            std::optional<std::vector<int32_t>> factors = std::nullopt,
                            std::optional<std::string> name = std::nullopt,
                            std::optional<int32_t> memory_limit = std::nullopt,
                            std::optional<float> nodata = std::nullopt);
  // One level from the file `input_name`: this array takes the level's header and file name,
  // which `output_name` also receives.
  virtual void build_mosaic_step(std::string_view input_name, std::string& output_name,
                                 int32_t factor, int32_t memory_limit,
                                 std::optional<float> nodata = std::nullopt);
  // Direction 1 reverses the order of the rows, 2 the order of the columns.
  virtual void flip_values_real_2d(int32_t direction);
  // The same mirroring under the name the file readers use.
  void flip_real_2d(int32_t direction) { flip_values_real_2d(direction); }
  // Area-weighted mean (code 1, the default), minimum (3) or maximum (4) of the selected cells
  // inside the polygon moved against the grid by the shifts; 0 for any other code.
  virtual float get_statistic_in_vector_real_2d(VECTOR& vector,
                                                std::optional<double> shift_x = std::nullopt,
                                                std::optional<double> shift_y = std::nullopt,
                                                std::optional<int32_t> code = std::nullopt);
  virtual void tabulate_border_real_2d(const HEADER_NOLT_ARRAY& target,
                                       std::optional<std::array<int32_t, 2>> method = std::nullopt,
                                       float* result = nullptr, TABULAR_VALUES* table = nullptr,
                                       std::optional<int8_t> orientation = std::nullopt);
  // Adds to every cell the value of the window operation (the filter's code, or the cell's
  // code in the classification) over the source cells under it; a cell without selected
  // source data becomes -999999 and unselected. The source is enlarged in place when it does
  // not cover this array.
  virtual void fill_array_from_array_real_2D(
      NOLT_REAL_2D& source, const FILTER_HEADER* filter = nullptr,
      const NOLT_INTEGER_2D* classification_array_opt = nullptr);
  virtual void transpose_real_2d();
  // A new array holding the cells under a window (one-cell header: corner, width, height).
  virtual std::unique_ptr<NOLT_REAL_2D> init_like_real_2d(const HEADER_NOLT_GENERIC& window);
  // Copies the window between (x1, y1) and (x2, y2) of this array into target; the corners are
  // moved onto the window's cell edges in place.
  virtual void copy_values_between_points_real_2d(NOLT_REAL_2D& target, double& x1, double& x2,
                                                  double& y1, double& y2, double dx, double dy);
  virtual void write_ppm_real_2d(std::optional<std::string> name = std::nullopt,
                                 std::optional<int32_t> scale = std::nullopt);
  virtual void write_png_real_2d(std::optional<std::string> name = std::nullopt,
                                 std::optional<int32_t> scale = std::nullopt);
  virtual void export_image_real_2d(std::string_view format,
                                    std::optional<std::string> name = std::nullopt,
                                    std::optional<int32_t> scale = std::nullopt,
                                    std::optional<bool> georeference = std::nullopt);
  virtual void update_palette_real_2d(float null_value,
                                      std::optional<std::array<int32_t, 4>> window = std::nullopt,
                                      std::optional<bool> force_filter = std::nullopt,
                                      std::optional<bool> use_drawing_steps = std::nullopt);
  // Grows (passes > 0) or shrinks (passes < 0) the mask's first layer by the stencil, filling
  // the values of the cells that change by the stencil's fill mode.
  virtual void grow_mask_real_2d(const FILTER_HEADER& stencil);
  // Closes the patches of less than 10000 square units, one ring per pass, from the known
  // cells around them.
  virtual void fill_small_patches_real_2d(FILTER_HEADER& options);
  // The distinct values of the selected cells (every cell without a mask), ascending.
  virtual void get_distinct_values_real_2d(SORTED_LIST_OF_DOUBLE& list);
  // Whether a cell inside the polygon holds another value than `value`, on the values read
  // again from the array's file.
  virtual bool find_other_value_in_vector_real_2d(VECTOR& vector, float value);
  // One square polygon per cell (every cell, or the selected ones) carrying the cell value as
  // the attribute `attribute`; with `reuse_zones` the zones of the set take the attribute.
  virtual void cells_to_polygons_real_2d(ZONES& zones, std::string_view attribute,
                                         bool selected_only, bool world_coordinates,
                                         bool reuse_zones, int16_t decimals);

  void release() override;
};

// Whether a cell value is the no-data value: equal to it, or, when the no-data value is no
// number (which equals nothing, itself included), a NaN as well. The shared rule for cells
// whose no-data value is NaN, here and wherever a model compares cells with a null value.
inline bool is_nodata_value(float value, float nodata) {
  return value == nodata || (std::isnan(nodata) && std::isnan(value));
}

// After a selection of the cells that differ from a no-data value (code 6): when that value is
// no number, it differs from every value, itself included, so the cells holding a NaN are
// unselected here as the no-data cells they are. A numeric no-data value changes nothing.
void deselect_nan_nodata_cells(NOLT_REAL_2D& a, float nodata);

class NOLT_DOUBLE_2D : public NOLT_ARRAY {
 public:
  Array2<double> values;  // nbx x nby

  void allocate() override { allocate_double_2d(); }
  void read_binary(const HEADER_NOLT_ARRAY* window = nullptr,
                   std::optional<bool> reallocate = std::nullopt) override {
    read_binary_double_2d(window, reallocate);
  }
  void write_binary() override { write_binary_double_2d(); }
  void reset_values() override { reset_values_double_2d(); }
  void init_from_header(const HEADER_NOLT_GENERIC& header) override {
    init_from_header_double_2d(header);
  }
  void build_patches(FILTER_HEADER& criterion, bool use_mask) override {
    build_patches_double_2d(criterion, use_mask);
  }
  Array2<double> get_patch_statistics(const FILTER_HEADER& options, bool use_mask) override {
    return get_patch_statistics_double_2d(options, use_mask);
  }
  void set_vector_values(VECTOR& vector) override { set_vector_values_double_2d(vector); }
  void select_cells_by_condition(const FILTER_HEADER& condition,
                                 std::optional<bool> keep = std::nullopt) override {
    select_cells_by_condition_double_2d(condition, keep);
  }

  void allocate_double_2d();
  void read_binary_double_2d(const HEADER_NOLT_ARRAY* window = nullptr,
                             std::optional<bool> reallocate = std::nullopt);
  void write_binary_double_2d();
  void reset_values_double_2d();
  void init_from_header_double_2d(const HEADER_NOLT_GENERIC& header);
  void build_patches_double_2d(FILTER_HEADER& criterion, bool use_mask);
  Array2<double> get_patch_statistics_double_2d(const FILTER_HEADER& options, bool use_mask);
  void set_vector_values_double_2d(VECTOR& vector);
  void select_cells_by_condition_double_2d(const FILTER_HEADER& condition,
                                           std::optional<bool> keep = std::nullopt);

  // Own entries 52-54.
  virtual float interpolate_at_point_double_2d(double x, double y);
  // Cell = double(v) / double(10^decimals) for integer sources, double(v) for a real source.
  virtual void convert_double_2d(int32_t decimals, const NOLT_ARRAY& source);
  virtual void resample_to_header_double_2d(NOLT_ARRAY& source,
                                            std::optional<double> new_dx = std::nullopt,
                                            std::optional<double> new_dy = std::nullopt,
                                            std::optional<bool> merge_translation = std::nullopt);

  void release() override;
};

class NOLT_REAL_MB_2D : public NOLT_ARRAY {
 public:
  Array1<NOLT_REAL_2D> real_blocks;  // owned blocks, 1..nb_blocks

  NOLT_REAL_MB_2D() = default;
  NOLT_REAL_MB_2D(const NOLT_REAL_MB_2D& other);
  NOLT_REAL_MB_2D& operator=(const NOLT_REAL_MB_2D& other);

  void allocate_blocks() override { allocate_blocks_real_mb_2d(); }
  void allocate() override { allocate_real_mb_2d(); }
  void read_binary(const HEADER_NOLT_ARRAY* window = nullptr,
                   std::optional<bool> reallocate = std::nullopt) override {
    read_binary_real_mb_2d(window, reallocate);
  }
  void write_binary() override { write_binary_real_mb_2d(); }
  void reset_values() override { reset_values_real_mb_2d(); }
  void init_from_header(const HEADER_NOLT_GENERIC& header) override {
    init_from_header_real_mb_2d(header);
  }
  void build_patches(FILTER_HEADER& criterion, bool use_mask) override {
    build_patches_real_mb_2d(criterion, use_mask);
  }
  Array2<double> get_patch_statistics(const FILTER_HEADER& options, bool use_mask) override {
    return get_patch_statistics_real_mb_2d(options, use_mask);
  }
  void set_vector_values(VECTOR& vector) override { set_vector_values_real_mb_2d(vector); }
  void select_cells_by_condition(const FILTER_HEADER& condition,
                                 std::optional<bool> keep = std::nullopt) override {
    select_cells_by_condition_real_mb_2d(condition, keep);
  }

  void allocate_blocks_real_mb_2d();
  void allocate_real_mb_2d();
  void read_binary_real_mb_2d(const HEADER_NOLT_ARRAY* window = nullptr,
                              std::optional<bool> reallocate = std::nullopt);
  // The values of every block from the array's file.
  void read_binary_values() { read_binary_real_mb_2d(); }
  void write_binary_real_mb_2d();
  void reset_values_real_mb_2d();
  void init_from_header_real_mb_2d(const HEADER_NOLT_GENERIC& header);
  void build_patches_real_mb_2d(FILTER_HEADER& criterion, bool use_mask);
  Array2<double> get_patch_statistics_real_mb_2d(const FILTER_HEADER& options, bool use_mask);
  void set_vector_values_real_mb_2d(VECTOR& vector);
  void select_cells_by_condition_real_mb_2d(const FILTER_HEADER& condition,
                                            std::optional<bool> keep = std::nullopt);
  // NoltHydrology's condition, block by block as the integer one (each block's own mask, the
  // real operand, this member's own combine setting); nothing without a block.
  void apply_cell_operation_real_mb_2d(const FILTER_HEADER& condition,
                                       std::optional<bool> combine = std::nullopt);

  // Own entries 52-57.
  virtual float interpolate_at_point_real_mb_2d(double x, double y);
  virtual void associate_blocks_real_mb_2d();
  // Each block takes the mask of the same block of `other` (none where it has none).
  virtual void copy_masks_real_mb_2d(const NOLT_REAL_MB_2D& other);
  // Every block cell: value where its block's mask flag is true, 0 elsewhere; with -99999 the
  // selected cells keep their values.
  virtual void set_value_all_blocks_real_mb_2d(std::optional<float> value = std::nullopt);
  virtual void merge_blocks_real_mb_2d(const std::vector<NOLT_REAL_2D>* arrays = nullptr,
                                       DYNAMIC_LIST_OF_NOLT_ARRAY* list = nullptr);
  // Tiles of at most nbx_max x nby_max cells of a NOLT_REAL_2D source, as this array's blocks;
  // any other source leaves this array untouched.
  virtual void split_into_blocks_real_mb_2d(const NOLT_ARRAY& source, int32_t nbx_max,
                                            int32_t nby_max);

  void release() override;
};

class NOLT_LOGICAL4_2D : public NOLT_ARRAY {
 public:
  Array2<int32_t> values;  // nbx x nby 4-byte logicals, true = -1

  void allocate() override { allocate_logical4_2d(); }
  void read_binary(const HEADER_NOLT_ARRAY* window = nullptr,
                   std::optional<bool> reallocate = std::nullopt) override {
    read_binary_logical4_2d(window, reallocate);
  }
  void write_binary() override { write_binary_logical4_2d(); }
  void reset_values() override { reset_values_logical4_2d(); }
  void init_from_header(const HEADER_NOLT_GENERIC& header) override {
    init_from_header_logical4_2d(header);
  }
  void build_patches(FILTER_HEADER& criterion, bool use_mask) override {
    build_patches_logical4_2d(criterion, use_mask);
  }
  Array2<double> get_patch_statistics(const FILTER_HEADER& options, bool use_mask) override {
    return get_patch_statistics_logical4_2d(options, use_mask);
  }
  void set_vector_values(VECTOR& vector) override { set_vector_values_logical4_2d(vector); }
  void select_cells_by_condition(const FILTER_HEADER& condition,
                                 std::optional<bool> keep = std::nullopt) override {
    select_cells_by_condition_logical4_2d(condition, keep);
  }
  void find_cells_in_zone(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                          std::optional<float> value = std::nullopt, bool fill_inside = true,
                          bool fractional = false, int8_t mode = 1,
                          bool use_vector_value = false) override {
    (void)use_vector_value;
    find_cells_in_zone_logical4_2d(zones, shift_x, shift_y, value, fill_inside, fractional, mode);
  }

  void allocate_logical4_2d();
  void read_binary_logical4_2d(const HEADER_NOLT_ARRAY* window = nullptr,
                               std::optional<bool> reallocate = std::nullopt);
  void write_binary_logical4_2d();
  void reset_values_logical4_2d();
  void init_from_header_logical4_2d(const HEADER_NOLT_GENERIC& header);
  void build_patches_logical4_2d(FILTER_HEADER& criterion, bool use_mask);
  Array2<double> get_patch_statistics_logical4_2d(const FILTER_HEADER& options, bool use_mask);
  void set_vector_values_logical4_2d(VECTOR& vector);
  void select_cells_by_condition_logical4_2d(const FILTER_HEADER& condition,
                                             std::optional<bool> keep = std::nullopt);
  void find_cells_in_zone_logical4_2d(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                                      std::optional<float> value = std::nullopt,
                                      bool fill_inside = true, bool fractional = false,
                                      int8_t mode = 1);

  // Own entries 52-56.
  virtual float interpolate_at_point_logical4_2d(double x, double y);
  virtual void find_cells_in_vector_logical4_2d(VECTOR& polygon, double shift_x = 0.0,
                                                double shift_y = 0.0);
  virtual std::unique_ptr<NOLT_LOGICAL4_2D> init_like_logical4_2d(
      const HEADER_NOLT_GENERIC& window);
  // The passes of grow_mask_real_2d on the array's own true cells, without filling.
  virtual void grow_cells_logical4_2d(const FILTER_HEADER& stencil);
  // The cells inside the polygons of the shapefile `base_name`.shp, on the grid of `header`
  // (made around the shapes when its nbx is 0), written under `base_name`; false, with the
  // array untouched, when the shapes lie off the grid.
  virtual bool mask_from_shapefile_logical4_2d(std::string_view base_name,
                                               HEADER_NOLT_ARRAY& header,
                                               std::optional<int32_t> reader_option = std::nullopt,
                                               std::optional<int32_t> name_field = std::nullopt);

  void release() override;
};

class NOLT_INTEGER_2D : public NOLT_ARRAY {
 public:
  Array2<int32_t> values;  // nbx x nby

  void plot(const PLOT_OPTIONS& options) override { plot_integer_2d(options); }
  void allocate() override { allocate_integer_2d(); }
  void read_binary(const HEADER_NOLT_ARRAY* window = nullptr,
                   std::optional<bool> reallocate = std::nullopt) override {
    read_binary_integer_2d(window, reallocate);
  }
  void write_binary() override { write_binary_integer_2d(); }
  void reset_values() override { reset_values_integer_2d(); }
  void init_from_header(const HEADER_NOLT_GENERIC& header) override {
    init_from_header_integer_2d(header);
  }
  void build_patches(FILTER_HEADER& criterion, bool use_mask) override {
    build_patches_integer_2d(criterion, use_mask);
  }
  Array2<double> get_patch_statistics(const FILTER_HEADER& options, bool use_mask) override {
    return get_patch_statistics_integer_2d(options, use_mask);
  }
  void set_vector_values(VECTOR& vector) override { set_vector_values_integer_2d(vector); }
  void select_cells_by_condition(const FILTER_HEADER& condition,
                                 std::optional<bool> keep = std::nullopt) override {
    select_cells_by_condition_integer_2d(condition, keep);
  }

  void plot_integer_2d(const PLOT_OPTIONS& options);
  void allocate_integer_2d();
  void read_binary_integer_2d(const HEADER_NOLT_ARRAY* window = nullptr,
                              std::optional<bool> reallocate = std::nullopt);
  void write_binary_integer_2d();
  void reset_values_integer_2d();
  void init_from_header_integer_2d(const HEADER_NOLT_GENERIC& header);
  void build_patches_integer_2d(FILTER_HEADER& criterion, bool use_mask);
  Array2<double> get_patch_statistics_integer_2d(const FILTER_HEADER& options, bool use_mask);
  void set_vector_values_integer_2d(VECTOR& vector);
  void select_cells_by_condition_integer_2d(const FILTER_HEADER& condition,
                                            std::optional<bool> keep = std::nullopt);
  // NoltHydrology's condition: a missing mask is made with every cell selected, then the
  // comparison replaces it, or restricts it when the combine setting is on. A given `combine`
  // becomes the setting of this member for every later call (off at the start).
  void apply_cell_operation_integer_2d(const FILTER_HEADER& condition,
                                       std::optional<bool> combine = std::nullopt);

  // Own entries 52-54.
  virtual float interpolate_at_point_integer_2d(double x, double y);
  virtual void integer_2d_to_vectors();
  virtual void import_jpeg_integer_2d(std::optional<std::string> name = std::nullopt,
                                      std::optional<std::string> extension = std::nullopt,
                                      const HEADER_NOLT_ARRAY* header = nullptr);

  void release() override;
};

class NOLT_REAL_3D : public NOLT_ARRAY {
 public:
  Array3<float> values;  // nbx x nby x nbz

  void allocate() override { allocate_real_3d(); }
  void read_binary(const HEADER_NOLT_ARRAY* window = nullptr,
                   std::optional<bool> reallocate = std::nullopt) override {
    read_binary_real_3d(window, reallocate);
  }
  void write_binary() override { write_binary_real_3d(); }
  void reset_values() override { reset_values_real_3d(); }
  void init_from_header(const HEADER_NOLT_GENERIC& header) override {
    init_from_header_real_3d(header);
  }
  void build_patches(FILTER_HEADER& criterion, bool use_mask) override {
    build_patches_real_3d(criterion, use_mask);
  }
  Array2<double> get_patch_statistics(const FILTER_HEADER& options, bool use_mask) override {
    return get_patch_statistics_real_3d(options, use_mask);
  }
  void set_vector_values(VECTOR& vector) override { set_vector_values_real_3d(vector); }
  void select_cells_by_condition(const FILTER_HEADER& condition,
                                 std::optional<bool> keep = std::nullopt) override {
    select_cells_by_condition_real_3d(condition, keep);
  }

  void allocate_real_3d();
  void read_binary_real_3d(const HEADER_NOLT_ARRAY* window = nullptr,
                           std::optional<bool> reallocate = std::nullopt);
  void write_binary_real_3d();
  void reset_values_real_3d();
  void init_from_header_real_3d(const HEADER_NOLT_GENERIC& header);
  void build_patches_real_3d(FILTER_HEADER& criterion, bool use_mask);
  Array2<double> get_patch_statistics_real_3d(const FILTER_HEADER& options, bool use_mask);
  void set_vector_values_real_3d(VECTOR& vector);
  void select_cells_by_condition_real_3d(const FILTER_HEADER& condition,
                                         std::optional<bool> keep = std::nullopt);

  // Own entry 52.
  virtual float interpolate_at_point_real_3d(double x, double y);

  void release() override;
};

class NOLT_INTEGER8_2D : public NOLT_ARRAY {
 public:
  Array2<int64_t> values;  // nbx x nby

  void allocate() override { allocate_integer8_2d(); }
  void read_binary(const HEADER_NOLT_ARRAY* window = nullptr,
                   std::optional<bool> reallocate = std::nullopt) override {
    read_binary_integer8_2d(window, reallocate);
  }
  void write_binary() override { write_binary_integer8_2d(); }
  void reset_values() override { reset_values_integer8_2d(); }
  void init_from_header(const HEADER_NOLT_GENERIC& header) override {
    init_from_header_integer8_2d(header);
  }
  void build_patches(FILTER_HEADER& criterion, bool use_mask) override {
    build_patches_integer8_2d(criterion, use_mask);
  }
  Array2<double> get_patch_statistics(const FILTER_HEADER& options, bool use_mask) override {
    return get_patch_statistics_integer8_2d(options, use_mask);
  }
  void set_vector_values(VECTOR& vector) override { set_vector_values_integer8_2d(vector); }
  void select_cells_by_condition(const FILTER_HEADER& condition,
                                 std::optional<bool> keep = std::nullopt) override {
    select_cells_by_condition_integer8_2d(condition, keep);
  }

  void allocate_integer8_2d();
  void read_binary_integer8_2d(const HEADER_NOLT_ARRAY* window = nullptr,
                               std::optional<bool> reallocate = std::nullopt);
  void write_binary_integer8_2d();
  void reset_values_integer8_2d();
  void init_from_header_integer8_2d(const HEADER_NOLT_GENERIC& header);
  void build_patches_integer8_2d(FILTER_HEADER& criterion, bool use_mask);
  Array2<double> get_patch_statistics_integer8_2d(const FILTER_HEADER& options, bool use_mask);
  void set_vector_values_integer8_2d(VECTOR& vector);
  void select_cells_by_condition_integer8_2d(const FILTER_HEADER& condition,
                                             std::optional<bool> keep = std::nullopt);
  // NoltHydrology's condition on the 64-bit operand, as apply_cell_operation_integer_2d: a
  // missing mask is made with every cell selected, then the comparison replaces it, or
  // restricts it when the combine setting of this member is on (off at the start).
  void apply_cell_operation_integer8_2d(const FILTER_HEADER& condition,
                                        std::optional<bool> combine = std::nullopt);

  // Own entries 52-53.
  virtual float interpolate_at_point_integer8_2d(double x, double y);
  // Fixed point: the value in units of 10^-decimals, rounded to a resolution of
  // 10^-kept_decimals (integer sources ignore kept_decimals).
  virtual void convert_integer8_2d(int32_t kept_decimals, int32_t decimals,
                                   const NOLT_ARRAY& source);

  void release() override;
};

class NOLT_INTEGER_MB_2D : public NOLT_ARRAY {
 public:
  Array1<NOLT_INTEGER_2D> integer_blocks;  // owned blocks, 1..nb_blocks

  NOLT_INTEGER_MB_2D() = default;
  NOLT_INTEGER_MB_2D(const NOLT_INTEGER_MB_2D& other);
  NOLT_INTEGER_MB_2D& operator=(const NOLT_INTEGER_MB_2D& other);

  void allocate_blocks() override { allocate_blocks_integer_mb_2d(); }
  void allocate() override { allocate_integer_mb_2d(); }
  void read_binary(const HEADER_NOLT_ARRAY* window = nullptr,
                   std::optional<bool> reallocate = std::nullopt) override {
    read_binary_integer_mb_2d(window, reallocate);
  }
  void write_binary() override { write_binary_integer_mb_2d(); }
  void reset_values() override { reset_values_integer_mb_2d(); }
  void init_from_header(const HEADER_NOLT_GENERIC& header) override {
    init_from_header_integer_mb_2d(header);
  }
  void build_patches(FILTER_HEADER& criterion, bool use_mask) override {
    build_patches_integer_mb_2d(criterion, use_mask);
  }
  Array2<double> get_patch_statistics(const FILTER_HEADER& options, bool use_mask) override {
    return get_patch_statistics_integer_mb_2d(options, use_mask);
  }
  void set_vector_values(VECTOR& vector) override { set_vector_values_integer_mb_2d(vector); }
  void select_cells_by_condition(const FILTER_HEADER& condition,
                                 std::optional<bool> keep = std::nullopt) override {
    select_cells_by_condition_integer_mb_2d(condition, keep);
  }

  void allocate_blocks_integer_mb_2d();
  void allocate_integer_mb_2d();
  void read_binary_integer_mb_2d(const HEADER_NOLT_ARRAY* window = nullptr,
                                 std::optional<bool> reallocate = std::nullopt);
  void write_binary_integer_mb_2d();
  void reset_values_integer_mb_2d();
  void init_from_header_integer_mb_2d(const HEADER_NOLT_GENERIC& header);
  void build_patches_integer_mb_2d(FILTER_HEADER& criterion, bool use_mask);
  Array2<double> get_patch_statistics_integer_mb_2d(const FILTER_HEADER& options, bool use_mask);
  void set_vector_values_integer_mb_2d(VECTOR& vector);
  void select_cells_by_condition_integer_mb_2d(const FILTER_HEADER& condition,
                                               std::optional<bool> keep = std::nullopt);

  // Own entries 52-53.
  virtual float interpolate_at_point_integer_mb_2d(double x, double y);
  virtual void associate_blocks_integer_mb_2d();

  void release() override;
};

// The block map of a 2D simulation (its files are read and written by the block-map layer).
class NOLT_INTEGER_MNAP_2D : public NOLT_INTEGER_MB_2D {
 public:
  void read_array(std::string_view name, const HEADER_NOLT_ARRAY* window = nullptr,
                  std::optional<bool> reallocate = std::nullopt) override {
    read_mnap_and_translation(name, window, reallocate);
  }
  void write_array_within_size(std::string_view name, std::optional<bool> write_mask = std::nullopt,
                               std::optional<int32_t> nbx_max = std::nullopt,
                               std::optional<int32_t> nby_max = std::nullopt,
                               std::optional<bool> with_translation = std::nullopt) override {
    write_mnap_file(name, write_mask, nbx_max, nby_max, with_translation);
  }

  // G.trl, G.par and G.mnap of the generic name G; the window and reallocate arguments are
  // not used. A second read replaces the blocks and contours.
  void read_mnap_and_translation(std::string_view name, const HEADER_NOLT_ARRAY* window = nullptr,
                                 std::optional<bool> reallocate = std::nullopt);
  // The ".mnap" form, in the file named as given; write_mask and the size limits are not used.
  void write_mnap_file(std::string_view name, std::optional<bool> write_mask = std::nullopt,
                       std::optional<int32_t> nbx_max = std::nullopt,
                       std::optional<int32_t> nby_max = std::nullopt,
                       std::optional<bool> with_translation = std::nullopt);

  // Own entry 54: the first block whose map holds 1 at the point's cell (outer ring of cells
  // excluded); block 0 when none.
  virtual void get_ij_from_xy_mnap(double& x, double& y, int32_t& i, int32_t& j, int32_t& block,
                                   bool translate = false);

  // One contour per block, in block order, as the ".mnap" file gives it (often empty).
  DYNAMIC_LIST_OF_VECTOR block_contours;
};

// Per W-level cell, the number of the computational node that lies there (0: no node).
class NOLT_NODES_MB_2D : public NOLT_INTEGER_MB_2D {
 public:
  // Own entries 54-58.
  // Takes the geometry of any array (a single-block one as block 1 at origin 0) and
  // allocates the values, all 0.
  virtual void init_from_array_nodes_mb_2d(const NOLT_ARRAY& source);
  virtual void set_value_at_xy_nodes_mb_2d(double x, double y, int32_t value);
  virtual void set_value_at_ij_nodes_mb_2d(int32_t i, int32_t j, int32_t value);
  virtual int32_t get_value_at_xy_nodes_mb_2d(double x, double y) const;
  virtual int32_t get_value_at_ij_nodes_mb_2d(int32_t i, int32_t j) const;
  // Entry 54 and the reads and writes by cell under the names the 2D blocks, the grids and the
  // fast-marching grid give them.
  int32_t get_cell_value_nodes_mb_2d(int32_t i, int32_t j) const {
    return get_value_at_ij_nodes_mb_2d(i, j);
  }
  void copy_from_integer_mb_nodes_mb_2d(const NOLT_ARRAY& source) {
    init_from_array_nodes_mb_2d(source);
  }
  void set_cell_value_nodes_mb_2d(int32_t i, int32_t j, int32_t value) {
    set_value_at_ij_nodes_mb_2d(i, j, value);
  }
  // For a grid of one block, where set_value_at_ij_nodes_mb_2d(i, j, v) writes: cell
  // (columns[i - 1], rows[j - 1]) of block 1 for 1 <= i <= nx, 1 <= j <= ny when both are
  // above 0, no cell when either is 0. False, with nothing given, for any other number of
  // blocks.
  bool single_block_cells(int32_t nx, int32_t ny, std::vector<int32_t>& columns,
                          std::vector<int32_t>& rows) const;
};

// One entry of a list of arrays. A reserved entry (no array yet) is active and owned, so that
// an array a caller then sets there takes part in the operations over the list and is freed
// with it; users of the list pass over an entry without an array. Adding an array makes its
// entry active and owned unless told otherwise.
struct NOLT_ARRAY_PTR {
  NOLT_ARRAY* array = nullptr;
  bool active = true;      // users of the list take only active entries
  bool owns_array = true;  // releasing the list releases and frees the array
};

// The mosaic's kept factor and memory limit back to 2 and 500, as at load (tests).
void reset_mosaic_settings();

// The view of the drawing code: its area is the visible area and its cell sizes are the size of
// one screen pixel in map units. All zero until the host sets it.
HEADER_NOLT_ARRAY& view_header();

// Growable list of arrays of any element type; owned entries are freed with the list.
class DYNAMIC_LIST_OF_NOLT_ARRAY {
 public:
  Array1<NOLT_ARRAY_PTR> entries;  // length = capacity (1 right after init)
  int32_t increment = 10;
  int32_t count = 0;
  int32_t capacity = 0;

  DYNAMIC_LIST_OF_NOLT_ARRAY() = default;
  DYNAMIC_LIST_OF_NOLT_ARRAY(const DYNAMIC_LIST_OF_NOLT_ARRAY&) = delete;
  DYNAMIC_LIST_OF_NOLT_ARRAY& operator=(const DYNAMIC_LIST_OF_NOLT_ARRAY&) = delete;
  virtual ~DYNAMIC_LIST_OF_NOLT_ARRAY();

  // Reserves n entries at the end (null array, active and owned).
  virtual void allocate_array_list(int32_t n);
  // Appends a reference to the array; both flags true unless given.
  virtual void add_to_array_list(NOLT_ARRAY& array, std::optional<bool> owns_array = std::nullopt,
                                 std::optional<bool> active = std::nullopt);
  // Growth step as given or 10, count and capacity 0, room for one reserved entry. Arrays that
  // the list already owned are freed first rather than lost.
  virtual void init_array_list(std::optional<int32_t> increment = std::nullopt);

  // Frees every owned array, then the entries. Count and capacity return to 0, so that a list
  // used again grows from empty storage instead of indexing the freed one.
  void deallocate_array_list();
};

// For every simulation of F/ListOfSim.txt and every closed vector in use of F/ExtractZones.vec,
// the mean of one quantity over the cells inside the vector (1 depth, 2 and 3 the unit
// discharges, 4 the free surface), one line each in F/ExtractedValues.txt.
void extract_values_over_simulations(std::string_view folder, int8_t quantity);

// Appends the array through allocate_array_list: active, owned unless told otherwise.
void add_array_to_list(DYNAMIC_LIST_OF_NOLT_ARRAY& list, NOLT_ARRAY& array,
                       std::optional<bool> owns_array = std::nullopt);

}  // namespace nolt
