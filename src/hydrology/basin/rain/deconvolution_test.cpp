#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"
#include "numerics/plotting/gnuplot.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::all_close;
using test::close;

constexpr int32_t dt = 600;
using Values = std::vector<double>;

// A unit hydrograph of the given (normalised) ordinates and area.
std::unique_ptr<UNIT_HYDROGRAPH> make_uh(const Values& ordinates, double area) {
  auto uh = std::make_unique<UNIT_HYDROGRAPH>();
  uh->uh_type = 4;
  uh->time_step = dt;
  uh->area = area;
  Array1<double> v(static_cast<int64_t>(ordinates.size()));
  for (size_t k = 0; k < ordinates.size(); ++k) v(static_cast<int64_t>(k + 1)) = ordinates[k];
  if (!ordinates.empty()) uh->normalise_unit_hydrograph(v);
  return uh;
}

// Q(m) = S / 3.6 sum UH(m - v + 1) P(v): the discharges of a rain through a unit hydrograph.
Values convolve(const Values& uh, double area, const Values& rain) {
  Values q(rain.size(), 0.0);
  for (size_t m = 0; m < rain.size(); ++m) {
    for (size_t k = 0; k < uh.size() && k <= m; ++k) q[m] += area / 3.6 * uh[k] * rain[m - k];
  }
  return q;
}

double total_variation(const Array1<double>& x) {
  double tv = 0.0;
  for (int32_t k = 2; k <= x.size(); ++k) tv += std::fabs(x(k) - x(k - 1));
  return tv;
}

Values rain_of(int32_t n) {
  Values p(static_cast<size_t>(n));
  for (int32_t v = 1; v <= n; ++v) {
    p[static_cast<size_t>(v - 1)] = 2.0 + 1.5 * std::sin(v / 3.0) + (v > 10 && v < 16 ? 3.0 : 0.0);
  }
  return p;
}

// A sub-basin on a basin of three cells (2..4, 2), one first-kind station on each of the
// first `stations` of them; the window of n steps of 600 s ends at 2026-05-17 12:00.
struct RainBasin {
  DRAINAGE_BASIN basin;
  SUB_BASIN sub;
  int32_t n;

  RainBasin(int32_t stations, int32_t steps) : n(steps) {
    test::make_basin(basin, 5, 3, 100.0, [](int32_t i, int32_t j) { return test::inner_cells(i, j, 5, 3); });
    sub.basin = &basin;
    sub.time_step = dt;
    sub.nb_steps = n;
    sub.current_date.set_date_from_text("17/05/2026", "12:00");
    sub.window_end = sub.current_date;
    STATIONS& first = sub.stations_by_kind[0];
    first.station_count = stations;
    first.stations = Array1<LIST_OF_STATIONS>(stations);
    first.hourly = std::make_unique<HOURLY_VALUES[]>(static_cast<size_t>(stations));
    sub.measured_series = Array1<DISCRETE_VARIABLE>(stations);
    sub.n_stations_kind_1 = stations;
    for (int32_t s = 1; s <= stations; ++s) {
      first.stations(s).station = new STATION();
      first.stations(s).station->name = "s" + std::to_string(s);
      first.stations(s).tag = node(s).number;
      node(s).station_index()[0] = s;
      node(s).has_station()[0] = true;
    }
    sub.reconstructed_rain.count = n;
    sub.reconstructed_rain.values = Array1<double>(n);
    sub.reconstructed_rain.values.fill(0.0);
  }
  NODE_2D_FD_BASIN& node(int32_t k) { return *test::node_at(basin, k + 1, 2); }
  // The station's whole and local unit hydrographs.
  void station_uh(int32_t s, const Values& ordinates, double area) {
    node(s).extras().upstream_unit_hydrograph_1 = make_uh(ordinates, area);
    node(s).extras().upstream_unit_hydrograph_2 = make_uh(ordinates, area);
  }
  // Station s measured q over the window (q(m) at step m); missing steps hold -99999.
  void measured(int32_t s, const Values& q) {
    DISCRETE_VARIABLE& d = sub.measured_series(s);
    d.time_step = dt;
    d.count = static_cast<int32_t>(q.size());
    d.start = sub.window_end;
    d.start.add_steps_to_date(-(d.count - 1), dt);
    d.values = Array1<double>(d.count);
    for (int32_t m = 1; m <= d.count; ++m) d.values(m) = q[static_cast<size_t>(m - 1)];
  }
  Values rain() const {
    return Values(sub.reconstructed_rain.values.begin(), sub.reconstructed_rain.values.end());
  }
};

