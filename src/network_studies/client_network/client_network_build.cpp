#include "network_studies/client_network/client_network_build.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "network/chamber_services/chamber_services.hpp"
#include "network/export/network_export.hpp"
#include "network/import/node_export.hpp"
#include "network/input/chamber_states.hpp"
#include "network/preparation/chamber_attribute_files.hpp"
#include "network/preparation/name_lists.hpp"
#include "network/preparation/shortest_paths.hpp"
#include "network_studies/client_network/client_tables.hpp"
#include "network_studies/client_network/reservoir_balance.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {

namespace {

constexpr double hour = 3600.0;
constexpr std::string_view brindel_table_name = "Brin_Reserv";
constexpr std::string_view orlhain_table_name = "Orl_Reserv";
constexpr std::string_view vossdal_pattern_name = "Vossdal_Pattern";

[[noreturn]] void refuse(const std::string& what) {
  stop("The client network build cannot run: " + what);
}

int32_t exchange_rows(const CHAMBER& c) {
  return static_cast<int32_t>(std::min<int64_t>(c.exchange_name_count, c.exchange_names.size()));
}

// The first exchange name of the chamber becomes `name`; a chamber without one gets it.
void set_first_exchange_name(CHAMBER& c, std::string_view name) {
  if (c.exchange_names.size() < 1) {
    Array1<std::string> names(1);
    c.exchange_names = std::move(names);
  }
  c.exchange_names(1) = std::string(name);
  c.exchange_name_count = std::max(c.exchange_name_count, 1);
}

// Every history an element keeps per step, with what it belongs to.
template <class F>
void for_each_history(NETWORK_BERNOULLI& network, F f) {
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    for (Array1<double>* s : {&c.volume, &c.volume_start, &c.height, &c.level, &c.head}) {
      f(*s, c.name);
    }
  }
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    f(network.pipes(i).discharge, network.pipes(i).name);
    f(network.pipes(i).previous_discharge, network.pipes(i).name);
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    f(network.valves(i).discharge, network.valves(i).name);
    f(network.valves(i).previous_discharge, network.valves(i).name);
  }
  for (int32_t i = 1; i <= network.pump_count; ++i) {
    f(network.pumps(i).discharge, network.pumps(i).name);
  }
}

// The tables of the build; the network takes copies of those it holds at the end.
struct BUILD_TABLES {
  Array1<TABULAR_VALUES> client;
  TABULAR_VALUES brindel, orlhain, vossdal;
  Array1<TABULAR_VALUES> reservoirs;
};

// A pointer into the storage of `from` moved to the same place in `to`; unchanged when it
// points elsewhere.
const double* moved_into(const double* v, const TABULAR_VALUES& from, const TABULAR_VALUES& to) {
  const auto inside = [&](const double* first, int64_t size) {
    const std::less<const double*> before;
    return first != nullptr && !before(v, first) && before(v, first + size);
  };
  if (inside(from.values.data(), from.values.size())) {
    return to.values.data() + (v - from.values.data());
  }
  if (inside(from.row.data(), from.row.size())) return to.row.data() + (v - from.row.data());
  return v;
}

// The slots of the network that hold the build's tables take the network's own copies of
// them, and every exchange value of a chamber that read one of those tables reads its copy:
// the network no longer refers to the build's tables once they are released.
void hand_tables_to_network(NETWORK_BERNOULLI& network, const BUILD_TABLES& tables) {
  std::vector<const TABULAR_VALUES*> ours;
  for (int32_t i = 1; i <= tables.client.size(); ++i) ours.push_back(&tables.client(i));
  for (const TABULAR_VALUES* t : {&tables.brindel, &tables.orlhain, &tables.vossdal}) {
    ours.push_back(t);
  }
  std::vector<std::pair<const TABULAR_VALUES*, TABULAR_VALUES*>> copies;
  for (const TABULAR_VALUES* t : ours) {
    auto owned = std::make_unique<TABULAR_VALUES>();
    owned->copy_tabular_values(*t);
    owned->tag = t->tag;
    owned->user_code = t->user_code;
    owned->interpolation_mode = t->interpolation_mode;
    if (owned->row.size() != t->row.size()) owned->row = t->row;
    copies.emplace_back(t, owned.get());
    network.built_patterns.push_back(std::move(owned));
  }
  const int32_t slots = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
  for (int32_t e = 1; e <= slots; ++e) {
    for (const auto& [from, to] : copies) {
      if (network.exchange_series(e) == from) network.exchange_series(e) = to;
    }
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    for (int64_t q = 1; q <= c.link_values.size(1); ++q) {
      for (int64_t p = 1; p <= c.link_values.size(2); ++p) {
        double*& v = c.link_values(q, p);
        for (const auto& [from, to] : copies) v = const_cast<double*>(moved_into(v, *from, *to));
      }
    }
  }
}

