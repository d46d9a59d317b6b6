#include "platform/gl/gl.hpp"

namespace nolt::gl {

namespace {

struct ThreadDrawing {
  GL_RECORDER recorder;
  GL_SINK* sink = nullptr;
};

// Each thread draws into its own context: the current sink is per thread.
ThreadDrawing& thread_drawing() {
  thread_local ThreadDrawing drawing;
  return drawing;
}

void record(std::vector<GL_CALL>& calls, const char* name, std::vector<double> arguments) {
  calls.push_back(GL_CALL{name, std::move(arguments)});
}

}  // namespace

void GL_RECORDER::begin(GLenum mode) { record(calls, "glBegin", {double(mode)}); }
void GL_RECORDER::end() { record(calls, "glEnd", {}); }
void GL_RECORDER::vertex2d(double x, double y) { record(calls, "glVertex2d", {x, y}); }
void GL_RECORDER::vertex3d(double x, double y, double z) { record(calls, "glVertex3d", {x, y, z}); }
void GL_RECORDER::normal3d(double x, double y, double z) { record(calls, "glNormal3d", {x, y, z}); }
void GL_RECORDER::normal3f(float x, float y, float z) { record(calls, "glNormal3f", {x, y, z}); }
void GL_RECORDER::color3f(float r, float g, float b) { record(calls, "glColor3f", {r, g, b}); }
void GL_RECORDER::color3ub(uint8_t r, uint8_t g, uint8_t b) {
  record(calls, "glColor3ub", {double(r), double(g), double(b)});
}
void GL_RECORDER::color3i(int32_t r, int32_t g, int32_t b) {
  record(calls, "glColor3i", {double(r), double(g), double(b)});
}
void GL_RECORDER::line_width(float width) { record(calls, "glLineWidth", {width}); }
void GL_RECORDER::point_size(float size) { record(calls, "glPointSize", {size}); }
void GL_RECORDER::enable(GLenum capability) { record(calls, "glEnable", {double(capability)}); }
void GL_RECORDER::disable(GLenum capability) { record(calls, "glDisable", {double(capability)}); }
void GL_RECORDER::materialf(GLenum face, GLenum name, float value) {
  record(calls, "glMaterialf", {double(face), double(name), value});
}
void GL_RECORDER::materialfv(GLenum face, GLenum name, const float* values) {
  record(calls, "glMaterialfv",
         {double(face), double(name), values[0], values[1], values[2], values[3]});
}

GL_SINK* set_current_sink(GL_SINK* sink) {
  ThreadDrawing& d = thread_drawing();
  GL_SINK* previous = d.sink;
  d.sink = sink;
  return previous;
}

GL_SINK& current_sink() {
  ThreadDrawing& d = thread_drawing();
  return d.sink != nullptr ? *d.sink : d.recorder;
}

GL_RECORDER& thread_recorder() { return thread_drawing().recorder; }

void glBegin(GLenum mode) { current_sink().begin(mode); }
void glEnd() { current_sink().end(); }
void glVertex2d(double x, double y) { current_sink().vertex2d(x, y); }
void glVertex3d(double x, double y, double z) { current_sink().vertex3d(x, y, z); }
void glNormal3d(double x, double y, double z) { current_sink().normal3d(x, y, z); }
void glNormal3f(float x, float y, float z) { current_sink().normal3f(x, y, z); }
void glColor3f(float r, float g, float b) { current_sink().color3f(r, g, b); }
void glColor3ub(uint8_t r, uint8_t g, uint8_t b) { current_sink().color3ub(r, g, b); }
void glColor3i(int32_t r, int32_t g, int32_t b) { current_sink().color3i(r, g, b); }
void glLineWidth(float width) { current_sink().line_width(width); }
void glPointSize(float size) { current_sink().point_size(size); }
void glEnable(GLenum capability) { current_sink().enable(capability); }
void glDisable(GLenum capability) { current_sink().disable(capability); }
void glMaterialf(GLenum face, GLenum name, float value) {
  current_sink().materialf(face, name, value);
}
void glMaterialfv(GLenum face, GLenum name, const float* values) {
  current_sink().materialfv(face, name, values);
}

}  // namespace nolt::gl