// ---- the rows ----------------------------------------------------------------------------------

TEST(RainDeconvolution, RowsOfOneStationFromTheLatestStepUp) {
  RainBasin r(2, 7);
  r.station_uh(1, {0.5, 0.3, 0.2}, 3.6);
  r.measured(1, {11, 12, 13, 14, 15, 16, 17});
  Array2<double> a(7, 7);
  a.fill(0.0);
  Array1<double> b(7);
  b.fill(0.0);
  int32_t row = 7;
  r.sub.fill_station_deconvolution_rows(1, a, b, row);
  EXPECT_EQ(row, 0);
  const auto row_of = [&](int32_t i) {
    Values v;
    for (int32_t c = 1; c <= a.size(2); ++c) v.push_back(a(i, c));
    return v;
  };
  EXPECT_TRUE(all_close(row_of(7), Values{0, 0, 0, 0, 0.2, 0.3, 0.5}, 1e-15, 1e-12));
  EXPECT_TRUE(all_close(row_of(1), Values{0.5, 0, 0, 0, 0, 0, 0}, 1e-15, 1e-12));
  EXPECT_TRUE(all_close(b, Values{11, 12, 13, 14, 15, 16, 17}, 0, 0));

  // Step 5 missing, from row 6: steps 7 and 6 in rows 6 and 5, step 4 in row 4, step 1 in row 1.
  r.measured(1, {11, 12, 13, 14, -99999, 16, 17});
  a.fill(0.0);
  b.fill(0.0);
  row = 6;
  r.sub.fill_station_deconvolution_rows(1, a, b, row);
  EXPECT_EQ(row, 0);
  EXPECT_TRUE(all_close(row_of(6), Values{0, 0, 0, 0, 0.2, 0.3, 0.5}, 1e-15, 1e-12));
  EXPECT_TRUE(all_close(row_of(5), Values{0, 0, 0, 0.2, 0.3, 0.5, 0}, 1e-15, 1e-12));
  EXPECT_TRUE(all_close(row_of(4), Values{0, 0.2, 0.3, 0.5, 0, 0, 0}, 1e-15, 1e-12));
  EXPECT_TRUE(all_close(row_of(1), Values{0.5, 0, 0, 0, 0, 0, 0}, 1e-15, 1e-12));
  EXPECT_TRUE(all_close(b, Values{11, 12, 13, 14, 16, 17, 0}, 0, 0));

  // The joint system: 7 and 5 present values from row 12; station 1 takes rows 12 to 6.
  r.measured(1, {11, 12, 13, 14, 15, 16, 17});
  r.station_uh(2, {0.6, 0.4}, 7.2);
  r.measured(2, {21, -99999, 23, 24, -99999, 26, 27});
  ASSERT_EQ(r.sub.count_present_values_of_variable(2), 5);
  Array2<double> joint(12, 7);
  joint.fill(0.0);
  Array1<double> y(12);
  y.fill(0.0);
  row = 12;
  r.sub.fill_station_deconvolution_rows(1, joint, y, row);
  EXPECT_EQ(row, 5);
  r.sub.fill_station_deconvolution_rows(2, joint, y, row);
  EXPECT_EQ(row, 0);
  EXPECT_TRUE(all_close(y, Values{21, 23, 24, 26, 27, 11, 12, 13, 14, 15, 16, 17}, 0, 0));
  EXPECT_DOUBLE_EQ(joint(5, 7), 2.0 * 0.6);
  EXPECT_DOUBLE_EQ(joint(5, 6), 2.0 * 0.4);
  EXPECT_DOUBLE_EQ(joint(2, 3), 2.0 * 0.6);
  EXPECT_DOUBLE_EQ(joint(1, 1), 2.0 * 0.6);
  EXPECT_DOUBLE_EQ(joint(6, 1), 0.5);
}

