// Table files: a row count, then the rows of numbers; read with the column count detected from
// the file, as a time series is, checked as its holders check it, and then looked up across its
// abscissa range.

#include "core/tables/tabular_values.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("series.txt", bytes);
  TABULAR_VALUES table;
  table.set_tabular_file(path);
  check_tabular_file_rows(table);
  if (table.row_count < 1 || table.column_count < 1) return;
  // Lookups below, inside and beyond the table exercise the row search on what was read.
  const double lo = table.min_abscissa;
  const double hi = table.max_abscissa;
  for (const double x : {lo - 1.0, lo, 0.5 * (lo + hi), hi, hi + 1.0})
    table.interpolate_tabular_values(x);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "3\n0.0 1.5\n60.0 2.5\n120.0 3.0\n",
      "4\n0.0\t1.0\t10.0\n1.0D+01\t2.0\t20.0\n2.0D+01\t3.0\t30.0\n3.0D+01\t4.0\t40.0\n",
      "2\n1,2\n3,4\n",
      "5\n0 1\n0 3\n10 5\n20 6\n20 9\n",
      "3\n0 1\n10 nan\n5 2\n",
      "\xEF\xBB\xBF" "2\r\n0 1\r\n1 2\r\n",
  };
}

}  // namespace nolt::fuzz
