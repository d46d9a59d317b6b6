// The river bed of a reach gridded from surveyed cross sections and its two bank lines.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "geometry/triangles/triangles.hpp"

namespace nolt {

namespace {

// The output base name kept between calls; set only when one is given.
std::string& river_bed_base_name() {
  static std::string name;
  return name;
}

// A new vector holding new copies of the vector's points.
std::unique_ptr<VECTOR> copy_points(const VECTOR& v) {
  auto out = std::make_unique<VECTOR>();
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k, r = r->next) {
    out->add_point_to_vector(r->vertex->x, r->vertex->y);
  }
  return out;
}

}  // namespace

void CROSS_SECTIONS::grid_river_bed_from_sections(ZONE& source, VECTOR& left_bank, VECTOR& axis,
                                                  VECTOR& right_bank, NOLT_REAL_2D& array,
                                                  std::optional<std::string_view> base_name) {
  const bool write_files = base_name.has_value();
  if (write_files) river_bed_base_name() = clean_text(*base_name);
  const std::string base(trim_trailing_blanks(river_bed_base_name()));
  const double spacing = std::min(array.dx, array.dy);

  build_sections_from_vectors(&source);
  // The axis joins the skeleton as a zone of its own (a copy: the caller keeps the original).
  auto* axis_zone = new ZONE;
  axis_zone->parent = &skeleton;
  std::unique_ptr<VECTOR> axis_copy = copy_points(axis);
  axis_copy->compute_vector_lengths(nullptr, nullptr, true);
  axis_copy->parent_zone = axis_zone;
  axis_zone->vectors.add_vector_to_list(axis_copy.release());
  skeleton.zones.add_zone_to_list(axis_zone);
  locate_sections_on_axis();
  sort_sections_along_axis();
  locate_banks_on_sections(left_bank, right_bank, true);

  if (write_files) {
    write_cross_sections(base + ".sxy");
    export_sections_json(base + ".json", spacing, array.translx, array.transly);
  }

  bool problems = false;
  for (int32_t i = 1; i <= nb_sections; ++i) {
    const CROSS_SECTION& s = *get_section_by_index(i);
    if (s.left_bank_crossing == nullptr) {
      write_list() << "Section " << i << " does not intersect left bank";
      problems = true;
    }
    if (s.right_bank_crossing == nullptr) {
      write_list() << "Section " << i << " does not intersect right bank";
      problems = true;
    }
  }
  if (problems) stop("Problems encountered, please fix and retry !");

  SURFACE surface;
  for (int32_t i = 1; i + 1 <= nb_sections; ++i) {
    CROSS_SECTION& a = *get_section_by_index(i);
    CROSS_SECTION& b = *get_section_by_index(i + 1);
    VECTOR line_a, line_b, left_piece, right_piece;
    a.build_section_trace_3d(line_a);
    b.build_section_trace_3d(line_b);
    // A bank drawn against the order of the sections gives its piece from section i + 1 to
    // section i: taken the other way round, it is the piece of a bank drawn the right way.
    const auto bank_piece = [](VECTOR& bank, const VERTEX& from, const VERTEX& to, VECTOR& piece) {
      bank.copy_vertices_between(from, to, piece);
      if (piece.nb_vertices >= 2) return;
      VECTOR back;
      bank.copy_vertices_between(to, from, back);
      std::vector<const VERTEX*> points;
      const SEGMENT_PTR* r = back.first_segment;
      for (int32_t k = 0; k < back.nb_vertices && r != nullptr; ++k, r = r->next) points.push_back(r->vertex);
      if (points.size() < 2) return;
      for (auto p = points.rbegin(); p != points.rend(); ++p) piece.add_point_to_vector((*p)->x, (*p)->y, (*p)->z);
    };
    bank_piece(left_bank, *a.left_bank_crossing, *b.left_bank_crossing, left_piece);
    bank_piece(right_bank, *a.right_bank_crossing, *b.right_bank_crossing, right_piece);
    // A bank piece that cannot be formed gives no reach: two sections that cross a bank at the
    // same point.
    if (left_piece.nb_vertices < 2 || right_piece.nb_vertices < 2) {
      write_list() << "WARNING : reach " << i << " not gridded: the "
                   << (left_piece.nb_vertices < 2 ? "left" : "right")
                   << " bank does not run from section " << i << " to section " << i + 1;
      continue;
    }
    line_a.densify_vector(spacing, true);
    left_piece.densify_vector(spacing, true);
    surface.build_surface_from_vectors(line_a, line_b, left_piece, right_piece);
    // Refused by the builder (counts that could not be matched): not gridded, not written.
    if (line_a.nb_vertices != line_b.nb_vertices ||
        left_piece.nb_vertices != right_piece.nb_vertices) {
      continue;
    }
    surface.interpolate_surface_on_grid(array);
    if (write_files) surface.write_surface_binary(base + std::to_string(i) + ".tri");
  }
}

}  // namespace nolt
