// The network's controllers of ".PIDs", the copies its regulated borders take, and kind 8 of
// ".cl" read and written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::TestNetwork;
namespace fs = std::filesystem;

// Two separate reaches of zone 1; files in the test's folder `name`.
fs::path network_in(TestNetwork& network, const std::string& name) {
  return test::network_in_folder(network, test::temp_dir() / name,
                                 {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}},
                                  {{0, 10, 3}, {10, 10, 2}, {20, 10, 1}}});
}

BORDER_FV_1D& end_of(TestNetwork& network, int32_t vector, int32_t end) {
  const VECTOR& v = *network.skeleton.zones.zone(1).vectors.items(vector);
  return *network.border_at_vertex(*(end == 1 ? v.first_segment : v.last_segment)->vertex);
}

// Settings files gate.pid (kind 2, set point 12.5, window of 600) and flow.pid (kind 1, no
// window), and a ".PIDs" naming them as 4, -3 and 5 (flow.pid again).
void write_controllers(const fs::path& folder) {
  test::write_file(folder / "gate.pid", "2\n12.5\n0.5\n0.01\n0.0\nT\n600\n");
  test::write_file(folder / "flow.pid", "1 discharge\n3.0\n1.5\n0\n2\nF\n");
  // Quoted: a slash ends a list-directed record.
  const std::string gate = "'" + (folder / "gate.pid").string() + "'";
  const std::string flow = "\"" + (folder / "flow.pid").string() + "\"";
  test::write_file(folder / "river.PIDs", "3\n4 " + gate + "\n-3 " + flow + " comment\n5," + flow + "\n");
}

TEST(NetworkControllers, ASettingsFileDeeperThan255CharactersIsReadFromItsWholePath) {
  TestNetwork network;
  network_in(network, "pids_deep");
  const fs::path folder = test::temp_dir() / std::string(200, 'a') / std::string(100, 'b');
  fs::create_directories(folder);
  write_controllers(folder);
  ASSERT_GT((folder / "gate.pid").string().size(), 255u);
  network.read_pid_controllers_file_1d((folder / "river.PIDs").string());
  ASSERT_EQ(network.pid_controllers.size(), 3);
  EXPECT_EQ(network.pid_controllers(1).file_name, (folder / "gate.pid").string());
  EXPECT_EQ(network.pid_controllers(1).kind_code, 2);
  EXPECT_EQ(*network.pid_controllers(1).setpoint, 12.5);
  EXPECT_EQ(network.pid_controllers(3).file_name, (folder / "flow.pid").string());
  EXPECT_EQ(network.pid_controllers(3).derivative_gain, 2.0);
}

TEST(NetworkControllers, ReadFromTheControllerFile) {
  TestNetwork network;
  const fs::path folder = network_in(network, "pids");
  write_controllers(folder);
  network.read_pid_controllers_file_1d((folder / "river.PIDs").string() + "  ");
  ASSERT_EQ(network.pid_controllers.size(), 3);
  const PID_CONTROLLER& gate = network.pid_controllers(1);
  EXPECT_EQ(gate.identifier, 4);
  EXPECT_EQ(gate.file_name, (folder / "gate.pid").string());
  EXPECT_EQ(gate.kind_code, 2);
  EXPECT_EQ(*gate.setpoint, 12.5);
  EXPECT_EQ(gate.integral_gain, 0.01);
  EXPECT_TRUE(gate.windowed_integral);
  EXPECT_EQ(gate.window_duration, 600.0);
  EXPECT_EQ(network.pid_controllers(2).identifier, -3);
  EXPECT_EQ(network.pid_controllers(2).derivative_gain, 2.0);
  // Each controller has a clock of its own, at 0; the settings of one file are read anew.
  for (int32_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(network.pid_controllers(i).last_time);
    EXPECT_EQ(*network.pid_controllers(i).last_time, 0.0);
  }
  EXPECT_NE(network.pid_controllers(1).last_time, network.pid_controllers(2).last_time);
  EXPECT_NE(network.pid_controllers(2).setpoint, network.pid_controllers(3).setpoint);

  // A count of 0 leaves the network without controllers.
  test::write_file(folder / "none.PIDs", "0\n");
  network.read_pid_controllers_file_1d((folder / "none.PIDs").string());
  EXPECT_EQ(network.pid_controllers.size(), 0);

  struct Bad {
    std::string text, message;
  };
  const std::string pids = (folder / "bad.PIDs").string();
  for (const Bad& b : {
           Bad{"2\n1 '" + (folder / "gate.pid").string() + "'\n",
               "Error reading the file " + pids + " at record 3, line 3 (controller 2)"},
           Bad{"1\n200 x.pid\n",
               "Error reading the file " + pids + " at record 2, line 2 (controller 1)"},
           Bad{"1\n1 '" + (folder / "absent.pid").string() + "'\n",
               "Error opening the file " + (folder / "absent.pid").string()},
       }) {
    test::write_file(pids, b.text);
    try {
      network.read_pid_controllers_file_1d(pids);
      ADD_FAILURE() << b.text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), b.message);
    }
  }
}