TEST(RainDeconvolution, SingleStationSystemSwitchesToTheTotalUnitHydrograph) {
  RainBasin r(2, 7);
  // Station 2 lies upstream of station 1, two steps further from the outlet.
  r.node(1).codes()(2) = 3;
  r.node(2).codes()(2) = 5;
  r.sub.station_dependencies.init_dependency_array(2);
  r.sub.station_dependencies.set_dependency(1, 2, 1);
  r.sub.station_dependencies.set_dependency(2, 1, 2);
  r.node(1).extras().upstream_unit_hydrograph_2 = make_uh({0.5, 0.3, 0.2}, 3.6);
  r.node(1).extras().upstream_unit_hydrograph_1 = make_uh({0.25, 0.25, 0.25, 0.25}, 7.2);
  r.measured(1, {11, 12, 13, 14, 15, 16, 17});
  // Station 2 over the window alone, missing at step 4: the lagged dates of steps 1, 2 (before
  // the window) and 6 find no value.
  r.measured(2, {1, 2, 3, -99999, 5, 6, 7});
  Array2<double> a;
  Array1<double> b;
  int32_t rows = 0;
  r.sub.build_station_deconvolution_system(1, a, b, rows);
  ASSERT_EQ(rows, 7);
  ASSERT_EQ(a.size(1), 7);
  ASSERT_EQ(a.size(2), 7);
  for (int32_t m = 1; m <= 7; ++m) {
    SCOPED_TRACE(m);
    const bool total = m <= 2 || m == 6;
    EXPECT_EQ(b(m), total ? 10.0 + m : 10.0 + m - (m - 2));
    EXPECT_DOUBLE_EQ(a(m, m), total ? 0.5 : 0.5);
    if (m >= 4) {
      EXPECT_DOUBLE_EQ(a(m, m - 3), total ? 0.5 : 0.0);
    }
    if (m >= 3) {
      EXPECT_DOUBLE_EQ(a(m, m - 2), total ? 0.5 : 0.2);
    }
  }
  // Without upstream station: the local unit hydrograph and the raw discharge.
  r.sub.station_dependencies.init_dependency_array(2);
  r.sub.build_station_deconvolution_system(1, a, b, rows);
  EXPECT_TRUE(all_close(b, Values{11, 12, 13, 14, 15, 16, 17}, 0, 0));
  EXPECT_DOUBLE_EQ(a(7, 5), 0.2);
}

// A unit hydrograph longer than the window gives the row of step m its first m ordinates; one
// without ordinates leaves the matrix part 0 and the discharges on the right; in both forms.
TEST(RainDeconvolution, RowsOfUnitHydrographsLongerThanTheWindowOrWithoutOrdinates) {
  const Values q{11, 12, 13, 14};
  struct Case {
    const char* name;
    Values uh;
  };
  for (const Case& c : {Case{"longer", {0.4, 0.3, 0.1, 0.1, 0.05, 0.05}}, Case{"empty", {}}}) {
    SCOPED_TRACE(c.name);
    RainBasin r(1, 4);
    r.station_uh(1, c.uh, 3.6);
    r.measured(1, q);
    Array2<double> joint(4, 4);
    joint.fill(0.0);
    Array1<double> y(4);
    y.fill(0.0);
    int32_t row = 4;
    r.sub.fill_station_deconvolution_rows(1, joint, y, row);
    EXPECT_EQ(row, 0);
    Array2<double> single;
    Array1<double> b;
    int32_t rows = 0;
    r.sub.build_station_deconvolution_system(1, single, b, rows);
    ASSERT_EQ(rows, 4);
    EXPECT_TRUE(all_close(y, q, 0, 0));
    EXPECT_TRUE(all_close(b, q, 0, 0));
    for (int32_t m = 1; m <= 4; ++m) {
      for (int32_t v = 1; v <= 4; ++v) {
        SCOPED_TRACE(std::to_string(m) + ", " + std::to_string(v));
        const double expected = !c.uh.empty() && v <= m ? c.uh[static_cast<size_t>(m - v)] : 0.0;
        EXPECT_NEAR(joint(m, v), expected, 1e-15);
        EXPECT_NEAR(single(m, v), expected, 1e-15);
      }
    }
  }
}

// ---- the solutions -------------------------------------------------------------------------------

