// The cell mask of a 2D mesh read from its mask file or taken from a gridded array, and the
// geometry that a mesh's node-number grid takes from the mask file.

#include "mesh/regular/nap_masks.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <typeinfo>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "vectors/model/vector_model.hpp"
#include "core/text/text.hpp"
#include "mesh/regular/regular_meshes.hpp"

namespace nolt {

int8_t mask_code_of_value(double value) {
  if (!std::isfinite(value)) return 0;
  // Within 2^62 the truncated value is a whole number of 64 bits, whose two's-complement low
  // byte is that of its remainder by 256 below.
  if (std::fabs(value) < 0x1p62) {
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<int64_t>(value) & 0xff));
  }
  // The remainder of the truncated value by 256 is its low byte, also past 32 bits.
  const int32_t low = static_cast<int32_t>(std::fmod(std::trunc(value), 256.0));
  return static_cast<int8_t>(static_cast<uint8_t>(low & 0xff));
}

int8_t active_mask_code_of_value(double value) {
  const int8_t code = mask_code_of_value(value);
  return code != 0 ? code : int8_t{1};
}

int8_t mask_code_of_value(int32_t value) {
  return static_cast<int8_t>(static_cast<uint8_t>(value & 0xff));
}

void clear_nap_mask(MESH_2D& mesh) {
  mesh.node_count = 0;
  mesh.active_cell_count = 0;
  // A new mask has no border nodes yet: a finite-difference grid adds them afterwards.
  mesh.nb_border_nodes = 0;
  mesh.nap_storage.deallocate();
  mesh.border_code_storage.deallocate();
  mesh.allocate_mask_storages();
}

namespace {

template <class Values>
void copy_block_codes(MESH_2D& mesh, const Values& values, int32_t ni, int32_t nj, int32_t i0,
                      int32_t j0) {
  ni = std::min<int32_t>(ni, static_cast<int32_t>(values.size(1)));
  nj = std::min<int32_t>(nj, static_cast<int32_t>(values.size(2)));
  // Cells that fall outside the mesh's grid have no place in the mask: they are skipped.
  const int32_t i_first = std::max(1, 1 - i0);
  const int32_t i_last = std::min(ni, mesh.nbx - i0);
  const int32_t j_first = std::max(1, 1 - j0);
  const int32_t j_last = std::min(nj, mesh.nby - j0);
  if (i_first > i_last) return;
  // Row by row, the order both arrays are stored in, through a row's first places: a code's
  // store of one byte could otherwise reach the arrays' own places, which each cell would read
  // again.
  const int64_t step = mesh.nap.row_stride();
  for (int32_t j = j_first; j <= j_last; ++j) {
    const auto* const from = &values(i_first, j);
    int8_t* const to = &mesh.nap(i0 + i_first, j0 + j);
    int32_t k = 0;
#if defined(__x86_64__) && defined(__SSE2__)
    // Reals into a row of side by side cells, sixteen at a time. A real's code is the low byte
    // of its truncation, which the processor's truncation to 32 bits gives: past 2^31 (where
    // the code is 0, the real being a multiple of 256) and for a value of no number or an
    // infinite one (code 0) it gives 0x80000000, of low byte 0.
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(from[0])>, float>) {
      if (step == 1) {
        const __m128 zero = _mm_setzero_ps();
        const __m128i low = _mm_set1_epi32(0xff);
        const auto codes_of = [&](int32_t at, __m128i& given) {
          const __m128 v = _mm_loadu_ps(from + at);
          given = _mm_castps_si128(_mm_cmpneq_ps(v, zero));
          return _mm_and_si128(_mm_cvttps_epi32(v), low);
        };
        for (; k + 16 <= i_last - i_first + 1; k += 16) {
          __m128i g0, g1, g2, g3;
          const __m128i c0 = codes_of(k, g0), c1 = codes_of(k + 4, g1);
          const __m128i c2 = codes_of(k + 8, g2), c3 = codes_of(k + 12, g3);
          const __m128i code = _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
          const __m128i given = _mm_packs_epi16(_mm_packs_epi32(g0, g1), _mm_packs_epi32(g2, g3));
          __m128i* const cells = reinterpret_cast<__m128i*>(to + k);
          const __m128i kept = _mm_loadu_si128(cells);
          _mm_storeu_si128(cells, _mm_or_si128(_mm_and_si128(given, code), _mm_andnot_si128(given, kept)));
        }
      }
    }
#endif
    for (; k <= i_last - i_first; ++k) {
      const auto v = from[k];
      if (v != 0) to[k * step] = mask_code_of_value(v);
    }
  }
}

