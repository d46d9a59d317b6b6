#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/domain/computed_domain.hpp"
#include "fv2d/domain/domain_test_support.hpp"
#include "fv2d/domain/inner_boundaries.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {
namespace {

// A channel of five cells, numbered 1 to 5 from the left.
const std::vector<std::string> channel = {".......", ".11111.", "......."};

std::vector<int32_t> segment_sizes(const MESH_2D_FV& b) {
  return {b.nb_wet_nodes,           b.nb_strip_nodes,
          b.nb_source_nodes,        b.nb_internal_borders,
          b.nb_open_strip_borders,  b.nb_internal_bc_borders,
          b.nb_external_bc_borders, b.nb_multiple_outer_borders,
          b.nb_multiple_listed};
}

TEST(ComputedLists, ChannelFrontBySegment) {
  struct CASE {
    const char* what;
    std::vector<double> beds, depths;
    std::vector<int32_t> sizes;         // wet, strip, source cells; the six border segments
    std::vector<int32_t> front_status;  // statuses of the inner-boundary segment
  };
  const std::vector<CASE> cases = {
      {"dry block", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
      // Cell 3 is reached: the border 2-3 opens, 3-4 is a free boundary (one side computed).
      {"open front", {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {2, 1, 0, 1, 1, 1, 7, 0, 0}, {3}},
      // Cell 3 stands above the water: a wall between a wet and a dry cell.
      {"wall", {0, 0, 2, 0, 0}, {1, 1, 0, 0, 0}, {2, 0, 0, 1, 0, 1, 5, 0, 0}, {4}},
      // Water surface exactly 1e-10 above the next bed: still closed.
      {"threshold",
       {0, 0, 0.5 - 1e-10, 0, 0},
       {0.5, 0.5, 0, 0, 0},
       {2, 0, 0, 1, 0, 1, 5, 0, 0},
       {4}},
      {"all wet", {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {5, 0, 0, 4, 0, 0, 12, 0, 0}, {}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    auto block = meshed_block("lists_channel", channel);
    for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, c.beds[k - 1], c.depths[k - 1]);
    block->find_computed_nodes_and_borders();
    EXPECT_EQ(segment_sizes(*block), c.sizes);
    expect_lists_coherent(*block);
    std::vector<int32_t> front;
    const int32_t first = block->nb_internal_borders + block->nb_open_strip_borders + 1;
    for (int32_t q = first; q < first + block->nb_internal_bc_borders; ++q)
      front.push_back(border_values(block->computed_borders.at(q)).status);
    EXPECT_EQ(front, c.front_status);
    // Boundary borders are listed through a computed cell only.
    const int32_t outer = first + block->nb_internal_bc_borders;
    for (int32_t q = outer; q < outer + block->nb_external_bc_borders; ++q)
      EXPECT_TRUE(
          cell(*block, 1).block->computed_borders.at(q).first_node() != nullptr &&
          static_cast<NODE_2D_PURE_WATER*>(block->computed_borders.at(q).first_node())->to_compute);
  }
}

TEST(ComputedLists, RebuildForgetsEarlierPlacesAndMarks) {
  // Places and test marks left by earlier lists must not pass for listings of the new build.
  auto fresh = meshed_block("lists_fresh", channel);
  auto used = meshed_block("lists_used", channel);
  for (auto* block : {fresh.get(), used.get()})
    for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, cell(*block, k).i <= 3 ? 1.0 : 0.0);
  for (int32_t k = 1; k <= used->nb_borders; ++k) {
    used->block_borders(k)->list_position = 7;
    used->block_borders(k)->tested = true;
  }
  for (int32_t k = 1; k <= 5; ++k) cell(*used, k).list_position = 3;
  fresh->find_computed_nodes_and_borders();
  used->find_computed_nodes_and_borders();
  EXPECT_EQ(segment_sizes(*used), segment_sizes(*fresh));
  EXPECT_EQ(picture_of(*used), picture_of(*fresh));
  expect_lists_coherent(*used);
}

TEST(ComputedLists, RegisteringAnInnerBorder) {
  auto block = meshed_block("lists_register", channel);
  for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, k <= 3 ? 1.0 : 0.0);
  for (int32_t k = 1; k <= 5; ++k) cell(*block, k).wet = k <= 3;
  cell(*block, 1).locked = cell(*block, 2).locked = true;
  block->prepare_step_lists_2d_fv();
  // Two locked wet cells: never registered.
  register_border_in_lists(*border_between(*block, 1, 2));
  EXPECT_EQ(block->computed_borders.count + block->borders_to_test.count, 0);
  // Wet against dry goes to the test list; status 15 too, even between wet cells.
  register_border_in_lists(*border_between(*block, 3, 4));
  BORDER_PURE_WATER& cut = *border_between(*block, 2, 3);
  cut.status = 15;
  register_border_in_lists(cut);
  EXPECT_EQ(block->computed_borders.count, 0);
  ASSERT_EQ(block->borders_to_test.count, 2);
  EXPECT_TRUE(cut.tested);
  cut.status = 1;
  cell(*block, 2).locked = false;
  register_border_in_lists(cut);
  EXPECT_EQ(block->computed_borders.count, 1);
  EXPECT_EQ(cut.list_position, 1);
  // Two dry cells: nothing.
  register_border_in_lists(*border_between(*block, 4, 5));
  EXPECT_EQ(block->borders_to_test.count, 2);
  // A wet locked cell beside a wet cell: tested as beside a dry cell, never internal.
  register_border_in_lists(*border_between(*block, 1, 2));
  EXPECT_EQ(block->computed_borders.count, 1);
  EXPECT_EQ(block->borders_to_test.count, 3);
}

TEST(ComputedLists, StatusFifteenBetweenWetCellsBecomesAComplexWall) {
  auto block = meshed_block("lists_fifteen", channel);
  for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, 1.0);
  border_between(*block, 2, 3)->status = 15;
  block->find_computed_nodes_and_borders();
  EXPECT_EQ(block->nb_internal_borders, 3);
  ASSERT_EQ(block->nb_internal_bc_borders, 1);
  const int32_t q = block->nb_internal_borders + block->nb_open_strip_borders + 1;
  EXPECT_EQ(border_values(block->computed_borders.at(q)).status, 51);
}

TEST(ComputedLists, SourceCellsBySourceValues) {
  struct CASE {
    double first, fourth;
    bool listed;
  };
  const std::vector<CASE> cases = {{-1.0, 0.0, false},
                                   {-1.0, -1.0, true},
                                   {0.5, 0.0, true},
                                   {0.0, 0.0, false},
                                   {0.0, 2.0, true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.fourth));
    auto block = meshed_block("lists_sources", channel);
    for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, k == 1 ? 1.0 : 0.0);
    block->source_nodes.init_list_of_nodes_2d_fv(10);
    block->source_nodes.add_node_to_list_2d_fv(cell(*block, 5));
    block->source_nodes.add_node_to_list_2d_fv(cell(*block, 1));  // computed already
    NODE_2D_PURE_WATER& s = cell(*block, 5);
    s.allocate_node_work_arrays_2d_fv();
    ASSERT_GE(s.source().size(), 4);
    s.source()(1) = c.first;
    s.source()(4) = c.fourth;
    block->find_computed_nodes_and_borders();
    EXPECT_EQ(block->nb_source_nodes, c.listed ? 1 : 0);
    EXPECT_EQ(s.list_position != 0, c.listed);
    EXPECT_EQ(s.to_compute, c.listed);
    expect_lists_coherent(*block);
  }
}

