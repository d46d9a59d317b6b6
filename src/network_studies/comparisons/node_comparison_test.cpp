#include "network_studies/comparisons/node_comparison.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/console/stop.hpp"
#include "network_studies/comparisons/comparison_fixture.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::group_of;

// Names match case-sensitively and without their trailing blanks; the first of two reference
// chambers of one name gives the reference total; a chamber without exchanges counts 0.
TEST(NodeComparison, TableOfHandSetNetworks) {
  NETWORK_BERNOULLI reference, compared;
  test::build_named_network(reference,
                            {{"R1", {2.0, 3.0}}, {"J1", {}}, {"J1", {7.0}}, {"j2", {4.0}}});
  test::build_named_network(
      compared, {{"J1", {1.5, 2.0}}, {"j2  ", {6.0}}, {"R1", {}}, {"J2", {1.0}}, {"X9", {8.0}}});
  EXPECT_EQ(node_comparison_table_text(reference, compared), " J1 3.5 0\n j2 6 4\n R1 0 5\n");
  // Totals in the general form of 15 significant digits: 0.1 + 0.2 is written 0.3, a third
  // with its first 15 digits.
  NETWORK_BERNOULLI thirds;
  test::build_named_network(thirds, {{"J1", {0.1, 0.2}}, {"R1", {1.0 / 3.0}}});
  EXPECT_EQ(node_comparison_table_text(reference, thirds), " J1 0.3 0\n R1 0.333333333333333 5\n");
  NETWORK_BERNOULLI empty;
  test::build_named_network(empty, {});
  EXPECT_EQ(node_comparison_table_text(empty, compared), "");
  EXPECT_EQ(node_comparison_table_text(reference, empty), "");
}

// "New" replaces the number of compared networks: with 5 the third network (code 5, whose
// folder is absent) could not receive its table. A negative identifier with a suffix names
// the folder suffix + |id|.
TEST(NodeComparison, StudyWritesOneTablePerComparedNetwork) {
  test::copy_fixture_network("DischEucl_Option_Steady");
  test::copy_fixture_network("Net_3");
  DYNAMIC_LIST_OF_GROUP p = group_of("Nodes_Comp", {{"Reference Network", "6"},
                                                    {"Number of compared networks", "5"},
                                                    {"New", "2"},
                                                    {"Suffix name network", "Net_"},
                                                    {"Comp. Network n1", "-3"},
                                                    {"Comp. Network n2", "6"}});
  {
    ConsoleCapture quiet;
    compare_nodes_with_reference_network(p);
  }
  // The fixture's chambers have no client exchanges: every total is 0.
  NETWORK_BERNOULLI network;
  test::import_fixture_network(network, "Net_3");
  ASSERT_EQ(network.chamber_count, 5);
  std::string expected;
  for (int32_t k = 1; k <= 5; ++k) expected += " " + network.chamber(k).name + " 0 0\n";
  EXPECT_EQ(test::read_file("Net_3/Compared_Networks_6.txt"), expected);
  EXPECT_EQ(test::read_file("DischEucl_Option_Steady/Compared_Networks_6.txt"), expected);
}

TEST(NodeComparison, NoComparedNetworkWritesNothing) {
  test::copy_fixture_network("DischEucl_Option_Steady");
  DYNAMIC_LIST_OF_GROUP p = group_of("Nodes_Comp", {{"Reference Network", "6"}, {"New", "0"}});
  {
    ConsoleCapture quiet;
    compare_nodes_with_reference_network(p);
  }
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    EXPECT_EQ(e.path().filename().string().find("Compared_Networks"), std::string::npos)
        << e.path();
  }
}

// Codes without a network folder stop, naming the key and its value.
TEST(NodeComparison, CodesWithoutFolderStopNamingTheKey) {
  test::copy_fixture_network("DischEucl_Option_Steady");
  test::expect_stops(
      "Nodes_Comp",
      {{{}, "The network type 16 of \"Reference Network\" has no network folder"},
       {{{"Reference Network", "6"}, {"Comp. Network n1", "-3"}},
        "The network type -3 of \"Comp. Network n1\" has no network folder"},
       {{{"Reference Network", "6"}, {"Suffix name network", "Net_"}, {"Comp. Network n1", "0"}},
        "The network type 0 of \"Comp. Network n1\" has no network folder"}},
      [](DYNAMIC_LIST_OF_GROUP& p) { compare_nodes_with_reference_network(p); });
}

}  // namespace
}  // namespace nolt
