#pragma once
// Test networks of the client shapefile routines and the other tool's files: reservoirs,
// closed chambers and junctions at given positions joined by pipes whose end points are
// their chambers' positions, and shapefiles that ogr2ogr writes from GeoJSON texts, as a
// GIS tool exports them.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "network/model/network.hpp"
#include "test_support.hpp"

namespace nolt::test {

struct NODE_AT {
  std::string name;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct PIPE_BETWEEN {
  int32_t first = 0;  // chamber numbers
  int32_t second = 0;
  std::string material = "X";
  double roughness = 0.001;
};

// Chambers 1 to R the reservoirs, then the closed chambers, then the junctions.
inline void build_located_network(NETWORK_BERNOULLI& net, const std::vector<NODE_AT>& reservoirs,
                                  const std::vector<NODE_AT>& closed,
                                  const std::vector<NODE_AT>& junctions,
                                  const std::vector<PIPE_BETWEEN>& pipes = {}) {
  std::vector<NODE_AT> nodes = reservoirs;
  nodes.insert(nodes.end(), closed.begin(), closed.end());
  nodes.insert(nodes.end(), junctions.begin(), junctions.end());
  std::vector<int32_t> degree(nodes.size() + 1, 0);
  for (const PIPE_BETWEEN& p : pipes) {
    ++degree[size_t(p.first)];
    ++degree[size_t(p.second)];
  }
  net.reset_network_lists();
  net.step_count = 1;
  net.used_step_count = 1;
  net.allocate_network_elements(
      static_cast<int32_t>(reservoirs.size()), static_cast<int32_t>(closed.size()),
      static_cast<int32_t>(pipes.size()), 0, 0, 0, static_cast<int32_t>(junctions.size()));
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    const NODE_AT& n = nodes[size_t(k - 1)];
    VERTEX where;
    where.set_vertex(n.x, n.y, n.z);
    c.initialise_chamber(degree[size_t(k)] + 1, where, false, 0.0);
    c.name = n.name;
  }
  for (int32_t i = 1; i <= net.pipe_count; ++i) {
    const PIPE_BETWEEN& p = pipes[size_t(i - 1)];
    PIPE& link = net.pipes(i);
    link.initialise_pipe(0.2, 10.0, p.roughness, 0.0, 0.0, net.fluid, net.chamber(p.first).position,
                         net.chamber(p.second).position, 2);
    link.name = "P" + std::to_string(i);
    link.material = p.material;
    link.roughness = p.roughness;
    link.connect_pipe_to_chambers(net.chamber(p.first), net.chamber(p.second));
  }
}

// Writes `stem`.geojson and converts it with ogr2ogr into the shapefile `stem` (.shp, .shx,
// .dbf) in the working folder, with the further ogr2ogr options given; false when ogr2ogr
// cannot do it.
inline bool write_other_tool_shapefile(const std::string& stem, const std::string& geojson,
                                       const std::vector<std::string>& options = {}) {
  write_file(stem + ".geojson", geojson);
  std::vector<std::string> arguments{"-f", "ESRI Shapefile"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("./" + stem + ".shp");
  arguments.push_back("./" + stem + ".geojson");
  return run_command("ogr2ogr", arguments) == 0;
}

#define SKIP_WITHOUT_OGR2OGR()               \
  if (!::nolt::program_available("ogr2ogr")) \
  GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed: the other tool's files cannot be made"

// A GeoJSON feature collection of the features given (each a {"type": "Feature", ...} text).
inline std::string feature_collection(const std::vector<std::string>& features) {
  std::ostringstream out;
  out << "{\"type\":\"FeatureCollection\",\"features\":[";
  for (size_t k = 0; k < features.size(); ++k) out << (k ? "," : "") << features[k];
  out << "]}";
  return out.str();
}

// A feature of the geometry (a GeoJSON geometry text) with the properties (a JSON object's
// inside, such as "\"Name_Gr\":\"Other\"").
inline std::string feature(const std::string& geometry, const std::string& properties) {
  return "{\"type\":\"Feature\",\"geometry\":" + geometry + ",\"properties\":{" + properties + "}}";
}

inline std::string point_geometry(double x, double y) {
  std::ostringstream out;
  out.precision(17);
  out << "{\"type\":\"Point\",\"coordinates\":[" << x << "," << y << "]}";
  return out.str();
}

}  // namespace nolt::test
