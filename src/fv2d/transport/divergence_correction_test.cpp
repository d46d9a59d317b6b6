#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "fv2d/transport/divergence_test_support.hpp"
#include "fv2d/transport/residence_time_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr const char* python = "/usr/bin/python3";

// Cell (i, j) of the open block, 1 the first inside its ring of empty cells.
NODE_2D_PURE_WATER& cell_at(MESH_2D_FV& b, int32_t i, int32_t j) {
  for (int32_t k = 1; k <= b.block_nodes.size(); ++k)
    if (b.block_nodes(k)->i == i + 1 && b.block_nodes(k)->j == j + 1) return *b.block_nodes(k);
  throw std::runtime_error("no cell there");
}

// The border of cell (i, j) on side `side` ('l', 'r', 'd', 'u').
BORDER_FV_2D& side_of(MESH_2D_FV& b, int32_t i, int32_t j, char side) {
  {
    NODE_2D_PURE_WATER& c = cell_at(b, i, j);
    switch (side) {
      case 'l':
        return *c.left_border();
      case 'r':
        return *c.right_border();
      case 'd':
        return *c.down_border();
      default:
        return *c.up_border();
    }
  }
}

// The 12 by 9 case of the least-squares correction (dx 2, dy 1): random discharges on every
// border, sources in three cells, an imposed discharge on one west side, an impervious inner
// border, the east side open at an imposed level, walls elsewhere.
struct LeastSquaresCase {
  LeastSquaresCase() : f("least_squares", 12, 9, 4, 2.0, 1.0) {
    std::mt19937 random(58);
    std::uniform_real_distribution<double> q(-1.0, 1.0);
    for (int32_t p = 1; p <= f.b.computed_borders.count; ++p)
      set_normal_q(f.b.computed_borders.at(p), q(random));
    cell_at(f.b, 3, 4).source()(1) = 0.3;
    cell_at(f.b, 7, 2).source()(1) = -0.2;
    cell_at(f.b, 10, 8).source()(1) = 0.5;
    BORDER_PURE_WATER& inflow = pw(side_of(f.b, 1, 5, 'l'));
    inflow.type_of_bc = 3;
    set_normal_q(inflow, 0.7);
    pw(side_of(f.b, 6, 6, 'r')).status = 4;
    for (int32_t j = 1; j <= 9; ++j) pw(side_of(f.b, 12, j, 'r')).type_of_bc = 1;
  }
  OPEN_BLOCK<> f;
};

// The sides that take part in the constraints: the unknowns and the imposed discharges.
bool takes_part(const BORDER_FV_2D& e) {
  const BORDER_VALUES_2D& v = border_values(e);
  return v.in_system() || v.type_of_bc == 3;
}

