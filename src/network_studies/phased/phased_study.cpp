// The phased parallel Monte Carlo study: its keys, the preparation of the network copies and
// of the shared data, the result storage and sample phase, and the second stage that runs the
// large synthetic-network study once per submitted network.

#include "network_studies/phased/phased_study.hpp"

#include <algorithm>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/units.hpp"
#include "core/text/text.hpp"
#include "network/export/network_export.hpp"
#include "network/export/network_setup.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/demand_patterns.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/synthetic_tests/big_network_test.hpp"
#include "network_studies/synthetic_tests/network_variant_names.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"
#include "network_studies/synthetic_tests/submitted_networks.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

constexpr std::string_view general = "General";

// The units of the disk mode's saved-results files and order file, closed (never deleted)
// when the sample phase ends.
struct DISK_MODE_FILES {
  std::vector<int32_t> units;
  ~DISK_MODE_FILES() {
    for (int32_t u : units) close_unit(u);
  }
  void open_elements(const std::string& folder, int32_t count) {
    for (int32_t e = 1; e <= count; ++e) {
      units.push_back(open_saved_results_file(
          concatenate_texts(folder, "Save_Res_" + integer_to_text(e) + ".txt"), "write"));
    }
  }
};

void allocate_results(Array3<double>& a, int32_t rows, int32_t elements, int32_t samples) {
  a.allocate(rows, std::max(elements, 0), samples);
  a.fill(0.0);
}

}  // namespace

PHASED_STUDY_KEYS read_phased_study_keys(DYNAMIC_LIST_OF_GROUP& p) {
  PHASED_STUDY_KEYS k;
  p.get_integer_parameter("First phase to execute", general, k.first_phase_to_execute);
  p.get_text_parameter("Name of exported network", general, k.exported_network_name);
  p.get_integer_parameter("Hourly resolution", general, k.hourly_resolution);
  p.get_integer_parameter("Main network", general, k.main_network);
  p.get_text_parameter("Filename for new IC volume", general, k.new_ic_volume_file);
  p.get_integer_parameter("Verification load time", general, k.verification_load_time);
  p.get_double_parameter("Threshold to accept simulation", general, k.acceptance_threshold);
  p.get_double_parameter("Load Time Network", general, k.load_time);
  // A positive load time always stands for one whole day.
  if (k.load_time > 0.0) k.load_time = 3600.0 * 24.0;
  p.get_integer_parameter("Read Pipe Iterates", general, k.read_pipe_iterates);
  p.get_integer_parameter("Save disk binary", general, k.save_disk_binary);
  p.get_text_parameter("Special node", general, k.special_node);
  p.get_integer_parameter("Spec Direct Case", general, k.spec_direct_case);
  p.get_text_parameter("Fixed pattern for Orlhain", general, k.fixed_patterns[0]);
  p.get_text_parameter("Fixed pattern for Brindel", general, k.fixed_patterns[1]);
  p.get_text_parameter("Fixed pattern for Vossdal", general, k.fixed_patterns[2]);
  p.get_text_parameter("Fixed pattern for water demand", general, k.fixed_patterns[3]);
  return k;
}

