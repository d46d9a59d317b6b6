#include "network/chamber_services/chamber_services.hpp"

#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/equations/equations.hpp"
#include "network/nlp/nlp_positions.hpp"

namespace nolt {

namespace {

std::string trimmed(std::string_view s) { return std::string(trim_trailing_blanks(s)); }

// The chamber's name followed by a number, in a 255-character name.
std::string series_name(const CHAMBER& chamber, int32_t number) {
  return trimmed(chamber.name).append(std::to_string(number)).substr(0, 255);
}

}  // namespace

void fill_air_mass_constraint_rows(CHAMBER& chamber, NETWORK_BERNOULLI& network,
                                   Array1<double>& constraint_values,
                                   Array1<double>& jacobian_values, double dt,
                                   const Array1<int32_t>& row_starts, int32_t equation_mode) {
  chamber.is_dry = false;
  if (!chamber.air_rows_in_program || !chamber.has_air_cushion || chamber.air_mass_imposed) return;
  NETWORK_EQUATION_ROW row;
  row.size_row(std::max(chamber.link_capacity + 4, 10));
  for (int32_t k = 1; k <= network.step_count; ++k) {
    const int32_t q = global_constraint_index(network, chamber.air_constraint_number, k);
    const int32_t t = time_step_index(network, k);
    if (q < 1 || q > constraint_values.size() || q + 1 > row_starts.size())
      stop("ERROR in the network program: no air-mass constraint " + std::to_string(q));
    row.count = 0;
    evaluate_air_mass_equation(chamber, row, dt, t, equation_mode);
    constraint_values(q) = -row.residual;
    // The structure left out the places of the state before the horizon; so are they here.
    int32_t p = row_starts(q);
    for (int32_t c = 1; c <= row.count; ++c) {
      if (global_unknown_column(network, row.columns(c), k) == 0 && row.columns(c) < 0) continue;
      if (p >= row_starts(q + 1) || p > jacobian_values.size())
        stop("ERROR in the network program: the air-mass row of chamber " +
             std::to_string(chamber.chamber_number) + " has more entries than its structure");
      jacobian_values(p++) = row.coefficients(c);
    }
  }
}

void accumulate_chamber_exchange_volumes(NETWORK_BERNOULLI& network, int32_t number,
                                         Array1<double>& volumes) {
  network.accumulate_chamber_exchange_volumes(number, volumes);
}

void export_chamber_series(CHAMBER& chamber, const TABULAR_VALUES& series, int32_t kind_code) {
  chamber.has_exported_series = true;
  const int32_t n = chamber.exported_series_count;
  Array1<TABULAR_VALUES> grown;
  grown.allocate(n + 1);
  for (int32_t i = 1; i <= n && i <= chamber.exported_series.size(); ++i)
    grown(i) = std::move(chamber.exported_series(i));
  grown(n + 1).copy_tabular_values(series);
  grown(n + 1).user_code = kind_code;
  grown(n + 1).name = series_name(chamber, n + 1);
  chamber.exported_series = std::move(grown);
  chamber.exported_series_count = n + 1;
}

void export_chamber_tabular(CHAMBER& chamber, const TABULAR_VALUES& series) {
  chamber.output_table.deallocate();
  chamber.output_table.allocate(1);
  chamber.has_output_table = true;
  chamber.output_table(1).copy_tabular_values(series);
  chamber.output_table(1).name = series_name(chamber, chamber.chamber_number);
}

}  // namespace nolt
