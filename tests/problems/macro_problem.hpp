#pragma once
// A macro-cell block (model code 21) of nbx x ny cells whose bed and initial level are given
// on a grid ten times finer, set up and ready to step; its cells store volumes and read their
// levels from their relations.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/tabular_values_complexe.hpp"
#include "problem_block.hpp"

namespace nolt::problems {

inline constexpr int32_t fine_factor = 10;

struct MACRO_SETUP {
  std::string folder;
  int32_t nbx = 8;
  int32_t nby = 6;
  double dx = 1.0;
  double courant = 0.25;
  CELL_FUNCTION bed = [](double, double) { return 0.0; };    // on the fine grid
  CELL_FUNCTION level = [](double, double) { return 1.0; };  // initial water level
  // The volumes of the cells those of their relations at the level of their centres (the
  // transfer integrates the fine depths in single precision); 0 in a cell the level leaves dry.
  bool volumes_from_relations = false;
  int32_t stages = 1;
  bool wet_and_dry = true;  // the block of wet and dry cells, else the pure-water block
};

// A macro-cell block of nbx x nby active cells of dx inside the inactive ring, its bed and
// depth given on a grid ten times finer.
struct MACRO_PROBLEM : PROBLEM_RUN {
  explicit MACRO_PROBLEM(const MACRO_SETUP& s)
      : PROBLEM_RUN(s.wet_and_dry ? std::make_unique<BLOCKS_2D_FV_PW_WETANDDRY>()
                                  : std::make_unique<BLOCKS_2D_FV_PW>(),
                    s.nbx, s.nby),
        setup(s) {
    BLOCKS_2D_FV_PW& b = *block;
    set_problem_parameters(b, s.folder, 21, s.courant, s.stages, 1);
    mesh_problem_grid(b, s.nbx, s.nby, s.dx, s.dx);
    const int32_t nx = s.nbx + 2, ny = s.nby + 2;
    HEADER_NOLT_ARRAY coarse;
    coarse.nbx = nx;
    coarse.nby = ny;
    coarse.dx = coarse.dy = s.dx;
    coarse.origx = coarse.origy = -s.dx;
    // The fine grid over the whole block grid.
    HEADER_NOLT_ARRAY fine = coarse;
    fine.nbx = nx * fine_factor;
    fine.nby = ny * fine_factor;
    fine.dx = fine.dy = s.dx / fine_factor;
    NOLT_REAL_2D z;
    z.init_from_header_real_2d(fine);
    NOLT_REAL_2D h;
    h.init_from_header_real_2d(fine);
    for (int32_t j = 1; j <= fine.nby; ++j) {
      for (int32_t i = 1; i <= fine.nbx; ++i) {
        const double x = fine.origx + (i - 0.5) * fine.dx;
        const double y = fine.origy + (j - 0.5) * fine.dy;
        z.values(i, j) = static_cast<float>(s.bed(x, y));
        h.values(i, j) = std::max(0.0f, static_cast<float>(s.level(x, y)) - z.values(i, j));
      }
    }
    b.put_array_values_into_nodes(z, 1, 1);
    b.put_array_values_into_nodes(h, 2, 1);
    if (s.volumes_from_relations) {
      for (int32_t n = 1; n <= b.node_count; ++n) {
        NODE_2D_PURE_WATER& c = *b.block_nodes(n);
        const TABULAR_VALUES& r = *c.arrays().relation;
        std::vector<double> row(static_cast<size_t>(r.column_count));
        const double level = s.level(c.centre().x, c.centre().y);
        read_tabular_values_linear(r, level, row, 1);
        // The volume whose level reads back as the level itself, bit for bit: the cells at
        // rest then see the same level on both sides of every border. A cell whose every fine
        // cell stands at or above the level holds nothing.
        double volume = row[1];
        for (int32_t k = 0; k < 64 && volume > 0.0; ++k) {
          read_tabular_values_linear(r, volume, row, 2);
          if (row[0] == level) break;
          volume = std::nextafter(volume, row[0] < level ? 1e300 : -1e300);
        }
        c.values()(slot_previous, unknown_depth) = volume;
      }
    }
    finish_problem_setup(b);
  }

  // The water level of a cell: its relation read at its stored volume.
  double level(int32_t i, int32_t j) const {
    const NODE_2D_PURE_WATER& c = cell(i, j);
    const TABULAR_VALUES& r = *c.arrays().relation;
    std::vector<double> row(static_cast<size_t>(r.column_count));
    read_tabular_values_linear(r, c.values().previous(unknown_depth), row, 2);
    return row[0];
  }
  double volume() const {
    double v = 0.0;
    for (double x : unknown(unknown_depth)) v += x;
    return v;
  }

  MACRO_SETUP setup;
};

// Bumps of height 0.25 on a base of 0.125, in multiples of 1/64 so that every depth is exact.
inline double bumps(double x, double y) {
  const double b = 0.125 + 0.25 * std::fabs(std::sin(1.3 * x) * std::cos(0.9 * y));
  return std::round(b * 64.0) / 64.0;
}

}  // namespace nolt::problems
