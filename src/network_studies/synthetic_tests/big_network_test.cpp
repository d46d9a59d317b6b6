#include "network_studies/synthetic_tests/big_network_test.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/text/text.hpp"
#include "network/export/network_export.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/demand_patterns.hpp"
#include "network_studies/creation/network_creation.hpp"
#include "network_studies/synthetic_tests/big_network_stores.hpp"
#include "network_studies/synthetic_tests/combination_study.hpp"
#include "network_studies/synthetic_tests/network_variant_names.hpp"
#include "network_studies/synthetic_tests/stored_results_evaluation.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

// The start tables of the building-class set-up, shared by all copies.
struct START_TABLES {
  Array1<double> pipe_discharges, valve_discharges, chamber_heads, other_totals;
  Array1<int32_t> class_flags;
  Array1<std::string> class_names, other_names;
  double other_sum = 0.0;
  int32_t other_count = 0, fixed_count = 0;
};

void import_copy(NETWORK_BERNOULLI& copy, const std::string& folder,
                 DYNAMIC_LIST_OF_GROUP& options, int32_t class_count, START_TABLES& s) {
  std::string directory = folder;
  import_pipe_network(copy, directory, std::nullopt, &options);
  build_building_class_patterns(copy, class_count, s.pipe_discharges, s.valve_discharges,
                                s.chamber_heads, s.class_flags, s.class_names, s.other_totals,
                                s.other_names, s.other_sum, s.other_count, s.fixed_count);
}

}  // namespace

std::string named_variant_folder(int32_t network_code) {
  std::string name = list_extraction_names(network_code);
  // The empty name of a code outside the table would import the working folder.
  if (name.empty()) {
    stop("The large synthetic network test: the network variant code " +
         integer_to_text(network_code) + " has no network folder");
  }
  return name;
}

std::string big_network_folder(int32_t network_code, int32_t simplified_clients) {
  return named_variant_folder(
      simplified_clients == 1 || simplified_clients == 2 ? 11 : network_code);
}

void fill_big_network_import_options(DYNAMIC_LIST_OF_GROUP& options, bool client_type_patterns) {
  std::vector<std::string> names{"Number of considered columns. Coeff 1",
                                 "Number of considered columns. Coeff 2"};
  std::vector<std::string> values{"3", "2"};
  if (client_type_patterns) {
    names.push_back("Exchanges have to be imposed");
    names.push_back("Number of imposed exchanges for each junction");
    values.push_back("14");
    values.push_back("14");
  }
  set_active_option(options, names, values);
}


