// The list-directed reader: the bytes are one record (the readers of the free-form files hand
// it their lines), read once as each type a caller asks for, and the token parsers on the
// same text.

#include <string>

#include "core/text/list_reader.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

namespace {

// Reads values of one type until the record ends or a value cannot be read.
template <class T>
void read_all_as(std::string_view record) {
  ListReader reader(record);
  T value{};
  // A repeat count ("1000000*1") gives that many values from a short record: a caller takes
  // only the values it asks for, here at most a few thousand.
  for (int k = 0; k < 4096; ++k) {
    const ListStatus status = reader.read(value);
    if (status == ListStatus::end || status == ListStatus::error) return;
  }
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  read_all_as<double>(bytes);
  read_all_as<float>(bytes);
  read_all_as<int32_t>(bytes);
  read_all_as<int64_t>(bytes);
  read_all_as<bool>(bytes);
  read_all_as<std::string>(bytes);
  double real = 0.0;
  parse_list_real(bytes, real);
  int64_t integer = 0;
  parse_list_integer(bytes, integer);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "1 2.5 -3.0e2 1.0D-2 1.0-3 .5",
      "3*1.5, , 2*, 'text' \"quoted \"\"x\"\"\" / ignored",
      "T F .true. .FALSE. t",
      "12345678901234567890 -2147483649 7,8\t9",
  };
}

}  // namespace nolt::fuzz
