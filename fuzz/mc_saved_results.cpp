// The saved results of a Monte Carlo study: one value per line, 24 per configuration, reduced
// to the daily means and deviations of the first configurations.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/comparisons/mc_statistics.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string file = write_scratch_file("Save_Res_1.txt", bytes);
  for (const int32_t configurations : {1, 2}) read_mc_saved_results(file, configurations);
}

std::vector<std::string> fuzz_seeds() {
  std::string day, two_days, short_day;
  for (int h = 0; h < 24; ++h) day += h % 2 == 0 ? "0\n" : "2\n";
  two_days = day + day;
  short_day = day.substr(0, day.size() - 2);
  return {day, two_days, short_day, "1.5 ignored\n\n-2.5D1\n1e308\n", " 3, 4\nabc\n"};
}

}  // namespace nolt::fuzz
