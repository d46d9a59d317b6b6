#pragma once
// Small river networks for the zone tests: reaches given by their vertices, meshed into
// pure-water nodes, and topography grids written as array files.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "test_support.hpp"

namespace nolt::test {

// A river network of the given reaches (one zone), meshed, with half-lines of `half_length`
// across every border that has them.
inline void mesh_river(NETWORK_1D_FV_PW& network, const std::vector<Reach>& reaches,
                       double half_length) {
  add_zone(network.skeleton, reaches);
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
  network.influence_distance = half_length;
  network.check_network_boundaries_1d();
}

// A grid of nx x ny cells of size h from (x0, y0), its values from f(x, y) at the cell
// centres, written under `name` in the folder; returns the file name.
template <class F>
std::string write_grid(const std::filesystem::path& folder, const std::string& name, int32_t nx,
                       int32_t ny, double h, double x0, double y0, F f) {
  NOLT_REAL_2D a;
  a.init_header_values(1, nx, ny, h, h, x0, y0, 0.0, 0.0);
  a.allocate_real_2d();
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i)
      a.values(i, j) = static_cast<float>(f(x0 + (i - 0.5) * h, y0 + (j - 0.5) * h));
  }
  const std::string file = (folder / name).string();
  a.write_array_within_size(file);
  return file;
}

// The vertices of a vector in chain order, as (x, y).
inline std::vector<std::array<double, 2>> points_of(const VECTOR& v) {
  std::vector<std::array<double, 2>> out;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t c = 0; r != nullptr && c < v.nb_vertices; ++c, r = r->next)
    out.push_back({r->vertex->x, r->vertex->y});
  return out;
}

// A new closed rectangle from (x0, y0) to (x1, y1), counter-clockwise from (x0, y0).
inline VECTOR* rectangle_polygon(double x0, double y0, double x1, double y1) {
  auto* p = new VECTOR;
  for (const auto& c : std::vector<std::array<double, 2>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
    p->add_point_to_vector(c[0], c[1]);
  p->close_vector();
  return p;
}

}  // namespace nolt::test
