// Structures of a 2D block run in whole simulations.
//
// Control sections: uniform flow down a straight channel of slope S and Manning n fed with the
// discharge Q = q W on its west end, the normal depth held on its east end. At steady state the
// discharge through any section across the channel is the inflow Q (the scheme conserves mass
// to round-off, so only the remaining unsteadiness separates them), and through a section along
// the flow it is 0.
//
// Mobile dams: the same channel with a weir across it; at steady state the weir's control line
// passes the inflow and the weir law sets the level upstream.
//
// Tunnels: two closed basins joined by a tunnel; what its intake takes over a regulation
// interval its outlets release over the next one, and the block keeps the rest of its water.
//
// Variable infiltration: a closed basin loses water only through its zones, so the block's loss
// of volume over a run equals the volumes the zones record, step by step and stage by stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/convergence/convergence_borders.hpp"
#include "fv2d/convergence/integrated_sections.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "vectors/model/vector_model.hpp"
#include "../simulation_folder.hpp"
#include "problem_block.hpp"
#include "structure_basins.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

// The step thread count for one run, restored afterwards.
class THREAD_COUNT {
 public:
  explicit THREAD_COUNT(int32_t n) : saved_(block_step_thread_count()) {
    block_step_thread_count() = n;
  }
  ~THREAD_COUNT() { block_step_thread_count() = saved_; }

 private:
  int32_t saved_;
};

// The state `run` gives after a run on 1 thread and on 4, compared to the bit.
void expect_same_bits_on_1_and_4_threads(const std::function<std::vector<double>()>& run) {
  std::vector<std::vector<double>> states;
  for (const int32_t threads : {1, 4}) {
    THREAD_COUNT n(threads);
    states.push_back(run());
  }
  ASSERT_EQ(states[0].size(), states[1].size());
  ASSERT_GT(states[0].size(), 50u);
  EXPECT_EQ(std::memcmp(states[0].data(), states[1].data(), states[0].size() * sizeof(double)), 0);
}

// ---- control sections ------------------------------------------------------------------------

constexpr int32_t length = 30;  // cells along x, 1 m each
constexpr int32_t width = 4;
constexpr double slope = 1e-3;
constexpr double manning = 0.03;
constexpr double unit_discharge = 1.25;  // m2/s: Q = 5 m3/s
constexpr double inflow = unit_discharge * width;
constexpr double crest = 1.0;  // m, the weir's

// Grid sides "i j orientation" (2: the side between columns i - 1 and i, else between rows
// j - 1 and j) of the sections: across at column 16; a staircase across from column 8 to 11;
// along the flow between rows 3 and 4 from column 6 to 20.
std::string section_file() {
  std::vector<std::vector<std::string>> sections(3);
  for (int32_t j = 2; j <= width + 1; ++j) sections[0].push_back("16 " + std::to_string(j) + " 2");
  for (int32_t j = 2; j <= width + 1; ++j) {
    const int32_t i = 6 + j;
    sections[1].push_back(std::to_string(i) + " " + std::to_string(j) + " 2");
    if (j <= width) sections[1].push_back(std::to_string(i) + " " + std::to_string(j + 1) + " 1");
  }
  for (int32_t i = 6; i <= 20; ++i) sections[2].push_back(std::to_string(i) + " 4 1");
  std::string text = std::to_string(sections.size()) + "\n";
  for (const auto& s : sections) {
    text += std::to_string(s.size()) + "\n";
    for (const auto& side : s) text += side + "\n";
  }
  return text;
}

// The channel's folder: parameters, mask, bed, still water of the normal depth, roughness, the
// inflow on the west side of the first column and the normal depth on the east side of the last.
// The run has `stages` Runge-Kutta stages: one explicit stage lets the short waves of a
// backwater grow at this low Froude number (0.2), two damp them.
// The channel of `columns` cells across fed with the unit discharge `q` (the sections' channel
// by default).
struct CHANNEL {
  int32_t columns = width;
  double q = unit_discharge;
  GRID grid() const { return {length + 2, columns + 2}; }
  double normal_depth() const { return std::pow(manning * q / std::sqrt(slope), 0.6); }
};

