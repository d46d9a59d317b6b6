#include "network/output/network_results.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// An open chamber C1 (numbered 1) and a closed chamber C2 (2, 2 bar over its water), a pipe
// (3) and a valve (4) between them; results under "<temp>/out/net_".
struct RESULT_NETWORK {
  NETWORK_BERNOULLI net;
  RESULT_NETWORK() {
    net.reset_network_lists();
    net.step_count = net.used_step_count = 1;
    net.time_step = 10.0;
    net.allocate_network_elements(2, 0, 1, 0, 0, 1, 0);
    for (int32_t k = 1; k <= 2; ++k) {
      CHAMBER& c = net.chamber(k);
      c.chamber_number = k;
      c.initialise_chamber(4, VERTEX{double(k), 0.0, 2.0}, false, 0.0);
      c.build_chamber_volume_relation(k == 1 ? 50.0 : 10.0, 5.0, 0, k == 2);
      c.load_chamber_initial_state(k == 1 ? 3.0 : 2.0,
                                   k == 2 ? std::optional<double>(2e5) : std::nullopt);
      c.unknown_number = k;
    }
    PIPE& p = net.pipes(1);
    p.initialise_pipe(0.3, 200.0, 1e-4, 0.0, 0.0123456, net.fluid, VERTEX{0, 0, 2.0},
                      VERTEX{0, 0, 2.0}, 2);
    p.connect_pipe_to_chambers(net.chamber(1), net.chamber(2));
    p.unknown_number = 3;
    VALVE& v = net.valves(1);
    v.initialise_pipe(0.3, 20.0, 1e-4, 0.0, -0.00456789, net.fluid, VERTEX{0, 0, 2.0},
                      VERTEX{0, 0, 2.0}, 2);
    v.connect_pipe_to_chambers(net.chamber(1), net.chamber(2));
    v.unknown_number = 4;
    fs::create_directories(test::temp_dir() / "out");
    net.output_path = (test::temp_dir() / "out" / "net_").string();
  }
};

