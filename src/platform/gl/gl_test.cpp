#include "platform/gl/gl.hpp"

#include <gtest/gtest.h>

#include <omp.h>

namespace nolt::gl {
namespace {

class GlRecording : public ::testing::Test {
 protected:
  void SetUp() override { thread_recorder().calls.clear(); }
};

TEST_F(GlRecording, EveryCallIsKeptWithItsArgumentsInOrder) {
  const float material[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  glLineWidth(2.5f);
  glPointSize(5.0f);
  glEnable(GL_LIGHTING);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 8.0f);
  glBegin(GL_QUADS);
  glColor3ub(200, 0, 255);
  glColor3f(0.5f, 0.25f, 1.0f);
  glColor3i(1, 2, 3);
  glVertex2d(1.5, -2.0);
  glVertex3d(1.0, 2.0, 3.0);
  glNormal3d(0.0, -2.0, 0.0);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glEnd();
  glDisable(GL_COLOR_MATERIAL);

  const std::vector<GL_CALL> expected = {
      {"glLineWidth", {2.5}},
      {"glPointSize", {5.0}},
      {"glEnable", {0x0B50}},
      {"glMaterialfv", {0x0408, 0x1201, 0.1f, 0.2f, 0.3f, 1.0}},
      {"glMaterialf", {0x0408, 0x1601, 8.0}},
      {"glBegin", {7}},
      {"glColor3ub", {200, 0, 255}},
      {"glColor3f", {0.5, 0.25, 1.0}},
      {"glColor3i", {1, 2, 3}},
      {"glVertex2d", {1.5, -2.0}},
      {"glVertex3d", {1.0, 2.0, 3.0}},
      {"glNormal3d", {0.0, -2.0, 0.0}},
      {"glNormal3f", {0.0, 0.0, 1.0}},
      {"glEnd", {}},
      {"glDisable", {0x0B57}},
  };
  EXPECT_EQ(thread_recorder().calls, expected);
}

TEST_F(GlRecording, AHostSinkTakesTheCallsOfItsThreadOnly) {
  GL_RECORDER host;
  EXPECT_EQ(set_current_sink(&host), nullptr);
  glBegin(GL_POINTS);
  // Another thread still draws into its own recorder.
  size_t other_thread_calls = 0;
#pragma omp parallel num_threads(2) default(none) shared(other_thread_calls)
  {
    if (omp_get_thread_num() == 1) {
      glEnd();
      other_thread_calls = thread_recorder().calls.size();
    }
  }
  EXPECT_EQ(set_current_sink(nullptr), &host);
  glEnd();

  EXPECT_EQ(host.calls, (std::vector<GL_CALL>{{"glBegin", {0}}}));
  EXPECT_EQ(other_thread_calls, 1u);
  EXPECT_EQ(thread_recorder().calls, (std::vector<GL_CALL>{{"glEnd", {}}}));
}

}  // namespace
}  // namespace nolt::gl