// Independent of the solvers: Gaussian elimination with partial pivoting.
Values gauss(std::vector<Values> a, Values b) {
  const size_t n = b.size();
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    }
    std::swap(a[c], a[p]);
    std::swap(b[c], b[p]);
    for (size_t r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      for (size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  Values x(n);
  for (size_t c = n; c-- > 0;) {
    double s = b[c];
    for (size_t k = c + 1; k < n; ++k) s -= a[c][k] * x[k];
    x[c] = s / a[c][c];
  }
  return x;
}

// One station whose net unit hydrograph is (0.5, 0.3, 0.2) over 7.2 km2, a 31-step rain.
struct RoundTrip : RainBasin {
  Values uh{0.5, 0.3, 0.2};
  Values p = rain_of(31);
  Values q;
  RoundTrip() : RainBasin(1, 31) {
    station_uh(1, uh, 7.2);
    q = convolve(uh, 7.2, p);
    measured(1, q);
  }
  Values solve(int32_t type, double alpha) {
    sub.regularisation_type = type;
    sub.regularisation_coefficient = alpha;
    sub.reconstruct_rain_by_deconvolution(1);
    return rain();
  }
};

TEST(RainDeconvolution, RoundTripWithoutAndWithSmallSmoothing) {
  RoundTrip t;
  ConsoleCapture console;
  EXPECT_TRUE(all_close(t.solve(0, 0.0), t.p, 1e-8, 0));
  EXPECT_TRUE(all_close(t.solve(1, 1e-8), t.p, 1e-5, 0));
  // The fit for all of a single complete station is the same system.
  t.sub.regularisation_type = 0;
  t.sub.reconstruct_rain_by_deconvolution_fit_all();
  EXPECT_TRUE(all_close(t.rain(), t.p, 1e-8, 0));
  EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << console.text();
}

TEST(RainDeconvolution, CoefficientSweepChoosesBySlope) {
  RoundTrip t;
  // The sweep's trials computed here: (HtH + lambda DtD) x = Ht y.
  const size_t n = 31;
  std::vector<Values> h(n, Values(n, 0.0));
  for (size_t m = 0; m < n; ++m) {
    for (size_t k = 0; k < 3 && k <= m; ++k) h[m][m - k] = 7.2 / 3.6 * t.uh[k];
  }
  std::vector<Values> trials;
  Values q(11, 0.0);
  for (int32_t i = 1; i <= 10; ++i) {
    const double lambda = std::pow(10.0, i - 7);
    std::vector<Values> a(n, Values(n, 0.0));
    Values b(n, 0.0);
    for (size_t r = 0; r < n; ++r) {
      for (size_t c = 0; c < n; ++c) {
        for (size_t k = 0; k < n; ++k) a[r][c] += h[k][r] * h[k][c];
      }
      for (size_t k = 0; k < n; ++k) b[r] += h[k][r] * t.q[k];
      a[r][r] += lambda * (r == 0 || r == n - 1 ? 1.0 : 2.0);
      if (r + 1 < n) a[r][r + 1] -= lambda;
      if (r > 0) a[r][r - 1] -= lambda;
    }
    trials.push_back(gauss(a, b));
    double e2 = 0.0;
    for (size_t m = 0; m < n; ++m) {
      double fit = 0.0;
      for (size_t c = 0; c < n; ++c) fit += h[m][c] * trials.back()[c];
      e2 += (t.q[m] - fit) * (t.q[m] - fit);
    }
    q[static_cast<size_t>(i)] = 1.0 / std::sqrt(e2);
  }
  size_t chosen = 10;
  for (int32_t j = 2; j <= 9; ++j) {
    const double slope = (q[static_cast<size_t>(j)] - q[static_cast<size_t>(j - 1)]) /
                         (std::pow(10.0, j - 7) - std::pow(10.0, j - 8));
    if (std::fabs(slope) < 0.001) {
      chosen = static_cast<size_t>(j);
      break;
    }
  }
  ConsoleCapture console;
  EXPECT_TRUE(all_close(t.solve(3, 0.0), trials[chosen - 1], 1e-7, 1e-6)) << "trial " << chosen;
}

// The station measures the discharges with alternating errors of 2 %; returns them.
Values measure_with_alternating_noise(RoundTrip& t) {
  Values noisy = t.q;
  for (size_t m = 0; m < noisy.size(); ++m) noisy[m] *= m % 2 == 0 ? 1.02 : 0.98;
  t.measured(1, noisy);
  return noisy;
}

TEST(RainDeconvolution, TotalVariationLowersTheVariationOfNoisyDischarges) {
  RoundTrip t;
  measure_with_alternating_noise(t);
  ConsoleCapture console;
  Array1<double> plain;
  t.solve(0, 0.0);
  plain = t.sub.reconstructed_rain.values;
  t.solve(2, 0.5);
  const double tv2 = total_variation(t.sub.reconstructed_rain.values);
  console.clear();
  t.solve(4, 0.5);
  const double tv4 = total_variation(t.sub.reconstructed_rain.values);
  // The rain's own variation is about half that of the plain solution.
  EXPECT_LT(tv2, 0.7 * total_variation(plain)) << total_variation(plain);
  EXPECT_LT(tv4, 0.7 * total_variation(plain)) << total_variation(plain);
  // Type 4: one header per coefficient, 10^-6 to 10^3, each followed by its last change.
  const std::string text = console.text();
  size_t headers = 0;
  for (size_t at = text.find(" optimisation pour lambda "); at != std::string::npos;
       at = text.find(" optimisation pour lambda ", at + 1)) {
    ++headers;
  }
  EXPECT_EQ(headers, 10u);
  EXPECT_NE(text.find(" optimisation pour lambda " + format_integer(-6, 12) + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(" optimisation pour lambda " + format_integer(3, 12) + "\n"), std::string::npos);
  // NoltHydrology writes them only when the sub-basin is verbose.
  LibraryVariant before = library_variant();
  set_library_variant(LibraryVariant::nolt_hydrology);
  console.clear();
  t.solve(4, 0.5);
  EXPECT_EQ(console.text(), "");
  set_library_variant(before);
}

// The reweighted total variation computed here on full matrices: x0 from (HtH + a D2tD2) x =
// Ht y, then (HtH + l D1t W D1) x = Ht y with w_i = 1 / |x(i+1) - x(i) + 1e-8|, until the change
// is at most 0.001 (type 2, l = a), or for at most 50 changes above 1e-5 from x0 with l = 1000
// (type 4, the last of its sweep).
Values reweighted_total_variation(const RoundTrip& t, const Values& y, double alpha, bool sweep) {
  const size_t n = y.size();
  std::vector<Values> h(n, Values(n, 0.0));
  for (size_t m = 0; m < n; ++m) {
    for (size_t k = 0; k < 3 && k <= m; ++k) h[m][m - k] = 7.2 / 3.6 * t.uh[k];
  }
  std::vector<Values> normal(n, Values(n, 0.0));
  Values b(n, 0.0);
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = 0; c < n; ++c) {
      for (size_t k = 0; k < n; ++k) normal[r][c] += h[k][r] * h[k][c];
    }
    for (size_t k = 0; k < n; ++k) b[r] += h[k][r] * y[k];
  }
  std::vector<Values> a = normal;
  for (size_t i = 0; i + 2 < n; ++i) {  // rows (1, -2, 1) of the second differences
    const double d[3] = {1.0, -2.0, 1.0};
    for (size_t p = 0; p < 3; ++p) {
      for (size_t q = 0; q < 3; ++q) a[i + p][i + q] += alpha * d[p] * d[q];
    }
  }
  Values x = gauss(a, b);
  const double lambda = sweep ? 1000.0 : alpha;
  double change = 1.0;
  for (int32_t iteration = 0; sweep ? change > 1e-5 && iteration < 50 : true; ++iteration) {
    a = normal;
    for (size_t i = 0; i + 1 < n; ++i) {
      const double w = lambda / std::fabs(x[i + 1] - x[i] + 1e-8);
      a[i][i] += w;
      a[i + 1][i + 1] += w;
      a[i][i + 1] -= w;
      a[i + 1][i] -= w;
    }
    const Values next = gauss(a, b);
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) s += (x[i] - next[i]) * (x[i] - next[i]);
    change = std::sqrt(s);
    x = next;
    if (!sweep && !(change > 0.001)) break;
  }
  return x;
}

