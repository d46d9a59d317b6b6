// A tilted plane in a closed box of 8 x 6 cells of 1 x 1: the bed rises by 0.02 m per metre
// along x and 0.01 m per metre along y from the lower-left corner, under 0.1 m of water, so
// that the water drains towards the corner cell (1, 1). After ten steps, while it still
// drains, the upstream collection from that cell, on the neighbour lists rebuilt from the
// borders' flows, gives the cells that a breadth-first walk over the signs of the borders'
// flows reaches from it.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fv2d/block/flow_neighbours.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

double flow(const BORDER_FV_2D* b) {
  if (b == nullptr) return 0.0;
  const VALUE_RUN f = border_values(*b).flux_values();
  return f.size() >= 1 ? f(1) : 0.0;
}

// The walk: from the outlet, every neighbour whose shared border carries water into a reached
// cell, in the order left, right, down, up.
std::vector<const NODE_2D_FV*> walk_upstream(const NODE_2D_FV& outlet) {
  std::vector<const NODE_2D_FV*> order{&outlet};
  std::set<const NODE_2D_FV*> seen{&outlet};
  for (size_t p = 0; p < order.size(); ++p) {
    const NODE_2D_FV& c = *order[p];
    const NODE_2D_FV* feeding[] = {
        flow(c.left_border()) > 0.0 ? c.left_border()->first_node() : nullptr,
        flow(c.right_border()) < 0.0 ? c.right_border()->second_node() : nullptr,
        flow(c.down_border()) > 0.0 ? c.down_border()->first_node() : nullptr,
        flow(c.up_border()) < 0.0 ? c.up_border()->second_node() : nullptr};
    for (const NODE_2D_FV* f : feeding) {
      if (f != nullptr && seen.insert(f).second) order.push_back(f);
    }
  }
  return order;
}

TEST(FlowNeighbours, TheUpstreamCellsOfTheOutletOfATiltedPlane) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / "tilted").string();
  s.nbx = 8;
  s.nby = 6;
  s.bed = [](double x, double y) { return 0.02 * x + 0.01 * y; };
  s.level = [](double x, double y) { return 0.02 * x + 0.01 * y + 0.1; };
  PROBLEM p(s);
  p.run(10);
  BLOCKS_2D_FV_PW& block = *p.block;
  for (int32_t k = 1; k <= block.node_count; ++k)
    block.block_nodes(k)->get_node_neighbour_list_2d_fv();
  block.flow_neighbour_lists().clear_visited();
  NODE_2D_PURE_WATER& outlet = p.cell(1, 1);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT collected;
  init_node_list_2d_fv_with_step(collected, 4);
  collect_upstream_nodes_2d_fv(collected, outlet);

  const std::vector<const NODE_2D_FV*> walked = walk_upstream(outlet);
  std::vector<const NODE_2D_FV*> listed;
  for (int32_t k = 1; k <= collected.count; ++k) listed.push_back(&collected.at(k));
  EXPECT_EQ(listed, walked);
  // The plane drains to its corner: most of its cells lie upstream of it.
  EXPECT_GT(collected.count, block.node_count / 2) << collected.count;
}

}  // namespace
}  // namespace nolt::problems
