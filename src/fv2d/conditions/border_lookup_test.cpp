// The border under a grid segment, and the block dump read back record by record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/units.hpp"
#include "core/vertex/vertex.hpp"
#include "fv2d/conditions/border_lookup.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ConditionBlock;

VERTEX point(double x, double y) {
  VERTEX p;
  p.set_vertex(x, y);
  return p;
}

TEST(BorderOnSegment, FindsTheBorderUnderEachEdge) {
  // Cells of 2 by 3 at (100, 200); row 1: (1, 1), (2, 1); row 2: (1, 2) only.
  ConditionBlock block({"#.", "##"}, 2.0, 3.0);
  struct Case {
    const char* what;
    double x1, y1, x2, y2;
    BORDER_FV_2D* expected;
  };
  const Case cases[] = {
      {"inner vertical edge", 102.0, 200.0, 102.0, 203.0, block.at(2, 1)->left_border()},
      {"drawn the other way", 102.0, 203.0, 102.0, 200.0, block.at(1, 1)->right_border()},
      {"west edge", 100.0, 203.0, 100.0, 206.0, block.at(1, 2)->left_border()},
      // Outer edges whose midpoint lies in no cell: through the cell west or south of it.
      {"east edge of the block", 104.0, 200.0, 104.0, 203.0, block.at(2, 1)->right_border()},
      {"east side of (1, 2)", 102.0, 203.0, 102.0, 206.0, block.at(1, 2)->right_border()},
      {"north edge", 100.0, 206.0, 102.0, 206.0, block.at(1, 2)->up_border()},
      {"inner horizontal edge", 100.0, 203.0, 102.0, 203.0, block.at(1, 2)->down_border()},
      {"south edge", 102.0, 200.0, 104.0, 200.0, block.at(2, 1)->down_border()},
      {"top of (2, 1)", 104.0, 203.0, 102.0, 203.0, block.at(2, 1)->up_border()},
      {"within 1e-8 of vertical", 102.0, 200.0, 102.0 + 5e-9, 203.0, block.at(2, 1)->left_border()},
      {"slanted", 100.0, 200.0, 102.0, 203.0, nullptr},
      {"no cell on either side", 106.0, 200.0, 106.0, 203.0, nullptr},
      {"above the block", 102.0, 209.0, 104.0, 209.0, nullptr},
      {"an end that is no number", 102.0, std::nan(""), 104.0, 203.0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_border_on_segment_2d_fv(block, point(c.x1, c.y1), point(c.x2, c.y2)), c.expected)
        << c.what;
  }
}

TEST(BorderOnSegment, AListedBorderComesThroughItsListEntry) {
  ConditionBlock block({"##"}, 2.0, 3.0);
  BORDER_FV_2D* inner = block.at(2, 1)->left_border();
  // The list holds, at the border's position, the object that stands for it in the run.
  BORDER_PURE_WATER stand_in;
  block.computed_borders.init_list_of_borders_2d_fv();
  block.computed_borders.add_border_to_list(*block.at(1, 1)->left_border());
  block.computed_borders.add_border_to_list(stand_in);
  inner->list_position = 2;
  EXPECT_EQ(find_border_on_segment_2d_fv(block, point(102.0, 200.0), point(102.0, 203.0)),
            &stand_in);
  // An unlisted border comes as the cell's own link.
  EXPECT_EQ(find_border_on_segment_2d_fv(block, point(104.0, 200.0), point(104.0, 203.0)),
            block.at(2, 1)->right_border());
}

// Reads the records of a sequential unformatted file.
std::vector<std::string> records_of(const std::string& path) {
  std::vector<std::string> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string bytes;
  while (read_unformatted_record(f, bytes)) out.push_back(bytes);
  std::fclose(f);
  return out;
}

template <class T>
T item(const std::string& record, size_t offset) {
  T v{};
  std::memcpy(&v, record.data() + offset, sizeof v);
  return v;
}

