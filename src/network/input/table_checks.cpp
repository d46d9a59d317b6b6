#include "network/input/table_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {
std::string network_value_text(double v) {
  std::ostringstream o;
  o.precision(10);
  o << v;
  return o.str();
}

void check_network_table(const TABULAR_VALUES& table, std::string_view path,
                         std::string_view abscissa, bool strictly) {
  const std::string file = "The table file " + std::string(trim_trailing_blanks(path));
  if (table.row_count < 1) {
    stop(file + " holds no row : its row count is " + integer_to_text(table.row_count));
  }
  const int64_t columns = std::min<int64_t>(std::max(table.column_count, 0),
                                            table.values.is_allocated() ? table.values.size(2) : 0);
  if (columns < 2 || table.values.size(1) < table.row_count) {
    stop(file + " holds " + integer_to_text(static_cast<int32_t>(columns)) +
         " number(s) a row, not a " + std::string(abscissa) + " and a value");
  }
  for (int32_t r = 1; r <= table.row_count; ++r) {
    for (int64_t j = 1; j <= columns; ++j) {
      const double v = table.values(r, j);
      if (!std::isfinite(v)) {
        stop(file + " holds in row " + integer_to_text(r) + ", column " +
             integer_to_text(static_cast<int32_t>(j)) + " a value that is not a finite number : " +
             network_value_text(v));
      }
    }
    if (r == 1) continue;
    const double before = table.values(r - 1, 1), here = table.values(r, 1);
    if (here < before || (strictly && here == before)) {
      stop(file + " gives in row " + integer_to_text(r) + " the " + std::string(abscissa) + " " +
           network_value_text(here) + (strictly ? ", not above " : ", below ") + "the " +
           std::string(abscissa) + " of the row before : " + network_value_text(before));
    }
  }
}

}  // namespace nolt
