#pragma once
// Immediate-mode drawing. The drawable types call these functions by their OpenGL names; each
// call goes to the sink current on the calling thread. Without a sink set by the host, calls go
// to the thread's recorder, which keeps every call with its arguments (what the tests read).
// A host with a rendering context sets a sink that forwards to its own OpenGL library.

#include <cstdint>
#include <string>
#include <vector>

namespace nolt::gl {

using GLenum = uint32_t;

// Primitive codes of glBegin.
inline constexpr GLenum GL_POINTS = 0x0000;
inline constexpr GLenum GL_LINE_STRIP = 0x0003;
inline constexpr GLenum GL_QUADS = 0x0007;
// Faces and material parameters.
inline constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
inline constexpr GLenum GL_AMBIENT = 0x1200;
inline constexpr GLenum GL_DIFFUSE = 0x1201;
inline constexpr GLenum GL_SPECULAR = 0x1202;
inline constexpr GLenum GL_SHININESS = 0x1601;
// Capabilities of glEnable and glDisable.
inline constexpr GLenum GL_LIGHTING = 0x0B50;
inline constexpr GLenum GL_COLOR_MATERIAL = 0x0B57;

// Receiver of the drawing calls.
class GL_SINK {
 public:
  virtual ~GL_SINK() = default;
  virtual void begin(GLenum mode) = 0;
  virtual void end() = 0;
  virtual void vertex2d(double x, double y) = 0;
  virtual void vertex3d(double x, double y, double z) = 0;
  virtual void normal3d(double x, double y, double z) = 0;
  virtual void normal3f(float x, float y, float z) = 0;
  virtual void color3f(float r, float g, float b) = 0;
  virtual void color3ub(uint8_t r, uint8_t g, uint8_t b) = 0;
  virtual void color3i(int32_t r, int32_t g, int32_t b) = 0;
  virtual void line_width(float width) = 0;
  virtual void point_size(float size) = 0;
  virtual void enable(GLenum capability) = 0;
  virtual void disable(GLenum capability) = 0;
  virtual void materialf(GLenum face, GLenum name, float value) = 0;
  // Four components, as the material colours take them.
  virtual void materialfv(GLenum face, GLenum name, const float* values) = 0;
};

// One recorded call: its OpenGL name and its arguments in order, widened to double (the four
// components of glMaterialfv follow its face and name).
struct GL_CALL {
  std::string name;
  std::vector<double> arguments;

  bool operator==(const GL_CALL&) const = default;
};

class GL_RECORDER : public GL_SINK {
 public:
  std::vector<GL_CALL> calls;

  void begin(GLenum mode) override;
  void end() override;
  void vertex2d(double x, double y) override;
  void vertex3d(double x, double y, double z) override;
  void normal3d(double x, double y, double z) override;
  void normal3f(float x, float y, float z) override;
  void color3f(float r, float g, float b) override;
  void color3ub(uint8_t r, uint8_t g, uint8_t b) override;
  void color3i(int32_t r, int32_t g, int32_t b) override;
  void line_width(float width) override;
  void point_size(float size) override;
  void enable(GLenum capability) override;
  void disable(GLenum capability) override;
  void materialf(GLenum face, GLenum name, float value) override;
  void materialfv(GLenum face, GLenum name, const float* values) override;
};

// Makes `sink` current on the calling thread (null: the thread's recorder again) and returns
// the sink that was current before (null when it was the recorder). The sink stays owned by
// the caller and must outlive its use.
GL_SINK* set_current_sink(GL_SINK* sink);
// The sink that receives the calls of this thread.
GL_SINK& current_sink();
// The recorder of the calling thread.
GL_RECORDER& thread_recorder();

void glBegin(GLenum mode);
void glEnd();
void glVertex2d(double x, double y);
void glVertex3d(double x, double y, double z);
void glNormal3d(double x, double y, double z);
void glNormal3f(float x, float y, float z);
void glColor3f(float r, float g, float b);
void glColor3ub(uint8_t r, uint8_t g, uint8_t b);
void glColor3i(int32_t r, int32_t g, int32_t b);
void glLineWidth(float width);
void glPointSize(float size);
void glEnable(GLenum capability);
void glDisable(GLenum capability);
void glMaterialf(GLenum face, GLenum name, float value);
void glMaterialfv(GLenum face, GLenum name, const float* values);

}  // namespace nolt::gl
