#pragma once
// The messages the turbulence terms may meet in the parallel cell and border loops of a step.
// Each could be met by every cell or border at every stage; a block writes each one once per
// run and counts the further occurrences, which the end of the run reports.

#include <array>
#include <cstdint>
#include <string_view>

namespace nolt {

class BLOCK_CONTEXT;

enum class TURBULENCE_MESSAGE : uint8_t {
  friction_law = 0,  // a "Friction Law" the k-epsilon wall terms have no form for
  wall_side_x = 1,   // a wall border normal to x that is no side of its cell
  wall_side_y = 2,   // the same normal to y
};

// How often each message was met in the block's run.
struct TURBULENCE_MESSAGE_COUNTS {
  std::array<int64_t, 3> occurrences{};
};

// The text of a message.
std::string_view turbulence_message_text(TURBULENCE_MESSAGE m);
// The first occurrence in the run writes the message (the friction law as a stop block of the
// block's log, the wall side on the console), the others are counted; safe from any thread.
void report_turbulence_message(BLOCK_CONTEXT& block, TURBULENCE_MESSAGE m);
// The end of a run: the count of the further occurrences of each message met more than once,
// into the block's log with console echo; the counts start again from 0.
void report_repeated_turbulence_messages(BLOCK_CONTEXT& block);

}  // namespace nolt
