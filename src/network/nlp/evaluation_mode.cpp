#include "network/nlp/evaluation_mode.hpp"

#include <algorithm>

#include "network/nlp/nlp_positions.hpp"

namespace nolt {

void set_network_evaluation_mode(NETWORK_BERNOULLI& network, int32_t a, std::optional<int32_t> b) {
  network.evaluation_mode = a;
  const int32_t chamber_form = b.value_or(a);
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    c.evaluation_mode = chamber_form;
    // The chamber's rows are sized by their links (chamber_row_width), not by this width.
    c.equation_capacity = 4;
  }
  const int32_t width = a < 2 ? 4 : 19;
  for (PIPE& p : network.pipes) {
    p.equation_form = a;
    p.equation_capacity = std::max(p.equation_capacity, width);
  }
}

int32_t get_exchange_values(const NETWORK_BERNOULLI& network, Array1<double>& values, int32_t& p,
                            int32_t k) {
  if (k < 1 || k > network.series_members.size()) return p;
  const DYNAMIC_LIST_OF_INTEGER& members = network.series_members(k);
  if (members.count < 1) return p;
  if (network.evaluation_mode != 1 && network.evaluation_mode != 2) return p;
  for (int32_t i = 1; i <= members.count; ++i) {
    const int32_t m = members.values(i);
    if (m < 1 || m > network.chamber_count) continue;
    const CHAMBER& c = *network.chamber_slots(m);
    values(p) = network.evaluation_mode == 1 ? network.time_step / c.area
                                             : -1.0 / c.level_row_flow_scale;
    ++p;
  }
  return p;
}

void store_unknown_values_over_steps(const NETWORK_BERNOULLI& network, int32_t q,
                                     Array1<double>& X, Array1<double>& Y, double x, double y) {
  const auto put = [&] {
    for (int32_t i = 1; i <= network.step_count; ++i) {
      const int32_t g = global_unknown_index(network, q, i);
      if (g >= 1 && g <= X.size()) X(g) = x;
      if (g >= 1 && g <= Y.size()) Y(g) = y;
    }
  };
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    if (network.chamber_slots(k)->unknown_number == q) put();
  }
  for (const PIPE& p : network.pipes) {
    if (p.unknown_number == q) put();
  }
}

void interpolate_series_rows(TABULAR_VALUES& table, int32_t v, int32_t w, int32_t H) {
  Array2<double>& T = table.values;
  const int32_t rows = std::min(table.row_count, static_cast<int32_t>(T.size(1)));
  if (H < 2 || v < 1 || w > rows || T.size(2) < 2) return;
  const double span = T(w, 1) - T(v, 1);
  if (span == 0.0) return;
  // Rows v and w are evaluated steps: only the rows strictly between them are interpolated.
  const int32_t last = std::min(H - 1, w - v - 1);
  for (int32_t j = 1; j <= last; ++j) {
    T(v + j, 2) = (T(v + j, 1) - T(v, 1)) / span * (T(w, 2) - T(v, 2)) + T(v, 2);
  }
}

void interpolate_series_between_steps(NETWORK_BERNOULLI& network) {
  for (int32_t k = 1; k <= network.n_series && k <= network.series_unknown.size() &&
                      k <= network.series_tables.size();
       ++k) {
    TABULAR_VALUES* t = network.series_tables(k);
    if (network.series_unknown(k) <= 0 || !t) continue;
    for (int32_t i = 1; i <= network.step_count; ++i) {
      interpolate_series_rows(*t, time_step_index(network, i), time_step_index(network, i + 1),
                              network.steps_per_period);
    }
  }
}

void free_network_work_lists(NETWORK_BERNOULLI& network) {
  if (network.step_counts.size() > 0) network.step_counts.deallocate();
  for (DYNAMIC_LIST_OF_INTEGER_8& l : network.long_structure_lists) l.reset_list_of_integer_8();
  network.long_structure_lists.deallocate();
}

}  // namespace nolt
