// The checks of a network directory on its vector files: a reference network "ref/" (its
// "Network_Vectors.vecz" with the value folder beside it, "Reservoirs.vecr" and
// "Rsrv_closed.vecc") read alone, its node count checked against its end points, and a
// sub-network "sub/" (its own "Network_Vectors.vecz") compared with it by vector name, which
// writes the sub-network's shapefile into the working folder (the program's private folder).

#include <filesystem>
#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network/import/vector_checks.hpp"
#include "network/preparation/named_points.hpp"
#include "network/preparation/zone_operations.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  const auto parts = split_parts(bytes, 5);
  std::filesystem::create_directories(scratch_folder() + "ref/Network_Vectors");
  std::filesystem::create_directory(scratch_folder() + "sub");
  const std::string vectors = write_scratch_file("ref/Network_Vectors.vecz", parts[0]);
  if (!parts[1].empty()) write_scratch_file("ref/Network_Vectors/Diameter.D", parts[1]);
  if (!parts[2].empty()) write_scratch_file("ref/Reservoirs.vecr", parts[2]);
  if (!parts[3].empty()) write_scratch_file("ref/Rsrv_closed.vecc", parts[3]);
  if (!parts[4].empty()) write_scratch_file("sub/Network_Vectors.vecz", parts[4]);
  const std::string ref = scratch_folder() + "ref/";
  try {
    check_vector_file(vectors);
  } catch (const ProcessStop&) {
  }
  try {
    check_network_node_count(3, ref);
  } catch (const ProcessStop&) {
  }
  compare_subnetworks(ref, {scratch_folder() + "sub/"});
}

std::vector<std::string> fuzz_seeds() {
  const std::string attributes =
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  const std::string three = "0.0 0.0\n1\npipes\n3\nA\n2\n0 0 20\n100 0 5\n" + attributes +
                            "B\n3\n100 0 5\n200 0 5\n300 0 5\n" + attributes +
                            "C\n2\n100 0 5\n200 100 5\n" + attributes;
  const std::string two = "0.0 0.0\n1\npipes\n2\nB\n2\n100 0 5\n200 0 5\n" + attributes +
                          "X\n2\n5 5 0\n6 6 0\n" + attributes;
  return {
      join_parts({three, "1,1,0.05\n1,2,0.04\n1,3,0.03\n", "2\n0.0,0.0,20.0,R1\n300.0,0.0,0.0,R2\n",
                  "", two}),
      join_parts({three, "", "1\n0,0,20,R1\n", "1\n300,0,0,C1\n", ""}),
      join_parts({"0 0\n2\na\n1\nv\n1\n0 0\n" + attributes + "b\n0\n", "2,1,1.5\n", "x\n", "-3\n",
                  "0 0\n0\n"}),
      join_parts({"0 0\n0\n", "", "", "", three}),
  };
}

}  // namespace nolt::fuzz
