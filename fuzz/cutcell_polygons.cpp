// The cut-cell polygons of a 2D block ("cutcell.vec": a zone's first polygon the open domain,
// the further ones obstacles): a pure-water block of 12 x 10 cells of 1 m, its outer ring
// inactive, meshed with cut cells from the file (open areas, cut sides as multiple borders,
// open lengths, closings and the walls of the impervious sides), the cut-border list of the
// same polygons, then its small cut cells merged into their neighbours.

#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("cutcell.vec", bytes);
  BLOCKS_2D_FV_PW block;
  block.verbose = false;
  block.directory = scratch_folder();
  block.simulation_path = scratch_folder() + "case";
  block.simulation_type = 6;
  block.impose_model_parameters();
  std::vector<std::string> rows(10, ".1111111111.");
  rows.front() = rows.back() = "............";
  set_block_mask(block, rows);
  block.minimum_conveyance_porosity = 0.1;
  block.minimum_porosity = 0.3;
  block.impervious_treatment = 1.0;
  block.model_code = 6;
  block.cutcell_merging = 1;
  block.set_cutcell_options(1, 0);
  block.mesher_2D_FV();
  ZONES zones;
  zones.read_zones_file(path);
  block.evaluate_cutcell_borders_from_vectors(zones);
  block.merge_cutcell_borders_2d_fv();
}

namespace {

std::string vector_text(const std::string& name, const std::vector<std::array<double, 2>>& p) {
  std::string text = name + "\n" + std::to_string(p.size() + 1) + "\n";
  for (size_t k = 0; k <= p.size(); ++k) {
    const auto& [x, y] = p[k % p.size()];
    text += std::to_string(x) + " " + std::to_string(y) + "\n";
  }
  return text +
         "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
         "#FALSE#\n\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
         "\"arial\",          10,           0,#FALSE#\n#TRUE#\n";
}

std::string zone_text(const std::vector<std::string>& vectors) {
  std::string text = "zone\n" + std::to_string(vectors.size()) + "\n";
  for (const std::string& v : vectors) text += v;
  return text;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  const std::string domain = vector_text("domain", {{1, 1}, {11, 1}, {11, 9}, {1, 9}});
  return {
      "0 0\n1\n" + zone_text({domain, vector_text("building", {{3.3, 2.6}, {3.1, 5.7}, {6.8, 6.2},
                                                                {7.2, 2.9}})}),
      "0 0\n2\n" + zone_text({domain}) +
          zone_text({vector_text("inner", {{2.5, 2.5}, {9.5, 2.5}, {9.5, 7.5}, {2.5, 7.5}}),
                     vector_text("wall", {{4.0, 3.0}, {4.0, 7.0}, {4.5, 7.0}, {4.5, 3.0}})}),
      "0 0\n1\n" + zone_text({vector_text("line", {{2.0, 2.0}, {8.0, 8.0}, {2.0, 2.0}})}),
      "0 0\n0\n",
  };
}

}  // namespace nolt::fuzz
