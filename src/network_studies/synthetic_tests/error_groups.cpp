#include "network_studies/synthetic_tests/error_groups.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/import/node_export.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {

void classify_into_quantile_groups(int32_t n, Array1<double>& values, Array1<int32_t>& groups,
                                   Array1<double>& bounds, const Array1<double>& fractions) {
  const auto m = static_cast<int32_t>(fractions.size());
  if (n < 1 || values.size() < n || m < 1)
    stop("classify_into_quantile_groups: " + integer_to_text(n) + " values and " +
         integer_to_text(m) + " fractions");
  Array1<int32_t> permutation(n);
  for (int32_t i = 1; i <= n; ++i) permutation(i) = i;
  quicksort_doubles_with_integers(1, n, &values(1), &permutation(1), n, n);
  groups = Array1<int32_t>(n);
  groups.fill(m);
  bounds = Array1<double>(m + 1);
  bounds.fill(values(n));
  bounds(m + 1) = values(n);
  bounds(1) = values(1);
  const int32_t lo = static_cast<int32_t>(fractions.lbound());
  int32_t g = 1;
  auto limit = static_cast<int64_t>(n * fractions(lo));
  const auto last = static_cast<int64_t>(n * fractions(lo + m - 1));
  for (int32_t p = 1; p <= last && p <= n; ++p) {
    if (p > limit && g < m) {
      ++g;
      bounds(g) = values(p);
      limit = static_cast<int64_t>(n * fractions(lo + g - 1));
    }
    groups(permutation(p)) = g;
  }
  // Groups that no position reached keep the bound of the last group reached.
  for (int32_t h = g + 1; h <= m; ++h) bounds(h) = bounds(g);
}

void write_group_error_bounds(const NETWORK_BERNOULLI& network, std::string_view result_folder,
                              int32_t network_index, int32_t second_number, int32_t n,
                              Array1<double>& first_values, Array1<double>& second_values,
                              const Array1<int32_t>& extraction_codes, int32_t strategy,
                              std::optional<int32_t> kind) {
  // The literals themselves: 0.2 x 3 is not the double 0.6, and truncation(n x fraction)
  // reads the last bit.
  constexpr std::array<double, 5> fifths{0.2, 0.4, 0.6, 0.8, 1.0};
  Array1<double> fractions(5);
  for (int32_t g = 1; g <= 5; ++g) fractions(g) = fifths[static_cast<size_t>(g - 1)];
  Array1<int32_t> g1, g2;
  Array1<double> b1, b2;
  classify_into_quantile_groups(n, first_values, g1, b1, fractions);
  classify_into_quantile_groups(n, second_values, g2, b2, fractions);
  const std::string code = integer_to_text(extraction_codes(network_index));
  std::vector<std::string> pieces{strategy >= 1 ? "Bound_Groups_Val" : "Bound_Groups_Rel", code,
                                  integer_to_text(second_number)};
  if (kind) pieces.push_back(integer_to_text(*kind));
  const std::string bound_file = compose_result_file_name(result_folder, pieces, "_");
  std::string text;
  for (const Array1<double>* b : {&b1, &b2})
    for (int32_t k = 1; k <= 6; ++k) text += list_directed_double((*b)(k)) + "\n";
  if (!write_whole_file(bound_file, text)) stop("Error opening file: " + bound_file);

  std::vector<std::string> export_pieces{code, integer_to_text(strategy)};
  if (kind) export_pieces.push_back(integer_to_text(*kind));
  const std::string export_name = compose_result_file_name(
      strategy >= 1 ? "Error_Groups_Val" : "Error_Groups_Rel", export_pieces, "_");
  // The export reads one group per chamber index: elements beyond n (or chambers beyond the
  // elements of a pipe kind) get group 0.
  const int32_t count = std::max(network.chamber_count, n);
  Array1<int32_t> mean_err(count), std_err(count);
  mean_err.fill(0);
  std_err.fill(0);
  for (int32_t i = 1; i <= n; ++i) {
    mean_err(i) = g1(i);
    std_err(i) = g2(i);
  }
  DYNAMIC_LIST_OF_INTEGER codes;
  codes.init_list_of_integer();
  codes.add_to_list_of_integer(55);
  codes.add_to_list_of_integer(56);
  NODE_EXPORT_ARGUMENTS arguments;
  arguments.mean_err_values = &mean_err;
  arguments.std_err_values = &std_err;
  export_nodes_with_attributes(network, 2, codes, export_name, nullptr, arguments);
}

}  // namespace nolt