TEST(RainDeconvolution, TotalVariationFollowsItsReweightingStepByStep) {
  RoundTrip t;
  const Values noisy = measure_with_alternating_noise(t);
  ConsoleCapture console;
  for (const bool sweep : {false, true}) {
    const Values x = t.solve(sweep ? 4 : 2, 0.5);
    EXPECT_TRUE(all_close(x, reweighted_total_variation(t, noisy, 0.5, sweep), 1e-6, 1e-5))
        << "type " << (sweep ? 4 : 2);
  }
}

TEST(RainDeconvolution, TotalVariationOnTheBlockOfPresentSteps) {
  RoundTrip t;
  // The last step missing: the block of the 30 first steps; no rain at step 31.
  Values q = t.q;
  q.back() = -99999;
  t.measured(1, q);
  ConsoleCapture console;
  const Values x = t.solve(2, 1e-12);
  EXPECT_EQ(x.back(), 0.0);
  EXPECT_TRUE(all_close(Values(x.begin(), x.end() - 1), Values(t.p.begin(), t.p.end() - 1), 1e-3, 0));
}

TEST(RainDeconvolution, TwoStationsOfOneRainFitForAll) {
  RainBasin r(2, 31);
  const Values p = rain_of(31);
  r.station_uh(1, {0.5, 0.3, 0.2}, 7.2);
  r.station_uh(2, {0.6, 0.4}, 3.6);
  r.measured(1, convolve({0.5, 0.3, 0.2}, 7.2, p));
  r.measured(2, convolve({0.6, 0.4}, 3.6, p));
  ConsoleCapture console;
  for (const auto& [type, alpha, tolerance] :
       std::vector<std::tuple<int32_t, double, double>>{{0, 0.0, 1e-8}, {1, 1e-8, 1e-5}}) {
    r.sub.regularisation_type = type;
    r.sub.regularisation_coefficient = alpha;
    r.sub.reconstruct_rain_by_deconvolution_fit_all();
    EXPECT_TRUE(all_close(r.rain(), p, tolerance, 0)) << "type " << type;
  }
}

