#pragma once
// The drawable base: first three operations of every drawable type (gridded arrays, vectors,
// zones, parameter sets, meshes, models). The base draws nothing, never asks for a redraw and
// only keeps the shift and control key states.

#include <array>
#include <cstdint>

namespace nolt {

class NOLT_PALETTE;

// What a plot operation is told: the palette to use (null: the item's own), whether to update
// it, the vertical scale, lighting and the material colours (RGBA each); for vectors, walls
// standing on the segments instead of lines, their height and the line width.
struct PLOT_OPTIONS {
  NOLT_PALETTE* palette = nullptr;
  bool update_palette = false;
  double vertical_scale = 1.0;
  bool lighting = false;
  std::array<float, 4> ambient{};
  std::array<float, 4> diffuse{};
  std::array<float, 4> specular{};
  float shininess = 0.0f;
  bool walls = false;
  double wall_height = 0.0;
  float line_width = 1.0f;
};

// The record process_key_event hands back; no operation reads it.
struct KEY_EVENT_RECORD {};

// Window message numbers and virtual-key codes taken by process_key_event.
inline constexpr int32_t message_key_down = 256;
inline constexpr int32_t message_key_up = 257;
inline constexpr int32_t message_character = 258;
inline constexpr int64_t key_shift = 16;
inline constexpr int64_t key_control = 17;

class OPENGL_ITEM {
 public:
  virtual ~OPENGL_ITEM() = default;

  // Draws the item; the base draws nothing.
  virtual void plot(const PLOT_OPTIONS& options);
  // True when the item must be drawn again; the base never asks.
  virtual bool plot_needs_update();
  // Takes one keyboard or window event and keeps the shift and control states.
  virtual KEY_EVENT_RECORD process_key_event(int32_t message, int64_t key);
};

// The shift and control states shared by every drawable object (events come from one thread).
bool shift_key_down();
bool control_key_down();
// Both states false again, as at load (tests).
void reset_key_states();

}  // namespace nolt
