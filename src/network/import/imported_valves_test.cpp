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
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/run/network_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr const char* vector_record_tail =
    "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
    "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";

// The directory of the network above; `valve_type` empty gives the valve no type attribute, and
// without `opening_file` the directory gives no valve opening. With `weir`, a weir W leads on
// from J2 to a junction J3.
std::string write_valve_directory(const std::string& name, const std::string& valve_type,
                                  bool opening_file = true, bool weir = false) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::create_directories(dir + "Network_Vectors");
  test::write_file(dir + "Network_Vectors.vecz",
                   std::string("0.0 0.0\n") + (weir ? "4" : "3") +
                       "\npipes\n1\nA\n2\n0 0 40\n100 0 0\n" + vector_record_tail +
                       "pumps\n0\nvalves\n1\nV\n2\n100 0 0\n101 0 0\n" + vector_record_tail +
                       (weir ? std::string("weirs\n1\nW\n2\n101 0 0\n102 0 0\n") +
                                   vector_record_tail
                             : std::string()));
  test::write_file(dir + "Reservoirs.vecr", "1\n0.0,0.0,40.0,R1\n");
  test::write_file(dir + "Extra_data_Junctions.jun",
                   std::string(weir ? "3" : "2") + "\n100.0,0.0,0.0,J1\n101.0,0.0,0.0,J2\n" +
                       (weir ? "102.0,0.0,0.0,J3\n" : ""));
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
    EXPECT_EQ(v.saved_control_state.size(), 2);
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

// A valve's "In_FacLoc" is kept as its local loss factor, as read: the singular loss of its
// rows is its fitting's (a fully open gate loses nothing, so J2 stands at the reservoir's
// head), and the factor is still the one read after the run.
TEST(NetworkValves, ImportedLocalLossFactorIsKeptAsRead) {
  install_network_run_operations();
  std::string dir = write_valve_directory("local_loss", "vanne_levante");
  test::write_file(dir + "Network_Vectors/In_FacLoc.D", "3,1,0.7\n");
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir);
  }
  ASSERT_EQ(net.valve_count, 1);
  const VALVE& v = net.valves(1);
  EXPECT_EQ(v.local_loss_input, 0.7);
  EXPECT_EQ(v.local_loss_input_b, 0.7);
  start_network_computation(net);
  EXPECT_EQ(v.singular_loss(1), 0.0);
  EXPECT_EQ(v.local_loss_input, 0.7);
  EXPECT_TRUE(test::close(v.downstream_chamber->head(1) - network_atmospheric_head, 50.0, 1e-6, 0.0));
}

