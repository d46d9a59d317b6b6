#include "network_studies/classification/classification_settings.hpp"

#include <cstdlib>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/common/network_types.hpp"

namespace nolt {

void read_classification_settings(DYNAMIC_LIST_OF_GROUP& parameters, CLASSIFICATION_SETTINGS& s) {
  constexpr std::string_view graphics = "Graphics";
  parameters.get_integer_parameter("Number of used MC configs", "General", s.used_configurations);
  parameters.get_integer_parameter("Number of used networks", graphics, s.network_count);
  parameters.get_integer_parameter("Number of classification groups", graphics, s.group_count);
  parameters.get_text_parameter("Export boundary directory", graphics, s.boundary_directory);
  parameters.get_integer_parameter("Master network", graphics, s.master);
  parameters.get_text_parameter("Suffix name network", graphics, s.suffix);
  parameters.get_integer_parameter("Special structure files", graphics, s.special_structure);
  parameters.get_text_parameter("Special name master network", graphics, s.special_master_name);
  parameters.get_text_parameter("Special attribute column", graphics, s.special_column);
  parameters.get_text_parameter("Special nodes of network", graphics, s.special_nodes);
  parameters.get_integer_parameter("Extract scatter common nodes", graphics, s.scatter);
}

std::string network_type_folder(int32_t code, std::string_view key) {
  std::string folder;
  get_network_folder_name(folder, code);
  if (trim_blanks(folder).empty()) {
    stop("The network type " + integer_to_text(code) + " has no network folder" +
         (key.empty() ? std::string()
                      : " (key \"" + std::string(key) + "\" of group \"Graphics\")"));
  }
  return folder;
}

std::string absolute_identifier_text(int32_t identifier) {
  return std::to_string(std::llabs(static_cast<long long>(identifier)));
}

std::string compared_network_folder(const CLASSIFICATION_SETTINGS& s, int32_t identifier,
                                    int32_t n) {
  if (identifier >= 1) {
    return network_type_folder(identifier,
                               "ID of network n" + (n >= 1 ? integer_to_text(n) : std::string()));
  }
  return std::string(trim_blanks(s.suffix)) + absolute_identifier_text(identifier);
}

std::string master_network_folder(const CLASSIFICATION_SETTINGS& s) {
  if (trim_trailing_blanks(s.special_master_name) != "X") return s.special_master_name;
  return network_type_folder(s.master, "Master network");
}

std::string folder_as_directory(const std::string& folder) { return clean_text(folder, true); }

}  // namespace nolt