// The joint rows stack the last station on top: type 0 solves the first n rows, those of the
// second of two complete stations, which alone fix the rain. A station missing at every step
// gives no row and leaves every type's rain as it was, to the bit.
TEST(RainDeconvolution, FitForAllSolvesTheLastStationsRowsAndSkipsEmptyStations) {
  const Values p = rain_of(31);
  Values q(p.rbegin(), p.rend());
  const auto fill = [&](RainBasin& r, bool empty_third) {
    r.station_uh(1, {0.5, 0.3, 0.2}, 7.2);
    r.station_uh(2, {0.6, 0.4}, 3.6);
    r.measured(1, convolve({0.5, 0.3, 0.2}, 7.2, p));
    r.measured(2, convolve({0.6, 0.4}, 3.6, q));
    if (empty_third) {
      r.station_uh(3, {1.0}, 3.6);
      r.measured(3, Values(31, -99999.0));
    }
  };
  RainBasin two(2, 31);
  RainBasin three(3, 31);
  fill(two, false);
  fill(three, true);
  ConsoleCapture console;
  for (const auto& [type, alpha] :
       std::vector<std::pair<int32_t, double>>{{0, 0.0}, {1, 1e-3}, {3, 0.0}}) {
    for (RainBasin* r : {&two, &three}) {
      r->sub.regularisation_type = type;
      r->sub.regularisation_coefficient = alpha;
      r->sub.reconstruct_rain_by_deconvolution_fit_all();
    }
    if (type == 0) {
      EXPECT_TRUE(all_close(two.rain(), q, 1e-8, 0));
    }
    EXPECT_EQ(three.rain(), two.rain()) << "type " << type;
  }
}

// The y values of each curve of a gnuplot script: its data blocks after the plot command.
std::vector<Values> figure_curves(const std::string& script) {
  std::vector<Values> curves;
  std::istringstream in(script.substr(script.find("\nplot ") + 1));
  std::string line;
  while (std::getline(in, line) && !line.empty() && line.back() == '\\') {
  }
  Values y;
  while (std::getline(in, line) && line != "q") {
    if (line == "e") {
      curves.push_back(y);
      y.clear();
      continue;
    }
    std::istringstream xy(line);
    double x = 0.0, v = 0.0;
    xy >> x >> v;
    y.push_back(v);
  }
  return curves;
}