// Valve and weir values that no law can use stop the import naming the element, the value
// and its file: a gate of no width or height, a flow-control valve's set point (a flow) below
// 0, a set point that is no finite number, an opening outside 0 to
// 1, a negative local loss, a type no law knows, a weir of no width or coefficient or of a law
// other than 1 and 2, and coefficient lines that are no number.
TEST(NetworkValves, UnusableValveAndWeirValuesStopWithTheFileAndTheValue) {
  struct CASE {
    const char* file;
    const char* text;
    std::vector<std::string> message;
    const char* type = "PRV";
  };
  const CASE cases[] = {
      {"Width.D", "3,1,0\n", {"valve V has the Width \"0\", not a positive finite number"}},
      {"Height.D", "3,1,-0.2\n", {"valve V has the Height \"-0.2\", not a positive"}},
      {"Setting_valve.D", "3,1,-30\n",
       {"valve V has the Setting_valve \"-30\", not a flow of 0 or more for a flow-control valve"},
       "FCV"},
      {"Setting_valve.D", "3,1,nan\n", {"valve V has the Setting_valve \"nan\", not a finite"}},
      {"Length_valve.D", "3,1,-1\n", {"valve V has the Length_valve \"-1\""}},
      {"Rugosity_valve.D", "3,1,inf\n", {"valve V has the Rugosity_valve \"inf\""}},
      {"In_FacLoc.D", "3,1,-1\n", {"valve V has the In_FacLoc \"-1\""}},
      {"Type_of_Valve.S", "3,1,XYZ\n", {"valve V has the Type_of_Valve \"XYZ\", not a valve type"}},
      {"Closed_valve.S", "3,1,OCsoon\n",
       {"valve V has the Closed_valve \"OCsoon\", not two state letters and a finite"}},
      {"VALVE_OPEN.vaop", "3,1,V\n1.5\n",
       {"VALVE_OPEN.vaop gives the valve V at line 2 the relative opening 1.5, outside 0 to 1"}},
      {"VALVE_OPEN.vaop", "3,1,V\n-0.5\n", {"at line 2 the relative opening -0.5"}},
      {"VALVE_OPEN.vaop", "3,1,V\nopen\n",
       {"VALVE_OPEN.vaop holds at line 2 the value \"open\", not a finite number"}},
      {"Loc_Loss.vloc", "3,1,V\n-0.5\n", {"the local-loss coefficient -0.5, below 0"}},
      {"VALVE_COEF.vaco", "3,1,V\n2\nnan\n2.0\n",
       {"VALVE_COEF.vaco holds at line 3 the value \"nan\""}},
      {"VALVE_COEF.vaco", "3,1,V\ntwo\n1.0\n2.0\n",
       {"VALVE_COEF.vaco holds at line 2 the value \"two\", not an integer"}},
      {"VALVE_FIRST_DIS.vadb", "3,1,V\nabc\n", {"VALVE_FIRST_DIS.vadb holds at line 2"}},
      {"W_Dever.D", "4,1,0\n", {"weir W has the W_Dever \"0\", not a positive finite number"}},
      {"Cf_Dever.D", "4,1,-0.4\n", {"weir W has the Cf_Dever \"-0.4\""}},
      {"Seuil_Dever.D", "4,1,inf\n", {"weir W has the Seuil_Dever \"inf\", not a finite number"}},
      {"Law_Dever.I", "4,1,3\n", {"weir W has the Law_Dever \"3\", not a weir law (1 or 2)"}},
      {"K_Coeff.kcd", "4,1,abc,1.2\n", {"K_Coeff.kcd holds at line 1 the value \"abc\""}},
      {"DEVER_FIRST_DIS.dvdb", "4,1,W\nnan\n", {"DEVER_FIRST_DIS.dvdb holds at line 2"}},
  };
  int32_t n = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    std::string dir = write_valve_directory("bad" + std::to_string(++n), c.type, true, true);
    test::write_file(dir + "Network_Vectors/" + c.file, c.text);
    NETWORK_BERNOULLI net;
    ConsoleCapture capture;
    std::string message;
    try {
      import_pipe_network(net, dir);
    } catch (const ProcessStop& e) {
      message = e.what();
    }
    ASSERT_FALSE(message.empty()) << capture.text();
    EXPECT_NE(message.find(dir + "Network_Vectors/" + c.file), std::string::npos) << message;
    for (const std::string& m : c.message) {
      EXPECT_NE(message.find(m), std::string::npos) << m << "\n" << message;
    }
  }
  // The sound directory, its weir included, and the bounds that are allowed: a set point and a
  // valve length of 0, a shut and a full opening, no local loss, and a reducing valve's set point
  // below 0 (a head over the datum, below it; it was refused).
  std::string dir = write_valve_directory("bounds", "PRV", true, true);
  test::write_file(dir + "Network_Vectors/Setting_valve.D", "3,1,-12.5\n");
  test::write_file(dir + "Network_Vectors/Length_valve.D", "3,1,0\n");
  test::write_file(dir + "Network_Vectors/VALVE_OPEN.vaop", "3,1,V\n0.0\n");
  test::write_file(dir + "Network_Vectors/Loc_Loss.vloc", "3,1,V\n0.0\n");
  test::write_file(dir + "Network_Vectors/W_Dever.D", "4,1,1.0\n");
  test::write_file(dir + "Network_Vectors/Law_Dever.I", "4,1,2\n");
  test::write_file(dir + "Network_Vectors/Closed_valve.S", "3,1,OC30\n");
  NETWORK_BERNOULLI net;
  ConsoleCapture capture;
  import_pipe_network(net, dir);
  ASSERT_EQ(net.valve_count, 1);
  ASSERT_EQ(net.weir_count, 1);
  EXPECT_EQ(net.valves(1).relative_opening(1), 0.0);
  EXPECT_EQ(net.valves(1).pressure_set_point, -12.5);
  EXPECT_EQ(net.weirs(1).weir_law, 2);
  EXPECT_EQ(net.valves(1).manoeuvre_value, 30.0);
}

}  // namespace
}  // namespace nolt
