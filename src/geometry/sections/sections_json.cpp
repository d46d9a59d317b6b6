// The JSON description of a set of sections and its river axis for other tools. Members keep
// their order: "nbsect", "sect1", "sect2", ..., "skeleton".

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "geometry/sections/cross_sections.hpp"

namespace nolt {

namespace {

using json = nlohmann::ordered_json;

// One value of every record of the vector, in chain order.
template <class F>
json values_along(const VECTOR& v, F value) {
  json out = json::array();
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k, r = r->next) out.push_back(value(*r));
  return out;
}

}  // namespace

void CROSS_SECTIONS::export_sections_json(std::string_view file_name, double spacing,
                                          std::optional<double> tx_given,
                                          std::optional<double> ty_given,
                                          std::optional<bool> use_set_translation) {
  double tx = tx_given.value_or(0.0);
  double ty = ty_given.value_or(0.0);
  if (use_set_translation.value_or(false)) {
    tx = translx;
    ty = transly;
  }
  const auto x_of = [tx](const SEGMENT_PTR& r) { return r.vertex->x + tx; };
  const auto y_of = [ty](const SEGMENT_PTR& r) { return r.vertex->y + ty; };
  const auto abscissa_of = [](const SEGMENT_PTR& r) { return r.sort_key; };
  const std::string name = clean_text(file_name);

  json doc;
  doc["nbsect"] = nb_sections;
  for (int32_t i = 1; i <= nb_sections; ++i) {
    CROSS_SECTION* s = get_section_by_index(i);
    if (s == nullptr) {
      stop("ERROR: vector " + std::to_string(i) + " of the sections exported to " + name +
           " is not a cross section");
    }
    json& o = doc["sect" + std::to_string(i)];
    o["curvi"] = s->curvilinear_position;
    VECTOR trace;
    s->build_section_trace_3d(trace);
    o["fromleftbank"] = values_along(*s, abscissa_of);
    o["elevation"] = values_along(trace, [](const SEGMENT_PTR& r) { return r.vertex->z; });
    o["x"] = values_along(trace, x_of);
    o["y"] = values_along(trace, y_of);
    // Densified in plan; the distances then taken in space.
    trace.densify_vector(spacing, true);
    trace.compute_vector_lengths();
    o["x_raw"] = values_along(trace, x_of);
    o["y_raw"] = values_along(trace, y_of);
    o["fromleftbank_raw"] = values_along(trace, abscissa_of);
    const VERTEX* start = s->start_point.get();
    const VERTEX* bed = s->bed_point.get();
    o["bed_s"] = start && bed ? std::hypot(bed->x - start->x, bed->y - start->y) : 0.0;
    o["bed_x"] = bed ? bed->x + tx : tx;
    o["bed_y"] = bed ? bed->y + ty : ty;
    o["left_s"] = s->left_bank.x;
    o["right_s"] = s->right_bank.x;
  }

  if (skeleton.zones.count < 1 || skeleton.zones.zone(1).vectors.count < 1) {
    stop("ERROR: the sections exported to " + name + " have no river axis in their skeleton");
  }
  const VECTOR& axis = skeleton.zones.zone(1).vectors.vector(1);
  VECTOR work;
  work.share_vertices_of_vector(axis);
  work.densify_vector(spacing, true);
  work.compute_vector_lengths(nullptr, nullptr, true);
  json& sk = doc["skeleton"];
  sk["curvi"] = values_along(work, abscissa_of);
  sk["x"] = values_along(work, x_of);
  sk["y"] = values_along(work, y_of);

  // A file that cannot be written stops the export rather than leave the caller believing
  // the document is there.
  if (!write_whole_file(name, doc.dump())) stop("Error writing file: " + name);
}

}  // namespace nolt
