#include "mesh/regular/regular_meshes.hpp"

#include <algorithm>
#include <string>
#include <typeinfo>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/grid/diagonal_inflow.hpp"
#include "core/text/text.hpp"
#include "mesh/regular/nap_masks.hpp"

namespace nolt {

namespace {

int64_t at_least_zero(int64_t n) { return std::max<int64_t>(n, 0); }

}  // namespace

// ---- MESH_1D -------------------------------------------------------------------------------

HEADER_NOLT_ARRAY MESH_1D::get_mesh_header() {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = 1;
  h.nbz = 1;
  h.dx = dx;
  h.dy = dx;
  h.dz = dx;
  h.origx = origin.x;
  h.translx = translation.x;
  return h;
}

void MESH_1D::read_mesh_parameters() {}

void MESH_1D::set_mesh_from_array_file(std::string_view file_name) {
  NOLT_REAL_2D array;
  array.read_array(file_name);
  set_mesh_from_header(array.get_header());
  fill_nap_from_array_1d(array);
}

void MESH_2D::set_mesh_from_array_file(std::string_view file_name) {
  NOLT_REAL_2D array;
  array.read_array(file_name);
  set_mesh_from_header(array.get_header());
  fill_nap_from_array(array);
}

void MESH_3D::set_mesh_from_array_file(std::string_view file_name) { read_nap_mask_3d(file_name); }

void MESH_1D::set_mesh_from_array(const NOLT_ARRAY& array) {
  set_mesh_from_header(array.get_header());
}

void MESH_1D::allocate_nap_mask() {
  if (!border_code_storage.is_allocated()) allocate_mask_storages();
  // The views are pointed at the storages again: the root release may have freed them.
  associate_mask_views();
  active_cell_count = 0;
  const int64_t n = std::min<int64_t>(nbx, nap.size());
  for (int64_t i = 1; i <= n; ++i) {
    if (nap(i) != 0) ++active_cell_count;
  }
  if (node_count == 0) node_count = active_cell_count;
  for (int64_t i = 2; i <= n - 1; ++i) {
    if (nap(i) == 0 || border_codes(i) != 0) continue;
    int8_t code = 0;
    // A row closes a side on a neighbour that is not positive.
    if (nap(i - 1) <= 0) code += 1;
    if (nap(i + 1) <= 0) code += 2;
    border_codes(i) = code;
    if (code == 0) ++interior_cell_count;
  }
}

void MESH_1D::set_mesh_from_header(const HEADER_NOLT_ARRAY& header) {
  nbx = header.nbx;
  dx = header.dx;
  origin.set_vertex(header.origx);
  translation.set_vertex(header.translx);
  cell_measure = dx;
}

void MESH_1D::deallocate_mesh_1d() {
  nap = {};
  border_codes = {};
  deallocate_mesh();
}

void MESH_1D::allocate_mask_storages() {
  const std::array<int64_t, 3> n = mask_shape();
  for (Array3<int8_t>* storage : {&nap_storage, &border_code_storage}) {
    if (storage->is_allocated()) continue;
    storage->allocate(n[0], n[1], n[2]);
    storage->fill(0);
  }
  associate_mask_views();
}

std::array<int64_t, 3> MESH_1D::mask_shape() const { return {at_least_zero(nbx), 1, 1}; }

void MESH_1D::associate_mask_views() {
  // The first nbx cells of the storages: the row j = 1, k = 1 of a larger mask.
  const int64_t n = std::min<int64_t>(at_least_zero(nbx), nap_storage.size(1));
  nap =
      nap_storage.is_allocated() ? VectorView<int8_t>(nap_storage.data(), n) : VectorView<int8_t>();
  const int64_t nb = std::min<int64_t>(at_least_zero(nbx), border_code_storage.size(1));
  border_codes = border_code_storage.is_allocated()
                     ? VectorView<int8_t>(border_code_storage.data(), nb)
                     : VectorView<int8_t>();
}

// ---- MESH_2D -------------------------------------------------------------------------------

HEADER_NOLT_ARRAY MESH_2D::get_mesh_header() {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = dx;
  h.dy = dy;
  h.origx = origin.x;
  h.origy = origin.y;
  h.translx = translation.x;
  h.transly = translation.y;
  return h;
}

void MESH_2D::allocate_nap_mask() {
  if (!border_code_storage.is_allocated()) allocate_mask_storages();
  associate_mask_views();
  const int64_t ni = nap.rows();
  const int64_t nj = nap.columns();
  // The counts are kept here and the cells reached through the rows' first places: a code's
  // store of one byte could otherwise reach the counts and the views, which each cell would
  // read and write again.
  const int64_t m_i = nap.row_stride();
  const int64_t m_j = nap.column_stride();
  const int8_t* const m = nap.data();
  int32_t active = 0;
  for (int64_t j = 1; j <= nj; ++j) {
    const int8_t* const row = m + (j - 1) * m_j;
    int64_t i = 0;
#if defined(__x86_64__) && defined(__SSE2__)
    // A row whose cells lie side by side: sixteen at a time.
    if (m_i == 1) {
      const __m128i zero = _mm_setzero_si128();
      for (; i + 16 <= ni; i += 16) {
        const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        active += 16 - __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, zero))));
      }
    }
