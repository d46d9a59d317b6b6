// The import refuses a network directory it cannot build a sound network from, naming the
// element, its value and the file, and says which nodes it leaves out.

#include "network/import/import_checks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/network_fixture.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/run/network_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Replaces the first occurrence of `from` in the file by `to`.
void edit(const std::string& file, const std::string& from, const std::string& to) {
  std::string text = test::read_file(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << file << ": " << from;
  test::write_file(file, text.replace(at, from.size(), to));
}

// A junction J4 far from every pipe, with or without meters.
void add_isolated_junction(const std::string& dir, bool meters) {
  test::write_file(dir + "Extra_data_Junctions.jun",
                   "4\n100.0,0.0,5.0,J1\n300.0,0.0,5.0,J2\n200.0,100.0,5.0,J3\n"
                   "1000.0,1000.0,5.0,J4\n");
  std::filesystem::create_directories(dir + "Extra_data_Junctions");
  test::write_file(dir + "Extra_data_Junctions/ConsMeters.I",
                   meters ? "2\nJ1,0\nJ4,5\n" : "1\nJ1,3\n");
}

// The demand patterns of the fixture with demands.
void add_patterns(const std::string& dir) {
  std::filesystem::copy(test::network_fixture_root + "two_reservoirs_demands/Patterns",
                        dir + "Patterns", std::filesystem::copy_options::recursive);
}

// The junctions' meter pair: clients by junction, and the exchange of each record.
void write_meter_pair(const std::string& dir, const std::string& meters,
                      const std::string& exchanges) {
  std::filesystem::create_directories(dir + "Extra_data_Junctions");
  test::write_file(dir + "Extra_data_Junctions/ConsMeters.I", meters);
  test::write_file(dir + "Extra_data_Junctions/BC_Water_Exchanges.S", exchanges);
}

struct CHECK_CASE {
  const char* what;
  std::function<void(const std::string&)> change;
  bool stops;
  // Texts the stop message (or, for an import that goes on, the console) holds.
  std::vector<std::string> texts;
};

TEST(NetworkImportChecks, BadDirectoriesStopNamingTheElementAndTheFile) {
  const std::vector<CHECK_CASE> cases{
      {"a pipe end that misses its reservoir by 11 m",
       [](const std::string& d) { edit(d + "Network_Vectors.vecz", "400 0 0", "390 5 0"); },
       true,
       {"last end of pipe E at (390, 5)", "nearest node, R2, is 11.18033989 m away",
        "Network_Vectors.vecz"}},
      {"a diameter of -0.2",
       [](const std::string& d) { edit(d + "Network_Vectors/Diameter.D", "1,2,0.04", "1,2,-0.2"); },
       true,
       {"pipe B has the diameter -0.2", "Network_Vectors/Diameter.D"}},
      {"a length of 0",
       [](const std::string& d) {
         test::write_file(d + "Network_Vectors/Length.D",
                          "1,1,100\n1,2,200\n1,3,0\n1,4,141\n1,5,100\n");
       },
       true,
       {"pipe C has the length 0", "Network_Vectors/Length.D"}},
      {"a roughness that is not a number",
       [](const std::string& d) {
         edit(d + "Network_Vectors/Rugosity.D", "1,4,0.0004", "1,4,NaN");
       },
       true,
       {"pipe D has the Rugosity \"NaN\", not a finite number", "Network_Vectors/Rugosity.D"}},
      {"a junction ground that is not a number",
       [](const std::string& d) {
         edit(d + "Extra_data_Junctions.jun", "300.0,0.0,5.0,J2", "300.0,0.0,abc,J2");
       },
       true,
       {"junction J2 of file", "Extra_data_Junctions.jun (line 3) has the ground \"abc\""}},
      {"a meter record naming a junction the junction file does not hold",
       [](const std::string& d) {
         std::filesystem::create_directories(d + "Extra_data_Junctions");
         test::write_file(d + "Extra_data_Junctions/ConsMeters.I", "3\nJ1,3\nJ9,5\nJ3,2\n");
       },
       true,
       {"record 2 of file", "Extra_data_Junctions/ConsMeters.I names the junction J9",
        "Extra_data_Junctions.jun does not hold"}},
      {"a diameter that is not a number",
       [](const std::string& d) { edit(d + "Network_Vectors/Diameter.D", "1,2,0.04", "1,2,abc"); },
       true,
       {"pipe B has the Diameter \"abc\", not a number", "Network_Vectors/Diameter.D"}},
      {"a length that is not a number",
       [](const std::string& d) {
         test::write_file(d + "Network_Vectors/Length.D",
                          "1,1,100\n1,2,200\n1,3,12m\n1,4,141\n1,5,100\n");
       },
       true,
       {"pipe C has the Length \"12m\", not a number", "Network_Vectors/Length.D"}},
      {"a roughness that is a word",
       [](const std::string& d) {
         edit(d + "Network_Vectors/Rugosity.D", "1,5,0.0005", "1,5,smooth");
       },
       true,
       {"pipe E has the Rugosity \"smooth\", not a number", "Network_Vectors/Rugosity.D"}},
      {"a junction with 5 meters that no pipe reaches",
       [](const std::string& d) { add_isolated_junction(d, true); },
       true,
       {"junction J4 of file", "Extra_data_Junctions.jun", "no element reaches it"}},
      {"a junction without meters that no pipe reaches",
       [](const std::string& d) { add_isolated_junction(d, false); },
       false,
       {"WARNING: junction J4 of file", "is reached by no element; it is left out"}},
      {"a pipe that ends where it starts",
       [](const std::string& d) {
         edit(d + "Network_Vectors.vecz", "300 0 5\n400 0 0", "300 0 5\n300 0 5");
       },
       true,
       {"pipe E runs from the node J2", "back to the same node", "Network_Vectors.vecz"}},
      {"a pipe cut off from the others",
       [](const std::string& d) {
         edit(d + "Network_Vectors.vecz", "0 0 20\n100 0 5", "0 0 20\n50 50 5");
       },
       true,
       {"are not all connected to one another", "Disco_elems.txt"}},
      // Records the elements need, given once each, in files that hold them.
      {"a pipe without its diameter record",
       [](const std::string& d) { edit(d + "Network_Vectors/Diameter.D", "1,2,0.04\n", ""); },
       true,
       {"pipe B (vector 2 of zone 1) has no record in file", "Network_Vectors/Diameter.D",
        "every pipe its Diameter"}},
      {"an empty diameter file",
       [](const std::string& d) { test::write_file(d + "Network_Vectors/Diameter.D", ""); },
       true,
       {"the attribute file", "Network_Vectors/Diameter.D holds no record"}},
      {"a diameter given twice",
       [](const std::string& d) {
         edit(d + "Network_Vectors/Diameter.D", "1,5,0.05", "1,5,0.05\n1,2,0.3");
       },
       true,
       {"Network_Vectors/Diameter.D", "\"1,2,0.3\", gives the pipe B a second value",
        "after \"0.04\" on line 2"}},
      {"an empty roughness file",
       [](const std::string& d) { test::write_file(d + "Network_Vectors/Rugosity.D", ""); },
       true,
       {"Network_Vectors/Rugosity.D holds no record"}},
      {"a length file without one pipe",
       [](const std::string& d) {
         test::write_file(d + "Network_Vectors/Length.D", "1,1,100\n1,2,200\n1,4,141\n1,5,100\n");
       },
       true,
       {"pipe C (vector 3 of zone 1) has no record in file", "Network_Vectors/Length.D",
        "every pipe its Length"}},
      {"a reservoir without its section",
       [](const std::string& d) {
         std::filesystem::create_directories(d + "Reservoirs");
         test::write_file(d + "Reservoirs/Section.D", "2\nR1,100.0\n");
       },
       true,
       {"Reservoirs/Section.D holds no record of the reservoir R2"}},
      {"an empty section file",
       [](const std::string& d) {
         std::filesystem::create_directories(d + "Reservoirs");
         test::write_file(d + "Reservoirs/Section.D", "");
       },
       true,
       {"Reservoirs/Section.D holds no record of a reservoir"}},
      {"a section given twice",
       [](const std::string& d) {
         std::filesystem::create_directories(d + "Reservoirs");
         test::write_file(d + "Reservoirs/Section.D", "3\nR1,100.0\nR2,50.0\nR1,80.0\n");
       },
       true,
       {"Reservoirs/Section.D gives the reservoir R1 twice", "records 1 (100.0) and 3 (80.0)"}},
      {"a demand naming a pattern that does not exist",
       [](const std::string& d) {
         add_patterns(d);
         write_meter_pair(d, "2\nJ1,3\nJ2,5\n",
                          "2\nJ1,Residential buildings_1.prrn\nJ2,Nowhere.prrn\n");
       },
       true,
       {"Extra_data_Junctions/BC_Water_Exchanges.S gives J2 in record 2 the exchange "
        "Nowhere.prrn, which no pattern of the network bears"}},
      {"a reservoir exchange naming a pattern that does not exist",
       [](const std::string& d) {
         add_patterns(d);
         std::filesystem::create_directories(d + "Reservoirs");
         test::write_file(d + "Reservoirs/MultExchanges.S", "1\nR1,Orl_Nothing,1.0\n");
       },
       true,
       {"Reservoirs/MultExchanges.S gives R1 in record 1 the exchange Orl_Nothing"}},
      {"an empty demand file",
       [](const std::string& d) {
         add_patterns(d);
         write_meter_pair(d, "", "1\nJ1,Residential buildings_1.prrn\n");
       },
       false,
       {"WARNING: the demand file", "Extra_data_Junctions/ConsMeters.I holds no record"}},
      {"the sound directory", [](const std::string&) {}, false, {}},
  };
  for (const CHECK_CASE& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test::copy_network_fixture("two_reservoirs");
    c.change(dir);
    NETWORK_BERNOULLI net;
    ConsoleCapture capture;
    std::string message;
    try {
      import_pipe_network(net, dir);
    } catch (const ProcessStop& e) {
      message = e.what();
    }
    const std::string console = capture.text();
    EXPECT_EQ(!message.empty(), c.stops) << message << console;
    for (const std::string& t : c.texts) {
      EXPECT_NE((c.stops ? message : console).find(t), std::string::npos) << t << "\n"
                                                                          << message << console;
    }
    if (c.stops) continue;
    // The network is built as from the sound directory, the left-out junction without a trace
    // but its one WARNING line.
    EXPECT_NE(console.find("Network import operation completed successfully"), std::string::npos);
    EXPECT_EQ(net.chamber_count, 5);
    EXPECT_EQ(net.pipe_count, 5);
    size_t warnings = 0;
    for (size_t at = console.find("WARNING"); at != std::string::npos;
         at = console.find("WARNING", at + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, c.texts.empty() ? 0u : 1u) << console;
  }
}

// The export writes a reservoir file of its header alone, or nothing, for a network without
// reservoir; read back, either is the empty list a missing file gives and the import goes on.
TEST(NetworkImportChecks, AReservoirFileWithoutReservoirReadsAsAMissingOne) {
  struct Case {
    const char* what;
    bool write;
    const char* text;
  };
  const Case cases[] = {{"no reservoir file", false, ""},
                        {"the header alone", true, "0\n"},
                        {"an empty file", true, ""}};
  int32_t chambers = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test::copy_network_fixture("two_reservoirs");
    std::filesystem::remove(dir + "Reservoirs.vecr");
    if (c.write) test::write_file(dir + "Reservoirs.vecr", c.text);
    NETWORK_BERNOULLI net;
    ConsoleCapture capture;
    ASSERT_NO_THROW(import_pipe_network(net, dir));
    const std::string console = capture.text();
    EXPECT_NE(console.find("Aucun reservoir detecte dans le reseau"), std::string::npos) << console;
    EXPECT_NE(console.find("Network import operation completed successfully"), std::string::npos);
    if (chambers < 0) chambers = net.chamber_count;
    EXPECT_EQ(net.chamber_count, chambers);
  }
}

// Without a reservoir the imported junctions hold no known head: the import goes on (the
// network may be exported), and its run stops naming the junctions and the directory before
// the Newton loop meets its singular system.
TEST(NetworkImportChecks, ANetworkWithoutReservoirStopsBeforeItsRun) {
  std::string dir = test::copy_network_fixture("two_reservoirs");
  std::filesystem::remove(dir + "Reservoirs.vecr");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  ASSERT_NO_THROW(import_pipe_network(net, dir));
  install_network_run_operations();
  std::string message;
  try {
    run_network_simulation(net);
  } catch (const ProcessStop& e) {
    message = e.what();
  }
  const std::vector<std::string> texts{
      "the 5 junctions J2 (chamber 1), J1 (chamber 2), J3 (chamber 3)",
      "linked to one another but to no reservoir", "(network directory " + dir + ")"};
  for (const std::string& t : texts) {
    EXPECT_NE(message.find(t), std::string::npos) << t << "\n" << message;
  }
}

}  // namespace
}  // namespace nolt
