#include "launcher/zones/zone_geometry.hpp"

#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/zones/text_records.hpp"
#include "launcher/zones/zones.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

GEOMETRY_PARAMETER_ZONE::GEOMETRY_PARAMETER_ZONE() = default;

GEOMETRY_PARAMETER_ZONE::~GEOMETRY_PARAMETER_ZONE() {
  segments.deallocate();
  mask.reset();
  vectors.reset();
  zone = nullptr;
}

void GEOMETRY_PARAMETER_ZONE::make_zone_exchange_points(EXCHANGE_ZONE& target) {
  zone = &target;
  MESH_GEN& model = target.launcher->instance(1);
  read_zone_geometry();
  if (type_of_geom == geometry_kind_infiltration) return;
  DYNAMIC_LIST_OF_VERTEX points;
  points.init_vertex_list();
  // The lists returned stay alive until the points are copied into the zone.
  std::vector<std::unique_ptr<EXCHANGE_LIST_OF_VERTEX>> answers;
  auto ask = [&](EXCHANGE_FILTER_COORDINATES* filter) {
    answers.push_back(model.get_exchange_coordinates(target.type_of_exchange, filter));
    if (filter) filter->reset_exchange_filter_coordinates();
    EXCHANGE_LIST_OF_VERTEX* answer = answers.back().get();
    if (!answer) return;
    for (int32_t p = 1; p <= answer->vertex_count; ++p) {
      points.add_vertex_to_list(answer->vertices(p));
    }
  };
  EXCHANGE_FILTER_COORDINATES filter;
  switch (type_of_geom) {
    case geometry_kind_none:
      ask(nullptr);
      break;
    case geometry_kind_segments:
      filter.network_positions = &segments;
      ask(&filter);
      break;
    case geometry_kind_array:
      filter.selection_array = mask.get();
      ask(&filter);
      break;
    case geometry_kind_vectors:
      // A blank file name reads no vector file: there is no vector to ask about.
      for (int32_t z = 1; vectors && z <= vectors->zones.count; ++z) {
        ZONE& one = vectors->zones.zone(z);
        for (int32_t v = 1; v <= one.vectors.count; ++v) {
          filter.vector = &one.vectors.vector(v);
          ask(&filter);
        }
      }
      break;
    default:
      break;
  }
  nb_points = points.count;
  target.set_nb_exchange_points(nb_points);
  target.set_exchange_points_from_vertices(points);
  points.deallocate_vertex_list();
}

void GEOMETRY_PARAMETER_ZONE::read_zone_geometry() {
  if (trim_blanks(geom_filename).empty()) return;
  const std::string name = clean_text(geom_filename);
  switch (type_of_geom) {
    case geometry_kind_segments: {
      TextRecords records(name);
      const int32_t n = records.first_value<int32_t>();
      std::vector<std::array<int32_t, 4>> rows;
      for (int32_t i = 1; i <= n; ++i) {
        std::array<int32_t, 4> row{};
        records.values(row.data(), 4);
        rows.push_back(row);
      }
      segments.allocate(static_cast<int64_t>(rows.size()), 4);
      for (size_t i = 0; i < rows.size(); ++i) {
        for (int32_t c = 0; c < 4; ++c) segments(static_cast<int64_t>(i) + 1, c + 1) = rows[i][c];
      }
      break;
    }
    case geometry_kind_array: {
      mask = std::make_unique<NOLT_INTEGER_2D>();
      mask->file_name = name;
      mask->read_header();
      if (mask->storage_type == 1) {
        NOLT_REAL_2D reals;
        reals.read_array(name);
        mask->allocate_integer_2d();
        for (int32_t j = 1; j <= mask->nby; ++j) {
          for (int32_t i = 1; i <= mask->nbx; ++i) {
            const float v = reals.values(i, j);
            // Both bounds are 2^31 in single precision: what passes rounds to a 32-bit integer.
            if (!(v > -2147483647.5f && v < 2147483647.5f)) {
              stop("The zone grid " + name + " gives cell (" + integer_to_text(i) + ", " +
                   integer_to_text(j) + ") the value " + format_shortest(v) +
                   ": a cell of the grid must hold a finite number within the 32-bit integers");
            }
            // Nearest integer, halves away from zero.
            mask->values(i, j) = detail::nearest_int32(v);
          }
        }
      } else {
        mask->read_binary_integer_2d();
      }
      break;
    }
    case geometry_kind_vectors: {
      vectors = std::make_unique<ZONES>();
      const HEADER_NOLT_ARRAY header = zone->launcher->instance(1).get_mesh_header();
      vectors->read_zones_file(name, header.translx, header.transly);
      break;
    }
    case geometry_kind_infiltration: {
      TextRecords records(name);
      infiltration_zone_number = records.integer();
      break;
    }
    default:
      break;
  }
}

}  // namespace nolt