#endif
    for (; i < ni; ++i) active += row[i * m_i] != 0;
  }
  active_cell_count = active;
  if (node_count == 0) node_count = active_cell_count;
  // Row by row, the order the arrays are stored in; each cell's code reads the mask alone.
  int32_t interior = interior_cell_count;
  if (border_codes.rows() < ni || border_codes.columns() < nj) {
    // Codes of fewer cells than the mask: through the views, which check their places.
    for (int64_t j = 2; j <= nj - 1; ++j) {
      for (int64_t i = 2; i <= ni - 1; ++i) {
        if (nap(i, j) == 0 || border_codes(i, j) != 0) continue;
        const int8_t code =
            edge_border_code(nap(i - 1, j) == 0, nap(i + 1, j) == 0, nap(i, j - 1) == 0, nap(i, j + 1) == 0);
        border_codes(i, j) = code;
        if (code == 0) ++interior;
      }
    }
    interior_cell_count = interior;
    return;
  }
  const int64_t b_i = border_codes.row_stride();
  const int64_t b_j = border_codes.column_stride();
  int8_t* const b = border_codes.data();
  for (int64_t j = 2; j <= nj - 1; ++j) {
    const int8_t* const row = m + (j - 1) * m_j;
    int8_t* const codes = b + (j - 1) * b_j;
    int64_t i = 1;
#if defined(__x86_64__) && defined(__SSE2__)
    // Rows whose cells lie side by side: sixteen cells at a time, each as the rule below.
    if (m_i == 1 && b_i == 1) {
      const __m128i zero = _mm_setzero_si128();
      const auto out = [zero](const int8_t* at, int8_t bit) {
        const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_and_si128(_mm_cmpeq_epi8(cells, zero), _mm_set1_epi8(bit));
      };
      for (; i + 16 <= ni - 1; i += 16) {
        const __m128i cell = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
        const __m128i code = _mm_or_si128(_mm_or_si128(out(row + i - 1, 1), out(row + i + 1, 2)),
                                          _mm_or_si128(out(row + i - m_j, 4), out(row + i + m_j, 8)));
        // The cells given a code: active ones without one.
        const __m128i given = _mm_andnot_si128(_mm_cmpeq_epi8(cell, zero), _mm_cmpeq_epi8(kept, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i),
                         _mm_or_si128(_mm_and_si128(given, code), _mm_andnot_si128(given, kept)));
        interior += __builtin_popcount(static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(given, _mm_cmpeq_epi8(code, zero)))));
      }
    }
#endif
    for (; i < ni - 1; ++i) {
      if (row[i * m_i] == 0 || codes[i * b_i] != 0) continue;
      const int8_t code = edge_border_code(row[(i - 1) * m_i] == 0, row[(i + 1) * m_i] == 0,
                                           row[i * m_i - m_j] == 0, row[i * m_i + m_j] == 0);
      codes[i * b_i] = code;
      if (code == 0) ++interior;
    }
  }
  interior_cell_count = interior;
}

void MESH_2D::compute_nap_border_codes() { allocate_nap_mask(); }

void MESH_2D::set_mesh_from_header(const HEADER_NOLT_ARRAY& header) {
  nbx = header.nbx;
  nby = header.nby;
  dx = header.dx;
  dy = header.dy;
  origin.set_vertex(header.origx, header.origy);
  translation.set_vertex(header.translx, header.transly);
  cell_measure = dx * dy;
}

void MESH_2D::fill_nap_from_vectors(VECTOR* polygon) { fill_nap_mask_from_vectors(*this, polygon); }