TEST(NetworkControllers, RegulatedBordersTakeACopy) {
  TestNetwork network;
  const fs::path folder = network_in(network, "copies");
  write_controllers(folder);
  network.read_pid_controllers_file_1d((folder / "river.PIDs").string());
  BORDER_FV_1D& up = end_of(network, 1, 1);
  NODE_1D_FV& node = *up.first_node;
  node.unknowns(1).start_value = 10.0;  // bed
  node.unknowns(2).start_value = 6.0;   // area: depth 3 on the width 2
  up.extra_values(1) = 1.25;

  // No controller of that identifier: the border keeps its default and its values.
  up.update_border_controller_1d(7);
  EXPECT_FALSE(up.controller.setpoint);
  EXPECT_EQ(up.extra_values(1), 1.25);

  // Identifier 4 twice: the last (flow.pid, kind 1) wins, and kind 1 leaves the values.
  network.pid_controllers(3).identifier = 4;
  up.update_border_controller_1d(4);
  const PID_CONTROLLER& last = network.pid_controllers(3);
  EXPECT_EQ(up.controller.kind_code, 1);
  EXPECT_EQ(up.controller.setpoint, last.setpoint);
  EXPECT_EQ(up.controller.last_time, last.last_time);
  EXPECT_EQ(up.controller.proportional_gain, 1.5);
  EXPECT_EQ(up.extra_values(1), 1.25);

  // A kind-2 controller starts from the node's water level: depth plus bed.
  network.pid_controllers(3).kind_code = 2;
  network.pid_controllers(3).windowed_integral = true;
  network.pid_controllers(3).window_duration = 30.0;
  up.update_border_controller_1d(4);
  EXPECT_EQ(up.extra_values(1), 13.0);
  EXPECT_EQ(*node.section_values(2), 3.0);
  ASSERT_TRUE(up.controller.window_steps);
  EXPECT_EQ(up.controller.window_steps->increment, 1000);
  EXPECT_EQ(up.controller.window_duration, 30.0);
  EXPECT_EQ(up.controller.previous_error, -9999.0);
  // The border's copy moves the clock its network controller holds.
  up.controller.compute_pid_output(13.0, 5.0);
  EXPECT_EQ(*last.last_time, 5.0);
}

TEST(NetworkControllers, KindEightOfTheConditionFile) {
  TestNetwork network;
  const fs::path folder = network_in(network, "kind8");
  write_controllers(folder);
  network.read_pid_controllers_file_1d((folder / "river.PIDs").string());
  NODE_1D_FV& node = *end_of(network, 2, -1).first_node;
  node.unknowns(1).start_value = 4.0;
  node.unknowns(2).start_value = 1.0;  // depth 0.5
  test::write_file(folder / "river.cl",
                   "3\n1 1 1 8 -3.9\n1 2 -1 8 4.2\n1 1 -1 8 300\n");
  {
    ConsoleCapture capture;
    network.read_boundary_conditions_1d();
  }
  const BORDER_FV_1D& flow = end_of(network, 1, 1);
  EXPECT_EQ(flow.control_code, 8);
  EXPECT_EQ(flow.controller.identifier, -3);  // truncated towards zero
  EXPECT_EQ(flow.controller.setpoint, network.pid_controllers(2).setpoint);
  // The gate regulates the level: it starts from its node's, depth plus bed.
  const BORDER_FV_1D& gate = end_of(network, 2, -1);
  EXPECT_EQ(gate.control_code, 8);
  EXPECT_EQ(gate.controller.identifier, 4);
  EXPECT_EQ(gate.controller.kind_code, 2);
  EXPECT_EQ(gate.extra_values(1), 4.5);
  // An identifier that names no controller: kind 8 with a fresh controller.
  const BORDER_FV_1D& none = end_of(network, 1, -1);
  EXPECT_EQ(none.control_code, 8);
  EXPECT_FALSE(none.controller.setpoint);

  // Written for a follow-up run, the identifiers read back.
  network.output_path = (folder / "again").string();
  network.write_boundary_conditions_file_1d();
  TestNetwork again;
  network_in(again, "kind8");
  again.set_simulation_paths(folder.string() + "/", "again");
  again.read_pid_controllers_file_1d((folder / "river.PIDs").string());
  {
    ConsoleCapture capture;
    again.read_boundary_conditions_1d();
  }
  EXPECT_EQ(again.nb_boundary_conditions, 3);
  EXPECT_EQ(end_of(again, 1, 1).control_code, 8);
  EXPECT_EQ(end_of(again, 1, 1).controller.identifier, -3);
  EXPECT_EQ(end_of(again, 1, 1).controller.setpoint, again.pid_controllers(2).setpoint);
  EXPECT_EQ(end_of(again, 2, -1).controller.identifier, 4);
  EXPECT_EQ(end_of(again, 1, -1).control_code, 8);
}