TEST(ComputedLists, ZoneCellsOfTheComingStepAreSwitchedOn) {
  // A zone over the dry cell 5 whose discharge is 0 up to t = 10 and rises to 2 at t = 20;
  // cell 1 wet. The set-up at t = 0 spreads nothing; the build at the start of a step takes the
  // cell when the zone feeds it at the step's start or at its end.
  struct CASE {
    double time, step;
    bool listed;
  };
  const std::vector<CASE> cases = {
      {0.0, 5.0, false},  // nothing before t = 10
      {10.0, 5.0, true},  // 0 at the start, 1 at the end of the step
      {12.0, 5.0, true},  // 0.4 from the start on
      {4.0, 5.0, false},  // the step ends before the zone starts
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.time));
    auto block = meshed_block("lists_zone", channel);
    for (int32_t k = 1; k <= 5; ++k) {
      set_cell(*block, k, 0.0, k == 1 ? 1.0 : 0.0);
      cell(*block, k).allocate_node_work_arrays_2d_fv();
    }
    const std::string dir = block->directory;
    test::write_file(dir + "zone.fil", "1\n0 0\n10 0\n20 2\n1000 2\n");
    NOLT_INTEGER_2D zones;
    zones.init_from_header_integer_2d(block->get_mesh_header());
    for (int32_t j = 1; j <= zones.nby; ++j)
      for (int32_t i = 1; i <= zones.nbx; ++i)
        zones.values(i, j) = i == cell(*block, 5).i && j == cell(*block, 5).j ? 1 : 0;
    zones.write_array_within_size(dir + "zone.inf");
    block->current_time = 0.0;
    block->time_step = 5.0;
    block->infiltration_zones.read_infiltration_zones(dir + "zone.fil", dir + "zone.inf", *block,
                                                      zone_quantity_source);
    block->register_zone_cells_2d_fv();
    ASSERT_EQ(block->source_nodes.count, 1);
    block->current_time = c.time;
    block->time_step = c.step;
    block->find_computed_nodes_and_borders();
    EXPECT_EQ(block->nb_source_nodes, c.listed ? 1 : 0);
    EXPECT_EQ(cell(*block, 5).to_compute, c.listed);
    expect_lists_coherent(*block);
  }
}

