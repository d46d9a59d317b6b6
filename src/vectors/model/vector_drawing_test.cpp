// Drawing of vertex lists, vectors, zones and zone sets, checked on the recorded calls.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gl/gl.hpp"
#include "platform/gl/gl_test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using gl::GL_CALL;
using gl::recorded;
using test::make_vector;

const GL_CALL strip_colour{"glColor3f", {double(0.01f), double(0.01f), double(0.01f)}};

class VectorDrawing : public ::testing::Test {
 protected:
  void SetUp() override { recorded().clear(); }
};

TEST_F(VectorDrawing, LinesRunThroughTheVerticesAndCloseTheRing) {
  PLOT_OPTIONS o;
  o.line_width = 2.5f;
  struct Case {
    VECTOR* vector;
    std::vector<GL_CALL> points;
  };
  VECTOR* mixed = make_vector({{0, 0}});
  mixed->add_point_to_vector(1.0, 2.0, 3.0);
  mixed->add_point_to_vector(4.0, 5.0);
  const Case cases[] = {
      // One vertex, no segment: the vertex once.
      {make_vector({{7, 8}}), {{"glVertex2d", {7, 8}}}},
      {make_vector({{0, 0}, {1, 0}, {1, 1}}),
       {{"glVertex2d", {0, 0}}, {"glVertex2d", {1, 0}}, {"glVertex2d", {1, 1}}}},
      {make_vector({{0, 0}, {1, 0}, {1, 1}}, true),
       {{"glVertex2d", {0, 0}},
        {"glVertex2d", {1, 0}},
        {"glVertex2d", {1, 1}},
        {"glVertex2d", {0, 0}}}},
      // Points in the plane go as 2D vertices, the others in space, in one strip.
      {mixed, {{"glVertex2d", {0, 0}}, {"glVertex3d", {1, 2, 3}}, {"glVertex2d", {4, 5}}}},
  };
  for (const Case& c : cases) {
    recorded().clear();
    c.vector->plot(o);
    std::vector<GL_CALL> expected{{"glLineWidth", {2.5}}, {"glBegin", {3}}, strip_colour};
    expected.insert(expected.end(), c.points.begin(), c.points.end());
    expected.push_back({"glEnd", {}});
    EXPECT_EQ(recorded(), expected);
    delete c.vector;
  }
  // A vector without any vertex draws nothing.
  recorded().clear();
  VECTOR empty;
  empty.plot(o);
  o.walls = true;
  empty.plot(o);
  EXPECT_TRUE(recorded().empty());
}

TEST_F(VectorDrawing, WallsStandOnEverySegment) {
  PLOT_OPTIONS o;
  o.walls = true;
  o.wall_height = 3.0;
  VECTOR* v = make_vector({{0, 0}, {2, 0}});
  v->plot(o);
  EXPECT_EQ(recorded(), (std::vector<GL_CALL>{{"glBegin", {7}},
                                              {"glColor3f", {0.5, 0.5, 0.5}},
                                              {"glNormal3d", {0, -2, 0}},
                                              {"glVertex3d", {0, 0, 0}},
                                              {"glVertex3d", {2, 0, 0}},
                                              {"glVertex3d", {2, 0, 3}},
                                              {"glVertex3d", {0, 0, 3}},
                                              {"glEnd", {}}}));
  delete v;

  // A closed triangle: three walls, the last one back to the first vertex; white with a palette.
  recorded().clear();
  NOLT_PALETTE palette;
  o.palette = &palette;
  VECTOR* t = make_vector({{0, 0}, {4, 0}, {0, 3}}, true);
  t->plot(o);
  ASSERT_EQ(recorded().size(), 2u + 3 * 5 + 1);
  EXPECT_EQ(recorded()[1], (GL_CALL{"glColor3f", {1, 1, 1}}));
  EXPECT_EQ(recorded()[12], (GL_CALL{"glNormal3d", {0 - 3, -(0 - 0), 0}}));
  EXPECT_EQ(recorded()[13], (GL_CALL{"glVertex3d", {0, 3, 0}}));
  EXPECT_EQ(recorded()[14], (GL_CALL{"glVertex3d", {0, 0, 0}}));
  delete t;
}

