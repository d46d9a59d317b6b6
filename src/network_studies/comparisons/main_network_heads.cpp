#include "network_studies/comparisons/main_network_heads.hpp"

#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "core/console/stop.hpp"
#include "core/containers/array.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/model/network.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/comparisons/compared_networks.hpp"
#include "network_studies/synthetic_tests/error_groups.hpp"
#include "network_studies/synthetic_tests/submitted_networks.hpp"

namespace nolt {
namespace {

constexpr std::string_view general_group = "General";

std::string first_ten(const std::string& text) { return text.substr(0, 10); }

}  // namespace

std::string head_value_file_name(std::string_view folder, int32_t main_identifier, int32_t variant,
                                 int32_t simulations) {
  return compose_result_file_name(
      clean_text(folder, true),
      {"Head_Value", first_ten(integer_to_text(main_identifier)),
       first_ten(integer_to_text(variant)), first_ten(integer_to_text(simulations))},
      "_");
}

void read_head_value_file(const std::string& file, int32_t chamber_count,
                          std::vector<double>& first, std::vector<double>& second) {
  first.assign(static_cast<size_t>(std::max(chamber_count, 0)), 0.0);
  second.assign(first.size(), 0.0);
  ListRecordFile in(file);
  for (int32_t v = 1; v <= chamber_count; ++v) {
    if (!in.try_read({&first[static_cast<size_t>(v - 1)], &second[static_cast<size_t>(v - 1)]})) {
      stop("The head value file " + file + " holds " + integer_to_text(v - 1) + " records for " +
           integer_to_text(chamber_count) + " chambers");
    }
  }
}

void compare_head_values_with_main_network(DYNAMIC_LIST_OF_GROUP& parameters) {
  int32_t main_network = 4, simulations = 100, variant = 0;
  std::string suffix = "X";
  parameters.get_integer_parameter("Main network", general_group, main_network);
  parameters.get_integer_parameter("Number of simulations", general_group, simulations);
  parameters.get_integer_parameter("Unique pattern redistributed by node", general_group, variant);
  parameters.get_text_parameter("Suffix name network", general_group, suffix);
  Array1<int32_t> submitted;
  int32_t count = 0;
  read_submitted_networks(parameters, submitted, count);
  if (main_network < 1 || main_network > count) {
    stop("The key \"Main network\" is " + integer_to_text(main_network) +
         ", not a position of the " + integer_to_text(count) + " submitted networks");
  }
  const int32_t main_identifier = submitted(main_network);

  const std::string main_name = network_folder_of_type(main_network, "Main network");
  NETWORK_BERNOULLI main;
  std::string directory = main_name;
  import_pipe_network(main, directory);
  std::vector<double> a, b;
  read_head_value_file(head_value_file_name(main_name, main_identifier, variant, simulations),
                       main.chamber_count, a, b);
  // The first main chamber of each name.
  std::unordered_map<std::string_view, int32_t> main_positions;
  for (int32_t i = 1; i <= main.chamber_count; ++i) {
    main_positions.emplace(trim_trailing_blanks(main.chamber(i).name), i);
  }

  for (int32_t w = 1; w <= count; ++w) {
    const int32_t id = submitted(w);
    const std::string key = "Name of network n" + integer_to_text(w);
    std::string name;
    if (id >= 1) {
      name = network_folder_of_type(id, key);
    } else if (trim_blanks(suffix) != "X") {
      name = suffixed_network_name(suffix, id);
    } else {
      stop("The key \"" + key + "\" is " + integer_to_text(id) +
           ": a non-positive identifier needs a \"Suffix name network\" other than X");
    }
    auto network = std::make_unique<NETWORK_BERNOULLI>();
    std::string d = name;
    import_pipe_network(*network, d);
    const int32_t n = network->chamber_count;
    std::vector<double> x, y;
    read_head_value_file(head_value_file_name(name, main_identifier, variant, simulations), n, x,
                         y);
    Array1<double> d1(n), d2(n);
    d1.fill(0.0);
    d2.fill(0.0);
    for (int32_t j = 1; j <= n; ++j) {
      const auto it = main_positions.find(trim_trailing_blanks(network->chamber(j).name));
      if (it == main_positions.end()) continue;
      const auto i = static_cast<size_t>(it->second - 1);
      const auto k = static_cast<size_t>(j - 1);
      d1(j) = std::fabs(x[k] - a[i]);
      d2(j) = std::fabs(y[k] - b[i]);
    }
    write_group_error_bounds(*network, clean_text(name, true), w, simulations, n, d1, d2, submitted,
                             0);
  }
}

}  // namespace nolt
