#include "network/preparation/chamber_attribute_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/export/network_export.hpp"
#include "network/import/node_export.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "network/preparation/shortest_paths.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Three reservoirs (slots 1-3) and five junctions on a chain R1 - J4 - J5 - J6 - R2, J7 hanging
// from R3 and J8 on its own; lengths make J4, J5 nearest R1 and J6 nearest R2.
void build_association_network(NETWORK_BERNOULLI& net, int32_t steps) {
  test::build_graph_network(
      net, 8,
      {{'P', 1, 4, 1.0}, {'P', 4, 5, 1.0}, {'P', 5, 6, 5.0}, {'P', 6, 2, 1.0}, {'V', 3, 7, 2.0}},
      steps, 3);
  const char* names[] = {"R1", "R2", "R3", "J4", "J5", "J6", "J7", "J8"};
  for (int32_t k = 1; k <= 8; ++k) net.chamber(k).name = names[k - 1];
}

std::vector<int32_t> assigned(const NETWORK_BERNOULLI& net) {
  std::vector<int32_t> out;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    out.push_back(assigned_reservoir_number(*net.chamber_slots(k)));
  }
  return out;
}

TEST(ChamberAttributeFiles, ChamberIndexByNameTakesTheLastOfTheNameIgnoringTrailingBlanks) {
  NETWORK_BERNOULLI net;
  build_association_network(net, 1);
  net.chamber(6).name = "J4";
  struct CASE {
    std::string name;
    int32_t slot;
  };
  for (const CASE& c : std::vector<CASE>{
           {"R2", 2}, {"R2   ", 2}, {"J4", 6}, {"j4", -1}, {"", -1}, {"Nowhere", -1}}) {
    EXPECT_EQ(find_chamber_index_by_name(net, c.name), c.slot) << "'" << c.name << "'";
  }
}

// The search's assignment written as "AsgRsrv.I" of the junctions, read back into a network
// that held none: every junction takes its number again, at every used step, and the node
// export's column shows it.
TEST(ChamberAttributeFiles, AssignedReservoirsGoThroughTheirFileAndIntoTheNodeExport) {
  const std::filesystem::path dir = test::temp_dir() / "assigned";
  std::filesystem::create_directories(dir / "Extra_data_Junctions");
  NETWORK_BERNOULLI net;
  build_association_network(net, 3);
  net.directory = dir.string() + "/";
  net.simulation_path = net.directory + "Extra_data_Junctions";
  compute_shortest_paths(net, test::integer_list({1, 2, 3}), 1, 3);
  {
    ConsoleCapture capture;
    write_reservoir_files(net, 23, 2);
    EXPECT_EQ(capture.text(), "");
  }
  // J8 was reached by no reservoir: it keeps no number (0).
  EXPECT_EQ(test::read_file(dir / "Extra_data_Junctions" / "AsgRsrv.I"),
            "5\nJ4,1\nJ5,1\nJ6,2\nJ7,3\nJ8,0\n");

  NETWORK_BERNOULLI back;
  build_association_network(back, 3);
  back.directory = net.directory;
  back.simulation_path = net.simulation_path;
  read_reservoirs(back, 2, 1);
  EXPECT_EQ(assigned(back), (std::vector<int32_t>{0, 0, 0, 1, 1, 2, 3, 0}));
  for (int32_t k = 4; k <= 8; ++k) {
    ASSERT_EQ(back.chamber(k).supply_source.size(), 3);
    EXPECT_EQ(back.chamber(k).supply_source(3), back.chamber(k).supply_source(1));
  }

  // The export column reads the assignment, not the partition's supply list.
  back.chamber(6).supply_chambers.init_list_of_integer(1);
  back.chamber(6).supply_chambers.add_to_list_of_integer(1);
  DYNAMIC_LIST_OF_INTEGER codes = test::integer_list({23});
  {
    ConsoleCapture capture;
    export_nodes_with_attributes(back, 2, codes, "assigned_nodes");
  }
  const std::string dbf = test::read_file(dir / "assigned_nodes.dbf");
  EXPECT_NE(dbf.find("AsgRsrv"), std::string::npos);
  const size_t records = dbf.find('\x0d', 32);  // end of the field descriptors
  ASSERT_NE(records, std::string::npos);
  std::string values;
  for (size_t i = records + 1; i < dbf.size(); ++i) {
    if (dbf[i] != ' ' && dbf[i] != '\x1a') values += dbf[i];
  }
  EXPECT_EQ(values, "11230");
}

// Records naming a reservoir, an unknown chamber or no number are passed over or read as the
// reader reads them; the last record of a junction wins; a missing file changes nothing; a
// chamber without any assignment reports its first supplying chamber.
TEST(ChamberAttributeFiles, ReaderKeepsToTheChambersOfItsKind) {
  const std::filesystem::path dir = test::temp_dir() / "assigned_read";
  std::filesystem::create_directories(dir);
  NETWORK_BERNOULLI net;
  build_association_network(net, 2);
  // "1.q12" reads as a real of 1e12: the reservoir number is its integer part, 1.
  test::write_file(dir / "AsgRsrv.I",
                   "6\r\nR1,2\r\nJ5,3\r\nGhost,1\r\nJ5,2\r\nJ7\r\nJ6,1.q12\r\n");
  {
    ConsoleCapture capture;
    read_reservoirs(net, 2, 0, dir.string());
  }
  EXPECT_EQ(assigned(net), (std::vector<int32_t>{0, 0, 0, 0, 2, 1, 0, 0}));
  read_reservoirs(net, 1, 0, (dir / "none").string());
  EXPECT_EQ(net.chamber(1).supply_source.size(), 0);
  net.chamber(4).supply_chambers.init_list_of_integer(1);
  net.chamber(4).supply_chambers.add_to_list_of_integer(2);
  EXPECT_EQ(assigned_reservoir_number(net.chamber(4)), 2);
}

TEST(ChamberAttributeFiles, OtherAttributeCodesWriteNothing) {
  const std::filesystem::path dir = test::temp_dir() / "assigned_other";
  std::filesystem::create_directories(dir);
  NETWORK_BERNOULLI net;
  build_association_network(net, 1);
  net.directory = dir.string() + "/";
  net.simulation_path = net.directory;
  ConsoleCapture capture;
  write_reservoir_files(net, 5, 2);
  EXPECT_EQ(capture.text(), " WARNING: no attribute file of code 5 is written for the chambers\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "AsgRsrv.I"));
}

}  // namespace
}  // namespace nolt
