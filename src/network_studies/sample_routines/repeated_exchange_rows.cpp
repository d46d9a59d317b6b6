#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {
namespace {

constexpr std::string_view routine = "fill_repeated_exchange_rows";

// Row r repeats row |trunc(column 3)| unless its column 3 is positive; 0 keeps its own row.
int32_t referenced_row(const TABULAR_VALUES& t, int32_t r) {
  const double mark = t.values(r, 3);
  if (mark > 0.0) return r;
  if (std::isnan(mark)) return -2;
  const double row = std::trunc(std::fabs(mark));
  return row > 2147483647.0 ? -1 : static_cast<int32_t>(row);
}

// Every reference of rows 1 to N must name a row of the table before any row is written.
void check_references(const TABULAR_VALUES& t, int32_t steps) {
  require_table_size(routine, t, steps, 3);
  const int32_t rows = table_rows(t);
  for (int32_t r = 1; r <= steps; ++r) {
    const int32_t q = referenced_row(t, r);
    if (q == -2) {
      stop(std::string(routine) + ": row " + integer_to_text(r) + " of the table " +
           std::string(trim_trailing_blanks(t.name)) +
           " holds no row number in column 3: " + double_to_text(t.values(r, 3)));
    }
    if (q < 1 || q > rows) {
      stop(std::string(routine) + ": row " + integer_to_text(r) + " of the table " +
           std::string(trim_trailing_blanks(t.name)) + " repeats row " +
           (q < 0 ? std::string("beyond any row") : integer_to_text(q)) + ", which the table of " +
           integer_to_text(rows) + " rows does not hold");
    }
  }
}

void fill_table(TABULAR_VALUES& t, int32_t steps) {
  check_references(t, steps);
  for (int32_t r = 1; r <= steps; ++r) {
    const int32_t q = referenced_row(t, r);
    if (q != r) t.values(r, 2) = t.values(q, 2);
  }
}

}  // namespace

void fill_repeated_exchange_rows(NETWORK_BERNOULLI& network) {
  const int32_t steps = network.used_step_count;
  const int32_t tables = network_table_count(network);
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    const CHAMBER& chamber = network.chamber(c);
    const int64_t links =
        std::min<int64_t>(chamber.exchange_name_count, chamber.exchange_names.size());
    for (int64_t j = 1; j <= links; ++j) {
      const double multiplier =
          j <= chamber.exchange_factor.size() ? chamber.exchange_factor(j) : 0.0;
      if (!(multiplier > 0.0)) continue;
      for (int32_t k = 1; k <= tables; ++k) {
        TABULAR_VALUES* t = network_table(network, k);
        if (t == nullptr || !network_names_match(t->name, chamber.exchange_names(j))) continue;
        if (steps < 1 || table_columns(*t) < 3) continue;
        fill_table(*t, steps);
      }
    }
  }
}

}  // namespace nolt
