#include "fv2d/mesher/mesh_mask.hpp"

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "mesh/regular/regular_meshes.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

HEADER_NOLT_ARRAY mesh_grid_header(const MESH_2D& mesh) {
  HEADER_NOLT_ARRAY header;
  header.reset_header();
  header.nbx = mesh.nbx;
  header.nby = mesh.nby;
  header.dx = mesh.dx;
  header.dy = mesh.dy;
  header.origx = mesh.origin.x;
  header.origy = mesh.origin.y;
  header.translx = mesh.translation.x;
  header.transly = mesh.translation.y;
  return header;
}

void fill_nap_mask_from_vectors(MESH_2D& mesh, VECTOR* polygon) {
  NOLT_REAL_2D covered;
  const HEADER_NOLT_ARRAY header = mesh_grid_header(mesh);
  covered.init_from_header_real_2d(header);
  covered.reset_values();
  ZONES zones;
  double sx = 0.0;
  double sy = 0.0;
  if (polygon == nullptr) {
    const std::string name = join_path(mesh.directory, "cutcell.vec");
    zones.read_zones_file(name, mesh.translation.x, mesh.translation.y);
    if (zones.zones.count < 1 || zones.zones.zone(1).vectors.count < 1) {
      stop("No polygon in " + name);
    }
    polygon = &zones.zones.zone(1).vectors.vector(1);
    sx = zones.dx - mesh.translation.x;
    sy = zones.dy - mesh.translation.y;
  }
  covered.find_cells_in_vector_real_2d(*polygon, sx, sy, std::nullopt, true, true);
  clear_nap_mask(mesh);
  for (int32_t i = 1; i <= mesh.nbx; ++i) {
    for (int32_t j = 1; j <= mesh.nby; ++j) {
      if (covered.values(i, j) > 0.0f) mesh.nap(i, j) = 1;
    }
  }
  mesh.compute_nap_border_codes();
}

}  // namespace nolt