// The figure shows the observations, the fit H x and the rain; type 3 adds the trials of the
// coefficients 1e-5 .. 1e3 after the chosen rain. Drawing it changes no stored value.
TEST(RainDeconvolution, FigureOfTheObservationsTheFitAndTheRain) {
  test::WORKING_FOLDER folder("rain_figure");
  // No gnuplot run: the script is the figure.
  struct NoGnuplot {
    NoGnuplot() { set_gnuplot_program("true"); }
    ~NoGnuplot() { set_gnuplot_program("gnuplot"); }
  } no_gnuplot;
  RoundTrip t;
  const Values noisy = measure_with_alternating_noise(t);
  const size_t n = 31;
  std::vector<Values> h(n, Values(n, 0.0));
  for (size_t m = 0; m < n; ++m) {
    for (size_t k = 0; k < 3 && k <= m; ++k) h[m][m - k] = 7.2 / 3.6 * t.uh[k];
  }
  const auto times_h = [&](const Values& x) {
    Values p(n, 0.0);
    for (size_t m = 0; m < n; ++m) {
      for (size_t c = 0; c < n; ++c) p[m] += h[m][c] * x[c];
    }
    return p;
  };
  // (HtH + lambda DtD) x = Ht y.
  const auto trial = [&](double lambda) {
    std::vector<Values> a(n, Values(n, 0.0));
    Values b(n, 0.0);
    for (size_t r = 0; r < n; ++r) {
      for (size_t c = 0; c < n; ++c) {
        for (size_t k = 0; k < n; ++k) a[r][c] += h[k][r] * h[k][c];
      }
      for (size_t k = 0; k < n; ++k) b[r] += h[k][r] * noisy[k];
      a[r][r] += lambda * (r == 0 || r == n - 1 ? 1.0 : 2.0);
      if (r + 1 < n) a[r][r + 1] -= lambda;
      if (r > 0) a[r][r - 1] -= lambda;
    }
    return gauss(a, b);
  };
  ConsoleCapture console;
  for (const int32_t type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    const Values plain = t.solve(type, 1e-3);
    EXPECT_TRUE(std::filesystem::is_empty(".")) << "a script without plots";
    t.sub.plot_results = true;
    const Values drawn = t.solve(type, 1e-3);
    t.sub.plot_results = false;
    EXPECT_EQ(drawn, plain);
    std::string script;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      script = test::read_text(entry.path().string());
      std::filesystem::remove(entry.path());
    }
    const std::vector<Values> curves = figure_curves(script);
    ASSERT_EQ(curves.size(), type == 3 ? 12u : 3u) << script;
    EXPECT_TRUE(all_close(curves[0], noisy, 0, 1e-15));
    EXPECT_TRUE(all_close(curves[2], drawn, 0, 1e-15));
    if (type == 2) continue;
    EXPECT_TRUE(all_close(curves[1], times_h(drawn), 1e-12, 1e-9));
    for (int32_t i = 2; type == 3 && i <= 10; ++i) {
      const Values& shown = curves[static_cast<size_t>(i + 1)];
      EXPECT_TRUE(all_close(shown, trial(std::pow(10.0, i - 7)), 1e-7, 1e-6)) << "curve " << i + 2;
    }
  }
}

TEST(RainDeconvolution, FailuresGiveAWarningAndNoRain) {
  ConsoleCapture console;
  {
    // A station whose unit hydrograph has no ordinates: a zero system.
    RoundTrip t;
    t.station_uh(1, {}, 7.2);
    for (const int32_t type : {0, 1, 3}) {
      console.clear();
      t.sub.reconstructed_rain.values.fill(5.0);
      EXPECT_TRUE(all_close(t.solve(type, 1e-3), Values(31, 0.0), 0, 0)) << type;
      EXPECT_EQ(console.text(), " WARNING : singular system for \"s1\": the rain is set to 0\n") << type;
    }
    t.sub.regularisation_type = 0;
    console.clear();
    t.sub.reconstruct_rain_by_deconvolution_fit_all();
    EXPECT_EQ(console.text(), " WARNING : singular system for \"fit for all\": the rain is set to 0\n");
  }
  {
    // Types outside 0..4 solve nothing and say nothing.
    RoundTrip t;
    console.clear();
    EXPECT_TRUE(all_close(t.solve(7, 1.0), Values(31, 0.0), 0, 0));
    EXPECT_EQ(console.text(), "");
  }
  {
    // Below the minimum sizes.
    RainBasin r(1, 3);
    r.station_uh(1, {0.5, 0.3, 0.2}, 7.2);
    r.measured(1, {1, 2, 3});
    r.sub.regularisation_type = 4;
    console.clear();
    r.sub.reconstruct_rain_by_deconvolution(1);
    EXPECT_EQ(console.text(),
              " WARNING : fewer than 4 observations for the total variation for \"s1\": the rain is set to 0\n");
    RainBasin one(1, 1);
    one.station_uh(1, {1.0}, 3.6);
    one.measured(1, {1});
    one.sub.regularisation_type = 1;
    console.clear();
    one.sub.reconstruct_rain_by_deconvolution(1);
    EXPECT_EQ(console.text(), " WARNING : fewer than 2 steps for \"s1\": the rain is set to 0\n");
  }
}

// ---- the convolution -------------------------------------------------------------------------------

