// A block's values at a loaded step, read through the set's read code: one unknown, or a
// quantity derived from several (velocities, a depth ratio, an eddy viscosity).

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "results/set_2d/record_files.hpp"

namespace nolt {

namespace {

// Files of each read code, in the order they are read.
std::vector<const char*> files_of_code(int32_t code) {
  switch (code) {
    case 1:
      return {".RH"};
    case 2:
      return {".RUH", ".RVH"};
    case 3:
      return {".RH", ".RUH", ".RVH"};
    case 9:
      return {".RTE"};
    case 10:
      return {".RTK"};
    case 11:
      return {".RHC"};
    case 12:
      return {".RHC", ".RH"};
    case 13:
      return {".RTK", ".RTE"};
    case 14:
      return {".RH", ".RUH", ".RVH", ".BRD"};
    case 16:
      return {".RLSET"};
    default:
      return {};
  }
}

bool gives_two_outputs(int32_t code) { return code == 2 || code == 3 || code == 14; }

[[noreturn]] void structure_not_read(const NOLT_RESULT_BLOCK& block) {
  stop("The stored cells of block " + std::to_string(block.index) + " of " +
       block.step->results->name + " were not read for this step");
}

int64_t value_width(int32_t precision) { return precision == 4 ? 4 : 8; }

// Stops, naming the file, when a value file does not hold the block's n values at its record.
void require_values(const RecordFile& file, const NOLT_RESULT_BLOCK& block, int64_t n,
                    int64_t width) {
  file.require_items(
      block.value_record, block.value_record_length, n, width,
      "the " + std::to_string(n) + " values of block " + std::to_string(block.index));
}

// The same for the limiting depths of ".BRD", one binary32 value per cell in records of 4 bytes.
void require_limit_grid(const RecordFile& file, const NOLT_RESULT_BLOCK& block) {
  const int64_t cells = int64_t(block.nx) * block.ny;
  file.require_items(
      1, 4, cells, 4,
      "the " + std::to_string(cells) + " limiting depths of block " + std::to_string(block.index));
}

// Every file of the code holds what the block record gives: checked before anything is made for
// the values, so that a count beyond what the files hold allocates nothing.
void require_code_files(const std::string& name, const NOLT_RESULT_BLOCK& block, int32_t code,
                        int32_t precision, int64_t n) {
  for (const char* suffix : files_of_code(code)) {
    RecordFile file;
    file.open_for_reading(name + suffix);
    if (std::string_view(suffix) == ".BRD") {
      require_limit_grid(file, block);
    } else {
      require_values(file, block, n, value_width(precision));
    }
  }
}

// The n stored values of one value file at the block's record, as T whatever the set's width.
template <class T>
void read_stored_values(const std::string& name, const NOLT_RESULT_BLOCK& block, int32_t precision,
                        std::span<T> out) {
  const int64_t n = int64_t(out.size());
  const int64_t width = value_width(precision);
  RecordFile file;
  file.open_for_reading(name);
  require_values(file, block, n, width);
  const int64_t offset = file.record_offset(block.value_record, block.value_record_length);
  if (width == int64_t(sizeof(T))) {
    file.read_at(offset, out.data(), n * width);
  } else if (width == 4) {
    std::vector<float> stored(static_cast<size_t>(n));
    file.read_at(offset, stored.data(), n * width);
    std::copy(stored.begin(), stored.end(), out.begin());
  } else {
    std::vector<double> stored(static_cast<size_t>(n));
    file.read_at(offset, stored.data(), n * width);
    std::transform(stored.begin(), stored.end(), out.begin(),
                   [](double v) { return static_cast<T>(v); });
  }
}

// The limiting depths of ".BRD": cell (i, j) at record (j - 1) nx + i.
std::vector<float> read_limit_grid(const std::string& name, const NOLT_RESULT_BLOCK& block) {
  const int64_t cells = int64_t(block.nx) * block.ny;
  RecordFile file;
  file.open_for_reading(name);
  require_limit_grid(file, block);
  std::vector<float> grid(static_cast<size_t>(cells));
  file.read_at(0, grid.data(), cells * 4);
  return grid;
}

// The outputs of a read code over the n stored cells: `first` for every code, `second` for
// codes 2, 3 and 14. Arithmetic in T with the constants in binary32, the small-dissipation test
// in binary64.
template <class T>
void derive_code_values(const NOLT_RESULT_BLOCK& block, const std::string& name, int32_t code,
                        int32_t precision, const SPARSE_CSR_MATRIX_POS& structure,
                        std::span<T> first, std::vector<T>& second) {
  const size_t n = first.size();
  const auto files = files_of_code(code);
  const auto read = [&](size_t unit, std::span<T> out) {
    read_stored_values<T>(name + files[unit], block, precision, out);
  };
  // The binary32 path keeps its depth floor in binary32; the binary64 path compares with 1e-4
  // itself. Both multiply by the binary32 constant 0.09.
  const T depth_floor = std::is_same_v<T, float> ? T(1e-4f) : T(1e-4);
  const T viscosity_factor = T(0.09f);
  std::vector<T> temporary(n);
  switch (code) {
    case 1:
    case 9:
    case 10:
    case 11:
    case 16:
      read(0, first);
      break;
    case 2:
      read(0, first);
      second.resize(n);
      read(1, second);
      break;
    case 3:
    case 14:
      read(0, temporary);
      if (code == 3) {
        // A dry cell keeps its unit discharges as velocities.
        for (auto& h : temporary) h = h == T(0) ? T(1) : h;
      } else {
        const auto limit = read_limit_grid(name + files[3], block);
        for (int32_t j = 1; j <= structure.n; ++j) {
          for (int32_t k = structure.columns(j); k < structure.columns(j + 1); ++k) {
            const int32_t i = structure.rows(k);
            T& h = temporary[size_t(k - 1)];
            const T g = T(limit[size_t(int64_t(j - 1) * block.nx + (i - 1))]);
            h = h <= T(0) ? T(1) : std::min(h, g);
          }
        }
      }
      read(1, first);
      second.resize(n);
      read(2, second);
      for (size_t k = 0; k < n; ++k) {
        first[k] /= temporary[k];
        second[k] /= temporary[k];
      }
      break;
    case 12:
      read(0, temporary);
      read(1, first);
      for (size_t k = 0; k < n; ++k) {
        if (temporary[k] > depth_floor) first[k] /= temporary[k];
      }
      break;
    case 13:
      read(0, temporary);
      read(1, first);
      for (size_t k = 0; k < n; ++k) {
        const T e = first[k];
        first[k] = double(e) < 1e-9 ? T(0) : (temporary[k] * temporary[k] * viscosity_factor) / e;
      }
      break;
    default:
      break;
  }
}

void expand(const SPARSE_CSC_MATRIX_SNG& s, Array2<float>& dense) {
  s.expand_csc_to_dense_single(dense);
}
void expand(const SPARSE_CSC_MATRIX& s, Array2<double>& dense) {
  s.expand_csc_to_dense_double(dense);
}

}  // namespace

template <class T, class S>
void NOLT_RESULT_BLOCK::read_dense(S& structure, Array2<T>& first, Array2<T>& second) {
  const NOLT_RESULTS& set = results();
  const int32_t code = set.read_code;
  if (files_of_code(code).empty()) return;
  check_stored_cells();
  const bool two = gives_two_outputs(code);
  const int32_t n = value_count;
  const auto allocate_outputs = [&] {
    first.allocate(nx, ny);
    if (two) second.allocate(nx, ny);
  };
  if (n < 1) {
    // No stored cell: no file is opened; Nolt_tools hands over zero arrays, NoltDll and
    // NoltHydrology keep the arrays of the previous read.
    const LibraryVariant v = library_variant();
    if (v != LibraryVariant::nolt_dll && v != LibraryVariant::nolt_hydrology) allocate_outputs();
    return;
  }
  if (structure.nnz != n || structure.n != ny || structure.rows.size() != n ||
      structure.columns.size() != int64_t(ny) + 1) {
    structure_not_read(*this);
  }
  // Nothing is made for the values before their files are known to hold them.
  require_code_files(set.name, *this, code, set.header.precision, n);
  allocate_outputs();
  if (structure.values.size() != n) structure.values.allocate(n);
  std::vector<T> other;
  derive_code_values<T>(*this, set.name, code, set.header.precision, structure,
                        structure.values.span(), other);
  expand(structure, first);
  if (two) {
    std::copy(other.begin(), other.end(), structure.values.begin());
    expand(structure, second);
  }
}

void NOLT_RESULT_BLOCK::read_block_step_values() {
  if (results().header.precision == 4) {
    read_dense(structure_sng, array_sng_1, array_sng_2);
  } else {
    read_dense(structure_dbl, array_dbl_1, array_dbl_2);
  }
}

void NOLT_RESULT_BLOCK::read_block_values_by_code() {
  const NOLT_RESULTS& set = results();
  const int32_t code = set.read_code;
  const int32_t n = value_count;
  if (n < 1 || files_of_code(code).empty()) return;
  check_stored_cells();
  const int64_t columns = gives_two_outputs(code) ? 2 : 1;
  // Code 14 places its cells through the structure of the set's precision.
  const SPARSE_CSR_MATRIX_POS& structure =
      set.header.precision == 4 ? static_cast<const SPARSE_CSR_MATRIX_POS&>(structure_sng)
                                : structure_dbl;
  if (code == 14 && (structure.nnz != n || structure.n != ny)) structure_not_read(*this);
  require_code_files(set.name, *this, code, set.header.precision, n);
  if (compressed_sng.size(1) != n || compressed_sng.size(2) != columns) {
    compressed_sng.allocate(n, columns);
  }
  std::vector<float> other;
  derive_code_values<float>(*this, set.name, code, set.header.precision, structure,
                            std::span<float>(compressed_sng.data(), size_t(n)), other);
  if (columns == 2) std::copy(other.begin(), other.end(), compressed_sng.data() + n);
}

}  // namespace nolt
