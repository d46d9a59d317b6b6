#pragma once
// The small basin of the hydrology tests, made on disk by formula: a DEM of 40 x 30 cells of
// 100 m holding one valley, its station description, the drainage basin's parameters and a
// "Main_model.param" with two interior points on the river.
//
// The valley: z(i, j) = 100 + 1.0 (j - 1) + 5.0 |i - c| + 0.01 (i - c) metres for cell (i, j)
// (1-based, origin at the lower-left corner), channel column c = 20. The hillsides fall 5 m
// per cell towards the channel, the channel 1 m per cell towards row 2, so every active cell
// has exactly one steepest neighbour (the small tilt across makes the two sides differ): the
// hillside cells flow across to the channel, the channel down to its lowest active cell, the
// outlet. The outer ring of cells is inactive (the mask made from the DEM).

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "test_support.hpp"

namespace nolt::test::small_basin {

constexpr int32_t nx = 40;
constexpr int32_t ny = 30;
constexpr double cell = 100.0;
constexpr double origin_x = 1000.0;
constexpr double origin_y = 2000.0;
constexpr int32_t channel = 20;
// Drained area (km2) from which a cell is a river cell: more than one row of the valley.
constexpr double river_threshold = 0.5;

inline double elevation(int32_t i, int32_t j) {
  return 100.0 + 1.0 * (j - 1) + 5.0 * std::abs(i - channel) + 0.01 * (i - channel);
}
inline double centre_x(int32_t i) { return origin_x + (i - 0.5) * cell; }
inline double centre_y(int32_t j) { return origin_y + (j - 0.5) * cell; }

// The rows of the outlet station and of the two interior points, on the channel.
constexpr int32_t outlet_row = 3;
constexpr int32_t interior_rows[2] = {12, 20};

// The grid of the DEM and of the land-use map.
inline HEADER_NOLT_ARRAY grid() {
  HEADER_NOLT_ARRAY h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = cell;
  h.dy = cell;
  h.origx = origin_x;
  h.origy = origin_y;
  return h;
}

// The topography file "mnt.flt" (with its header) in the folder.
inline void write_dem(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const HEADER_NOLT_ARRAY h = grid();
  NOLT_REAL_2D dem;
  dem.init_from_header_real_2d(h);
  for (int32_t i = 1; i <= nx; ++i) {
    for (int32_t j = 1; j <= ny; ++j) dem.values(i, j) = static_cast<float>(elevation(i, j));
  }
  dem.write_array_within_size((folder / "mnt.flt").string(), false);
}

// The land-use folder: every cell of code 7, class 1 (forest).
inline void write_landuse(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  write_file(folder / "Landuse_index_transform.txt", "1 1\n7 1\n");
  const HEADER_NOLT_ARRAY h = grid();
  NOLT_REAL_2D codes;
  codes.init_from_header_real_2d(h);
  codes.values.fill(7.0f);
  codes.write_array_within_size((folder / "Occup_sol.flt").string(), false);
}

inline std::string number(double v) { return std::to_string(v); }

// The station description: the outlet station (code 6001) and one gauge per interior point.
inline std::string station_description() {
  std::string text = "1, \"out\", 6001, \"Outlet\", \"Brook\", 1, 1, 2000, " +
                     number(centre_x(channel)) + ", " + number(centre_y(outlet_row)) + ", 90.0\n";
  for (int32_t k = 0; k < 2; ++k) {
    text += std::to_string(k + 2) + ", \"g" + std::to_string(k + 2) + "\", " +
            std::to_string(6002 + k) + ", \"Gauge" + std::to_string(k + 2) + "\", \"Brook\", 1, 1, 2000, " +
            number(centre_x(channel)) + ", " + number(centre_y(interior_rows[k])) + ", 100.0\n";
  }
  return text;
}

// The model folder: "dem", "landuse", "Stations" and "Characteristic_maps/Drainage_basin.param" made;
// "Main_model.param" holds the groups given after the ones of the small basin.
inline void write_model_folder(const std::filesystem::path& root, const std::string& groups) {
  write_dem(root / "dem");
  write_landuse(root / "landuse");
  std::filesystem::create_directories(root / "Stations");
  write_file(root / "Stations" / "Stations_ZPH.txt", station_description());
  std::filesystem::create_directories(root / "Characteristic_maps");
  write_file(root / "Characteristic_maps" / "Drainage_basin.param",
             " Preprocessing DEM :\nnb Neighbors\t8\n Preprocessing Flux :\n"
             "threshold convergence\t" + number(river_threshold) + "\n");
  std::string main =
      " Measuring stations ZPH :\nDirectory\t./Stations\nFilename\tStations_ZPH.txt\nTo read\t0\n"
      " Outlet Coordinates :\nX\t" + number(centre_x(channel)) + "\nY\t" +
      number(centre_y(outlet_row)) + "\n"
      " Topographical mesh :\nSpace step\t100.0\n"
      " Topography :\nDirectory\t./dem\nFilename\tmnt.flt\n"
      " LandUse :\nDirectory\t./landuse\n";
  for (int32_t k = 0; k < 2; ++k) {
    main += " Interior point " + std::to_string(k + 1) + " :\nWhich type\t0\nX\t" +
            number(centre_x(channel)) + "\nY\t" + number(centre_y(interior_rows[k])) +
            "\nActive\t1\n";
  }
  write_file(root / "Main_model.param", main + groups);
}

// The sub-basin of a cell by the generator's formula: its steepest-descent path crosses to the
// channel in its own row, then runs down the channel; the first interior point met (rank 3 at
// row 20, rank 2 at row 12) or the outlet (rank 1, row 3) takes it. Row 2 lies below the outlet.
inline int32_t subbasin_of_cell(int32_t i, int32_t j) {
  if (i < 2 || i > nx - 1 || j < outlet_row || j > ny - 1) return 0;
  return j >= interior_rows[1] ? 3 : j >= interior_rows[0] ? 2 : 1;
}

// The part of cell (i, j) on gauge a's side of the perpendicular bisector of gauges a and b:
// the cell's square clipped by the half-plane nearer a.
inline double cell_share_towards(int32_t i, int32_t j, const std::array<double, 2>& a,
                                 const std::array<double, 2>& b) {
  const double nx_ = b[0] - a[0], ny_ = b[1] - a[1];
  const double c = 0.5 * (b[0] * b[0] + b[1] * b[1] - a[0] * a[0] - a[1] * a[1]);
  const auto side = [&](const std::array<double, 2>& p) { return c - (nx_ * p[0] + ny_ * p[1]); };
  const double x0 = centre_x(i) - 0.5 * cell, y0 = centre_y(j) - 0.5 * cell;
  const std::array<std::array<double, 2>, 4> square{
      {{x0, y0}, {x0 + cell, y0}, {x0 + cell, y0 + cell}, {x0, y0 + cell}}};
  std::array<std::array<double, 2>, 8> kept{};
  size_t n = 0;
  for (size_t k = 0; k < 4; ++k) {
    const auto& p = square[k];
    const auto& q = square[(k + 1) % 4];
    const double sp = side(p), sq = side(q);
    if (sp >= 0.0) kept[n++] = p;
    if ((sp >= 0.0) != (sq >= 0.0)) {
      const double t = sp / (sp - sq);
      kept[n++] = {p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])};
    }
  }
  double twice_area = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const auto& p = kept[k];
    const auto& q = kept[(k + 1) % n];
    twice_area += p[0] * q[1] - q[0] * p[1];
  }
  return 0.5 * std::abs(twice_area) / (cell * cell);
}

