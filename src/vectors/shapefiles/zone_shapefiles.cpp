// Zone sets as PolyLine and Polygon shapefiles, polyline records back into vectors, and the
// conversion of Polygon shapefiles into vector files.

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/numerics/ring_tests.hpp"
#include "core/text/text.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

namespace {

// The vectors of a zone that an export writes: its vectors with values (through their
// vectors) or its plain vectors.
int32_t vector_count(const ZONE& z, bool with_values) {
  return with_values ? z.vectors_with_values.count : z.vectors.count;
}
const VECTOR* vector_at(const ZONE& z, bool with_values, int32_t j) {
  return with_values ? z.vectors_with_values.vector_with_values(j).vector : &z.vectors.vector(j);
}

// Twice the signed area of the ring of points first .. last (1-based, the last repeating the
// first): positive counter-clockwise.
double twice_signed_area(const Array1<SHAPE_POINT>& p, int32_t first, int32_t last) {
  double sum = 0.0;
  for (int32_t k = first; k < last; ++k) sum += p(k).x * p(k + 1).y - p(k + 1).x * p(k).y;
  return sum;
}

// Orients the rings of a Polygon record as the format wants them: a ring inside an even number
// of the record's other rings is an outline and runs clockwise, one inside an odd number is a
// hole and runs counter-clockwise. A ring of no area is left as it is. Where a ring lies is
// told by the midpoint of its first side that is off the other ring's edges: a vertex of an
// outline along cell sides may be a corner the other ring passes through.
void orient_polygon_rings(WSPOLYLINE& r) {
  const int32_t parts = r.num_parts;
  std::vector<int32_t> first(static_cast<size_t>(parts)), last(static_cast<size_t>(parts));
  for (int32_t j = 0; j < parts; ++j) {
    first[j] = r.parts(j + 1) + 1;
    last[j] = j + 1 < parts ? r.parts(j + 2) : r.num_points;
  }
  for (int32_t j = 0; j < parts; ++j) {
    if (last[j] - first[j] < 3) continue;
    const double area = twice_signed_area(r.points, first[j], last[j]);
    if (area == 0.0) continue;
    int32_t depth = 0;
    for (int32_t k = 0; k < parts; ++k) {
      if (k == j || last[k] - first[k] < 3) continue;
      for (int32_t m = first[j]; m < last[j]; ++m) {
        const double x = (r.points(m).x + r.points(m + 1).x) / 2.0;
        const double y = (r.points(m).y + r.points(m + 1).y) / 2.0;
        // Ring k's points as its edges' ends (its last point repeats its first); corners that
        // several cells give are equal only to rounding, hence the coincidence tolerance.
        const auto at = [&r, from = first[k]](int64_t e) -> const SHAPE_POINT& {
          return r.points(from + static_cast<int32_t>(e));
        };
        const int64_t edges = last[k] - first[k];
        if (point_on_ring_edge(at, edges, x, y, 1e-8)) continue;
        if (point_inside_ring(at, edges, x, y)) ++depth;
        break;
      }
    }
    const bool hole = depth % 2 == 1;
    if ((area > 0.0) != hole) {
      // Reversed whole, the ring keeps its first point, which it also ends on.
      for (int32_t a = first[j], b = last[j]; a < b; ++a, --b) std::swap(r.points(a), r.points(b));
    }
  }
}

// The export; with `to_output` every point is written as that function maps it, and the
// boxes are those of the points written.
void export_zones(const ZONES& zones, std::string_view base_name, bool with_values,
                  std::optional<std::span<const int32_t>> selected,
                  const std::function<SHAPE_POINT(double, double)>& to_output) {
  std::vector<int32_t> positions;
  if (selected) {
    positions.assign(selected->begin(), selected->end());
  } else {
    for (int32_t i = 1; i <= zones.zones.count; ++i) positions.push_back(i);
  }
  for (const int32_t p : positions) {
    if (p < 1 || p > zones.zones.count) {
      stop("ERROR export_zones_to_shapefile: zone " + std::to_string(p) + " is not in the set of " +
           std::to_string(zones.zones.count) + " zones");
    }
  }
  const int32_t n = static_cast<int32_t>(positions.size());

  SHAPEFILE f;
  f.init_shapefile();
  create_dbf_for_export_to_shapefile(zones, f, with_values, positions);
  f.body.init_single_shape_type();
  WSMAINFILEHEADER& h = f.body.header;
  h.reserved = {};
  h.file_length = 0;
  if (n > 0)
    zones.get_selected_zones_extent(h.xmin, h.xmax, h.ymin, h.ymax, with_values, positions);
  f.body.record_count = n;

  // One class for the whole file, from the first vector of the chosen zones.
  bool polygon = false;
  for (const int32_t p : positions) {
    const ZONE& z = zones.zones.zone(p);
    if (vector_count(z, with_values) > 0) {
      const VECTOR* v = vector_at(z, with_values, 1);
      polygon = v != nullptr && v->closed;
      break;
    }
  }
  h.shape_type = polygon ? 5 : 3;
  const int32_t q = polygon ? 1 : 0;  // a ring repeats its first point at its end

  f.body.shapes.allocate(n);
  f.index.records.allocate(n);
  int32_t offset = 50;
  int32_t mapped_boxes = 0;  // records with points written through to_output
  for (int32_t i = 1; i <= n; ++i) {
    const ZONE& z = zones.zones.zone(positions[static_cast<size_t>(i - 1)]);
    std::unique_ptr<WSPOLYLINE> r =
        polygon ? std::make_unique<WSPOLYGON>() : std::make_unique<WSPOLYLINE>();
    r->record_header.record_number = i;
    r->index = &f.index;
    z.get_zone_extent(r->box.xmin, r->box.xmax, r->box.ymin, r->box.ymax, with_values);
    // The parts are the vectors that hold a vertex: one without gives no part, so that no
    // point is made up for it (a ring's closing point would lie at the origin). A zone with no
    // such vector is a record without parts, read as no shape.
    std::vector<const VECTOR*> part_vectors;
    int64_t points = 0;
    for (int32_t j = 1; j <= vector_count(z, with_values); ++j) {
      const VECTOR* v = vector_at(z, with_values, j);
      if (v == nullptr || v->first_segment == nullptr || v->nb_vertices < 1) continue;
      int64_t walked = 0;
      for (const SEGMENT_PTR* s = v->first_segment; walked < v->nb_vertices && s != nullptr; s = s->next) {
        ++walked;
      }
      part_vectors.push_back(v);
      points += walked + q;
    }
    if (points > INT32_MAX / 16) {
      stop("ERROR export_zones_to_shapefile: zone " + z.name + " has too many points for a record");
    }
    const auto parts = static_cast<int32_t>(part_vectors.size());
    r->num_parts = parts;
    r->num_points = static_cast<int32_t>(points);
    r->parts.allocate(parts);
    r->points.allocate(r->num_points);
    int32_t written = 0;
    for (int32_t j = 1; j <= parts; ++j) {
      r->parts(j) = written;
      const VECTOR* v = part_vectors[static_cast<size_t>(j - 1)];
      const SEGMENT_PTR* s = v->first_segment;
      for (int32_t k = 1; k <= v->nb_vertices && s != nullptr; ++k, s = s->next) {
        r->points(++written) = {s->vertex->x, s->vertex->y};
      }
      // A ring ends on its first point again, whether the vector is closed or left open.
      if (q == 1) r->points(++written) = {v->first_segment->vertex->x, v->first_segment->vertex->y};
    }
    if (to_output) {
      for (int32_t k = 1; k <= r->num_points; ++k) r->points(k) = to_output(r->points(k).x, r->points(k).y);
      if (r->num_points > 0) {
        r->box.xmin = r->box.ymin = 1e300;
        r->box.xmax = r->box.ymax = -1e300;
      }
      for (int32_t k = 1; k <= r->num_points; ++k) {
        r->box.xmin = std::min(r->box.xmin, r->points(k).x);
        r->box.xmax = std::max(r->box.xmax, r->points(k).x);
        r->box.ymin = std::min(r->box.ymin, r->points(k).y);
        r->box.ymax = std::max(r->box.ymax, r->points(k).y);
      }
      if (r->num_points > 0) {
        if (mapped_boxes == 0) {
          h.xmin = r->box.xmin, h.xmax = r->box.xmax, h.ymin = r->box.ymin, h.ymax = r->box.ymax;
        } else {
          h.xmin = std::min(h.xmin, r->box.xmin), h.xmax = std::max(h.xmax, r->box.xmax);
          h.ymin = std::min(h.ymin, r->box.ymin), h.ymax = std::max(h.ymax, r->box.ymax);
        }
        ++mapped_boxes;
      }
    }
    if (polygon) orient_polygon_rings(*r);
    r->record_header.content_length = 22 + 2 * r->num_parts + 8 * r->num_points;
    f.index.records(i) = {offset, r->record_header.content_length};
    offset += r->record_header.content_length + 4;
    f.body.shapes(i) = std::move(r);
  }

  f.index.header.copy_main_file_header(f.body.header);
  f.index.header.file_length = 50 + 4 * n;
  f.index.record_count = n;
  f.write_shapefile(base_name);
  deallocate_shapefile(f);
}

}  // namespace

