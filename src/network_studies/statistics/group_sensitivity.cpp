#include "network_studies/statistics/group_sensitivity.hpp"

#include <cmath>
#include <limits>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network_studies/spill/chamber_spill.hpp"

namespace nolt {

GROUP_SENSITIVITY_LAYOUT group_sensitivity_layout(int32_t method) {
  return method <= 1 ? GROUP_SENSITIVITY_LAYOUT{4, 11} : GROUP_SENSITIVITY_LAYOUT{2, 3};
}

STUDY_INDEX_ARRAY group_sensitivity_base(int32_t method) {
  const int32_t count = group_sensitivity_layout(method).count;
  STUDY_INDEX_ARRAY base{};
  for (int32_t g = 1; g <= 3; ++g) {
    for (int32_t e = 1; e <= count; ++e)
      base[static_cast<size_t>(4 * (g - 1) + e - 1)] = e + (g - 1) * count;
  }
  return base;
}

STUDY_INDEX_ARRAY group_sensitivity_index(int32_t method, int32_t n, int32_t g) {
  const int32_t count = group_sensitivity_layout(method).count;
  const STUDY_INDEX_ARRAY base = group_sensitivity_base(method);
  STUDY_INDEX_ARRAY index = base;
  const int32_t shift = 2 * count * n;
  for (size_t i = 0; i < index.size(); ++i) {
    const auto group = static_cast<int32_t>(i / 4) + 1;
    const auto entry = static_cast<int32_t>(i % 4) + 1;
    if (entry > count) continue;
    bool kept = g <= 3 && group == g;
    // Beyond the three groups, method 1 keeps one of the eleven entries of a configuration.
    if (g > 3 && base[i] == g - 3) kept = true;
    if (!kept) index[i] += shift;
  }
  return index;
}

std::vector<double> group_variance_shares(const Array2<double>& reference,
                                          const Array3<double>& frozen, int32_t chambers, int32_t n,
                                          int32_t groups, const std::vector<char>* usable,
                                          int32_t* still) {
  if (still) *still = 0;
  std::vector<double> shares(static_cast<size_t>(std::max(groups, 0)), 0.0);
  std::vector<double> v(shares.size(), 0.0);
  const auto used = [&](int32_t g, int32_t k) {
    return usable == nullptr || (*usable)[static_cast<size_t>(g - 1) * static_cast<size_t>(n) +
                                          static_cast<size_t>(k - 1)] != 0;
  };
  // The configurations each group's means run over.
  std::vector<double> counts(shares.size(), 0.0);
  for (int32_t g = 1; g <= groups; ++g) {
    for (int32_t k = 1; k <= n; ++k) counts[static_cast<size_t>(g - 1)] += used(g, k) ? 1.0 : 0.0;
  }
  for (int32_t q = 1; q <= chambers; ++q) {
    double w = 0.0;
    for (int32_t g = 1; g <= groups; ++g) {
      const double dn = counts[static_cast<size_t>(g - 1)];
      double zy = 0.0, y = 0.0, size_zy = 0.0, size_y = 0.0;
      for (int32_t k = 1; k <= n; ++k) {
        if (!used(g, k)) continue;
        zy += frozen(q, k, g) * reference(q, k) / dn;
        y += reference(q, k) / dn;
        size_zy += std::abs(frozen(q, k, g) * reference(q, k)) / dn;
        size_y += std::abs(reference(q, k)) / dn;
      }
      // A difference within the rounding of the two sums is no variance: results that do not
      // vary would otherwise share out the chamber by their rounding errors.
      const double rounding =
          4.0 * dn * std::numeric_limits<double>::epsilon() * (size_zy + size_y * size_y);
      const double difference = std::abs(zy - y * y);
      v[static_cast<size_t>(g - 1)] = difference <= rounding ? 0.0 : difference;
      w += v[static_cast<size_t>(g - 1)];
    }
    if (!(w > 0.0)) {
      if (still) ++*still;
      continue;
    }
    const double nr = static_cast<float>(chambers);
    for (int32_t g = 1; g <= groups; ++g)
      shares[static_cast<size_t>(g - 1)] += v[static_cast<size_t>(g - 1)] / w / nr;
  }
  return shares;
}

void export_group_sensitivity(STUDY_NETWORK_COPIES& copies, int32_t threads, SAMPLE& point_sample,
                              SAMPLE& weight_sample, int32_t n, STUDY_INDEX_ARRAY& index,
                              const Array1<double>& pipe_starts, const Array1<double>& node_starts,
                              const Array1<double>& first_states,
                              const Array1<std::string>& names, const Array1<double>& values,
                              std::string_view linear_solver, const Array2<double>& reference,
                              int32_t method, const std::vector<char>* reference_solved) {
  if (method == 2 || method == 4) {
    stop("The sensitivity export needs drawn shares; the grid of sampling method " +
         integer_to_text(method) + " holds no shifted draws");
  }
  if (copies.size() < 1) stop("The sensitivity export needs a network copy");
  const GROUP_SENSITIVITY_LAYOUT layout = group_sensitivity_layout(method);
  const int32_t groups = layout.configurations;
  const int32_t chambers = copies.copy(1).plain_chamber_count;
  Array3<double> frozen(std::max(chambers, 0), std::max(n, 0), groups);
  frozen.fill(0.0);
  Array2<double> current;
  std::vector<char> usable(static_cast<size_t>(groups) * static_cast<size_t>(std::max(n, 0)), 1);
  std::vector<char> solved;
  std::string left_out;
  for (int32_t g = 1; g <= groups; ++g) {
    index = group_sensitivity_index(method, n, g);
    standard_resolution(copies, threads, n, point_sample, weight_sample, index, pipe_starts,
                        node_starts, first_states, names, values, linear_solver, current, method,
                        0, &solved);
    int32_t kept = 0;
    for (int32_t k = 1; k <= n; ++k) {
      const size_t at = static_cast<size_t>(g - 1) * static_cast<size_t>(n) + static_cast<size_t>(k - 1);
      const bool reference_ok = reference_solved == nullptr ||
                                static_cast<size_t>(k) > reference_solved->size() ||
                                (*reference_solved)[static_cast<size_t>(k - 1)] != 0;
      usable[at] = reference_ok && solved[static_cast<size_t>(k - 1)] != 0 ? 1 : 0;
      kept += usable[at];
    }
    if (kept < n) {
      left_out += (left_out.empty() ? "" : ", ") + std::string("group configuration ") +
                  integer_to_text(g) + " on " + integer_to_text(kept);
    }
    for (int32_t q = 1; q <= chambers; ++q) {
      for (int32_t k = 1; k <= n; ++k) frozen(q, k, g) = current(q, k);
    }
  }
  if (!left_out.empty()) {
    write_list() << "WARNING: the sensitivity shares leave out the configurations that did not "
                    "solve and take, of " +
                        integer_to_text(n) + ": " + left_out;
  }
  int32_t still = 0;
  const std::vector<double> shares =
      group_variance_shares(reference, frozen, chambers, n, groups, &usable, &still);
  if (still > 0) {
    write_list() << "WARNING: " + integer_to_text(still) + " of " + integer_to_text(chambers) +
                        " chambers have results without variance over the configurations: they "
                        "add nothing to the sensitivity shares" +
                        (still == chambers ? ", which are all 0" : "");
  }
  std::string text;
  for (const double s : shares) text += list_directed_double(s) + "\n";
  const std::string file = study_network_name(copies.copy(1)) + "Sensitivity_" +
                           integer_to_text(n) + "_" + integer_to_text(groups) + ".txt";
  if (!write_whole_file(file, text)) stop("Error opening file: " + file);
  index = group_sensitivity_base(method);
}

}  // namespace nolt
