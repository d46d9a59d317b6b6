#include "hydrology/tools/preparation_records.hpp"

#include "core/text/text.hpp"

namespace nolt {

std::string read_labelled_text(ListRecordFile& ini, const std::string& what) {
  std::string label, value;
  ini.read({&label}, what + " label");
  ini.read({&value}, what);
  return std::string(trim_trailing_blanks(value));
}

int32_t read_labelled_integer(ListRecordFile& ini, const std::string& what) {
  std::string label;
  int32_t value = 0;
  ini.read({&label}, what + " label");
  ini.read({&value}, what);
  return value;
}

}  // namespace nolt
