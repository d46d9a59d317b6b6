// A valve imported from a network directory carries the state its control needs, takes its set
// point from "Setting_valve" and is solved by the Newton loop:
//
//   R1 (bottom 40 m, 10 m of water) --pipe A--> J1 --valve V--> J2 (a dead end)
//
// with junctions at elevation 0. No water flows; a pressure-reducing valve set at 30 m holds
// J2 at 30 m (below the reservoir's 50 m), a gate passes the reservoir's head.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/run/network_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr const char* vector_record_tail =
    "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
    "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";

// The directory of the network above; `valve_type` empty gives the valve no type attribute, and
// without `opening_file` the directory gives no valve opening.
std::string write_valve_directory(const std::string& name, const std::string& valve_type,
                                  bool opening_file = true) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::create_directories(dir + "Network_Vectors");
  test::write_file(dir + "Network_Vectors.vecz",
                   std::string("0.0 0.0\n3\npipes\n1\nA\n2\n0 0 40\n100 0 0\n") +
                       vector_record_tail + "pumps\n0\nvalves\n1\nV\n2\n100 0 0\n101 0 0\n" +
                       vector_record_tail);
  test::write_file(dir + "Reservoirs.vecr", "1\n0.0,0.0,40.0,R1\n");
  test::write_file(dir + "Extra_data_Junctions.jun", "2\n100.0,0.0,0.0,J1\n101.0,0.0,0.0,J2\n");
  test::write_file(dir + "General_Network.param",
                   "Time :\nMaximum time\t3600\t\nTime step\t3600\t\n"
                   "Number of time used steps\t2\t\nNumber of time save steps\t1\t\n");
  test::write_file(dir + "Network_Vectors/Diameter.D", "1,1,0.2\n");
  test::write_file(dir + "Network_Vectors/Rugosity.D", "1,1,0.0001\n");
  test::write_file(dir + "Network_Vectors/Setting_valve.D", "3,1,30.0\n");
  if (!valve_type.empty()) {
    test::write_file(dir + "Network_Vectors/Type_of_Valve.S", "3,1," + valve_type + "\n");
  }
  if (opening_file) {
    test::write_file(dir + "Network_Vectors/VALVE_OPEN.vaop", "3,1,V\n1.0\n1.0\n");
  }
  return dir;
}

TEST(NetworkValves, ImportedValvesTakeTheirStateAndSetPoint) {
  install_network_run_operations();
  struct CASE {
    const char* type;     // "Type_of_Valve", empty for none
    const char* kind;     // the valve's type after the import
    double downstream;    // m, J2's head at the steady state
  };
  // A valve without a type is a pressure-reducing valve.
  const CASE cases[] = {{"PRV", "PRV", 30.0}, {"", "PRV", 30.0}, {"vanne_levante", "vanne_levante", 50.0}};
  int32_t n = 0;
  for (const CASE& k : cases) {
    std::string dir = write_valve_directory("net" + std::to_string(++n), k.type);
    NETWORK_BERNOULLI net;
    std::string text;
    {
      ConsoleCapture capture;
      import_pipe_network(net, dir);
      text = capture.text();
    }
    ASSERT_NE(text.find("Network import operation completed successfully"), std::string::npos)
        << text;
    ASSERT_EQ(net.valve_count, 1);
    const VALVE& v = net.valves(1);
    EXPECT_EQ(v.fitting_name, k.kind);
    EXPECT_EQ(v.pressure_set_point, 30.0);
    // One control state for every used step.
    EXPECT_EQ(v.control_state.size(), 2);
    EXPECT_EQ(v.previous_control_state.size(), 2);
    start_network_computation(net);
    const CHAMBER* j2 = v.downstream_chamber;
    ASSERT_NE(j2, nullptr);
    EXPECT_TRUE(test::close(j2->head(1) - network_atmospheric_head, k.downstream, 1e-6, 0.0))
        << k.kind << " " << j2->head(1);
  }
}

// A directory without "VALVE_OPEN.vaop" leaves its valves fully open: a zero opening would shut
// a gate and make a pressure-reducing valve that is to be open throttle.
TEST(NetworkValves, ValvesWithoutAGivenOpeningAreFullyOpen) {
  install_network_run_operations();
  std::string dir = write_valve_directory("no_opening", "PRV", false);
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir);
  }
  ASSERT_EQ(net.valve_count, 1);
  const VALVE& v = net.valves(1);
  ASSERT_EQ(v.relative_opening.size(), 2);
  EXPECT_EQ(v.relative_opening(1), 1.0);
  EXPECT_EQ(v.relative_opening(2), 1.0);
}

}  // namespace
}  // namespace nolt
