#include <unistd.h>

#include <array>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/process/run_command.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

std::string make_grid_file(const std::string& name, const std::string& cdl) {
  const std::string cdl_path = (test::temp_dir() / (name + ".cdl")).string();
  const std::string nc_path = (test::temp_dir() / (name + ".nc")).string();
  test::write_file(cdl_path, cdl);
  EXPECT_EQ(run_command("ncgen", {"-k", "nc4", "-o", nc_path, cdl_path}), 0) << cdl;
  return nc_path;
}

std::string number_list(const std::vector<double>& v) {
  std::string out;
  char buffer[40];
  for (size_t k = 0; k < v.size(); ++k) {
    std::snprintf(buffer, sizeof buffer, "%.9g", v[k]);
    out += (k == 0 ? "" : ", ") + std::string(buffer);
  }
  return out;
}

// The corners of a zone's ring in walking order.
std::vector<std::pair<double, double>> ring_of(const ZONE& z) {
  std::vector<std::pair<double, double>> out;
  for (const SEGMENT_PTR* r : test::records_of(z.vectors.vector(1))) {
    out.emplace_back(r->vertex->x, r->vertex->y);
  }
  return out;
}

// Whether the mean of a zone's four corners lies within 30 m of the node at (lon, lat).
bool centred_on(const ZONE& zone, double lon, double lat) {
  double xn = 0.0, yn = 0.0;
  latlong_to_lambert72(static_cast<float>(lon), static_cast<float>(lat), xn, yn);
  const auto r = ring_of(zone);
  return test::close(0.25 * (r[0].first + r[1].first + r[2].first + r[3].first), xn, 30.0, 0.0) &&
         test::close(0.25 * (r[0].second + r[1].second + r[2].second + r[3].second), yn, 30.0, 0.0);
}

TEST(NetcdfZones, AxesGiveOneZonePerCellInRowOrder) {
  const std::string file = make_grid_file("axes", R"(netcdf axes {
dimensions:
  lon = 3 ;
  lat = 2 ;
variables:
  float rain(lat, lon) ;
  float lon(lon) ;
  float lat(lat) ;
data:
  lon = 4.30, 4.35, 4.40 ;
  lat = 50.80, 50.85 ;
}
)");
  ZONES z;
  DYNAMIC_LIST_OF_INTEGER numbers;
  ConsoleCapture console;
  z.read_zones_from_netcdf_grid(file, numbers);

  ASSERT_EQ(z.zones.count, 6);
  ASSERT_EQ(numbers.count, 6);
  EXPECT_EQ(numbers.row_length, 3);
  // Node (i, j) of the axes, for the centre of each cell.
  const double lons[] = {4.30, 4.35, 4.40}, lats[] = {50.80, 50.85};
  for (int32_t m = 1; m <= 6; ++m) {
    const ZONE& zone = z.zones.zone(m);
    EXPECT_EQ(zone.name, "zone_" + std::to_string(m));
    EXPECT_EQ(zone.position, m);
    EXPECT_TRUE(zone.in_use);
    EXPECT_EQ(zone.ref_count, 1);
    EXPECT_EQ(numbers.values(m), m);
    ASSERT_EQ(zone.vectors.count, 1);
    const VECTOR& v = zone.vectors.vector(1);
    EXPECT_TRUE(v.closed);
    EXPECT_EQ(v.nb_vertices, 4);
    EXPECT_TRUE(test::chain_is_sound(v));

    // The ring runs (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1): up the first index, then
    // the second, around the cell's node.
    const int32_t i = (m - 1) % 3 + 1, j = (m - 1) / 3 + 1;
    const auto r = ring_of(zone);
    EXPECT_LT(r[0].first, r[1].first);
    EXPECT_LT(r[1].second, r[2].second);
    EXPECT_GT(r[2].first, r[3].first);
    EXPECT_GT(r[3].second, r[0].second);
    EXPECT_TRUE(centred_on(zone, lons[i - 1], lats[j - 1])) << m;
  }
  // Neighbouring cells share their corners.
  EXPECT_EQ(ring_of(z.zones.zone(1))[1], ring_of(z.zones.zone(2))[0]);
  EXPECT_EQ(ring_of(z.zones.zone(1))[2], ring_of(z.zones.zone(4))[1]);

  // A set read again is emptied and refilled.
  z.read_zones_from_netcdf_grid(file, numbers);
  EXPECT_EQ(z.zones.count, 6);
  EXPECT_EQ(numbers.count, 6);
  EXPECT_EQ(z.zones.zone(1).name, "zone_1");

  // Of several variables named as a coordinate, the last in the file's order gives it.
  const std::string later = make_grid_file("later", R"(netcdf later {
dimensions:
  lon = 2 ;
  lat = 2 ;
variables:
  float LAT(lat) ;
  float longitude(lon) ;
  float lat(lat) ;
  float LON(lon) ;
data:
  LAT = 10.0, 10.1 ;
  longitude = 1.0, 1.1 ;
  lat = 50.80, 50.85 ;
  LON = 4.30, 4.35 ;
}
)");
  z.read_zones_from_netcdf_grid(later, numbers);
  ASSERT_EQ(z.zones.count, 4);
  EXPECT_TRUE(centred_on(z.zones.zone(1), 4.30, 50.80));
  EXPECT_TRUE(centred_on(z.zones.zone(4), 4.35, 50.85));
}

