#include "network_studies/client_network/result_exports.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_network/client_network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::istringstream in(test::read_file(file));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string field(const std::string& word) { return word + std::string(255 - word.size(), ' '); }

// Two reservoirs and two junctions over four steps, three pipes.
void make_results(NETWORK_BERNOULLI& n) {
  test::build_client_network(n, {{"R1", "R2"}, {"J1", "J2"}, {"A", "B", "C"}, 0, 0, 4});
  const std::vector<double> q1{0.1, -0.1, 0.1, -0.1}, q2{0.2, 0.4, 0.0, -0.6}, q3{1, 2, 3, 4};
  const std::vector<std::vector<double>> q{q1, q2, q3};
  for (int32_t i = 1; i <= 3; ++i) {
    n.pipes(i).area = 0.5 * i;
    n.pipes(i).length = 10.0 * i;
    for (int32_t k = 1; k <= 4; ++k) n.pipes(i).discharge(k) = q[i - 1][k - 1];
  }
  for (int32_t c = 1; c <= 4; ++c) {
    n.chamber(c).position.z = 2.0 * c;
    for (int32_t k = 1; k <= 4; ++k) {
      n.chamber(c).volume(k) = 100.0 * c + k;
      n.chamber(c).head(k) = 50.0 + c + 0.25 * k;
    }
  }
}

double mean_of(const std::vector<double>& v) {
  double s = 0.0;
  for (const double x : v) s += x;
  return s / static_cast<double>(v.size());
}

TEST(ClientResultExports, MeansFilesHoldTheTimeMeansOfEveryElement) {
  NETWORK_BERNOULLI n;
  make_results(n);
  const auto dir = test::temp_dir();
  export_network_mean_results(n, (dir / "pipes.txt").string() + "  ", (dir / "nodes.txt").string());
  const std::vector<std::string> pipes = lines_of(dir / "pipes.txt");
  ASSERT_EQ(pipes.size(), 5u);
  EXPECT_EQ(pipes[0], field("Pipes"));
  EXPECT_EQ(pipes[1], "3");
  const std::vector<std::vector<double>> abs_q{{0.1, 0.1, 0.1, 0.1}, {0.2, 0.4, 0.0, 0.6}, {1, 2, 3, 4}};
  for (int32_t i = 1; i <= 3; ++i) {
    const std::string& l = pipes[1 + i];
    const size_t comma = l.find(',');
    ASSERT_NE(comma, std::string::npos) << l;
    EXPECT_EQ(l.find(' '), std::string::npos) << l;
    const double q = mean_of(abs_q[i - 1]);
    EXPECT_TRUE(test::close(text_to_double(l.substr(0, comma)), q, 0.0, 1e-14)) << l;
    EXPECT_TRUE(test::close(text_to_double(l.substr(comma + 1)), q / (0.5 * i), 0.0, 1e-14)) << l;
  }
  const std::vector<std::string> nodes = lines_of(dir / "nodes.txt");
  ASSERT_EQ(nodes.size(), 8u);
  EXPECT_EQ(nodes[0], field("Reservoirs"));
  EXPECT_EQ(nodes[1], "2");
  EXPECT_TRUE(test::close(text_to_double(nodes[2]), 102.5, 0.0, 1e-14));
  EXPECT_TRUE(test::close(text_to_double(nodes[3]), 202.5, 0.0, 1e-14));
  EXPECT_EQ(nodes[4], field("Junctions"));
  EXPECT_EQ(nodes[5], "2");
  for (int32_t c = 3; c <= 4; ++c) {
    // H - z - air pressure head, the air head as the chamber gives it at each step.
    double expected = 0.0;
    for (int32_t k = 1; k <= 4; ++k) {
      expected += n.chamber(c).head(k) - 2.0 * c -
                  n.chamber(c).get_chamber_air_pressure_head(n.fluid, k);
    }
    EXPECT_TRUE(test::close(text_to_double(nodes[3 + c]), expected / 4.0, 1e-12, 1e-14));
  }
}

