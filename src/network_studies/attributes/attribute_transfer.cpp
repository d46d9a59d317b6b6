#include "network_studies/attributes/attribute_transfer.hpp"

#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/attributes/attribute_correspondence.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {

void read_attribute_transfer_study(DYNAMIC_LIST_OF_GROUP& parameters) {
  constexpr std::string_view general = "General";
  int32_t network_type = 0;
  std::string attribute_file = "X";
  double maximum_distance = 100.0, cut_distance = 300.0;
  std::string exit_file;
  bool exit_given = true;
  std::string attribute_name = "X";
  parameters.get_integer_parameter("Type of network", general, network_type);
  parameters.get_text_parameter("Attribute file", general, attribute_file);
  parameters.get_double_parameter("Maximum distance between elem in network and attribute", general,
                                  maximum_distance);
  parameters.get_double_parameter("Definition of the distance for the cut of the domain", general,
                                  cut_distance);
  // An empty value cannot name a file: it counts as absent.
  parameters.get_text_parameter("Exit file", general, exit_file);
  exit_given = !trim_blanks(exit_file).empty();
  parameters.get_text_parameter("Special parameter", general, attribute_name);
  if (trim_trailing_blanks(attribute_file) == "X") return;
  // The stops name the study file the group was read from, when it was read from one.
  const std::string source = study_file_of_group(parameters, general);
  const std::string in_file = !source.empty() ? " (study file " + source + ")" : std::string();
  const auto missing = [&](std::string_view key) {
    stop("The attribute-transfer study needs the key \"" + std::string(key) +
         "\" of group \"General\"" + in_file);
  };
  // Absence is told by the key itself: every 32-bit value is a code some file may hold.
  if (parameters.find_parameter("Type of network", general) < 1) missing("Type of network");
  if (!exit_given) missing("Exit file");
  // The side of the quadtree's finest cells: nothing can be cut by a side of no length.
  if (!(cut_distance > 0.0 && std::isfinite(cut_distance))) {
    stop(
        "The attribute-transfer study's key \"Definition of the distance for the cut of the "
        "domain\" of group \"General\" must be a length above 0: " +
        list_directed_double(cut_distance) + in_file);
  }
  const std::string file = !source.empty() ? ", study file " + source : std::string();
  find_attribute_correspondence(network_type, attribute_file, cut_distance, maximum_distance,
                                exit_file, attribute_name,
                                "key \"Type of network\" of group \"General\"" + file);
}

}  // namespace nolt
