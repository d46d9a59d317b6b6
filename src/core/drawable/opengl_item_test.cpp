#include "core/drawable/opengl_item.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nolt {
namespace {

TEST(OpenglItem, BaseDrawsNothingAndNeverAsksForARedraw) {
  OPENGL_ITEM item;
  item.plot(PLOT_OPTIONS{});
  EXPECT_FALSE(item.plot_needs_update());
}

TEST(OpenglItem, KeyStates) {
  struct Event {
    int32_t message;
    int64_t key;
  };
  struct Case {
    std::vector<Event> events;
    bool shift, control;
  };
  const Case cases[] = {
      {{{message_key_down, key_control}, {message_key_up, key_control}}, false, false},
      {{{message_key_up, key_shift}}, false, false},  // set in step 1, cleared in step 2
      {{{message_character, key_control}}, false, true},
      {{{message_character, key_control}, {message_key_down, key_control}, {999, key_control}},
       false,
       true},
      {{{message_key_down, key_shift},
        {message_key_down, key_control},
        {message_key_up, key_control}},
       true,
       false},
      {{{message_key_down, 65}, {message_key_up, 65}}, false, false},
  };
  OPENGL_ITEM item;
  for (const auto& c : cases) {
    reset_key_states();
    for (const auto& e : c.events) item.process_key_event(e.message, e.key);
    EXPECT_EQ(shift_key_down(), c.shift);
    EXPECT_EQ(control_key_down(), c.control);
  }
  reset_key_states();
}

}  // namespace
}  // namespace nolt
