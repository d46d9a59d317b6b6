#include "hydrology/basin/delays/delay_dialogue.hpp"

#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

template <class T>
DELAY_ANSWER DELAY_DIALOGUE::answer(T& value) {
  std::string line;
  // Empty lines are skipped until a value arrives.
  for (;;) {
    if (!read_console_line(input_, line)) return DELAY_ANSWER::ended;
    if (line.find_first_not_of(" \t\r") != std::string::npos) break;
  }
  T v{};
  switch (ListReader(line).read(v)) {
    case ListStatus::ok:
      value = v;
      return DELAY_ANSWER::read;
    case ListStatus::null_value:
    case ListStatus::end:
      return DELAY_ANSWER::kept;
    case ListStatus::error:
      break;
  }
  write_list() << "WARNING : the answer \"" << line << "\" is not a number; the dialogue ends";
  return DELAY_ANSWER::not_number;
}

DELAY_ANSWER DELAY_DIALOGUE::integer(int32_t& value) { return answer(value); }
DELAY_ANSWER DELAY_DIALOGUE::real(double& value) { return answer(value); }

}  // namespace nolt
