// The river bed of one reach as a structured mesh between two cross sections and the two bank
// pieces that join them: one row of vertices per bank vertex, one column per section vertex.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console/console.hpp"
#include "geometry/triangles/triangles.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The records of an open vector in chain order.
std::vector<SEGMENT_PTR*> chain_records(const VECTOR& v) {
  std::vector<SEGMENT_PTR*> out;
  out.reserve(static_cast<size_t>(std::max(v.nb_vertices, 0)));
  SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices && r != nullptr; ++k, r = r->next) out.push_back(r);
  return out;
}

}  // namespace

void SURFACE::build_surface_from_vectors(VECTOR& section_a, VECTOR& section_b, VECTOR& left_bank,
                                         VECTOR& right_bank) {
  section_b.match_vector_vertices(section_a);
  right_bank.match_vector_vertices(left_bank);
  if (section_a.nb_vertices != section_b.nb_vertices ||
      left_bank.nb_vertices != right_bank.nb_vertices) {
    write_list() << "Inonsistent vectors -- Retry !";
    return;
  }
  // The positions across the bed are the abscissas the matching left on section_a (in plan),
  // over its last one: a section vertex goes where its plan position lies between the banks,
  // so that two identical sections give a prismatic bed whatever their slopes. The blend
  // along the bank is taken on lengths in space, so that the last bank vertex weighs 1 exactly.
  left_bank.compute_vector_lengths();
  const std::vector<SEGMENT_PTR*> sa = chain_records(section_a);
  const std::vector<SEGMENT_PTR*> sb = chain_records(section_b);
  const std::vector<SEGMENT_PTR*> lb = chain_records(left_bank);
  const std::vector<SEGMENT_PTR*> rb = chain_records(right_bank);
  const int32_t d = static_cast<int32_t>(sa.size());
  const int32_t e = static_cast<int32_t>(lb.size());

  // The previous triangles go with their corner counts; vertices made by an earlier build stay
  // valid until the surface is destroyed.
  free_surface_contents();
  vertices.init_vertex_list();
  init_list_of_triangles_default(triangles);
  vertices.increment = std::max(d * e, 1);

  std::vector<double> s(static_cast<size_t>(d), 0.0);
  const double width = d > 0 ? sa[d - 1]->sort_key : 0.0;
  for (int32_t i = 0; i < d; ++i) s[i] = width != 0.0 ? sa[i]->sort_key / width : 0.0;
  const double length = left_bank.measure_vector_length();

  VERTEX* made = make_surface_vertices(d * e);
  int32_t position = 0;
  for (int32_t k = 0; k < e; ++k) {
    const VERTEX& p = *lb[k]->vertex;
    const VERTEX& q = *rb[k]->vertex;
    const double pz = p.nb_coords >= 3 ? p.z : 0.0;
    const double qz = q.nb_coords >= 3 ? q.z : 0.0;
    const double t = length > 0.0 ? lb[k]->sort_key / length : 0.0;
    for (int32_t i = 0; i < d; ++i) {
      VERTEX& v = made[position];
      ++position;
      const double z = (1.0 - t) * sa[i]->vertex->z + t * sb[i]->vertex->z;
      // In plan between the banks; the elevation from the sections alone.
      v.set_vertex(p.x + s[i] * (q.x - p.x), p.y + s[i] * (q.y - p.y), pz + s[i] * (qz - pz));
      v.z = z;
      v.id = position;
      vertices.add_vertex_to_list(v);
    }
  }

  triangles.increment = std::max((2 * d - 2) * (e - 1), 1);
  for (int32_t k = 1; k <= e - 1; ++k) {
    for (int32_t j = 1; j <= d - 1; ++j) {
      const int32_t q = (k - 1) * d + j;
      triangles.append_new_triangle(vertices.vertex(q), vertices.vertex(q + 1),
                                    vertices.vertex(q + d));
      triangles.append_new_triangle(vertices.vertex(q + 1), vertices.vertex(q + d + 1),
                                    vertices.vertex(q + d));
    }
  }
}

}  // namespace nolt
