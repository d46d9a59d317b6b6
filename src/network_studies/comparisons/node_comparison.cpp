#include "network_studies/comparisons/node_comparison.hpp"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/comparisons/compared_networks.hpp"

namespace nolt {
namespace {

constexpr std::string_view nodes_group = "Nodes_Comp";

std::string compared_key(int32_t i) { return "Comp. Network n" + integer_to_text(i); }

std::string compared_network_folder(int32_t id, std::string_view suffix, int32_t i) {
  if (id < 0 && trim_blanks(suffix) != "X") return suffixed_network_name(suffix, id);
  return network_folder_of_type(id, compared_key(i));
}

}  // namespace

std::string node_comparison_table_text(const NETWORK_BERNOULLI& reference,
                                       const NETWORK_BERNOULLI& compared) {
  // The first reference chamber of each name supplies the total.
  std::unordered_map<std::string_view, double> totals;
  for (int32_t k = 1; k <= reference.chamber_count; ++k) {
    const CHAMBER& c = *reference.chamber_slots(k);
    totals.emplace(trim_trailing_blanks(c.name), chamber_client_total(c));
  }
  std::string text;
  for (int32_t k = 1; k <= compared.chamber_count; ++k) {
    const CHAMBER& c = *compared.chamber_slots(k);
    const std::string_view name = trim_trailing_blanks(c.name);
    const auto it = totals.find(name);
    if (it == totals.end()) continue;
    text += " " + std::string(name) + general_double_15(chamber_client_total(c)) +
            general_double_15(it->second) + "\n";
  }
  return text;
}

void compare_nodes_with_reference_network(DYNAMIC_LIST_OF_GROUP& parameters) {
  int32_t reference_code = 16;
  int32_t count = 1;
  std::string suffix = "X";
  parameters.get_integer_parameter("Reference Network", nodes_group, reference_code);
  parameters.get_integer_parameter("Number of compared networks", nodes_group, count);
  parameters.get_integer_parameter("New", nodes_group, count);
  parameters.get_text_parameter("Suffix name network", nodes_group, suffix);

  const std::string reference_folder = network_folder_of_type(reference_code, "Reference Network");
  const std::string table_name = concatenate_texts(
      concatenate_texts("Compared_Networks_", integer_to_text(reference_code)), ".txt");
  NETWORK_BERNOULLI reference;
  std::string directory = reference_folder;
  import_pipe_network(reference, directory);

  std::vector<std::string> folders;
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> networks;
  for (int32_t i = 1; i <= count; ++i) {
    int32_t id = 5;
    parameters.get_integer_parameter(compared_key(i), nodes_group, id);
    folders.push_back(compared_network_folder(id, suffix, i));
    networks.push_back(std::make_unique<NETWORK_BERNOULLI>());
    std::string d = folders.back();
    import_pipe_network(*networks.back(), d);
  }
  for (size_t i = 0; i < networks.size(); ++i) {
    const std::string file = clean_text(folders[i], true) + table_name;
    if (!write_whole_file(file, node_comparison_table_text(reference, *networks[i]))) {
      stop("Error opening file: " + file);
    }
  }
}

}  // namespace nolt
