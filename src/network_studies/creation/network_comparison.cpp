#include "network_studies/creation/network_comparison.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/common/network_types.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {
namespace {

constexpr std::string_view general_group = "General";

std::string integer_record(std::initializer_list<int32_t> items) {
  std::string line;
  for (const int32_t v : items) line += format_integer(v, 12);
  return line + "\n";
}

}  // namespace

int32_t count_common_pipes(const NETWORK_BERNOULLI& first, const NETWORK_BERNOULLI& second) {
  const bool first_smaller = first.pipe_count <= second.pipe_count;
  const NETWORK_BERNOULLI& s = first_smaller ? first : second;
  const NETWORK_BERNOULLI& l = first_smaller ? second : first;
  std::unordered_set<std::string_view> larger;
  for (int32_t i = 1; i <= l.pipe_count; ++i) larger.insert(trim_trailing_blanks(l.pipes(i).name));
  int32_t common = 0;
  for (int32_t i = 1; i <= s.pipe_count; ++i) {
    if (larger.count(trim_trailing_blanks(s.pipes(i).name)) > 0) ++common;
  }
  return common;
}

std::string comparison_table_text(const std::vector<const NETWORK_BERNOULLI*>& networks) {
  std::string out;
  for (const NETWORK_BERNOULLI* n : networks) out += integer_record({n->pipe_count});
  const auto count = static_cast<int32_t>(networks.size());
  for (int32_t i = 1; i < count; ++i) {
    for (int32_t j = i + 1; j <= count; ++j) {
      const NETWORK_BERNOULLI& a = *networks[static_cast<size_t>(i - 1)];
      const NETWORK_BERNOULLI& b = *networks[static_cast<size_t>(j - 1)];
      out += integer_record({i, j, count_common_pipes(a, b), a.pipe_count, b.pipe_count});
    }
  }
  return out;
}

void compare_networks(DYNAMIC_LIST_OF_GROUP& parameters) {
  int32_t count = 4;
  std::string folder(default_comparison_folder);
  parameters.get_integer_parameter("Nb. of compared networks", general_group, count);
  parameters.get_text_parameter("Export file for comparison of networks", general_group, folder);
  if (count < 1) {
    refuse_study_key(parameters, general_group, "Nb. of compared networks",
                     "no number of networks of 1 or more");
  }
  // Beyond the four defaults every network needs its own key.
  const std::string past =
      study_count_past_group_entries(parameters, general_group, count, 4, "compared networks");
  if (!past.empty()) refuse_study_key(parameters, general_group, "Nb. of compared networks", past);
  std::vector<int32_t> types(static_cast<size_t>(count), -1);
  const int32_t defaults[4] = {5, 7, 8, 9};
  for (int32_t i = 1; i <= count; ++i) {
    int32_t& type = types[static_cast<size_t>(i - 1)];
    if (i <= 4) type = defaults[i - 1];
    parameters.get_integer_parameter("Num. of network" + integer_to_text(i), general_group, type);
  }
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> networks;
  std::vector<const NETWORK_BERNOULLI*> views;
  for (int32_t i = 1; i <= count; ++i) {
    std::string network_folder;
    get_network_folder_name(network_folder, types[static_cast<size_t>(i - 1)]);
    if (network_folder.empty()) {
      refuse_study_key(parameters, general_group, "Num. of network" + integer_to_text(i),
                       "no network type with a network folder");
    }
    networks.push_back(std::make_unique<NETWORK_BERNOULLI>());
    import_pipe_network(*networks.back(), network_folder);
    views.push_back(networks.back().get());
  }
  const std::string file = compose_result_file_name(
      clean_text(folder, true),
      {"Comparison_Networks", integer_to_text(types[0]), integer_to_text(count)}, "_");
  if (!write_whole_file(file, comparison_table_text(views))) {
    stop("The comparison table " + file + " cannot be written");
  }
}

}  // namespace nolt