void test_mc_big_synthetic_network(
    DYNAMIC_LIST_OF_GROUP& params, int32_t class_count, Array1<int32_t>& set_sizes,
    int32_t total_samples, int32_t max_samples, bool use_client_type_patterns,
    Array1<DYNAMIC_LIST_OF_DOUBLE>& value_lists, std::array<std::string, 2>& pattern_files,
    Array3<double>& loop_setting, Array1<std::string>& chamber_names,
    Array1<std::string>& pipe_names, int32_t network_index, Array1<int32_t>& extraction_codes,
    DYNAMIC_LIST_OF_EXTRACTED_RESULT& chamber_shared_list, Array1<double>& storage_initial_values,
    DYNAMIC_LIST_OF_EXTRACTED_RESULT& pipe_shared_list, int32_t storage_mode,
    int32_t extraction_code, int32_t thread_count, std::string& memory_root,
    bool compose_memory_folders, const std::array<int32_t, 3>& element_counts,
    const STORE_FLAGS& store_flags, std::string& chamber_values_file, int32_t save_disk_mode) {
  if (set_sizes.size() < 1) stop("The large synthetic network test needs at least one set size");
  if (thread_count < 1) stop("The large synthetic network test needs at least one thread");
  if (network_index < 1 || network_index > extraction_codes.size()) {
    stop("The network " + integer_to_text(network_index) + " is not in the list of " +
         integer_to_text(extraction_codes.size()) + " submitted networks");
  }
  const int32_t last_sample = set_sizes(1);
  const int32_t network_code = extraction_codes(network_index);
  const int32_t pipe_count = element_counts[0], chamber_count = element_counts[1],
                storage_count = element_counts[2];
  BIG_NETWORK_TEST_PARAMETERS s = read_big_network_test_parameters(params);
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> chamber_table, pipe_table, exchange_table,
      storage_table;
  if (store_flags[0] == 1) chamber_table.allocate(chamber_count);
  if (store_flags[1] == 1) pipe_table.allocate(pipe_count);
  if (store_flags[2] == 1) exchange_table.allocate(chamber_count);
  if (store_flags[3] == 1) storage_table.allocate(storage_count);

  if (last_sample != total_samples) {
    // Set evaluation: the stored results of an earlier full run.
    Array1<int32_t> set_chamber_units, set_pipe_units;
    // The stored results stay open while the call lasts and are closed, never deleted, at its
    // end.
    struct CLOSE_UNITS {
      Array1<int32_t>* tables[2];
      ~CLOSE_UNITS() {
        for (Array1<int32_t>* t : tables) {
          for (int32_t u : *t) close_unit(u);
        }
      }
    } closing{{&set_chamber_units, &set_pipe_units}};
    if (compose_memory_folders) {
      // This network's own folders hold the sub-network results stored before: they are
      // opened for reading like the base folders. Preparing their lists for writing would
      // empty every file before the combination study reads it.
      const std::array<std::string, 4> folders = network_memory_folders(
          big_network_folder(network_code, s.simplified_clients), network_index, false);
      if (store_flags[0] == 1)
        open_spill_files(folders[0], chamber_count, chamber_table, set_chamber_units);
      if (store_flags[1] == 1) open_spill_files(folders[1], pipe_count, pipe_table, set_pipe_units);
    } else {
      std::string root = clean_text(memory_root);
      if (root.empty() || (root.back() != '\\' && root.back() != '/')) root += '\\';
      if (store_flags[0] == 1) open_spill_files(root + "Memory_Directory\\", chamber_count, chamber_table, set_chamber_units);
      if (store_flags[1] == 1) open_spill_files(root + "Memory_Directory_Pipe\\", pipe_count, pipe_table, set_pipe_units);
    }
    if (store_flags[0] == 1) {
      compare_mc_simulation_sets(params, chamber_table, chamber_shared_list, chamber_names.size(),
                                 chamber_names, 1, set_sizes, total_samples, storage_mode,
                                 s.moment_order, extraction_code, s.special_export, thread_count);
    }
    if (store_flags[1] == 1) {
      compare_mc_simulation_sets(params, pipe_table, pipe_shared_list, pipe_names.size(),
                                 pipe_names, 2, set_sizes, total_samples, storage_mode,
                                 s.moment_order, extraction_code, false, 0);
    }
    problem_list().clear_list_of_problems();
    return;
  }

  // Full run: the copies.
  const std::string folder = big_network_folder(network_code, s.simplified_clients);
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> copies, comparisons;
  DYNAMIC_LIST_OF_GROUP options;
  options.init_parameter_groups();
  fill_big_network_import_options(options, use_client_type_patterns);
  START_TABLES start;
  for (int32_t k = 1; k <= thread_count; ++k) {
    copies.push_back(std::make_unique<NETWORK_BERNOULLI>());
    import_copy(*copies.back(), folder, options, class_count, start);
  }
  NETWORK_BERNOULLI& first = *copies.front();

  // The result storage.
  SIMULATION_BOOKKEEPING bookkeeping;
  Array2<double> mean_table, deviation_table;
  if (s.extract_option == 0) {
    if (s.direct_save_on_memory != 0) {
      const int32_t columns = daily_statistics_columns(first, store_flags);
      mean_table.allocate(std::max(last_sample, 0), columns);
      deviation_table.allocate(std::max(last_sample, 0), columns);
      mean_table.fill(0.0);
      deviation_table.fill(0.0);
    } else {
      prepare_simulation_bookkeeping(first, s.export_directory, store_flags, bookkeeping,
                                     network_code, s.simplified_clients, s.text_or_binary,
                                     "write");
    }
  }
  first.special_variable_position = s.special_variable_position;
  // The stored results of an earlier run, opened for reading.
  Array1<int32_t> order, chamber_units, pipe_units, storage_units, result_units;
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> stored_chambers, stored_pipes, stored_storages;
  std::array<std::string, 4> base_folders;
  const std::string root = clean_text(memory_root);
  if (save_disk_mode < 2) {
    order.allocate(std::max(last_sample, 0));
    for (int32_t p = 1; p <= last_sample; ++p) order(p) = p;
    stored_chambers.allocate(chamber_count);
    stored_pipes.allocate(pipe_count);
    stored_storages.allocate(first.plain_chamber_count);
    if (store_flags[0] == 1) open_spill_files(root + "Memory_Directory\\", chamber_count, stored_chambers, chamber_units);
    if (store_flags[1] == 1) open_spill_files(root + "Memory_Directory_Pipe\\", pipe_count, stored_pipes, pipe_units);
    if (store_flags[3] == 1) open_spill_files(root + "Mem_Dir_Prev_Chmbrs\\", first.plain_chamber_count, stored_storages, storage_units);
  } else {
    open_simulation_order_files(root, store_flags, order, base_folders, last_sample,
                                chamber_names.size(), pipe_names.size(),
                                first.plain_chamber_count, chamber_units, pipe_units,
                                storage_units, "read");
  }
  if (s.extract_option == 1) {
    bookkeeping.close_files();
    prepare_simulation_bookkeeping(first, s.export_directory, store_flags, bookkeeping,
                                   network_code, s.simplified_clients, s.text_or_binary, "read");
  }
  const std::array<std::string, 4> folders = network_memory_folders(folder, network_index, true);
  Array2<double> evaluation_mean(first.chamber_count, std::max(last_sample, 0));
  Array2<double> evaluation_deviation(first.chamber_count, std::max(last_sample, 0));
  int32_t result_unit = 0, second_result_unit = 0;
  build_result_file_names(folder, network_code, store_flags, s.export_strategy, last_sample, 1,
                          result_unit, s.unique_pattern_by_node);
  if (s.export_strategy >= 1) {
    build_result_file_names(folder, network_code, store_flags, s.export_strategy, last_sample, 2,
                            second_result_unit, s.unique_pattern_by_node);
  }
  if (s.saved_simulation >= 1) {
    const std::string name = comparison_file_name(folder, network_code, s.simplified_clients,
                                                  last_sample, first.chamber_count);
    s.saved_simulation = get_free_unit();
    if (!open_unit(s.saved_simulation, name, "w")) stop("The file " + name + " cannot be opened");
  }
  const auto close_all = [&] {
    close_result_file(result_unit);
    close_result_file(second_result_unit);
    if (s.saved_simulation != 0) close_unit(s.saved_simulation);
    s.saved_simulation = 0;
    bookkeeping.close_files();
    for (Array1<int32_t>* units : {&chamber_units, &pipe_units, &storage_units, &result_units}) {
      for (int32_t u : *units) close_unit(u);
    }
    problem_list().clear_list_of_problems();
  };

  // The folder the bound files and special-sample file are joined to.
  const std::string result_folder = clean_text(folder, true);
  Array1<int32_t> statuses(std::max(max_samples, 0));
  try {
    Array1<int32_t> index;
    if (s.evaluate_comparison == 1) {
      BIG_NETWORK_SAMPLE_LOOP loop;
      // The comparison copies, chamber values, patterns and storage chambers.
      if (s.simplified_clients == 1 || s.simplified_clients == 2) {
        for (int32_t k = 1; k <= thread_count; ++k) {
          comparisons.push_back(std::make_unique<NETWORK_BERNOULLI>());
        }
      }
      if (s.simplified_clients == 1) {
        const std::string comparison_folder = named_variant_folder(network_code);
        for (auto& c : comparisons) {
          import_copy(*c, comparison_folder, options, class_count, start);
          write_list() << c->chamber_count;
        }
      }
      for (auto& c : copies) read_chamber_values_file(*c, chamber_values_file);
      read_pattern_table(pattern_files[0], pattern_files[1], loop.pattern_table,
                         loop.main_consumption_table, 1);
      for (auto& c : copies) {
        for (int32_t i = 1; i <= c->chamber_count && i <= start.chamber_heads.size(); ++i) {
          c->chamber(i).head.fill(start.chamber_heads(i));
        }
      }
      loop.client_types.allocate(thread_count);
      loop.comparison_client_types.allocate(thread_count);
      if (use_client_type_patterns) {
        Array1<std::string> group_names, former_names;
        for (auto& c : copies) {
          build_client_type_patterns(*c, loop.pattern_table, loop.main_consumption_table,
                                     group_names, former_names, start.other_totals);
          assign_reservoir_patterns(*c, group_names, former_names);
        }
        for (DYNAMIC_LIST_OF_DOUBLE& list : value_lists) {
          for (int32_t i = 1; i <= list.count; ++i) list.values(i) = std::fabs(list.values(i));
        }
        for (int32_t k = 1; k <= thread_count; ++k) {
          NETWORK_BERNOULLI& c = *copies[static_cast<size_t>(k - 1)];
          loop.client_types(k).allocate(c.chamber_count);
          if (s.simplified_clients == 1) {
            NETWORK_BERNOULLI& d = *comparisons[static_cast<size_t>(k - 1)];
            build_client_type_patterns(d, loop.pattern_table, loop.main_consumption_table,
                                       group_names, former_names, start.other_totals);
            assign_reservoir_patterns(d, group_names, former_names);
            loop.chamber_map = Array1<int32_t>();
            transfer_chamber_demands(c, d, loop.chamber_map);
          } else {
            build_chamber_client_type_shares(c, loop.client_types(k), value_lists,
                                             value_lists.size(), s.unique_pattern_by_node);
          }
        }
        if (s.simplified_clients == 1) {
          for (int32_t k = 1; k <= thread_count; ++k) {
            NETWORK_BERNOULLI& d = *comparisons[static_cast<size_t>(k - 1)];
            loop.comparison_client_types(k).allocate(d.chamber_count);
            build_chamber_client_type_shares(d, loop.comparison_client_types(k), value_lists,
                                             value_lists.size(), s.unique_pattern_by_node);
          }
        }
      }
      if (s.simplified_clients == 1 && trim_trailing_blanks(s.special_export_folder) != "X") {
        export_pipe_network(first, s.special_export_folder);
      }
      if (store_flags[3] == 1) {
        for (auto& c : copies) c->used_step_count = 24;
      }
      // The exchange names and the day count of the sample loop.
      loop.exchange_count = first.exchange_count;
      loop.exchange_names.allocate(first.exchange_count);
      for (int32_t m = 1; m <= first.exchange_count; ++m) {
        loop.exchange_names(m) = first.exchange_series(m) ? first.exchange_series(m)->name : "X";
      }
      loop.day_count = first.used_step_count / 24;
      if (s.save_altered_results == 1) {
        extract_subnetwork_results(first, store_flags, chamber_table, exchange_table,
                                   storage_table, pipe_table, first.chamber_count,
                                   first.plain_chamber_count, first.pipe_count, folders);
      }
      read_day_evaluation_parameter(params, s);
      loop.sample_status.allocate(std::max(last_sample, 0));
      loop.sample_status.fill(0);
      // Storage-chamber initial values: one row per storage chamber, one column per sample.
      loop.initial_volumes.allocate(first.plain_chamber_count, std::max(last_sample, 0));
      for (int32_t i = 1; i <= first.plain_chamber_count; ++i) {
        const double v = i <= storage_initial_values.size() ? storage_initial_values(i) : 0.0;
        for (int32_t p = 1; p <= last_sample; ++p) loop.initial_volumes(i, p) = v;
      }
      if (store_flags[3] == 1 && save_disk_mode >= 2) {
        for (int32_t p = 1; p <= last_sample; ++p) {
          for (int32_t i = 1; i <= first.plain_chamber_count && i <= storage_units.size(); ++i) {
            double v = 0.0;
            if (std::fscanf(unit_file(storage_units(i)), "%lf", &v) != 1) {
              stop("The stored storage-chamber states " + unit_file_name(storage_units(i)) +
                   " end before sample position " + integer_to_text(p));
            }
            loop.initial_volumes(i, order(p)) = v;
          }
        }
      } else if (store_flags[3] == 1) {
        // Work table A: the stored tables of a storage chamber, sample s in entry s; its
        // starting volume is row 1, column 1 of that table.
        Array1<DOUBLE_ARRAY> work;
        for (int32_t i = 1; i <= first.plain_chamber_count && i <= stored_storages.size(); ++i) {
          read_extracted_results(stored_storages(i), max_samples, work, statuses);
          require_stored_results(work, last_sample, stored_storages(i).swap_filename);
          for (int32_t p = 1; p <= last_sample; ++p) {
            loop.initial_volumes(i, p) = work(p).values(1, 1);
          }
        }
      }
      // Separate index lists per kind (one list would hold the pipe indices with both flags).
      Array1<int32_t> chamber_index, pipe_index, comparison_index;
      if (store_flags[0] == 1) find_element_positions_by_name(first, chamber_names, chamber_index, 1);
      if (store_flags[1] == 1) find_element_positions_by_name(first, pipe_names, pipe_index, 2);
      if (s.simplified_clients == 1 && s.saved_simulation != 0 && !comparisons.empty()) {
        const NETWORK_BERNOULLI& last_comparison = *comparisons.back();
        Array1<std::string> names(last_comparison.chamber_count);
        for (int32_t i = 1; i <= names.size(); ++i) names(i) = last_comparison.chamber_slots(i)->name;
        find_element_positions_by_name(first, names, comparison_index, 1);
        for (int32_t i = 1; i <= first.chamber_count; ++i) {
          if (!network_names_match(first.chamber_slots(i)->name, s.verified_chamber_name)) continue;
          for (int32_t j = 1; j <= last_comparison.chamber_count; ++j) {
            if (network_names_match(last_comparison.chamber_slots(j)->name, s.verified_chamber_name)) {
              loop.special_chamber_flag = 1;
            }
          }
        }
      }
      if (s.extract_option == 0) {
        loop.thread_count = thread_count;
        loop.first_sample = s.first_simulation;
        loop.set_sizes = set_sizes;
        loop.copies.allocate(thread_count);
        loop.comparison_copies.allocate(thread_count);
        for (int32_t k = 1; k <= thread_count; ++k) {
          loop.copies(k) = copies[static_cast<size_t>(k - 1)].get();
          loop.comparison_copies(k) =
              comparisons.empty() ? nullptr : comparisons[static_cast<size_t>(k - 1)].get();
        }
        loop.use_client_type_patterns = use_client_type_patterns;
        loop.order = order;
        loop.loop_setting = &loop_setting;
        loop.other_customer_sum = start.other_sum;
        loop.simplified_clients = s.simplified_clients;
        loop.value_lists = &value_lists;
        loop.pipe_start_discharges = start.pipe_discharges;
        loop.valve_start_discharges = start.valve_discharges;
        loop.chamber_start_heads = start.chamber_heads;
        loop.day_evaluation = s.day_evaluation;
        loop.linear_solver = s.linear_solver;
        loop.multiple_threads = s.multiple_threads;
        loop.newton_raphson = s.newton_raphson;
        loop.store_flags = store_flags;
        loop.bookkeeping = &bookkeeping;
        loop.mean_table = &mean_table;
        loop.deviation_table = &deviation_table;
        loop.direct_save_on_memory = s.direct_save_on_memory;
        loop.text_or_binary = s.text_or_binary;
        run_big_network_sample_loop(loop);
      } else if (s.extract_option == 1) {
        STORED_ELEMENT_SOURCES sources;
        sources.bookkeeping = &bookkeeping;
        sources.direct_save_on_memory = s.direct_save_on_memory;
        sources.mean_table = &mean_table;
        sources.deviation_table = &deviation_table;
        sources.text_or_binary = s.text_or_binary;
        sources.save_disk_mode = save_disk_mode;
        sources.order = &order;
        reread_stored_element_results(first, store_flags, stored_chambers, stored_pipes,
                                      last_sample, result_folder, result_unit, second_result_unit,
                                      extraction_codes, network_index, max_samples, chamber_index,
                                      pipe_index, statuses, sources, s.export_strategy,
                                      chamber_units, pipe_units);
      } else if (s.extract_option == 2) {
        const std::string name =
            original_network_result_table_name(s.simplified_clients, last_sample);
        const int32_t unit = get_free_unit();
        if (!open_unit(unit, name, "w")) stop("The file " + name + " cannot be opened");
        write_original_network_results(unit, stored_chambers,
                                       static_cast<int32_t>(chamber_names.size()), last_sample,
                                       max_samples, statuses);
      }
    } else {
      if (store_flags[0] == 1) open_spill_files(folders[0], chamber_count, chamber_table, result_units);
      if (store_flags[0] == 1) find_element_positions_by_name(first, chamber_names, index, 1);
      // The chamber filter of the comparison file is built only with comparison copies.
      const Array1<int32_t> no_filter;
      evaluate_stored_chamber_results(
          first, stored_chambers, chamber_table, first.chamber_count, index, chamber_names,
          s.specific_simulation, 1, evaluation_mean, evaluation_deviation, 1, last_sample,
          last_sample, result_folder, network_index, result_unit, s.saved_simulation,
          s.saved_simulation_gap, no_filter, max_samples, statuses, extraction_codes);
    }
  } catch (...) {
    close_all();
    throw;
  }
  close_all();
}

}  // namespace nolt