TEST(BlockDump, CellAndBorderRecordsReadBackInTheirOrder) {
  ConditionBlock block({"##"}, 2.0, 3.0);
  NODE_2D_PURE_WATER* cell = block.at(2, 1);
  cell->values().previous(2) = 1.5;
  cell->values().estimation(2) = 1.25;
  cell->values().next(2) = 0.5;
  cell->set_wave_speed(3.5);
  cell->wet = true;
  cell->set_position_number(2);
  cell->list_position = 1;
  auto* border = static_cast<BORDER_PURE_WATER*>(cell->left_border());
  block.reconstruction = 1;  // constant: the border's states read the cells' stage values
  border->link_border_to_node_unknowns(true, true);
  border->allocate_border_bc_values();
  border->bc_values()(2) = 0.9;
  border->list_position = 4;

  const std::string path = (test::temp_dir() / "block.dump").string();
  const int32_t unit = get_free_unit();
  ASSERT_TRUE(open_unit(unit, path, "wb"));
  write_node_info(*cell, unit);
  write_border_info(*border, unit);
  close_unit(unit);

  const std::vector<std::string> r = records_of(path);
  const int32_t unknowns = cell->values().count();
  const int32_t coefficients = cell->coefficients().size();
  const int32_t links = border->unknown_count();
  const size_t cell_records = 5 + unknowns + coefficients + 1;
  const size_t border_records = 3 + links + 1 + border->coefficients().size() + 1 + 4 + 1 + 2;
  ASSERT_EQ(r.size(), cell_records + border_records);
  EXPECT_EQ(item<int32_t>(r[0], 0), 2);  // i, j
  EXPECT_EQ(item<int32_t>(r[0], 4), 1);
  EXPECT_EQ(item<int32_t>(r[1], 0), 2);   // position number
  EXPECT_EQ(item<int32_t>(r[1], 4), 1);   // position in the computed list
  EXPECT_EQ(item<int32_t>(r[1], 8), -1);  // wet, as a logical
  EXPECT_EQ(item<double>(r[2], 0), 3.5);
  EXPECT_EQ(item<int32_t>(r[3], 0), unknowns);
  // Unknown 2: stage, accumulated, current.
  EXPECT_EQ(r[5].size(), 24u);
  EXPECT_EQ(item<double>(r[5], 0), 1.25);
  EXPECT_EQ(item<double>(r[5], 8), 0.5);
  EXPECT_EQ(item<double>(r[5], 16), 1.5);
  EXPECT_EQ(item<int32_t>(r[4 + unknowns], 0), coefficients);
  size_t k = cell_records;
  EXPECT_EQ(item<int32_t>(r[k], 0), 4);  // the border's computed position
  EXPECT_EQ(r[k + 1].size(), 16u);       // cells (1, 1) and (2, 1)
  EXPECT_EQ(item<int32_t>(r[k + 1], 0), 1);
  EXPECT_EQ(item<int32_t>(r[k + 1], 8), 2);
  EXPECT_EQ(item<int32_t>(r[k + 2], 0), links);
  // Link of unknown 2: own value, then the left and right cells' stage depths.
  EXPECT_EQ(item<double>(r[k + 4], 8), 0.0);
  EXPECT_EQ(item<double>(r[k + 4], 16), 1.25);
  k += 3 + links;
  k += 1 + border->coefficients().size();
  EXPECT_EQ(item<int32_t>(r[k], 0), 4);  // the boundary values
  EXPECT_EQ(item<double>(r[k + 2], 0), 0.9);
  EXPECT_EQ(item<int32_t>(r[k + 5], 0), 2);  // normal and tangential links
}

TEST(BlockDump, BlockRecordsFrameItsComputedCellsAndBorders) {
  ConditionBlock block({"##"}, 2.0, 3.0);
  block.rk_coefficients.allocate(2);
  block.rk_coefficients(1) = 0.25;
  block.rk_coefficients(2) = 0.75;
  NODE_2D_PURE_WATER* cell = block.at(2, 1);
  block.computed_nodes.init_list_of_nodes_2d_fv();
  block.computed_nodes.add_node_to_list_2d_fv(*cell);
  block.nb_computed_nodes = 1;
  BORDER_FV_2D* border = cell->left_border();
  block.computed_borders.init_list_of_borders_2d_fv();
  block.computed_borders.add_border_to_list(*border);
  block.nb_computed_borders = 1;

  const std::string whole = (test::temp_dir() / "whole.dump").string();
  const std::string parts = (test::temp_dir() / "parts.dump").string();
  for (const std::string* path : {&whole, &parts}) {
    const int32_t unit = get_free_unit();
    ASSERT_TRUE(open_unit(unit, *path, "wb"));
    if (path == &whole) {
      write_block_info(block, unit);
    } else {
      write_node_info(*cell, unit);
      write_border_info(*border, unit);
    }
    close_unit(unit);
  }
  const std::vector<std::string> r = records_of(whole);
  const std::vector<std::string> p = records_of(parts);
  // 3 code records, the coefficient count and its 2 values, the cell count, the cell, the
  // border count, the border.
  ASSERT_EQ(r.size(), 6 + 1 + p.size() + 1);
  EXPECT_EQ(r[0].size(), 3u);
  EXPECT_EQ(r[1].size(), 4u);
  EXPECT_EQ(r[2].size(), 3u);
  EXPECT_EQ(item<int8_t>(r[0], 0), 1);  // the residual code of simulation type 20
  EXPECT_EQ(item<int8_t>(r[1], 0), 3);  // its cell pass code
  EXPECT_EQ(item<int32_t>(r[3], 0), 2);
  EXPECT_EQ(item<double>(r[4], 0), 0.25);
  EXPECT_EQ(item<double>(r[5], 0), 0.75);
  EXPECT_EQ(item<int32_t>(r[6], 0), 1);
  // The cell's records as write_node_info gives them, the border count, the border's records.
  const size_t n = 5 + static_cast<size_t>(cell->values().count() + cell->coefficients().size()) + 1;
  for (size_t m = 0; m < n; ++m) EXPECT_EQ(r[7 + m], p[m]) << "cell record " << m;
  EXPECT_EQ(item<int32_t>(r[7 + n], 0), 1);
  for (size_t m = n; m < p.size(); ++m) EXPECT_EQ(r[8 + m], p[m]) << "border record " << m;
}

TEST(BlockDump, RecordPairRejectsAMismatchedTrailer) {
  const std::string path = (test::temp_dir() / "broken.dump").string();
  const int32_t head = 4;
  const int32_t value = 7;
  const int32_t tail = 5;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(&head, 4, 1, f);
  std::fwrite(&value, 4, 1, f);
  std::fwrite(&tail, 4, 1, f);
  std::fclose(f);
  EXPECT_TRUE(records_of(path).empty());
}

}  // namespace
}  // namespace nolt