// The weights of two gauges in the areal rain of sub-basin k, shared by their bisector: each
// cell takes the rain of the gauge nearest its centre over the part of it on that gauge's side
// (the zone that holds a centre gives the covered part of its cell), the sum divided by the
// cell count. No centre may lie on the bisector: which zone holds it is then a matter of the
// polygon test.
inline std::array<double, 2> areal_gauge_weights(int32_t k,
                                                 const std::array<std::array<double, 2>, 2>& g) {
  std::array<double, 2> w{0.0, 0.0};
  int32_t cells = 0;
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      if (subbasin_of_cell(i, j) != k) continue;
      ++cells;
      const double d0 = std::hypot(centre_x(i) - g[0][0], centre_y(j) - g[0][1]);
      const double d1 = std::hypot(centre_x(i) - g[1][0], centre_y(j) - g[1][1]);
      const int near = d0 < d1 ? 0 : 1;
      w[near] += cell_share_towards(i, j, g[near], g[1 - near]);
    }
  }
  if (cells > 0) {
    w[0] /= cells;
    w[1] /= cells;
  }
  return w;
}

// Two rain gauges of codes 11 and 12, one low on the left hillside and one high on the right,
// a little off the cell centres so that no centre lies on their bisector, and their hourly
// rain (mm/h) at record k (0-based): showers in the first hours of each day.
inline std::array<std::array<double, 2>, 2> rain_gauge_positions() {
  return {{{centre_x(8) + 13.0, centre_y(6) + 7.0}, {centre_x(30) - 11.0, centre_y(24)}}};
}
inline double gauge_rain(int32_t k, int32_t g) {
  return g == 0 ? (k % 24 < 6 ? 0.5 * (k % 7) : 0.0) : (k % 24 < 8 ? 0.25 * (k % 5) + 0.1 : 0.0);
}

