// The time units and calendar of a netCDF time axis: the input is the "units" text and the
// "calendar" text, cut at the separator line, then the values read as reals from the lines
// after a second separator; every date given is written and labelled.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "vectors/netcdf/netcdf_time.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 3);
  const NETCDF_TIME_UNITS units(parts[0], parts[1]);
  std::vector<double> values = {0.0, 1.0, -1.0, 0.5, 1e9, -1e9, 1e14, -1e14, 1e300};
  const std::string text(parts[2]);
  for (const char* p = text.c_str(); *p != '\0';) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    values.push_back(v);
    p = end;
  }
  for (const double v : values) {
    if (const auto date = units.date_of(v)) {
      netcdf_date_text(*date);
      netcdf_label_text(netcdf_date_label(*date));
    }
  }
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"days since 1949-12-01 00:00:00", "360_day", "0 29.5 30 18262.5"}),
          join_parts({"hours since 2000-1-1 6", "noleap", "1416 -1"}),
          join_parts({"seconds since 1850-01-01T00:00:00Z", "julian", "4733510400"}),
          join_parts({"days since 1582-10-01", "standard", "4 -1"}),
          join_parts({"minutes since 2000-02-29 23:59:30.25 -6:00", "proleptic_gregorian", "1"})};
}

}  // namespace nolt::fuzz