void MESH_2D::fill_header_from_mesh(HEADER_NOLT_ARRAY& header) const {
  header.nbx = nbx;
  header.nby = nby;
  header.dx = dx;
  header.dy = dy;
  header.origx = origin.x;
  header.origy = origin.y;
  header.origz = origin.z;
  header.translx = translation.x;
  header.transly = translation.y;
  header.translz = translation.z;
}

void MESH_2D::set_default_parameters() { set_default_parameters_gen(); }
void MESH_2D::read_simulation_parameters() { read_simulation_parameters_gen(); }
void MESH_2D::set_default_parameters_gen() {}
void MESH_2D::read_simulation_parameters_gen() {}

void MESH_2D::get_result_settings(TIME_SETTINGS_2D& settings) const {
  settings.write_frequency = write_frequency;
  settings.write_type = write_type;
  settings.local_time_stepping = local_time_stepping;
}

void MESH_2D::set_result_settings(const TIME_SETTINGS_2D& settings) {
  write_frequency = settings.write_frequency;
  write_type = settings.write_type;
  local_time_stepping = settings.local_time_stepping;
}

Array2<int32_t> MESH_2D::extract_nap_window(const INCLUDED_AREA& window) {
  // The window's cells within the grid, indexed as in the grid; none gives an empty array.
  const int64_t i0 = std::max<int64_t>(window.i_first, 1);
  const int64_t i1 = std::min<int64_t>(window.i_last, nap.rows());
  const int64_t j0 = std::max<int64_t>(window.j_first, 1);
  const int64_t j1 = std::min<int64_t>(window.j_last, nap.columns());
  Array2<int32_t> values;
  if (i0 > i1 || j0 > j1) return values;
  values.allocate(Range{i0, i1}, Range{j0, j1});
  for (int64_t j = j0; j <= j1; ++j) {
    for (int64_t i = i0; i <= i1; ++i) values(i, j) = nap(i, j);
  }
  return values;
}

void MESH_2D::deallocate_mesh_2d() {
  nap = {};
  border_codes = {};
  // The crossing lines are the mesh's own: each line's points go with it.
  std::vector<VECTOR>().swap(row_crossings);
  std::vector<VECTOR>().swap(column_crossings);
  deallocate_mesh_1d();
}

void MESH_2D::set_cutcell_options(std::optional<int32_t> border_code,
                                  std::optional<int32_t> node_code) {
  cutcell_border_mode = border_code.value_or(0);
  cutcell_node_mode = node_code.value_or(0);
  cutcell_mode = static_cast<int64_t>(cutcell_border_mode) + cutcell_node_mode != 0;
}

std::array<int64_t, 3> MESH_2D::mask_shape() const {
  return {at_least_zero(nbx), at_least_zero(nby), 1};
}

void MESH_2D::associate_mask_views() {
  MESH_1D::associate_mask_views();
  auto view = [&](Array3<int8_t>& s) {
    if (!s.is_allocated()) return MatrixView<int8_t>();
    const int64_t ni = std::min<int64_t>(at_least_zero(nbx), s.size(1));
    const int64_t nj = std::min<int64_t>(at_least_zero(nby), s.size(2));
    return MatrixView<int8_t>(s.data(), ni, nj, 1, s.size(1));
  };
  nap = view(nap_storage);
  border_codes = view(border_code_storage);
}

// ---- MESH_3D -------------------------------------------------------------------------------

HEADER_NOLT_ARRAY MESH_3D::get_mesh_header() {
  HEADER_NOLT_ARRAY h = MESH_2D::get_mesh_header();
  h.nbz = nbz;
  h.dz = dz;
  h.origz = origin.z;
  h.translz = translation.z;
  return h;
}

void MESH_3D::set_mesh_from_header(const HEADER_NOLT_ARRAY& header) {
  nbx = header.nbx;
  nby = header.nby;
  nbz = header.nbz;
  dx = header.dx;
  dy = header.dy;
  dz = header.dz;
  origin.set_vertex(header.origx, header.origy, header.origz);
  translation.set_vertex(header.translx, header.transly, header.translz);
  cell_measure = dx * dy * dz;
}

