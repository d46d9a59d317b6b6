#include "network_studies/synthetic_tests/simulation_bookkeeping.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/free_format_file.hpp"
#include "core/files/units.hpp"
#include "core/text/text.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {
namespace {

const char* mode_of(std::string_view action, bool binary) {
  const bool read = trim_trailing_blanks(action) == "read";
  if (binary) return read ? "rb" : "wb";
  return read ? "r" : "w";
}

int32_t open_on_new_unit(const std::string& file, const char* mode) {
  const int32_t unit = get_free_unit();
  if (!open_unit(unit, file, mode)) stop("The file " + file + " cannot be opened");
  return unit;
}

void open_store_files(const std::string& folder, int32_t count, Array1<int32_t>& units,
                      std::string_view action) {
  units.allocate(std::max(count, 0));
  for (int32_t i = 1; i <= count; ++i) {
    units(i) = open_saved_results_file(folder + "Save_Res_" + integer_to_text(i) + ".txt", action);
  }
}

// Element counts of the four kinds of the day statistics.
int32_t kind_count(const NETWORK_BERNOULLI& n, int32_t kind) {
  switch (kind) {
    case 1: return n.chamber_count;
    case 2: return n.pipe_count;
    case 3: return n.valve_count;
    default: return n.plain_chamber_count;
  }
}

}  // namespace

void SIMULATION_BOOKKEEPING::close_files() {
  for (Array1<int32_t>& table : units) {
    for (int32_t& u : table) {
      if (u != 0) close_unit(u);
      u = 0;
    }
  }
}

bool read_simulation_order(const std::string& file, int32_t n, Array1<int32_t>& order) {
  FreeFormatFile in(file);
  if (!in.is_open()) return false;
  std::vector<int32_t> values;
  in.append_values(values, std::max(n, 0), "the sample order");
  for (int32_t p = 1; p <= n; ++p) {
    const int32_t s = values[static_cast<size_t>(p - 1)];
    // Every sample number sizes a per-sample table of n entries.
    if (s < 1 || s > n) {
      stop("The sample order " + file + " gives the sample " + integer_to_text(s) +
           " at position " + integer_to_text(p) + ", outside 1 to " + integer_to_text(n));
    }
  }
  order.allocate(std::max(n, 0));
  for (int32_t p = 1; p <= n; ++p) order(p) = values[static_cast<size_t>(p - 1)];
  return true;
}

int32_t open_saved_results_file(const std::string& file, std::string_view action) {
  return open_on_new_unit(file, mode_of(action, false));
}

void open_simulation_order_files(std::string_view root, const STORE_FLAGS& flags,
                                 Array1<int32_t>& order, std::array<std::string, 4>& folders,
                                 int32_t n, int32_t chamber_count, int32_t pipe_count,
                                 int32_t storage_count, Array1<int32_t>& chamber_units,
                                 Array1<int32_t>& pipe_units, Array1<int32_t>& storage_units,
                                 std::string_view action) {
  const std::string r = clean_text(root);
  if (!read_simulation_order(r + "OrderSimul_" + integer_to_text(n) + ".txt", n, order)) {
    order.allocate(std::max(n, 0));
    for (int32_t p = 1; p <= n; ++p) order(p) = p;
  }
  folders = {r + "Memory_Directory\\", r + "Memory_Directory_Pipe\\",
             r + "Memory_Directory_Exch\\", r + "Mem_Dir_Prev_Chmbrs\\"};
  if (flags[0] == 1) open_store_files(folders[0], chamber_count, chamber_units, action);
  if (flags[1] == 1) open_store_files(folders[1], pipe_count, pipe_units, action);
  if (flags[3] == 1) open_store_files(folders[3], storage_count, storage_units, action);
}

std::string result_file_name(std::string_view network_folder, int32_t code,
                             const STORE_FLAGS& flags, int32_t strategy, int32_t samples,
                             int32_t kind, int32_t redistribution) {
  std::string stores;
  for (int32_t f : flags) stores += integer_to_text(f);
  std::string folder = clean_text(network_folder);
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return compose_result_file_name(folder,
                                  {"Results", integer_to_text(code), stores,
                                   integer_to_text(strategy), integer_to_text(samples),
                                   integer_to_text(kind), integer_to_text(redistribution)},
                                  "_");
}

void build_result_file_names(std::string_view network_folder, int32_t code,
                             const STORE_FLAGS& flags, int32_t strategy, int32_t samples,
                             int32_t kind, int32_t& unit, int32_t redistribution) {
  unit = open_on_new_unit(
      result_file_name(network_folder, code, flags, strategy, samples, kind, redistribution), "w");
}

void close_result_file(int32_t& unit) {
  if (unit != 0) close_unit(unit);
  unit = 0;
}

