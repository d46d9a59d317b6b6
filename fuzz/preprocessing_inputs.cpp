// The inputs of the 1D pre-processing: one input cut into "emplacement.ini", "infos.txt" and
// "list_simul2D.txt". The location file is read from the private folder; the other two sit
// there beside a small topography grid and start line, and the pre-processing then runs on
// what was read.

#include <filesystem>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/preprocessing/preprocessing_1d.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

namespace {

// A channel of 6 x 4 cells of 5 m (rows 2 and 3 wet-able) and a start line across column 1.
void write_reach(const std::string& folder) {
  NOLT_REAL_2D topo;
  topo.init_header_values(1, 6, 4, 5.0, 5.0, 0.0, 0.0, 0.0, 0.0);
  topo.allocate();
  topo.values.fill(0.0f);
  for (int32_t i = 1; i <= 6; ++i)
    for (int32_t j = 2; j <= 3; ++j) topo.values(i, j) = 10.0f;
  topo.write_array_within_size(folder + "topo.bin");
  ZONES line;
  auto* zone = new ZONE;
  zone->parent = &line;
  line.zones.add_zone_to_list(zone);
  auto* v = new VECTOR;
  v->init_vector();
  v->parent_zone = zone;
  v->add_point_to_vector(2.5, 7.5, 0.0);
  v->add_point_to_vector(2.5, 12.5, 0.0);
  zone->vectors.add_vector_to_list(v);
  line.write_zones_file(folder + "fmm_start.vec");
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string folder = scratch_folder();
  std::filesystem::current_path(folder);
  const std::vector<std::string_view> parts = split_parts(bytes, 3);
  write_scratch_file("emplacement.ini", parts[0]);
  PREPROCESSING_1D p;
  try {
    p.read_emplacement_ini_1d();
  } catch (const ProcessStop&) {
  }
  // The other inputs are read from the private folder whatever the location file named.
  p.working_directory = folder;
  write_scratch_file("infos.txt", parts[1]);
  write_scratch_file("list_simul2D.txt", parts[2]);
  write_reach(folder);
  p.initialise_preprocessing_1d();
  // The distance classes are node_spacing / classes_per_node wide and the patches make one per
  // class over the distance map's range (some 30 m here), empty or not, as many as memory
  // allows: classes under a millimetre ask for more patches than the fuzz run's memory limit
  // holds, without reading anything more.
  if (!(p.node_spacing / p.classes_per_node >= 1e-3)) return;
  double width_factor = 1.0;
  p.run_preprocessing_1d(width_factor);
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"'work folder'\n", "10.\n2\n0.\n0.\n", "2\n'sim1'\n'sim2'\n"}),
          join_parts({"work\nmore\n", "5.0\n1\n1.5\n2.5\n", "0\n"}),
          join_parts({"", "-1.\n0\n0.\n0.\n", "3\n'a'\n"})};
}

}  // namespace nolt::fuzz
