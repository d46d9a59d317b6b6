#pragma once
// A block for the cut-cell tests: its cut sides become multiple borders and are closed the way
// the block types do it, and its impervious-border pass is counted.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/mesher/cut_cell_geometry.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"

namespace nolt {

class CUT_TEST_BLOCK : public TEST_BLOCK {
 public:
  // The multiple borders are the test's: the block's list forgets them first.
  ~CUT_TEST_BLOCK() override { multiple_borders.count = 0; }
  // The border of side (i, j, orientation), as the cells' links give it: the multiple border
  // standing for the side once it has one.
  BORDER_FV_2D* side_link(int32_t i, int32_t j, int32_t orientation) {
    if (const int32_t n = node_number_at(*this, i, j); n >= 1) {
      return orientation == 2 ? block_nodes(n)->down_border() : block_nodes(n)->left_border();
    }
    const int32_t m = orientation == 2 ? node_number_at(*this, i, j - 1)
                                       : node_number_at(*this, i - 1, j);
    if (m < 1) return nullptr;
    return orientation == 2 ? block_nodes(m)->up_border() : block_nodes(m)->right_border();
  }
  // The side's own border (the first sub-border of its multiple border).
  BORDER_FV_2D* side_border(int32_t i, int32_t j, int32_t orientation) {
    BORDER_FV_2D* b = side_link(i, j, orientation);
    if (b != nullptr && b->multiple) return static_cast<MULTIPLE_BORDER_2D_FV*>(b)->components(1);
    return b;
  }

  void build_multiple_border_of_side_2d_fv(int32_t i, int32_t j, int32_t orientation,
                                           BORDER_FV_2D*& border, double& size) override {
    if (orientation != 1 && orientation != 2) return;
    size = orientation == 2 ? dx : dy;
    BORDER_FV_2D* b = side_link(i, j, orientation);
    border = b;
    if (b == nullptr) return;
    if (b->multiple) {
      border = static_cast<MULTIPLE_BORDER_2D_FV*>(b)->components(1);
      return;
    }
    auto m = std::make_unique<MULTIPLE_BORDER_PURE_WATER>();
    multiple_borders.add_multiple_border_to_list(*m);
    add_border_to_multiple_border(*m, static_cast<BORDER_PURE_WATER&>(*b));
    made.push_back(std::move(m));
  }
  void mark_cut_side_border_2d_fv(int32_t i, int32_t j, int32_t orientation) override {
    BORDER_FV_2D* b = side_border(i, j, orientation);
    if (b == nullptr || border_values(*b).type_code == 6) return;
    const auto used = [](NODE_2D_FV* n) { return static_cast<NODE_2D_PURE_WATER*>(n)->used; };
    border_values(*b).type_code = used(b->first_node()) && used(b->second_node()) ? 15 : 14;
  }
  void add_impervious_border_to_cutcell_borders() override { ++impervious_passes; }

  std::vector<std::unique_ptr<MULTIPLE_BORDER_PURE_WATER>> made;
  int impervious_passes = 0;
};

// The block's files in the folder `dir` (emptied first), generic name "block", pure water.
inline void place_block_in_folder(MESH_2D_FV& block, const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  block.directory = dir;
  block.simulation_path = dir + "block";
  block.simulation_type = 6;
  block.impose_model_parameters();
}

}  // namespace nolt
