#include "network/input/patterns.hpp"

#include <algorithm>
#include <utility>

#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"
#include "core/console/stop.hpp"
#include "network/input/line_splitter.hpp"
#include "network/input/table_checks.hpp"

namespace nolt {
namespace {

constexpr double seconds_per_day = 86400.0;

// The extension from the last '.' of the name, compared exactly.
bool is_pattern_file(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view e = std::string_view(name).substr(dot);
  return e == ".prrn" || e == ".vimp";
}

bool is_prrn(const std::string& name) {
  return name.size() >= 5 && name.compare(name.size() - 5, 5, ".prrn") == 0;
}

std::string stem_of(std::string_view name) {
  return std::string(trim_trailing_blanks(remove_file_extension(get_file_name_of_path(name))));
}

}  // namespace

void allocate_pattern_lists(NETWORK_BERNOULLI& network, int32_t exchange_count,
                            int32_t secondary_count) {
  const int32_t e = std::max(0, exchange_count), s = std::max(0, secondary_count);
  network.exchange_patterns.allocate(e);
  network.exchange_patterns.fill(nullptr);
  network.saved_patterns.allocate(e);
  network.saved_patterns.fill(nullptr);
  network.secondary_patterns.allocate(s);
  network.secondary_patterns.fill(nullptr);
  network.secondary_pattern_count = s;
  network.exchange_variables.allocate(e);
  network.exchange_variables.fill(-1);
}

void move_file_to_position(std::vector<std::string>& files, std::string_view name,
                           int32_t position) {
  if (files.empty()) {
    write_list() << "Demande invalide pour changer ordre fichiers";
    return;
  }
  const std::string_view wanted = trim_trailing_blanks(name);
  int32_t match = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (stem_of(files[i]) == wanted) match = static_cast<int32_t>(i) + 1;
  }
  if (match <= 1 || position < 1 || position > static_cast<int32_t>(files.size())) return;
  std::swap(files[static_cast<size_t>(match - 1)], files[static_cast<size_t>(position - 1)]);
}

