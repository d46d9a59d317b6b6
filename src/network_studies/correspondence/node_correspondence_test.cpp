#include "network_studies/correspondence/node_correspondence.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A network of `n` chambers named C1, C2, ... at (k, 0), no links.
void build_chambers(NETWORK_BERNOULLI& network, int32_t n) {
  network.reset_network_lists();
  network.allocate_network_elements(n, 0, 0, 0, 0, 0, 0);
  for (int32_t k = 1; k <= n; ++k) {
    network.chamber(k).name = "C" + std::to_string(k);
    network.chamber(k).position.x = k;
    network.chamber(k).position.y = 0.0;
  }
}

std::vector<int32_t> listed(const DYNAMIC_LIST_OF_INTEGER& l) {
  std::vector<int32_t> v;
  for (int32_t i = 1; i <= l.count; ++i) v.push_back(l.values(i));
  return v;
}

// One file per row, read back on a network of 20 chambers.
TEST(NodeCorrespondence, FileReadBackGivesChambersAndNames) {
  struct ROW {
    const char* what;
    std::string text;
    std::vector<int32_t> chambers;
    std::vector<std::pair<int32_t, std::string>> names;  // the names other than "X"
  };
  const std::vector<ROW> rows = {
      {"empty file", "", {1, 2, 3}, {}},
      {"the writer's form", " C17,Client 9\n", {1, 2, 3, 17}, {{17, "Client 9"}}},
      {"a byte-order mark before the first line", "\xEF\xBB\xBF" "C11,Eleven\r\nC12,Twelve\n",
       {1, 2, 3, 11, 12}, {{11, "Eleven"}, {12, "Twelve"}}},
      {"blanks around the comma keep the name's leading blank", "C5 , K\n", {1, 2, 3, 5},
       {{5, " K"}}},
      {"a line without comma and one of three words are skipped",
       "C4\nC6,a,b\nC7,Z\r\n", {1, 2, 3, 7}, {{7, "Z"}}},
      {"chamber 2 named", "C2,Two\n", {1, 2, 3}, {{2, "Two"}}},
      {"the last of two lines wins", "C9,First\nC9,Second\n", {1, 2, 3, 9}, {{9, "Second"}}},
      {"empty pieces are dropped", ",C8,,Eight\n", {1, 2, 3, 8}, {{8, "Eight"}}},
      {"a line cut at 255 characters", "C10," + std::string(260, 'n') + "\n", {1, 2, 3, 10},
       {{10, std::string(251, 'n')}}},
  };
  NETWORK_BERNOULLI network;
  build_chambers(network, 20);
  for (const ROW& r : rows) {
    std::ofstream("Net_Node_Correspondance.txt", std::ios::binary) << r.text;
    DYNAMIC_LIST_OF_INTEGER chambers;
    Array1<std::string> names;
    ConsoleCapture console;
    read_node_correspondence(network, chambers, names, "Net_   ");
    EXPECT_EQ(listed(chambers), r.chambers) << r.what;
    EXPECT_EQ(console.text(), "") << r.what;
    ASSERT_EQ(names.size(), 20) << r.what;
    for (int32_t k = 1; k <= 20; ++k) {
      std::string expected = "X";
      for (const auto& [c, name] : r.names) {
        if (c == k) expected = name;
      }
      EXPECT_EQ(names(k), expected) << r.what << " chamber " << k;
    }
  }
}

TEST(NodeCorrespondence, UnknownNameGivesItsWarningAndIsSkipped) {
  NETWORK_BERNOULLI network;
  build_chambers(network, 5);
  std::ofstream("Net_Node_Correspondance.txt") << " c4,lower case\n Nowhere,N\n C5,Five\n";
  DYNAMIC_LIST_OF_INTEGER chambers;
  Array1<std::string> names;
  ConsoleCapture console;
  read_node_correspondence(network, chambers, names, "Net_");
  EXPECT_EQ(listed(chambers), (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_EQ(names(4), "X");
  EXPECT_EQ(names(5), "Five");
  EXPECT_EQ(console.text(),
            " WARNING: the node correspondence file Net_Node_Correspondance.txt names no chamber "
            "of the network: c4\n"
            " WARNING: the node correspondence file Net_Node_Correspondance.txt names no chamber "
            "of the network: Nowhere\n");
}

TEST(NodeCorrespondence, MissingFileStopsNamingItAndSmallNetworksKeepTheirChambers) {
  NETWORK_BERNOULLI network;
  build_chambers(network, 2);
  DYNAMIC_LIST_OF_INTEGER chambers;
  Array1<std::string> names;
  {
    ConsoleCapture console;
    EXPECT_THROW(read_node_correspondence(network, chambers, names, "Absent_"), ProcessStop);
    EXPECT_NE(console.text().find("Absent_Node_Correspondance.txt"), std::string::npos);
  }
  std::ofstream("Two_Node_Correspondance.txt") << "C2,B\n";
  read_node_correspondence(network, chambers, names, "Two_");
  EXPECT_EQ(listed(chambers), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(names(2), "B");
}

TEST(NodeCorrespondence, SelectionByNameAndPosition) {
  NETWORK_BERNOULLI network;
  build_chambers(network, 4);
  Array1<std::string> names(4);
  names(1) = "C3";
  names(2) = "C1  ";
  names(3) = "C3";
  names(4) = "other";
  Array1<int32_t> positions;
  select_nodes_by_position(network, names, positions, 1);
  ASSERT_EQ(positions.size(), 4);
  EXPECT_EQ(positions(1), 2);
  EXPECT_EQ(positions(2), -1);
  EXPECT_EQ(positions(3), 3);  // the last equal name
  EXPECT_EQ(positions(4), -1);

  // Only the chambers on a selected vertex: chamber 3 sits on vertex 2, chamber 1 on vertex 1
  // but vertex 1 is not selected, and vertex 3 lies 2e-6 away from chamber 1.
  VERTEX a, b, c;
  a.x = 1.0;
  b.x = 3.0;
  c.x = 1.0 + 2e-6;
  VERTEX_WITH_VALUES va, vb, vc;
  va.vertex = &a;
  vb.vertex = &b;
  vc.vertex = &c;
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES vertices;
  vertices.init_vertex_with_values_list();
  for (VERTEX_WITH_VALUES* v : {&va, &vb, &vc}) vertices.add_vertex_with_values_to_list(v);
  DYNAMIC_LIST_OF_INTEGER selected;
  selected.init_list_of_integer(4);
  selected.add_to_list_of_integer(2);
  selected.add_to_list_of_integer(3);
  select_nodes_by_position(network, names, positions, 1, &vertices, &selected);
  EXPECT_EQ(positions(1), -1);
  EXPECT_EQ(positions(3), 3);
  select_nodes_by_position(network, names, positions, 2);
  EXPECT_EQ(positions.size(), 0);
}

}  // namespace
}  // namespace nolt
