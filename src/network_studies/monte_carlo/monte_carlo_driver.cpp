// The Monte Carlo test on a synthetic network: the copies imported and checked, their demand
// patterns built, the samples solved in parallel, verified, the marked ones tested
// systematically, and the mean and maximum tables written.

#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "network/export/network_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/demand_patterns.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/synthetic_tests/mean_max_tables.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"

namespace nolt {
namespace {

// The result lists of one element family: list i spills to "swap_" i ".bin" in the folder.
void open_result_lists(Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& lists, int32_t count,
                       int32_t samples, const std::string& folder) {
  lists.allocate(std::max(count, 0));
  const int32_t kept = std::max(1, std::min(samples, 3000));
  for (int32_t i = 1; i <= count; ++i) lists(i).init_extracted_result_list(std::nullopt, kept, i, folder);
}

std::string made_folder(const std::string& name) {
  std::string folder = name;
  make_folder_tree(folder, true);
  if (!folder_exists(folder)) stop("The result folder " + name + " cannot be created");
  return folder;
}

}  // namespace

void test_monte_carlo_synthetic_network(int32_t& group_count, int32_t& simulation_count,
                                        bool& random_configurations, int32_t& thread_count,
                                        int32_t& network_option, bool& customer_redistribution,
                                        std::string& linear_solver) {
  const int32_t s_count = std::max(simulation_count, 0);
  const std::string v = list_extraction_names(network_option);
  if (v.empty()) stop("Unknown network variant code : " + integer_to_text(network_option));
  if (thread_count < 1) {
    stop("The Monte Carlo test needs at least one thread, not " + integer_to_text(thread_count));
  }
  const int32_t imposed = random_configurations ? 14 : 10;
  DYNAMIC_LIST_OF_GROUP options;
  set_client_network_import_options(options, imposed);

  // The copies, each checked before anything of the test is written.
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> owned;
  Array1<NETWORK_BERNOULLI*> copies(thread_count);
  Array1<double> pipe_starts, valve_starts, node_starts, name_weights;
  Array1<int32_t> table_marks;
  Array1<std::string> group_names, weighted_names;
  double pattern_divisor = 1.0;
  int32_t weighted_count = 0, fixed_count = 0;
  for (int32_t t = 1; t <= thread_count; ++t) {
    owned.push_back(std::make_unique<NETWORK_BERNOULLI>());
    copies(t) = owned.back().get();
    std::string directory = v;
    import_pipe_network(*copies(t), directory, std::nullopt, &options);
    check_network_copy(*copies(t));
    build_building_class_patterns(*copies(t), group_count, pipe_starts, valve_starts, node_starts,
                                  table_marks, group_names, name_weights, weighted_names,
                                  pattern_divisor, weighted_count, fixed_count,
                                  customer_redistribution);
  }
  list_copy_problems(copies);
  NETWORK_BERNOULLI& first = *copies(1);
  export_pipe_network(first, made_folder("newest_network"));
  Array2<double> hourly_patterns;
  Array3<double> kind_patterns;
  read_pattern_table("Patterns_NewApproach2.txt", "Qmain_Option2.txt", hourly_patterns,
                     kind_patterns, 1);

  const int32_t entries = first.chamber_count;
  const int32_t reservoirs = first.plain_chamber_count;
  const int32_t pipes = first.pipe_count;
  SYNTHETIC_SAMPLE_CONTEXT c;
  c.sample_count = s_count;
  c.progress_threshold = 1;
  c.thread_networks = copies;
  c.random_configurations = random_configurations;
  c.draw_mode = 1;
  c.draw_position = 1;
  Array1<std::string> client_groups, former_names;
  if (random_configurations) {
    // Every copy gets the client-type and reservoir patterns: a sample solved on a copy
    // without them would take another demand than on copy 1.
    for (int32_t t = 1; t <= thread_count; ++t) {
      build_client_type_patterns(*copies(t), hourly_patterns, kind_patterns, client_groups,
                                 former_names, name_weights);
      assign_reservoir_patterns(*copies(t), client_groups, former_names);
    }
    c.drawn_exchange_values.init_set_of_double(std::max(entries, 1));
    for (int32_t i = 1; i <= entries; ++i) {
      c.drawn_exchange_values.add_list_to_set_of_double(std::max(s_count, 1));
      c.drawn_exchange_values.members(i).name = first.chamber(i).name;
    }
  }
  const int32_t tables = network_table_count(first);
  c.selected_table_names.allocate(tables);
  for (int32_t m = 1; m <= tables; ++m) {
    const TABULAR_VALUES* t = network_table(first, m);
    c.selected_table_names(m) = t != nullptr ? t->name : "X";
  }
  c.selected_table_count = tables;
  c.day_count = first.used_step_count / 24;
  c.hourly_patterns = hourly_patterns;
  c.kind_patterns = kind_patterns;
  c.table_weights.allocate(s_count, 4, tables);
  c.table_weights.fill(0.0);
  if (!random_configurations) {
    draw_normalised_shares(c.table_weights, s_count, 3, tables, c.selected_table_names,
                           group_names, group_count);
    Array1<std::string> reserves(2);
    reserves(1) = "Brin_Reserv";
    reserves(2) = "Orl_Reserv";
    draw_normalised_shares(c.table_weights, s_count, 4, tables, c.selected_table_names, reserves, 2);
    Array1<std::string> vossdal(1);
    vossdal(1) = "Vossdal_Pattern";
    draw_normalised_shares(c.table_weights, s_count, 3, tables, c.selected_table_names, vossdal, 1);
  }
  c.subtracted_pattern_count = 3;
  c.added_pattern_count = 4;
  c.pattern_divisor = pattern_divisor;
  c.initial_pipe_discharges = pipe_starts;
  c.initial_node_pressures = node_starts;
  // Every copy without leakage, as copy 1: a sample's result must not depend on its thread.
  for (int32_t t = 1; t <= thread_count; ++t) {
    for (int32_t i = 1; i <= copies(t)->chamber_count; ++i) copies(t)->chamber(i).has_leakage = false;
  }
  const std::string chamber_folder = made_folder(concatenate_texts(v, "Memory_Directory"));
  const std::string pipe_folder = made_folder(concatenate_texts(v, "Memory_Directory_Pipe"));
  const std::string summary_folder = made_folder(concatenate_texts(v, "Pipe_"));
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> node_lists, pipe_lists;
  open_result_lists(node_lists, entries, s_count, chamber_folder);
  open_result_lists(pipe_lists, pipes, s_count, pipe_folder);
  DYNAMIC_LIST_OF_EXTRACTED_RESULT pipe_summary, node_summary;
  pipe_summary.init_extracted_result_list(std::nullopt, std::max(1, std::min(s_count, 3000)), 2,
                                          summary_folder);
  const double zeros[48] = {};
  for (int32_t j = 1; j <= pipes; ++j) {
    pipe_summary.set_extracted_result_entry(j, 1);
    pipe_summary.set_extracted_result_values(24, zeros);
  }
  c.warm_start = true;
  c.linear_solver = &linear_solver;
  c.days_per_sample.allocate(s_count);
  c.days_per_sample.fill(0);
  c.result_storage_mode = 2;
  c.pipe_results = &pipe_summary;
  c.node_results = &node_summary;
  c.pipe_result_lists = &pipe_lists;
  c.node_result_lists = &node_lists;
  c.initial_reservoir_volumes.allocate(reservoirs);
  for (int32_t r = 1; r <= reservoirs; ++r) {
    const CHAMBER& ch = first.chamber(r);
    c.initial_reservoir_volumes(r) = ch.volume_start.size() >= 1 ? ch.volume_start(1) : 0.0;
  }
  c.reservoir_start_volumes.allocate(reservoirs, s_count);
  c.reservoir_start_volumes.fill(0.0);
  c.exchange_values.allocate(tables, 24, s_count);
  c.exchange_values.fill(0.0);
  c.results.allocate(pipes + entries - reservoirs, s_count);
  c.results.fill(0.0);
  c.solve_statuses.allocate(s_count);
  c.solve_statuses.fill(0);
  c.volume_table_prefix = concatenate_texts(
      concatenate_texts("Brin_Global_Results_", integer_to_text(group_count)),
      "Group/Vol_Rsrv_Option1New_");
  // The uniform numbers of every sample, drawn once; only drawn configurations take them (a
  // draw on copy 1 alone would give its samples demands that the other copies do not have).
  if (random_configurations) {
    draw_random_demand_sample(first, 1, s_count, c.draw_position, c.uniform_draws, true);
    c.draw_position = 1;
  }
  c.first_draw = false;

  run_monte_carlo_samples(c);
  c.warm_start = false;

  Array1<int32_t> marks(s_count);
  marks.fill(0);
  VERIFICATION_INPUTS in;
  in.pipe_result_lists = &pipe_lists;
  in.node_result_lists = &node_lists;
  in.reservoir_start_volumes = &c.reservoir_start_volumes;
  in.exchange_values = &c.exchange_values;
  in.table_marks = &table_marks;
  in.weighted_names = &weighted_names;
  in.name_weights = &name_weights;
  in.weighted_name_count = weighted_count;
  in.linear_solver = linear_solver;
  in.drawn_exchange_values = random_configurations ? &c.drawn_exchange_values : nullptr;
  if (verify_monte_carlo_samples(first, s_count, in, marks)) {
    Array3<double> outcomes;
    systematic_tests(copies, pipe_lists, node_lists, c.exchange_values, pipe_starts, node_starts,
                     c.reservoir_start_volumes, group_names, s_count, marks, thread_count,
                     outcomes, in.drawn_exchange_values);
  }
  // The tables hold the samples that solved; those that did not are counted, not averaged.
  // Their names carry every sample the test ran.
  Array2<double> solved;
  const int32_t solved_count = solved_sample_columns(c.results, c.solve_statuses, s_count, solved);
  if (solved_count < s_count) {
    write_list() << "WARNING: " + integer_to_text(s_count - solved_count) + " of " +
                        integer_to_text(s_count) +
                        " Monte Carlo samples did not solve; the mean and maximum tables hold the " +
                        integer_to_text(solved_count) + " others";
  }
  write_mean_and_max_tables(first, solved, solved_count, v, s_count);
  for (NETWORK_BERNOULLI* copy : copies) copy->free_network_components();
}

}  // namespace nolt