// Fields of latitude and longitude made from a regular Lambert grid of 1 km: every cell is the
// square of side 1 km centred on its node (the angles pass through 32-bit reals: 2 m).
TEST(NetcdfZones, RegularLambertFieldsGiveSquaresAroundTheirNodes) {
  const double s = 1000.0, x0 = 150000.0, y0 = 160000.0;
  struct Shape {
    int32_t nx, ny;
  };
  for (const Shape shape : {Shape{4, 3}, Shape{3, 2}, Shape{2, 3}, Shape{2, 2}}) {
    const int32_t nx = shape.nx, ny = shape.ny;
    std::vector<double> lons, lats;
    for (int32_t j = 1; j <= ny; ++j) {
      for (int32_t i = 1; i <= nx; ++i) {
        double lon = 0.0, lat = 0.0;
        lambert72_to_latlong(x0 + (i - 1) * s, y0 + (j - 1) * s, lon, lat);
        lons.push_back(lon);
        lats.push_back(lat);
      }
    }
    const std::string name = "field" + std::to_string(nx) + std::to_string(ny);
    const std::string file = make_grid_file(
        name, "netcdf f {\ndimensions:\n  x = " + std::to_string(nx) +
                  " ;\n  y = " + std::to_string(ny) +
                  " ;\nvariables:\n  float longitude(y, x) ;\n  float latitude(y, x) ;\ndata:\n"
                  "  longitude = " +
                  number_list(lons) + " ;\n  latitude = " + number_list(lats) + " ;\n}\n");
    ZONES z;
    DYNAMIC_LIST_OF_INTEGER numbers;
    ConsoleCapture console;
    z.read_zones_from_netcdf_grid(file, numbers);
    ASSERT_EQ(z.zones.count, nx * ny) << name;
    EXPECT_EQ(numbers.row_length, nx);
    for (int32_t j = 1; j <= ny; ++j) {
      for (int32_t i = 1; i <= nx; ++i) {
        const double xn = x0 + (i - 1) * s, yn = y0 + (j - 1) * s;
        const std::vector<double> xs = {xn - s / 2, xn + s / 2, xn + s / 2, xn - s / 2};
        const std::vector<double> ys = {yn - s / 2, yn - s / 2, yn + s / 2, yn + s / 2};
        const auto r = ring_of(z.zones.zone((j - 1) * nx + i));
        std::vector<double> rx, ry;
        for (const auto& [px, py] : r) {
          rx.push_back(px);
          ry.push_back(py);
        }
        EXPECT_TRUE(test::all_close(rx, xs, 2.0, 0.0)) << name << " cell " << i << " " << j;
        EXPECT_TRUE(test::all_close(ry, ys, 2.0, 0.0)) << name << " cell " << i << " " << j;
      }
    }
  }
}

// Axes that decrease give the same cells as those that increase, numbered from the other end.
TEST(NetcdfZones, DecreasingAxesGiveTheSameCellsFromTheOtherEnd) {
  const char* const axes =
      "netcdf a {\ndimensions:\n lon = 3 ;\n lat = 2 ;\nvariables:\n"
      " float lon(lon) ;\n float lat(lat) ;\ndata:\n lon = %s ;\n"
      " lat = %s ;\n}\n";
  char up[300], down[300];
  std::snprintf(up, sizeof up, axes, "4.30, 4.35, 4.40", "50.80, 50.85");
  std::snprintf(down, sizeof down, axes, "4.40, 4.35, 4.30", "50.85, 50.80");
  ZONES a, b;
  DYNAMIC_LIST_OF_INTEGER na, nb;
  ConsoleCapture console;
  a.read_zones_from_netcdf_grid(make_grid_file("up", up), na);
  b.read_zones_from_netcdf_grid(make_grid_file("down", down), nb);
  ASSERT_EQ(a.zones.count, 6);
  ASSERT_EQ(b.zones.count, 6);
  for (int32_t j = 1; j <= 2; ++j) {
    for (int32_t i = 1; i <= 3; ++i) {
      std::array<double, 4> ua{}, ub{};
      a.zones.zone((j - 1) * 3 + i).vectors.vector(1).get_vector_bounds(ua[0], ua[1], ua[2], ua[3]);
      b.zones.zone((2 - j) * 3 + (4 - i))
          .vectors.vector(1)
          .get_vector_bounds(ub[0], ub[1], ub[2], ub[3]);
      for (int32_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(test::close(ua[k], ub[k], 1e-6, 0.0)) << i << " " << j << " " << k;
      }
    }
  }
}