void export_zones_to_shapefile(const ZONES& zones, std::string_view base_name, bool with_values,
                               std::optional<std::span<const int32_t>> selected) {
  export_zones(zones, base_name, with_values, selected, {});
}

void ZONES::export_zones_latlong_to_shapefile(
    std::string_view base_name, bool with_values,
    std::optional<std::span<const int32_t>> selected) const {
  export_zones(*this, base_name, with_values, selected,
               [this](double x, double y) {
                 SHAPE_POINT p;
                 lambert72_to_latlong(x + translx, y + transly, p.x, p.y);
                 return p;
               });
}

// ---------------------------------------------------------------------------------------------
// Polyline records into vectors

namespace {

// Adds record points first .. last (1-based) to the vector as new vertices; returns the last
// vertex added, or none.
template <class Append>
VERTEX* add_points(const WSPOLYLINE& r, std::span<const double> z, int32_t first, int32_t last,
                   Append append) {
  VERTEX* added = nullptr;
  for (int32_t j = first; j <= last; ++j) {
    auto* v = new VERTEX;
    if (z.empty()) {
      v->set_vertex(r.points(j).x, r.points(j).y);
    } else {
      v->set_vertex(r.points(j).x, r.points(j).y, z[static_cast<size_t>(j - 1)]);
    }
    v->owned_by_records = true;
    append(*v);
    added = v;
  }
  return added;
}

// The 1-based range of points of part k.
void part_range(const WSPOLYLINE& r, int32_t k, int32_t& first, int32_t& last) {
  if (r.num_parts == 1) {
    first = 1;
    last = r.num_points;
    return;
  }
  first = r.parts(k) + 1;
  last = k < r.num_parts ? r.parts(k + 1) : r.num_points;
}

bool is_polygon_record(const WSPOLYLINE& r) {
  return dynamic_cast<const WSPOLYGON*>(&r) || dynamic_cast<const WSPOLYGONM*>(&r) ||
         dynamic_cast<const WSPOLYGONZ*>(&r);
}

// Each new vector goes to the list through `keep`; points go onto it through `append`.
template <class NewVector>
void convert_record(const WSPOLYLINE& r, std::span<const double> z, bool one_vector,
                    NewVector new_vector) {
  if (!z.empty() && static_cast<int64_t>(z.size()) < r.num_points) {
    stop("ERROR add_polyline_record_to_vector_list: " + std::to_string(z.size()) +
         " z values for " + std::to_string(r.num_points) + " points");
  }
  if (!one_vector || r.num_parts < 2) {
    for (int32_t k = 1; k <= r.num_parts; ++k) {
      auto [vector, append] = new_vector();
      vector->name = "part_" + integer_to_text(k);
      int32_t first, last;
      part_range(r, k, first, last);
      const bool ring = last > first && r.points(first).x == r.points(last).x &&
                        r.points(first).y == r.points(last).y;
      if (ring) {
        add_points(r, z, first, last - 1, append);
        vector->close_vector();
      } else {
        add_points(r, z, first, last, append);
      }
    }
    return;
  }

  auto [vector, append] = new_vector();
  const bool polygon = is_polygon_record(r);
  VERTEX* hub = nullptr;  // the last vertex of the first ring, where every jump comes back
  for (int32_t k = 1; k <= r.num_parts; ++k) {
    int32_t first, last;
    part_range(r, k, first, last);
    // A ring's closing point is its first one; a ring that another tool left open keeps
    // its last point.
    if (polygon && last > first && r.points(first).x == r.points(last).x &&
        r.points(first).y == r.points(last).y) {
      --last;
    }
    if (last < first) continue;
    if (hub == nullptr) {
      hub = add_points(r, z, first, last, append);
      continue;
    }
    VERTEX* a = add_points(r, z, first, first, append);
    vector->last_segment->previous->edge_valid = false;  // no line from the previous point to the part
    if (polygon) {
      add_points(r, z, first + 1, last, append);
      append(*a);
      append(*hub);
      vector->last_segment->previous->edge_valid = false;  // the jump back to the first ring
    } else {
      add_points(r, z, first + 1, last, append);
    }
  }
  if (polygon) vector->close_vector();
}

}  // namespace

