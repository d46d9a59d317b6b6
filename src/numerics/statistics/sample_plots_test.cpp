#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "numerics/plotting/gnuplot_test_support.hpp"
#include "numerics/statistics/fitted_laws.hpp"
#include "numerics/statistics/sample.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::values;

const std::string& preset = test::window_preset;

// A plot script read back: the command lines, then the points of each inline block.
struct Script {
  std::string commands;
  std::vector<std::vector<double>> x, y;
};

Script read_script(const std::string& name) {
  Script s;
  std::istringstream in(test::read_file(name));
  std::string line;
  bool in_data = false;
  while (std::getline(in, line)) {
    if (!in_data) {
      s.commands += line + "\n";
      const bool command = line.rfind("plot ", 0) == 0 || line.rfind(", ", 0) == 0;
      if (command && !(line.size() >= 2 && line.substr(line.size() - 2) == " \\")) {
        in_data = true;
        s.x.emplace_back();
        s.y.emplace_back();
      }
      continue;
    }
    if (line == "e") {
      s.x.emplace_back();
      s.y.emplace_back();
      continue;
    }
    std::istringstream point(line);
    std::string a, b;
    point >> a >> b;
    s.x.back().push_back(std::strtod(a.c_str(), nullptr));
    s.y.back().push_back(std::strtod(b.c_str(), nullptr));
  }
  // The last "e" opened a block that holds nothing.
  if (!s.x.empty() && s.x.back().empty()) {
    s.x.pop_back();
    s.y.pop_back();
  }
  return s;
}

std::vector<double> grid(double start, double end) {
  std::vector<double> x;
  for (int k = 1; k <= 100; ++k) x.push_back(start + (k - 1) * ((end - start) / 100.0));
  return x;
}

// Values 0 .. 9 with 5 left out: classes of width 1.8 holding 2, 2, 1, 2, 2 of 9 values.
SAMPLE histogram_sample(Array1<double>& x, Array1<uint8_t>& mask) {
  x.allocate(10);
  mask.allocate(10);
  for (int i = 1; i <= 10; ++i) {
    x(i) = i - 1;
    mask(i) = i == 6 ? 0 : 255;
  }
  SAMPLE s;
  s.initsample_1D(x, VectorView<uint8_t>(mask));
  s.build_sample_histogram(5);
  return s;
}

TEST(HistogramPlots, RelativeAndCumulatedFrequencies) {
  test::RecordingGnuplot gnuplot;
  Array1<double> x;
  Array1<uint8_t> mask;
  const SAMPLE s = histogram_sample(x, mask);
  ConsoleCapture cap;
  s.plot_histogram();
  s.plot_cumulative_histogram();
  const std::string head = preset +
                           "set xlabel \"x\"\n"
                           "set ylabel \"nb/nb tot\"\n"
                           "plot \"-\" notitle\n";
  const std::vector<double> bounds{0.0, 1.8, 3.6, 5.4, 7.2};
  const Script relative = read_script("gnuplot_1.plt");
  EXPECT_EQ(relative.commands, head);
  ASSERT_EQ(relative.x.size(), 1u);
  EXPECT_TRUE(test::all_close(relative.x[0], bounds, 1e-14, 1e-15));
  EXPECT_TRUE(test::all_close(
      relative.y[0], std::vector<double>{2.0 / 9, 2.0 / 9, 1.0 / 9, 2.0 / 9, 2.0 / 9}, 0.0, 1e-15));
  // Two plots in a row: a second script name. The last cumulated value is 9 / 9.
  const Script cumulated = read_script("gnuplot_2.plt");
  EXPECT_EQ(cumulated.commands, head);
  ASSERT_EQ(cumulated.x.size(), 1u);
  EXPECT_TRUE(test::all_close(
      cumulated.y[0], std::vector<double>{2.0 / 9, 4.0 / 9, 5.0 / 9, 7.0 / 9, 1.0}, 0.0, 1e-15));
  // The window stays open: no "q" at the end, and the notice on the console.
  EXPECT_EQ(test::read_file("gnuplot_2.plt").substr(test::read_file("gnuplot_2.plt").size() - 2),
            "e\n");
  EXPECT_EQ(cap.text(),
            "\nThis is gnuplot interactive mode!\nType q and press enter to exit\n\n"
            "\nThis is gnuplot interactive mode!\nType q and press enter to exit\n\n");
}

TEST(HistogramPlots, NoHistogramNoScript) {
  test::RecordingGnuplot gnuplot;
  Array1<double> x = values({1.0, 2.0});
  SAMPLE s;
  s.initsample_1D(x);
  s.plot_histogram();
  s.plot_cumulative_histogram();
  EXPECT_FALSE(std::filesystem::exists("gnuplot_1.plt"));
}

