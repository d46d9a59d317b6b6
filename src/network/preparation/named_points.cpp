#include "network/preparation/named_points.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"

namespace nolt {

namespace {

constexpr double unknown_coordinate = -1e10;
constexpr double point_tolerance = 1e-5;

// The fields of a point line: the line (its first 255 characters) left-adjusted and cut at its
// commas. An empty field between two commas, or before a leading one, is dropped; the field
// after the last comma runs to the end of the 255-character line, so that a line ending with a
// comma has a last field of blanks, which counts unless no field came before it (a line of
// commas has none, a blank line one).
std::vector<std::string> point_fields(std::string_view line) {
  std::string text(trim_leading_blanks(line.substr(0, std::min<size_t>(line.size(), 255))));
  text.resize(255, ' ');
  std::vector<std::string> fields;
  size_t s = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ',') continue;
    if (i > s) fields.push_back(text.substr(s, i - s));
    s = i + 1;
  }
  if (s < text.size()) {
    const std::string last = text.substr(s);
    if (s == 0 || !fields.empty() || !trim_blanks(last).empty()) fields.push_back(last);
  }
  return fields;
}

// A coordinate field, read as text_to_double reads it ("1.5D2" is 150); false where that
// reader would find no number, or a value that is not finite. A field of blanks is false too:
// the reader's blank sentinel -99999.0 marks a missing coordinate, and taken as one it would
// place the point, and the chamber named after it, some 100 km away.
bool coordinate(const std::string& field, double& value) {
  const std::string t(trim_blanks(field));
  if (t.empty()) return false;
  ListReader reader(t);
  return reader.read(value) == ListStatus::ok && std::isfinite(value);
}

bool is_unknown(const VERTEX& p) {
  return std::abs(p.x - unknown_coordinate) <= point_tolerance &&
         std::abs(p.y - unknown_coordinate) <= point_tolerance;
}

bool is_defined(const VERTEX& p) {
  return p.x > unknown_coordinate && p.y > unknown_coordinate && p.z > unknown_coordinate;
}

// Chambers [first, last] take the position of each point bearing their names, in list order.
void place_by_name(NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_VERTEX& points,
                   int32_t first, int32_t last, bool levels) {
  for (int32_t p = 1; p <= points.count; ++p) {
    const VERTEX& point = points.vertex(p);
    for (int32_t c = first; c <= last; ++c) {
      CHAMBER& chamber = network.chamber(c);
      if (!network_names_match(chamber.name, point.name)) continue;
      chamber.position.copy_vertex(point);
      if (!levels) continue;
      for (int32_t t = 1; t <= network.used_step_count; ++t) chamber.compute_chamber_level(t);
    }
  }
}

}  // namespace

void read_named_points(DYNAMIC_LIST_OF_VERTEX& points, std::string_view file_name) {
  points.init_vertex_list(1);
  const std::string name(trim_trailing_blanks(file_name));
  std::FILE* file = open_file(name, "r");
  if (file == nullptr) {
    write_list() << "Missing file : " << name;
    return;
  }
  std::string line;
  int64_t number = 1;
  if (!read_line(file, line)) {
    std::fclose(file);
    return;
  }
  while (read_line(file, line)) {
    ++number;
    const std::vector<std::string> f = point_fields(line);
    const size_t n = f.size();
    double x = 0.0, y = 0.0, z = 0.0;
    bool good = n >= 2 && n <= 4 && coordinate(f[0], x) && coordinate(f[1], y) &&
                (n != 4 || coordinate(f[2], z));
    if (n < 2) {
      write_list() << "The structure of the following file is not good :";
      write_list() << name;
    }
    if (!good) {
      // A rejected line ends the reading: the points before it stay in the list.
      write_list()
          << "Problème de fichier pour le fichier de coordonnées de noeuds actuellement lu";
      if (n >= 2 && n <= 4) {
        write_list() << "WARNING: line " << std::to_string(number) << " of " << name
                     << " holds a coordinate that is no number";
      }
      break;
    }
    auto* vertex = new VERTEX();
    vertex->set_vertex(x, y, z, 3, std::nullopt, 0);
    vertex->name = n == 2 ? std::string("NoName")
                          : std::string(trim_trailing_blanks(f[n - 1]));
    points.add_vertex_to_list(*vertex);
  }
  std::fclose(file);
}

void find_or_add_point(DYNAMIC_LIST_OF_VERTEX& points, VERTEX& point, int32_t& counter) {
  bool found = false;
  for (int32_t i = 1; i <= points.count; ++i) {
    const VERTEX& listed = points.vertex(i);
    if (vertex_distance(point, listed, 2) < point_tolerance) {
      point.id = listed.id;
      point.name = listed.name;
      found = true;
    }
  }
  if (found) return;
  point.id = counter;
  point.name = integer_to_text(-counter);
  auto* copy = new VERTEX();
  copy->copy_vertex(point);
  copy->id = counter;
  points.add_vertex_to_list(*copy);
  ++counter;
}