void add_polyline_record_to_vector_list(DYNAMIC_LIST_OF_VECTOR& list, const WSPOLYLINE& record,
                                        std::span<const double> z, bool one_vector) {
  convert_record(record, z, one_vector, [&list] {
    auto* v = new VECTOR;
    v->init_vector();
    list.add_vector_to_list(v);
    return std::pair{v, [v](VERTEX& p) { v->append_vertex_to_vector(p); }};
  });
}

void add_polyline_record_to_vector_with_values_list(DYNAMIC_LIST_OF_VECTOR_WITH_VALUES& list,
                                                    const WSPOLYLINE& record,
                                                    std::span<const double> z, bool one_vector) {
  convert_record(record, z, one_vector, [&list] {
    auto* v = new VECTOR;
    v->init_vector();
    auto* w = new VECTOR_WITH_VALUES;
    w->init_vector_with_values(v, true, true);
    list.add_vector_with_values_to_list(w);
    return std::pair{v, [v](VERTEX& p) { v->add_vertex_to_vector(p); }};
  });
}

// ---------------------------------------------------------------------------------------------
// Polygon shapefiles into vector files

void convert_polygon_shapefile_to_vector_file(ZONES& zones, std::string_view shapefile_base,
                                              std::string_view vector_file) {
  SHAPEFILE f;
  f.read_shapefile(trim_trailing_blanks(shapefile_base));
  zones.zones.init_zone_list();
  if (f.body.header.shape_type == 5) {
    for (int32_t i = 1; i <= f.index.record_count; ++i) {
      auto* zone = new ZONE;
      zones.zones.grow_zone_list(1);
      zones.zones.items(zones.zones.count) = zone;
      ++zone->ref_count;
      zone->parent = &zones;
      zone->name = "shape_" + integer_to_text(i);
      const auto* r = dynamic_cast<const WSPOLYGON*>(f.body.shape(i));
      if (r == nullptr) continue;
      for (int32_t j = 1; j <= r->num_parts; ++j) {
        auto* v = new VECTOR;
        zone->vectors.add_vector_to_list(v);
        v->parent_zone = zone;
        v->name = "part_" + integer_to_text(j);
        int32_t first, last;
        part_range(*r, j, first, last);
        for (int32_t k = first; k <= last; ++k)
          add_xy_point_to_vector(*v, r->points(k).x, r->points(k).y);
      }
    }
  }
  zones.write_zones_file(vector_file);
  deallocate_shapefile(f);
}

}  // namespace nolt