// Two cells whose common side is joined in a multiple border of two sub-borders: their inner
// border and a border of cell 1 made apart from the border table, as the walls of cut sides are
// (a border of the table's outer boundary is listed in its own segment already).
TEST(ComputedLists, MultipleBordersByModelCode) {
  struct CASE {
    int32_t model;
    int32_t second_status, second_number;
    int32_t outer, multiple;
  };
  const std::vector<CASE> cases = {
      {6, 42, 0, 1, 1},   // the outer sub-border is listed, then the multiple border
      {20, 42, 7, 0, 1},  // a numbered outer sub-border is not listed by itself
      {7, 42, 0, 0, 1},   // other model codes: no outer sub-border
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.model);
    auto block = meshed_block("lists_multiple", {"....", ".11.", "...."}, c.model);
    for (int32_t k = 1; k <= 2; ++k) set_cell(*block, k, 0.0, 1.0);
    BORDER_PURE_WATER& inner = *border_between(*block, 1, 2);
    auto& outer = static_cast<BORDER_PURE_WATER&>(*make_cutcell_border(*block, 42));
    outer.set_first_node(&cell(*block, 1));
    outer.set_second_node(&cell(*block, 1));
    MULTIPLE_BORDER_PURE_WATER m;
    m.components.allocate(2);
    m.component_count = 2;
    m.components(1) = &inner;
    m.components(2) = &outer;
    outer.status = static_cast<uint8_t>(c.second_status);
    outer.set_position_number(c.second_number);
    block->multiple_borders.init_list_of_multiple_borders(4);
    block->multiple_borders.add_multiple_border_to_list(m);
    block->find_computed_nodes_and_borders();
    EXPECT_EQ(block->nb_multiple_outer_borders, c.outer);
    EXPECT_EQ(block->nb_multiple_listed, c.multiple);
    EXPECT_EQ(&block->computed_borders.at(block->computed_borders.count), &m);
    expect_lists_coherent(*block);
  }
}

// The channel's side between cells 2 and 3 cut, open 0.5: the walls of its closed part on both
// cells, each inside a multiple border of that cell's side (cell 2 wet, cell 3 reached by the
// front and listed in the strip). `shared`: the wall of cell 2 is a sub-border of a second
// multiple border as well, as a merged side makes it.
TEST(ComputedLists, AWallOfACutSideIsListedOnce) {
  struct CASE {
    int32_t model;
    bool shared;
  };
  for (const CASE& c : {CASE{6, false}, CASE{20, false}, CASE{6, true}, CASE{20, true}}) {
    SCOPED_TRACE("model " + std::to_string(c.model) + (c.shared ? ", shared wall" : ""));
    auto block = meshed_block("lists_walls", channel, c.model);
    block->multiple_borders.init_list_of_multiple_borders(10);
    for (int32_t k = 1; k <= 5; ++k) set_cell(*block, k, 0.0, k <= 2 ? 1.0 : 0.0);
    BORDER_FV_2D* side = nullptr;
    double size = 0.0;
    // The cells are numbered from the right: the side is the west side of cell 2.
    block->build_multiple_border_of_side_2d_fv(cell(*block, 2).i, cell(*block, 2).j, 1, side, size);
    ASSERT_NE(side, nullptr);
    BORDER_VALUES_2D& open = border_values(*side);
    open.own_side_links().own_length = 0.5;
    open.set_length_to_own_length();
    block->add_impervious_border_to_cutcell_borders();
    ASSERT_EQ(block->multiple_borders.count, 2);
    BORDER_FV_2D& strip_wall = *block->multiple_borders.items(1)->components(2);
    BORDER_FV_2D& wet_wall = *block->multiple_borders.items(2)->components(2);
    ASSERT_EQ(wet_wall.first_node(), &cell(*block, 2));
    ASSERT_EQ(strip_wall.first_node(), &cell(*block, 3));
    MULTIPLE_BORDER_PURE_WATER other;
    if (c.shared) {
      other.components.allocate(1);
      other.component_count = 1;
      other.components(1) = &wet_wall;
      block->multiple_borders.add_multiple_border_to_list(other);
    }
    block->find_computed_nodes_and_borders();
    ASSERT_EQ(block->nb_strip_nodes, 1);
    expect_lists_coherent(*block);
    // The strip cell's wall came with the cell's other borders, among the inner boundaries;
    // the wet cell's wall is the one outer sub-border.
    const int32_t bc = block->nb_internal_borders + block->nb_open_strip_borders;
    EXPECT_GT(strip_wall.list_position, bc);
    EXPECT_LE(strip_wall.list_position, bc + block->nb_internal_bc_borders);
    EXPECT_EQ(block->nb_multiple_outer_borders, 1);
    EXPECT_EQ(&block->computed_borders.at(bc + block->nb_internal_bc_borders +
                                          block->nb_external_bc_borders + 1),
              &wet_wall);
    // An update that finds the same depths keeps every segment, the wall listed by the last
    // build included (its place from that list lies beyond the dropped tail's count).
    const std::vector<int32_t> sizes = segment_sizes(*block);
    block->update_computed_domain();
    EXPECT_EQ(segment_sizes(*block), sizes);
    expect_lists_coherent(*block);
    EXPECT_EQ(&block->computed_borders.at(bc + block->nb_internal_bc_borders +
                                          block->nb_external_bc_borders + 1),
              &wet_wall);
    block->multiple_borders.count = 2;  // the block's list forgets the test's multiple border
  }
}

}  // namespace
}  // namespace nolt
