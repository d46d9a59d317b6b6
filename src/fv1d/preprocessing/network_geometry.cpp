// The distance map by fast marching from a start line, its distance classes, and the network
// geometry (nodes and borders of one reach) built from them.
#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"
#include "fv1d/fast_marching/fmm_nodes.hpp"
#include "fv1d/preprocessing/preprocessing_1d.hpp"

namespace nolt {

namespace {

constexpr double no_bed = 1e300;  // the minimum of a class without a selected cell

}  // namespace

Array2<double> lowest_bed_per_distance_class(NOLT_REAL_2D& distance_map, NOLT_REAL_2D& topography) {
  // The topography borrows the class list and gives it back: the list stays the map's.
  topography.patches = std::move(distance_map.patches);
  FILTER_HEADER minimum;
  minimum.statistic_code = 3;
  Array2<double> z = topography.get_patch_statistics_real_2d(minimum, true);
  distance_map.patches = std::move(topography.patches);
  return z;
}

void PREPROCESSING_1D::compute_zones_of_influence_fmm() {
  // 1. The start line: the vertices of the first vector of the first zone.
  const std::string start = get_preprocessing_file_name(6);
  if (!file_exists(start)) stop_preprocessing("Missing file : " + start);
  ZONES line;
  line.read_zones_file(start);
  if (line.zones.count < 1 || line.zones.zone(1).vectors.count < 1 ||
      line.zones.zone(1).vectors.vector(1).nb_vertices < 1)
    stop_preprocessing("The file " + start + " holds no start line (a first vector in a first zone)");
  const VECTOR& v = line.zones.zone(1).vectors.vector(1);
  // A vertex on the grid's last side would fall one cell past the grid: it seeds nothing.
  const double x_end = topography.origx + topography.nbx * topography.dx;
  const double y_end = topography.origy + topography.nby * topography.dy;
  Array2<double> kept(2, v.nb_vertices);
  int32_t n = 0;
  const SEGMENT_PTR* record = v.first_segment;
  for (int32_t k = 1; k <= v.nb_vertices && record != nullptr; ++k, record = record->next) {
    const VERTEX& p = *record->vertex;
    if (p.x >= x_end || p.y >= y_end) continue;
    ++n;
    kept(1, n) = p.x;
    kept(2, n) = p.y;
  }
  Array2<double> seed_points(2, n);
  for (int32_t k = 1; k <= n; ++k) {
    seed_points(1, k) = kept(1, k);
    seed_points(2, k) = kept(2, k);
  }
  // 2. The domain: the cells of strictly positive topography (not a NaN).
  active_cells.release();
  active_cells.init_from_header_real_2d(topography.get_header());
  active_cells.values.fill(0.0f);
  for (int32_t j = 1; j <= topography.nby; ++j)
    for (int32_t i = 1; i <= topography.nbx; ++i)
      if (topography.values(i, j) > 0.0f) active_cells.values(i, j) = 1.0f;
  // 3-5. One node per domain cell, the seeds, the march at unit slowness.
  FAST_MARCHING march;
  march.initialise_fast_marching(active_cells);
  march.create_fmm_nodes_from_mask();
  // Without a seed every node keeps -99999: the front arrives nowhere.
  march.set_fmm_seeds_from_vectors(seed_points);
  march.run_fast_marching();
  // 6, 7. The arrival values on the topography's grid, written.
  distance_map.release();
  distance_map.init_from_header_real_2d(topography.get_header());
  march.copy_fmm_values_to_array(distance_map);
  distance_map.write_array_within_size(get_preprocessing_file_name(1));
}

void PREPROCESSING_1D::build_distance_classes_1d(int32_t& classes) {
  // The classes hold cell positions of the map, which the bed levels and the section tables
  // then read in the topography: a map of another grid (a "distances.bin" left from a run on
  // another topography) would give each node the beds of cells elsewhere.
  const auto same = [](double a, double b, double cell) {
    return std::fabs(a - b) <= 1e-3 * std::fabs(cell);
  };
  if (distance_map.nbx != topography.nbx || distance_map.nby != topography.nby ||
      !same(distance_map.dx, topography.dx, topography.dx) ||
      !same(distance_map.dy, topography.dy, topography.dy) ||
      !same(distance_map.origx, topography.origx, topography.dx) ||
      !same(distance_map.origy, topography.origy, topography.dy))
    stop_preprocessing("The distance map " + get_preprocessing_file_name(1) + " (" +
                       std::to_string(distance_map.nbx) + " x " + std::to_string(distance_map.nby) +
                       " cells) is not on the grid of the topography " +
                       get_preprocessing_file_name(2) + " (" + std::to_string(topography.nbx) +
                       " x " + std::to_string(topography.nby) +
                       " cells): delete it to compute it again");
  FILTER_HEADER non_zero;
  non_zero.filter_code = 6;
  non_zero.real_value = 0.0f;
  distance_map.select_cells_by_condition_real_2d(non_zero);
  // An active cell that the march never reached (cut off from the start line) holds the mark
  // of no arrival, which is no distance. Taken as one, it pulled the smallest distance down to
  // it: the classes started there, a long run of empty classes before the reached cells, and a
  // node of empty classes only stopped the pre-processing. Such a cell belongs to no node.
  FILTER_HEADER reached;
  reached.filter_code = 6;
  reached.real_value = static_cast<float>(fmm_unknown);
  distance_map.select_cells_by_condition_real_2d(reached, true);
  const auto w = static_cast<float>(node_spacing / static_cast<double>(classes));
  FILTER_HEADER by_class;
  by_class.filter_code = 10;
  by_class.real_value = w;
  by_class.nb_classes = 0;
  by_class.class_offset = 0.0f;
  distance_map.build_patches_real_2d(by_class, true);
}

void PREPROCESSING_1D::build_network_geometry_vecz() {
  const int32_t q = distance_map.patches ? distance_map.patches->count : 0;
  const int32_t k = classes_per_node;
  // 1. Nodes: the nearest integer to q / k, a half away from zero.
  node_count = static_cast<int32_t>(std::lround(static_cast<double>(q) / k));
  if (node_count < 2)
    stop_preprocessing("The distance map gives " + std::to_string(node_count) +
                       " nodes: at least 2 are needed");
  // 2, 3. The zone "Geometry" referring to the two vectors, emptied and named anew.
  auto* zone = new ZONE;
  zone->name = "Geometry";
  zone->parent = &geometry_zones;
  geometry_zones.zones.add_zone_to_list(zone);
  geometry_zones.with_z = true;
  for (VECTOR* v : {nodes_vector, borders_vector}) {
    v->clear_vector();
    v->init_vector();
    v->used = true;
    v->parent_zone = zone;
    zone->vectors.add_vector_to_list(v);
  }
  nodes_vector->name = "nodes";
  borders_vector->name = "borders";
  nodes_vector->used = false;
  // 4, 5. Per class its centroid and its lowest bed.
  FILTER_HEADER centroid;
  centroid.statistic_code = 10;
  const Array2<double> p = distance_map.get_patch_statistics_real_2d(centroid, true);
  const Array2<double> z = lowest_bed_per_distance_class(distance_map, topography);
  // 6. Per node the plain means over its classes; a class without a selected cell (no
  // centroid) or without topography under it (no bed) takes no part.
  Array2<double> node_xy(node_count, 2);
  Array1<double> node_z(node_count);
  for (int32_t i = 1; i <= node_count; ++i) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    int32_t np = 0, nz = 0;
    for (int32_t j = first_class_of_node(i); j <= last_class_of_node(i, q); ++j) {
      if (!std::isnan(p(j, 1)) && !std::isnan(p(j, 2))) {
        sx += p(j, 1);
        sy += p(j, 2);
        ++np;
      }
      if (z(j, 1) != no_bed) {
        sz += z(j, 1);
        ++nz;
      }
    }
    if (np == 0 || nz == 0)
      stop_preprocessing("Node " + std::to_string(i) +
                         " of the pre-processing has no cell with topography in its distance classes");
    node_xy(i, 1) = sx / np;
    node_xy(i, 2) = sy / np;
    node_z(i) = sz / nz;
  }
  // 7, 8. The nodes in the plane; the borders along the reach, the end ones extrapolated.
  const int32_t n = node_count;
  for (int32_t i = 1; i <= n; ++i) nodes_vector->add_point_to_vector(node_xy(i, 1), node_xy(i, 2), node_z(i));
  borders_vector->add_point_to_vector(0.0, 0.0, node_z(1) + (node_z(1) - node_z(2)) * 0.5);
  for (int32_t i = 1; i <= n - 1; ++i)
    borders_vector->add_point_to_vector(i * node_spacing, 0.0, (node_z(i) + node_z(i + 1)) * 0.5);
  borders_vector->add_point_to_vector(n * node_spacing, 0.0, node_z(n) + (node_z(n) - node_z(n - 1)) * 0.5);
  // 9. Written with the grid's translation.
  geometry_zones.write_zones_file(get_preprocessing_file_name(7) + ".vecz", distance_map.translx,
                                  distance_map.transly);
}

}  // namespace nolt