TEST(ClientResultExports, NetworkWithoutStepsOrJunctionsWritesZerosAndEmptySeries) {
  NETWORK_BERNOULLI n;
  test::build_client_network(n, {{"R1", "R2"}, {}, {"A"}, 0, 0, 1});
  n.used_step_count = 0;
  n.pipes(1).area = 1.0;
  const auto dir = test::temp_dir();
  export_network_mean_results(n, (dir / "p.txt").string(), (dir / "n.txt").string());
  const std::string zero = std::string(trim_blanks(double_to_text(0.0)));
  EXPECT_EQ(lines_of(dir / "p.txt"), (std::vector<std::string>{field("Pipes"), "1", zero + "," + zero}));
  EXPECT_EQ(lines_of(dir / "n.txt"),
            (std::vector<std::string>{field("Reservoirs"), "2", zero, zero, field("Junctions"), "0"}));
  export_network_time_series(n, (dir / "v.txt").string(), (dir / "h.txt").string());
  EXPECT_EQ(lines_of(dir / "v.txt").size(), 2u);
  EXPECT_EQ(lines_of(dir / "h.txt"), (std::vector<std::string>{"2"}));
}

TEST(ClientResultExports, SeriesFollowThePipeOrderOfTheNetworkWhateverTheSelectionOrder) {
  NETWORK_BERNOULLI n;
  make_results(n);
  const auto dir = test::temp_dir();
  struct ROW {
    std::string selection;  // empty: no selection file
    std::vector<int32_t> pipes;
    std::string console;
  };
  const std::vector<ROW> rows{
      {"", {1, 2, 3}, ""},
      {"2\nC\nA\n", {1, 3}, ""},
      {"2\nB\nnone\n", {2}, ""},
      {"4\nC   \n", {3}, " WARNING: the pipe selection file " + (dir / "sel.txt").string() +
                               " announces 4 names and holds 1\n"},
      {"", {}, ""},  // an empty file selects nothing
  };
  {
    // A count that is not a number stops; the file is closed all the same.
    test::write_file(dir / "bad.txt", "many\nA\n");
    ConsoleCapture console;
    EXPECT_THROW(read_pipe_selection_file((dir / "bad.txt").string()), ProcessStop);
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    const ROW& row = rows[r];
    const bool with_file = r > 0;
    if (with_file) test::write_file(dir / "sel.txt", row.selection);
    ConsoleCapture console;
    if (with_file) {
      export_network_time_series(n, (dir / "v.txt").string(), (dir / "h.txt").string(),
                                 (dir / "sel.txt").string(), (dir / "names.txt").string());
    } else {
      export_network_time_series(n, (dir / "v.txt").string(), (dir / "h.txt").string());
    }
    EXPECT_EQ(console.text(), row.console);
    const std::vector<std::string> v = lines_of(dir / "v.txt");
    ASSERT_EQ(v.size(), 2 + 4 * row.pipes.size()) << r;
    EXPECT_EQ(v[0], "3");
    EXPECT_TRUE(test::close(text_to_double(v[1]), 0.5 * 10 + 1.0 * 20 + 1.5 * 30, 0.0, 1e-14));
    size_t at = 2;
    for (int32_t k = 1; k <= 4; ++k) {
      for (const int32_t i : row.pipes) {
        EXPECT_TRUE(test::close(text_to_double(v[at++]), n.pipes(i).discharge(k) / n.pipes(i).area,
                                0.0, 1e-14));
      }
    }
    if (with_file) {
      EXPECT_EQ(lines_of(dir / "names.txt"),
                (std::vector<std::string>{"3", field("A"), field("B"), field("C")}));
    }
  }
  const std::vector<std::string> h = lines_of(dir / "h.txt");
  ASSERT_EQ(h.size(), 1u + 16u);
  EXPECT_EQ(h[0], "4");
  for (int32_t k = 1; k <= 4; ++k) {
    for (int32_t c = 1; c <= 4; ++c) {
      EXPECT_EQ(text_to_double(h[static_cast<size_t>(4 * (k - 1) + c)]), 50.0 + c + 0.25 * k);
    }
  }
}

}  // namespace
}  // namespace nolt