void prepare_phased_study(PHASED_STUDY& s) {
  const PHASED_STUDY_KEYS& k = s.keys;
  const int32_t n = std::max(s.sample_count, 0);
  DYNAMIC_LIST_OF_GROUP options;
  options.init_parameter_groups();
  set_active_option(options, "Number of considered columns. Coeff 1", 3);
  set_active_option(options, "Number of considered columns. Coeff 2", 2);
  set_active_option(options, "Exchanges have to be imposed", 14);
  set_active_option(options, "Number of imposed exchanges for each junction", 14);
  set_active_option(options, "Reading file with discharge pipe at every time step",
                    k.read_pipe_iterates == 0 ? 0 : 1);

  s.owned_copies.clear();
  s.copies = Array1<NETWORK_BERNOULLI*>(s.copy_count);
  for (int32_t c = 1; c <= s.copy_count; ++c) {
    s.owned_copies.push_back(std::make_unique<NETWORK_BERNOULLI>());
    s.copies(c) = s.owned_copies.back().get();
    std::string directory = s.network_name;
    import_pipe_network(*s.copies(c), directory, std::nullopt, &options);
    build_building_class_patterns(*s.copies(c), s.group_count, s.pipe_starts, s.valve_starts,
                                  s.node_starts, s.table_marks, s.group_names, s.name_weights,
                                  s.weighted_names, s.pattern_divisor, s.weighted_count,
                                  s.fixed_count);
  }
  for (NETWORK_BERNOULLI* copy : s.copies) read_chamber_values_file(*copy, k.new_ic_volume_file);
  read_pattern_table("Patterns_NewApproach2.txt", "Qmain_Option2.txt", s.pattern_table,
                     s.discharge_table, 1);
  for (NETWORK_BERNOULLI* copy : s.copies) {
    Array1<std::string> group_a, group_b;
    build_client_type_patterns(*copy, s.pattern_table, s.discharge_table, group_a, group_b,
                               s.name_weights);
    assign_reservoir_patterns(*copy, group_a, group_b);
  }
  NETWORK_BERNOULLI& first = *s.copies(1);
  const int32_t entries = first.chamber_count;
  s.chamber_values.init_set_of_double(std::max(entries, 1));
  for (int32_t i = 1; i <= entries; ++i) {
    s.chamber_values.add_list_to_set_of_double(1);
    s.chamber_values.members(i).name = first.chamber(i).name;
    // A list of increment 0 could never grow: no sample still gives room for one value.
    s.chamber_values.members(i).increment = std::max(n, 1);
  }
  s.fixed_pattern_list = Array1<std::string>();
  if (n == 1 && k.special_direct()) {
    s.fixed_pattern_list.allocate(4);
    for (int32_t f = 1; f <= 4; ++f) s.fixed_pattern_list(f) = k.fixed_patterns[static_cast<size_t>(f - 1)];
  }
  // No marker before a stability check has run.
  s.reservoir_markers.allocate(first.plain_chamber_count);
  s.reservoir_markers.fill(5000);
  const int32_t tables = network_table_count(first);
  s.table_names.allocate(tables);
  for (int32_t m = 1; m <= tables; ++m) {
    const TABULAR_VALUES* t = network_table(first, m);
    s.table_names(m) = t != nullptr ? t->name : "X";
  }
  s.day_count = first.used_step_count / 24;
  s.chamber_names.allocate(entries);
  for (int32_t i = 1; i <= entries; ++i) s.chamber_names(i) = first.chamber(i).name;
  s.pipe_names.allocate(first.pipe_count);
  for (int32_t p = 1; p <= first.pipe_count; ++p) s.pipe_names(p) = first.pipes(p).name;
  // Every copy without the pressure-dependent leakage term and with every table an input: a
  // sample's result must not depend on the copy it is solved on.
  for (NETWORK_BERNOULLI* copy : s.copies) {
    for (int32_t i = 1; i <= copy->chamber_count; ++i) copy->chamber(i).has_leakage = false;
    copy->exchange_unknowns.fill(-1);
  }
  s.reservoir_start_volumes.allocate(first.plain_chamber_count);
  for (int32_t r = 1; r <= first.plain_chamber_count; ++r) {
    const CHAMBER& ch = first.chamber(r);
    s.reservoir_start_volumes(r) = ch.volume_start.size() >= 1 ? ch.volume_start(1) : 0.0;
  }
  // Copy c's problem at entry c of the problem list, whatever the list held before.
  list_copy_problems(s.copies);
}

void run_phased_sample_phase(PHASED_STUDY& s) {
  const PHASED_STUDY_KEYS& k = s.keys;
  const int32_t n = std::max(s.sample_count, 0);
  NETWORK_BERNOULLI& first = *s.copies(1);
  s.result_folder_names = phased_result_folders(s.network_name);
  for (size_t f = 0; f < 4; ++f) s.result_kind_switches[f] = folder_exists(s.result_folder_names[f]) ? 1 : 0;
  const std::array<int32_t, 4>& on = s.result_kind_switches;

  PHASED_SAMPLE_CONTEXT c;
  DISK_MODE_FILES disk_files;
  if (k.save_disk_binary >= 2) {
    if (k.first_phase()) {
      if (on[0] == 1) disk_files.open_elements(s.result_folder_names[0], first.chamber_count);
      if (on[1] == 1) disk_files.open_elements(s.result_folder_names[1], first.pipe_count);
      if (on[3] == 1) disk_files.open_elements(s.result_folder_names[3], first.plain_chamber_count);
      const std::string order = concatenate_texts(
          concatenate_texts(s.network_name, "OrderSimul_"), integer_to_text(n) + ".txt");
      disk_files.units.push_back(open_saved_results_file(order, "write"));
    }
  } else {
    if (on[0] == 1) allocate_results(c.chamber_result_array, 24, first.chamber_count, n);
    if (on[3] == 1) {
      c.reservoir_result_array.allocate(first.plain_chamber_count, n);
      c.reservoir_result_array.fill(0.0);
    }
    if (on[1] == 1) allocate_results(c.pipe_result_array, 24, first.pipe_count, n);
    if (on[2] == 1) {
      // Stored only by the first phase, which stops before any solve when they do not fit.
      if (k.first_phase()) check_exchange_positions(first, 3);
      allocate_results(c.exchange_result_array, 3, first.chamber_count, n);
    }
  }
  c.sample_count = n;
  c.thread_networks = s.copies;
  c.hourly_switch = k.hourly_switch();
  c.days_per_sample.allocate(n);
  c.days_per_sample.fill(0);
  c.day_count = first.used_step_count / 24;
  int32_t position = 1;
  draw_random_demand_sample(first, 1, n, position, c.sample_record, true);
  c.first_draw_switch = false;
  c.second_draw_switch = -1;
  build_unknown_index_map(first, n, c.sample_record, c.sample_index_map);

  c.fixed_pattern_list = s.fixed_pattern_list;
  c.special_direct_switch = k.special_direct();
  if (k.first_phase()) {
    c.chamber_value_set = &s.chamber_values;
    c.initial_pipe_discharges = s.pipe_starts;
    c.initial_node_pressures = s.node_starts;
    c.initial_reservoir_volumes = s.reservoir_start_volumes;
    c.verification_load_time = k.verification_load_time;
    c.acceptance_threshold = k.acceptance_threshold;
    c.load_time = k.load_time;
    c.reservoir_markers = s.reservoir_markers;
    c.save_disk_binary = k.save_disk_binary;
    c.result_kind_switches = on;
    run_phased_samples(c);
    s.reservoir_markers = c.reservoir_markers;
    if (k.save_disk_binary == 1) {
      collect_phase_results(first, on, c.chamber_result_array, c.pipe_result_array,
                            c.reservoir_result_array, c.exchange_result_array, n,
                            s.result_folder_names);
    } else if (k.save_disk_binary == 0) {
      close_study_result_files(first, n, on, c.chamber_result_array, c.pipe_result_array,
                               c.reservoir_result_array, s.result_folder_names);
    }
  } else {
    for (int32_t l = 1; l <= n; ++l) {
      int32_t at = c.sample_index_map(l);
      draw_random_demand_sample(first, 1, n, at, c.sample_record, false);
      apply_special_direct_weights(c, first);
      record_drawn_exchange_values(first, s.chamber_values, l);
    }
  }
}

