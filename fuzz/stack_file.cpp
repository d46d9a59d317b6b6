// Files of (time, value) records read into a stack: the first byte of the input picks the
// ring (bounded of 1 to 4 records, or unbounded; a seed's first character is its choice), the
// rest is the file. The records read then feed the sums, averages and slopes of the recent
// values, and one record more is read.

#include <string>

#include "core/containers/stack_and_heap.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  if (bytes.empty()) return;
  const int32_t sizes[] = {1, 2, 3, 4, 0, -1};
  const int32_t n = sizes[static_cast<unsigned char>(bytes[0]) % 6];
  const std::string path = write_scratch_file("stack.txt", bytes.substr(1));
  STACK stack;
  stack.init_stack_from_file(path, n);
  stack.sum_recent_stack_values(2);
  stack.sum_recent_stack_values(std::nullopt, 5.0);
  stack.average_recent_stack_values(3, std::nullopt, 1);
  stack.average_recent_stack_values(std::nullopt, 10.0, 2);
  stack.slope_of_recent_stack_values(4);
  stack.slope_of_recent_stack_values(std::nullopt, 2.5);
  stack.push_stack_value(1.0, 1e3, 0.5);
  stack.read_next_stack_value();
}

std::vector<std::string> fuzz_seeds() {
  // The first character chooses the ring: '0' one record ... '3' four, '4' one, '5' unbounded.
  return {"30 1\n1 2\n2 4\n3 8\n4 16\n", "00.5 1.5\n", "50,1\n1,\n2\n3\n",
          "11 1\n1 1\n1 1\n1 1\n1 1\n1 1\n", "2 1e308 1\n-1e308 2\n0 0\n0 0\n"};
}

}  // namespace nolt::fuzz
