// The land use of the basin nodes: the area of every land-use class inside each node's cell,
// from the per-class arrays of an earlier run, a raster of land-use codes or a shapefile of
// land-use polygons, the map's own codes translated into classes by the mapping file.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/basin/landuse/landuse_mapping.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

LANDUSE_MAPPING read_landuse_mapping(std::string_view name) {
  LANDUSE_MAPPING mapping;
  ListRecordFile file(name);
  int32_t n = 0;
  file.read({&n, &mapping.class_count});
  if (n < 0 || mapping.class_count < 0 || mapping.class_count > max_landuse_classes) {
    stop("Error reading the file " + std::string(name) + " : " + std::to_string(n) +
         " entries and " + std::to_string(mapping.class_count) + " land-use classes");
  }
  // Grown entry by entry: the count may announce more than the file holds.
  for (int32_t e = 1; e <= n; ++e) {
    int32_t code = 0, landuse_class = 0;
    file.read({&code, &landuse_class});
    if (landuse_class < 1 || landuse_class > mapping.class_count) {
      write_list() << "WARNING: entry " + std::to_string(e) + " of " + std::string(name) +
                          " gives land-use class " + std::to_string(landuse_class) +
                          ", outside 1.." + std::to_string(mapping.class_count) + ": ignored";
      continue;
    }
    mapping.codes.push_back(code);
    mapping.classes.push_back(landuse_class);
  }
  return mapping;
}

namespace {

// The cells of the raster's step `step` (its key `key`) over the basin grid's `extent`, to the
// nearest whole number, halves away from zero: a count that no 32-bit integer holds stops
// naming the raster and its cell size.
int32_t window_cells(double extent, double step, const std::string& raster, const char* key) {
  const double cells = extent / step;
  if (!(cells > -2147483647.5 && cells < 2147483647.5)) {
    stop("The land-use raster " + raster + " gives " + key + " = " + format_shortest(step) +
         ": the basin grid's extent of " + format_shortest(extent) +
         " would take more of its cells than a 32-bit count holds");
  }
  return detail::nearest_int32(cells);
}

bool tif_twins() { return library_variant() == LibraryVariant::nolt_tools; }

// Writes the array under `name`, and its GeoTIFF twin in Nolt_tools.
void write_with_twin(NOLT_REAL_2D& array, const std::string& name) {
  array.write_array_within_size(name);
  if (tif_twins()) array.write_array_within_size(name + ".tif");
}

// The array file and its header, and the twin in Nolt_tools; absent files are no error.
void delete_outputs(const std::string& name) {
  delete_file(name);
  delete_file(name + ".txt");
  if (tif_twins()) delete_file(name + ".tif");
}

// The entries whose class no earlier entry has: each class is gathered once.
bool first_of_its_class(const LANDUSE_MAPPING& mapping, size_t e) {
  for (size_t f = 0; f < e; ++f) {
    if (mapping.classes[f] == mapping.classes[e]) return false;
  }
  return true;
}

// For k = 1..m the map of landuse_areas(k) over the basin grid, as prefix".landuse"k; true
// when a class above 6 has area somewhere.
bool write_class_maps(DRAINAGE_BASIN& basin, const std::string& prefix, int32_t m) {
  write_list() << "   writing the occupation of each landuse";
  bool special = false;
  NOLT_REAL_2D out;
  out.init_from_header_real_2d(basin.get_mesh_header());
  for (int32_t k = 1; k <= m; ++k) {
    std::fill(out.values.begin(), out.values.end(), 0.0f);
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      NODE_2D_FD_BASIN& b = basin.node(p);
      const double a = b.extras().landuse_areas(k);
      out.values(b.i, b.j) = static_cast<float>(a);
      special = special || (k > 6 && a != 0.0);
    }
    out.write_array_within_size(prefix + ".landuse" + integer_to_text(k));
  }
  return special;
}

// A cell of the land-use raster without data: NaN, or the raster's no-data value where its
// header gives one (0 standing for none, as in every array). Such a cell is no land use, even
// where its value is a code of the mapping or the number of a class.
bool landuse_missing(const NOLT_REAL_2D& window, float v) {
  return std::isnan(v) || (window.nullvalue != 0.0f && v == window.nullvalue);
}

