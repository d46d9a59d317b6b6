// Date files: a compact date line, then year, month, day, hour, minute and second, one a line;
// the date read is then formatted and placed in its year as its users do.

#include "core/dates/date_time.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  write_scratch_file("start.date", bytes);
  DATE_TIME date;
  date.read_date_file(scratch_folder(), "start");
  date.format_date(true);
  date.format_date(true, '-', true);
  date.compute_day_of_year();
  date.compute_date_of_seconds();
}

std::vector<std::string> fuzz_seeds() {
  return {
      " 20240517123015\n   2024\n    5\n   17\n   12\n   30\n   15\n",
      " 19691231235959\n   1969\n   12\n   31\n   23\n   59\n   59\n",
      " 20000229000000\r\n2000\r\n2\r\n29\r\n0\r\n0\r\n0\r\n",
  };
}

}  // namespace nolt::fuzz
