#pragma once
// The regular meshes between the model root and every gridded model: a row (MESH_1D), a
// rectangle (MESH_2D) and a box (MESH_3D) of cells. They carry the grid geometry, exchanged
// with gridded arrays through HEADER_NOLT_ARRAY, and the cell mask with its border codes.
//
// The mask and border-code storages belong to the root (nbx x nby x nbz, a missing dimension
// counting 1, shaped by the most derived class); each class level sees the same bytes through
// a view of its own rank, so that 1D, 2D and 3D code read and write one mask. Releasing a
// level only disassociates its views; the root frees the storages.
//
// Operations follow the root's 44 in table order: 44-49 from MESH_1D, 50-61 from MESH_2D,
// 62-66 from MESH_3D. An operation that overrides an earlier slot keeps that slot's name; its
// class level's own name is given in its comment.

#include <array>
#include <cstdint>
#include <optional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/strided_view.hpp"
#include "core/grid/grid_header.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class NOLT_ARRAY;
class VECTOR;
class EXCHANGE_LIST_OF_VERTEX;

// Non-owning 1-based view of a box of elements stored column-major (i fastest).
template <class T>
class BoxView {
 public:
  BoxView() = default;
  BoxView(T* data, int64_t n1, int64_t n2, int64_t n3) : data_(data), n_{n1, n2, n3} {}

  T& operator()(int64_t i, int64_t j, int64_t k) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (i < 1 || i > n_[0]) detail::array_bounds_failure("BoxView dim 1", i, 1, n_[0]);
    if (j < 1 || j > n_[1]) detail::array_bounds_failure("BoxView dim 2", j, 1, n_[1]);
    if (k < 1 || k > n_[2]) detail::array_bounds_failure("BoxView dim 3", k, 1, n_[2]);
#endif
    return data_[(i - 1) + n_[0] * ((j - 1) + n_[1] * (k - 1))];
  }
  int64_t size(int dim) const { return n_[dim - 1]; }
  T* data() const { return data_; }

 private:
  T* data_ = nullptr;
  std::array<int64_t, 3> n_{0, 0, 0};
};

// The result-writing and time-loop settings of a 2D model exchanged as one plain record.
struct TIME_SETTINGS_2D {
  int32_t max_iteration = 0;
  int32_t write_type = 0;
  int32_t rk_stage_count = 0;
  int8_t reconstruction = 0;
  int8_t limiter = 0;
  double max_time = 0.0;
  double write_frequency = 0.0;
  std::array<double, 3> rk_coefficients{};
  double courant_number = 0.0;
  double max_froude = 0.0;
  bool local_time_stepping = false;
};

class MESH_1D : public MESH_GEN {
 public:
  // 24. get_mesh_header_1d: nby = nbz = 1, dy = dz = dx, origin and translation (x, 0, 0).
  HEADER_NOLT_ARRAY get_mesh_header() override;
  HEADER_NOLT_ARRAY get_mesh_header_1d() { return MESH_1D::get_mesh_header(); }
  // 44. Nothing here.
  virtual void read_mesh_parameters();
  // 45. Reads a gridded array file: its header gives the geometry (through 48), its values the
  // mask of the mesh's own dimension (the first row here, the 2D and 3D meshes their own).
  virtual void set_mesh_from_array_file(std::string_view file_name);
  // The mask from the first row of a real array (a non-zero value truncated toward zero, 1
  // when that gives 0) or of an integer array (its low byte); any other array leaves every
  // cell inactive. The mask made before is released first. Ends with 47.
  virtual void fill_nap_from_array_1d(const NOLT_ARRAY& array);
  // 46. The geometry from a gridded array's header, through 48.
  virtual void set_mesh_from_array(const NOLT_ARRAY& array);
  // 47. allocate_nap_mask_1d: the border codes when not allocated, the active-cell count,
  // node_count when 0, and the codes (1 cell i-1 inactive, 2 cell i+1 inactive) of the active
  // cells 2..nbx-1 whose code is still 0 (a side closes on a neighbour that is not positive),
  // the others counted as interior cells.
  virtual void allocate_nap_mask();
  // 48. set_mesh_from_header_1d: nbx, dx, origin x and translation x; cell_measure = dx.
  virtual void set_mesh_from_header(const HEADER_NOLT_ARRAY& header);
  // 47 and 48 under the 1D mesh's own names.
  void allocate_nap_mask_1d() { MESH_1D::allocate_nap_mask(); }
  void set_mesh_from_header_1d(const HEADER_NOLT_ARRAY& header) {
    MESH_1D::set_mesh_from_header(header);
  }
  // 49. Disassociates the 1D views, then the root release (31).
  virtual void deallocate_mesh_1d();

  // The mask storages (nbx x nby x nbz of the most derived class), allocated when not yet
  // allocated, all 0, with the views of every class level associated to them.
  void allocate_mask_storages();

  VectorView<int8_t> nap;           // nbx cells of the mask
  VectorView<int8_t> border_codes;  // the same cells of the border codes
  int32_t nb_border_nodes = 0;      // crossing ends off the cell centres (border nodes)

 protected:
  // Cell counts of the storages for this class level: (nbx, 1, 1) here.
  virtual std::array<int64_t, 3> mask_shape() const;
  // Points the views of this level (and of the levels above it) at the storages.
  virtual void associate_mask_views();
};