// The gauge folder: "Bilan_Phor.txt" with `hours` hourly records from 1 January of 20yy, 0 h,
// and "Pluviograph_code_coordinates.txt".
inline void write_rain_gauges(const std::filesystem::path& folder, int32_t hours, int32_t yy) {
  std::filesystem::create_directories(folder);
  static constexpr int32_t month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = yy % 4 == 0;
  std::string balance = std::to_string(hours) + "\n2\n11 12\n";
  int32_t day = 1, month = 1, year = yy;
  const auto two = [](int32_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  for (int32_t k = 0; k < hours; ++k) {
    balance += two(day) + "-" + two(month) + "-" + two(year) + " " + std::to_string(k % 24) + " " +
               std::to_string(gauge_rain(k, 0)) + " " + std::to_string(gauge_rain(k, 1)) + "\n";
    if (k % 24 == 23) {
      const int32_t length = month_days[month - 1] + (month == 2 && leap ? 1 : 0);
      if (++day > length) {
        day = 1;
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
    }
  }
  write_file(folder / "Bilan_Phor.txt", balance);
  const auto g = rain_gauge_positions();
  write_file(folder / "Pluviograph_code_coordinates.txt",
             "2\n11 " + number(g[0][0]) + " " + number(g[0][1]) + "\n12 " + number(g[1][0]) + " " +
                 number(g[1][1]) + "\n");
}

// The groups of a gauge-fed run of model type `type` over the window from `start` to `end`
// (texts YYYYMMDD-HHMMSS), every preprocessing switch at `switches`; the forced exchanges are
// looked for in the model's folder (there are none).
inline std::string gauge_run_groups(int32_t switches, int32_t type, const std::string& start,
                                    const std::string& end) {
  const std::string s = std::to_string(switches);
  return " Atmospheric data :\nType of source\t4\nTime step\t3600\n"
         " Preprocessing :\nWhole basin (atmospheric geometry & data)\t" + s +
         "\nSubbasin (atmospheric geometry & data)\t" + s + "\nCropping topo\t0\n"
         "Delimiting subbasin\t" + s + "\nLumped input\t" + s + "\n"
         " Temporal Parameters :\nStart date time\t" + start + "\nEnd date time\t" + end +
         "\nTime step\t3600\n ZPH Rain :\nDirectory\t./rain\n"
         " Model Type :\nSpatial distribution\t2\nType of hydrological model\t" +
         std::to_string(type) + "\n Semi distributed model :\nHow many?\t2\n"
         " Forced Exchanges :\nDirectory\t.\nFilename\tN-O\nManual properties definition\t0\n";
}

}  // namespace nolt::test::small_basin