// The node's cell in an array that must lie on the basin grid.
float cell_of(const NOLT_REAL_2D& a, const NODE_2D_FD_BASIN& b, const std::string& name) {
  if (b.i < 1 || b.j < 1 || b.i > a.nbx || b.j > a.nby) {
    stop("The land-use array " + name + " does not cover cell (" + std::to_string(b.i) + ", " +
         std::to_string(b.j) + ") of the basin grid");
  }
  // An area without a number would reach every velocity and coefficient of the cell.
  const float v = a.values(b.i, b.j);
  if (std::isnan(v)) {
    stop("The land-use array " + name + " holds no number (" + format_shortest(v) +
         ") at cell (" + std::to_string(b.i) + ", " + std::to_string(b.j) + ") of the basin grid");
  }
  return v;
}

}  // namespace

void SUB_BASIN::treat_landuse() {
  DRAINAGE_BASIN& drainage = *basin;
  const int32_t n_nodes = drainage.basin_node_count();
  const double cell = dx * dy;
  const std::string prefix(trim_trailing_blanks(file_prefix));
  write_list() << "Treating landuse";

  LANDUSE_MAPPING mapping;
  const std::string mapping_name =
      join_path(drainage.data_directory, "Landuse_index_transform.txt");
  if (file_exists(mapping_name)) {
    write_list() << "   reading mapping...";
    landuse_mapping_read = true;
    mapping = read_landuse_mapping(mapping_name);
  } else {
    write_list() << "File Landuse_index_transform.txt not found";
  }
  // Without a mapping every node holds no class at all (m = 0).
  const int32_t m = mapping.class_count;
  for (int32_t p = 1; p <= n_nodes; ++p) {
    Array1<double>& a = drainage.node(p).extras().landuse_areas;
    a = Array1<double>(m);
    std::fill(a.begin(), a.end(), 0.0);
  }

  const std::string base = join_path(drainage.data_directory, "Occup_sol");
  const std::string raster = base + ".flt";
  const std::string shapes = base + ".shp";

  if (drainage.landuse_already_computed) {
    for (int32_t k = 1; k <= m; ++k) {
      const std::string name = prefix + ".landuse" + integer_to_text(k);
      NOLT_REAL_2D a;
      a.read_array(name);
      for (int32_t p = 1; p <= n_nodes; ++p) {
        NODE_2D_FD_BASIN& b = drainage.node(p);
        b.extras().landuse_areas(k) = cell_of(a, b, name);
      }
    }
    return;
  }

  if (file_exists(raster)) {
    write_list() << "   from array...";
    NOLT_REAL_2D window;
    // The cells of the window without data, told before the translation (whose classes may
    // take the no-data value's number), with the window's corner at that time: the area
    // transfer grows the window by cells of 0 where it falls short of the basin grid.
    Array2<uint8_t> missing;
    double missing_x = 0.0, missing_y = 0.0;
    const auto note_missing = [&] {
      missing = Array2<uint8_t>(window.values.size(1), window.values.size(2));
      for (int64_t j = 1; j <= missing.size(2); ++j) {
        for (int64_t i = 1; i <= missing.size(1); ++i) {
          missing(i, j) = landuse_missing(window, window.values(i, j)) ? 1 : 0;
        }
      }
      missing_x = window.origx;
      missing_y = window.origy;
    };
    const std::string cropped = prefix + ".landuse_cropped";
    if (file_exists(cropped)) {
      write_list() << "   reading cropped values";
      window.read_array(cropped);
      note_missing();
    } else {
      write_list() << "   cropping";
      NOLT_REAL_2D source;
      source.file_name = raster;
      source.read_header();
      HEADER_NOLT_ARRAY h = source.get_header();
      // The window is counted in the raster's cells: a cell size that places none stops.
      require_grid_geometry(h, raster);
      h.origx = drainage.origin.x;
      h.origy = drainage.origin.y;
      h.nbx = window_cells(drainage.nbx * drainage.dx, h.dx, raster, "dX");
      h.nby = window_cells(drainage.nby * drainage.dy, h.dy, raster, "dY");
      window.read_array(raster, &h);
      // Codes of the map into classes: the first entry listing the code wins. The cells
      // without data keep the raster's no-data value, which the cropped file's header carries.
      window.nullvalue = source.nullvalue;
      note_missing();
      // A no-data value that is the number of a class would make the classes of the cropped
      // file's cells look missing when it is read again: its cells without data are NaN then.
      const float hole = window.nullvalue;
      const bool hole_is_class = hole >= 1.0f && hole <= static_cast<float>(m) && std::trunc(hole) == hole;
      if (hole_is_class) window.nullvalue = std::numeric_limits<float>::quiet_NaN();
      for (int64_t j = 1; j <= missing.size(2); ++j) {
        for (int64_t i = 1; i <= missing.size(1); ++i) {
          if (missing(i, j) != 0) {
            if (hole_is_class) window.values(i, j) = std::numeric_limits<float>::quiet_NaN();
            continue;
          }
          float& v = window.values(i, j);
          for (size_t e = 0; e < mapping.codes.size(); ++e) {
            if (static_cast<float>(mapping.codes[e]) == v) {
              v = static_cast<float>(mapping.classes[e]);
              break;
            }
          }
        }
      }
    }
    const HEADER_NOLT_ARRAY grid = drainage.get_mesh_header();
    write_list() << "   filling array";
    for (size_t e = 0; e < mapping.codes.size(); ++e) {
      write_list() << "   type: " << static_cast<int32_t>(e + 1);
      if (!first_of_its_class(mapping, e)) continue;
      const int32_t c = mapping.classes[e];
      NOLT_REAL_2D areas;
      areas.init_from_header_real_2d(grid);
      FILTER_HEADER equal;
      equal.filter_code = 3;
      equal.real_value = static_cast<float>(c);
      window.select_cells_by_condition_real_2d(equal, false);
      // The cells without data are no land use of any class.
      const int64_t si = std::llround((missing_x - window.origx) / window.dx);
      const int64_t sj = std::llround((missing_y - window.origy) / window.dy);
      for (int64_t j = 1; j <= missing.size(2); ++j) {
        for (int64_t i = 1; i <= missing.size(1); ++i) {
          if (missing(i, j) != 0) window.mask(i + si, j + sj, 1) = mask_false;
        }
      }
      FILTER_HEADER area_of_selection;
      area_of_selection.filter_code = 11;
      areas.fill_array_from_array_real_2D(window, &area_of_selection);
      for (int32_t p = 1; p <= n_nodes; ++p) {
        NODE_2D_FD_BASIN& b = drainage.node(p);
        b.extras().landuse_areas(c) += std::max(areas.values(b.i, b.j), 0.0f);
      }
    }
    if (write_class_maps(drainage, prefix, m))
      stop("Warning special data to treat individually are present!");
    write_list() << "   writing cropped values";
    delete_outputs(prefix + ".principal_landuse_cropped");
    write_with_twin(window, cropped);
    return;
  }

  if (file_exists(shapes)) {
    write_list() << "   from vectors";
    write_list() << "   reading shapefile...";
    // Each polygon record is read as one vector, so that its rings count by the even-odd rule
    // of the scan, however they are drawn and ordered: a lake hole is no forest, an islet in
    // it and every further part are. Read one vector per ring, the areas of the rings added
    // up, and a hole's cells took the outline's class once more. A record of several open
    // parts (a PolyLine file) reads as one open vector, which covers nothing: such a file is
    // read one vector per part, as before. A record of one ring reads the same either way.
    ZONES zones;
    read_zones_with_values_from_shapefile(zones, base, true, true);
    bool open_parts = false;
    for (int32_t z = 1; z <= zones.zones.count && !open_parts; ++z) {
      const ZONE& zone = zones.zones.zone(z);
      for (int32_t v = 1; v <= zone.vectors_with_values.count && !open_parts; ++v) {
        const VECTOR* vector = zone.vectors_with_values.vector_with_values(v).vector;
        open_parts = vector != nullptr && !vector->closed;
      }
    }
    // The reader replaces (and releases) what the set held.
    if (open_parts) read_zones_with_values_from_shapefile(zones, base, true, false);
    // The attributes of a vector, 1-based in the order of the table's columns.
    const auto attribute = [](VECTOR_WITH_VALUES& v, int32_t k) -> std::string* {
      if (!v.values.is_allocated() || v.values.size() < 1) return nullptr;
      DYNAMIC_LIST_OF_PARAM& row = v.values(1);
      return k <= row.count ? &row.params(k).value : nullptr;
    };
    const auto class_of_code = [&](const std::string* text) -> int32_t {
      if (text == nullptr) return 0;
      const int32_t code = text_to_integer(*text);
      for (size_t e = 0; e < mapping.codes.size(); ++e) {
        if (mapping.codes[e] == code) return mapping.classes[e];
      }
      return 0;
    };
    const auto for_each_vector = [&](auto&& f) {
      for (int32_t z = 1; z <= zones.zones.count; ++z) {
        ZONE& zone = zones.zones.zone(z);
        for (int32_t v = 1; v <= zone.vectors_with_values.count; ++v) {
          f(zone, zone.vectors_with_values.vector_with_values(v));
        }
      }
    };
    if (!mapping.codes.empty()) {
      for_each_vector([&](ZONE&, VECTOR_WITH_VALUES& v) {
        std::string* tenth = attribute(v, 10);
        std::string* eighth = attribute(v, 8);
        int32_t c = class_of_code(tenth);
        if (c == 0) c = class_of_code(eighth);
        if (c == 0) return;
        if (eighth != nullptr) *eighth = integer_to_text(c);
        if (tenth != nullptr) *tenth = integer_to_text(c);
      });
    }
    const HEADER_NOLT_ARRAY grid = drainage.get_mesh_header();
    NOLT_REAL_2D out;
    out.init_from_header_real_2d(grid);
    write_list() << "   filling array";
    for (size_t e = 0; e < mapping.codes.size(); ++e) {
      write_list() << "   type: " << static_cast<int32_t>(e + 1);
      if (!first_of_its_class(mapping, e)) continue;
      const int32_t c = mapping.classes[e];
      for (int32_t z = 1; z <= zones.zones.count; ++z) zones.zones.zone(z).in_use = false;
      for_each_vector([&](ZONE& zone, VECTOR_WITH_VALUES& v) {
        const std::string* eighth = attribute(v, 8);
        if (eighth != nullptr && text_to_integer(*eighth) == c) zone.in_use = true;
      });
      std::fill(out.values.begin(), out.values.end(), 0.0f);
      // Overlapping records add up; a cell crossed by an outline takes its covered area.
      out.find_cells_in_zone_with_values_real_2d(zones, 0.0, 0.0, static_cast<float>(cell), true,
                                                 true, 0);
      for (int32_t p = 1; p <= n_nodes; ++p) {
        NODE_2D_FD_BASIN& b = drainage.node(p);
        b.extras().landuse_areas(c) += std::min(static_cast<double>(out.values(b.i, b.j)), cell);
      }
    }
    // Cells whose classes overlap beyond the cell are scaled back to it; a cell without land
    // use is given class 2 over its whole area.
    NOLT_REAL_2D limited;
    limited.init_from_header_real_2d(grid);
    for (int32_t p = 1; p <= n_nodes; ++p) {
      NODE_2D_FD_BASIN& b = drainage.node(p);
      Array1<double>& a = b.extras().landuse_areas;
      double s = 0.0;
      for (const double v : a) s += v;
      if (s > cell) {
        for (double& v : a) v *= cell / s;
        limited.values(b.i, b.j) = 100.0f * static_cast<float>(s / cell);
      } else if (s == 0.0 && m >= 2) {
        a(2) = cell;
        limited.values(b.i, b.j) = -2.0f;
      }
    }
    write_list() << "   writing area limitations";
    write_with_twin(limited, prefix + ".landuse_limited_area");
    write_list() << "   finding main value for each node";
    NOLT_REAL_2D principal;
    principal.init_from_header_real_2d(grid);
    for (int32_t p = 1; p <= n_nodes; ++p) {
      NODE_2D_FD_BASIN& b = drainage.node(p);
      const Array1<double>& a = b.extras().landuse_areas;
      int32_t best = 1;
      for (int32_t k = 2; k <= static_cast<int32_t>(a.size()); ++k) {
        if (a(k) > a(best)) best = k;
      }
      principal.values(b.i, b.j) = static_cast<float>(best);
    }
    write_class_maps(drainage, prefix, m);
    write_list() << "   writing cropped principal values";
    delete_outputs(prefix + ".landuse_cropped");
    write_with_twin(principal, prefix + ".principal_landuse_cropped");
    return;
  }
  write_list() << "No Land use file found";
}

}  // namespace nolt
