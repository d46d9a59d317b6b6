#include "network_studies/synthetic_tests/submitted_networks.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/text/text.hpp"

namespace nolt {

void read_submitted_networks(DYNAMIC_LIST_OF_GROUP& parameters, Array1<int32_t>& codes,
                             int32_t& count) {
  static constexpr std::array<int32_t, 3> presets{5, 7, 8};
  count = 3;
  parameters.get_integer_parameter("Number submitted networks", "General", count);
  codes = Array1<int32_t>(std::max(count, 0));
  codes.fill(0);
  for (int32_t k = 1; k <= std::min(count, 3); ++k) codes(k) = presets[static_cast<size_t>(k - 1)];
  for (int32_t k = 1; k <= count; ++k) {
    const std::string key = concatenate_texts("Name of network n", integer_to_text(k));
    parameters.get_integer_parameter(key, "General", codes(k));
  }
}

}  // namespace nolt