// Normal law of mean 2.5 on the binary-exact grid -1.5 + (k - 1) / 16.
NORMAL_LAW_SAMPLE normal_sample(Array1<double>& x) {
  x = values({1.0, 2.0, 3.0, 4.0});
  NORMAL_LAW_SAMPLE s;
  s.initsample_1D(x);
  s.compute_sample_moments();
  s.fit_normal_law();
  return s;
}

TEST(LawPlots, NormalFitWithIntervalAndNoWeights) {
  test::RecordingGnuplot gnuplot;
  Array1<double> x;
  const NORMAL_LAW_SAMPLE s = normal_sample(x);
  const double sigma = std::sqrt(1.25);
  const auto density = [&](double t) {
    return std::exp(-(t - 2.5) * (t - 2.5) / (2 * 1.25)) /
           (sigma * std::sqrt(2 * std::numbers::pi));
  };
  s.plot_normal_fit(-1.5, 4.75, 2.5);
  const Script p = read_script("gnuplot_1.plt");
  // Values without weights draw no data series.
  EXPECT_EQ(p.commands, preset +
                            "set xlabel \"x\"\n"
                            "set ylabel \"pdf\"\n"
                            "plot \"-\" title \"fit\" with lines \\\n"
                            ", \"-\" title \"int. confiance\" with filledcurve\n");
  ASSERT_EQ(p.x.size(), 2u);
  const std::vector<double> gx = grid(-1.5, 4.75);
  std::vector<double> gy;
  for (double t : gx) gy.push_back(density(t));
  EXPECT_TRUE(test::all_close(p.x[0], gx, 1e-15, 0.0));
  EXPECT_TRUE(test::all_close(p.y[0], gy, 1e-15, 1e-14));
  EXPECT_EQ(p.x[0].back(), 4.6875);  // the highest abscissa is not on the grid
  // 2.5 is grid point 65: kept, then (2.5, density) and (2.5, 0).
  std::vector<double> ix(gx.begin(), gx.begin() + 65), iy(gy.begin(), gy.begin() + 65);
  ix.insert(ix.end(), {2.5, 2.5});
  iy.insert(iy.end(), {density(2.5), 0.0});
  EXPECT_TRUE(test::all_close(p.x[1], ix, 1e-15, 0.0));
  EXPECT_TRUE(test::all_close(p.y[1], iy, 1e-15, 1e-14));
}

TEST(LawPlots, IntervalEnds) {
  struct Case {
    double value;
    size_t points;  // of the interval series
  };
  // Below the first grid point: two points; between grid points 2 and 3: 2 + 2; beyond the
  // last grid point: all 100 and the two points at the value.
  const Case cases[] = {{-2.0, 2}, {-1.4, 4}, {4.7, 102}};
  for (const auto& c : cases) {
    test::RecordingGnuplot gnuplot;
    std::filesystem::remove("gnuplot_1.plt");
    Array1<double> x;
    const NORMAL_LAW_SAMPLE s = normal_sample(x);
    s.plot_normal_fit(-1.5, 4.75, c.value);
    const Script p = read_script("gnuplot_1.plt");
    ASSERT_EQ(p.x.size(), 2u);
    ASSERT_EQ(p.x[1].size(), c.points) << c.value;
    EXPECT_EQ(p.x[1][c.points - 2], c.value);
    EXPECT_EQ(p.x[1][c.points - 1], c.value);
    EXPECT_TRUE(test::close(p.y[1][c.points - 2], s.normal_density(c.value), 0.0, 1e-15));
    EXPECT_EQ(p.y[1][c.points - 1], 0.0);
  }
}

TEST(LawPlots, WeightedDataSeries) {
  test::RecordingGnuplot gnuplot;
  Array1<double> x = values({1.0, 2.0, 3.0, 4.0});
  NORMAL_LAW_SAMPLE s;
  s.init_weighted_sample(x, values({0.1, 0.2, 0.3, 0.4}));
  s.compute_sample_moments();
  s.fit_normal_law();
  s.plot_normal_fit(0.0, 5.0);
  const Script p = read_script("gnuplot_1.plt");
  EXPECT_EQ(p.commands, preset +
                            "set xlabel \"x\"\n"
                            "set ylabel \"pdf\"\n"
                            "plot \"-\" title \"fit\" with lines \\\n"
                            ", \"-\" title \"data\" with points pt 7\n");
  ASSERT_EQ(p.x.size(), 2u);
  EXPECT_TRUE(test::all_close(p.x[1], std::vector<double>{1, 2, 3, 4}, 0.0, 0.0));
  EXPECT_TRUE(test::all_close(p.y[1], std::vector<double>{0.1, 0.2, 0.3, 0.4}, 0.0, 1e-16));

  // With a value too: curve, interval, data.
  s.plot_normal_fit(0.0, 5.0, 1.0);
  EXPECT_NE(test::read_file("gnuplot_2.plt")
                .find("plot \"-\" title \"fit\" with lines \\\n"
                      ", \"-\" title \"int. confiance\" with filledcurve \\\n"
                      ", \"-\" title \"data\" with points pt 7\n"),
            std::string::npos);

  // Weights that do not follow the values: refused, nothing written.
  NORMAL_LAW_SAMPLE bad;
  bad.init_weighted_sample(x, values({0.5, 0.5}));
  bad.mu = 2.5;
  bad.sigma = 1.0;
  ConsoleCapture cap;
  bad.plot_normal_fit(0.0, 5.0);
  EXPECT_EQ(cap.text(), " gpf - Fatal error!\r The length of x, and y vectors must be equal.\n");
  EXPECT_FALSE(std::filesystem::exists("gnuplot_3.plt"));
}

