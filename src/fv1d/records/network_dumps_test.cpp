// A node and its two borders described into a parameter set.
#include <gtest/gtest.h>

#include <string>

#include "core/params/generic_parameters.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The number that follows `name` in the name of a group of the set; -1 when no group has it.
int32_t number_after(const DYNAMIC_LIST_OF_GROUP& set, const std::string& name) {
  for (int32_t g = 1; g <= set.count; ++g) {
    const std::string& group = set.groups(g).name;
    if (group.size() > name.size() && group.compare(0, name.size(), name) == 0 &&
        group.find_first_not_of("0123456789", name.size()) == std::string::npos)
      return std::stoi(group.substr(name.size()));
  }
  return -1;
}

TEST(NodeDescriptions, NodeAndBordersAsNumberedGroups) {
  test::TestNetwork network;
  test::network_in_folder(network, test::temp_dir() / "describe",
                          {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}, {30, 0, 0}}});
  NODE_1D_FV& node = *network.nodes(2);
  node.unknowns(2).start_value = 4.5;
  node.unknowns(2).current_value = 4.5;
  ASSERT_TRUE(node.first_border && node.second_border);
  node.first_border->states(3).value = -1.25;

  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  node.describe_node_borders(set);
  const int32_t first = number_after(set, "left border");
  ASSERT_GT(first, 0);
  EXPECT_EQ(number_after(set, "right border"), first);
  const int32_t first_node = number_after(set, "node");
  ASSERT_GT(first_node, 0);
  const std::string left = "left border" + std::to_string(first);
  const std::string right = "right border" + std::to_string(first);
  const std::string node_group = "node" + std::to_string(first_node);
  EXPECT_EQ(set.get_integer_value("index", node_group), 2);
  EXPECT_EQ(set.get_double_value("start value unk2", node_group), 4.5);
  EXPECT_EQ(set.get_integer_value("index", left), node.first_border->index);
  EXPECT_EQ(set.get_integer_value("index", right), node.second_border->index);
  EXPECT_EQ(set.get_double_value("center value unk3", left), -1.25);
  EXPECT_EQ(set.get_double_value("right value unk2", left), 4.5);  // the node's stage value

  // The node dump keeps a count of its own: after one more dump, the next description's
  // borders take the following number, the node the one after the next.
  DYNAMIC_LIST_OF_GROUP more;
  more.init_parameter_groups();
  node.dump_node_fv_2d(more);
  EXPECT_EQ(number_after(more, "node"), first_node + 1);
  DYNAMIC_LIST_OF_GROUP second;
  second.init_parameter_groups();
  network.nodes(1)->describe_node_borders(second, true);
  EXPECT_EQ(number_after(second, "left border"), first + 1);
  EXPECT_EQ(number_after(second, "right border"), first + 1);
  EXPECT_EQ(number_after(second, "node"), first_node + 2);

  // Without numbers the groups carry the bare names.
  DYNAMIC_LIST_OF_GROUP plain;
  plain.init_parameter_groups();
  node.describe_node_borders(plain, false);
  ASSERT_EQ(plain.count, 3);
  EXPECT_EQ(plain.groups(1).name, "node");
  EXPECT_EQ(plain.groups(2).name, "left border");
  EXPECT_EQ(plain.groups(3).name, "right border");
}

}  // namespace
}  // namespace nolt