void write_channel_folder(const std::string& dir, double end, int32_t stages = 1,
                          const CHANNEL& c = {}, double courant = 0.25) {
  const GRID g = c.grid();
  const double h = c.normal_depth();
  write_folder(
      dir, [](int32_t i, int32_t) { return float(slope * (length - (i - 1.5))); },
      [&](int32_t i, int32_t j) { return inner(i, j, g) ? float(h) : 0.0f; },
      {{"Time", "Maximum iteration", 10000000, true},
       {"Time", "Maximum time", end, false},
       {"Temporal scheme", "RK model", double(stages), true},
       {"Temporal scheme", "Courant Number", courant, false},
       {"Results", "Write type", 2, true},
       {"Results", "Write frequency", 1e9, false}},
      g);
  grid_array([](int32_t, int32_t) { return float(manning); }, g)
      .write_array_within_size(dir + "simul.frot");
  std::string cl = std::to_string(2 * c.columns) + "\n";
  for (int32_t j = 2; j <= c.columns + 1; ++j) {
    cl += "2 " + std::to_string(j) + " 1 31 " + std::to_string(c.q) + "\n";
    cl += std::to_string(length + 2) + " " + std::to_string(j) + " 1 1 " + std::to_string(h) +
          "\n";
  }
  test::write_file(dir + "simul.cl", cl);
}

TEST(ControlSections, DischargeEqualsTheInflow) {
  const std::string dir = (test::temp_dir() / "channel").string() + "/";
  write_channel_folder(dir, 1500.0);
  test::write_file(dir + "simul.cvg", section_file());

  std::vector<double> recorded, reversed;
  {
    ConsoleCapture quiet;
    THREAD_COUNT one(1);
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20, [&](const MESH_2D_FV& b) {
      for (const CONVERGENCE_BORDER_2D& s : b.watched_borders.sections) {
        recorded.push_back(s.history.top->value);
        // The same borders drawn the other way.
        INTEGRATED_BORDER_NORMAL_DISCHARGE other;
        other.init_integrated_border_discharge();
        for (int32_t k = 1; k <= s.borders.count; ++k)
          other.add_border_to_integrated_discharge(s.borders.at(k), -s.border_signs.values(k));
        reversed.push_back(other.compute_integrated_discharge_alt());
      }
    });
  }
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_TRUE(test::close(recorded[0], inflow, 0.0, 5e-3)) << recorded[0];
  EXPECT_TRUE(test::close(recorded[1], inflow, 0.0, 5e-3)) << recorded[1];
  EXPECT_LT(std::fabs(recorded[2]), 1e-6 * inflow) << recorded[2];
  EXPECT_TRUE(test::close(reversed[0], -inflow, 0.0, 5e-3)) << reversed[0];
  EXPECT_TRUE(test::close(reversed[1], -inflow, 0.0, 5e-3)) << reversed[1];
}

