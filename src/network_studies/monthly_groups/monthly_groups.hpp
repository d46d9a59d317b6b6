#pragma once
// The monthly-groups study of the client network: a series of demand configurations drawn for
// the user groups, each solved over the network's horizon (or as one steady step), the volume
// every pipe conveys hour by hour condensed into one average per pipe in units of the demand
// of one "Other_1" client, the pipes sorted into five classes of equal size, and the outcome
// written as a table, a polyline shapefile and the network itself as the steady network
// "Brindel_Steady".
//
// The study runs on the calling thread. Its files: the pattern tables read from the input
// folder (key "Input folder" of group "General", the working folder when absent), the
// representative daily head statistics of the chambers for a single configuration, one
// result folder per configuration on request, and the final table and shapefile named after
// "Basic export file". Every file is written whole under a temporary name and renamed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/files/whole_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// The study's settings of group "General" and the values it derives from its arguments.
struct MONTHLY_GROUPS_KEYS {
  std::string input_folder;  // "" or a folder ending with a separator
  // "Fixed pattern for Orlhain", "... Brindel", "... Vossdal", "... water demand".
  std::string fixed_patterns[4] = {"Orlhain_1", "Brindel_1", "Vossdal_1", "Other_1"};
  std::string export_prefix;  // "Basic export file"
  int32_t representative_results = 0;  // "Extract representative results"
  std::string alternative_network = "X";  // "Special network export for alter network"
  std::string special_element = "X";      // "Special name element" (read only)
  std::string result_folders = "X";       // "Export directory results"
};

// Reads the keys; an absent key keeps its default ("Basic export file": the input folder
// followed by "Consumers_").
MONTHLY_GROUPS_KEYS read_monthly_groups_keys(DYNAMIC_LIST_OF_GROUP& study_parameters);

// The working data of one run of the study, shared by its three phases.
struct MONTHLY_GROUPS_STUDY {
  MONTHLY_GROUPS_STUDY() = default;
  MONTHLY_GROUPS_STUDY(const MONTHLY_GROUPS_STUDY&) = delete;
  MONTHLY_GROUPS_STUDY& operator=(const MONTHLY_GROUPS_STUDY&) = delete;
  // The networks' problems leave the process-wide list with them, however the study ends.
  ~MONTHLY_GROUPS_STUDY();

  MONTHLY_GROUPS_KEYS keys;
  int32_t configuration_count = 0;  // K
  bool steady_state = true;
  int32_t result_type = 1;
  bool median_exchanges = false;
  std::string initial_volume_file = "X";
  std::string network_name = "Brindel_Original";
  NETWORK_BERNOULLI network;
  NETWORK_BERNOULLI reference;  // filled only for an alternative network
  Array1<double> pipe_starts, node_starts;
  Array1<int32_t> unit_marks;  // by time/value table: 0 for "Other_1", -1 otherwise
  SAMPLE draws;
  int32_t draw_mode = 1;
  int32_t draw_position = 1;
  bool fixed_pattern_weights = false;  // the fixed pattern names take the weight 1.0
  int32_t day_count = 0;  // d
  Array3<double> hourly_volumes;  // H (pipe, hour, configuration), m3
  Array2<double> configuration_results;  // R (pipe, configuration)
  Array1<double> unit_volumes;  // U (configuration), m3
  Array1<double> averages;      // A (pipe)
  Array1<int32_t> counts;       // N (pipe)
  Array1<int32_t> configuration_days;  // D (configuration)
  // The chambers' daily head statistics of a single configuration, open from the set-up to
  // the final results.
  std::unique_ptr<WholeFileStream> representative_file;
};

// The whole study. `median_exchanges` becomes false when more than one configuration is asked
// for. A network whose import creates no optimisation problem, a daily study of a network
// shorter than a day, a steady study with a table shorter than a day and client_type_patterns
// false stop with a message.
void run_monthly_groups_study(DYNAMIC_LIST_OF_GROUP& study_parameters, int32_t user_group_count,
                              int32_t configuration_count, bool steady_state,
                              bool client_type_patterns, int32_t result_type,
                              bool& median_exchanges,
                              std::optional<std::string_view> initial_volume_file = std::nullopt);

// The configuration loop: each configuration drawn, solved, its hourly pipe volumes, unit
// volume and per-pipe result recorded, the representative statistics and the result folder
// written when asked.
void run_monthly_groups_configurations(MONTHLY_GROUPS_STUDY& study);

// The result of pipe p in configuration i from its O hourly volumes H(p, 1..O, i): their
// mean m, or with `spread` their standard deviation sqrt(sum (H - m)^2 / O).
double pipe_configuration_result(const Array3<double>& hourly_volumes, int32_t pipe,
                                 int32_t configuration, int32_t hours, bool spread);

// The steady network "Brindel_Steady", the per-pipe averages, counts and classes, the table
// and the pipe shapefile.
void write_monthly_groups_results(MONTHLY_GROUPS_STUDY& study);

// The demand configuration of the next draw position: every free exchange position takes its
// uniform value; with `fixed_weights`, the positions of the exchanges named as one of the
// fixed patterns take 1.0.
void draw_monthly_groups_configuration(MONTHLY_GROUPS_STUDY& study);

// The representative results of `count` chambers: one record of a mean and a spread per
// chamber, blank or comma separated. A file that cannot be opened, ends early or holds a
// value that is not a number stops with a message naming the file and the record.
Array2<double> read_representative_results(std::string_view file_name, int32_t count);

}  // namespace nolt
