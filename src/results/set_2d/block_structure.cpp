// A block's stored cells (".RCSR") and the writing of its values into the value files.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "results/set_2d/record_files.hpp"

namespace nolt {

namespace {

const char* value_file_suffix(int32_t code) {
  switch (code) {
    case result_code_depth:
    case result_code_residence:
      return ".RH";
    case result_code_discharge_x:
      return ".RUH";
    case result_code_discharge_y:
      return ".RVH";
    case result_code_bed:
      return ".RZB";
    case result_code_dissipation:
      return ".RTE";
    case result_code_kinetic:
      return ".RTK";
    default:
      return nullptr;
  }
}

// The items a writing holds at once when they are given a run at a time.
constexpr int64_t items_per_run = int64_t{1} << 16;

}  // namespace

void NOLT_RESULT_BLOCK::write_structure_runs(
    int64_t rows, std::span<const int32_t> column_starts, int64_t starts,
    const std::function<void(int64_t, std::span<int32_t>)>& fill) {
  const int32_t length = structure_record_length;
  structure_record = step->next_structure_record;
  RecordFile file;
  file.open_for_writing(file_name(".RCSR"));
  const int64_t offset = file.record_offset(structure_record, length);
  std::vector<int32_t> run(static_cast<size_t>(std::min(rows, items_per_run)));
  for (int64_t first = 0; first < rows; first += items_per_run) {
    const auto size = static_cast<size_t>(std::min(items_per_run, rows - first));
    fill(first, std::span<int32_t>(run.data(), size));
    file.write_at(offset + first * 4, run.data(), int64_t(size) * 4);
  }
  const int32_t starts_record = next_record_after(structure_record, rows * 4, length);
  file.write_at(file.record_offset(starts_record, length), column_starts.data(), starts * 4);
  step->next_structure_record = next_record_after(starts_record, starts * 4, length);
}

void NOLT_RESULT_BLOCK::write_value_runs(
    int32_t n, int64_t count, int32_t code, bool last,
    const std::function<void(int64_t, std::span<double>)>& fill) {
  const char* suffix = value_file_suffix(code);
  if (!suffix) stop("No result file stores the unknown of code " + std::to_string(code));
  const bool single = results().header.precision == 4;
  value_count = n;
  value_record = step->next_value_record;
  RecordFile file;
  file.open_for_writing(file_name(suffix));
  const int64_t offset = file.record_offset(value_record, value_record_length);
  const int64_t width = single ? 4 : 8;
  std::vector<double> run(static_cast<size_t>(std::min(count, items_per_run)));
  std::vector<float> narrowed(single ? run.size() : 0);
  for (int64_t first = 0; first < count; first += items_per_run) {
    const auto size = static_cast<size_t>(std::min(items_per_run, count - first));
    fill(first, std::span<double>(run.data(), size));
    if (single) {
      std::copy(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(size), narrowed.begin());
      file.write_at(offset + first * width, narrowed.data(), int64_t(size) * width);
    } else {
      file.write_at(offset + first * width, run.data(), int64_t(size) * width);
    }
  }
  if (last)
    step->next_value_record = next_record_after(value_record, count * width, value_record_length);
}

void NOLT_RESULT_BLOCK::write_csr_structure(std::span<const int32_t> row_indices,
                                            std::span<const int32_t> column_starts, int32_t n,
                                            int32_t m) {
  const int64_t rows = std::clamp<int64_t>(n, 0, int64_t(row_indices.size()));
  const int64_t starts = std::clamp<int64_t>(m, 0, int64_t(column_starts.size()));
  write_structure_runs(rows, column_starts, starts, [&](int64_t first, std::span<int32_t> run) {
    std::copy_n(row_indices.begin() + first, run.size(), run.begin());
  });
}

void NOLT_RESULT_BLOCK::write_csr_structure_in_runs(
    int32_t n, std::span<const int32_t> column_starts, int32_t m,
    const std::function<void(int64_t, std::span<int32_t>)>& fill) {
  const int64_t starts = std::clamp<int64_t>(m, 0, int64_t(column_starts.size()));
  write_structure_runs(std::max<int64_t>(n, 0), column_starts, starts, fill);
}

void NOLT_RESULT_BLOCK::write_block_step_values(std::span<const double> values, int32_t n,
                                                int32_t code, bool last) {
  const int64_t count = std::clamp<int64_t>(n, 0, int64_t(values.size()));
  write_value_runs(n, count, code, last, [&](int64_t first, std::span<double> run) {
    std::copy_n(values.begin() + first, run.size(), run.begin());
  });
}

void NOLT_RESULT_BLOCK::write_block_step_values_in_runs(
    int32_t n, int32_t code, bool last,
    const std::function<void(int64_t, std::span<double>)>& fill) {
  write_value_runs(n, std::max<int64_t>(n, 0), code, last, fill);
}

void NOLT_RESULT_BLOCK::check_stored_cells() const {
  const int64_t cells = int64_t(std::max(nx, 0)) * std::max(ny, 0);
  if (nx < 0 || ny < 0 || cells > std::numeric_limits<int32_t>::max() || value_count > cells) {
    stop("The block " + std::to_string(index) + " of the result " + results().name + " holds " +
         std::to_string(value_count) + " stored cells on a grid of " + std::to_string(nx) + " x " +
         std::to_string(ny) + " cells");
  }
}

void NOLT_RESULT_BLOCK::read_csr_structure() {
  if (value_count < 1) return;
  check_stored_cells();
  const auto read_into = [this](SPARSE_CSR_MATRIX_POS& s, auto& values) {
    const int32_t n = value_count;
    const int32_t length = structure_record_length;
    RecordFile file;
    file.open_for_reading(file_name(".RCSR"));
    const std::string of_block = " of block " + std::to_string(index);
    file.require_items(structure_record, length, n, 4,
                       "the " + std::to_string(n) + " stored cells" + of_block);
    const int32_t starts_record = next_record_after(structure_record, int64_t(n) * 4, length);
    file.require_items(starts_record, length, int64_t(ny) + 1, 4,
                       "the " + std::to_string(int64_t(ny) + 1) + " column starts" + of_block);
    s.rows.allocate(n);
    s.columns.allocate(int64_t(ny) + 1);
    values.allocate(n);
    s.n = ny;
    s.nnz = n;
    file.read_at(file.record_offset(structure_record, length), s.rows.data(), int64_t(n) * 4);
    file.read_at(file.record_offset(starts_record, length), s.columns.data(),
                 (int64_t(ny) + 1) * 4);
    // The cells of each column must lie on the grid and the columns must share the n cells
    // out in order, or the values would land outside the block's arrays.
    bool sound = s.columns(1) == 1 && s.columns(int64_t(ny) + 1) == n + 1;
    for (int32_t j = 1; sound && j <= ny; ++j) sound = s.columns(j) <= s.columns(j + 1);
    for (int32_t k = 1; sound && k <= n; ++k) sound = s.rows(k) >= 1 && s.rows(k) <= nx;
    if (!sound) {
      stop("The stored cells of block " + std::to_string(index) + " in " + file.name() +
           " are damaged");
    }
  };
  if (results().header.precision == 4) {
    read_into(structure_sng, structure_sng.values);
  } else {
    read_into(structure_dbl, structure_dbl.values);
  }
}

}  // namespace nolt
