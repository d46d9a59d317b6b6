#include "core/drawable/opengl_item.hpp"

namespace nolt {

namespace {

struct KeyStates {
  bool shift = false;
  bool control = false;
  KEY_EVENT_RECORD record;
};

KeyStates& key_states() {
  static KeyStates states;
  return states;
}

}  // namespace

void OPENGL_ITEM::plot(const PLOT_OPTIONS& /*options*/) {}

bool OPENGL_ITEM::plot_needs_update() { return false; }

KEY_EVENT_RECORD OPENGL_ITEM::process_key_event(int32_t message, int64_t key) {
  KeyStates& s = key_states();
  // A key seen in any message counts as pressed; only its key-up releases it.
  if (key == key_control && !s.control) s.control = true;
  if (key == key_shift && !s.shift) s.shift = true;
  if (message == message_key_up) {
    if (key == key_control) s.control = false;
    if (key == key_shift) s.shift = false;
  }
  return s.record;
}

bool shift_key_down() { return key_states().shift; }

bool control_key_down() { return key_states().control; }

void reset_key_states() {
  key_states().shift = false;
  key_states().control = false;
}

}  // namespace nolt
