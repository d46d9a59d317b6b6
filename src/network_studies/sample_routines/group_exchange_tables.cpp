#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {
namespace {

constexpr std::string_view routine = "build_group_exchange_tables";

[[noreturn]] void stop_for_array(std::string_view what, int64_t held, int64_t needed) {
  stop_for_extent(routine, what, held, needed);
}

bool selected(const TABULAR_VALUES& t, const Array1<std::string>& names, int32_t count) {
  for (int32_t l = 1; l <= count; ++l) {
    if (network_names_match(t.name, names(l))) return true;
  }
  return false;
}

// The patterns and weights that table k reads for sample i, checked before any table changes.
void check_inputs(int32_t k, int32_t i, const Array2<double>& hourly, const Array3<double>& kinds,
                  const Array3<double>& weights, int32_t subtracted, int32_t added) {
  if (k > 10) return;
  const int32_t patterns = (k == 1 || k == 3) ? added : subtracted;
  if (patterns < 1) return;
  if (i < 1 || weights.size(1) < i)
    stop_for_array("the weight array's sample extent", weights.size(1), i);
  if (weights.size(2) < patterns)
    stop_for_array("the weight array's pattern extent", weights.size(2), patterns);
  if (weights.size(3) < k) stop_for_array("the weight array's table extent", weights.size(3), k);
  if (k <= 3) {
    if (kinds.size(1) < 24) stop_for_array("the kind patterns' hour extent", kinds.size(1), 24);
    if (kinds.size(2) < patterns)
      stop_for_array("the kind patterns' pattern extent", kinds.size(2), patterns);
    if (kinds.size(3) < 3) stop_for_array("the kind patterns' kind extent", kinds.size(3), 3);
  } else {
    if (hourly.size(1) < 24) stop_for_array("the hourly patterns' hour extent", hourly.size(1), 24);
    if (hourly.size(2) < patterns)
      stop_for_array("the hourly patterns' pattern extent", hourly.size(2), patterns);
  }
}

// Column 2 of table k from the sample's weighted patterns, day after day.
void rebuild_table(TABULAR_VALUES& t, int32_t k, int32_t i, const Array2<double>& hourly,
                   const Array3<double>& kinds, const Array3<double>& weights, int32_t subtracted,
                   int32_t added, int32_t days, double divisor) {
  const int32_t rows = table_rows(t);
  for (int32_t r = 1; r <= rows; ++r) t.values(r, 2) = 0.0;
  if (k > 10) return;
  for (int32_t h = 1; h <= 24; ++h) {
    for (int32_t d = 1; d <= days; ++d) {
      double& v = t.values(h + 24 * (d - 1), 2);
      if (k == 1) {
        for (int32_t n = 1; n <= added; ++n) v += kinds(h, n, 2) * weights(i, n, k);
      } else if (k == 2) {
        for (int32_t n = 1; n <= subtracted; ++n) v -= kinds(h, n, 3) * weights(i, n, k);
      } else if (k == 3) {
        for (int32_t n = 1; n <= added; ++n) v += kinds(h, n, 1) * weights(i, n, k);
      } else {
        for (int32_t n = 1; n <= subtracted; ++n) v -= hourly(h, n) / divisor * weights(i, n, k);
      }
    }
  }
}

}  // namespace

void build_group_exchange_tables(NETWORK_BERNOULLI& network, int32_t sample,
                                 const Array1<std::string>& selected_table_names,
                                 int32_t selected_table_count,
                                 const Array2<double>& hourly_patterns,
                                 const Array3<double>& kind_patterns,
                                 const Array3<double>& table_weights,
                                 int32_t subtracted_pattern_count, int32_t added_pattern_count,
                                 int32_t day_count, double pattern_divisor) {
  if (selected_table_count > selected_table_names.size()) {
    stop_for_array("the selected-name list", selected_table_names.size(), selected_table_count);
  }
  const int32_t tables = network_table_count(network);
  const int32_t days = std::max(day_count, 0);
  // Every selected table is checked first, so that a bad one leaves the network as it was.
  for (int32_t k = 1; k <= tables; ++k) {
    const TABULAR_VALUES* t = network_table(network, k);
    if (t == nullptr || !selected(*t, selected_table_names, selected_table_count)) continue;
    require_table_size(routine, *t, k <= 10 ? 24 * days : 0, 2);
    check_inputs(k, sample, hourly_patterns, kind_patterns, table_weights, subtracted_pattern_count,
                 added_pattern_count);
  }
  Array1<int32_t>& index = network.exchange_unknowns;
  for (int32_t k = 1; k <= tables; ++k) {
    TABULAR_VALUES* t = network_table(network, k);
    // Several equal names rebuild the table to the same values: once is enough.
    if (t != nullptr && selected(*t, selected_table_names, selected_table_count)) {
      rebuild_table(*t, k, sample, hourly_patterns, kind_patterns, table_weights,
                    subtracted_pattern_count, added_pattern_count, days, pattern_divisor);
    }
    if (k <= index.size() && index(k) >= 0) index.fill(0);
  }
}

void build_named_exchange_tables(NETWORK_BERNOULLI& network, int32_t sample,
                                 std::string_view table_name, const Array2<double>& hourly_patterns,
                                 const Array3<double>& kind_patterns,
                                 const Array3<double>& table_weights,
                                 int32_t subtracted_pattern_count, int32_t added_pattern_count,
                                 int32_t day_count, double pattern_divisor) {
  Array1<std::string> names(1);
  names(1) = std::string(table_name);
  build_group_exchange_tables(network, sample, names, 1, hourly_patterns, kind_patterns,
                              table_weights, subtracted_pattern_count, added_pattern_count,
                              day_count, pattern_divisor);
}

}  // namespace nolt
