#include "network_studies/shares/site_shares.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/surrogate/polynomial_terms.hpp"

namespace nolt {
namespace {

// The value at sample position p (from 1); stops outside the sample.
double sample_value(const SAMPLE& s, int32_t p) {
  if (p < 1 || p > s.sample_values.size()) {
    stop("The share configuration reads position " + integer_to_text(p) +
         " of a sample of " + integer_to_text(static_cast<int32_t>(s.sample_values.size())) +
         " values");
  }
  return s.sample_values(p);
}

void set_sample(SAMPLE& s, std::vector<double>& values) {
  s.initsample_1D(VectorView<double>(values.data(), static_cast<int64_t>(values.size())));
}

// The shares of one group on a chamber's eligible entries: entry n (n <= g) gets
// value(index[n]) / T, later ones 0; T = 0 gives 1/g to the first g. True when T was 0.
bool apply_group(const SAMPLE& s, std::vector<SITE_PATTERN_ENTRY>& chamber, const int32_t* index,
                 int32_t g) {
  double total = 0.0;
  for (int32_t i = 0; i < g; ++i) total += sample_value(s, index[i]);
  int32_t n = 0;
  for (SITE_PATTERN_ENTRY& e : chamber) {
    if (e.first_flag || e.second_flag) continue;
    ++n;
    if (n > g) {
      e.share = 0.0;
    } else {
      e.share = total != 0.0 ? sample_value(s, index[n - 1]) / total : 1.0 / g;
    }
  }
  return total == 0.0;
}

// The points per group of a three-group grid: its 6 M^3 values are counted by a 32-bit
// integer, so M stays at most 710 (6 x 710^3 = 2,147,466,000; a step outside that range
// stops, naming the step).
int32_t grid_point_count(double points, const char* grid, double step) {
  if (!(points <= 710.0)) {
    stop(std::string("The ") + grid + " share grid of step " + list_directed_double(step) +
         " has more than 710 points per group; its configurations do not fit a count");
  }
  return static_cast<int32_t>(points);
}

}  // namespace

void build_share_tensor_grid(SAMPLE& sample, const std::vector<double>& points,
                             int32_t pair_width, int32_t m) {
  (void)pair_width;
  std::vector<double> values;
  values.reserve(static_cast<size_t>(6) * m * m * m);
  for (int32_t i = 0; i < m; ++i) {
    for (int32_t j = 0; j < m; ++j) {
      for (int32_t k = 0; k < m; ++k) {
        for (const int32_t p : {i, j, k}) {
          const double t = points[static_cast<size_t>(p)];
          values.push_back(t);
          values.push_back(1.0 - t);
        }
      }
    }
  }
  set_sample(sample, values);
}

bool set_other_site_pattern_shares(const SAMPLE& point_sample,
                                   std::vector<SITE_PATTERN_ENTRY>& chamber,
                                   const int32_t* index_from_9, int32_t group) {
  return apply_group(point_sample, chamber, index_from_9, group);
}

int32_t share_values_per_configuration(int32_t method) {
  switch (method) {
    case 1:
      return 24;
    case 3:
    case 5:
      return 12;
    case 2:
    case 4:
      return 6;
    default:
      return 0;
  }
}

void set_site_pattern_shares(const NETWORK_BERNOULLI& network, SITE_PATTERN_ENTRIES& entries,
                             int32_t& count, SAMPLE& point_sample, SAMPLE& weight_sample,
                             bool build, const std::array<int32_t, 12>& index, int32_t method,
                             double step) {
  if (build) {
    const auto ones = [&] {
      std::vector<double> w(static_cast<size_t>(point_sample.sample_values.size()), 1.0);
      set_sample(weight_sample, w);
    };
    switch (method) {
      case 1:
      case 3:
      case 5: {
        // The draw is counted by a 32-bit integer: a count whose values pass it stops.
        const int64_t n = int64_t{share_values_per_configuration(method)} * count;
        if (n > INT32_MAX) {
          stop("The share sample of " + integer_to_text(count) + " configurations of method " +
               integer_to_text(method) + " needs " + std::to_string(n) +
               " values, more than the 2147483647 a sample draws");
        }
        point_sample.draw_uniform_sample({0.0, 1.0}, static_cast<int32_t>(n));
        if (method == 5) {
          for (int64_t k = 2; k <= point_sample.sample_values.size(); k += 2) {
            point_sample.sample_values(k) = 1.0 - point_sample.sample_values(k - 1);
          }
        }
        ones();
        break;
      }
      case 2: {
        if (!(step > 0.0)) {
          stop("The regular share grid needs a positive step; it is " +
               list_directed_double(step));
        }
        const int32_t m = grid_point_count(std::floor(1.0 / step) + 1.0, "regular", step);
        std::vector<double> t;
        for (int32_t i = 1; i <= m; ++i) t.push_back((i - 1) * step);
        build_share_tensor_grid(point_sample, t, 2, m);
        count = static_cast<int32_t>(point_sample.sample_values.size() /
                                     share_values_per_configuration(method));
        ones();
        break;
      }
      case 4: {
        LEGENDRE_POLYNOM rules;
        rules.max_points = step >= 1.0 ? grid_point_count(std::floor(step), "Gauss", step) : 0;
        rules.build_gauss_legendre_rules();
        std::vector<double> nodes, weights;
        const int32_t m = rules.max_points;
        if (m >= 1) {
          const DYNAMIC_LIST_OF_DOUBLE& x = rules.node_sets.members(m);
          const DYNAMIC_LIST_OF_DOUBLE& w = rules.weight_sets.members(m);
          for (int32_t i = 1; i <= m; ++i) {
            nodes.push_back((x.values(i) + 1.0) / 2.0);
            weights.push_back(w.values(i));
          }
        }
        build_share_tensor_grid(point_sample, nodes, 2, m);
        build_share_tensor_grid(weight_sample, weights, 2, m);
        count = static_cast<int32_t>(point_sample.sample_values.size() /
                                     share_values_per_configuration(method));
        break;
      }
      default:
        break;
    }
    return;
  }
  const std::array<int32_t, 3> groups =
      method == 1 ? std::array<int32_t, 3>{4, 4, 3} : std::array<int32_t, 3>{2, 2, 2};
  if (entries.size() < static_cast<size_t>(network.chamber_count)) {
    entries.resize(static_cast<size_t>(network.chamber_count));
  }
  bool zero = false;
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    const CHAMBER* chamber = network.chamber_slots(c).get();
    if (chamber == nullptr) continue;
    std::vector<SITE_PATTERN_ENTRY>& list = entries[static_cast<size_t>(c - 1)];
    const std::string_view name = trim_trailing_blanks(chamber->name);
    if (name == "Brindel") {
      zero = apply_group(point_sample, list, &index[0], groups[0]) || zero;
    } else if (name == "Orlhain") {
      zero = apply_group(point_sample, list, &index[4], groups[1]) || zero;
    } else if (name == "Vossdal") {
      for (SITE_PATTERN_ENTRY& e : list) {
        if (!e.first_flag && !e.second_flag) e.share = 1.0 / 3.0;
      }
    } else {
      zero = set_other_site_pattern_shares(point_sample, list, &index[8], groups[2]) || zero;
    }
  }
  if (zero) {
    write_list() << "WARNING: a site group's selected share values sum to 0; its entries share "
                    "equally";
  }
}

}  // namespace nolt
