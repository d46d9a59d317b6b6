#include "network_studies/comparisons/mc_statistics.hpp"

#include <climits>
#include <cmath>
#include <cstdio>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/model/network.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/comparisons/compared_networks.hpp"

namespace nolt {
namespace {

constexpr std::string_view general_group = "General";
constexpr int32_t block_length = 24;  // one value per hour of a simulated day

// Closes the file on every way out, a stop included.
struct CLOSED_FILE {
  std::FILE* f;
  ~CLOSED_FILE() {
    if (f != nullptr) std::fclose(f);
  }
};

}  // namespace

MC_DAILY_STATISTICS read_mc_saved_results(const std::string& file, int32_t configurations) {
  CLOSED_FILE in{open_file(file, "r")};
  if (in.f == nullptr) stop("Error opening the file " + file);
  MC_DAILY_STATISTICS result;
  double block[block_length];
  int32_t filled = 0;
  double sum_means = 0.0, sum_deviations = 0.0;
  std::string line;
  int64_t line_number = 0;
  while (read_line(in.f, line)) {
    ++line_number;
    double value = 0.0;
    ListReader reader(line);
    const ListStatus status = reader.read(value);
    if (status == ListStatus::end) continue;  // a blank line holds no value
    if (status != ListStatus::ok || !std::isfinite(value)) {
      stop("Error reading the file " + file + ": line " + std::to_string(line_number) +
           " does not begin with a number");
    }
    block[filled++] = value;
    if (filled < block_length) continue;
    filled = 0;
    ++result.complete_blocks;
    if (result.complete_blocks > configurations) continue;
    double sum = 0.0;
    for (const double v : block) sum += v;
    const double mean = sum / 24.0;
    double spread = 0.0;
    for (const double v : block) spread += (mean - v) * (mean - v);
    sum_means += mean;
    // Population deviation: divisor 24, not 23.
    sum_deviations += std::sqrt(spread / 24.0);
  }
  if (result.complete_blocks < configurations) {
    stop("The saved results file " + file + " holds " + std::to_string(result.complete_blocks) +
         " complete blocks of 24 values for " + integer_to_text(configurations) +
         " configurations");
  }
  result.mean_of_means = sum_means / configurations;
  result.mean_of_deviations = sum_deviations / configurations;
  return result;
}

std::string mc_statistics_label(bool pipe_results, int32_t strategy) {
  if (strategy == 1) return pipe_results ? "Disch_Main_Value" : "Head_Value";
  if (strategy == 4) return pipe_results ? "Disch_Var" : "Head_Var";
  return "Head_Compare";
}

void export_mc_daily_statistics(DYNAMIC_LIST_OF_GROUP& parameters) {
  int32_t type = 0, configurations = 0, strategy = 1;
  parameters.get_integer_parameter("Type of network", general_group, type);
  parameters.get_integer_parameter("Number of MC configs", general_group, configurations);
  // Absence is told by the keys themselves: every 32-bit value is one some file may hold.
  if (parameters.find_parameter("Type of network", general_group) < 1) {
    stop("The key \"Type of network\" of group \"General\" is absent");
  }
  if (parameters.find_parameter("Number of MC configs", general_group) < 1) {
    stop("The key \"Number of MC configs\" of group \"General\" is absent");
  }
  parameters.get_integer_parameter("Strategy to export results", general_group, strategy);
  const std::string name = network_folder_of_type(type, "Type of network");
  std::string export_folder = name;
  parameters.get_text_parameter("Export boundary directory", general_group, export_folder);
  if (configurations <= 0) {
    stop("The key \"Number of MC configs\" is " + integer_to_text(configurations) +
         "; the averages need at least one configuration");
  }

  NETWORK_BERNOULLI network;
  std::string directory = name;
  import_pipe_network(network, directory);

  const std::string chamber_folder = concatenate_texts(name, "Memory_Directory\\");
  const std::string pipe_folder = concatenate_texts(name, "Memory_Directory_Pipe\\");
  const bool pipes = folder_exists(pipe_folder);
  if (!pipes && !folder_exists(chamber_folder)) {
    stop("The network " + name + " of \"Type of network\" " + integer_to_text(type) +
         " has neither of the results folders " + chamber_folder + " and " + pipe_folder);
  }
  const std::string& results = pipes ? pipe_folder : chamber_folder;
  const int32_t elements = pipes ? network.pipe_count : network.chamber_count;

  const std::string table =
      compose_result_file_name(clean_text(export_folder, true),
                               {mc_statistics_label(pipes, strategy), integer_to_text(type), "1",
                                integer_to_text(configurations), integer_to_text(strategy)},
                               "_");
  std::string text;
  bool warned = false;
  for (int32_t e = 1; e <= elements; ++e) {
    const std::string file = results + "Save_Res_" + integer_to_text(e) + ".txt";
    const MC_DAILY_STATISTICS s = read_mc_saved_results(file, configurations);
    if (s.complete_blocks > configurations && !warned) {
      warned = true;
      write_list() << "WARNING: " << file << " holds " << std::to_string(s.complete_blocks)
                   << " blocks of 24 values; the blocks beyond the "
                   << integer_to_text(configurations)
                   << " configurations are ignored, here and in the further files";
    }
    const std::string& element = pipes ? network.pipes(e).name : network.chamber(e).name;
    text += " " + std::string(trim_trailing_blanks(element)) +
            general_double_15(s.mean_of_means) + general_double_15(s.mean_of_deviations) +
            "\n";
  }
  if (!write_whole_file(table, text)) stop("Error opening file: " + table);
}

}  // namespace nolt
