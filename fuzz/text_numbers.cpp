// The text-to-number helpers: the bytes as a field of a file (a parameter value, a header
// field) read as a double, a real and an integer.

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  // Each conversion on its own: a text without a number stops that conversion only.
  try {
    text_to_double(bytes);
  } catch (const ProcessStop&) {
  }
  try {
    text_to_real(bytes);
  } catch (const ProcessStop&) {
  }
  text_to_integer(bytes);
}

std::vector<std::string> fuzz_seeds() {
  return {"  3600.0", "-1.25D+03 sec", "12.7", ".true.", "", "1e999", "-2147483649", "'7'"};
}

}  // namespace nolt::fuzz
