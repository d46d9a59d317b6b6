// The control sections and node zones of a block, and the compressed columns of its results.
#include "fv2d/convergence/integrated_sections.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fv2d/convergence/convergence_test_support.hpp"
#include "fv2d/output/block_results.hpp"

namespace nolt {
namespace {

using convergence_test::WATCHED_BLOCK;

TEST(IntegratedSections, SectionGrowsFiftyBordersAtATimeAndKeepsItsStorage) {
  WATCHED_BLOCK w({"....", ".11.", "...."});
  BORDER_FV_2D& left = *w.cell(2, 2).left_border();
  BORDER_FV_2D& right = *w.cell(3, 2).right_border();
  INTEGRATED_BORDER_NORMAL_DISCHARGE section;
  section.init_integrated_border_discharge();
  EXPECT_EQ(section.count, 0);
  EXPECT_EQ(section.factors.count, 0);
  EXPECT_EQ(section.increment, 50);
  EXPECT_EQ(section.factors.increment, 50);
  section.add_border_to_integrated_discharge(left, 1);
  section.add_border_to_integrated_discharge(right, -1);
  EXPECT_EQ(section.count, 2);
  EXPECT_EQ(section.capacity, 50);
  EXPECT_EQ(section.factors.capacity, 50);
  EXPECT_EQ(&section.at(2), &right);
  EXPECT_EQ(section.factors.values(2), -1);

  // Initialising again only resets the count: the borders' storage stays.
  const auto* held = section.entry_data();
  section.init_integrated_border_discharge();
  EXPECT_EQ(section.count, 0);
  EXPECT_EQ(section.entry_data(), held);
  EXPECT_EQ(section.capacity, 50);

  section.configure_integrated_border_discharge(600.0, 30.0);
  ASSERT_EQ(section.history.count, 1);
  EXPECT_EQ(section.history.top->value, 0.0);
  EXPECT_EQ(section.history.top->time, 0.0);
  EXPECT_TRUE(section.history.unbounded);
  EXPECT_EQ(section.setting_a, 600.0);
  EXPECT_EQ(section.setting_b, 30.0);

  INTEGRATED_NODE_VALUES zone;
  zone.configure_integrated_node_values(-1, 300.0, 15.0);
  EXPECT_EQ(zone.quantity, -1);
  EXPECT_EQ(zone.history.count, 1);
  EXPECT_EQ(zone.setting_b, 15.0);
}

TEST(IntegratedSections, CompressedColumnsOfABlockStartEmpty) {
  CSC_LIST_2D_FV list;
  list.init_csc_list_2d_fv(3);
  ASSERT_EQ(list.columns.size(), 3);
  for (const auto& column : list.columns) {
    EXPECT_EQ(column.count, 0);
    EXPECT_EQ(column.increment, 100);
  }
  // A count of 0 or less gives no columns.
  for (const int32_t n : {0, -2}) {
    CSC_LIST_2D_FV none;
    none.init_csc_list_2d_fv(n);
    EXPECT_EQ(none.columns.size(), 0) << n;
  }
}

}  // namespace
}  // namespace nolt
