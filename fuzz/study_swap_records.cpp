// Swap files of the Monte Carlo test's result lists, read back by the sorted chamber
// variability: two entries' files of p = 3 records (identifier, kind, rows, columns, the
// values column after column), each record a day of at least 24 hourly values; any other file
// is refused with a stop.

#include <cstring>
#include <filesystem>

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  std::filesystem::create_directories(scratch_folder() + "Memory_Directory");
  for (int32_t m = 1; m <= 2; ++m) {
    write_scratch_file("Memory_Directory/swap_" + std::to_string(m) + ".bin",
                       parts[static_cast<size_t>(m - 1)]);
  }
  write_sorted_variability_of_entries(3, 2, scratch_folder() + "Memory_Directory",
                                      scratch_folder() + "Results_Mean_1.txt");
}

namespace {

std::string record(int32_t identifier, int32_t rows, double value) {
  std::string r(13, '\0');
  std::memcpy(r.data(), &identifier, 4);
  r[4] = 1;
  std::memcpy(r.data() + 5, &rows, 4);
  const int32_t columns = 2;
  std::memcpy(r.data() + 9, &columns, 4);
  for (int32_t k = 0; k < 2 * std::max(rows, 0); ++k) {
    const double v = k < rows ? value + (k % 2) : 0.0;
    r.append(reinterpret_cast<const char*>(&v), 8);
  }
  return r;
}

std::string entry_file(int32_t records, int32_t rows = 24) {
  std::string f;
  for (int32_t k = 1; k <= records; ++k) f += record(k, rows, 0.5 * k);
  return f;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  return {join_parts({entry_file(3), entry_file(3)}),
          join_parts({entry_file(3), entry_file(2)}),
          join_parts({entry_file(3, 25), entry_file(3).substr(0, 500)}),
          join_parts({entry_file(3, 12), entry_file(4)}),
          join_parts({entry_file(2) + record(3, 0, 0.0), ""})};
}

}  // namespace nolt::fuzz