// Place of a block's cell (1, 1) in the grid, less one: its origin in whole cells, halves away
// from zero.
int32_t block_offset(double origin, double size) {
  if (size == 0.0) return 0;
  const double cells = std::round(origin / size);
  // A block whose origin is no number has no place in the grid: it is put beyond it.
  if (std::isnan(cells)) return 2000000000;
  return static_cast<int32_t>(std::clamp(cells, -2.0e9, 2.0e9));
}

template <class Blocks>
void copy_blocks(MESH_2D& mesh, const NOLT_ARRAY& w, const Blocks& blocks) {
  const int32_t n = blocks.is_allocated()
                        ? static_cast<int32_t>(std::min<int64_t>(w.nb_blocks, blocks.size()))
                        : 0;
  for (int32_t b = 1; b <= n; ++b) {
    const auto& B = blocks(b);
    if (!B.values.is_allocated()) continue;
    copy_block_codes(mesh, B.values, B.nbx, B.nby, block_offset(B.origx, w.dx),
                     block_offset(B.origy, w.dy));
  }
}

}  // namespace

std::unique_ptr<NOLT_ARRAY> read_nap_mask_file(MESH_2D& mesh, std::string_view file_name) {
  std::unique_ptr<NOLT_ARRAY> mask = std::make_unique<NOLT_REAL_MB_2D>();
  mask->file_name = std::string(file_name);
  mask->read_header();
  if (mask->storage_type != 3) {
    mask = std::make_unique<NOLT_REAL_2D>();
    mask->file_name = std::string(file_name);
    mask->read_header();
  }
  // The mask places every cell of the mesh: a header that places none stops here.
  require_grid_geometry(mask->get_header(), file_name);
  mesh.set_mesh_from_header(mask->get_header());
  const std::string polygons = join_path(mesh.directory, "cutcell.vec");
  if (file_exists(polygons) && mesh.cutcell_node_mode != 0 && mesh.cutcell_node_mode != -1) {
    mesh.fill_nap_from_vectors(nullptr);
  } else {
    mask->read_binary();
    mesh.fill_nap_from_array(*mask);
  }
  return mask;
}

void MESH_2D::fill_nap_from_array(const NOLT_ARRAY& array) {
  MESH_2D& mesh = *this;
  clear_nap_mask(mesh);
  // Exactly the two real types; an integer type or one built on it. A type built on a real
  // type is none of these and leaves the mask inactive.
  if (typeid(array) == typeid(NOLT_REAL_MB_2D)) {
    const auto& a = static_cast<const NOLT_REAL_MB_2D&>(array);
    copy_blocks(mesh, a, a.real_blocks);
  } else if (typeid(array) == typeid(NOLT_REAL_2D)) {
    const auto& a = static_cast<const NOLT_REAL_2D&>(array);
    if (a.values.is_allocated()) copy_block_codes(mesh, a.values, mesh.nbx, mesh.nby, 0, 0);
  } else if (const auto* a = dynamic_cast<const NOLT_INTEGER_2D*>(&array)) {
    if (a->values.is_allocated()) copy_block_codes(mesh, a->values, mesh.nbx, mesh.nby, 0, 0);
  } else if (const auto* a = dynamic_cast<const NOLT_INTEGER_MB_2D*>(&array)) {
    copy_blocks(mesh, *a, a->integer_blocks);
  }
  mesh.compute_nap_border_codes();
}

void MESH_1D::fill_nap_from_array_1d(const NOLT_ARRAY& array) {
  node_count = 0;
  active_cell_count = 0;
  nb_border_nodes = 0;
  nap_storage.deallocate();
  border_code_storage.deallocate();
  allocate_mask_storages();
  const int64_t n = std::min<int64_t>(nbx, nap.size());
  if (typeid(array) == typeid(NOLT_REAL_2D)) {
    const auto& a = static_cast<const NOLT_REAL_2D&>(array);
    const int64_t m = a.values.is_allocated() ? std::min<int64_t>(n, a.values.size(1)) : 0;
    for (int64_t i = 1; i <= m; ++i) {
      const float v = a.values(i, 1);
      if (v == 0.0f) continue;
      nap(i) = active_mask_code_of_value(static_cast<double>(v));
    }
  } else if (const auto* a = dynamic_cast<const NOLT_INTEGER_2D*>(&array)) {
    const int64_t m = a->values.is_allocated() ? std::min<int64_t>(n, a->values.size(1)) : 0;
    for (int64_t i = 1; i <= m; ++i) {
      if (a->values(i, 1) != 0) nap(i) = mask_code_of_value(a->values(i, 1));
    }
  }
  allocate_nap_mask();
}

