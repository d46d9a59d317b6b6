#include "network_studies/synthetic_tests/submitted_networks.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/text/text.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {

namespace {

std::string code_key(int32_t k) {
  return concatenate_texts("Name of network n", integer_to_text(k));
}

}  // namespace

void read_submitted_networks(DYNAMIC_LIST_OF_GROUP& parameters, Array1<int32_t>& codes,
                             int32_t& count) {
  static constexpr std::array<int32_t, 3> presets{5, 7, 8};
  count = 3;
  parameters.get_integer_parameter("Number submitted networks", "General", count);
  // Each code is a preset, a key of the group or a 0 between or after them: a list longer
  // than the presets and one position per entry of the group ends at a network it names, or
  // the file holds no such list.
  const std::string past =
      study_count_past_group_entries(parameters, "General", count, 3, "submitted networks");
  if (!past.empty() && parameters.find_parameter(code_key(count), "General") == 0) {
    refuse_study_key(parameters, "General", "Number submitted networks",
                     past + ", without the key \"" + code_key(count) + "\"");
  }
  codes = Array1<int32_t>(std::max(count, 0));
  codes.fill(0);
  for (int32_t k = 1; k <= std::min(count, 3); ++k) codes(k) = presets[static_cast<size_t>(k - 1)];
  for (int32_t k = 1; k <= count; ++k) {
    parameters.get_integer_parameter(code_key(k), "General", codes(k));
  }
}

}  // namespace nolt