void check_vector_file(std::string_view file_name) {
  ZONES zones;
  zones.read_zones_file(trim_trailing_blanks(file_name), std::nullopt, std::nullopt, false, true);
}

void import_link_geometry(NETWORK_BERNOULLI& network, ZONES& zones, int32_t kind,
                          int32_t vector_index, int32_t element, const VERTEX& start,
                          const VERTEX& end, std::optional<int32_t> zone_id) {
  if (zone_id && *zone_id < 1) {
    write_list() << "Problem with ID of zone to import coordinates";
    return;
  }
  const int32_t z = zone_id.value_or(kind);
  if (kind < 1 || kind > 3) return;
  VECTOR& v = *zones.zones.zone(z).vectors_with_values.vector_with_values(vector_index).vector;
  if (v.first_segment == nullptr) return;  // a vector without points gives no geometry
  const VERTEX& first = *v.first_segment->vertex;
  const VERTEX& last = *(v.closed ? v.first_segment : v.last_segment)->vertex;
  bool reversed = false;
  if (is_defined(start)) {
    const double d1 = vertex_distance(start, first);
    const double d2 = vertex_distance(start, last);
    if (d1 > point_tolerance) reversed = d2 < d1;
  }
  if (is_defined(end)) {
    const double e1 = vertex_distance(end, last);
    const double e2 = vertex_distance(end, first);
    if (e1 > point_tolerance && e1 > e2) reversed = true;
  }
  VERTEX* from = nullptr;
  VERTEX* to = nullptr;
  CHAMBER* up = nullptr;
  CHAMBER* down = nullptr;
  PIPE* pipe = nullptr;
  if (kind == 2) {
    PUMP_LINEAR& u = network.pumps(element);
    from = &u.start_point;
    to = &u.end_point;
    up = u.first_chamber;
    down = u.second_chamber;
  } else {
    PIPE& p = kind == 1 ? network.pipes(element) : static_cast<PIPE&>(network.valves(element));
    from = &p.upstream_point;
    to = &p.downstream_point;
    up = p.upstream_chamber;
    down = p.downstream_chamber;
    if (kind == 1) pipe = &p;
  }
  from->copy_vertex(reversed ? last : first);
  to->copy_vertex(reversed ? first : last);
  if (up != nullptr && is_unknown(up->position)) up->position.copy_vertex(*from);
  if (down != nullptr && is_unknown(down->position)) down->position.copy_vertex(*to);
  if (pipe == nullptr || v.nb_vertices <= 2) return;
  pipe->route_vertices.init_vertex_list(1);
  SEGMENT_PTR* r = reversed ? v.last_segment : v.first_segment;
  const SEGMENT_PTR* stop_at = reversed ? v.first_segment : v.last_segment;
  for (int32_t k = 0; r != nullptr && k < v.nb_vertices; ++k) {
    pipe->route_vertices.add_vertex_to_list(*r->vertex);
    if (r == stop_at) break;
    r = reversed ? r->previous : r->next;
  }
}

void place_chambers(NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_VERTEX& reservoirs,
                    const DYNAMIC_LIST_OF_VERTEX& junctions,
                    const DYNAMIC_LIST_OF_VERTEX& closed_reservoirs) {
  const auto ends = [](CHAMBER* up, CHAMBER* down, const VERTEX& from, const VERTEX& to) {
    if (up != nullptr) up->position.copy_vertex(from);
    if (down != nullptr) down->position.copy_vertex(to);
  };
  for (PIPE& p : network.pipes) ends(p.upstream_chamber, p.downstream_chamber, p.upstream_point,
                                     p.downstream_point);
  for (PUMP_LINEAR& u : network.pumps) ends(u.first_chamber, u.second_chamber, u.start_point,
                                            u.end_point);
  for (VALVE& v : network.valves) ends(v.upstream_chamber, v.downstream_chamber, v.upstream_point,
                                       v.downstream_point);
  const int32_t open = network.plain_chamber_count;
  const int32_t closed = open + network.pressurised_chamber_count;
  place_by_name(network, reservoirs, 1, open, true);
  place_by_name(network, closed_reservoirs, open + 1, closed, true);
  place_by_name(network, junctions, closed + 1, network.chamber_count, false);
}

VERTEX locate_chamber_point(const DYNAMIC_LIST_OF_VERTEX& points, CHAMBER& chamber) {
  VERTEX result;
  result.set_vertex(unknown_coordinate, unknown_coordinate, unknown_coordinate, 3);
  chamber.position.copy_vertex(result);
  for (int32_t p = 1; p <= points.count; ++p) {
    const VERTEX& point = points.vertex(p);
    if (!network_names_match(point.name, chamber.name)) continue;
    result.copy_vertex(point);
    chamber.position.copy_vertex(point);
  }
  return result;
}

}  // namespace nolt
