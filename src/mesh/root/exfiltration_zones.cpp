// The exfiltration zones of a 2D block: laws of the water level withdrawing water from groups of
// cells, read from a law file and a zone-number grid or polygons.

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

constexpr double two_g = 9.81 + 9.81;

// Coefficients each law uses.
int32_t coefficients_used(int32_t law) {
  switch (law) {
    case 1:
    case 2:
    case 3:
      return 2;
    case 4:
      return 3;
    default:
      return 0;
  }
}

void link_cell(EXFILTRATION_ZONE& zone, int32_t p, MESH_GEN& model, std::optional<int32_t> i,
               std::optional<int32_t> j, double x, double y) {
  zone.cell_values(p) = model.get_value_pointer_by_kind(zone_quantity_source, i, j, x, y, 0.0);
  zone.cell_depths(p) = model.get_value_pointer_by_kind(zone_quantity_depth, i, j, x, y, 0.0);
  zone.cell_beds(p) = model.get_value_pointer_by_kind(zone_quantity_bed, i, j, x, y, 0.0);
}

// The laws of every zone; a law with fewer coefficients than it uses stops, naming the file and
// the zone.
void read_laws(EXFILTRATION_ZONES& set, ListRecordFile& file, MESH_GEN& model) {
  int32_t n = 0;
  file.read({&n});
  require_count(file.name(), "zone count", n, 2);
  set.nb_zones = n;
  set.zones.deallocate();
  set.zones.allocate(std::max(n, 0));
  for (int32_t k = 1; k <= n; ++k) {
    EXFILTRATION_ZONE& zone = set.zones(k);
    zone.model = &model;
    zone.zone_number = k;
    zone.read_exfiltration_law(file);
    if (zone.nb_coefficients < coefficients_used(zone.law_type)) {
      stop("The exfiltration law file " + file.name() + " gives zone " + std::to_string(k) +
           " (law " + std::to_string(zone.law_type) + ") " +
           std::to_string(zone.nb_coefficients) + " coefficients; the law uses " +
           std::to_string(coefficients_used(zone.law_type)));
    }
    // A coefficient of no finite number makes every withdrawal of the zone one.
    for (int32_t c = 1; c <= coefficients_used(zone.law_type); ++c) {
      if (std::isfinite(zone.law_coefficients(c))) continue;
      stop("The exfiltration law file " + file.name() + " gives zone " + std::to_string(k) +
           " (law " + std::to_string(zone.law_type) + ") the coefficient " + std::to_string(c) +
           " " + format_shortest(zone.law_coefficients(c)) + ", which is no finite number");
    }
  }
}

}  // namespace

void EXFILTRATION_ZONE::allocate_exfiltration_cells(int32_t n) {
  n = std::max(n, 0);
  cell_values.allocate(n);
  cell_depths.allocate(n);
  cell_beds.allocate(n);
  cell_weights.allocate(n);
  shared_with_infiltration.allocate(n);
  for (int32_t p = 1; p <= n; ++p) {
    cell_values(p) = cell_depths(p) = cell_beds(p) = nullptr;
    cell_weights(p) = 0.0;
    shared_with_infiltration(p) = 0;
  }
}

void EXFILTRATION_ZONE::read_exfiltration_law(ListRecordFile& file) {
  file.read({&law_type});
  file.read({&nb_coefficients});
  check_record_count(file.name(), nb_coefficients);
  law_coefficients.allocate(std::max(nb_coefficients, 0));
  for (int32_t c = 1; c <= nb_coefficients; ++c) file.read({&law_coefficients(c)});
}

void EXFILTRATION_ZONE::compute_exfiltration_discharge() {
  if (model == nullptr || nb_coefficients < coefficients_used(law_type)) return;
  const HEADER_NOLT_ARRAY h = model->get_mesh_header();
  const double a = h.dx * h.dy;
  const double c1 = law_coefficients.size() >= 1 ? law_coefficients(1) : 0.0;
  const double c2 = law_coefficients.size() >= 2 ? law_coefficients(2) : 0.0;
  const double c3 = law_coefficients.size() >= 3 ? law_coefficients(3) : 0.0;
  switch (law_type) {
    case 1:
    case 4: {
      int32_t wet = 0;
      double sum = 0.0;
      for (int32_t p = 1; p <= nb_cells; ++p) {
        if (cell_depths(p) == nullptr || cell_beds(p) == nullptr) continue;
        const double depth = *cell_depths(p);
        if (depth > 0.0) {
          ++wet;
          sum += depth + *cell_beds(p);
        }
      }
      // No wet cell: nothing to withdraw.
      if (wet == 0) {
        discharge = 0.0;
        return;
      }
      mean_level = sum / wet;
      double q = 0.0;
      if (law_type == 1) {
        if (mean_level > c2) q = c1 * std::sqrt(two_g * std::pow(mean_level - c2, 3));
      } else {
        q = c1 * mean_level * mean_level + c2 * mean_level + c3;
      }
      discharge = q / wet / a;
      return;
    }
    case 2:
    case 3:
      discharge = c1 * h.dx * std::sqrt(two_g) / a;
      return;
    default:
      return;
  }
}

