// Land-use mapping files ("Landuse_index_transform.txt"): the entry and class counts, then a
// source code and a class per entry, read by the land-use treatment of a small basin.

#include "fuzz/basin_fuzz_grid.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/basin/landuse/landuse_mapping.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  write_scratch_file("Landuse_index_transform.txt", bytes);
  DRAINAGE_BASIN basin;
  make_fuzz_basin(basin, scratch_folder());
  basin.data_directory = scratch_folder();
  SUB_BASIN sub;
  sub.basin = &basin;
  sub.dx = basin.dx;
  sub.dy = basin.dy;
  sub.file_prefix = scratch_folder() + "sb";
  sub.treat_landuse();
}

std::vector<std::string> fuzz_seeds() {
  return {"4 3\n100 1\n101 2\n102 3\n103 1\n", "3, 2\n5, 1\n6, 3\n7, 0\n", "0 0\n",
          "2 7\n1 1\n2 7\n"};
}

}  // namespace nolt::fuzz