std::vector<std::vector<double>> read_columns(const fs::path& file) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::vector<double> row;
    for (double v; s >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// Five significant digits.
bool five_digits(double read, double value) {
  return std::abs(read - value) <= 5e-5 * std::abs(value) + 1e-300;
}

TEST(NetworkResultFiles, LinesHoldTheColumnsInTheirFieldsAndTheScriptsPlotThem) {
  RESULT_NETWORK f;
  NETWORK_BERNOULLI& net = f.net;
  net.current_time = 0.0;
  open_pipe_result_files(net);
  net.current_time = 10.0;
  net.chamber(1).volume(1) = 140.0;
  net.chamber(1).compute_chamber_level(1);
  net.pipes(1).discharge(1) = 0.0234567;
  write_network_step_results(net);
  net.valves(1).carries_air = true;
  write_pipe_gnuplot_scripts(net);

  const fs::path out = test::temp_dir() / "out";
  // Field layout: 13 characters a number, tabs between; the open chamber ends with a tab.
  const std::string first = test::read_file(out / "net_chamber_1.txt");
  const std::string line = first.substr(0, first.find('\n'));
  EXPECT_EQ(line.size(), 5u * 14u);
  EXPECT_EQ(line.substr(0, 13), "  0.00000E+00");
  EXPECT_EQ(line.back(), '\t');
  const auto open = read_columns(out / "net_chamber_1.txt");
  ASSERT_EQ(open.size(), 3u);  // the opening, one step, the last state
  const CHAMBER& c1 = net.chamber(1);
  EXPECT_TRUE(five_digits(open[1][0], 10.0));
  EXPECT_TRUE(five_digits(open[1][1], c1.height(1)));
  EXPECT_TRUE(five_digits(open[1][2], c1.head(1) - 10.326197757390418));
  EXPECT_TRUE(five_digits(open[1][3], c1.level(1)));
  EXPECT_TRUE(five_digits(open[1][4], 140.0));
  EXPECT_TRUE(five_digits(open[1][1], 2.8));
  // The closed chamber: eight numbers, the air pressure head of 2 bar under 1000 kg/m3.
  const auto closed = read_columns(out / "net_chamber_2.txt");
  ASSERT_EQ(closed.size(), 3u);
  ASSERT_EQ(closed[0].size(), 8u);
  const CHAMBER& c2 = net.chamber(2);
  EXPECT_TRUE(five_digits(closed[0][5], c2.get_chamber_air_pressure_head(net.fluid, 1)));
  EXPECT_TRUE(five_digits(closed[0][5], 2e5 / (9.81 * 1000.0)));
  EXPECT_TRUE(five_digits(closed[0][6], c2.air_volume(1)));
  EXPECT_TRUE(five_digits(closed[0][7], c2.air_mass(1)));
  EXPECT_NE(test::read_file(out / "net_chamber_2.txt").substr(8 * 13 + 6, 1), "\t");
  // Links: the water file while water flows, the air file once the valve carries air.
  const auto pipe = read_columns(out / "net_pipe_3.txt");
  const auto pipe_air = read_columns(out / "net_pipe_3_air.txt");
  ASSERT_EQ(pipe.size(), 3u);
  EXPECT_TRUE(five_digits(pipe[0][1], 0.0123456));
  EXPECT_TRUE(five_digits(pipe[1][1], 0.0234567));
  EXPECT_EQ(pipe_air[1][1], 0.0);
  const auto valve = read_columns(out / "net_pipe_4.txt");
  const auto valve_air = read_columns(out / "net_pipe_4_air.txt");
  EXPECT_TRUE(five_digits(valve[1][1], -0.00456789));
  EXPECT_EQ(valve[2][1], 0.0);
  EXPECT_TRUE(five_digits(valve_air[2][1], -0.00456789));

  // Seven scripts, written as their records stand.
  int scripts = 0;
  for (const auto& e : fs::directory_iterator(out)) scripts += e.path().extension() == ".plt";
  EXPECT_EQ(scripts, 7);
  EXPECT_EQ(test::read_file(out / "net_pipe_3_air.plt"),
            "reset\n"
            "set term wxt font \"Arial,10\" size 480,360\n"
            "set style data linespoints\n"
            "plot \"net_pipe_3_air.txt\" using 1:2 title \"pipe 3 air discharge\" with lines\n"
            "pause -1 \"Press a key to continue...\"\n"
            "q\n");
  EXPECT_EQ(test::read_file(out / "net_chamber_2_air.plt"),
            "reset\n"
            "set term wxt font \"Arial,10\" size 480,360\n"
            "set style data linespoints\n"
            "plot \"net_chamber_2.txt\" using 1:6 title \"chamber 2 air pressure\" with lines, \\\n"
            "\"net_chamber_2.txt\" using 1:7 title \"chamber 2 air volume\" with lines, \\\n"
            "\"net_chamber_2.txt\" using 1:8 title \"chamber 2 air mass\" with lines\n"
            "pause -1 \"Press a key to continue...\"\n"
            "q\n");
  EXPECT_NE(
      test::read_file(out / "net_chamber_1.plt")
          .find("\"net_chamber_1.txt\" using 1:2 title \"chamber 1 heigth\" with lines, \\\n"),
      std::string::npos);
}

// A generic name with a quote and a backquote stays a name in the scripts: gnuplot would end
// the text at the quote and run the backquoted part as a shell command.
TEST(NetworkResultFiles, ScriptsQuoteTheDataFileName) {
  RESULT_NETWORK f;
  NETWORK_BERNOULLI& net = f.net;
  const fs::path out = test::temp_dir() / "out";
  net.output_path = (out / "q\"`touch hit`_").string();
  open_pipe_result_files(net);
  write_pipe_gnuplot_scripts(net);
  const std::string script = test::read_file(out / "q\"`touch hit`_pipe_3.plt");
  EXPECT_NE(
      script.find("plot \"q\\\"\\`touch hit\\`_pipe_3.txt\" using 1:2 title \"pipe 3 discharge\""),
      std::string::npos)
      << script;
  const std::string chamber = test::read_file(out / "q\"`touch hit`_chamber_2_air.plt");
  EXPECT_NE(chamber.find("\"q\\\"\\`touch hit\\`_chamber_2.txt\" using 1:8"), std::string::npos)
      << chamber;
}

TEST(NetworkResultFiles, PngScriptsRenderWithGnuplot) {
  if (!program_available("gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
  RESULT_NETWORK f;
  network_script_output_extension() = ".png";
  open_pipe_result_files(f.net);
  f.net.current_time = 5.0;
  write_network_step_results(f.net);
  write_pipe_gnuplot_scripts(f.net);
  network_script_output_extension().clear();
  const fs::path out = test::temp_dir() / "out";
  int rendered = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.path().extension() != ".plt") continue;
    // gnuplot reads its data relative to the folder it is started in; stdin stays empty.
    const fs::path cwd = fs::current_path();
    fs::current_path(out);
    const int status = run_command("timeout", {"60", "gnuplot", e.path().filename().string()});
    fs::current_path(cwd);
    EXPECT_EQ(status, 0) << e.path();
    fs::path png = e.path();
    png.replace_extension(".png");
    const std::string bytes = test::read_file(png);
    ASSERT_GT(bytes.size(), 24u) << png;
    EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // The header's size: 480 x 360.
    const auto be32 = [&](size_t at) {
      return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
             (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    EXPECT_EQ(be32(16), 480u);
    EXPECT_EQ(be32(20), 360u);
    ++rendered;
  }
  EXPECT_EQ(rendered, 7);
}

// A run that stops on its way leaves in its files the lines it has written so far.
TEST(NetworkResultFiles, ARunThatStopsKeepsItsLines) {
  RESULT_NETWORK f;
  f.net.current_time = 0.0;
  EXPECT_THROW(
      {
        const NETWORK_RESULTS_GUARD guard;
        open_pipe_result_files(f.net);
        f.net.current_time = 10.0;
        write_network_step_results(f.net);
        stop("no convergence");
      },
      ProcessStop);
  const fs::path out = test::temp_dir() / "out";
  for (const char* file : {"net_chamber_1.txt", "net_chamber_2.txt", "net_pipe_3.txt",
                           "net_pipe_3_air.txt", "net_pipe_4.txt", "net_pipe_4_air.txt"}) {
    const auto rows = read_columns(out / file);
    ASSERT_EQ(rows.size(), 2u) << file;
    EXPECT_EQ(rows[1][0], 10.0) << file;
  }
  // The next run starts afresh.
  open_pipe_result_files(f.net);
  write_pipe_gnuplot_scripts(f.net);
  EXPECT_EQ(read_columns(out / "net_pipe_3.txt").size(), 2u);
}

// The element operations write what the network's file operations write: the files and
// scripts of a run made element by element equal byte for byte those of the network's run.
TEST(NetworkResultFiles, ElementOperationsWriteTheNetworksFiles) {
  RESULT_NETWORK f;
  const fs::path out = test::temp_dir() / "out";
  const auto run = [&](bool by_element) {
    fs::remove_all(out);
    fs::create_directories(out);
    NETWORK_BERNOULLI& net = f.net;
    if (by_element) {
      for (int32_t k = 1; k <= net.chamber_count; ++k) {
        open_chamber_result_file(net, k, net.output_path);
      }
      open_pipe_result_file(net, net.valves(1), net.output_path, "valve 1");
      open_pipe_result_file(net, net.pipes(1), net.output_path, "pipe 1");
    } else {
      open_pipe_result_files(net);
    }
    net.current_time = 10.0;
    net.chamber(1).volume(1) = 140.0;
    net.chamber(1).compute_chamber_level(1);
    if (by_element) {
      for (int32_t k = 1; k <= net.chamber_count; ++k) write_chamber_result_line(net, k);
      write_pipe_result_line(net, net.valves(1));
      write_pipe_result_line(net, net.pipes(1));
      for (int32_t k = 1; k <= net.chamber_count; ++k) write_chamber_gnuplot_script(net, k);
      write_pipe_gnuplot_script(net, net.valves(1));
      write_pipe_gnuplot_script(net, net.pipes(1));
    } else {
      write_network_step_results(net);
      write_pipe_gnuplot_scripts(net);
    }
    net.current_time = 0.0;
    net.chamber(1).load_chamber_initial_state(3.0);
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(out)) {
      std::ifstream in(e.path(), std::ios::binary);
      files[e.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  };
  const auto network = run(false);
  const auto elements = run(true);
  EXPECT_EQ(network.size(), 13u);
  EXPECT_EQ(elements, network);
}

TEST(NetworkResultFiles, ASecondElementWithTheSameNumberGetsNoFile) {
  RESULT_NETWORK f;
  f.net.valves(1).unknown_number = 3;  // the pipe's number
  std::string console;
  open_pipe_result_files(f.net);
  write_pipe_gnuplot_scripts(f.net);
  const fs::path out = test::temp_dir() / "out";
  // The valve comes first and keeps its file; the pipe writes nothing over it.
  const auto lines = read_columns(out / "net_pipe_3.txt");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(five_digits(lines[0][1], -0.00456789));
}

}  // namespace
}  // namespace nolt
