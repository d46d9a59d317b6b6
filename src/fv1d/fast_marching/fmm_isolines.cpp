// The isoline file of a fast-marching grid: the level field (value 3 of the nodes) cut at one
// level by marching squares, one straight segment per line.
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/files/whole_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"

namespace nolt {

namespace {

struct ISO_POINT {
  double x = 0.0;
  double y = 0.0;
};

void append_segment(std::string& out, const ISO_POINT& a, const ISO_POINT& b) {
  out += format_fixed(a.x, 10, 5);
  out += format_fixed(a.y, 10, 5);
  out += format_fixed(b.x, 10, 5);
  out += format_fixed(b.y, 10, 5);
  out += '\n';
}

}  // namespace

void FAST_MARCHING::write_isolines_iso(double level, std::optional<std::string> path) {
  const std::string name =
      std::string(trim_trailing_blanks(path ? std::string_view(*path) : simulation_path)) + ".iso";
  std::string out;
  if (nodes_by_code.is_allocated() && nodes_by_code.lbound() <= 1 && nodes_by_code.ubound() >= 1) {
    DYNAMIC_LIST_OF_FMM_NODE& all = nodes_by_code(1);
    for (int32_t p = 1; p <= all.count; ++p) {
      const FMM_NODE& node = *all(p);
      const FMM_NODE* e = node.east_fmm();
      const FMM_NODE* n = node.north_fmm();
      if (e == nullptr || n == nullptr || n->east_fmm() == nullptr) continue;
      const FMM_NODE* ne = n->east_fmm();
      const double d0 = node.values(3) - level;
      const double d1 = e->values(3) - level;
      const double d2 = ne->values(3) - level;
      const double d3 = n->values(3) - level;
      // A corner exactly at the level counts as above it.
      const int32_t k = (d0 >= 0 ? 1 : 0) + (d1 >= 0 ? 2 : 0) + (d2 >= 0 ? 4 : 0) + (d3 >= 0 ? 8 : 0);
      if (k == 0 || k == 15) continue;
      const double x = node.place().x;
      const double y = node.place().y;
      const ISO_POINT pw{x, zero_crossing_position(y, d0, d3, dy)};
      const ISO_POINT pe{x + dx, zero_crossing_position(y, d1, d2, dy)};
      const ISO_POINT ps{zero_crossing_position(x, d0, d1, dx), y};
      const ISO_POINT pn{zero_crossing_position(x, d3, d2, dx), y + dy};
      switch (k) {
        case 1: case 14: append_segment(out, pw, ps); break;
        case 2: case 13: append_segment(out, ps, pe); break;
        case 3: case 12: append_segment(out, pw, pe); break;
        case 4: case 11: append_segment(out, pn, pe); break;
        case 6: case 9: append_segment(out, ps, pn); break;
        case 7: case 8: append_segment(out, pw, pn); break;
        default: {
          // Saddle: the sign of Z pairs the crossings; Z = 0 is paired as Z > 0 so that every
          // line stays one segment.
          const double z = d0 * d2 - d1 * d3;
          if (z >= 0) {
            append_segment(out, pw, ps);
            append_segment(out, pe, pn);
          } else {
            append_segment(out, pw, pn);
            append_segment(out, pe, ps);
          }
        }
      }
    }
  }
  if (!write_whole_file(name, out)) write_list() << "WARNING: cannot write " << name;
}

}  // namespace nolt
