#include "network_studies/common/network_types.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace nolt {

void get_network_folder_name(std::string& folder_name, int32_t code) {
  static constexpr std::array<std::pair<int32_t, std::string_view>, 8> folders{{
      {1, "Euclidian_Option"},
      {2, "DischHigh_Option"},
      {3, "DischProportion_Option"},
      {5, "Diameter_Option"},
      {6, "DischEucl_Option_Steady"},
      {7, "DischHigh_Option_Steady"},
      {8, "DischProp_Option_Steady"},
      {9, "Brindel_Original2"},
  }};
  for (const auto& [c, name] : folders) {
    if (c == code) {
      folder_name = std::string(name);
      return;
    }
  }
}

}  // namespace nolt
