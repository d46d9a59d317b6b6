// Hydrological series files: the text file, and its unformatted ".dat" twin as the hydrology
// libraries read it, each read, aggregated and written back as aggregate files.

#include <cstdlib>

#include "core/variant/library_variant.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/series/histograph.hpp"

namespace nolt::fuzz {

namespace {

void read_and_aggregate(HISTOGRAPH& h) {
  h.read_histograph_file(scratch_folder(), "s.temp");
  // A series over millennia has sound but large aggregates (a row per month): their writing
  // takes longer than an input may, so the aggregation is tried on series of two centuries.
  if (h.nb > 0 && std::llabs(h.last_time - h.first_time) > int64_t{200} * 366 * 86400) return;
  h.compute_daily_histograph();
  h.compute_monthly_and_yearly_histograph(1);
  h.process_histograph(0);
  h.compute_seasonal_histograph(1);
  h.compute_seasonal_histograph(2);
  for (const int8_t level : {1, 2, 3}) h.compute_histograph_statistics(level, 1);
  for (int8_t code = 1; code <= 6; ++code) h.write_histograph_aggregates(code, 1, 1, scratch_folder());
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  write_scratch_file("s.temp", parts[0]);
  {
    HIST_TEMPERATURE text;
    text.etp_method = 2;
    read_and_aggregate(text);
  }
  write_scratch_file("s.temp.dat", parts[1]);
  set_library_variant(LibraryVariant::nolt_hydrology);
  try {
    HIST_TEMPERATURE binary;
    read_and_aggregate(binary);
  } catch (...) {
    set_library_variant(LibraryVariant::unset);
    throw;
  }
  set_library_variant(LibraryVariant::unset);
}

std::vector<std::string> fuzz_seeds() {
  std::string twin;
  const auto put = [&](const void* p, size_t n) { twin.append(static_cast<const char*>(p), n); };
  for (const int32_t v : {7, 2, 6, 2}) put(&v, 4);
  for (const int8_t day : {int8_t{1}, int8_t{2}}) {
    const int8_t month = 3;
    const int16_t year = 2001;
    const int8_t hour = 0;
    const double t[2] = {12.5, 3.0};
    put(&day, 1);
    put(&month, 1);
    put(&year, 2);
    put(&hour, 1);
    put(t, 16);
  }
  return {join_parts({"'T1 station'\n2\n8\n3\n1 3 2001 0 0 0 10 2\n2 3 2001 0 0 0 12 4\n"
                      "3 3 2001 0 0 0 -9999 5\n",
                      twin}),
          join_parts({"s\n2\n6\n2\n1 3 2001 4 5\n1 3 2001 5 6\n", ""})};
}

}  // namespace nolt::fuzz
