// Unit hydrograph folders: "unit_hydro.hdr" (a parameter file) and "unit_hydro.dat" (the
// ordinates as little-endian doubles), read, written back and read again.

#include <cstring>

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/hydrographs/unit_hydrograph.hpp"

namespace nolt::fuzz {

namespace {

std::string header(int nb) {
  return " My UH Header :\nType of UH\t4\t... (integer)\nNB\t" + std::to_string(nb) +
         "\t... (integer)\nAreas of influence\t1.2500000000000000E+01\t[km\xC2\xB2] (double)\n"
         "Time step\t3600\t[sec] (integer)\n";
}

std::string values(const std::vector<double>& v) {
  std::string b(v.size() * 8, '\0');
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  write_scratch_file("unit_hydro.hdr", parts[0]);
  write_scratch_file("unit_hydro.dat", parts[1]);
  UNIT_HYDROGRAPH uh;
  uh.read_unit_hydrograph(scratch_folder());
  uh.write_unit_hydrograph(scratch_folder());
  uh.read_unit_hydrograph(scratch_folder());
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({header(3), values({0.25, 0.5, 0.25})}),
          join_parts({header(4), values({1, 2, 0, 0})}), join_parts({header(2), values({0, 0})}),
          join_parts({header(0), ""})};
}

}  // namespace nolt::fuzz
