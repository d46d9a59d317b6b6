#pragma once
// Blocks of the structure cases: the two-stage blocks they run on, the vector files of their
// lines, and two closed basins joined by a tunnel across a dry ridge.
#include <array>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {

// A block of nbx x nby cells of 1 m in the test's folder `name`, run in two stages.
inline PROBLEM_SETUP two_stage_setup(const std::string& name, int32_t nbx, int32_t nby) {
  PROBLEM_SETUP s;
  s.folder = (test::temp_dir() / name).string();
  s.nbx = nbx;
  s.nby = nby;
  s.stages = 2;
  return s;
}

// A vector file of one zone per entry, each holding the given open lines (x1, y1, x2, y2).
inline void write_lines(const std::string& name,
                        const std::vector<std::vector<std::array<double, 4>>>& zones) {
  ZONES set;
  for (const auto& lines : zones) {
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    for (const auto& [x1, y1, x2, y2] : lines) {
      auto* v = new VECTOR;
      v->add_point_to_vector(x1, y1);
      v->add_point_to_vector(x2, y2);
      zone->vectors.add_vector_to_list(v);
    }
  }
  set.write_zones_file(name);
}

// Two closed basins of cells 2 m by 1 m, on either side of a dry ridge (x from 10 to 12 m): the
// upper one (bed 349 m, level 352.2 m) drains into a tunnel whose intake follows two borders
// across x at x = 4 m; the tunnel releases into the lower one (bed 345 m, level 346 m) across
// one border of x (x = 18 m) and one of y (y = 2 m). Its rating (law 3, a1 = 1) holds the
// intake at about 351.6 m; the outlets share the intake's mean discharge Q1 of the last
// regulation interval by their lengths, q across x and a2 q across y (a2 = -0.5, towards +y
// on the upper side of a border along x): q = Q1 / (1 x 1 + 2 x 0.5).
struct TUNNEL_BASINS {
  explicit TUNNEL_BASINS(const std::string& name) : p((console.clear(), setup(name))) {
    BLOCKS_2D_FV_PW& b = *p.block;
    test::write_file(
        b.simulation_path + ".tunnel",
        "1\ntunnel\n$3\nT\n0\n0\n0\n0\n" + std::to_string(interval) + "\n1\n-0.5\n351.7\n");
    write_lines(b.simulation_path + ".tunnelin.vec", {{{4.0, 1.0, 4.0, 3.0}}});
    write_lines(b.simulation_path + ".tunnelout.vec",
                {{{18.0, 1.0, 18.0, 2.0}, {17.6, 2.0, 16.4, 2.0}}});
    read_mobile_dams_and_tunnels(b);
    b.initialise_firststep();
    // A fixed step that divides the interval: each regulation instant averages the 640 steps
    // of the interval before it.
    b.variable_time_step = false;
    b.time_step = b.previous_time_step = 1.0 / 64.0;
  }
  static PROBLEM_SETUP setup(const std::string& name) {
    PROBLEM_SETUP s = two_stage_setup(name, 12, 4);
    s.dx = 2.0;
    s.manning = 0.03;
    s.bed = [](double x, double) { return x < 10.0 ? 349.0 : x < 12.0 ? 360.0 : 345.0; };
    s.level = [](double x, double) { return x < 10.0 ? 352.2 : x < 12.0 ? 360.0 : 346.0; };
    return s;
  }
  static constexpr double interval = 10.0;  // s
  ConsoleCapture console;
  PROBLEM p;
};

}  // namespace nolt::problems
