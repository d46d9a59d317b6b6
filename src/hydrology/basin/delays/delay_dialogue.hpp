#pragma once
// The answers of the time-delay dialogues, read in free format from the sub-basin's console
// script or standard input. The end of input answers as 0 would (keep the values, leave the
// loop); an answer that is no number ends the dialogue with a WARNING.

#include <cstdint>
#include <istream>
#include <string_view>

namespace nolt {

enum class DELAY_ANSWER {
  read,        // the value was replaced
  kept,        // a null value: the value stays
  ended,       // the end of input
  not_number,  // the dialogue ends (the WARNING is written)
};

class DELAY_DIALOGUE {
 public:
  explicit DELAY_DIALOGUE(std::istream& input) : input_(input) {}

  DELAY_ANSWER integer(int32_t& value);
  DELAY_ANSWER real(double& value);

 private:
  template <class T>
  DELAY_ANSWER answer(T& value);

  std::istream& input_;
};

}  // namespace nolt