TEST(LawPlots, GammaFitStartsAtTheLocation) {
  test::RecordingGnuplot gnuplot;
  // Location -2, shape 3, scale 1 (see the fit of 0, 0, 0, 4).
  Array1<double> x = values({0.0, 0.0, 0.0, 4.0});
  GAMMA_LAW_SAMPLE s;
  s.init_weighted_sample(x, values({0.25, 0.25, 0.25, 0.25}));
  s.compute_sample_moments();
  s.fit_gamma_law();
  s.plot_gamma_fit(-5.0, 6.0);
  const Script p = read_script("gnuplot_1.plt");
  ASSERT_EQ(p.x.size(), 2u);
  const std::vector<double> gx = grid(-2.0, 6.0);
  std::vector<double> gy;
  for (double t : gx) gy.push_back((t + 2) * (t + 2) * std::exp(-(t + 2)) / 2.0);
  EXPECT_TRUE(test::all_close(p.x[0], gx, 1e-14, 0.0));
  EXPECT_TRUE(test::all_close(p.y[0], gy, 1e-14, 1e-12));
  EXPECT_EQ(p.x[0].front(), -2.0);
  EXPECT_TRUE(test::all_close(p.y[1], std::vector<double>{0.25, 0.25, 0.25, 0.25}, 0.0, 0.0));
}

TEST(LawPlots, CumulativeCurves) {
  test::RecordingGnuplot gnuplot;
  GAMMA_LAW_SAMPLE g;
  g.location = 1.0;
  g.shape_minus_one = 0.0;
  g.scale = 2.0;
  g.plot_cumulative_gamma(3.0);
  // Exponential law: from 1 to its 0.999 quantile 1 + 2 ln 1000.
  const Script pg = read_script("gnuplot_1.plt");
  EXPECT_EQ(pg.commands, preset +
                             "set xlabel \"x\"\n"
                             "set ylabel \"p\"\n"
                             "plot \"-\" title \"cumulative gamma\" with lines \\\n"
                             ", \"-\" title \"int. confiance\" with filledcurve\n");
  ASSERT_EQ(pg.x.size(), 2u);
  const std::vector<double> gx = grid(1.0, 1.0 + 2.0 * std::log(1000.0));
  std::vector<double> gy;
  for (double t : gx) gy.push_back(1.0 - std::exp(-(t - 1.0) / 2.0));
  EXPECT_TRUE(test::all_close(pg.x[0], gx, 1e-12, 1e-12));
  EXPECT_TRUE(test::all_close(pg.y[0], gy, 1e-13, 1e-12));
  EXPECT_TRUE(test::close(pg.y[1][pg.y[1].size() - 2], 1.0 - std::exp(-1.0), 0.0, 1e-13));

  NORMAL_LAW_SAMPLE n;
  n.mu = 0.0;
  n.sigma = 1.0;
  n.plot_cumulative_normal();
  // From the 0.001 to the 0.999 quantile of the standard normal law, +-3.090232306167813.
  const Script pn = read_script("gnuplot_2.plt");
  EXPECT_EQ(pn.commands, preset +
                             "set xlabel \"x\"\n"
                             "set ylabel \"p\"\n"
                             "plot \"-\" title \"cumulative normal\" with lines\n");
  ASSERT_EQ(pn.x.size(), 1u);
  EXPECT_TRUE(test::close(pn.x[0].front(), -3.090232306167813, 0.0, 1e-12));
  EXPECT_TRUE(test::close(pn.y[0].front(), 0.001, 0.0, 1e-10));
  EXPECT_TRUE(test::close(pn.x[0][50], 0.0, 1e-12, 0.0));
  EXPECT_TRUE(test::close(pn.y[0][50], 0.5, 0.0, 1e-12));
}

}  // namespace
}  // namespace nolt