// A regulated end whose identifier names none of the network's controllers (outside the
// identifiers' range, or with no ".PIDs" at all) keeps a controller at its defaults, which
// regulates nothing: read and kept, with a WARNING naming the file, the condition and the
// identifier. An identifier the network has gives no WARNING.
TEST(NetworkControllers, KindEightNamingNoControllerWarns) {
  for (const bool with_controllers : {true, false}) {
    SCOPED_TRACE(with_controllers ? "with controllers" : "without controllers");
    TestNetwork network;
    const fs::path folder = network_in(network, "kind8_none");
    if (with_controllers) {
      write_controllers(folder);
      network.read_pid_controllers_file_1d((folder / "river.PIDs").string());
    }
    test::write_file(folder / "river.cl", "3\n1 1 1 8 -3.9\n1 1 -1 8 300\n1 2 1 8 7\n");
    ConsoleCapture capture;
    network.read_boundary_conditions_1d();
    const std::string path = (folder / "river.cl").string();
    const auto warned = [&](int condition, const std::string& identifier) {
      return capture.text().find("WARNING: in the file " + path + ", condition " +
                                 std::to_string(condition) + " is regulated by the controller " +
                                 identifier +
                                 ", which the network does not have: the end is not regulated") !=
             std::string::npos;
    };
    EXPECT_EQ(warned(1, "-3"), !with_controllers) << capture.text();
    EXPECT_TRUE(warned(2, "300")) << capture.text();
    EXPECT_TRUE(warned(3, "7")) << capture.text();
    EXPECT_EQ(end_of(network, 1, -1).control_code, 8);
    EXPECT_EQ(end_of(network, 2, 1).control_code, 8);
  }
}

// Controllers that regulate nothing are read as before, and each is named by a WARNING: a
// record past the count, a controller whose identifier a later one takes (the ends copy the
// last), and a controller that no regulated end of ".cl" names.
TEST(NetworkControllers, ControllersThatRegulateNothingAreSaid) {
  TestNetwork network;
  const fs::path folder = network_in(network, "unused");
  write_controllers(folder);
  const std::string gate = "'" + (folder / "gate.pid").string() + "'";
  const std::string flow = "'" + (folder / "flow.pid").string() + "'";
  const std::string pids = (folder / "river.PIDs").string();
  test::write_file(pids, "3\n4 " + gate + "\n4 " + flow + "\n5 " + flow + "\n6 " + flow + "\n");
  test::write_file(folder / "river.cl", "1\n1 1 1 8 4\n");
  ConsoleCapture capture;
  network.read_pid_controllers_file_1d(pids);
  network.read_boundary_conditions_1d();
  const std::string text = capture.text();
  ASSERT_EQ(network.pid_controllers.size(), 3);
  EXPECT_EQ(end_of(network, 1, 1).controller.kind_code, 1);  // flow.pid, the last of identifier 4
  EXPECT_NE(text.find("WARNING: the file " + pids + " holds records beyond its count 3, which are not read (record 5 on)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("WARNING: in the file " + pids + ", controller 1 has the identifier 4 of controller 2, which "
                      "the regulated ends take: controller 1 regulates nothing"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("WARNING: the controller 5 (" + (folder / "flow.pid").string() +
                      ") regulates no reach end: no condition of type 8 in " + (folder / "river.cl").string() +
                      " names it"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("WARNING: the controller 4 "), std::string::npos) << text;
}

}  // namespace
}  // namespace nolt