TEST(DivergenceCorrection, MatchesTheMinimumNormSolution) {
  LeastSquaresCase c;
  MESH_2D_FV& b = c.f.b;
  std::vector<double> q0;
  for (int32_t p = 1; p <= b.computed_borders.count; ++p) q0.push_back(normal_q(b.computed_borders.at(p)));
  const double wall_q = normal_q(side_of(b, 6, 6, 'r'));
  const double outer_wall_q = normal_q(side_of(b, 4, 1, 'd'));
  b.assemble_divergence_system();

  // The constraints as the system states them, written for numpy: G q = r over the borders in
  // the system, each row a numbered cell.
  std::vector<BORDER_FV_2D*> unknowns;
  std::vector<double> unknown_q0;
  for (int32_t p = 1; p <= b.computed_borders.count; ++p) {
    BORDER_FV_2D& e = b.computed_borders.at(p);
    if (!border_values(e).in_system()) continue;
    EXPECT_EQ(border_values(e).rcm_position(), static_cast<int32_t>(unknowns.size()) + 1);
    unknowns.push_back(&e);
    unknown_q0.push_back(q0[static_cast<size_t>(p - 1)]);
  }
  const int32_t nb = static_cast<int32_t>(unknowns.size());
  std::ostringstream g;
  std::ostringstream r;
  g.precision(17);
  r.precision(17);
  int32_t row = 0;
  for (int32_t p = 1; p <= b.computed_nodes.count; ++p) {
    const auto& cell = static_cast<const NODE_2D_PURE_WATER&>(b.computed_nodes.at(p));
    ASSERT_EQ(cell.rcm_position(), nb + ++row);
    double known = b.dx * cell.source()(1);
    for (int32_t u = 0; u < nb; ++u) {
      double sign = 0.0;
      if (unknowns[u] == cell.right_border() || unknowns[u] == cell.up_border()) sign = 1.0;
      if (unknowns[u] == cell.left_border() || unknowns[u] == cell.down_border()) sign = -1.0;
      g << (u ? " " : "") << sign;
    }
    for (auto [e, sign] : {std::pair{cell.right_border(), 1.0}, {cell.left_border(), -1.0},
                           {cell.up_border(), 1.0}, {cell.down_border(), -1.0}})
      if (border_values(*e).type_of_bc == 3) known -= sign * normal_q(*e);
    g << "\n";
    r << known << "\n";
  }
  std::ostringstream q;
  q.precision(17);
  for (double v : unknown_q0) q << v << "\n";
  test::write_file("G.txt", g.str());
  test::write_file("r.txt", r.str());
  test::write_file("q0.txt", q.str());
  const std::string script =
      "import numpy as np\n"
      "G = np.loadtxt('G.txt'); r = np.loadtxt('r.txt'); q0 = np.loadtxt('q0.txt')\n"
      "q = q0 - np.linalg.pinv(G) @ (G @ q0 - r)\n"
      "print('\\n'.join(repr(float(v)) for v in q))\n";
  std::string out;
  if (run_command_capture(python, {"-c", script}, out) != 0) GTEST_SKIP() << "no numpy";
  std::istringstream in(out);
  std::vector<double> expected;
  for (double v; in >> v;) expected.push_back(v);
  std::vector<double> corrected;
  for (BORDER_FV_2D* e : unknowns) corrected.push_back(normal_q(*e));
  EXPECT_TRUE(test::all_close(corrected, expected, 1e-9, 0.0));

  for (int32_t p = 1; p <= b.computed_nodes.count; ++p) {
    const auto& cell = static_cast<const NODE_2D_PURE_WATER&>(b.computed_nodes.at(p));
    EXPECT_TRUE(test::close(net_outflow(cell, takes_part), b.dx * cell.source()(1), 1e-9, 0.0))
        << "cell " << cell.i << " " << cell.j;
  }
  // The imposed discharge, the impervious border and the walls keep theirs.
  EXPECT_EQ(normal_q(side_of(b, 1, 5, 'l')), 0.7);
  EXPECT_EQ(normal_q(side_of(b, 6, 6, 'r')), wall_q);
  EXPECT_EQ(normal_q(side_of(b, 4, 1, 'd')), outer_wall_q);
  EXPECT_EQ(border_values(side_of(b, 6, 6, 'r')).rcm_position(), 0);
  EXPECT_EQ(border_values(side_of(b, 1, 5, 'l')).rcm_position(), 0);
}

// The edge cases of the numbering of the least-squares system.
TEST(DivergenceCorrection, LeastSquaresNumbering) {
  // A 4 by 1 channel open at its east end (an imposed level). Cells 2 and 3 leave the node
  // list, and cell 1's only inner side is impervious: cell 1 has no unknown side and no row,
  // and the side between cells 2 and 3 is an unknown whose cells have no row.
  OPEN_BLOCK<> f("numbering", 4, 1, 4);
  MESH_2D_FV& b = f.b;
  BORDER_FV_2D& east = side_of(b, 4, 1, 'r');
  BORDER_FV_2D& middle = side_of(b, 2, 1, 'r');
  BORDER_FV_2D& west_of_4 = side_of(b, 4, 1, 'l');
  pw(east).type_of_bc = 1;
  pw(side_of(b, 1, 1, 'r')).status = 4;
  for (int32_t p = 1; p <= b.computed_borders.count; ++p)
    set_normal_q(b.computed_borders.at(p), 0.25 * p);
  set_normal_q(east, 0.6);
  set_normal_q(west_of_4, 0.2);
  b.computed_nodes.init_list_of_nodes_2d_fv();
  b.computed_nodes.add_node_to_list_2d_fv(cell_at(b, 1, 1));
  b.computed_nodes.add_node_to_list_2d_fv(cell_at(b, 4, 1));
  const double impervious_q = normal_q(side_of(b, 1, 1, 'r'));
  const double middle_q = normal_q(middle);
  b.assemble_divergence_system();
  // The unknowns carry 1, 2, 3 in border-list order: the inner sides 2|3 and 3|4, and the east
  // side; cell 4 follows them, cell 1 has no row.
  std::vector<BORDER_FV_2D*> in_order;
  for (int32_t p = 1; p <= b.computed_borders.count; ++p) {
    BORDER_FV_2D& e = b.computed_borders.at(p);
    if (border_values(e).rcm_position() != 0) in_order.push_back(&e);
  }
  ASSERT_EQ(in_order.size(), 3u);
  for (size_t k = 0; k < in_order.size(); ++k)
    EXPECT_EQ(border_values(*in_order[k]).rcm_position(), static_cast<int32_t>(k) + 1);
  EXPECT_EQ(cell_at(b, 1, 1).rcm_position(), 0);
  EXPECT_EQ(cell_at(b, 2, 1).rcm_position(), 0);
  EXPECT_EQ(cell_at(b, 4, 1).rcm_position(), 4);
  EXPECT_EQ(normal_q(side_of(b, 1, 1, 'r')), impervious_q);
  // The unknown of cells without rows keeps its discharge (its row is q = q0).
  EXPECT_TRUE(test::close(normal_q(middle), middle_q, 1e-12, 0.0));
  // Cell 4 alone is constrained, to no net outflow: the two sides meet at their mean.
  EXPECT_TRUE(test::close(normal_q(east), 0.4, 1e-12, 0.0));
  EXPECT_TRUE(test::close(normal_q(west_of_4), 0.4, 1e-12, 0.0));
}

