// Chamber spill files of the progressive-statistics study: two chambers' files of N = 4
// records each (identifier, flag, one row of two columns), read back into the chamber result
// matrix, or refused with a stop when they hold other records.

#include <cstring>
#include <filesystem>

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/spill/chamber_spill.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  std::filesystem::create_directories(scratch_folder() + "netMem_Dir_Prev_Chmbrs");
  for (int32_t q = 1; q <= 2; ++q) {
    write_scratch_file("netMem_Dir_Prev_Chmbrs/1_4_swap_" + std::to_string(q) + ".bin",
                       parts[static_cast<size_t>(q - 1)]);
  }
  Array2<double> results;
  read_chamber_spill_files(scratch_folder() + "net", 2, results, 1, 4);
}

namespace {

std::string record(int32_t chamber, double value, int32_t rows = 1) {
  std::string r(13, '\0');
  std::memcpy(r.data(), &chamber, 4);
  r[4] = 1;
  std::memcpy(r.data() + 5, &rows, 4);
  const int32_t columns = 2;
  std::memcpy(r.data() + 9, &columns, 4);
  const double zero = 0.0;
  r.append(reinterpret_cast<const char*>(&value), 8);
  r.append(reinterpret_cast<const char*>(&zero), 8);
  return r;
}

std::string chamber_file(int32_t chamber, int32_t records) {
  std::string f;
  for (int32_t k = 1; k <= records; ++k) f += record(chamber, 0.5 * k);
  return f;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  return {join_parts({chamber_file(1, 4), chamber_file(2, 4)}),
          join_parts({chamber_file(1, 3), chamber_file(2, 4)}),
          join_parts({chamber_file(1, 4), chamber_file(2, 4).substr(0, 100)}),
          join_parts({chamber_file(1, 4) + record(1, 2.0, 0), ""})};
}

}  // namespace nolt::fuzz
