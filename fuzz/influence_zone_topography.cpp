// The zones of influence of a 1D river network on a topography file: the polygons of the
// vector file's first zone, the topography's text header and its raw values. Each polygon is
// asked whether it covers data of the grid, then polygons 1 and 2 are cut apart on the grid
// (a network without nodes: the cut stops before the fronts of the river segments).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_storage.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/zones/zones_of_influence.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 3);
  const std::string polygons = write_scratch_file("zones.vec", parts[0]);
  write_scratch_file("topo.bin.txt", parts[1]);
  const std::string topography = write_scratch_file("topo.bin", parts[2]);
  NETWORK_1D_FV_PW network;
  network.zones_of_influence = std::make_unique<ZONES>();
  network.zones_of_influence->read_zones_file(polygons);
  const float null_value = -99999.0f;
  if (network.zones_of_influence->zones.count >= 1) {
    ZONE& zone = network.zones_of_influence->zones.zone(1);
    for (int32_t k = 1; k <= zone.vectors.count && k <= 4; ++k) {
      NOLT_REAL_2D grid;
      grid.file_name = topography;
      (void)vector_covers_data_real_2d(grid, zone.vectors.vector(k), null_value);
    }
  }
  // The cut reads and marches the window of the grid's cells that bounds polygons 1 and 2: a
  // window of more than 1e5 cells that a grid may have is sound but slow, and skipped; one past
  // what a grid may have stops before its storage is made.
  if (network.zones_of_influence->zones.count < 1) return;
  ZONE& zone = network.zones_of_influence->zones.zone(1);
  if (zone.vectors.count < 2) return;
  NOLT_REAL_2D full;
  full.file_name = topography;
  full.read_header();
  double xmin = full.origx + full.nbx * full.dx, ymin = full.origy + full.nby * full.dy;
  double xmax = full.origx, ymax = full.origy;
  for (int32_t k = 1; k <= 2; ++k) {
    const VECTOR& p = zone.vectors.vector(k);
    const SEGMENT_PTR* r = p.first_segment;
    for (int32_t c = 0; r != nullptr && c < p.nb_vertices; ++c, r = r->next) {
      xmin = std::min(xmin, r->vertex->x);
      ymin = std::min(ymin, r->vertex->y);
      xmax = std::max(xmax, r->vertex->x);
      ymax = std::max(ymax, r->vertex->y);
    }
  }
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  full.get_ij_from_xy(xmin, ymin, c1, r1);
  full.get_ij_from_xy(xmax, ymax, c2, r2);
  const double columns = double(int64_t{c2} - c1 + 1), rows = double(int64_t{r2} - r1 + 1);
  if (columns > 0 && rows > 0 && columns * rows > 100000 &&
      grid_storage_fits({columns, rows}, sizeof(float))) {
    return;
  }
  update_onlytwo_zones_of_influence_1D_FV(network, 1, 2, topography, null_value);
}

std::vector<std::string> fuzz_seeds() {
  const std::string attributes =
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  const std::string two = "0 0\n1\nzones\n2\nP1\n4\n0 0\n30 0\n30 30\n0 30\n" + attributes +
                          "P2\n4\n20 10\n50 10\n50 40\n20 40\n" + attributes;
  const std::string translation = "TranslX :         0.00000000\nTranslY :         0.00000000\n";
  const std::string header =
      "NbX :     5\nNbY :     4\nOrigX :           0.000000\nOrigY :           0.000000\n"
      "dX :    10.0000000000\ndY :    10.0000000000\nTypeEnregistrement : 1\n" + translation;
  std::string values;
  for (int k = 0; k < 20; ++k) {
    const float v = k % 7 == 0 ? -99999.0f : static_cast<float>(k);
    values.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  return {
      join_parts({two, header, values}),
      join_parts({two,
                  "NbX :     2\nNbY :     2\nOrigX :          25.000000\nOrigY :          25.000000\n"
                  "dX :     5.0000000000\ndY :     5.0000000000\nTypeEnregistrement : 1\n" +
                      translation,
                  values.substr(0, 16)}),
      join_parts({"0 0\n1\nzones\n1\nP1\n3\n0 0\n1e9 0\n0 -1e9\n" + attributes, header, values}),
  };
}

}  // namespace nolt::fuzz