void find_element_positions_by_name(const NETWORK_BERNOULLI& network,
                                    const Array1<std::string>& names, Array1<int32_t>& index,
                                    int32_t kind) {
  const int32_t count = kind == 1 ? network.chamber_count : network.pipe_count;
  index.allocate(count);
  index.fill(-1);
  for (int32_t k = 1; k <= count; ++k) {
    const std::string& name = kind == 1 ? network.chamber_slots(k)->name : network.pipes(k).name;
    for (int32_t j = 1; j <= names.size(); ++j) {
      if (network_names_match(name, names(j))) index(k) = j;
    }
  }
}

void prepare_simulation_bookkeeping(const NETWORK_BERNOULLI& network,
                                    std::string_view export_folder, const STORE_FLAGS& flags,
                                    SIMULATION_BOOKKEEPING& b, int32_t code,
                                    int32_t simplification, int32_t text_or_binary,
                                    std::string_view action) {
  std::string folder = clean_text(export_folder, true);
  if (!folder_exists(folder)) {
    stop("The export directory for results " + folder + " does not exist");
  }
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  const std::string label =
      simplification == 1 ? "Alter" : simplification == 2 ? "Leaks" : "Simplified";
  b.folder = folder + label + integer_to_text(code) + "_";
  b.text_files = text_or_binary != 1;
  static constexpr std::array<std::string_view, 4> kind_names{"Chambers", "Pipes", "Valves",
                                                              "Storages"};
  int32_t flagged = 0;
  for (int32_t f : flags) flagged += f == 1 ? 1 : 0;
  b.units.allocate(flagged + 1);
  b.kinds.allocate(flagged);
  const char* mode = mode_of(action, !b.text_files);
  int32_t j = 0;
  for (int32_t kind = 1; kind <= 4; ++kind) {
    if (flags[static_cast<size_t>(kind - 1)] != 1) continue;
    b.kinds(++j) = kind;
    const int32_t n = kind_count(network, kind);
    b.units(j).allocate(n);
    b.units(j).fill(0);
    for (int32_t i = 1; i <= n; ++i) {
      b.units(j)(i) = open_on_new_unit(b.folder + std::string(kind_names[kind - 1]) + "_" +
                                           integer_to_text(i) + (b.text_files ? ".txt" : ".bin"),
                                       mode);
    }
  }
  b.units(flagged + 1).allocate(2);
  b.units(flagged + 1)(1) = open_on_new_unit(b.folder + "Current_Nb_Simul.txt", mode_of(action, false));
  b.units(flagged + 1)(2) = open_on_new_unit(b.folder + "Max_Simul.txt", mode_of(action, false));
}

void set_sample_client_type_demands(NETWORK_BERNOULLI& network,
                                    const Array1<CHAMBER_CLIENT_TYPES>& types,
                                    const Array1<DYNAMIC_LIST_OF_DOUBLE>& value_lists,
                                    const Array1<int32_t>& set_sizes, int32_t s,
                                    const Array1<std::string>& excluded_names,
                                    int32_t group_count) {
  const int32_t last = set_sizes.size() >= 1 ? set_sizes(1) : 0;
  const int32_t g_max = std::max(group_count, 1);
  if (last < 1 || s < 1 || s > last) {
    stop("set_sample_client_type_demands: sample " + integer_to_text(s) + " outside 1 to " +
         integer_to_text(last));
  }
  std::vector<double> value(static_cast<size_t>(g_max) + 1);
  for (int32_t c = 1; c <= network.chamber_count && c <= types.size(); ++c) {
    CHAMBER& ch = network.chamber(c);
    const CHAMBER_CLIENT_TYPES& t = types(c);
    std::fill(value.begin(), value.end(), 0.0);
    const int32_t entries = std::min(t.type_positions.count, t.shares.count);
    for (int32_t u = 1; u <= entries; ++u) {
      const int32_t position = t.type_positions.values(u);
      const bool remainder_entry = u > t.values.size();
      if (!remainder_entry && !(t.values(u) > 0.0)) continue;
      if (position < 1 || position > value_lists.size()) continue;
      const DYNAMIC_LIST_OF_DOUBLE& list = value_lists(position);
      const int32_t n = list.count / last;
      if (n > g_max) {
        stop("set_sample_client_type_demands: the value list " + integer_to_text(position) +
             " holds " + integer_to_text(n) + " values per sample for " + integer_to_text(g_max) +
             " groups");
      }
      for (int32_t g = 1; g <= n; ++g) {
        value[static_cast<size_t>(g)] += list.values((s - 1) * n + g) * t.shares.values(u);
      }
    }
    double sum = 0.0;
    for (int32_t g = 1; g <= g_max; ++g) sum += value[static_cast<size_t>(g)];
    const double remainder = sum < 1.0 ? 1.0 - sum : 0.0;
    int32_t set = 0;
    for (int32_t j = 1;; ++j) {
      const int32_t slot = ch.exchange_position(j);
      if (slot == 0 || slot > ch.exchange_base.size()) break;
      if (set >= g_max) {
        ch.exchange_base(slot) = 0.0;
        continue;
      }
      const std::string& name = j <= ch.exchange_names.size() ? ch.exchange_names(j) : "X";
      bool excluded = false;
      for (const std::string& e : excluded_names) excluded = excluded || network_names_match(name, e);
      if (excluded) continue;
      ++set;
      ch.exchange_base(slot) = value[static_cast<size_t>(set)] + (set == 1 ? remainder : 0.0);
    }
  }
}

