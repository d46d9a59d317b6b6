// Control sections through the cut cells of a channel cut out of the grid at an angle (the
// channel of cut_channel.hpp, its small cut cells merged): once the flow is steady, mass
// conservation makes the discharge through every section across the channel its inflow,
// Q = 19.2 m3/s, whatever the section's shape. Both the sections a running block watches and
// those drawn over its stored results (with the model's own cut-cell lengths) are asked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/block/section_tables.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "fv2d/output/stored_sections_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "../simulation_folder.hpp"
#include "cut_channel.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {
namespace {

using stored_sections_test::POLYLINE;
using stored_sections_test::write_sections;

// The rows of a section table: the time, then one value per section, tab-separated.
std::vector<std::vector<double>> read_table(const std::string& file) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(test::read_file(file));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<double>& row = rows.emplace_back();
    for (double v; fields >> v;) row.push_back(v);
  }
  return rows;
}

// The watched-section file of the polylines of the vector file `sections`: each one's staircase
// on the grid of 1 m cells, one side "i j orientation" per grid-aligned segment (orientation 2
// for a side between two columns), every side counting along its axis.
void write_watched_sections(const std::string& file, const std::string& sections, const GRID& g) {
  ZONES polylines;
  polylines.read_zones_file(sections);
  HEADER_NOLT_ARRAY grid;
  grid.reset_header();
  grid.nbx = g.nbx;
  grid.nby = g.nby;
  grid.dx = grid.dy = 1.0;
  const std::unique_ptr<ZONES> staircases = polylines.discretize_zones_on_grid(grid);
  const ZONE& steps = staircases->zones.zone(1);
  std::string text = std::to_string(steps.vectors.count) + "\n";
  for (int32_t k = 1; k <= steps.vectors.count; ++k) {
    const VECTOR& v = steps.vectors.vector(k);
    std::string sides;
    int32_t count = 0;
    const SEGMENT_PTR* r = v.first_segment;
    for (int32_t n = 1; r != nullptr && r->next != nullptr && n <= v.nb_segments; ++n, r = r->next) {
      const VERTEX &a = *r->vertex, &b = *r->next->vertex;
      int32_t i = 0, j = 0, orientation = 0;
      if (a.x == b.x && a.y != b.y) {
        i = int32_t(std::lround(a.x)) + 1, j = int32_t(std::floor(0.5 * (a.y + b.y))) + 1, orientation = 2;
      } else if (a.y == b.y && a.x != b.x) {
        i = int32_t(std::floor(0.5 * (a.x + b.x))) + 1, j = int32_t(std::lround(a.y)) + 1, orientation = 1;
      }
      // The sides of the grid's inner cells (the ring is inactive).
      if (orientation == 0 || i < 2 || j < 2 || i >= g.nbx || j >= g.nby) continue;
      sides += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(orientation) + "\n";
      ++count;
    }
    text += std::to_string(count) + "\n" + sides;
  }
  test::write_file(file, text);
}

// The cut channel run from still water of the normal depth to 900 s, its results stored every
// 100 s, with its translation file, the polylines its watched sections (and those of
// "sections.vec"), whose last discharges go to `watched`; the folder.
std::string run_cut_channel(const cut_channel::CHANNEL& c, const std::string& name,
                            const std::vector<POLYLINE>& lines, std::vector<double>& watched) {
  const std::string dir = cut_channel::write_channel(name, c, true, false,
                                                     {{"Time", "Maximum time", 900.0, false},
                                                      {"Results", "Write frequency", 100.0, false}});
  test::write_file(dir + "simul.trl", "translation\n0.0\n0.0\n");
  write_sections(dir + "sections.vec", lines);
  write_watched_sections(dir + "simul.cvg", dir + "sections.vec", c.grid);
  ConsoleCapture quiet;
  const THREADS one_thread(1);
  run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20, [&](const MESH_2D_FV& b) {
    for (const CONVERGENCE_BORDER_2D& s : b.watched_borders.sections) watched.push_back(s.history.top->value);
  });
  return dir;
}

// Control sections through the cut cells of a channel at 20, 30 and 45 degrees, its axis through
// y = 14.25 at x = 3, each drawn to carry the flow positive: lines across the whole channel at
// x = const and lines across its axis, which the sections' staircases follow side by side. At
// steady state each carries the inflow to 0.5 %, the sections the block watches as it runs and
// those drawn over its stored results. Before, a small cell merged away kept in its link the
// border of its side out of the computation, and the side between a small cell and the cell it
// merged into passed nothing (-2.5 % at 20 and 45 degrees, -3.1 % at 30); over the stored
// results a side beside a cell wholly outside the channel, which the outline cuts nowhere,
// counted the flow into that cell at its full length (+2.1 to +11.6 % at 20 degrees).
TEST(ControlSections, ThroughCutCells) {
  for (const double degrees : {20.0, 30.0, 45.0}) {
    SCOPED_TRACE(std::to_string(int(degrees)) + " degrees");
    const cut_channel::CHANNEL c = cut_channel::make_channel(degrees, 14.25);
    const double a = c.angle();
    std::vector<POLYLINE> lines;
    const double top = c.grid.nby + 5.0;
    for (const double f : {0.25, 0.5, 0.75}) {
      const double x = std::round(c.e0 + f * (c.e1 - c.e0)) + 0.3;
      lines.push_back({{x, top}, {x, -5.0}});  // southward: the eastward flow positive
      // Across the axis from its left bank to its right one.
      const double y = c.ya + (x - c.xa) * std::tan(a), r = 12.0;
      lines.push_back({{x - r * std::sin(a), y + r * std::cos(a)}, {x + r * std::sin(a), y - r * std::cos(a)}});
    }
    std::vector<double> watched;
    const std::string dir = run_cut_channel(c, "sections_cut_channel_" + std::to_string(int(degrees)), lines, watched);
    ASSERT_EQ(watched.size(), lines.size());
    for (size_t k = 0; k < watched.size(); ++k) {
      EXPECT_NEAR(watched[k], cut_channel::channel_discharge, 5e-3 * cut_channel::channel_discharge)
          << "watched section " << k + 1;
    }
    // Over the stored results, the model's own cut-cell mesh giving the sides' open lengths.
    const std::string sections = dir + "sections.vec", table = dir + "table.txt";
    {
      ConsoleCapture quiet;
      write_convergence_borders_table(dir + "simul", sections, 2, table, dir);
    }
    const std::vector<std::vector<double>> rows = read_table(table);
    ASSERT_EQ(rows.size(), 10u);  // 0 to 900 s
    ASSERT_EQ(rows.back().size(), lines.size() + 1);
    for (size_t k = 1; k < rows.back().size(); ++k) {
      EXPECT_NEAR(rows.back()[k], cut_channel::channel_discharge, 5e-3 * cut_channel::channel_discharge)
          << "stored section " << k;
    }
  }
}

}  // namespace
}  // namespace nolt::problems
