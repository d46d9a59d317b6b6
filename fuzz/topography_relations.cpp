// The bed levels and section relations of a 1D river network from a topography file under its
// zones of influence: the polygons of the vector file's first zone (polygon k serves node k),
// the topography's text header and its raw values. A grid of more than 1e5 cells is sound but
// slow to cover, and skipped.

#include <cstdint>
#include <memory>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "fv1d/zones/zones_of_influence.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 3);
  const std::string polygons = write_scratch_file("zones.vec", parts[0]);
  write_scratch_file("topo.bin.txt", parts[1]);
  const std::string topography = write_scratch_file("topo.bin", parts[2]);
  ConsoleCapture quiet;
  NETWORK_1D_FV_PW network;
  network.impose_model_parameters();
  // One reach of three nodes across the seeds' grid, 10 m a node.
  test::add_zone(network.skeleton, {{{0, 15, 2}, {10, 15, 1.5}, {20, 15, 1}, {30, 15, 0.5}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
  network.influence_distance = 20.0;
  network.check_network_boundaries_1d();
  network.zones_of_influence = std::make_unique<ZONES>();
  network.zones_of_influence->read_zones_file(polygons);
  for (int32_t i = 1; i <= network.node_count; ++i) network.nodes(i)->influence_zone_index = i;
  NOLT_REAL_2D grid;
  grid.file_name = topography;
  grid.read_header();
  if (int64_t{grid.nbx} * grid.nby > 100000) return;
  NETWORK_TOPOGRAPHY_1D sources;
  sources.topography_files.allocate(1);
  sources.topography_files(1) = topography;
  initialise_unk_topo_and_tabrel_from_topo_array(network, sources);
}

std::vector<std::string> fuzz_seeds() {
  const std::string attributes =
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  const std::string three = "0 0\n1\nzones\n3\nN1\n4\n0 0\n10 0\n10 30\n0 30\n" + attributes +
                            "N2\n4\n10 0\n20 0\n20 30\n10 30\n" + attributes +
                            "N3\n5\n20 0\n30 0\n30 30\n25 40\n20 30\n" + attributes;
  const std::string header =
      "NbX :     6\nNbY :     6\nOrigX :           0.000000\nOrigY :           0.000000\n"
      "dX :     5.0000000000\ndY :     5.0000000000\nTypeEnregistrement : 1\n"
      "TranslX :         0.00000000\nTranslY :         0.00000000\n";
  std::string values;
  for (int k = 0; k < 36; ++k) {
    // A valley along y = 15 m, one cell in eleven null.
    const int j = k / 6;
    const float v = k % 11 == 5 ? -99999.0f : 0.25f * static_cast<float>((j - 3) * (j - 3)) + 0.01f * k;
    values.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  return {join_parts({three, header, values}), join_parts({three, header, values.substr(0, 40)}),
          join_parts({"0 0\n1\nzones\n1\nN1\n3\n0 0\n1e9 0\n0 -1e9\n" + attributes, header,
                      values})};
}

}  // namespace nolt::fuzz
