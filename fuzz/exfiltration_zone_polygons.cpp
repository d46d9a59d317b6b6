// Exfiltration zones placed by polygons: an ".exfil" law file and a vector file whose first
// zone holds one polygon a zone, read onto a small model grid of 3 x 2 cells of 1 m, then one
// step's withdrawal.

#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/zone_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  test::GridModel model(3, 2, 1.0);
  model.depth.fill(0.5);
  const std::string laws = write_scratch_file("block.exfil", parts[0]);
  const std::string polygons = write_scratch_file("zones.vec", parts[1]);
  ZONES zones;
  zones.read_zones_file(polygons);
  EXFILTRATION_ZONES exfiltration;
  exfiltration.read_exfiltration_zones_from_vectors(laws, zones, model);
  exfiltration.update_exfiltration_zones();
  exfiltration.distribute_exfiltration_to_cells();
}

namespace {

std::string polygon(const std::vector<std::array<double, 2>>& p) {
  std::string text = std::to_string(p.size() + 1) + "\n";
  for (size_t k = 0; k <= p.size(); ++k)
    text += std::to_string(p[k % p.size()][0]) + " " + std::to_string(p[k % p.size()][1]) + "\n";
  return text +
         "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
         "#FALSE#\n\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
         "\"arial\",          10,           0,#FALSE#\n#TRUE#\n";
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  const std::string left = polygon({{0.1, 0.1}, {1.6, 0.1}, {1.6, 1.9}, {0.1, 1.9}});
  const std::string right = polygon({{2.2, 0.2}, {2.9, 0.2}, {2.9, 0.9}});
  return {
      join_parts({"2\n1\n2\n1.0\n0.5\n4\n3\n1\n2\n3\n",
                  "0 0\n1\nzone\n2\nleft\n" + left + "right\n" + right}),
      join_parts({"1\n3\n2\n0.2\n0.1\n",
                  "0 0\n1\nzone\n1\nall\n" + polygon({{-1, -1}, {4, -1}, {4, 3}, {-1, 3}})}),
      join_parts({"0\n", "0 0\n0\n"}),
      join_parts({"2\n1\n2\n1.0\n0.5\n1\n1\n", "0 0\n1\nzone\n1\nleft\n" + left}),
  };
}

}  // namespace nolt::fuzz