// Over 3000 s, with one stage and with two: once the flow is steady (from 600 s on) both
// sections across carry the inflow within 1e-4 and the one along the flow nothing; and at
// every step the discharge recorded across the channel at x = 15 is the discharge the step
// carried, so that the inflow less what the records say passed x = 15 is the water gained west
// of it, to round-off. Recording the last stage's discharge alone made two stages miss 0.13
// m3 of that water (the stages' weighted sum moves the water, not the last stage).
TEST(ControlSections, LongRun) {
  for (const int32_t stages : {1, 2}) {
    SCOPED_TRACE(std::to_string(stages) + " stages");
    const std::string dir = (test::temp_dir() / "channel_long").string() + "/";
    write_channel_folder(dir, 3000.0, stages);
    test::write_file(dir + "simul.cvg", section_file());
    ConsoleCapture quiet;
    THREAD_COUNT one(1);
    auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    block->prepare_time_loop();
    const CELL_NUMBERS numbers(block->node_numbers, *block);
    const auto west = [&] {
      double v = 0.0;
      for (int32_t i = 2; i <= 15; ++i)
        for (int32_t j = 2; j <= width + 1; ++j)
          v += block->block_nodes(numbers.get(i, j))->values().previous(unknown_depth) * block->dx *
               block->dy;
      return v;
    };
    const double start = west();
    const auto& sections = block->watched_borders.sections;
    double passed = 0.0, last_step = 0.0, before = start, worst = 0.0, along = 0.0;
    int32_t steps = 0;
    while (block->current_time < 3000.0) {
      const double t0 = block->current_time;
      before = west();
      block->compute_one_time_step();  // first records the step before
      passed += sections(1).history.top->value * last_step;
      last_step = block->current_time - t0;
      ++steps;
      if (t0 < 600.0) continue;
      for (const int32_t k : {1, 2})
        worst = std::max(worst, std::fabs(sections(k).history.top->value / inflow - 1.0));
      along = std::max(along, std::fabs(sections(3).history.top->value));
    }
    // The water west of x = 15 at the end of the step before the last.
    const double gained = before - start;
    const double entered = inflow * (block->current_time - last_step);
    block->deallocate_mesh_2d_fv();
    EXPECT_GT(steps, 20000);
    EXPECT_LT(worst, 1e-4);
    EXPECT_LT(along, 1e-6 * inflow);
    EXPECT_NEAR(entered - passed, gained, 1e-10 * entered) << entered << " " << passed;
  }
}

// ---- mobile dams -----------------------------------------------------------------------------

// The channel of the sections with a weir across it at x = 15 (law 2: crest P, width L =
// the channel's width), its control line upstream at x = 13, regulated every 60 s with moves of
// 10 s, until `end`, in two stages: the weir's backwater is deep and slow.
// A weir of crest `weir_crest` regulated every `interval` s, its dam line drawn from south to
// north or (`reversed`) from north to south.
std::string write_weir_folder(const std::string& name, double end, double weir_crest = crest,
                              double interval = 60.0, bool reversed = false,
                              const CHANNEL& c = {}, bool control_reversed = false,
                              int32_t stages = 2, double ramp = 10.0) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  write_channel_folder(dir, end, stages, c);
  test::write_file(dir + "simul.mobdam", "1\nweir\n$2\nT\n" + std::to_string(ramp) + "\n" +
                                             std::to_string(ramp) + "\n0\n0\n" +
                                             std::to_string(interval) + "\n" +
                                             std::to_string(weir_crest) + "\n" +
                                             std::to_string(double(c.columns)) + "\n");
  const double top = 1.0 + c.columns;
  const std::array<double, 4> dam = reversed ? std::array<double, 4>{15.0, top, 15.0, 1.0}
                                             : std::array<double, 4>{15.0, 1.0, 15.0, top};
  const std::array<double, 4> control = control_reversed
                                             ? std::array<double, 4>{13.0, top, 13.0, 1.0}
                                             : std::array<double, 4>{13.0, 1.0, 13.0, top};
  write_lines(dir + "simul.mobdam.vec", {{dam, control}});
  return dir;
}