void test_monte_carlo_parallel_synthetic_network(SYNTHETIC_TEST_SETTINGS& settings,
                                                 const BIG_NETWORK_STUDY& second_stage) {
  PHASED_STUDY s;
  s.keys = read_phased_study_keys(settings.parameters);
  const PHASED_STUDY_KEYS& k = s.keys;
  s.network_name = list_extraction_names(k.main_network);
  if (s.network_name.empty()) {
    stop("Main network : no network variant has the code " + integer_to_text(k.main_network));
  }
  const int32_t thread_count = settings.thread_count;
  if (thread_count < 1) {
    stop("The phased Monte Carlo study needs at least one thread, not " +
         integer_to_text(thread_count));
  }
  s.group_count = settings.group_count;
  s.sample_count = settings.simulation_count;
  s.copy_count = k.first_phase() ? thread_count : 1;

  prepare_phased_study(s);
  run_phased_sample_phase(s);
  problem_list().clear_list_of_problems();
  NETWORK_BERNOULLI& first = *s.copies(1);
  if (trim_trailing_blanks(k.exported_network_name) != "X") {
    // The export writes into the folder, which it does not make itself.
    std::string folder = k.exported_network_name;
    make_folder_tree(folder, true);
    export_pipe_network(first, folder);
  }
  const std::array<int32_t, 3> counts{first.pipe_count, first.chamber_count,
                                      first.plain_chamber_count};
  for (NETWORK_BERNOULLI* copy : s.copies) copy->free_network_components();
  s.copies = Array1<NETWORK_BERNOULLI*>();
  s.owned_copies.clear();
  s.copy_count = thread_count;
  s.pattern_table = Array2<double>();
  s.discharge_table = Array3<double>();
  s.table_names = Array1<std::string>();

  write_list() << int32_t{0};
  Array1<int32_t> codes;
  int32_t count = 0;
  read_submitted_networks(settings.parameters, codes, count);
  // The chamber values as one list per chamber entry.
  Array1<DYNAMIC_LIST_OF_DOUBLE> value_lists(std::max(s.chamber_values.count, 0));
  for (int32_t i = 1; i <= value_lists.size(); ++i) value_lists(i) = s.chamber_values.members(i);
  std::array<std::string, 2> pattern_files{"Patterns_NewApproach2.txt", "Qmain_Option2.txt"};
  Array3<double> per_sample_draws;  // never filled here
  std::string chamber_values_file = k.new_ic_volume_file;
  const BIG_NETWORK_STUDY& study = second_stage ? second_stage : BIG_NETWORK_STUDY(test_mc_big_synthetic_network);
  for (int32_t w = 1; w <= count; ++w) {
    write_list() << w;
    DYNAMIC_LIST_OF_EXTRACTED_RESULT chamber_list, pipe_list;
    study(settings.parameters, settings.group_count, settings.tested_sample_counts,
          s.sample_count, settings.saved_simulation_count, true, value_lists, pattern_files,
          per_sample_draws, s.chamber_names, s.pipe_names, w, codes, chamber_list,
          s.reservoir_start_volumes, pipe_list, 2, k.main_network, s.copy_count, s.network_name,
          k.first_phase(), counts, s.result_kind_switches, chamber_values_file,
          k.save_disk_binary);
    write_list() << count;
  }
}

}  // namespace nolt
