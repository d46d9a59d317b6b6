#include "network/import/vector_checks.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/input/line_splitter.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The node count written at the start of line 1 of a node file; 0 when the file is missing.
int32_t node_file_count(const std::string& path) {
  if (!file_exists(path)) return 0;
  NETWORK_TEXT_FILE in(path);
  std::string line;
  if (!in.read_line(line)) return 0;
  std::string first = clean_text(line);
  first = first.substr(0, first.find_first_of(" ,"));
  return in.to_integer(first);
}

}  // namespace

void count_distinct_points(Array2<double>& points, int32_t n, int32_t& distinct) {
  const int32_t rows = 2 * std::max(n, 0);
  std::vector<std::pair<double, double>> p;
  p.reserve(static_cast<size_t>(rows));
  for (int32_t i = 1; i <= rows; ++i) p.emplace_back(points(i, 1), points(i, 2));
  std::stable_sort(p.begin(), p.end());
  for (int32_t i = 1; i <= rows; ++i) {
    points(i, 1) = p[static_cast<size_t>(i - 1)].first;
    points(i, 2) = p[static_cast<size_t>(i - 1)].second;
  }
  distinct = 1;
  for (int32_t i = 2; i <= rows; ++i) {
    // A NaN compares unequal, as the count asks.
    if (!(points(i, 1) == points(i - 1, 1)) || !(points(i, 2) == points(i - 1, 2))) ++distinct;
  }
}

void check_network_node_count(int32_t node_count, std::string_view directory,
                              std::string_view vectors_name, std::string_view reservoirs_name) {
  const std::string dir(directory);
  const int32_t n_r = node_file_count(concatenate_texts(dir, std::string(reservoirs_name) + ".vecr"));
  const int32_t n_c = node_file_count(concatenate_texts(dir, "Rsrv_closed.vecc"));
  ZONES zones;
  zones.read_zones_file(concatenate_texts(dir, std::string(vectors_name) + ".vecz"));
  int32_t m = 0;
  for (int32_t z = 1; z <= zones.zones.count; ++z) m += zones.zones.zone(z).vectors.count;
  Array2<double> points(std::max(2 * m, 1), 2);
  int32_t row = 0;
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    const ZONE& zone = zones.zones.zone(z);
    for (int32_t j = 1; j <= zone.vectors.count; ++j) {
      const VECTOR& v = zone.vectors.vector(j);
      const VERTEX* a = v.first_segment != nullptr ? v.first_segment->vertex : nullptr;
      const VERTEX* b = v.last_segment != nullptr ? v.last_segment->vertex : a;
      ++row;
      points(row, 1) = a != nullptr ? a->x : NAN;
      points(row, 2) = a != nullptr ? a->y : NAN;
      ++row;
      points(row, 1) = b != nullptr ? b->x : NAN;
      points(row, 2) = b != nullptr ? b->y : NAN;
    }
  }
  int32_t distinct = 1;
  count_distinct_points(points, m, distinct);
  if (distinct != node_count + n_r + n_c) {
    write_list() << "Problème observé quant à implémentation du réseau";
  }
}

bool has_non_unit_junction_exchange_value(const NETWORK_BERNOULLI& network) {
  const int32_t first = network.plain_chamber_count + network.pressurised_chamber_count + 1;
  for (int32_t k = first; k <= network.chamber_count && k <= network.chamber_slots.size(); ++k) {
    const CHAMBER* c = network.chamber_slots(k).get();
    if (c == nullptr) continue;
    const int64_t n = std::min<int64_t>(c->exchange_name_count, c->exchange_factor.size());
    for (int64_t j = 1; j <= n; ++j) {
      if (!(c->exchange_factor(j) == 1.0)) return true;
    }
  }
  return false;
}

bool write_text_list(int32_t count, std::span<const std::string> texts, std::string_view file,
                     std::FILE*& unit, bool open_file) {
  std::string out;
  const int32_t n = std::min<int64_t>(count, static_cast<int64_t>(texts.size()));
  for (int32_t i = 0; i < n; ++i) {
    out += fit_text(texts[static_cast<size_t>(i)], network_line_width);
    out += '\n';
  }
  if (open_file) {
    unit = nullptr;
    return write_whole_file(trim_trailing_blanks(file), out);
  }
  if (unit == nullptr) return false;
  return std::fwrite(out.data(), 1, out.size(), unit) == out.size();
}

}  // namespace nolt