// Longitudes east from 0 to 360 degrees name the same meridians as -180 to 180: a grid across
// the prime meridian written either way gives the same cells, and none spans the globe.
TEST(NetcdfZones, LongitudesFrom0To360GiveTheCellsOfTheSameMeridians) {
  const char* const axes =
      "netcdf a {\ndimensions:\n lon = 4 ;\n lat = 3 ;\nvariables:\n"
      " float lon(lon) ;\n float lat(lat) ;\ndata:\n lon = %s ;\n"
      " lat = 50.6, 50.7, 50.8 ;\n}\n";
  char west[300], east[300];
  std::snprintf(west, sizeof west, axes, "-0.2, -0.1, 0, 0.1");
  std::snprintf(east, sizeof east, axes, "359.8, 359.9, 360, 0.1");
  ZONES a, b;
  DYNAMIC_LIST_OF_INTEGER na, nb;
  ConsoleCapture console;
  a.read_zones_from_netcdf_grid(make_grid_file("west", west), na);
  b.read_zones_from_netcdf_grid(make_grid_file("east", east), nb);
  ASSERT_EQ(a.zones.count, 12);
  ASSERT_EQ(b.zones.count, 12);
  for (int32_t m = 1; m <= 12; ++m) {
    const auto ra = ring_of(a.zones.zone(m)), rb = ring_of(b.zones.zone(m));
    // A 32-bit real near 360 holds a degree to 3e-5 (2 m here), a border corner twice that.
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_TRUE(test::close(rb[k].first, ra[k].first, 5.0, 0.0)) << m << " " << k;
      EXPECT_TRUE(test::close(rb[k].second, ra[k].second, 5.0, 0.0)) << m << " " << k;
    }
    // About 7 km by 11 km at this latitude.
    EXPECT_LT(std::abs(rb[1].first - rb[0].first), 8000.0) << m;
  }
}

// Grids whose zones the machine cannot hold stop before anything is allocated, naming the file,
// the grid's size and the bytes its zones would take (a zone takes about 1.8 kB with its ring):
// axes of 10^4 x 10^4 nodes, which the check once passed at 32 bytes a cell, and a long axis
// whose coordinate variable alone takes 1 GB, refused before it is read.
TEST(NetcdfZones, GridsPastTheMachinesMemoryStopBeforeAllocating) {
  struct Case {
    int64_t nx, ny;
    const char* message_part;
  };
  const std::vector<Case> cases = {
      {10000, 10000,
       "(lon x lat = 10000 x 10000, 185600000000 bytes for its zones): its 10000 x 10000 cells "
       "of 1856 bytes need more memory than this machine has: nothing is allocated"},
      {2, 268435456,
       "(lon x lat = 2 x 268435456, 996432412672 bytes for its zones): its 2 x 268435456 cells "
       "of 1856 bytes need more memory than this machine has: nothing is allocated"},
      {4000, 4000, "(lon x lat = 4000 x 4000, 29696000000 bytes for its zones)"},
  };
  const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE));
  int32_t n = 0;
  for (const Case& c : cases) {
    // A machine that holds the zones would build them: not a case for it.
    if (double(c.nx * c.ny) * 1856.0 < memory) continue;
    const std::string file = make_grid_file(
        "large" + std::to_string(++n),
        "netcdf a {\ndimensions:\n lon = " + std::to_string(c.nx) + " ;\n lat = " +
            std::to_string(c.ny) + " ;\nvariables:\n float lon(lon) ;\n float lat(lat) ;\n}\n");
    ZONES z;
    DYNAMIC_LIST_OF_INTEGER numbers;
    ConsoleCapture console;
    try {
      z.read_zones_from_netcdf_grid(file, numbers);
      ADD_FAILURE() << c.nx << " x " << c.ny << ": no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find("The grid of netCDF file " + file + " " + c.message_part),
                std::string::npos)
          << e.message();
    }
    EXPECT_EQ(z.zones.count, 0);
    EXPECT_EQ(numbers.count, 0);
  }
}