// At steady state the weir passes the inflow Q and holds the upstream level at
// P + hc (1 + 0.793 (P/L)^0.731), hc = (Q^2/(g L^2))^(1/3).
TEST(MobileDams, WeirLawHoldsTheUpstreamLevel) {
  const std::string dir = write_weir_folder("weir", 2000.0);
  double recorded = 0.0, imposed = 0.0, target = 0.0;
  int32_t borders = 0;
  {
    ConsoleCapture quiet;
    THREAD_COUNT one(1);
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20, [&](const MESH_2D_FV& b) {
      ASSERT_TRUE(b.structures && b.structures->mobile_dams);
      const MOBILE_DAM& d = b.structures->mobile_dams->dams(1);
      recorded = d.section.history.top->value;
      target = d.target_value;
      borders = d.dam_borders.count;
      const BORDER_SIDE_LINKS_2D& sides = border_values(d.dam_borders.at(1)).side_links();
      for (const BORDER_PURE_WATER* a : sides.auxiliary_borders)
        if (a->type_of_bc == 2) imposed = a->bc_values()(1);
    });
  }
  EXPECT_EQ(borders, width);
  EXPECT_TRUE(test::close(recorded, inflow, 0.0, 5e-3)) << recorded;
  const double hc = std::cbrt(inflow * inflow / (9.81 * width * width));
  const double level = crest + hc * (1.0 + 0.793 * std::pow(crest / width, 0.731));
  EXPECT_TRUE(test::close(imposed, level, 0.0, 1e-6)) << imposed << " " << level << " " << target;
  // After its heading the history log holds time, discharge and target at each regulation
  // instant: the first step of each interval of 60 s, the target the law's for the discharge
  // (both written to 4 decimals).
  const std::string hist = test::read_file(dir + "simul.hist");
  std::istringstream lines(hist.substr(std::min(hist.size(), hist.find('\n') + 1)));
  std::vector<double> v;
  for (double x; lines >> x;) v.push_back(x);
  ASSERT_EQ(v.size(), 3u * 34u);  // 2000 s
  for (size_t k = 0; k < 34; ++k) {
    const double t = v[3 * k], q = v[3 * k + 1];
    EXPECT_TRUE(t >= 60.0 * double(k) - 1e-4 && t < 60.0 * double(k) + 0.1) << k << " " << t;
    const double law = crest + std::cbrt(q * q / (9.81 * width * width)) *
                                   (1.0 + 0.793 * std::pow(crest / width, 0.731));
    EXPECT_TRUE(test::close(v[3 * k + 2], law, 1e-4, 0.0)) << k << " " << q;
  }
}

// A weir regulated every 5 s with moves of 10 s, longer than the interval: at steady state
// every column passes the inflow and the cells upstream of the weir stand at the law's level,
// whichever way the dam line is drawn.
TEST(MobileDams, RegulatedLevelIsReached) {
  constexpr double weir_crest = 0.6;
  const double hc = std::cbrt(inflow * inflow / (9.81 * width * width));
  const double law = weir_crest + hc * (1.0 + 0.793 * std::pow(weir_crest / width, 0.731));
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "drawn north to south" : "drawn south to north");
    const std::string dir = write_weir_folder(
        reversed ? "weir_regulated_reversed" : "weir_regulated", 1500.0, weir_crest, 5.0, reversed);
    std::vector<double> columns;
    double upstream = 0.0, logged = 0.0;
    {
      ConsoleCapture quiet;
      THREAD_COUNT one(1);
      run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20, [&](const MESH_2D_FV& b) {
        // The numbering reads the mesh it was given; nothing of the block changes here.
        auto& block = const_cast<MESH_2D_FV&>(b);
        const CELL_NUMBERS numbers(block.node_numbers, block);
        for (int32_t i = 3; i <= length; ++i) {
          double q = 0.0;
          for (int32_t j = 2; j <= width + 1; ++j)
            q += b.block_nodes(numbers.get(i, j))->values().previous(unknown_qx) * b.dy;
          columns.push_back(q);
        }
        // The column of cells just upstream of the weir's line x = 15.
        for (int32_t j = 2; j <= width + 1; ++j) {
          const auto v = b.block_nodes(numbers.get(15, j))->values();
          upstream += (v.previous(unknown_bed) + v.previous(unknown_depth)) / width;
        }
        logged = b.structures->mobile_dams->dams(1).section.history.top->value;
      });
    }
    for (size_t k = 0; k < columns.size(); ++k)
      EXPECT_TRUE(test::close(columns[k], inflow, 0.0, 5e-3)) << k << " " << columns[k];
    EXPECT_NEAR(upstream, law, 0.01);
    // The control line, drawn south to north, is crossed from its left to its right.
    EXPECT_TRUE(test::close(logged, inflow, 0.0, 5e-3)) << logged;
  }
}

