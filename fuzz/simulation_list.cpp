// The list of simulations of the extraction over simulations: the bytes are the study's
// "ListOfSim.txt" (a count, then one name a line). The study folder also holds one valid
// simulation, "run" (depth and topography on a 4 x 4 grid), and a zone file with one polygon
// over it, so that a list naming "run" goes on through the reads of its arrays, the means over
// the polygon and the writing of the extracted values; other names stop at their missing files.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "arrays/family/nolt_array.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

namespace {

namespace fs = std::filesystem;

std::string& study_path() {
  static std::string path;
  return path;
}

void remove_study_folder() {
  std::error_code ec;
  if (!study_path().empty()) fs::remove_all(study_path(), ec);
}

// The study folder, made once beside the private folder with its simulation and zones, and
// the working folder from then on. Only the list and the extracted values change from one
// input to the next, so the fixed files are not written again for every input.
const std::string& study_folder() {
  std::string& path = study_path();
  if (!path.empty()) return path;
  std::string pattern = (fs::temp_directory_path() / "nolt-fuzz-study-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("fuzz: mkdtemp");
    std::abort();
  }
  path = pattern + "/";
  std::atexit(remove_study_folder);
  for (const auto& [name, value] : {std::pair{"run.hbin", 0.5f}, std::pair{"run.top", 10.0f}}) {
    NOLT_REAL_2D a;
    a.init_header_values(1, 4, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    a.allocate_real_2d();
    for (int32_t j = 1; j <= 4; ++j)
      for (int32_t i = 1; i <= 4; ++i) a.values(i, j) = value * float(i + j);
    a.write_array_within_size(path + name);
  }
  ZONES zones;
  auto* zone = new ZONE();
  auto* polygon = new VECTOR();
  polygon->add_point_to_vector(0.5, 0.5);
  polygon->add_point_to_vector(3.5, 0.5);
  polygon->add_point_to_vector(3.5, 2.5);
  polygon->close_vector();
  zone->vectors.add_vector_to_list(polygon);
  zones.zones.add_zone_to_list(zone);
  zones.write_zones_file(path + "ExtractZones.vec");
  // The names of the list are taken from the working folder, as a study run from its folder;
  // the fuzzer is given its corpus by absolute paths (scripts/fuzz.sh does), which this keeps.
  fs::current_path(path);
  return path;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::string& folder = study_folder();
  std::error_code ec;
  fs::remove(folder + "ExtractedValues.txt", ec);
  const std::string list = folder + "ListOfSim.txt";
  {
    std::FILE* f = std::fopen(list.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::fprintf(stderr, "fuzz: cannot write %s\n", list.c_str());
      std::abort();
    }
    std::fclose(f);
  }
  // The free surface reads both arrays of each simulation.
  extract_values_over_simulations(folder, 4);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "1\nrun\n",
      "3\nrun\n'run' ignored\nrun, more\n",
      "2 simulations\n\"run\"\n./run /\n",
      "0\n",
  };
}

}  // namespace nolt::fuzz