void daily_mean_and_deviation(const Array1<double>& x, double& mean, double& deviation) {
  const int32_t n = std::min<int32_t>(24, x.size());
  double sum = 0.0;
  for (int32_t h = 1; h <= n; ++h) sum += x(h);
  mean = sum / 24.0;
  double squares = 0.0;
  for (int32_t h = 1; h <= n; ++h) squares += (x(h) - mean) * (x(h) - mean);
  deviation = std::sqrt(squares / 24.0);
}

int32_t daily_statistics_columns(const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags) {
  int32_t columns = 0;
  for (int32_t kind = 1; kind <= 3; ++kind) {
    if (flags[static_cast<size_t>(kind - 1)] == 1) columns += kind_count(network, kind);
  }
  return columns;
}

void compute_daily_statistics(const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags,
                              DAILY_STATISTICS& statistics) {
  const int32_t columns = daily_statistics_columns(network, flags);
  if (statistics.mean.size() != columns) statistics.mean.allocate(columns);
  if (statistics.deviation.size() != columns) statistics.deviation.allocate(columns);
  int32_t column = 0;
  for (int32_t kind = 1; kind <= 3; ++kind) {
    if (flags[static_cast<size_t>(kind - 1)] != 1) continue;
    const int32_t n = kind_count(network, kind);
    for (int32_t i = 1; i <= n; ++i) {
      const Array1<double>& x = kind == 1   ? network.chamber_slots(i)->head
                                : kind == 2 ? network.pipes(i).discharge
                                            : network.valves(i).discharge;
      daily_mean_and_deviation(x, statistics.mean(column + i), statistics.deviation(column + i));
    }
    column += n;
  }
}

void store_daily_statistics(const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags,
                            const DAILY_STATISTICS& statistics, SIMULATION_BOOKKEEPING& b,
                            int32_t s, Array2<double>& mean, Array2<double>& deviation,
                            int32_t in_memory, int32_t text_or_binary) {
  int32_t column = 0, table = 0;
  const auto unit_of = [&](int32_t i) -> std::FILE* {
    if (table > b.units.size() || i > b.units(table).size()) {
      stop("record_daily_statistics: the bookkeeping has no file for element " +
           integer_to_text(i) + " of its table " + integer_to_text(table));
    }
    return unit_file(b.units(table)(i));
  };
  for (int32_t kind = 1; kind <= 4; ++kind) {
    if (flags[static_cast<size_t>(kind - 1)] != 1) continue;
    ++table;
    const int32_t n = kind_count(network, kind);
    for (int32_t i = 1; i <= n; ++i) {
      if (kind == 4) {
        if (in_memory != 0) continue;
        const CHAMBER& ch = *network.chamber_slots(i);
        const double v = ch.volume_start.size() >= 1 ? ch.volume_start(1) : 0.0;
        std::FILE* f = unit_of(i);
        if (text_or_binary == 1) {
          std::fwrite(&v, sizeof v, 1, f);
        } else {
          std::fprintf(f, " %.17g\n", v);
        }
        continue;
      }
      const double m = statistics.mean(column + i), d = statistics.deviation(column + i);
      if (in_memory != 0) {
        mean(s, column + i) = m;
        deviation(s, column + i) = d;
        continue;
      }
      std::FILE* f = unit_of(i);
      if (text_or_binary == 1) {
        const double values[2] = {m, d};
        std::fwrite(&s, sizeof s, 1, f);
        std::fwrite(values, sizeof(double), 2, f);
      } else {
        std::fprintf(f, " %.17g %.17g\n", m, d);
      }
    }
    column += n;
  }
  if (in_memory == 0 && table + 1 <= b.units.size() && b.units(table + 1).size() >= 1) {
    std::FILE* f = unit_file(b.units(table + 1)(1));
    if (f != nullptr) {
      std::rewind(f);
      std::fprintf(f, " %d\n", s);
      std::fflush(f);
    }
  }
}

void record_daily_statistics(const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags,
                             SIMULATION_BOOKKEEPING& b, int32_t s, Array2<double>& mean,
                             Array2<double>& deviation, int32_t in_memory,
                             int32_t text_or_binary) {
  DAILY_STATISTICS statistics;
  compute_daily_statistics(network, flags, statistics);
  store_daily_statistics(network, flags, statistics, b, s, mean, deviation, in_memory,
                         text_or_binary);
}

}  // namespace nolt