// A weir of 8 m (law 2, crest 0.6 m, width 8 m) across a channel of 8 m fed with a constant
// 4 m3/s, its level regulated every 5 s and every 60 s with moves of 10 s, its control line
// drawn south to north and north to south: over the second half of an hour the discharge over
// the dam stays within 2 % of the inflow at every step, the level upstream of it within 0.01 m
// of the law's level for 4 m3/s (0.929 m), and the discharge the law reads is the inflow,
// positive towards the dam whichever way its line is drawn.
TEST(MobileDams, SteadyInflowGivesSteadyDischarge) {
  constexpr double weir_crest = 0.6;
  const CHANNEL c{8, 0.5};
  const double q = c.q * c.columns;
  const double hc = std::cbrt(q * q / (9.81 * c.columns * c.columns));
  const double law = weir_crest + hc * (1.0 + 0.793 * std::pow(weir_crest / c.columns, 0.731));
  ASSERT_NEAR(law, 0.929, 5e-4);
  struct RUN {
    double interval;
    bool control_reversed;
  };
  for (const RUN& r : {RUN{5.0, false}, RUN{60.0, true}}) {
    SCOPED_TRACE("regulated every " + std::to_string(r.interval) + " s" +
                 (r.control_reversed ? ", control line drawn north to south" : ""));
    const std::string dir = write_weir_folder("weir_steady", 3600.0, weir_crest, r.interval,
                                              false, c, r.control_reversed);
    double low = 1e9, high = -1e9, level_low = 1e9, level_high = -1e9, read_low = 1e9,
           read_high = -1e9;
    {
      ConsoleCapture quiet;
      THREAD_COUNT one(1);
      auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
      block->prepare_time_loop();
      const CELL_NUMBERS numbers(block->node_numbers, *block);
      const MOBILE_DAM& dam = block->structures->mobile_dams->dams(1);
      while (block->current_time < 3600.0) {
        block->compute_one_time_step();
        if (block->current_time < 1800.0) continue;
        // The columns just downstream and just upstream of the dam's line x = 15.
        double over = 0.0, upstream = 0.0;
        for (int32_t j = 2; j <= c.columns + 1; ++j) {
          over += block->block_nodes(numbers.get(16, j))->values().previous(unknown_qx) * block->dy;
          const auto v = block->block_nodes(numbers.get(15, j))->values();
          upstream += (v.previous(unknown_bed) + v.previous(unknown_depth)) / c.columns;
        }
        low = std::min(low, over);
        high = std::max(high, over);
        level_low = std::min(level_low, upstream);
        level_high = std::max(level_high, upstream);
        read_low = std::min(read_low, dam.section.history.top->value);
        read_high = std::max(read_high, dam.section.history.top->value);
      }
      block->deallocate_mesh_2d_fv();
    }
    EXPECT_GT(low, 0.98 * q);
    EXPECT_LT(high, 1.02 * q);
    EXPECT_NEAR(level_low, law, 0.01);
    EXPECT_NEAR(level_high, law, 0.01);
    EXPECT_GT(read_low, 0.98 * q);
    EXPECT_LT(read_high, 1.02 * q);
  }
}

TEST(MobileDams, OneAndFourThreadsGiveTheSameBits) {
  int32_t runs = 0;
  expect_same_bits_on_1_and_4_threads([&] {
    const std::string dir = write_weir_folder("weir_threads_" + std::to_string(++runs), 200.0);
    std::vector<double> state;
    ConsoleCapture quiet;
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20, [&](const MESH_2D_FV& b) {
      for (int32_t k = 1; k <= b.block_nodes.size(); ++k)
        for (const int32_t u : {2, 3, 4}) state.push_back(b.block_nodes(k)->values().previous(u));
      const MOBILE_DAM& d = b.structures->mobile_dams->dams(1);
      state.push_back(d.section.history.top->value);
      state.push_back(d.target_value);
    });
    return state;
  });
}