namespace {

// The coordinates along one line of a crossing list, in its order.
std::vector<double> crossing_positions(const VECTOR& crossings, bool along_x) {
  std::vector<double> positions;
  int32_t seen = 0;
  for (const SEGMENT_PTR* s = crossings.first_segment; s != nullptr && seen < crossings.nb_vertices;
       s = s->next, ++seen) {
    if (s->vertex) positions.push_back(along_x ? s->vertex->x : s->vertex->y);
  }
  return positions;
}

}  // namespace

void MESH_2D::fill_nap_mask() {
  log.write_to_file("Fill in nap", std::nullopt, std::nullopt, false, verbose);
  nap_storage.deallocate();
  border_code_storage.deallocate();
  allocate_mask_storages();
  constexpr double tolerance = 1e-8;
  const auto centre = [](int32_t i, double o, double d) { return o + (i - 0.5) * d; };
  int32_t active = 0;
  int32_t border_nodes = 0;
  const auto count_end = [&](double v, int32_t cell, double o, double d) {
    if (std::abs(v - centre(cell, o, d)) > tolerance) ++border_nodes;
  };
  const int32_t rows = std::min<int32_t>(nby, static_cast<int32_t>(row_crossings.size()));
  for (int32_t j = 1; j <= rows; ++j) {
    int32_t previous_end = -9999;
    const std::vector<double> x = crossing_positions(row_crossings[static_cast<size_t>(j - 1)], true);
    for (size_t p = 0; p + 1 < x.size(); p += 2) {
      const int32_t c1 = coordinate_to_index(x[p], origin.x, dx);
      const int32_t c2 = coordinate_to_index(x[p + 1], origin.x, dx);
      int32_t i1 = centre(c1, origin.x, dx) < x[p] - tolerance ? c1 + 1 : c1;
      int32_t i2 = centre(c2, origin.x, dx) > x[p + 1] + tolerance ? c2 - 1 : c2;
      i1 = std::max(i1, 1);
      i2 = std::min(i2, nbx);
      count_end(x[p], c1, origin.x, dx);
      count_end(x[p + 1], c2, origin.x, dx);
      if (i1 > i2) continue;
      for (int32_t i = i1; i <= i2; ++i) MESH_2D::nap(i, j) = 1;
      MESH_2D::border_codes(i1, j) = static_cast<int8_t>(MESH_2D::border_codes(i1, j) + 1);
      MESH_2D::border_codes(i2, j) = static_cast<int8_t>(MESH_2D::border_codes(i2, j) + 2);
      active += i2 - i1 + 1 - (i1 == previous_end ? 1 : 0);
      previous_end = i2;
    }
  }
  const int32_t columns = std::min<int32_t>(nbx, static_cast<int32_t>(column_crossings.size()));
  for (int32_t i = 1; i <= columns; ++i) {
    const std::vector<double> y =
        crossing_positions(column_crossings[static_cast<size_t>(i - 1)], false);
    for (size_t p = 0; p + 1 < y.size(); p += 2) {
      const int32_t c1 = coordinate_to_index(y[p], origin.y, dy);
      const int32_t c2 = coordinate_to_index(y[p + 1], origin.y, dy);
      count_end(y[p], c1, origin.y, dy);
      count_end(y[p + 1], c2, origin.y, dy);
      // The closed sides go to the first and last cells whose centres lie between the ends, as
      // along the rows: the cell holding an end beyond its centre is outside the domain.
      const int32_t j1 = std::max(1, centre(c1, origin.y, dy) < y[p] - tolerance ? c1 + 1 : c1);
      const int32_t j2 =
          std::min(nby, centre(c2, origin.y, dy) > y[p + 1] + tolerance ? c2 - 1 : c2);
      if (j1 > j2) continue;
      MESH_2D::border_codes(i, j1) = static_cast<int8_t>(MESH_2D::border_codes(i, j1) + 4);
      MESH_2D::border_codes(i, j2) = static_cast<int8_t>(MESH_2D::border_codes(i, j2) + 8);
    }
  }
  active_cell_count = active;
  nb_border_nodes = border_nodes;
  node_count = active + border_nodes;
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_2D::keep_exchange_points_in_mask(
    const EXCHANGE_LIST_OF_VERTEX& points, int8_t translated) {
  auto kept = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  std::vector<int32_t> chosen;
  for (int32_t k = 1; k <= points.vertex_count; ++k) {
    double x = points.vertices(k).x;
    double y = points.vertices(k).y;
    if (translated == 1) {
      x -= translation.x;
      y -= translation.y;
    }
    const int32_t i = coordinate_to_index(x, origin.x, dx);
    const int32_t j = coordinate_to_index(y, origin.y, dy);
    if (i >= 1 && i <= nbx && j >= 1 && j <= nby && MESH_2D::nap(i, j) != 0) chosen.push_back(k);
  }
  kept->resize_exchange_list_of_vertex(static_cast<int32_t>(chosen.size()));
  for (size_t e = 0; e < chosen.size(); ++e) {
    kept->vertices(static_cast<int64_t>(e + 1)) = points.vertices(chosen[e]);
  }
  return kept;
}

void MESH_2D::read_nap_mask(std::string_view file_name) { read_nap_mask_file(*this, file_name); }

void copy_node_grid_geometry(NOLT_NODES_MB_2D& node_numbers, const NOLT_ARRAY& source) {
  copy_node_grid_geometry(node_numbers, source.get_header());
}

void copy_node_grid_geometry(NOLT_NODES_MB_2D& node_numbers, HEADER_NOLT_ARRAY header) {
  if (header.nb_blocks < 1 || !header.block_headers.is_allocated()) {
    free_header_storage(header);
    header.nb_blocks = 1;
    header.block_headers.allocate(1);
    HEADER_NOLT_GENERIC& block = header.block_headers(1);
    block.copy_header(header);
    block.nb_blocks = 0;
    block.origx = 0.0;
    block.origy = 0.0;
  }
  node_numbers.release();
  node_numbers.init_from_header_integer_mb_2d(header);
  free_header_storage(header);
}

int32_t node_number_at_point(const NOLT_NODES_MB_2D& numbering, double x, double y) {
  return numbering.get_value_at_xy_nodes_mb_2d(x, y);
}

int32_t node_number_at_indices(const NOLT_NODES_MB_2D& numbering, int32_t i, int32_t j) {
  return numbering.get_value_at_ij_nodes_mb_2d(i, j);
}

int32_t get_node_number_at_cell(const NOLT_NODES_MB_2D& numbering, int32_t i, int32_t j) {
  return node_number_at_indices(numbering, i, j);
}

int32_t get_node_number_at_point(const NOLT_NODES_MB_2D& numbering, double x, double y) {
  return node_number_at_point(numbering, x, y);
}

void set_node_number_at_cell(NOLT_NODES_MB_2D& numbering, int32_t i, int32_t j, int32_t value) {
  numbering.set_value_at_ij_nodes_mb_2d(i, j, value);
}

HEADER_NOLT_ARRAY mesh_grid_header(const MESH_2D& mesh) {
  HEADER_NOLT_ARRAY header;
  header.reset_header();
  header.nbx = mesh.nbx;
  header.nby = mesh.nby;
  header.dx = mesh.dx;
  header.dy = mesh.dy;
  header.origx = mesh.origin.x;
  header.origy = mesh.origin.y;
  header.translx = mesh.translation.x;
  header.transly = mesh.translation.y;
  return header;
}

void fill_nap_mask_from_vectors(MESH_2D& mesh, VECTOR* polygon) {
  NOLT_REAL_2D covered;
  const HEADER_NOLT_ARRAY header = mesh_grid_header(mesh);
  covered.init_from_header_real_2d(header);
  covered.reset_values();
  ZONES zones;
  double sx = 0.0;
  double sy = 0.0;
  if (polygon == nullptr) {
    const std::string name = join_path(mesh.directory, "cutcell.vec");
    zones.read_zones_file(name, mesh.translation.x, mesh.translation.y);
    if (zones.zones.count < 1 || zones.zones.zone(1).vectors.count < 1) {
      stop("No polygon in " + name);
    }
    polygon = &zones.zones.zone(1).vectors.vector(1);
    sx = zones.translx - mesh.translation.x;
    sy = zones.transly - mesh.translation.y;
  }
  covered.find_cells_in_vector_real_2d(*polygon, sx, sy, std::nullopt, true, true);
  clear_nap_mask(mesh);
  for (int32_t i = 1; i <= mesh.nbx; ++i) {
    for (int32_t j = 1; j <= mesh.nby; ++j) {
      if (covered.values(i, j) > 0.0f) mesh.nap(i, j) = 1;
    }
  }
  mesh.compute_nap_border_codes();
}

}  // namespace nolt
