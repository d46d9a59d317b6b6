// Files of a discrete variable of a station: a count, then that many values in free format,
// read, then written back and read again. A repeat count ("100000000*1") gives a short file of
// any count it announces: only counts that a test case would hold are read.

#include <string>

#include "core/text/list_reader.hpp"

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/stations/discrete_variable.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  // The count: the first item of the first line that holds one.
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    ListReader reader(bytes.substr(start, end - start));
    int32_t count = 0;
    const ListStatus status = reader.read(count);
    if (status == ListStatus::ok && count > 100000) return;
    if (status != ListStatus::end) break;
    start = end + 1;
  }
  const std::string path = write_scratch_file("variable.txt", bytes);
  DISCRETE_VARIABLE variable;
  variable.read_discrete_variable(path);
  const std::string back = scratch_folder() + "back.txt";
  variable.write_discrete_variable(back);
  DISCRETE_VARIABLE again;
  again.read_discrete_variable(back);
}

std::vector<std::string> fuzz_seeds() {
  return {"3\n1.5\n2.5\n3.5\n", "4 1 2\n3,4\n", "0\n", "2\n1e300\n-0.0\n", "1\n\n\n7\n"};
}

}  // namespace nolt::fuzz