// ---- tunnels ---------------------------------------------------------------------------------

TEST(Tunnels, ReleaseWhatTheIntakeTakes) {
  TUNNEL_BASINS basins("tunnel");
  PROBLEM& p = basins.p;
  BLOCKS_2D_FV_PW& b = *p.block;
  constexpr double interval = TUNNEL_BASINS::interval;
  ASSERT_TRUE(b.structures && b.structures->tunnels);
  MOBILE_DAM& d = b.structures->tunnels->dams(1);
  ASSERT_EQ(d.dam_borders.count, 4);

  // The outlet sides (type of bc 3) and the sign of their imposed normal discharge into their
  // cell: + for the right or upper side of the border, - for the left or lower one.
  std::vector<std::pair<const BORDER_PURE_WATER*, double>> outlets;
  for (int32_t k = 3; k <= 4; ++k) {
    const auto& sides = border_values(d.dam_borders.at(k)).side_links().auxiliary_borders;
    ASSERT_TRUE(sides[0]->type_of_bc == 3 || sides[1]->type_of_bc == 3);
    const bool second = sides[1]->type_of_bc == 3;
    outlets.push_back({sides[second ? 1 : 0], second ? 1.0 : -1.0});
  }
  const auto released = [&] {
    double q = 0.0;
    for (const auto& [side, into] : outlets) q += into * side->bc_values()(2) * *side->length();
    return q;
  };

  // Each step: the block's volume is its initial one plus what the outlets released minus what
  // the intake took (its sides' stage-weighted discharge, as its section reads it). At each
  // regulation instant the outlets release over the coming interval what the intake took over
  // the interval just ended.
  const double v0 = p.volume();
  double moved = 0.0;  // released minus taken since the start, m3
  double taken = 0.0;  // by the intake in the current interval, m3
  double largest = 0.0;
  int32_t instants = 0;
  while (b.current_time < 300.0) {
    const double t = b.current_time;
    const int32_t interval_before = d.last_interval;
    p.step();
    const double dt = b.current_time - t;
    if (d.last_interval != interval_before) {
      ++instants;
      EXPECT_TRUE(test::close(released() * interval, taken, 1e-12, 1e-9))
          << t << " " << released() * interval << " " << taken;
      largest = std::max(largest, taken);
      taken = 0.0;
    }
    const double intake = d.section.compute_integrated_discharge_alt();
    taken += intake * dt;
    moved += (released() - intake) * dt;
    ASSERT_TRUE(test::close(p.volume(), v0 + moved, 0.0, 1e-9))
        << t << " " << p.volume() - v0 << " " << moved;
  }
  EXPECT_EQ(instants, 30);
  EXPECT_GT(largest, 5.0);  // m3 in an interval: the tunnel carried water
  EXPECT_LT(moved, 0.0);    // the last interval's water is still in the tunnel
  EXPECT_EQ(basins.console.text().find("Probleme update valeur"), std::string::npos);
}

TEST(Tunnels, OneAndFourThreadsGiveTheSameBits) {
  int32_t runs = 0;
  expect_same_bits_on_1_and_4_threads([&] {
    TUNNEL_BASINS basins("tunnel_threads_" + std::to_string(++runs));
    basins.p.run(1400);  // three regulation instants
    std::vector<double> state = basins.p.unknown(2);
    for (const int32_t u : {3, 4})
      for (const double v : basins.p.unknown(u)) state.push_back(v);
    const MOBILE_DAM& d = basins.p.block->structures->tunnels->dams(1);
    state.push_back(d.section.history.top->value);
    state.push_back(d.target_value);
    return state;
  });
}

// ---- variable infiltration -------------------------------------------------------------------