// The projection of model 7's first step on a block made by its own set-up from a simulation
// folder: a random discharge field inside walls, open at one west side at an imposed depth,
// corrected in mode 2 with time step 1.
TEST(DivergenceCorrection, ProjectionLeavesNoDivergence) {
  ConsoleCapture quiet;
  for (const auto& [dx, dy] : {std::pair{1.0, 1.0}, {2.0, 1.0}}) {
    test::CHANNEL channel;
    channel.length = 10;
    channel.rows = 7;
    channel.dx = dx;
    channel.dy = dy;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> q(-0.5, 0.5);
    std::map<std::pair<int32_t, int32_t>, std::array<float, 2>> discharges;
    for (int32_t j = 2; j <= channel.rows + 1; ++j)
      for (int32_t i = 2; i <= channel.length + 1; ++i)
        discharges[{i, j}] = {static_cast<float>(q(random)), static_cast<float>(q(random))};
    channel.discharge_at = [&](int32_t i, int32_t j) { return discharges[{i, j}][0]; };
    const std::string dir = test::channel_folder("projection" + std::to_string(int(dx)), channel);
    test::channel_array(channel, [&](int32_t i, int32_t j) {
      return test::in_channel(channel, i, j) ? discharges[{i, j}][1] : 0.0f;
    }).write_array_within_size(dir + "simul.qybin");
    // One imposed depth of 1 on the west side of the cell in column 2, row 5; walls elsewhere.
    test::write_file(dir + "simul.cl", "1\n2 5 1 1 1.0\n");
    std::unique_ptr<BLOCKS_2D_FV_PW> block =
        initialise_simulation_folder(dir, "simul", block_type_pure_water, 7);
    MESH_2D_FV& b = *block;
    ASSERT_EQ(border_values(side_of(b, 1, 4, 'l')).type_of_bc, 1);
    b.initialise_firststep();
    EXPECT_EQ(b.time_step, 1.0);
    // The rates of the first step's residuals, before the correction.
    double before = 0.0;
    for (int32_t p = 1; p <= b.computed_nodes.count; ++p) {
      const auto& c = static_cast<const NODE_2D_PURE_WATER&>(b.computed_nodes.at(p));
      before += c.rhs()(1) * c.rhs()(1);
    }
    ASSERT_GT(before, 1e-6);
    // Recomputed from the borders: rhs(1) = -(dy dF + dx dF) / area, fluxes q times length.
    double after_rates = 0.0;
    for (int32_t p = 1; p <= b.computed_nodes.count; ++p) {
      const auto& c = static_cast<const NODE_2D_PURE_WATER&>(b.computed_nodes.at(p));
      const double out = (normal_q(*c.right_border()) - normal_q(*c.left_border())) * b.dy +
                         (normal_q(*c.up_border()) - normal_q(*c.down_border())) * b.dx;
      const double rate = -out / (b.dx * b.dy);
      after_rates += rate * rate;
    }
    EXPECT_LT(std::sqrt(after_rates), 1e-9 * std::sqrt(before)) << dx << " " << dy;
    // The walls carry nothing.
    EXPECT_EQ(normal_q(side_of(b, 5, 1, 'd')), 0.0);
  }
}

