#include "network_studies/common/study_files.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "platform/memory/memory_status.hpp"
#include "network/export/network_setup.hpp"

namespace nolt {

std::string general_double_15(double value) {
  char text[48];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  return " " + std::string(text, r.ptr);
}

std::string compose_result_file_name(std::string_view folder,
                                     const std::vector<std::string>& pieces,
                                     std::string_view separator,
                                     std::optional<std::string_view> extension) {
  const std::string sep = clean_text(separator);
  std::string name = clean_text(folder);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && sep != "X") name += sep;
    name += clean_text(pieces[i]);
  }
  name += extension ? clean_text(*extension) : std::string(".txt");
  return name;
}

void set_client_import_options(DYNAMIC_LIST_OF_GROUP& options, int32_t exchanges_imposed) {
  options.init_parameter_groups();
  set_active_option(options, "Number of considered columns. Coeff 1", 3);
  set_active_option(options, "Number of considered columns. Coeff 2", 2);
  set_active_option(options, "Exchanges have to be imposed", exchanges_imposed);
  set_active_option(options, "Number of imposed exchanges for each junction", 14);
}

void configure_network_solver_options(IPOPT_PROBLEM& problem, std::string_view linear_solver) {
  problem.dual_inf_tol = 1e-7;
  problem.constr_viol_tol = 1e-7;
  problem.tol = 1e-7;
  problem.acceptable_tol = 1e-6;
  problem.acceptable_iter = 8;
  problem.print_report = false;
  problem.linear_solver = std::string(trim_trailing_blanks(linear_solver));
  problem.print_level = 0;
}

double study_available_memory() {
  MEMORYSTATUS memory;
  return GlobalMemoryStatus(memory) ? static_cast<double>(memory.dwAvailPhys) : 0.0;
}

std::string study_count_text(double c) {
  if (std::fabs(c) < 9.2e18 && c == std::trunc(c)) {
    return integer_8_to_text(static_cast<int64_t>(c));
  }
  return std::string(trim_blanks(double_to_text(c)));
}

std::string study_tables_refusal(double sample_values, double bytes, double available) {
  if (!(sample_values <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    return "a number of configurations whose " + study_count_text(sample_values) +
           " sample values pass the count of a sample (" +
           integer_to_text(std::numeric_limits<int32_t>::max()) + ")";
  }
  if (available > 0.0 && bytes > available) {
    return "a number of configurations whose tables need " + study_count_text(bytes) +
           " bytes, more than the " + study_count_text(available) +
           " the machine has available";
  }
  return {};
}

std::string study_file_of_group(DYNAMIC_LIST_OF_GROUP& p, std::string_view group) {
  const int32_t g = p.find_group(group);
  return g >= 1 ? p.groups(g).source_file : std::string();
}

void refuse_study_key(DYNAMIC_LIST_OF_GROUP& p, std::string_view group, std::string_view key,
                      std::string_view wanted) {
  const std::string source = study_file_of_group(p, group);
  const std::string file = !source.empty() ? source : std::string("of the study");
  stop("The study file " + file + " holds for \"" + std::string(key) + "\" of the group \"" +
       std::string(group) + "\" " + std::string(wanted) + " : " +
       std::string(trim_blanks(p.get_text_value(key, group))));
}

std::string study_count_past_group_entries(DYNAMIC_LIST_OF_GROUP& p, std::string_view group,
                                           int64_t count, int32_t presets, std::string_view what) {
  const int32_t g = p.find_group(group);
  const int64_t entries = g >= 1 ? p.groups(g).in_use() : 0;
  if (count <= presets + entries) return {};
  return "more " + std::string(what) + " than its " + std::to_string(entries) + " entries give";
}

}  // namespace nolt
