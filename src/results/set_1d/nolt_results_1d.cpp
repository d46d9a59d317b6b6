#include "results/set_1d/nolt_results_1d.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "results/set_2d/record_files.hpp"

namespace nolt {

namespace {

constexpr const char* value_extensions[4] = {".RA", ".RH", ".RQ", ".RS"};

void append_bytes(const std::string& path, const void* data, int64_t bytes) {
  RecordFile file;
  file.open_for_writing(path);
  file.write_at(file.size(), data, bytes);
  file.close();
}

// The base name as stored: the whole name without trailing blanks, so that a set kept deep in a
// study tree is written and read where it is.
std::string fitted_base_name(std::string_view base_name) {
  return std::string(trim_trailing_blanks(base_name));
}

}  // namespace

std::string NOLT_RESULTS_1D::file_name(std::string_view extension) const {
  return name + std::string(extension);
}

void NOLT_RESULTS_1D::init_results_1d(std::string_view base_name, int32_t node_count) {
  name = fitted_base_name(base_name);
  nb_nodes = node_count;
  nb_steps = 0;
  allocate_result_values_1d();
}

void NOLT_RESULTS_1D::append_header_1d(int32_t step_number, double time) {
  char record[8];
  const float t = static_cast<float>(time);
  std::memcpy(record, &step_number, 4);
  std::memcpy(record + 4, &t, 4);
  append_bytes(file_name(".HEAD"), record, 8);
  ++nb_steps;
}

void NOLT_RESULTS_1D::write_header_1d(const Array2<float>& table) {
  const int32_t n = std::max(nb_nodes, 0);
  std::vector<char> bytes(4 + 12 * static_cast<size_t>(n));
  std::memcpy(bytes.data(), &nb_nodes, 4);
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t c = 1; c <= 3; ++c) {
      const float v = table(i, c);
      std::memcpy(bytes.data() + 4 + 12 * static_cast<size_t>(i - 1) + 4 * (c - 1), &v, 4);
    }
  }
  RecordFile file;
  file.open_for_writing(file_name(".HEAD"));
  file.write_at(0, bytes.data(), static_cast<int64_t>(bytes.size()));
  file.close();
}

void NOLT_RESULTS_1D::write_time_step_1d() {
  const int32_t n = std::max(nb_nodes, 0);
  std::vector<float> block(n);
  for (int32_t c = 1; c <= 4; ++c) {
    for (int32_t i = 1; i <= n; ++i) block[i - 1] = values(i, c);
    append_bytes(file_name(value_extensions[c - 1]), block.data(), 4 * static_cast<int64_t>(n));
  }
}

void NOLT_RESULTS_1D::allocate_result_values_1d() {
  const int32_t n = std::max(nb_nodes, 0);
  values.allocate(n, 4);
  coordinates.allocate(n, 3);
}

void NOLT_RESULTS_1D::create_result_files_1d() {
  for (const char* extension : {".HEAD", ".RA", ".RH", ".RQ", ".RS"}) {
    if (!write_whole_file(file_name(extension), ""))
      stop("Error writing file: " + file_name(extension));
  }
}

void NOLT_RESULTS_1D::read_header_1d(std::string_view base_name) {
  name = fitted_base_name(base_name);
  RecordFile file;
  file.open_for_reading(file_name(".HEAD"));
  const int64_t size = file.size();
  int32_t n = 0;
  file.read_at(0, &n, 4);
  // A count that the file cannot hold names a damaged header, not a table to allocate.
  if (n < 0 || 4 + 12 * static_cast<int64_t>(n) > size)
    stop("The result header " + file.name() + " is damaged: it holds no table of " +
         std::to_string(n) + " nodes");
  nb_nodes = n;
  allocate_result_values_1d();
  std::vector<float> table(3 * static_cast<size_t>(n));
  if (n > 0) file.read_at(4, table.data(), 12 * static_cast<int64_t>(n));
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t c = 1; c <= 3; ++c) coordinates(i, c) = table[3 * (i - 1) + (c - 1)];
  int64_t records = (size - 4 - 12 * static_cast<int64_t>(n)) / 8;
  file.close();
  // A step's record goes to the header before its blocks: a run cut short while it wrote them
  // (or a set read while it runs) leaves a record whose blocks are not whole. The steps are
  // those whose blocks of every file that is read are whole; a file that is missing is told
  // when a step is read.
  if (n > 0) {
    for (const char* extension : {".RA", ".RH", ".RQ"}) {
      const int64_t bytes = result_file_size(file_name(extension));
      if (bytes >= 0) records = std::min(records, bytes / (4 * static_cast<int64_t>(n)));
    }
  }
  nb_steps = static_cast<int32_t>(std::min<int64_t>(records, INT32_MAX));
}

void NOLT_RESULTS_1D::read_time_step_1d(int32_t k, double& time, Array1<double>& a,
                                        Array1<double>& q, Array1<double>& h) {
  const int32_t n = std::max(nb_nodes, 0);
  time = 0.0;
  for (Array1<double>* out : {&a, &q, &h}) {
    if (out->size() < n) out->allocate(n);
    for (int32_t i = 1; i <= n; ++i) (*out)(i) = 0.0;
  }
  if (k < 1 || k > nb_steps) return;
  {
    RecordFile file;
    file.open_for_reading(file_name(".HEAD"));
    float t = 0.0f;
    file.read_at(8 * static_cast<int64_t>(k) + 12 * static_cast<int64_t>(n), &t, 4);
    time = t;
    file.close();
  }
  std::vector<float> block(n);
  const int64_t offset = 4 * static_cast<int64_t>(n) * (k - 1);
  const std::pair<const char*, Array1<double>*> targets[3] = {{".RA", &a}, {".RH", &h}, {".RQ", &q}};
  for (const auto& [extension, out] : targets) {
    RecordFile file;
    file.open_for_reading(file_name(extension));
    if (n > 0) file.read_at(offset, block.data(), 4 * static_cast<int64_t>(n));
    for (int32_t i = 1; i <= n; ++i) (*out)(i) = block[i - 1];
    file.close();
  }
}

void NOLT_RESULTS_1D::skip_results_1d_hook() {}

}  // namespace nolt