// The run starts again at the network's start time: its program's first step is the one that
// ends a time step later, as in a step-by-step solve, so that the steps of the horizon read
// the rows and states 1, 2, ... of their series.
void start_horizon_at_start_time(NETWORK_BERNOULLI& network) {
  network.current_time = network.start_time + network.time_step;
}

}  // namespace

void build_brindel_network(NETWORK_BERNOULLI& network, const BRINDEL_NETWORK_FILES& files,
                           std::optional<std::string_view> association_folder,
                           std::optional<bool> keep_exchange_names,
                           const BRINDEL_NETWORK_CONFIGURATION& configuration) {
  const int32_t reservoirs = network.plain_chamber_count;
  const bool keep_names = keep_exchange_names.value_or(false);
  const std::array<std::string, 2> reservoir_table_names{std::string(brindel_table_name),
                                                         std::string(orlhain_table_name)};

  // ---- Limits, checked before anything is changed or written ----
  if (network.chamber_count < 3) {
    refuse("the network has " + integer_to_text(network.chamber_count) +
           " chambers; the three origins of the reservoir association need at least 3");
  }
  if (reservoirs > configuration.reservoir_count) {
    refuse("the network has " + integer_to_text(reservoirs) + " reservoirs; there are " +
           integer_to_text(configuration.reservoir_count) + " reservoir tables");
  }
  for_each_history(network, [&](const Array1<double>& s, const std::string& name) {
    if (s.size() < brindel_history_steps) {
      refuse("the histories of '" + std::string(trim_trailing_blanks(name)) + "' hold " +
             integer_to_text(static_cast<int32_t>(s.size())) + " steps; the first export needs " +
             integer_to_text(brindel_history_steps));
    }
  });

  // Step 1: the exchange names of the non-reservoir nodes, in order of first appearance.
  std::vector<std::string> names;
  for (int32_t k = reservoirs + 1; k <= network.chamber_count; ++k) {
    const CHAMBER& c = network.chamber(k);
    for (int32_t q = 1; q <= exchange_rows(c); ++q) {
      const std::string name(trim_trailing_blanks(c.exchange_names(q)));
      if (network_names_match(name, "X")) continue;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  if (static_cast<int32_t>(names.size()) > configuration.client_table_count) {
    refuse(integer_to_text(static_cast<int32_t>(names.size())) +
           " exchange names are collected on the junctions; there are " +
           integer_to_text(configuration.client_table_count) + " client tables");
  }
  Array1<std::string> collected(static_cast<int32_t>(names.size()));
  for (int32_t j = 1; j <= collected.size(); ++j) collected(j) = names[size_t(j - 1)];

  // The initial-volume records, each of which must name a chamber.
  NAME_LIST_TABLE initial_volumes;
  int32_t volume_records = 0;
  read_name_list_file(network, files.initial_volume_file, 1, initial_volumes, volume_records,
                      false);
  std::vector<std::pair<int32_t, double>> volumes;
  for (int32_t r = 1; r <= volume_records; ++r) {
    const int32_t slot = find_chamber_index_by_name(network, initial_volumes.cell(r, 1));
    if (slot < 1) {
      refuse("record " + integer_to_text(r) + " of the initial-volume file " +
             files.initial_volume_file + " names no reservoir of the network");
    }
    // A volume (m3) is a finite number of 0 or more.
    ListReader reader(trim_blanks(initial_volumes.cell(r, 2)));
    double volume = 0.0;
    if (reader.read(volume) != ListStatus::ok || !std::isfinite(volume) || volume < 0.0) {
      refuse("record " + integer_to_text(r) + " of the initial-volume file " +
             files.initial_volume_file + " gives " + initial_volumes.cell(r, 1) + " the volume " +
             initial_volumes.cell(r, 2) + ", not a finite number of 0 or more");
    }
    volumes.emplace_back(slot, volume);
  }

  // Step 2: the supply chambers and the clients.
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    const auto supply = [&](std::string_view table) {
      c.demand_coefficient = 1.0;
      set_first_exchange_name(c, table);
      c.exchange_factor.fill(1.0);
    };
    if (network_names_match(c.name, configuration.brindel_name)) supply(brindel_table_name);
    if (network_names_match(c.name, configuration.orlhain_name)) supply(orlhain_table_name);
    if (c.exchange_factor.size() >= 1 && c.exchange_factor(1) > 0.0) c.demand_coefficient = 1.0;
    if (network_names_match(c.name, configuration.vossdal_name)) {
      c.demand_coefficient = 1.0;
      c.exchange_factor.fill(1.0);
    }
  }

  // Step 3: the tables of the first computation.
  BUILD_TABLES tables;
  tables.client = Array1<TABULAR_VALUES>(configuration.client_table_count);
  tables.reservoirs = Array1<TABULAR_VALUES>(configuration.reservoir_count);
  load_client_tables(tables.client, tables.vossdal, tables.brindel, tables.orlhain,
                     files.orlhain_files[0], files.brindel_files[0], files.vossdal_files[0],
                     files.client_files[0], reservoir_table_names, vossdal_pattern_name, collected);

  // Step 5: the reservoir association, from the first three chambers.
  DYNAMIC_LIST_OF_INTEGER origins;
  origins.init_list_of_integer(3);
  for (int32_t k = 1; k <= 3; ++k)
    origins.add_to_list_of_integer(network.chamber(k).chamber_number);
  const std::string output_directory = clean_text(files.output_folders[0], true);
  const auto set_directory = [&](std::string_view directory) {
    network.directory = std::string(directory);
    network.simulation_path = concatenate_texts(directory, brindel_attribute_name);
  };
  if (!association_folder) {
    set_directory(brindel_association_folder);
    compute_shortest_paths(network, origins, 1, reservoirs);
  } else {
    set_directory(*association_folder);
    read_reservoirs(network, 2, 1);
  }
  if (!keep_names) {
    if (collected.size() < 1) {
      refuse(
          "no exchange name is collected on the junctions, so none can be redirected by "
          "reservoir");
    }
    for (int32_t k = reservoirs + 1; k <= network.chamber_count; ++k) {
      const CHAMBER& c = network.chamber(k);
      for (int32_t q = 1; q <= exchange_rows(c); ++q) {
        if (!network_names_match(c.exchange_names(q), collected(1))) continue;
        const int32_t a = assigned_reservoir_number(c);
        if (a < 1 || a > collected.size()) {
          refuse("chamber '" + std::string(trim_trailing_blanks(c.name)) +
                 "' is assigned to reservoir " + integer_to_text(a) + "; only " +
                 integer_to_text(static_cast<int32_t>(collected.size())) +
                 " exchange names are collected");
        }
      }
    }
  }

  // Step 4 and the association files.
  if (!association_folder) {
    folder_exists_or_create(brindel_association_folder);
    folder_exists_or_create(network_attribute_folder(network));
    write_reservoir_files(network, assigned_reservoir_code, 2);
  }
  // Step 6: the association exports, the junctions in the association folder, the
  // reservoirs in the working folder.
  {
    DYNAMIC_LIST_OF_INTEGER codes;
    codes.init_list_of_integer(1);
    codes.add_to_list_of_integer(assigned_reservoir_code);
    export_nodes_with_attributes(network, 2, codes, brindel_association_shapefile);
    DYNAMIC_LIST_OF_INTEGER reservoir_codes;
    reservoir_codes.init_list_of_integer(1);
    reservoir_codes.add_to_list_of_integer(1);
    network.directory.clear();
    export_nodes_with_attributes(network, 1, reservoir_codes, brindel_reservoir_shapefile);
  }
  set_directory(output_directory);

  // Step 7: client counts, truncated after each addition.
  Array1<int32_t> client_counts(static_cast<int32_t>(collected.size()));
  client_counts.fill(0);
  for (int32_t k = reservoirs + 1; k <= network.chamber_count; ++k) {
    const CHAMBER& c = network.chamber(k);
    const int32_t n =
        static_cast<int32_t>(std::min<int64_t>(c.exchange_factor.size(), c.exchange_names.size()));
    for (int32_t q = 1; q <= n; ++q) {
      for (int32_t j = 1; j <= collected.size(); ++j) {
        if (network_names_match(c.exchange_names(q), collected(j))) {
          // A count is a whole number of clients: a coefficient that is no number, or a sum
          // past 32 bits, counts nothing a model can use.
          const double sum = std::trunc(client_counts(j) + c.exchange_factor(q));
          if (!(sum >= -2147483648.0 && sum <= 2147483647.0)) {
            refuse("chamber '" + std::string(trim_trailing_blanks(c.name)) +
                   "' gives the exchange " + collected(j) + " the client count " +
                   double_to_text(c.exchange_factor(q)) + ", which brings its count to " +
                   double_to_text(sum) + ", no number of clients a 32-bit count holds");
          }
          client_counts(j) = static_cast<int32_t>(sum);
        }
      }
    }
  }

  // Step 8: client table i takes the i-th slot that holds no supply table.
  {
    const int32_t slots = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
    int32_t s = 1;
    for (int32_t i = 1; i <= collected.size(); ++i) {
      for (int32_t e = s; e <= slots; ++e) {
        const TABULAR_VALUES* held = network.exchange_series(e);
        if (held != nullptr && is_supply_pattern_name(held->name)) continue;
        network.exchange_series(e) = &tables.client(i);
        s = e + 1;
        break;
      }
    }
  }

  // Step 9: the reservoir tables.
  for (int32_t r = 1; r <= reservoirs; ++r) {
    tables.reservoirs(r).set_tabular_file(
        trim_trailing_blanks(files.reservoir_files[size_t(r - 1)]));
    check_client_table_rows(tables.reservoirs(r));
    tables.reservoirs(r).name = "Reservoir_" + integer_to_text(r);
  }
  Array1<std::string> site_names(configuration.reservoir_count);
  for (int32_t j = 1; j <= site_names.size(); ++j) {
    site_names(j) = configuration.reservoir_site_names[size_t(j - 1)];
  }

  // Step 10: the initial volumes, at every step.
  for (const auto& [slot, v] : volumes) {
    CHAMBER& c = network.chamber(slot);
    for (int32_t k = 1; k <= network.used_step_count; ++k) {
      c.volume(k) = v;
      c.volume_start(k) = v;
      c.compute_chamber_level(k);
    }
  }

  // Step 11: the junctions of the first client name take the name of their reservoir.
  if (!keep_names) {
    for (int32_t k = reservoirs + 1; k <= network.chamber_count; ++k) {
      CHAMBER& c = network.chamber(k);
      for (int32_t q = 1; q <= exchange_rows(c); ++q) {
        if (network_names_match(c.exchange_names(q), collected(1))) {
          c.exchange_names(q) = collected(assigned_reservoir_number(c));
        }
      }
    }
  }

  // Step 12: the first binding and the demand of the first computation.
  Array2<double> balance;
  network.end_time = files.maximum_time;
  const auto bind = [&](bool keep_marks, int32_t mode) {
    bind_exchange_tables(network, collected, vossdal_pattern_name, reservoir_table_names,
                         tables.client, tables.vossdal, tables.brindel, tables.orlhain, keep_marks,
                         mode);
  };
  const auto distribute = [&] {
    derive_client_demand_from_reservoirs(network, balance, tables.orlhain, tables.brindel,
                                         tables.vossdal, tables.reservoirs, client_counts,
                                         site_names, site_names(1));
  };
  bind(true, 0);
  distribute();

  // Step 13: the state before the first computation.
  const int32_t steps = network.used_step_count;
  for (int32_t k = 1; k <= reservoirs; ++k) network.chamber(k).exchange_tables_excluded = true;
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    network.pipes(i).discharge.fill(1e-8);
    network.pipes(i).previous_discharge.fill(1e-8);
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    VALVE& v = network.valves(i);
    v.valve_width = 0.2;
    v.valve_height = 0.2;
    for (int32_t t = 1; t <= steps; ++t) {
      v.discharge(t) = 1e-8;
      v.previous_discharge(t) = 1e-8;
      v.update_valve_opening(t);
    }
  }
  for (int32_t k = reservoirs + 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    for (int32_t t = 1; t <= steps; ++t) c.head(t) = c.position.z;
  }

  // Step 14: the first computation, one hourly step at a time over a day.
  network.stored_step_count = 0;
  network.last_saved_configuration = 0;
  network.save_interval = hour;
  network.end_time = 86399.0;
  network.create_model_optimisation_problem();
  network.maximum_time_step = hour;
  {
    IPOPT_PROBLEM& p = *network.optimisation_problem;
    p.print_report = false;
    p.solve_mode = 1;
    p.print_level = 0;
    p.max_iter = 3000;
    p.warm_start_between_steps = false;
    p.dual_inf_tol = p.constr_viol_tol = p.tol = 1e-7;
    p.linear_solver = "ma97";
  }
  network.pattern_evaluation = true;
  network.saved_time_steps = true;
  network.step_count = 1;
  network.bounds_flag = false;
  DYNAMIC_LIST_OF_PROBLEM& problems = problem_list();
  problems.solve_problems_in_list();
  if (IPOPT_PROBLEM* first = listed_problem(1)) first->free_optimisation_problem();
  network.used_step_count = brindel_second_run_steps;

  // Step 15: the second computation over 120 hourly steps.
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    network.chamber(k).exchange_tables_excluded = false;
  }
  load_client_tables(tables.client, tables.vossdal, tables.brindel, tables.orlhain,
                     files.orlhain_files[1], files.brindel_files[1], files.vossdal_files[1],
                     files.client_files[1], reservoir_table_names, vossdal_pattern_name, collected);
  bind(true, 1);
  network.step_count = network.used_step_count;
  distribute();
  const double kept_end = network.end_time;
  network.end_time = network.used_step_count * network.time_step - 1.0;
  for (int32_t k = 1; k <= reservoirs; ++k) {
    network.chamber(k).volume_start(1) = network.chamber(k).volume(1);
  }
  network.bounds_flag = false;
  network.start_time = 0.0;
  start_horizon_at_start_time(network);
  network.current_step_index = 0;
  network.optimisation_problem->print_level = 5;
  network.optimisation_problem->solve_mode = 0;
  replicate_first_step_state(network);
  network.end_time = kept_end;
  network.start_time = 0.0;
  start_horizon_at_start_time(network);
  network.step_count = network.used_step_count;
  for (int32_t r = 1; r <= reservoirs; ++r) {
    for (int32_t j = 1; j <= reservoirs; ++j) {
      if (network_names_match(network.chamber(r).name, site_names(j))) {
        export_chamber_tabular(network.chamber(r), tables.reservoirs(j));
      }
    }
  }
  network.pattern_evaluation = false;
  bind(false, 1);
  network.start_time = 0.0;
  start_horizon_at_start_time(network);
  network.saved_time_steps = true;
  for (int32_t k = 1; k <= reservoirs; ++k) network.chamber(k).exchange_tables_excluded = false;
  const auto mark_client_slots = [&] {
    const int32_t slots = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
    for (int32_t e = 1; e <= slots && e <= network.exchange_unknowns.size(); ++e) {
      const TABULAR_VALUES* t = network.exchange_series(e);
      if (t == nullptr) continue;
      for (int32_t j = 1; j <= collected.size(); ++j) {
        if (network_names_match(t->name, collected(j))) network.exchange_unknowns(e) = 0;
      }
    }
  };
  mark_client_slots();
  const int32_t kept_steps = network.used_step_count;
  network.optimisation_problem->solve_mode = 0;
  network.used_step_count = brindel_history_steps;
  network.step_count = brindel_history_steps;
  network.end_time = kept_steps * network.time_step - 1.0;
  extend_step_state_to_all_steps(network, brindel_spread_step);
  export_pipe_network(network, output_directory, 0, true);
  network.last_saved_configuration = -1;
  network.used_step_count = kept_steps;
  network.step_count = kept_steps;
  // The run ends a second before the last step does; the rows its steps use reach the end of
  // that step, so that step 120 has a row of its own and does not share row 119.
  network.maximum_time = kept_steps * network.time_step;
  network.optimisation_problem->print_level = 5;
  problems.solve_problems_in_list();
  if (IPOPT_PROBLEM* first = listed_problem(1)) first->free_optimisation_problem();
  mark_client_slots();
  zero_exchange_upper_bounds(network);
  if (network.step_count == 1) carry_over_chamber_states(network);
  export_pipe_network(network, files.output_folders[1], 0, false);

  hand_tables_to_network(network, tables);
}

}  // namespace nolt
