// Water imposed as a discharge on the outer borders of dry cells enters the block.
//
// A flat closed block starts dry (or under a film of 1 mm) and takes a unit discharge through
// the west borders of a few cells of its first column: its stored volume must grow by the
// imposed discharge times the time, whatever the depth of the cells behind those borders.
// Then the same inflow spreads over a dry floodplain, fed once by the discharge condition and
// once by an infiltration zone of the same total over the cells behind the line: the two must
// store the same water and wet the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {
namespace {

std::string number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// How the inflow reaches the block.
enum class INFLOW {
  unit_discharges,  // code 31 on each west border of the line's cells
  total_discharge,  // code 3 along a polyline over those borders: the total spread over them
  zone,             // an infiltration zone of the same total over the line's cells
};

struct CASE {
  const char* name;
  int32_t reconstruction;
  int32_t stages;
  double film;  // initial depth everywhere
  INFLOW inflow;
  // Relative error allowed on the stored volume.
  double tolerance = 1e-6;
};

// A flat closed block of nbx x nby cells of dx, with the inflow q (m2/s) through the west side
// of the active cells rows first_row..last_row of the first column (1-based inside the ring).
struct INFLOW_LINE {
  int32_t nbx = 20;
  int32_t nby = 10;
  double dx = 5.0;
  double manning = 0.0;
  int32_t first_row = 4;
  int32_t last_row = 6;
  double unit_discharge = 1.0;
  double length() const { return (last_row - first_row + 1) * dx; }
  double total() const { return unit_discharge * length(); }
};

PROBLEM_SETUP inflow_setup(const std::string& name, const INFLOW_LINE& line, const CASE& c) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / ("dry_inflow_" + name)).string();
  std::filesystem::remove_all(s.folder);
  std::filesystem::create_directories(s.folder);
  s.nbx = line.nbx;
  s.nby = line.nby;
  s.dx = s.dy = line.dx;
  s.stages = c.stages;
  s.reconstruction = c.reconstruction;
  s.manning = line.manning;
  const double film = c.film;
  s.level = [film](double, double) { return film; };
  const std::string folder = s.folder + "/";
  const INFLOW inflow = c.inflow;
  s.inputs = [line, inflow, folder](BLOCKS_2D_FV_PW& b) {
    // Grid cell (i + 1, j + 1) is active cell (i, j); direction 1 names the west border.
    switch (inflow) {
      case INFLOW::unit_discharges:
        for (int32_t j = line.first_row; j <= line.last_row; ++j)
          impose_border_condition(b, 2, j + 1, 1, 31, line.unit_discharge);
        break;
      case INFLOW::total_discharge: {
        // Along x = 0 downwards: a positive discharge crosses from the polyline's right (west,
        // outside the block) to its left, into the block.
        VECTOR polyline;
        polyline.add_point_to_vector(0.0, line.last_row * line.dx);
        polyline.add_point_to_vector(0.0, (line.first_row - 1) * line.dx);
        double total = line.total();
        select_borders_by_geometry(b, polyline, 3, total);
        break;
      }
      case INFLOW::zone: {
        test::write_file(folder + "inflow.fil",
              "1\n0 " + number(line.total()) + "\n1000000 " + number(line.total()) + "\n");
        NOLT_INTEGER_2D a;
        a.init_from_header_integer_2d(b.get_mesh_header());
        for (int32_t j = 1; j <= a.nby; ++j)
          for (int32_t i = 1; i <= a.nbx; ++i)
            a.values(i, j) = i == 2 && j >= line.first_row + 1 && j <= line.last_row + 1 ? 1 : 0;
        a.write_array_within_size(folder + "inflow.inf");
        b.infiltration_zones.read_infiltration_zones(folder + "inflow.fil", folder + "inflow.inf",
                                                     b, zone_quantity_source);
        b.register_zone_cells_2d_fv();
        break;
      }
    }
  };
  return s;
}

TEST(DryInflow, ImposedDischargeEntersDryCells) {
  const THREADS one_thread(1);  // small cases: no waits at the step's barriers
  const INFLOW_LINE line;
  const CASE cases[] = {
      {"first_order_one_stage", 1, 1, 0.0, INFLOW::unit_discharges},
      {"first_order_two_stages", 1, 2, 0.0, INFLOW::unit_discharges},
      {"linear_one_stage", 2, 1, 0.0, INFLOW::unit_discharges},
      {"linear_two_stages", 2, 2, 0.0, INFLOW::unit_discharges},
      {"total_first_order", 1, 1, 0.0, INFLOW::total_discharge},
      {"total_linear_two_stages", 2, 2, 0.0, INFLOW::total_discharge},
      {"film_first_order", 1, 1, 1e-3, INFLOW::unit_discharges},
      {"film_two_stages", 1, 2, 1e-3, INFLOW::unit_discharges},
      {"film_linear_two_stages", 2, 2, 1e-3, INFLOW::unit_discharges},
      {"film_total", 1, 1, 1e-3, INFLOW::total_discharge},
  };
  const double duration = 300.0;
  const double imposed = line.total() * duration;
  for (const CASE& c : cases) {
    PROBLEM p(inflow_setup(c.name, line, c));
    const double v0 = p.volume();
    p.block->start_volume_balance_2d();
    // The film passes through single precision.
    const double film_volume = c.film * line.nbx * line.nby * line.dx * line.dx;
    EXPECT_NEAR(v0, film_volume, 1e-7 * film_volume) << c.name;
    // Steps of at most 1 s, so that the dry block does not take one long first step.
    double worst = 0.0;
    int32_t worst_at = 0;
    for (int32_t k = 1; k <= int32_t(duration); ++k) {
      p.run_until(double(k));
      const double expected = line.total() * p.block->current_time;
      const double e = std::fabs(p.volume() - v0 - expected) / expected;
      if (e > worst) {
        worst = e;
        worst_at = k;
      }
    }
    EXPECT_LE(worst, c.tolerance) << c.name << " at t = " << worst_at;
    EXPECT_NEAR(p.volume() - v0, imposed, c.tolerance * imposed) << c.name;
    // The block counts the imposed water as boundary inflow, and nothing else.
    const auto& flows = p.block->volume_flows;
    EXPECT_TRUE(flows.counted) << c.name;
    EXPECT_NEAR(flows.boundary_in, imposed, 1e-9 * imposed) << c.name;
    EXPECT_EQ(flows.boundary_out + flows.source_in + flows.source_out, 0.0) << c.name;
    // The water has spread along the block: it stands in the last column.
    const std::vector<double> h = p.unknown(2);
    double last_column = 0.0;
    for (int32_t j = 1; j <= line.nby; ++j)
      last_column = std::max(last_column, h[size_t((j - 1) * line.nbx + line.nbx - 1)]);
    EXPECT_GT(last_column, 0.1) << c.name;
    for (const double d : h) ASSERT_TRUE(std::isfinite(d) && d >= 0.0) << c.name;
  }
}

