// Operations of the patch, polygon, zone, image, import and block-map layers, which are not
// available yet: each prints one WARNING line naming itself and changes nothing.

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"

namespace nolt {

namespace {
void not_available(const char* operation) {
  write_line(std::string("WARNING: ") + operation + " is not available yet");
}
}  // namespace

void NOLT_ARRAY::label_patches() { not_available("label_patches"); }

void NOLT_ARRAY::split_patch_connectivity() { not_available("split_patch_connectivity"); }

void NOLT_ARRAY::extract_patch_border(int32_t, int32_t, int32_t, DYNAMIC_LIST_OF_INTEGER*) {
  not_available("extract_patch_border");
}

void NOLT_ARRAY::label_patches_by_block() { not_available("label_patches_by_block"); }

void NOLT_ARRAY::patches_to_zones(ZONES&) { not_available("patches_to_zones"); }

Array2<double> NOLT_REAL_2D::get_patch_statistics_real_2d(const FILTER_HEADER&, bool) {
  not_available("get_patch_statistics_real_2d");
  return Array2<double>{};
}

Array2<double> NOLT_DOUBLE_2D::get_patch_statistics_double_2d(const FILTER_HEADER&, bool) {
  not_available("get_patch_statistics_double_2d");
  return Array2<double>{};
}

Array2<double> NOLT_REAL_MB_2D::get_patch_statistics_real_mb_2d(const FILTER_HEADER&, bool) {
  not_available("get_patch_statistics_real_mb_2d");
  return Array2<double>{};
}

Array2<double> NOLT_LOGICAL4_2D::get_patch_statistics_logical4_2d(const FILTER_HEADER&, bool) {
  not_available("get_patch_statistics_logical4_2d");
  return Array2<double>{};
}

Array2<double> NOLT_INTEGER_2D::get_patch_statistics_integer_2d(const FILTER_HEADER&, bool) {
  not_available("get_patch_statistics_integer_2d");
  return Array2<double>{};
}

Array2<double> NOLT_REAL_3D::get_patch_statistics_real_3d(const FILTER_HEADER&, bool) {
  not_available("get_patch_statistics_real_3d");
  return Array2<double>{};
}

Array2<double> NOLT_INTEGER8_2D::get_patch_statistics_integer8_2d(const FILTER_HEADER&, bool) {
  not_available("get_patch_statistics_integer8_2d");
  return Array2<double>{};
}

Array2<double> NOLT_INTEGER_MB_2D::get_patch_statistics_integer_mb_2d(const FILTER_HEADER&, bool) {
  not_available("get_patch_statistics_integer_mb_2d");
  return Array2<double>{};
}

void NOLT_REAL_2D::set_vector_values_real_2d(VECTOR&) {
  not_available("set_vector_values_real_2d");
}

void NOLT_DOUBLE_2D::set_vector_values_double_2d(VECTOR&) {
  not_available("set_vector_values_double_2d");
}

void NOLT_REAL_MB_2D::set_vector_values_real_mb_2d(VECTOR&) {
  not_available("set_vector_values_real_mb_2d");
}

void NOLT_LOGICAL4_2D::set_vector_values_logical4_2d(VECTOR&) {
  not_available("set_vector_values_logical4_2d");
}

void NOLT_INTEGER_2D::set_vector_values_integer_2d(VECTOR&) {
  not_available("set_vector_values_integer_2d");
}

void NOLT_REAL_3D::set_vector_values_real_3d(VECTOR&) {
  not_available("set_vector_values_real_3d");
}

void NOLT_INTEGER8_2D::set_vector_values_integer8_2d(VECTOR&) {
  not_available("set_vector_values_integer8_2d");
}

void NOLT_INTEGER_MB_2D::set_vector_values_integer_mb_2d(VECTOR&) {
  not_available("set_vector_values_integer_mb_2d");
}

void NOLT_REAL_2D::select_cells_in_vector_real_2d(VECTOR&) {
  not_available("select_cells_in_vector_real_2d");
}

void NOLT_DOUBLE_2D::select_cells_in_vector_double_2d(VECTOR&) {
  not_available("select_cells_in_vector_double_2d");
}

void NOLT_REAL_MB_2D::select_cells_in_vector_real_mb_2d(VECTOR&) {
  not_available("select_cells_in_vector_real_mb_2d");
}

void NOLT_LOGICAL4_2D::select_cells_in_vector_logical4_2d(VECTOR&) {
  not_available("select_cells_in_vector_logical4_2d");
}

void NOLT_INTEGER_2D::select_cells_in_vector_integer_2d(VECTOR&) {
  not_available("select_cells_in_vector_integer_2d");
}

void NOLT_REAL_3D::select_cells_in_vector_real_3d(VECTOR&) {
  not_available("select_cells_in_vector_real_3d");
}

void NOLT_INTEGER8_2D::select_cells_in_vector_integer8_2d(VECTOR&) {
  not_available("select_cells_in_vector_integer8_2d");
}

void NOLT_INTEGER_MB_2D::select_cells_in_vector_integer_mb_2d(VECTOR&) {
  not_available("select_cells_in_vector_integer_mb_2d");
}

void NOLT_REAL_2D::fill_cells_along_vector_real_2d(VECTOR&) {
  not_available("fill_cells_along_vector_real_2d");
}

void NOLT_REAL_2D::fill_cells_along_zone_real_2d(ZONE&) {
  not_available("fill_cells_along_zone_real_2d");
}

void NOLT_REAL_2D::fill_cells_along_zones_real_2d(ZONES&) {
  not_available("fill_cells_along_zones_real_2d");
}

void NOLT_REAL_2D::flag_cells_in_vector_real_2d(VECTOR&) {
  not_available("flag_cells_in_vector_real_2d");
}

void NOLT_REAL_2D::fill_array_from_array_real_2D(NOLT_REAL_2D&, const FILTER_HEADER*,
                                                 const NOLT_ARRAY*) {
  not_available("fill_array_from_array_real_2D");
}

void NOLT_REAL_2D::sum_values_by_patch_real_2d() { not_available("sum_values_by_patch_real_2d"); }

void NOLT_REAL_2D::write_cells_in_vector_real_2d(VECTOR&) {
  not_available("write_cells_in_vector_real_2d");
}

void NOLT_REAL_2D::cells_to_labelled_points_real_2d() {
  not_available("cells_to_labelled_points_real_2d");
}

void NOLT_REAL_MB_2D::copy_values_real_mb_2d(const NOLT_REAL_MB_2D&) {
  not_available("copy_values_real_mb_2d");
}

void NOLT_LOGICAL4_2D::export_selection_to_shapefile_logical4_2d(std::string_view) {
  not_available("export_selection_to_shapefile_logical4_2d");
}

void NOLT_NODES_MB_2D::copy_from_integer_mb_nodes_mb_2d(const NOLT_INTEGER_MB_2D&) {
  not_available("copy_from_integer_mb_nodes_mb_2d");
}

}  // namespace nolt
