// The per-sample exports of the Monte Carlo test: discharge classes, pressure correlations
// and reservoir volumes.

#include "network_studies/monte_carlo/sample_exports.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/import/node_export.hpp"
#include "network/preparation/element_export_zones.hpp"
#include "network/tools/value_lookup.hpp"
#include "network_studies/sensitivity/sensitivity_files.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {
namespace {

constexpr int32_t hours = 24;

// The hours 1..24 that a history holds.
int32_t held_hours(const Array1<double>& x) {
  return static_cast<int32_t>(std::min<int64_t>(hours, x.size()));
}

// Puts the network's step count back however the export ends.
class STEP_COUNT_GUARD {
 public:
  STEP_COUNT_GUARD(NETWORK_BERNOULLI& network, int32_t steps)
      : network_(network), kept_(network.used_step_count) {
    network.used_step_count = steps;
  }
  ~STEP_COUNT_GUARD() { network_.used_step_count = kept_; }
  STEP_COUNT_GUARD(const STEP_COUNT_GUARD&) = delete;
  STEP_COUNT_GUARD& operator=(const STEP_COUNT_GUARD&) = delete;

 private:
  NETWORK_BERNOULLI& network_;
  int32_t kept_;
};

}  // namespace

void export_discharge_classes_shapefile(NETWORK_BERNOULLI& network, std::string_view file_name) {
  TREE_ZONES zones;
  build_pipe_attribute_zones(zones, network);
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    const ZONE& zone = zones.zones.zone(z);
    for (int32_t v = 1; v <= zone.vectors_with_values.count; ++v) {
      DYNAMIC_LIST_OF_PARAM& attributes = zone.vectors_with_values.vector_with_values(v).values(1);
      for (int32_t h = 1; h <= hours; ++h) {
        attributes.add_parameter("0", integer_to_text(h), std::nullopt, true);
      }
    }
  }
  // The day's range of discharge magnitudes over every pipe.
  double m = 1e10, x = 0.0;
  for (int32_t h = 1; h <= hours; ++h) {
    for (int32_t p = 1; p <= network.pipe_count; ++p) {
      const Array1<double>& q = network.pipes(p).discharge;
      if (h > q.size()) continue;
      const double a = std::fabs(q(h));
      if (a < m) m = a;
      if (a > x) x = a;
    }
  }
  double thresholds[8];
  for (int32_t j = 1; j <= 8; ++j) thresholds[j - 1] = m + ((x - m) * 0.125) * j;
  // The pipes of each name, in pipe order (names compare without their trailing blanks).
  std::unordered_map<std::string, std::vector<int32_t>> pipes_named;
  for (int32_t p = 1; p <= network.pipe_count; ++p) {
    pipes_named[std::string(trim_trailing_blanks(network.pipes(p).name))].push_back(p);
  }
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    const ZONE& zone = zones.zones.zone(z);
    // Every polyline holds the same attributes in the same order as the zone's first.
    const int32_t first_hour = find_element_by_name_in_list("1", zones, z);
    for (int32_t v = 1; v <= zone.vectors_with_values.count; ++v) {
      VECTOR_WITH_VALUES& line = zone.vectors_with_values.vector_with_values(v);
      const auto named = pipes_named.find(std::string(trim_trailing_blanks(line.vector->name)));
      if (named == pipes_named.end() || first_hour < 1) continue;
      DYNAMIC_LIST_OF_PARAM& attributes = line.values(1);
      for (const int32_t p : named->second) {
        const Array1<double>& q = network.pipes(p).discharge;
        for (int32_t h = 1; h <= held_hours(q); ++h) {
          const double a = std::fabs(q(h));
          for (int32_t j = 1; j <= 8; ++j) {
            if (thresholds[j - 1] >= a) {
              attributes.params(first_hour + h - 1).value = integer_to_text(j);
              break;
            }
          }
        }
      }
    }
  }
  export_zones_to_shapefile(zones, file_name, true);
}