class MESH_2D : public MESH_1D {
 public:
  // 24. nbz 0, dz 0, z of origin and translation 0.
  HEADER_NOLT_ARRAY get_mesh_header() override;
  // 47. The 2D codes: 1, 2, 4, 8 for an inactive neighbour at i-1, i+1, j-1, j+1, on the
  // active cells off the outer rows and columns whose code is still 0.
  void allocate_nap_mask() override;
  // The counts and border codes that end every fill of the mask: place 47 of the table.
  void compute_nap_border_codes();
  // 48. nbx, nby, dx, dy, origin and translation (x, y); cell_measure = dx dy.
  void set_mesh_from_header(const HEADER_NOLT_ARRAY& header) override;
  // The geometry and, through fill_nap_from_array, the mask of a gridded array file.
  void set_mesh_from_array_file(std::string_view file_name) override;
  // 50-53. Fill the mask from the mesh's data, a ".nap" file, a gridded array or polygons.
  // fill_nap_mask: from the crossing lists, in pairs along each row (cells whose centre lies
  // between, within 1e-8; closed sides west and east at the ends) and each column (closed
  // sides south and north on the first and last cells whose centres lie between); the crossing
  // ends off a centre are counted as border nodes.
  virtual void fill_nap_mask();
  // The mask file's header gives the geometry, its values (or, with a "cutcell.vec" and a
  // cut-cell node mode other than 0 and -1, the polygons) the mask (nap_masks.hpp).
  virtual void read_nap_mask(std::string_view file_name);
  // The mask from a real or integer array, single- or multi-block (blocks placed at the
  // nearest cell of their origin); the low byte of a non-zero value, truncated toward zero,
  // becomes the cell's code. Cells that the array does not reach stay inactive, and an array
  // of another type leaves the whole mask inactive. Ends with the border codes.
  virtual void fill_nap_from_array(const NOLT_ARRAY& array);
  virtual void fill_nap_from_vectors(VECTOR* polygon = nullptr);
  // The points of the list that fall on an active cell, in their order (a new list); with
  // translated 1 the points are first brought into the grid's frame.
  virtual std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> keep_exchange_points_in_mask(
      const EXCHANGE_LIST_OF_VERTEX& points, int8_t translated);
  // 54. Writes nbx, nby, dx, dy and the three origin and translation coordinates into an
  // existing header; its other fields stay.
  virtual void fill_header_from_mesh(HEADER_NOLT_ARRAY& header) const;
  // 55, 56. Parameter defaults and reading: nothing for a mesh without parameter file.
  virtual void set_default_parameters();
  virtual void read_simulation_parameters();
  void set_default_parameters_gen();
  void read_simulation_parameters_gen();
  // 57, 58. Copy write_frequency, write_type and local_time_stepping out of or into a record.
  virtual void get_result_settings(TIME_SETTINGS_2D& settings) const;
  virtual void set_result_settings(const TIME_SETTINGS_2D& settings);
  // 59. The mask values inside a window of cells.
  virtual Array2<int32_t> extract_nap_window(const INCLUDED_AREA& window);
  // 60. Disassociates the 2D views and frees the crossing lines, then deallocate_mesh_1d (49).
  virtual void deallocate_mesh_2d();
  // 61. Stores the cut-cell codes (0 when absent); the cut-cell flag is set when their sum
  // is not 0.
  virtual void set_cutcell_options(std::optional<int32_t> border_code = std::nullopt,
                                   std::optional<int32_t> node_code = std::nullopt);

  int32_t nby = 0;
  double dy = 0.0;
  MatrixView<int8_t> nap;
  MatrixView<int8_t> border_codes;
  // Crossings of the boundary polylines with the line of centres of each row (nby, along x)
  // and each column (nbx, along y), in increasing order.
  std::vector<VECTOR> row_crossings;
  std::vector<VECTOR> column_crossings;
  int32_t cutcell_border_mode = 0;  // "Cutcell border"
  int32_t cutcell_node_mode = 0;    // "Cutcell node"
  bool cutcell_mode = false;

 protected:
  std::array<int64_t, 3> mask_shape() const override;
  void associate_mask_views() override;
};

class MESH_3D : public MESH_2D {
 public:
  // 24. get_mesh_header_3d: with nbz, dz and the z of origin and translation.
  HEADER_NOLT_ARRAY get_mesh_header() override;
  HEADER_NOLT_ARRAY get_mesh_header_3d() { return MESH_3D::get_mesh_header(); }
  // 48. The 3D form: nbz, dz and z too; cell_measure = dx dy dz.
  void set_mesh_from_header(const HEADER_NOLT_ARRAY& header) override;
  void set_mesh_from_header_3d(const HEADER_NOLT_ARRAY& header) {
    MESH_3D::set_mesh_from_header(header);
  }
  // The geometry and the mask of a 3D array file, through read_nap_mask_3d.
  void set_mesh_from_array_file(std::string_view file_name) override;
  // 62, 63. The mask from a 3D real array file, or from a 3D real array.
  virtual void read_nap_mask_3d(std::string_view file_name);
  virtual void fill_nap_from_array_3d(const NOLT_ARRAY& array);
  // 64, 65. With exactly one of i, j, k given as 0 (i = 0: along x; j = 0: along y; else
  // along z), the first (last) active cell of that line; 0 when it has none.
  virtual int32_t first_active_cell_3d(int32_t i, int32_t j, int32_t k);
  virtual int32_t last_active_cell_3d(int32_t i, int32_t j, int32_t k);
  // 66. Disassociates the 3D views, then deallocate_mesh_2d (60).
  virtual void deallocate_mesh_3d();

  int32_t nbz = 0;
  double dz = 0.0;
  BoxView<int8_t> nap;
  BoxView<int8_t> border_codes;

 protected:
  std::array<int64_t, 3> mask_shape() const override;
  void associate_mask_views() override;

 private:
  // Position along the line chosen by (i, j, k) of the first (forward) or last active cell.
  int32_t active_cell_on_line(int32_t i, int32_t j, int32_t k, bool forward);
};

}  // namespace nolt