// The edge cases of the projection, each on a small open block after its set-up.
TEST(DivergenceCorrection, ProjectionEdgeCases) {
  struct Case {
    const char* name;
    int32_t nx, ny;
    double dx, dy;
    int32_t mode;
    std::function<void(MESH_2D_FV&)> set_up;
    std::function<void(MESH_2D_FV&, const std::vector<double>& before)> check;
  };
  auto discharges = [](MESH_2D_FV& b) {
    std::vector<double> q;
    for (int32_t p = 1; p <= b.computed_borders.count; ++p) q.push_back(normal_q(b.computed_borders.at(p)));
    return q;
  };
  auto is_wall = [](MESH_2D_FV& b, int32_t p) {
    return border_values(b.computed_borders.at(p)).type_of_bc == 99;
  };
  const std::vector<Case> cases = {
      // Two cells one above the other, dx 2 and dy 1, an imposed level 0 above: the up/down
      // weight 4 and the right-hand side 4 r give potentials 2r and r (weights of 1 would give
      // 8r and 4r), so both upper sides gain r.
      {"weights", 1, 2, 2.0, 1.0, 2,
       [](MESH_2D_FV& b) {
         BORDER_PURE_WATER& top = pw(side_of(b, 1, 2, 'u'));
         top.zero_border_work_arrays();
         top.type_of_bc = 1;
         top.bc_values()(1) = 0.0;
         cell_at(b, 1, 1).rhs()(1) = 0.3;
         cell_at(b, 1, 2).rhs()(1) = 0.0;
       },
       [](MESH_2D_FV& b, const std::vector<double>& before) {
         for (int32_t p = 1; p <= b.computed_borders.count; ++p) {
           BORDER_FV_2D& e = b.computed_borders.at(p);
           const bool gains = &e == &side_of(b, 1, 1, 'u') || &e == &side_of(b, 1, 2, 'u');
           const double expected = border_values(e).type_of_bc == 99 ? 0.0
                                   : gains ? before[p - 1] + 0.3
                                           : before[p - 1];
           EXPECT_TRUE(test::close(normal_q(e), expected, 1e-12, 0.0)) << p;
         }
       }},
      // No rate and no imposed level: the potential is 0, the inner discharges stay and the
      // walls take 0.
      {"zero rates", 3, 2, 1.0, 1.0, 2,
       [](MESH_2D_FV& b) {
         for (int32_t p = 1; p <= b.computed_nodes.count; ++p)
           static_cast<NODE_2D_PURE_WATER&>(b.computed_nodes.at(p)).rhs()(1) = 0.0;
       },
       [&](MESH_2D_FV& b, const std::vector<double>& before) {
         for (int32_t p = 1; p <= b.computed_borders.count; ++p)
           EXPECT_EQ(normal_q(b.computed_borders.at(p)), is_wall(b, p) ? 0.0 : before[p - 1]) << p;
       }},
      // Another mode numbers the cells breadth-first from the first listed one and changes
      // nothing.
      {"other mode", 3, 2, 1.0, 1.0, 3, [](MESH_2D_FV&) {},
       [&](MESH_2D_FV& b, const std::vector<double>& before) {
         EXPECT_EQ(discharges(b), before);
         EXPECT_EQ(static_cast<NODE_2D_PURE_WATER&>(b.computed_nodes.at(1)).rcm_position(), 1);
         std::vector<int32_t> rows;
         for (int32_t k = 1; k <= b.block_nodes.size(); ++k) rows.push_back(b.block_nodes(k)->rcm_position());
         std::sort(rows.begin(), rows.end());
         EXPECT_EQ(rows, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
       }},
      // A cell the fill does not reach has no row, and its sides keep their discharges.
      {"unreached cell", 3, 1, 1.0, 1.0, 2,
       [](MESH_2D_FV& b) {
         cell_at(b, 2, 1).to_compute = false;
         for (int32_t p = 1; p <= b.computed_nodes.count; ++p)
           static_cast<NODE_2D_PURE_WATER&>(b.computed_nodes.at(p)).rhs()(1) = 0.1;
       },
       [](MESH_2D_FV& b, const std::vector<double>& before) {
         EXPECT_EQ(cell_at(b, 2, 1).rcm_position(), 0);
         EXPECT_EQ(cell_at(b, 3, 1).rcm_position(), 0);
         for (int32_t p = 1; p <= b.computed_borders.count; ++p) {
           BORDER_FV_2D& e = b.computed_borders.at(p);
           const bool kept = e.first_node() == &cell_at(b, 2, 1) || e.second_node() == &cell_at(b, 2, 1) ||
                             e.first_node() == &cell_at(b, 3, 1);
           if (kept) {
             EXPECT_EQ(normal_q(e), before[p - 1]) << p;
           }
         }
       }},
  };
  for (const Case& c : cases) {
    OPEN_BLOCK<> f(c.name, c.nx, c.ny, 4, c.dx, c.dy);
    MESH_2D_FV& b = f.b;
    b.time_step = 1.0;
    for (int32_t p = 1; p <= b.computed_borders.count; ++p) set_normal_q(b.computed_borders.at(p), 0.1 * p);
    // The cell at (1, 1) leads the list: the fill starts there.
    NODE_2D_PURE_WATER& first = cell_at(b, 1, 1);
    for (int32_t p = 1; p <= b.computed_nodes.count; ++p)
      if (&b.computed_nodes.at(p) == &first) {
        NODE_2D_FV* moved = b.computed_nodes.items(p);
        b.computed_nodes.set_item(p, b.computed_nodes.items(1));
        b.computed_nodes.set_item(1, moved);
      }
    c.set_up(b);
    const std::vector<double> before = discharges(b);
    b.solve_divergence_correction(c.mode);
    SCOPED_TRACE(c.name);
    c.check(b, before);
  }
}

}  // namespace
}  // namespace nolt