void EXFILTRATION_ZONE::clear_exfiltration_cell_values() {
  for (int32_t p = 1; p <= nb_cells; ++p) {
    // A source an infiltration zone links holds the infiltration's share already.
    const bool shared = p <= shared_with_infiltration.size() && shared_with_infiltration(p) != 0;
    if (cell_values(p) != nullptr && !shared) *cell_values(p) = 0.0;
  }
}

void EXFILTRATION_ZONE::distribute_exfiltration() {
  if (discharge_ref == nullptr) return;
  const double r = *discharge_ref;
  const double c2 = law_coefficients.size() >= 2 ? law_coefficients(2) : 0.0;
  for (int32_t p = 1; p <= nb_cells; ++p) {
    if (cell_values(p) == nullptr || cell_depths(p) == nullptr || cell_beds(p) == nullptr) continue;
    const double h = *cell_depths(p);
    switch (law_type) {
      case 1:
      case 4:
        if (h > 0.0) *cell_values(p) -= cell_weights(p) * r;
        break;
      case 2: {
        const double head = h + *cell_beds(p) - c2;
        if (head > 0.0) *cell_values(p) -= std::pow(head, 1.5) * r;
        break;
      }
      case 3: {
        const double head = h - c2;
        if (head > 0.0) *cell_values(p) -= std::pow(head, 1.5) * r;
        break;
      }
      default:
        break;
    }
  }
}