int32_t read_pattern_link_file(NETWORK_BERNOULLI& network, std::string_view link_file,
                               int32_t first_index) {
  std::vector<std::pair<int32_t, std::string>> order;
  {
    NETWORK_TEXT_FILE in(link_file);
    std::string line;
    DYNAMIC_LIST_OF_CHARACTER words;
    while (in.read_line(line)) {
      clear_words(words);
      parse_line_into_words(line, ',', words);
      if (words.count < 2) break;
      // An order number that is no integer stops, naming the file, the line and the word.
      const int32_t number = in.value_integer(word_of(words, 1));
      auto it = std::find_if(order.begin(), order.end(),
                             [&](const auto& e) { return e.first == number; });
      if (it != order.end()) {
        it->second = word_of(words, 2);
        write_list() << "Plusieurs fichiers/lignes sont associés au même indice de pattern. "
                        "Valeur écrasée";
      } else if (words.count == 2) {
        order.emplace_back(number, word_of(words, 2));
      }
      if (words.count > 2) break;
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  DYNAMIC_LIST_OF_TABULAR& tables = network.pattern_tables;
  std::vector<int32_t> positions;
  for (const auto& [number, file] : order) {
    int32_t found = 0;
    // Among every table of the group: a repeated number leaves fewer numbers than tables.
    for (int32_t t = first_index; t <= tables.count && found == 0; ++t) {
      if (trim_trailing_blanks(tables.members(t).name) == trim_trailing_blanks(file)) found = t;
    }
    if (found == 0) {
      write_list() << "WARNING: the pattern link file " << std::string(link_file)
                   << " names no pattern file " << std::string(trim_trailing_blanks(file));
      continue;
    }
    positions.push_back(found);
  }
  if (positions.empty()) return 0;
  TABULAR_VALUES& first = tables.members(positions[0]);
  for (size_t k = 1; k < positions.size(); ++k) {
    TABULAR_VALUES& day = tables.members(positions[k]);
    const double shift = static_cast<double>(k) * seconds_per_day;
    for (int32_t r = 1; r <= day.row_count; ++r) {
      if (day.values(r, 1) < shift) day.values(r, 1) += shift;
    }
    first.add_tabular_values(day);
  }
  return positions[0];
}

void read_exchange_settings_file(NETWORK_BERNOULLI& network, std::string_view folder,
                                 std::string_view kind) {
  const std::string path = clean_text(folder, true) + std::string(kind) + ".I";
  if (!file_exists(path)) return;
  NETWORK_TEXT_FILE in(path);
  std::string line;
  DYNAMIC_LIST_OF_CHARACTER words;
  const bool variables = kind == "Exchange_var";
  while (in.read_line(line)) {
    clear_words(words);
    parse_line_into_words(line, ',', words);
    if (words.count < 2) {
      write_list() << "The structure of the following file is not good :";
      write_list() << path;
      continue;
    }
    const std::string label = word_of(words, 1);
    const int32_t value = in.value_integer(word_of(words, 2));
    for (int32_t w = 1; w <= network.exchange_patterns.size(); ++w) {
      TABULAR_VALUES* t = network.exchange_patterns(w);
      if (t == nullptr || trim_blanks(t->name) != trim_blanks(label)) continue;
      // The interpolation mode is the table's own: the time loop evaluates each exchange
      // table by it.
      if (variables) {
        network.exchange_variables(w) = value;
      } else {
        t->interpolation_mode = value;
      }
    }
  }
}

void read_patterns(NETWORK_BERNOULLI& network, std::array<int32_t, 2> considered_columns,
                   std::optional<std::string_view> folder_in) {
  std::string folder = folder_in ? std::string(*folder_in)
                                 : concatenate_texts(network.directory, "Patterns");
  if (!folder_exists(trim_trailing_blanks(folder))) return;
  std::vector<std::string> subs;
  list_sub_folders(trim_trailing_blanks(folder), subs);
  folder = clean_text(folder, true);
  DYNAMIC_LIST_OF_TABULAR& tables = network.pattern_tables;
  tables.init_list_of_tabular(1);
  // The lists point into the tables just emptied: an entry this call does not fill again
  // must not keep its pointer to a table that is gone.
  for (Array1<TABULAR_VALUES*>* list :
       {&network.exchange_patterns, &network.secondary_patterns, &network.saved_patterns}) {
    list->fill(nullptr);
  }
  const bool two_columns = considered_columns[0] > 0 && considered_columns[1] > 0;
  std::vector<int32_t> kinds(subs.size(), 0), chained(subs.size(), 0);
  int32_t p = 0, q = 0;
  DYNAMIC_LIST_OF_CHARACTER words;
  for (size_t i = 0; i < subs.size(); ++i) {
    const std::string sub = clean_text(folder + subs[i], true);
    std::vector<std::string> files;
    list_folder_files(sub, files);
    move_file_to_position(files, "Prtn_Link", 1);
    const int32_t first_index = tables.count + 1;
    bool no_prrn = true;
    for (const std::string& f : files) {
      if (!is_pattern_file(f)) continue;
      TABULAR_VALUES t;
      if (two_columns) {
        t.set_tabular_file(sub + f, 3, 2);
        for (int32_t r = 1; r <= t.row_count && t.values.size(2) >= 3; ++r) t.values(r, 3) = r;
      } else {
        t.set_tabular_file(sub + f);
      }
      check_network_table(t, sub + f, "time", false);
      tables.add_to_list_of_tabular(t);
      TABULAR_VALUES& added = tables.members(tables.count);
      added.name = f;
      if (no_prrn && is_prrn(f)) {
        added.tag = ++p;
        no_prrn = false;
      }
    }
    if (no_prrn) {
      kinds[i] = 1;
      if (tables.count >= first_index) tables.members(tables.count).tag = --q;
    }
    if (files.empty() || tables.count < first_index) {
      write_list() << "WARNING: the pattern folder " << sub << " holds no pattern file";
      kinds[i] = 2;  // filed nowhere
      continue;
    }
    // Without its link file a group is its first table, unchained.
    if (stem_of(files.front()) == "Prtn_Link") {
      chained[i] = read_pattern_link_file(network, sub + files.front(), first_index);
    }
    if (chained[i] == 0) chained[i] = first_index;
    TABULAR_VALUES& c = tables.members(chained[i]);
    std::string name = subs[i];
    clear_words(words);
    parse_line_into_words(name, ',', words);
    // The code after the label is an integer, else the folder's name stops the import.
    const auto code_of = [&](int32_t w) {
      bool ok = true;
      const int32_t code = word_to_integer(trim_blanks(word_of(words, w)), &ok);
      if (!ok) {
        stop("The pattern folder " + sub + " names the code \"" +
             std::string(trim_blanks(word_of(words, w))) + "\" after its label, not an integer");
      }
      return code;
    };
    if (words.count == 2) {
      c.name = word_of(words, 1);
      c.user_code = code_of(2);
    } else if (words.count == 3 && word_of(words, 1) == "Saved" && !no_prrn) {
      c.name = word_of(words, 2);
      c.user_code = code_of(3);
      kinds[i] = -1;
    } else {
      write_list() << "Problème structure nom échange";
      if (words.count >= 1) c.name = word_of(words, 1);
    }
    const int32_t rows = c.row_count, used = network.used_step_count;
    // A network set up for its optimisation problem solves every used step at once: its
    // tables must reach the last step. A table of one column has no value to hold.
    const bool optimised =
        network.optimisation_problem != nullptr || network.solved_by_optimisation;
    if (optimised && rows >= 1 && rows < used && c.column_count >= 2) {
      const double t = c.values(rows, 1), v = c.values(rows, 2);
      c.resize_tabular_rows(used);
      for (int32_t k = 1; k <= used - rows; ++k) {
        c.values(rows + k, 1) = t + k * network.time_step;
        c.values(rows + k, 2) = v;
      }
    }
  }
  int32_t e = 0, s = 0, d = 0;
  const auto file = [&](Array1<TABULAR_VALUES*>& list, int32_t& n, TABULAR_VALUES* t) {
    if (++n > list.size()) {
      write_list() << "WARNING: more pattern folders than the network's patterns : "
                   << std::string(trim_trailing_blanks(t->name));
      return;
    }
    list(n) = t;
  };
  for (size_t i = 0; i < subs.size(); ++i) {
    const int32_t ordinal = static_cast<int32_t>(i) + 1;
    if (kinds[i] == 0) file(network.exchange_patterns, e, &tables.members(chained[i]));
    if (kinds[i] == -1) file(network.saved_patterns, d, &tables.members(chained[i]));
    if (kinds[i] == 1 && ordinal <= tables.count) {
      file(network.secondary_patterns, s, &tables.members(ordinal));
    }
  }
  network.exchange_variables.fill(-1);
  read_exchange_settings_file(network, folder, "Exchange_var");
  read_exchange_settings_file(network, folder, "Interpol_exchange");
}

}  // namespace nolt