TEST(DryInflow, DischargeOutOfADryCellIsReportedOnce) {
  const THREADS one_thread(1);  // small cases: no waits at the step's barriers
  const INFLOW_LINE line;
  PROBLEM_SETUP s = inflow_setup("outflow", line, {"outflow", 1, 1, 0.0, INFLOW::unit_discharges});
  s.inputs = [](BLOCKS_2D_FV_PW& b) { impose_border_condition(b, 2, 5, 1, 31, -1.0); };
  ConsoleCapture console;
  PROBLEM p(s);
  p.run(20);
  EXPECT_EQ(p.volume(), 0.0);
  const std::string text = console.text();
  const std::string line_text =
      "WARNING: the discharge imposed out of the block through the left side of cell (2, 5) "
      "does not flow while the cell is dry";
  const size_t first = text.find(line_text);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(line_text, first + 1), std::string::npos) << "reported more than once";
}

// The cells of the floodplain's axis row that hold more than 1 cm, from the inflow side.
int32_t front_cells(const PROBLEM& p, const INFLOW_LINE& line) {
  const std::vector<double> h = p.unknown(2);
  const int32_t row = line.first_row;
  int32_t reached = 0;
  for (int32_t i = 1; i <= line.nbx; ++i)
    if (h[size_t((row - 1) * line.nbx + i - 1)] > 0.01) reached = i;
  return reached;
}

TEST(DryInflow, FloodplainFromALine) {
  // A flat dry floodplain of 200 m x 400 m (cells of 10 m, Manning 0.05) fed with 20 m3/s
  // through a 20 m line at the middle of its short west side.
  const THREADS one_thread(1);  // small cases: no waits at the step's barriers
  INFLOW_LINE line;
  line.nbx = 40;
  line.nby = 20;
  line.dx = 10.0;
  line.manning = 0.05;
  line.first_row = 10;
  line.last_row = 11;
  line.unit_discharge = 1.0;
  const CASE by_condition{"floodplain_condition", 1, 2, 0.0, INFLOW::unit_discharges};
  const CASE by_zone{"floodplain_zone", 1, 2, 0.0, INFLOW::zone};
  PROBLEM a(inflow_setup(by_condition.name, line, by_condition));
  PROBLEM b(inflow_setup(by_zone.name, line, by_zone));
  a.block->start_volume_balance_2d();
  b.block->start_volume_balance_2d();
  for (int32_t stored = 1; stored <= 10; ++stored) {
    const double t = 60.0 * stored;
    // Steps of at most 5 s between the stored times.
    for (double s = t - 55.0; s <= t + 1e-9; s += 5.0) {
      a.run_until(s);
      b.run_until(s);
    }
    const double imposed = line.total() * t;
    EXPECT_NEAR(a.volume(), imposed, 1e-4 * imposed) << "condition, t " << t;
    EXPECT_NEAR(b.volume(), imposed, 1e-4 * imposed) << "zone, t " << t;
    EXPECT_LE(std::abs(front_cells(a, line) - front_cells(b, line)), 1) << "t " << t;
  }
  // Each block counts the water it was given: through its west borders, or from its sources.
  const double given = line.total() * 600.0;
  EXPECT_NEAR(a.block->volume_flows.boundary_in, given, 1e-9 * given);
  EXPECT_EQ(a.block->volume_flows.source_in, 0.0);
  EXPECT_NEAR(b.block->volume_flows.source_in, given, 1e-9 * given);
  EXPECT_EQ(b.block->volume_flows.boundary_in, 0.0);
  for (const PROBLEM* p : {&a, &b}) {
    const auto& f = p->block->volume_flows;
    EXPECT_EQ(f.boundary_out + f.source_out, 0.0);
    EXPECT_NEAR(p->volume(), p->block->balance_start_volume + f.boundary_in + f.source_in, 1e-6 * given);
  }
  // After 10 minutes the front is well inside the plain.
  EXPECT_GT(front_cells(a, line), 3);
  EXPECT_LT(front_cells(a, line), line.nbx);
}

}  // namespace
}  // namespace nolt::problems