void export_pressure_statistics_shapefile(NETWORK_BERNOULLI& network, int32_t number) {
  const int32_t entries = network.chamber_count;
  const int32_t reservoirs = std::min(network.plain_chamber_count, entries);
  for (int32_t e = 1; e <= entries; ++e) {
    const CHAMBER& c = network.chamber(e);
    if (c.head.size() < hours) {
      stop("export_pressure_statistics_shapefile: the head history of " +
           std::string(trim_trailing_blanks(c.name)) + " holds " +
           std::to_string(c.head.size()) + " steps where 24 are needed");
    }
  }
  STEP_COUNT_GUARD day(network, hours);
  std::vector<double> mean(size_t(std::max(entries, 1)), 0.0);
  std::vector<double> squares(mean.size(), 0.0);
  for (int32_t e = 1; e <= entries; ++e) {
    const Array1<double>& p = network.chamber(e).head;
    double me = 0.0, se = 0.0;
    for (int32_t k = 1; k <= hours; ++k) me += p(k) / 24.0;
    for (int32_t k = 1; k <= hours; ++k) se += (p(k) - me) * (p(k) - me);
    mean[size_t(e - 1)] = me;
    squares[size_t(e - 1)] = se;
  }
  Array2<double> correlations(reservoirs, entries);
  Array2<int32_t> classes(reservoirs, entries);
  for (int32_t a = 1; a <= reservoirs; ++a) {
    const Array1<double>& pa = network.chamber(a).head;
    const double ma = mean[size_t(a - 1)], sa = squares[size_t(a - 1)];
    for (int32_t b = 1; b <= entries; ++b) {
      const Array1<double>& pb = network.chamber(b).head;
      const double mb = mean[size_t(b - 1)], sb = squares[size_t(b - 1)];
      double sum = 0.0;
      for (int32_t k = 1; k <= hours; ++k) sum += (pa(k) - ma) * (pb(k) - mb);
      // A constant series follows nothing: its correlation is 0, as in the sensitivity study.
      correlations(a, b) = sa > 0.0 && sb > 0.0 ? sum / std::sqrt(sb) / std::sqrt(sa) : 0.0;
    }
    double o = -1e300, t = 1e300;
    for (int32_t b = 1; b <= entries; ++b) {
      o = std::max(o, correlations(a, b));
      t = std::min(t, correlations(a, b));
    }
    double bounds[5];
    for (int32_t k = 1; k <= 4; ++k) {
      const double w = static_cast<double>(static_cast<float>(k) / 5.0f);
      bounds[k - 1] = t + (o - t) * w;
    }
    bounds[4] = t + (o - t) * 1.0;
    for (int32_t b = 1; b <= entries; ++b) {
      // The largest correlation above the last bound by rounding belongs to the last class.
      int32_t g = 5;
      for (int32_t k = 1; k <= 5; ++k) {
        if (bounds[k - 1] >= correlations(a, b)) {
          g = k;
          break;
        }
      }
      classes(a, b) = g;
    }
  }
  DYNAMIC_LIST_OF_INTEGER codes;
  codes.init_list_of_integer(3);
  for (const int32_t code : {39, 40, 41}) codes.add_to_list_of_integer(code);
  NODE_EXPORT_ARGUMENTS arguments;
  // The head dispersion levels of the same export count as many classes as there are
  // reservoirs.
  arguments.dispersion_class_count = network.plain_chamber_count;
  arguments.covar_values = &classes;
  arguments.coval_values = &correlations;
  export_nodes_with_attributes(network, 2, codes,
                               concatenate_texts("Init_Pres_CoVarVal_", integer_to_text(number)),
                               nullptr, arguments);
}

void write_volume_table(const NETWORK_BERNOULLI& network, std::string_view file_name) {
  const int32_t steps = std::max(network.used_step_count, 0);
  const int32_t reservoirs = std::min(network.plain_chamber_count, network.chamber_count);
  for (int32_t r = 1; r <= reservoirs; ++r) {
    const CHAMBER& c = *network.chamber_slots(r);
    if (c.volume.size() < steps) {
      stop("write_volume_table: the volume history of " +
           std::string(trim_trailing_blanks(c.name)) + " holds " +
           std::to_string(c.volume.size()) + " steps where " + std::to_string(steps) +
           " are needed");
    }
  }
  WholeFileStream file;
  open_study_file(file, file_name);
  file << format_integer(network.used_step_count, 12) << '\n';
  std::string line;
  for (int32_t s = 1; s <= steps; ++s) {
    line.clear();
    for (int32_t r = 1; r <= reservoirs; ++r) append_table_field(line, network.chamber_slots(r)->volume(s));
    file << line << '\n';
  }
  file.close();
}

}  // namespace nolt
