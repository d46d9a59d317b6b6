#pragma once
// The progressive-statistics study (study code 4): its parameter reader and its driver.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/params/generic_parameters.hpp"
#include "network_studies/statistics/standard_resolution.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"

namespace nolt {

// The settings of one study, with the presets of its reader.
struct PROGRESSIVE_STUDY_SETTINGS {
  int32_t network_type = 6;
  int32_t configurations = 1;
  int32_t saved_configurations = 1;
  int32_t threads = 1;
  int32_t step = 1;
  std::string linear_solver = "ma57";
  double threshold = 1.0;
  std::array<std::string, 2> stems{"STD_Prog_Export", "Mean_Prog_Export"};
  int32_t method = 1;
  double uniform_step = 0.5;
  int32_t patterns = 3;
  int32_t degree = 2;
  int32_t options = 0;
  int32_t save_strategy = 1;
  std::string stored_model = "X";
};

// What the pattern builders hand to the resolution, and the tables they are built from: the
// ten tables of the building-class set-up (kept from the first copy for the others), the
// client-group name lists and the two hourly pattern tables.
struct STUDY_START_TABLES {
  Array1<double> pipe_starts;
  Array1<double> valve_starts;
  Array1<double> node_starts;
  Array1<int32_t> exchange_flags;
  Array1<std::string> class_names;
  // The other exchanges' customer totals and names: the value and name tables of the demand
  // preparation.
  Array1<double> values;
  Array1<std::string> names;
  double customer_sum = 0.0;
  int32_t other_count = 0;
  int32_t fixed_count = 0;
  Array1<std::string> group_names;
  Array1<std::string> former_exchange_names;
  Array2<double> pattern_table;
  Array3<double> main_consumption_table;
};

// The hourly pattern files that the study reads from the current folder.
inline constexpr std::string_view study_pattern_file = "Patterns_NewApproach2.txt";
inline constexpr std::string_view study_main_consumption_file = "Qmain_Option2.txt";

// The building classes (one class) of a freshly imported copy, into the tables.
void build_study_building_classes(NETWORK_BERNOULLI& network, STUDY_START_TABLES& tables);
// The client groups of a copy from the hourly tables, then their assignment to its chambers.
void build_study_client_groups(NETWORK_BERNOULLI& network, STUDY_START_TABLES& tables);
// Step 4 of the study on one copy whose building classes are built: room for the imposed
// exchanges, the client groups, no exchange variable, no lower level of the reservoirs, and
// the copy's pattern entries (one per exchange link).
void prepare_study_copy(NETWORK_BERNOULLI& network, SITE_PATTERN_ENTRIES& entries,
                        STUDY_START_TABLES& tables);
// The exchanges each junction of a study copy has room for ("Number of imposed exchanges for
// each junction").
inline constexpr int32_t study_imposed_exchanges = 14;

// Reads the sixteen keys of group "General" over the presets and runs the study.
void read_progressive_statistics_study(DYNAMIC_LIST_OF_GROUP& parameters);
// The settings as the reader leaves them (no study is run).
PROGRESSIVE_STUDY_SETTINGS read_progressive_study_settings(DYNAMIC_LIST_OF_GROUP& parameters);

// The export file name of a stem: network name, stem, "_", method, "_", N, then "_" and the
// step (method 2) or its integer part (method 4), and ".txt".
std::string progressive_export_file_name(std::string_view network_name, std::string_view stem,
                                         int32_t method, int32_t n, double uniform_step);

// The initial index array: 1 .. 12 for method 1, (1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0) else.
STUDY_INDEX_ARRAY initial_study_index(int32_t method);

// What the tables of a run need, before any configuration is solved: the number of
// configurations the study solves (the grid's under methods 2 and 4) and the bytes of its
// share samples, result matrices and the tables of the post-processing asked, for a network of
// `reservoirs` result chambers. Doubles, so that counts beyond any integer stay counts.
struct PROGRESSIVE_STUDY_SIZE {
  double configurations = 0.0;
  double share_values = 0.0;
  double bytes = 0.0;
};
PROGRESSIVE_STUDY_SIZE progressive_study_size(const PROGRESSIVE_STUDY_SETTINGS& settings,
                                              int32_t reservoirs);
// Why a run of that size cannot be held (empty when it can): share values beyond the 32-bit
// count of a sample, running means over more configurations than their single-precision
// counts hold exactly (16777216), or more bytes than `available` (not checked when 0).
std::string progressive_study_size_refusal(const PROGRESSIVE_STUDY_SETTINGS& settings,
                                           const PROGRESSIVE_STUDY_SIZE& size, double available);

// The whole study: copies imported and prepared, then run_progressive_statistics_on_copies.
// A thread count below 1 stops.
void run_progressive_statistics_study(DYNAMIC_LIST_OF_GROUP& parameters,
                                      PROGRESSIVE_STUDY_SETTINGS& settings);

// Steps from the share sample on: results solved (save strategy below 2) or reread, then the
// post-processing of the options code, on prepared copies whose name is `network_name`. A run
// whose tables the machine cannot hold stops first, naming the study file, the key of the
// count (the grid step under method 2) and its value.
void run_progressive_statistics_on_copies(DYNAMIC_LIST_OF_GROUP& parameters,
                                          PROGRESSIVE_STUDY_SETTINGS& settings,
                                          STUDY_NETWORK_COPIES& copies,
                                          const STUDY_START_TABLES& tables);

}  // namespace nolt
