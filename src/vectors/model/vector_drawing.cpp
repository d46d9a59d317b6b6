// Drawing of vectors, zones and zone sets into the host's current drawing context: a vector is
// a line strip in a fixed near-black colour, or a wall of quads standing on each segment.

#include "platform/gl/gl.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// A point of the strip: in the plane for two coordinates, in space otherwise.
void emit(const VERTEX& v) {
  if (v.nb_coords == 2) {
    gl::glVertex2d(v.x, v.y);
  } else {
    gl::glVertex3d(v.x, v.y, v.z);
  }
}

// The vectors in use of a zone, each through its own drawing. A slot grown but not yet filled,
// or mirrored from a vector with values that has no geometry, holds no vector: nothing to draw.
void plot_vectors_in_use(const ZONE& zone, const PLOT_OPTIONS& options) {
  for (int32_t k = 1; k <= zone.vectors.count; ++k) {
    VECTOR* v = zone.vectors.items(k);
    if (v != nullptr && v->used) v->plot(options);
  }
}

}  // namespace

void VECTOR::plot_vector(const PLOT_OPTIONS& options) {
  using namespace gl;
  // Without a vertex there is no last record to close the strip on: nothing is drawn.
  if (first_segment == nullptr || last_segment == nullptr) return;
  if (!options.walls) {
    glLineWidth(options.line_width);
    glBegin(GL_LINE_STRIP);
    glColor3f(0.01f, 0.01f, 0.01f);
    const SEGMENT_PTR* r = first_segment;
    for (int32_t k = 0; k < nb_segments && r != nullptr; ++k, r = r->next) emit(*r->vertex);
    // The last record's vertex: the end of an open vector, the first vertex again of a ring.
    emit(*last_segment->vertex);
    glEnd();
    return;
  }
  glBegin(GL_QUADS);
  const float grey = options.palette != nullptr ? 1.0f : 0.5f;
  glColor3f(grey, grey, grey);
  const double h = options.wall_height;
  const SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_segments && r != nullptr && r->next != nullptr; ++k, r = r->next) {
    const VERTEX a = *r->vertex;
    const VERTEX b = *r->next->vertex;
    // Horizontal normal to the right of the segment, not normalised.
    glNormal3d(b.y - a.y, -(b.x - a.x), 0.0);
    glVertex3d(a.x, a.y, 0.0);
    glVertex3d(b.x, b.y, 0.0);
    glVertex3d(b.x, b.y, h);
    glVertex3d(a.x, a.y, h);
  }
  glEnd();
}

void ZONE::plot_zone(const PLOT_OPTIONS& options) { plot_vectors_in_use(*this, options); }

void ZONES::plot_zones(const PLOT_OPTIONS& options) {
  // The zones are not asked to draw: their vectors are, zone after zone.
  for (int32_t z = 1; z <= zones.count; ++z) {
    if (zones.items(z) != nullptr) plot_vectors_in_use(*zones.items(z), options);
  }
}

}  // namespace nolt
