#pragma once
// Meshed blocks for the tests of the computed domain, with depths set cell by cell and a
// picture of the lists segment by segment.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"

namespace nolt {

using DOMAIN_BLOCK = BLOCKS_2D_FV_PW;

// A block of cells of dx x dy (unit cells by default) meshed from the rows (digits active),
// model code `model`; `settings` sets parameters before the block imposes its model's.
inline std::unique_ptr<DOMAIN_BLOCK> meshed_block(
    const std::string& name, const std::vector<std::string>& rows, int32_t model = 6,
    double dx = 1.0, double dy = 1.0,
    const std::function<void(DOMAIN_BLOCK&)>& settings = {}) {
  auto block = std::make_unique<DOMAIN_BLOCK>();
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::create_directories(dir);
  block->directory = dir;
  block->simulation_path = dir + "block";
  block->simulation_type = model;
  block->model_code = model;
  if (settings) settings(*block);
  block->impose_model_parameters();
  block->reconstruction = 1;
  set_block_mask(*block, rows, dx, dy);
  block->mesher_2D_FV();
  return block;
}

inline NODE_2D_PURE_WATER& cell(MESH_2D_FV& block, int32_t k) { return *block.block_nodes(k); }
inline BORDER_PURE_WATER& border(MESH_2D_FV& block, int32_t k) {
  return static_cast<BORDER_PURE_WATER&>(*block.block_borders(k));
}

// Bed and depth of cell k at the previous level, no discharge.
inline void set_cell(MESH_2D_FV& block, int32_t k, double bed, double depth) {
  NODE_2D_PURE_WATER& c = cell(block, k);
  c.values().previous(unknown_bed) = bed;
  c.values().previous(unknown_depth) = depth;
}

// The border of the block between cells a and b (either order); null when none.
inline BORDER_PURE_WATER* border_between(MESH_2D_FV& block, int32_t a, int32_t b) {
  for (int32_t k = 1; k <= block.nb_inner_borders; ++k) {
    BORDER_PURE_WATER& e = border(block, k);
    const NODE_2D_FV* p = block.block_nodes(a);
    const NODE_2D_FV* q = block.block_nodes(b);
    if ((e.first_node() == p && e.second_node() == q) || (e.first_node() == q && e.second_node() == p))
      return &e;
  }
  return nullptr;
}

// The lists segment by segment: cells by number; borders by (number, status), the status read
// only where the segment fixes it (internal, open strip, outer boundary): an inner boundary
// keeps the class it was given while its cells stay at the front.
struct DOMAIN_PICTURE {
  std::vector<std::set<int32_t>> cells;                        // wet, strip, source
  std::vector<std::set<std::pair<int32_t, int32_t>>> borders;  // the six segments
  bool operator==(const DOMAIN_PICTURE&) const = default;
};

inline DOMAIN_PICTURE picture_of(MESH_2D_FV& block) {
  DOMAIN_PICTURE p;
  const int32_t cell_ends[] = {block.nb_wet_nodes, block.end_strip_nodes,
                               block.end_strip_nodes + block.nb_source_nodes};
  int32_t from = 1;
  for (int32_t end : cell_ends) {
    std::set<int32_t> s;
    for (int32_t q = from; q <= end; ++q)
      s.insert(static_cast<NODE_2D_PURE_WATER&>(block.computed_nodes.at(q)).position_number());
    p.cells.push_back(s);
    from = end + 1;
  }
  const int32_t sizes[] = {block.nb_internal_borders,       block.nb_open_strip_borders,
                           block.nb_internal_bc_borders,    block.nb_external_bc_borders,
                           block.nb_multiple_outer_borders, block.nb_multiple_listed};
  from = 1;
  for (int32_t segment = 0; segment < 6; ++segment) {
    const int32_t size = sizes[segment];
    const bool fixed = segment == 0 || segment == 1 || segment == 3;
    std::set<std::pair<int32_t, int32_t>> s;
    for (int32_t q = from; q < from + size; ++q) {
      const BORDER_VALUES_2D& v = border_values(block.computed_borders.at(q));
      s.insert({v.position_number(), fixed ? v.status : -1});
    }
    p.borders.push_back(s);
    from += size;
  }
  return p;
}

// Every listed cell and border knows its place, the segments fill the lists, and no cell or
// border is listed twice.
inline void expect_lists_coherent(MESH_2D_FV& block) {
  EXPECT_EQ(block.end_strip_nodes + block.nb_source_nodes, block.computed_nodes.count);
  EXPECT_EQ(block.nb_wet_nodes + block.nb_strip_nodes, block.end_strip_nodes);
  std::set<const void*> seen;
  for (int32_t q = 1; q <= block.computed_nodes.count; ++q) {
    EXPECT_EQ(block.computed_nodes.at(q).list_position, q) << "cell at " << q;
    EXPECT_TRUE(seen.insert(&block.computed_nodes.at(q)).second) << "cell twice at " << q;
  }
  EXPECT_EQ(block.nb_internal_borders + block.nb_open_strip_borders + block.nb_internal_bc_borders +
                block.nb_external_bc_borders + block.nb_multiple_outer_borders +
                block.nb_multiple_listed,
            block.computed_borders.count);
  for (int32_t q = 1; q <= block.computed_borders.count; ++q) {
    EXPECT_EQ(block.computed_borders.at(q).list_position, q) << "border at " << q;
    EXPECT_TRUE(seen.insert(&block.computed_borders.at(q)).second) << "border twice at " << q;
  }
}

}  // namespace nolt
