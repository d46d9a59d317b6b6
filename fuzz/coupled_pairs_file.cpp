// Forced-exchange pair files: the keyword record, then one pair per record as indices or
// coordinates, with or without the type, placed on a small basin and imposed on its DEM.

#include "fuzz/basin_fuzz_grid.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string name = write_scratch_file("Coupled_pairs.txt", bytes);
  for (const bool with_type : {false, true}) {
    DRAINAGE_BASIN basin;
    make_fuzz_basin(basin, scratch_folder());
    basin.forced_exchanges.with_type = with_type;
    basin.forced_exchanges.locate_forced_exchange_nodes(basin, name);
    TOPOGRAPHIC_CORRECTION correction;
    correction.integer_dem.init_from_header_integer8_2d(basin.get_mesh_header());
    correction.integer_dem.allocate_mask();
    for (int32_t j = 1; j <= basin.nby; ++j) {
      for (int32_t i = 1; i <= basin.nbx; ++i) {
        correction.integer_dem.values(i, j) = 10 * (i + j);
        correction.integer_dem.mask(i, j, 1) = basin.MESH_2D::nap(i, j) == 0 ? mask_true : mask_false;
      }
    }
    correction.max_elevation = 10 * (basin.nbx + basin.nby);
    correction.fill_depressions(0, false, 9, &basin.forced_exchanges);
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) basin.node(p).link_node_to_mesh();
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      basin.node(p).find_steepest_downstream_neighbour(8, &basin.forced_exchanges);
    }
  }
}

std::vector<std::string> fuzz_seeds() {
  return {"INDEX\n2 2 5 4\n3 3 6 5\n", "index\n2,2,5,4,1\n", "COORDINATES\n1037.5 2037.5 1112.5 2087.5\n",
          "' coordinates '\n1037.5 2037.5 1112.5 2087.5 0 / comment\n", "CELLS\n1 2 3 4\n"};
}

}  // namespace nolt::fuzz