void MESH_3D::read_nap_mask_3d(std::string_view file_name) {
  NOLT_REAL_3D array;
  array.file_name = std::string(trim_trailing_blanks(file_name));
  array.read_header();
  set_mesh_from_header(array.get_header());
  array.read_binary_real_3d();
  fill_nap_from_array_3d(array);
}
void MESH_3D::fill_nap_from_array_3d(const NOLT_ARRAY& array) {
  node_count = 0;
  active_cell_count = 0;
  nb_border_nodes = 0;
  // The old mask is released below, and the inner cells counted on it go with it.
  interior_cell_count = 0;
  nap_storage.deallocate();
  border_code_storage.deallocate();
  allocate_mask_storages();
  if (typeid(array) != typeid(NOLT_REAL_3D)) return;
  const auto& a = static_cast<const NOLT_REAL_3D&>(array);
  if (!a.values.is_allocated()) return;
  const int32_t nx = static_cast<int32_t>(std::min<int64_t>(nbx, a.values.size(1)));
  const int32_t ny = static_cast<int32_t>(std::min<int64_t>(nby, a.values.size(2)));
  const int32_t nz = static_cast<int32_t>(std::min<int64_t>(nbz, a.values.size(3)));
  int32_t active = 0;
  for (int32_t i = 1; i <= nx; ++i) {
    for (int32_t j = 1; j <= ny; ++j) {
      for (int32_t k = 1; k <= nz; ++k) {
        const float v = a.values(i, j, k);
        if (v == 0.0f) continue;
        MESH_3D::nap(i, j, k) = active_mask_code_of_value(static_cast<double>(v));
        ++active;
      }
    }
  }
  node_count = active;
  active_cell_count = active;
  if (nbx < 3) return;
  for (int32_t i = 2; i <= nbx - 1; ++i) {
    for (int32_t j = 2; j <= nby - 1; ++j) {
      for (int32_t k = 2; k <= nbz - 1; ++k) {
        if (MESH_3D::nap(i, j, k) == 0) continue;
        int32_t code = 0;
        if (MESH_3D::nap(i - 1, j, k) == 0) code += 1;
        if (MESH_3D::nap(i + 1, j, k) == 0) code += 2;
        if (MESH_3D::nap(i, j - 1, k) == 0) code += 4;
        if (MESH_3D::nap(i, j + 1, k) == 0) code += 8;
        if (MESH_3D::nap(i, j, k - 1) == 0) code += 16;
        if (MESH_3D::nap(i, j, k + 1) == 0) code += 32;
        MESH_3D::border_codes(i, j, k) = static_cast<int8_t>(code);
        if (code == 0) ++interior_cell_count;
      }
    }
  }
}

int32_t MESH_3D::first_active_cell_3d(int32_t i, int32_t j, int32_t k) {
  return active_cell_on_line(i, j, k, true);
}

int32_t MESH_3D::last_active_cell_3d(int32_t i, int32_t j, int32_t k) {
  return active_cell_on_line(i, j, k, false);
}

int32_t MESH_3D::active_cell_on_line(int32_t i, int32_t j, int32_t k, bool forward) {
  if (!nap_storage.is_allocated()) return 0;
  associate_mask_views();
  // The axis searched is the one whose index is 0; the two others fix the line.
  const int axis = i == 0 ? 1 : (j == 0 ? 2 : 3);
  const int64_t n = nap.size(axis);
  std::array<int64_t, 3> cell{i, j, k};
  for (int d = 1; d <= 3; ++d) {
    // A line outside the grid holds no cell.
    if (d != axis && (cell[d - 1] < 1 || cell[d - 1] > nap.size(d))) return 0;
  }
  for (int64_t step = 1; step <= n; ++step) {
    cell[axis - 1] = forward ? step : n + 1 - step;
    if (nap(cell[0], cell[1], cell[2]) != 0) return static_cast<int32_t>(cell[axis - 1]);
  }
  return 0;
}

void MESH_3D::deallocate_mesh_3d() {
  nap = {};
  border_codes = {};
  deallocate_mesh_2d();
}

std::array<int64_t, 3> MESH_3D::mask_shape() const {
  return {at_least_zero(nbx), at_least_zero(nby), at_least_zero(nbz)};
}

void MESH_3D::associate_mask_views() {
  MESH_2D::associate_mask_views();
  auto view = [&](Array3<int8_t>& s) {
    if (!s.is_allocated()) return BoxView<int8_t>();
    return BoxView<int8_t>(s.data(), s.size(1), s.size(2), s.size(3));
  };
  nap = view(nap_storage);
  border_codes = view(border_code_storage);
}

}  // namespace nolt