TEST(RainDeconvolution, ConvolutionOfTheRainAtTheStationAndItsRiverNodes) {
  RainBasin r(2, 31);
  // Station 1's node: net unit hydrograph (0.5, 0.3, 0.2) over 7.2 km2 and 1.5 m3/s measured
  // at station 2's node upstream (same step).
  r.station_uh(1, {0.5, 0.3, 0.2}, 7.2);
  NODE_2D_FD_BASIN& n = r.node(1);
  n.n_upstream_gauged_nodes() = 1;
  n.extras().upstream_gauged_nodes[0] = &r.node(2);
  r.measured(1, Values(31, 9.0));
  r.measured(2, Values(31, 1.5));
  // A river node draining to the station: its own unit hydrograph of one ordinate.
  NODE_2D_FD_BASIN& river = r.node(3);
  river.extras().upstream_unit_hydrograph_1 = make_uh({1.0}, 3.6);
  river.extras().upstream_unit_hydrograph_2 = make_uh({1.0}, 3.6);
  n.extras().upstream_list_2 = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
  n.extras().upstream_list_2->init_basin_node_list();
  n.extras().upstream_list_2->append_basin_node(river);
  Array1<double>& rain = r.sub.reconstructed_rain.values;
  rain(29) = 2.0;
  rain(30) = 4.0;
  rain(31) = 1.0;
  ConsoleCapture console;
  r.sub.convolve_reconstructed_rain(1);
  EXPECT_TRUE(close(n.reconstruction_value(), 5.7, 1e-12, 1e-12));
  EXPECT_TRUE(close(river.reconstruction_value(), 1.0, 1e-12, 1e-12));
  // The log line always reaches the console, once per call.
  EXPECT_EQ(console.text(), " Convolution du resultat\n");
  // The variant: the station's node alone, without the inflow, after the step counts of the
  // longest useful rain (5 h 10 min: 31 steps).
  river.reconstruction_value() = 0.0;
  r.sub.max_useful_rain = 18600;
  r.sub.nb_steps = 0;
  r.sub.convolve_reconstructed_rain_variant(1);
  EXPECT_EQ(r.sub.nb_steps, 31);
  EXPECT_EQ(r.sub.nb_hours, 6);
  EXPECT_TRUE(close(n.reconstruction_value(), 4.2, 1e-12, 1e-12));
  EXPECT_EQ(river.reconstruction_value(), 0.0);
  // A time step of 0 cannot count the steps of an hour: the variant stops naming it, and the
  // node keeps its discharge.
  r.sub.time_step = 0;
  console.clear();
  EXPECT_THROW(r.sub.convolve_reconstructed_rain_variant(1), ProcessStop);
  EXPECT_NE(console.text().find("The time step 0 s of the sub-basin"), std::string::npos)
      << console.text();
  EXPECT_TRUE(close(n.reconstruction_value(), 4.2, 1e-12, 1e-12));
  // A useful-rain delay whose window 32 bits cannot count stops naming it, as the calibration
  // does; the variant leaves the calibration date's minutes as they are.
  r.sub.time_step = 600;
  r.sub.max_useful_rain = int64_t{10000000000000000};
  EXPECT_NE(test::stop_message([&] {
              r.sub.convolve_reconstructed_rain_variant(1);
            }).find("The rain calibration window of 10000000000000000 s"),
            std::string::npos);
  EXPECT_TRUE(close(n.reconstruction_value(), 4.2, 1e-12, 1e-12));
  r.sub.max_useful_rain = 18600;
  r.sub.current_date.minute = 37;
  r.sub.convolve_reconstructed_rain_variant(1);
  EXPECT_EQ(r.sub.current_date.minute, 37);
  EXPECT_EQ(r.sub.nb_steps, 31);
}

// ---- the calibration ----------------------------------------------------------------------------

// With no first-kind station the joint system has no row: the rain is n zeros, no convolution
// is made, and the results are still written. "Calage de la pluie" shows only when verbose.
TEST(RainDeconvolution, CalibrationWithoutFirstKindStationStillWritesTheResults) {
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    RainBasin r(0, 31);
    r.sub.echo = verbose;
    r.sub.results_prefix = (test::temp_dir() / "none").string();
    r.sub.reconstructed_rain.values.fill(5.0);
    r.sub.regularisation_type = 3;
    ConsoleCapture console;
    r.sub.calibrate_rain();
    EXPECT_EQ(r.sub.window_end.seconds_since_1970, r.sub.current_date.seconds_since_1970);
    EXPECT_EQ(r.sub.current_date.seconds_since_1970 - r.sub.window_start.seconds_since_1970,
              310 * 60);
    EXPECT_EQ(r.rain(), Values(31, 0.0));
    const std::string text = console.text();
    EXPECT_EQ(text.find("Convolution du resultat"), std::string::npos) << text;
    EXPECT_EQ(text.find(" Calage de la pluie\n") == 0, verbose) << text;
    EXPECT_EQ(text.find(" Ecriture des resultats\n") != std::string::npos, verbose) << text;
    EXPECT_TRUE(std::filesystem::exists(r.sub.results_prefix + "_Q_20260517120000"));
  }
}

}  // namespace
}  // namespace nolt
