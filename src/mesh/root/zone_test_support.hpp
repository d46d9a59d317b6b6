#pragma once
// A model on a regular grid for the zone tests: every cell has a source, a depth and a bed
// elevation; it hands out references to them by kind at cell indices or at a point, and offers
// as exchange points the centres of the cells a polygon touches (all cells without polygon).

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <array>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::test {

class GridModel : public ConcreteModel<MESH_GEN> {
 public:
  GridModel(int32_t nx, int32_t ny, double d = 1.0, double ox = 0.0, double oy = 0.0)
      : nx_(nx), ny_(ny), d_(d), ox_(ox), oy_(oy) {
    source.allocate(nx, ny);
    depth.allocate(nx, ny);
    bed.allocate(nx, ny);
    source.fill(0.0);
    depth.fill(0.0);
    bed.fill(0.0);
    cell_measure = d * d;
  }

  HEADER_NOLT_ARRAY get_mesh_header() override {
    HEADER_NOLT_ARRAY h;
    h.nbx = nx_;
    h.nby = ny_;
    h.dx = d_;
    h.dy = d_;
    h.origx = ox_;
    h.origy = oy_;
    return h;
  }

  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double) override {
    ++reference_requests;
    last_kind = kind;
    int32_t a = 0;
    int32_t b = 0;
    if (i && j) {
      a = *i;
      b = *j;
    } else {
      a = coordinate_to_index(x, ox_, d_);
      b = coordinate_to_index(y, oy_, d_);
    }
    if (a < 1 || b < 1 || a > nx_ || b > ny_) return nullptr;
    switch (kind) {
      case 1:
        return &source(a, b);
      case 6:
        return &depth(a, b);
      case 7:
        return &bed(a, b);
      default:
        return nullptr;
    }
  }

  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t, EXCHANGE_FILTER_COORDINATES* filter) override {
    NOLT_REAL_2D covered;
    covered.init_from_header_real_2d(get_mesh_header());
    const bool polygon = filter != nullptr && filter->vector != nullptr;
    if (polygon) {
      covered.find_cells_in_vector_real_2d(*filter->vector, 0.0, 0.0, std::nullopt, true, true);
    }
    auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
    int32_t n = 0;
    for (int32_t a = 1; a <= nx_; ++a) {
      for (int32_t b = 1; b <= ny_; ++b) n += !polygon || covered.values(a, b) > 0.0f ? 1 : 0;
    }
    list->resize_exchange_list_of_vertex(n);
    int32_t k = 0;
    for (int32_t a = 1; a <= nx_; ++a) {
      for (int32_t b = 1; b <= ny_; ++b) {
        if (polygon && !(covered.values(a, b) > 0.0f)) continue;
        list->vertices(++k).set_vertex(ox_ + (a - 0.5) * d_, oy_ + (b - 0.5) * d_);
      }
    }
    return list;
  }

  Array2<double> source;
  Array2<double> depth;
  Array2<double> bed;
  int32_t reference_requests = 0;
  int32_t last_kind = 0;

 private:
  int32_t nx_, ny_;
  double d_, ox_, oy_;
};

// A folder of one test, made anew under the temporary folder and removed at its end, so that
// tests and programs run side by side never share one.
class ZoneFolder {
 public:
  explicit ZoneFolder(const std::string& name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("nolt_zones_" + name + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~ZoneFolder() { std::filesystem::remove_all(root_); }
  std::string file(const std::string& name) const { return (root_ / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }
  std::string folder() const { return root_.string() + "/"; }

 private:
  std::filesystem::path root_;
};

// A rectangle as a closed polygon.
inline std::unique_ptr<VECTOR> rectangle(double x1, double y1, double x2, double y2) {
  auto v = std::make_unique<VECTOR>();
  v->add_point_to_vector(x1, y1);
  v->add_point_to_vector(x2, y1);
  v->add_point_to_vector(x2, y2);
  v->add_point_to_vector(x1, y2);
  v->close_vector();
  return v;
}

// A vector file of rectangles: one zone per entry, each with its closed rectangles.
inline std::string rectangles_file(const std::vector<std::vector<std::array<double, 4>>>& zones) {
  const std::string attributes =
      "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
      "#FALSE#\n"
      "\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,\"arial\",          10,"
      "           0,#FALSE#\n"
      "#TRUE#\n";
  const auto point = [](double x, double y) {
    return std::to_string(x) + " " + std::to_string(y) + "\n";
  };
  std::string text = "0.0 0.0\n" + std::to_string(zones.size()) + "\n";
  for (const auto& zone : zones) {
    text += "zone\n" + std::to_string(zone.size()) + "\n";
    for (const auto& r : zone) {
      text += "rectangle\n5\n" + point(r[0], r[1]) + point(r[2], r[1]) + point(r[2], r[3]) +
              point(r[0], r[3]) + point(r[0], r[1]) + attributes;
    }
  }
  return text;
}

// A zone-number grid file (integers) with its header.
inline std::string write_zone_grid(const std::string& path, int32_t nx, int32_t ny, double d,
                                   double ox, double oy, const std::vector<int32_t>& values) {
  NOLT_INTEGER_2D a;
  a.nbx = nx;
  a.nby = ny;
  a.dx = d;
  a.dy = d;
  a.origx = ox;
  a.origy = oy;
  a.allocate_integer_2d();
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) a.values(i, j) = values[static_cast<size_t>((j - 1) * nx + i - 1)];
  }
  a.write_array_within_size(path);
  return path;
}

}  // namespace nolt::test
