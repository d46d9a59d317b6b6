// The result files of an imported network run over several periods: every line holds the
// values of its own period.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "network/chambers/chamber.hpp"
#include "network/import/network_fixture.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/run/network_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<double>> read_rows(const fs::path& file) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    rows.emplace_back();
    for (double v; s >> v;) rows.back().push_back(v);
  }
  return rows;
}

// A value as the files write it: 13 characters, five significant digits.
double as_written(double v) { return std::stod(format_exponent(v, 13, 5)); }

// Two reservoirs over 24 hourly periods, a line at every period: line s of a chamber's file
// and of a pipe's file holds period s of the network's series (line 0 the opening, the last
// line the end state).
TEST(NetworkResultFiles, EveryPeriodWritesItsOwnValues) {
  install_network_run_operations();
  std::string dir = test::copy_network_fixture("two_reservoirs");
  NETWORK_BERNOULLI net;
  {
    ConsoleCapture capture;
    import_pipe_network(net, dir);
    net.write_results = true;
    net.result_interval = 0.0;
    net.output_path = (test::temp_dir() / "run_").string();
    run_network_simulation(net);
  }
  const int32_t periods = net.used_step_count;
  ASSERT_EQ(periods, 24);
  const CHAMBER* chamber = nullptr;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    if (net.chamber(k).unknown_number == 1) chamber = &net.chamber(k);
  }
  ASSERT_NE(chamber, nullptr);
  const PIPE& pipe = net.pipes(1);
  // The series moves: a file repeating one period would not match it.
  ASSERT_NE(as_written(chamber->level(1)), as_written(chamber->level(periods)));

  const auto chambers = read_rows(test::temp_dir() / "run_chamber_1.txt");
  const auto pipes =
      read_rows(test::temp_dir() / ("run_pipe_" + std::to_string(pipe.unknown_number) + ".txt"));
  ASSERT_EQ(chambers.size(), size_t(periods) + 2);
  ASSERT_EQ(pipes.size(), size_t(periods) + 2);
  for (int32_t s = 1; s <= periods; ++s) {
    const std::vector<double>& c = chambers[size_t(s)];
    ASSERT_EQ(c.size(), 5u) << s;
    EXPECT_TRUE(test::close(c[0], 3600.0 * s, 1e-12, 1e-12)) << s;
    const double expected[] = {chamber->height(s), chamber->head(s) - network_atmospheric_head,
                               chamber->level(s), chamber->volume(s)};
    for (size_t j = 0; j < 4; ++j) {
      EXPECT_TRUE(test::close(c[j + 1], as_written(expected[j]), 1e-12, 1e-12)) << s << " " << j;
    }
    const std::vector<double>& p = pipes[size_t(s)];
    ASSERT_EQ(p.size(), 2u) << s;
    EXPECT_TRUE(test::close(p[1], as_written(pipe.discharge(s)), 1e-12, 1e-12)) << s;
  }
  // The end state is the last period's.
  EXPECT_TRUE(test::close(chambers.back()[3], as_written(chamber->level(periods)), 1e-12, 1e-12));
  EXPECT_TRUE(test::close(pipes.back()[1], as_written(pipe.discharge(periods)), 1e-12, 1e-12));
}

}  // namespace
}  // namespace nolt
