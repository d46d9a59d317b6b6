#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fv2d/block/mesh_2d_fv.hpp"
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
    c.values().previous(unknown_depth) = u(random) < p ? 0.05 + u(random) : 0.0;
  }
}

// A block meshed as `like` with its beds and depths.
std::unique_ptr<DOMAIN_BLOCK> copy_of_state(MESH_2D_FV& like, const std::string& name,
                                            int32_t model) {
  auto copy = meshed_block(name, basin, model);
  for (int32_t k = 1; k <= like.active_cell_count; ++k) {
    set_cell(*copy, k, cell(like, k).values().previous(unknown_bed),
             cell(like, k).values().previous(unknown_depth));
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

// A row of eight cells, four of them wet: some wet cells dry and the strip cells get wet; the
// wet segment changes by exchanges, so the cells that stayed wet keep their places unless a
// dried place is filled.
TEST(DomainUpdate, WetSegmentCompaction) {
  struct CASE {
    const char* what;
    std::vector<int32_t> dried;  // places in the wet segment
    bool strip_wets;             // the strip cell gets wet
    int32_t wet_count;
  };
  const std::vector<CASE> cases = {
      {"nothing changes", {}, false, 4},
      {"more dried than wetted", {1, 4}, true, 3},
      {"more wetted than dried", {}, true, 5},
      {"as many", {2}, true, 4},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    auto block = meshed_block("update_compaction", {"..........", ".11111111.", ".........."});
    for (int32_t k = 1; k <= 8; ++k) set_cell(*block, k, 0.0, 0.0);
    // The four cells of the left end.
    for (int32_t k = 1; k <= 8; ++k)
      if (cell(*block, k).i <= 5) cell(*block, k).values().previous(unknown_depth) = 1.0;
    block->find_computed_nodes_and_borders();
    ASSERT_EQ(block->nb_wet_nodes, 4);
    ASSERT_EQ(block->nb_strip_nodes, 1);
    std::vector<NODE_2D_FV*> before;
    for (int32_t q = 1; q <= 5; ++q) before.push_back(&block->computed_nodes.at(q));
    auto depth = [](NODE_2D_FV* n) -> double& {
      return static_cast<NODE_2D_PURE_WATER*>(n)->values().previous(unknown_depth);
    };
    for (int32_t q : c.dried) depth(before[q - 1]) = 0.0;
    if (c.strip_wets) depth(before[4]) = 1.0;
    block->update_computed_domain();
    EXPECT_EQ(block->nb_wet_nodes, c.wet_count);
    EXPECT_EQ(block->released_borders.count, 0);
    expect_lists_coherent(*block);
    // Places 1 to 4 hold what they held, but a dried place holds the newly wet cell or, with
    // no wet cell left for it, the last kept cell of the segment.
    std::vector<NODE_2D_FV*> want(before.begin(), before.begin() + 4);
    std::vector<NODE_2D_FV*> incoming;
    if (c.strip_wets) incoming.push_back(before[4]);
    int32_t end = 4;
    for (size_t k = 0; k < c.dried.size(); ++k) {
      if (k < incoming.size()) {
        want[c.dried[k] - 1] = incoming[k];
        continue;
      }
      // The remaining dried cells exchange places with the last cells of the segment.
      const int32_t d = c.dried[c.dried.size() - 1 - (k - incoming.size())];
      if (d != end) std::swap(want[d - 1], want[end - 1]);
      end -= 1;
    }
    want.resize(end);
    for (size_t k = c.dried.size(); k < incoming.size(); ++k) want.push_back(incoming[k]);
    for (int32_t q = 1; q <= block->nb_wet_nodes; ++q)
      EXPECT_EQ(&block->computed_nodes.at(q), want[q - 1]) << "place " << q;
    // A dried cell leaves the wet segment (the front may list it again as a strip cell).
    for (int32_t q : c.dried) {
      EXPECT_FALSE(static_cast<NODE_2D_PURE_WATER*>(before[q - 1])->wet) << q;
      EXPECT_TRUE(before[q - 1]->list_position == 0 ||
                  before[q - 1]->list_position > block->nb_wet_nodes)
          << q;
    }
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A square of 30 x 30 cells on a flat bed whose round wet area grows ring by ring and then
// shrinks again: the front's borders turn into inner boundaries and back, and the update frees
// the inner boundaries that gave their places back. No place of the border list, within its
// count or beyond it, may then still hold a freed border (the update reads places beyond the
// count when it brings a border back).
TEST(DomainUpdate, NoListPlaceKeepsAFreedBorder) {
  std::vector<std::string> rows(32, std::string(32, '.'));
  for (size_t j = 1; j <= 30; ++j) rows[j] = "." + std::string(30, '1') + ".";
  auto block = meshed_block("update_freed", rows, 6);
  auto radius_of = [](const NODE_2D_PURE_WATER& c) { return std::hypot(c.i - 16.0, c.j - 16.0); };
  auto wet_within = [&](double r) {
    for (int32_t k = 1; k <= block->active_cell_count; ++k)
      set_cell(*block, k, 0.0, radius_of(cell(*block, k)) < r ? 1.0 : 0.0);
  };
  auto live = [&](const BORDER_FV_2D* b) {
    if (b == nullptr || (block->replacement_borders && block->replacement_borders->owns(b)))
      return true;
    for (int32_t k = 1; k <= block->block_borders.size(); ++k)
      if (block->block_borders(k) == b) return true;
    for (int32_t p = 1; p <= block->multiple_borders.count; ++p) {
      const MULTIPLE_BORDER_2D_FV& m = *block->multiple_borders.items(p);
      if (&m == b) return true;
      for (int32_t k = 1; k <= m.component_count; ++k)
        if (m.components(k) == b) return true;
    }
    return false;
  };
  wet_within(4.0);
  block->find_computed_nodes_and_borders();
  int32_t freed_places = 0;
  std::vector<double> radii;
  for (double r = 5.0; r <= 12.0; r += 1.0) radii.push_back(r);
  for (double r = 11.0; r >= 3.0; r -= 1.0) radii.push_back(r);
  for (double r : radii) {
    SCOPED_TRACE("radius " + std::to_string(r));
    wet_within(r);
    block->update_computed_domain();
    expect_lists_coherent(*block);
    for (int32_t k = 1; k <= block->computed_borders.item_storage_size(); ++k)
      freed_places += !live(block->computed_borders.items(k));
  }
  EXPECT_EQ(freed_places, 0);
}

}  // namespace
}  // namespace nolt