TEST(NetcdfZones, GridsItCannotSurroundStop) {
  struct Case {
    const char* what;
    const char* cdl;
    const char* message_part;
  };
  const std::vector<Case> cases = {
      {"one row",
       "netcdf a {\ndimensions:\n lon = 3 ;\n lat = 1 ;\nvariables:\n float lon(lon) ;\n"
       " float lat(lat) ;\ndata:\n lon = 4, 5, 6 ;\n lat = 50 ;\n}\n",
       "at least 2 nodes"},
      {"capitalised latitude",
       "netcdf a {\ndimensions:\n lon = 3 ;\n lat = 2 ;\nvariables:\n float lon(lon) ;\n"
       " float Latitude(lat) ;\ndata:\n lon = 4, 5, 6 ;\n Latitude = 50, 51 ;\n}\n",
       "No latitude or longitude"},
      {"three dimensions",
       "netcdf a {\ndimensions:\n x = 2 ;\n y = 2 ;\n t = 1 ;\nvariables:\n float lon(t, y, x) ;\n"
       " float lat(t, y, x) ;\ndata:\n lon = 4, 5, 4, 5 ;\n lat = 50, 50, 51, 51 ;\n}\n",
       "one or two dimensions"},
      {"unlike shapes",
       "netcdf a {\ndimensions:\n x = 2 ;\n y = 2 ;\nvariables:\n float lon(y, x) ;\n"
       " float lat(y) ;\ndata:\n lon = 4, 5, 4, 5 ;\n lat = 50, 51 ;\n}\n",
       "unlike shapes"},
      {"axes of more cells than a grid may have",
       "netcdf a {\ndimensions:\n lon = 50000 ;\n lat = 50000 ;\nvariables:\n float lon(lon) ;\n"
       " float lat(lat) ;\n}\n",
       "(lon x lat = 50000 x 50000, 4640000000000 bytes for its zones): its 50000 x 50000 cells "
       "of 1856 bytes"},
      {"a latitude without a value",
       "netcdf a {\ndimensions:\n lon = 3 ;\n lat = 2 ;\nvariables:\n float lon(lon) ;\n"
       " float lat(lat) ;\ndata:\n lon = 4, 5, 6 ;\n lat = 50, _ ;\n}\n",
       "coordinate variable lat of netCDF file"},
      {"a longitude of its missing value",
       "netcdf a {\ndimensions:\n lon = 3 ;\n lat = 2 ;\nvariables:\n double lon(lon) ;\n"
       "  lon:missing_value = -999. ;\n float lat(lat) ;\ndata:\n lon = 4, -999, 6 ;\n"
       " lat = 50, 51 ;\n}\n",
       "lon of netCDF file"},
      {"a longitude off the globe",
       "netcdf a {\ndimensions:\n lon = 3 ;\n lat = 2 ;\nvariables:\n float lon(lon) ;\n"
       " float lat(lat) ;\ndata:\n lon = 4, 5, 400 ;\n lat = 50, 51 ;\n}\n",
       "holds 400 at index 3"},
      {"a latitude field without a value",
       "netcdf a {\ndimensions:\n x = 2 ;\n y = 2 ;\nvariables:\n float lon(y, x) ;\n"
       " float lat(y, x) ;\n  lat:_FillValue = -1.f ;\ndata:\n lon = 4, 5, 4, 5 ;\n"
       " lat = 50, 50, -1, 51 ;\n}\n",
       "holds no value at index 1, 2"},
      // Stored values of 0 to 100 lie on the globe, 4 to 5 degrees once unpacked.
      {"a packed longitude",
       "netcdf a {\ndimensions:\n lon = 3 ;\n lat = 2 ;\nvariables:\n short lon(lon) ;\n"
       "  lon:scale_factor = 0.01 ;\n  lon:add_offset = 4. ;\n float lat(lat) ;\ndata:\n"
       " lon = 0, 50, 100 ;\n lat = 50, 51 ;\n}\n",
       "is packed (scale_factor, add_offset)"},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    const std::string file = make_grid_file("bad" + std::to_string(++n), c.cdl);
    ZONES z;
    DYNAMIC_LIST_OF_INTEGER numbers;
    ConsoleCapture console;
    try {
      z.read_zones_from_netcdf_grid(file, numbers);
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.message_part), std::string::npos)
          << c.what << ": " << e.message();
      EXPECT_NE(e.message().find(file), std::string::npos) << c.what;
    }
    EXPECT_EQ(z.zones.count, 0) << c.what;
  }
}

}  // namespace
}  // namespace nolt
