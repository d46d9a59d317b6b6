#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fv2d/domain/domain_test_support.hpp"
#include "fv2d/domain/inner_boundaries.hpp"

namespace nolt {
namespace {

const std::vector<std::string> basin = {
    "..............", ".111111111111.", ".111111.11111.", ".11111...1111.",
    ".111111111111.", ".1111111111.1.", ".111111111111.", "..............",
};

// Depths of the cells water can reach from the listed ones: a listed cell is wet with
// probability p, any other keeps its depth (0).
void wet_listed_cells(MESH_2D_FV& block, std::mt19937& random, double p) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int32_t q = 1; q <= block.computed_nodes.count; ++q) {
    auto& c = static_cast<NODE_2D_PURE_WATER&>(block.computed_nodes.at(q));
    c.values.previous(unknown_depth) = u(random) < p ? 0.05 + u(random) : 0.0;
  }
}

// A block meshed as `like` with its beds and depths.
std::unique_ptr<DOMAIN_BLOCK> copy_of_state(MESH_2D_FV& like, const std::string& name,
                                            int32_t model) {
  auto copy = meshed_block(name, basin, model);
  for (int32_t k = 1; k <= like.active_cell_count; ++k) {
    set_cell(*copy, k, cell(like, k).values.previous(unknown_bed),
             cell(like, k).values.previous(unknown_depth));
  }
  return copy;
}

TEST(DomainUpdate, FollowsRandomWettingAndDryingAsARebuildDoes) {
  for (int32_t model : {6, 20}) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      std::mt19937 random(seed);
      std::uniform_real_distribution<double> bed(0.0, 0.6);
      auto block = meshed_block("update_random", basin, model);
      for (int32_t k = 1; k <= block->active_cell_count; ++k)
        set_cell(*block, k, bed(random), k % 3 == 0 ? 0.5 : 0.0);
      block->find_computed_nodes_and_borders();
      for (int32_t step = 1; step <= 25; ++step) {
        wet_listed_cells(*block, random, step % 5 == 0 ? 0.2 : 0.7);
        block->update_computed_domain();
        SCOPED_TRACE("model " + std::to_string(model) + " seed " + std::to_string(seed) + " step " +
                     std::to_string(step));
        expect_lists_coherent(*block);
        EXPECT_EQ(block->released_borders.count, 0);
        auto rebuilt = copy_of_state(*block, "update_rebuilt", model);
        rebuilt->find_computed_nodes_and_borders();
        const DOMAIN_PICTURE got = picture_of(*block);
        const DOMAIN_PICTURE want = picture_of(*rebuilt);
        for (size_t s = 0; s < want.cells.size(); ++s)
          EXPECT_EQ(got.cells[s], want.cells[s]) << "cell segment " << s + 1;
        for (size_t s = 0; s < want.borders.size(); ++s)
          EXPECT_EQ(got.borders[s], want.borders[s]) << "border segment " << s + 1;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace nolt