// A closed basin of 12 x 6 cells over a gentle bed, still water at 1 m, in three zones: law 1
// (a level-dependent rate), law 3 (a fraction of the depth per step), law 4 (curve number 75),
// a fourth band of cells in no zone.
struct BASIN {
  explicit BASIN(const std::string& name) : p((quiet.clear(), setup(name))) {
    BLOCKS_2D_FV_PW& b = *p.block;
    for (int32_t j = 1; j <= p.setup.nby; ++j)
      for (int32_t i = 1; i <= p.setup.nbx; ++i)
        p.cell(i, j).coefficients()(3) = i <= 3 ? 1.0 : i <= 6 ? 2.0 : i <= 9 ? 3.0 : 0.0;
    test::write_file(b.simulation_path + ".varinfil", "3\n1\n0.5 -1e-5 -2e-4\n3\n2e-5\n4\n75\n");
    b.read_variable_infiltration();
  }
  static PROBLEM_SETUP setup(const std::string& name) {
    PROBLEM_SETUP s = two_stage_setup(name, 12, 6);
    s.bed = [](double x, double y) { return 0.01 * x + 0.005 * y; };
    s.level = [](double, double) { return 1.0; };
    return s;
  }
  // The volume the zones have recorded since the start (negative for water lost).
  double recorded() {
    double v = 0.0;
    for (const VARIABLE_INFILTRATION_ZONE& z : block_structures(*p.block).variable_zones) {
      const STACK_VALUE* r = z.record.top;
      for (int32_t k = 0; k < z.record.count; ++k, r = r->previous) v += r->value;
    }
    return v;
  }
  ConsoleCapture quiet;
  PROBLEM p;
};

TEST(VariableInfiltration, VolumeBalanceCloses) {
  THREAD_COUNT two(2);
  BASIN basin("infiltration_basin");
  const double v0 = basin.p.volume();
  basin.p.run(400);
  const double loss = v0 - basin.p.volume();
  EXPECT_GT(loss, 1e-3 * v0);  // the zones take a visible share of the water
  EXPECT_TRUE(test::close(loss, -basin.recorded(), 0.0, 1e-9)) << loss << " " << basin.recorded();
  // Each zone recorded once per step after its first record.
  for (const VARIABLE_INFILTRATION_ZONE& z : block_structures(*basin.p.block).variable_zones)
    EXPECT_EQ(z.record.count, 401);
  // The zone file reads back as the zone's rates.
  const VARIABLE_INFILTRATION_ZONE& z = block_structures(*basin.p.block).variable_zones(2);
  const std::string file = (test::temp_dir() / "zone2.hyd").string();
  z.write_variable_infiltration(file);
  FILE* f = std::fopen(file.c_str(), "r");
  ASSERT_NE(f, nullptr);
  int n = 0;
  ASSERT_EQ(std::fscanf(f, "%d", &n), 1);
  ASSERT_EQ(n, z.record.count);
  const STACK_VALUE* r = z.record.top->next;
  double previous_time = 0.0;
  for (int32_t k = 1; k <= n; ++k, r = r->next) {
    double t = 0.0, rate = 0.0;
    ASSERT_EQ(std::fscanf(f, "%lf %lf", &t, &rate), 2);
    EXPECT_TRUE(test::close(t, r->time, 0.0, 1e-12));
    const double expected = k == 1 ? 0.0 : -r->value / (r->time - previous_time);
    EXPECT_TRUE(test::close(rate, expected, 1e-300, 1e-12)) << k;
    previous_time = r->time;
  }
  std::fclose(f);
}

TEST(VariableInfiltration, OneAndFourThreadsGiveTheSameBits) {
  int32_t runs = 0;
  expect_same_bits_on_1_and_4_threads([&] {
    BASIN basin("threads_basin_" + std::to_string(++runs));
    basin.p.run(100);
    std::vector<double> state = basin.p.unknown(2);
    state.push_back(basin.recorded());
    return state;
  });
}

}  // namespace
}  // namespace nolt::problems
