#pragma once
// Test and benchmark helper of the progressive-statistics study: T copies of the two-reservoir
// network "two_reservoirs_demands" (24 hourly used steps, its "Patterns" groups the network's
// exchanges, room for 14 imposed exchanges per junction) imported from one scratch copy of its
// folder, whose spill folder exists. The junctions attach their client demands by name:
// junction 1 follows "Brin_Reserv" (30 customers), junction 2 "Residential buildings_1" (50),
// junction 3 "Orl_Reserv" (20) and "Residential buildings_1" (10). The copies are prepared as
// the study prepares them (one building class, the client groups of two hourly tables of
// withdrawals, their pattern entries); their start tables are those of the first copy, and the
// share sample holds N configurations of sampling method 3.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/connections/connections.hpp"
#include "network/export/network_setup.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/statistics/progressive_study.hpp"
#include "network_studies/statistics/standard_resolution.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt::test {

struct STUDY_FIXTURE {
  STUDY_NETWORK_COPIES copies;
  SAMPLE points, weights;
  Array1<double> pipe_starts, node_starts, first_states;
  Array1<std::string> names;
  Array1<double> values;
  std::string name;  // the network name: the folder without its separator

  // `folder`: where the copy of the fixture folder goes (replaced).
  STUDY_FIXTURE(const std::filesystem::path& folder, int32_t threads, int32_t n) {
    namespace fs = std::filesystem;
    install_network_run_operations();
    install_network_nlp();
    install_network_nlp_values();
    problem_list().init_list_of_problems();
    fs::remove_all(folder);
    fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs_demands", folder,
             fs::copy_options::recursive);
    name = folder.string();
    fs::create_directories(name + "Mem_Dir_Prev_Chmbrs");
    ConsoleCapture quiet;
    DYNAMIC_LIST_OF_GROUP options;
    options.init_parameter_groups();
    set_active_option(options, "Number of imposed exchanges for each junction",
                      study_imposed_exchanges);
    import_study_copies(copies, name + "/", threads, &options);
    fill_hourly_tables(tables);
    for (int32_t i = 1; i <= threads; ++i) {
      NETWORK_BERNOULLI& copy = copies.copy(i);
      give_client_demands(copy);
      build_study_building_classes(copy, tables);
      prepare_study_copy(copy, copies.entries[static_cast<size_t>(i - 1)], tables);
    }
    NETWORK_BERNOULLI& first = copies.copy(1);
    first_states = reservoir_first_states(first);
    node_starts = tables.node_starts;
    pipe_starts = tables.pipe_starts;
    names = tables.names;
    values = tables.values;
    int32_t count = n;
    set_site_pattern_shares(first, copies.entries[0], count, points, weights, true, start_index(),
                            method, 0.5);
  }
  STUDY_START_TABLES tables;
  static constexpr int32_t method = 3;

  // Smooth daily shapes: the other groups' total withdrawal (m3/s) and the sub-network groups'
  // factor per customer.
  static void fill_hourly_tables(STUDY_START_TABLES& t) {
    t.pattern_table.allocate(24, 3);
    t.main_consumption_table.allocate(24, 4, 3);
    for (int32_t h = 1; h <= 24; ++h) {
      const double phase = 2.0 * 3.141592653589793 * h / 24.0;
      for (int32_t k = 1; k <= 3; ++k) {
        t.pattern_table(h, k) = 4e-4 * (1.0 + 0.6 * std::sin(phase + k));
      }
      for (int32_t g = 1; g <= 4; ++g) {
        for (int32_t f = 1; f <= 3; ++f) {
          t.main_consumption_table(h, g, f) = -1e-5 * (1.0 + 0.5 * std::cos(phase + g + f));
        }
      }
    }
  }

  // The junctions' customers of the exchanges that the import made of the folder's patterns,
  // attached by name.
  static void give_client_demands(NETWORK_BERNOULLI& copy) {
    const auto give = [&](int32_t junction, std::string_view exchange, double customers) {
      for (TABULAR_VALUES* t : copy.exchange_series) {
        if (t == nullptr || !network_names_match(t->name, exchange)) continue;
        CHAMBER& c = copy.chamber(copy.plain_chamber_count + junction);
        connect_chamber_exchanges(copy, c, *t);
        c.exchange_factor(c.exchange_factor.size()) = customers;
        return;
      }
      nolt::stop("The fixture network has no exchange " + std::string(exchange));
    };
    give(1, "Brin_Reserv", 30.0);
    give(2, "Residential buildings_1", 50.0);
    give(3, "Orl_Reserv", 20.0);
    give(3, "Residential buildings_1", 10.0);
  }

  static STUDY_INDEX_ARRAY start_index() { return {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0}; }

  ~STUDY_FIXTURE() { problem_list().init_list_of_problems(); }

  Array2<double> solve(int32_t threads, int32_t n, STUDY_INDEX_ARRAY& index, int32_t save) {
    Array2<double> results;
    ConsoleCapture quiet;
    standard_resolution(copies, threads, n, points, weights, index, pipe_starts, node_starts,
                        first_states, names, values, "mumps", results, method, save);
    return results;
  }
};

}  // namespace nolt::test