TEST_F(VectorDrawing, ZonesDrawTheirVectorsInUse) {
  ZONES set;
  auto* first = new ZONE;
  auto* second = new ZONE;
  VECTOR* a = make_vector({{1, 1}});
  VECTOR* b = make_vector({{2, 2}});
  VECTOR* c = make_vector({{3, 3}});
  b->used = false;
  first->vectors.add_vector_to_list(a);
  first->vectors.add_vector_to_list(b);
  second->vectors.add_vector_to_list(c);
  set.zones.add_zone_to_list(first);
  set.zones.add_zone_to_list(second);
  second->in_use = false;  // zones are not asked: their vectors are

  set.plot(PLOT_OPTIONS{});
  std::vector<double> drawn;
  for (const GL_CALL& call : recorded()) {
    if (call.name == "glVertex2d") drawn.push_back(call.arguments[0]);
  }
  EXPECT_EQ(drawn, (std::vector<double>{1, 3}));

  // A zone whose vectors are all out of use begins nothing.
  recorded().clear();
  a->used = false;
  first->plot(PLOT_OPTIONS{});
  EXPECT_TRUE(recorded().empty());
}

TEST_F(VectorDrawing, EmptySlotsOfZonesAndSetsDrawNothing) {
  // A plain list mirrored from vectors with values, one of which has no geometry, and a slot
  // grown but not filled: the vectors present are drawn, the empty slots skipped.
  auto* zone = new ZONE;
  auto* without_geometry = new VECTOR_WITH_VALUES;
  auto* with_geometry = new VECTOR_WITH_VALUES;
  with_geometry->init_vector_with_values(make_vector({{4, 5}}), true, true);
  zone->vectors_with_values.add_vector_with_values_to_list(without_geometry);
  zone->vectors_with_values.add_vector_with_values_to_list(with_geometry);
  zone->mirror_values_vectors();
  zone->vectors.grow_vector_list(1);
  ASSERT_EQ(zone->vectors.count, 3);

  ZONES set;
  set.zones.add_zone_to_list(zone);
  set.zones.grow_zone_list(1);  // a zone slot not filled
  const std::vector<GL_CALL> one_point{
      {"glLineWidth", {1}}, {"glBegin", {3}}, strip_colour, {"glVertex2d", {4, 5}}, {"glEnd", {}}};
  set.plot(PLOT_OPTIONS{});
  EXPECT_EQ(recorded(), one_point);
  recorded().clear();
  zone->plot(PLOT_OPTIONS{});
  EXPECT_EQ(recorded(), one_point);
}

TEST_F(VectorDrawing, VerticesArePoints) {
  DYNAMIC_LIST_OF_VERTEX list;
  list.init_vertex_list();
  list.plot(PLOT_OPTIONS{});  // empty: the size and an empty bracket
  EXPECT_EQ(recorded(),
            (std::vector<GL_CALL>{{"glPointSize", {5}}, {"glBegin", {0}}, {"glEnd", {}}}));
  recorded().clear();
  VERTEX p, q;
  p.set_vertex(1.0, 2.0);
  q.set_vertex(3.0, 4.0, 5.0);
  list.add_vertex_to_list(p);
  list.add_vertex_to_list(q);
  list.plot(PLOT_OPTIONS{});
  EXPECT_EQ(recorded(), (std::vector<GL_CALL>{{"glPointSize", {5}},
                                              {"glBegin", {0}},
                                              {"glVertex3d", {1, 2, 0}},
                                              {"glVertex3d", {3, 4, 5}},
                                              {"glEnd", {}}}));
  // Slots grown but not yet filled hold no vertex and draw nothing.
  recorded().clear();
  list.grow_vertex_list(2);
  list.plot(PLOT_OPTIONS{});
  EXPECT_EQ(recorded(), (std::vector<GL_CALL>{{"glPointSize", {5}},
                                              {"glBegin", {0}},
                                              {"glVertex3d", {1, 2, 0}},
                                              {"glVertex3d", {3, 4, 5}},
                                              {"glEnd", {}}}));
  list.deallocate_vertex_list();
}

}  // namespace
}  // namespace nolt