void EXFILTRATION_ZONES::read_exfiltration_zones(std::string_view law_file,
                                                 std::string_view grid_file, MESH_GEN& owner) {
  {
    ListRecordFile file(clean_text(law_file));
    read_laws(*this, file, owner);
  }
  const HEADER_NOLT_ARRAY h = owner.get_mesh_header();
  NOLT_INTEGER_2D grid;
  read_zone_number_grid(grid, grid_file);
  const GRID_MATCH m = match_grid(grid, h);
  const int32_t shift_i = m.shift_i;
  const int32_t shift_j = m.shift_j;
  // The grid's cells are the block's cells, a whole number of cells away; a grid on other
  // cells, or beside the block, would attach no cell to any zone.
  const bool meets = grid.nbx >= 1 && grid.nby >= 1 && shift_i + 1 <= h.nbx &&
                     shift_i + grid.nbx >= 1 && shift_j + 1 <= h.nby && shift_j + grid.nby >= 1;
  if (!m.same || !meets) {
    stop("The exfiltration zone grid " + std::string(grid_file) + " (" +
             grid_shape(grid.nbx, grid.nby, grid.dx, grid.dy, grid.origx, grid.origy) + ") " +
             (m.same ? "covers no cell of" : "does not lie on the cells of") + " the block (" +
             grid_shape(h.nbx, h.nby, h.dx, h.dy, h.origx, h.origy) + ")");
  }
  const int32_t n = nb_zones;
  std::vector<int32_t> counts(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  for (int32_t i = 1; i <= grid.nbx; ++i) {
    for (int32_t j = 1; j <= grid.nby; ++j) {
      const int32_t v = grid.values(i, j);
      if (v < 1) continue;
      if (v > n) {
        // The cell would belong to no zone and its exfiltration be lost without a word.
        stop("Problem in exfiltration zones : max index > nb zones: the grid " +
                 std::string(grid_file) + " gives cell (" +
                 std::to_string(i) + ", " + std::to_string(j) + ") the zone number " +
                 std::to_string(v) + ", above the " + std::to_string(n) + " zones of " +
                 std::string(law_file),
             &owner.log);
      }
      ++counts[static_cast<size_t>(v)];
    }
  }
  // Only the cells the model computes belong to a zone: a grid cell beyond the block, or over
  // a cell outside its mask, gets no reference, and would count in the zone's cells and area
  // without taking any of its withdrawal.
  struct LINK {
    double* value;
    double* depth;
    double* bed;
  };
  std::vector<std::vector<LINK>> links(counts.size());
  for (int32_t k = 1; k <= n; ++k) {
    links[static_cast<size_t>(k)].reserve(static_cast<size_t>(counts[static_cast<size_t>(k)]));
  }
  for (int32_t i = 1; i <= grid.nbx; ++i) {
    for (int32_t j = 1; j <= grid.nby; ++j) {
      const int32_t v = grid.values(i, j);
      if (v < 1 || v > n) continue;
      const int32_t im = i + shift_i;
      const int32_t jm = j + shift_j;
      LINK l;
      l.value = owner.get_value_pointer_by_kind(zone_quantity_source, im, jm, 0.0, 0.0, 0.0);
      l.depth = owner.get_value_pointer_by_kind(zone_quantity_depth, im, jm, 0.0, 0.0, 0.0);
      l.bed = owner.get_value_pointer_by_kind(zone_quantity_bed, im, jm, 0.0, 0.0, 0.0);
      if (l.value == nullptr || l.depth == nullptr || l.bed == nullptr) continue;
      links[static_cast<size_t>(v)].push_back(l);
    }
  }
  for (int32_t k = 1; k <= n; ++k) {
    EXFILTRATION_ZONE& zone = zones(k);
    const std::vector<LINK>& cells = links[static_cast<size_t>(k)];
    zone.nb_cells = static_cast<int32_t>(cells.size());
    zone.zone_area = zone.nb_cells * h.dx * h.dy;
    zone.allocate_exfiltration_cells(zone.nb_cells);
    for (int32_t p = 1; p <= zone.nb_cells; ++p) {
      const LINK& l = cells[static_cast<size_t>(p - 1)];
      zone.cell_values(p) = l.value;
      zone.cell_depths(p) = l.depth;
      zone.cell_beds(p) = l.bed;
      zone.cell_weights(p) = 1.0;
    }
  }
}

void EXFILTRATION_ZONES::read_exfiltration_zones_from_vectors(std::string_view law_file,
                                                              ZONES& polygons, MESH_GEN& owner) {
  {
    ListRecordFile file(clean_text(law_file));
    read_laws(*this, file, owner);
  }
  const HEADER_NOLT_ARRAY h = owner.get_mesh_header();
  const double a = h.dx * h.dy;
  if (nb_zones > 0 && (polygons.zones.count < 1 || polygons.zones.zone(1).vectors.count < nb_zones)) {
    const std::string held = polygons.zones.count < 1
                                 ? "the polygons hold no zone"
                                 : "the first zone of the polygons holds " +
                                       std::to_string(polygons.zones.zone(1).vectors.count) +
                                       " vectors";
    stop("The exfiltration law file " + clean_text(law_file) + " gives " +
         std::to_string(nb_zones) + " zones, but " + held + ": one polygon per zone is needed");
  }
  NOLT_REAL_2D work;
  work.init_from_header_real_2d(h);
  for (int32_t k = 1; k <= nb_zones; ++k) {
    EXFILTRATION_ZONE& zone = zones(k);
    VECTOR& polygon = polygons.zones.zone(1).vectors.vector(k);
    EXCHANGE_FILTER_COORDINATES filter;
    filter.vector = &polygon;
    auto points = owner.get_exchange_coordinates(4, &filter);
    work.find_cells_in_vector_real_2d(polygon, 0.0, 0.0, std::nullopt, true, true, true);
    const int32_t n = points ? points->vertex_count : 0;
    zone.nb_cells = n;
    zone.zone_area = 0.0;
    zone.allocate_exfiltration_cells(n);
    for (int32_t p = 1; p <= n; ++p) {
      const VERTEX& v = points->vertices(p);
      link_cell(zone, p, owner, std::nullopt, std::nullopt, v.x, v.y);
      const int32_t i = coordinate_to_index(v.x, h.origx, h.dx);
      const int32_t j = coordinate_to_index(v.y, h.origy, h.dy);
      double covered = 0.0;
      if (i >= 1 && j >= 1 && i <= work.nbx && j <= work.nby) {
        covered = work.values(i, j);
        work.values(i, j) = 0.0f;
      }
      zone.zone_area += covered;
      zone.cell_weights(p) = a != 0.0 ? covered / a : 0.0;
    }
  }
}

void EXFILTRATION_ZONES::update_exfiltration_zones() {
  for (int32_t k = 1; k <= nb_zones; ++k) zones(k).compute_exfiltration_discharge();
}

void EXFILTRATION_ZONES::distribute_exfiltration_to_cells() {
  for (int32_t k = 1; k <= nb_zones; ++k) zones(k).clear_exfiltration_cell_values();
  for (int32_t k = 1; k <= nb_zones; ++k) {
    EXFILTRATION_ZONE& zone = zones(k);
    zone.discharge_ref = &zone.discharge;
    zone.distribute_exfiltration();
  }
}

void EXFILTRATION_ZONES::note_infiltration_links(const INFILTRATION_ZONES& infiltration) {
  std::unordered_set<const double*> linked;
  for (int32_t z = 1; z <= infiltration.nb_zones; ++z) {
    const INFILTRATION_ZONE& zone = infiltration.zones(z);
    for (int32_t e = 1; e <= zone.nb_cells; ++e) {
      if (zone.cell_values(e) != nullptr) linked.insert(zone.cell_values(e));
    }
  }
  for (int32_t k = 1; k <= nb_zones; ++k) {
    EXFILTRATION_ZONE& zone = zones(k);
    for (int32_t p = 1; p <= zone.nb_cells; ++p) {
      zone.shared_with_infiltration(p) = linked.count(zone.cell_values(p)) != 0 ? 1 : 0;
    }
  }
}

}  // namespace nolt
