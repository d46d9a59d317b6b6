#include "network/input/element_files.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"
#include "core/console/stop.hpp"
#include "network/input/line_splitter.hpp"
#include "network/input/table_checks.hpp"

namespace nolt {

namespace {

// Prints the two lines that name a file whose structure is not as expected.
void report_bad_structure(const NETWORK_TEXT_FILE& file) {
  write_list() << "The structure of the following file is not good :";
  write_list() << std::string(trim_blanks(file.path()));
}

// Reads and drops n lines; false (with the WARNING) when the file ends first.
bool skip_lines(NETWORK_TEXT_FILE& file, int64_t n, int64_t promised) {
  std::string line;
  for (int64_t k = 1; k <= n; ++k) {
    if (!file.read_line(line)) {
      warn_count_beyond_end(file, promised, promised - n + k - 1);
      return false;
    }
  }
  return true;
}

// Reads up to n value lines (one real each) into `values`; false, with the WARNING, when the
// file ends first. The values are gathered before any series is sized, so that a count the
// file does not hold never sizes one.
bool read_value_lines(NETWORK_TEXT_FILE& file, int32_t n, std::vector<double>& values) {
  values.clear();
  std::string line;
  for (int32_t k = 1; k <= n; ++k) {
    if (!file.read_line(line)) {
      warn_count_beyond_end(file, n, k - 1);
      return false;
    }
    values.push_back(file.value_double(line));
  }
  return true;
}

// A series holding exactly the values read.
void assign_values(Array1<double>& series, const std::vector<double>& values) {
  series.allocate(static_cast<int64_t>(values.size()));
  for (size_t k = 0; k < values.size(); ++k) series(static_cast<int64_t>(k) + 1) = values[k];
}

// The series of element e of `kind` that a first-values block fills; nullptr when the network
// has no such element.
Array1<double>* first_values_target(NETWORK_BERNOULLI& network, int32_t kind, int32_t e,
                                    std::optional<int32_t> selector) {
  switch (kind) {
    case 1:
      return e <= network.pipe_count && e <= network.pipes.size() ? &network.pipes(e).first_values
                                                                   : nullptr;
    case 2:
      return e <= network.pump_count && e <= network.pumps.size()
                 ? &network.pumps(e).pump_first_values
                 : nullptr;
    case 3: {
      if (e > network.valve_count || e > network.valves.size()) return nullptr;
      VALVE& v = network.valves(e);
      if (!selector) return &v.first_values;
      return *selector == 1 ? &v.relative_opening : &v.singular_loss;
    }
    case 4:
      return e <= network.weir_count && e <= network.weirs.size() ? &network.weirs(e).first_values
                                                                  : nullptr;
    default:
      return nullptr;
  }
}

// A series that is to receive n values holds at least the used steps (and n) entries; the
// entries it already holds keep their values.
void make_room(Array1<double>& series, int32_t n, int32_t used) {
  const int64_t want = std::max<int64_t>(n, used);
  if (series.size() >= want) return;
  Array1<double> grown(want);
  for (int64_t k = 1; k <= want; ++k) grown(k) = k <= series.size() ? series(k) : 0.0;
  series = std::move(grown);
}

}  // namespace

VECTOR* network_vector_at(const ZONES& vectors, int32_t zone, int32_t position) {
  if (zone < 1 || zone > vectors.zones.count || position < 1) return nullptr;
  const ZONE& z = vectors.zones.zone(zone);
  if (z.vectors_with_values.count > 0) {
    if (position > z.vectors_with_values.count) return nullptr;
    return z.vectors_with_values.items(position)->vector;
  }
  return position <= z.vectors.count ? z.vectors.items(position) : nullptr;
}

int32_t network_element_number(const ZONES& vectors, int32_t zone, int32_t position) {
  const VECTOR* v = network_vector_at(vectors, zone, position);
  return v != nullptr && v->level >= 1 ? v->level : 0;
}

void read_element_first_values(NETWORK_BERNOULLI& network, const ZONES& vectors,
                               std::string_view file_name, int32_t kind,
                               Array1<DYNAMIC_LIST_OF_DOUBLE>* averages,
                               std::optional<int32_t> selector) {
  if (!file_exists(file_name)) return;
  NETWORK_TEXT_FILE file(file_name);
  if (!file.is_open()) return;
  const int32_t saved = std::max(network.n_saved_steps, 0);
  const int32_t n = std::min(network.used_step_count, saved);
  DYNAMIC_LIST_OF_CHARACTER words;
  std::string line;
  while (file.read_line(line)) {
    clear_words(words);
    parse_line_into_words(line, ',', words);
    const bool header = words.count >= 2;
    if (!header) {
      report_bad_structure(file);
      write_list() << "The next line is read until reaching valid structure";
      // In average mode every header is followed by its block; a block without a valid
      // header has nowhere to go and is dropped.
      if (averages == nullptr) continue;
      if (!skip_lines(file, saved, saved)) return;
      continue;
    }
    const int32_t zone = file.to_integer(word_of(words, 1));
    const int32_t position = file.to_integer(word_of(words, 2));
    if (averages != nullptr) {
      double mean = 0.0;
      for (int32_t k = 1; k <= n; ++k) {
        if (!file.read_line(line)) {
          warn_count_beyond_end(file, saved, k - 1);
          return;
        }
        mean += file.value_double(line) / n;
      }
      if (zone >= 1 && zone <= averages->size() && position >= 1 &&
          position <= (*averages)(zone).count) {
        (*averages)(zone).values(position) = mean;
      }
      if (!skip_lines(file, saved - n, saved)) return;
      continue;
    }
    const int32_t e = zone >= 1 && position >= 1 ? network_element_number(vectors, zone, position)
                                                 : 0;
    Array1<double>* target = e >= 1 ? first_values_target(network, kind, e, selector) : nullptr;
    if (target == nullptr) {
      if (!skip_lines(file, saved, saved)) return;
      continue;
    }
    make_room(*target, n, network.used_step_count);
    for (int32_t k = 1; k <= n; ++k) {
      if (!file.read_line(line)) {
        warn_count_beyond_end(file, saved, k - 1);
        return;
      }
      const double v = file.value_double(line);
      // A relative opening lies between shut (0) and fully open (1); a local-loss
      // coefficient is not negative.
      if (kind == 3 && selector && (*selector == 1 ? v < 0.0 || v > 1.0 : v < 0.0)) {
        stop("The file " + file.path() + " gives the valve " +
             std::string(trim_trailing_blanks(network.valves(e).name)) + " at line " +
             std::to_string(file.line_number()) + " the " +
             (*selector == 1 ? "relative opening " : "local-loss coefficient ") +
             network_value_text(v) + (*selector == 1 ? ", outside 0 to 1" : ", below 0"));
      }
      (*target)(k) = v;
    }
    if (!skip_lines(file, saved - n, saved)) return;
  }
}

void parse_closed_valve_text(VALVE& valve, std::string_view text) {
  const char first = !text.empty() ? text[0] : ' ';
  const char second = text.size() > 1 ? text[1] : ' ';
  valve.closed = first == 'C';
  if (second == 'C') {
    valve.closing = true;
  } else {
    valve.closing = false;
    valve.opening = second == 'O';
  }
  // An empty rest gives the sentinel -99999.0; a rest that is no number stops.
  valve.manoeuvre_value = text_to_double(text.size() > 2 ? text.substr(2) : std::string_view());
}

void read_valve_coefficient_file(NETWORK_BERNOULLI& network, const ZONES& vectors,
                                 std::string_view file_name) {
  if (!file_exists(file_name)) return;
  NETWORK_TEXT_FILE file(file_name);
  DYNAMIC_LIST_OF_CHARACTER words;
  std::string line;
  std::vector<double> values;
  while (file.read_line(line)) {
    clear_words(words);
    parse_line_into_words(line, ',', words);
    if (words.count != 3 || file.to_integer(word_of(words, 1)) != 3) continue;
    const int32_t e = network_element_number(vectors, 3, file.to_integer(word_of(words, 2)));
    if (!file.read_line(line)) {
      warn_count_beyond_end(file, 1, 0);
      return;
    }
    const int32_t n = file.value_integer(line);
    if (e < 1 || e > network.valve_count || e > network.valves.size()) {
      // A block of no valve: its values are passed over.
      if (!skip_lines(file, std::max(n, 0), std::max(n, 0))) return;
      continue;
    }
    // A block cut short by the end of the file keeps the values read.
    const bool complete = read_value_lines(file, n, values);
    assign_values(network.valves(e).needle_coefficients, values);
    if (!complete) return;
  }
}

void read_weir_coefficient_file(NETWORK_BERNOULLI& network, std::string_view file_name) {
  NETWORK_TEXT_FILE file(file_name);
  if (!file.is_open()) {
    write_list() << "Missing file : " << std::string(trim_trailing_blanks(file_name));
    return;
  }
  DYNAMIC_LIST_OF_CHARACTER words;
  std::string line;
  while (file.read_line(line)) {
    clear_words(words);
    parse_line_into_words(line, ',', words);
    if (words.count != 4 || file.to_integer(word_of(words, 1)) != 4) continue;
    const int32_t w = file.to_integer(word_of(words, 2));
    if (w < 1 || w > network.weir_count || w > network.weirs.size()) continue;
    network.weirs(w).weir_k_first = file.value_double(word_of(words, 3));
    network.weirs(w).weir_k_second = file.value_double(word_of(words, 4));
  }
}

void read_pump_coefficient_file(NETWORK_BERNOULLI& network, std::string_view file_name) {
  NETWORK_TEXT_FILE file(file_name);
  DYNAMIC_LIST_OF_CHARACTER words;
  std::string line;
  while (file.read_line(line)) {
    // The name line is compared exactly (case counts) but without its leading and trailing
    // blanks, as every other file of the network names an element: the vector file gives the
    // pumps their names without leading blanks, and earlier exports wrote a name that began
    // with a blank as it stood.
    const std::string name(trim_blanks(line));
    for (int32_t i = 1; i <= network.pump_count && i <= network.pumps.size(); ++i) {
      PUMP_LINEAR& pump = network.pumps(i);
      if (std::string_view(trim_blanks(pump.name)) != name) continue;
      if (!file.read_line(line)) {
        warn_count_beyond_end(file, 1, 0);
        return;
      }
      clear_words(words);
      parse_line_into_words(line, ',', words);
      if (words.count < 1) report_bad_structure(file);
      const int32_t n = words.count >= 1 ? file.value_integer(word_of(words, 1)) : 0;
      std::vector<double> values;
      const bool complete = read_value_lines(file, n, values);
      assign_values(pump.head_coefficients, values);
      pump.head_coefficient_count = static_cast<int32_t>(values.size());
      if (!complete) return;
      break;  // the rest of the pumps would be compared with a value line
    }
  }
}

void read_pump_turbine_coefficient_file(NETWORK_BERNOULLI& network, const ZONES& vectors,
                                        std::string_view file_name) {
  NETWORK_TEXT_FILE file(file_name);
  DYNAMIC_LIST_OF_CHARACTER words;
  std::string line;
  // The words of the next line; false at the end of the file.
  const auto next = [&]() {
    if (!file.read_line(line)) return false;
    clear_words(words);
    parse_line_into_words(line, ',', words);
    return true;
  };
  while (next()) {
    PUMP_LINEAR* pump = nullptr;
    if (words.count < 2) {
      report_bad_structure(file);
    } else {
      const int32_t e = network_element_number(vectors, file.to_integer(word_of(words, 1)),
                                               file.to_integer(word_of(words, 2)));
      if (e >= 1 && e <= network.pump_count && e <= network.pumps.size()) {
        pump = &network.pumps(e);
      }
    }
    // Each steepness pair is stored as its line is read, so that a file ending before the
    // counts keeps the pairs it gave.
    for (int p = 0; p < 2; ++p) {
      if (!next()) {
        warn_count_beyond_end(file, 3, p);
        return;
      }
      if (words.count < 2) {
        report_bad_structure(file);
      } else if (words.count == 2) {
        const double first = file.value_double(word_of(words, 1));
        const double second = file.value_double(word_of(words, 2));
        if (pump != nullptr && p == 0) {
          pump->head_steepness = first;
          pump->aux_steepness = second;
        } else if (pump != nullptr) {
          pump->size_steepness = first;
          pump->aux_size_steepness = second;
        }
      }
    }
    if (!next()) {
      warn_count_beyond_end(file, 3, 2);
      return;
    }
    // Counts missing from a short fourth line are 0: their series read no line.
    int32_t counts[4] = {0, 0, 0, 0};
    if (words.count < 4) report_bad_structure(file);
    for (int32_t k = 1; k <= std::min(words.count, 4); ++k) {
      counts[k - 1] = std::max(file.value_integer(word_of(words, k)), 0);
    }
    if (pump != nullptr) {
      pump->head_coefficient_count = counts[0];
      pump->size_coefficient_count = counts[1];
      pump->aux_coefficient_count = counts[2];
      pump->aux_size_coefficient_count = counts[3];
    }
    // Values come in the order head, aux (third count), size (second), aux size (fourth).
    Array1<double>* series[4] = {nullptr, nullptr, nullptr, nullptr};
    if (pump != nullptr) {
      series[0] = &pump->head_coefficients;
      series[1] = &pump->aux_coefficients;
      series[2] = &pump->size_coefficients;
      series[3] = &pump->aux_size_coefficients;
    }
    // The counts of the three further series follow what they hold.
    int32_t* held[4] = {nullptr, nullptr, nullptr, nullptr};
    if (pump != nullptr) {
      held[1] = &pump->aux_coefficient_count;
      held[2] = &pump->size_coefficient_count;
      held[3] = &pump->aux_size_coefficient_count;
    }
    const int32_t order[4] = {counts[0], counts[2], counts[1], counts[3]};
    std::vector<double> values;
    for (int s = 0; s < 4; ++s) {
      Array1<double>* target = series[s];
      const bool complete = read_value_lines(file, order[s], values);
      if (target != nullptr) {
        if (!target->is_allocated()) {
          assign_values(*target, values);
          if (held[s] != nullptr) *held[s] = static_cast<int32_t>(target->size());
        } else {
          // An allocated series keeps its size: values beyond it are read and dropped.
          for (size_t k = 0; k < values.size() && static_cast<int64_t>(k) < target->size(); ++k) {
            (*target)(static_cast<int64_t>(k) + 1) = values[k];
          }
        }
      }
      // The laws read as many coefficients as the count gives: never more than are held.
      if (s == 0 && pump != nullptr) {
        pump->head_coefficient_count = static_cast<int32_t>(std::min<int64_t>(
            pump->head_coefficient_count, pump->head_coefficients.size()));
      }
      if (!complete) return;
    }
  }
}

namespace {

// A power law H = c3 - c2 q^c1 whose head does not fall as the discharge rises has no
// operating point the check valve of the pump can settle on; one that raises no head at zero
// discharge (its shut-off head c3 not above 0) raises none at any forward discharge, and the
// pump would close against every lift. `source` names the file and the pump.
void check_power_law(const PUMP_LINEAR& pump, const std::string& source) {
  const Array1<double>& c = pump.head_coefficients;
  if (pump.curve_type != 2 || c.size() < 3) return;
  const std::string law = "H = " + network_value_text(c(3)) + " - " + network_value_text(c(2)) +
                          " q^" + network_value_text(c(1));
  if (!(c(1) * c(2) > 0.0)) {
    stop(source + " whose head does not fall as the discharge rises: " + law);
  }
  if (!(std::isfinite(c(3)) && c(3) > 0.0)) {
    stop(source + " whose shut-off head is not above 0: " + law);
  }
}

}  // namespace

void read_pump_files(NETWORK_BERNOULLI& network, const ZONES& vectors, std::string_view folder,
                     const DYNAMIC_LIST_OF_CHARACTER* inserted_pipes) {
  if (network.pump_count < 1) return;
  read_element_first_values(network, vectors, concatenate_texts(folder, "PUMP_FIRST_DIS.pudb"),
                            2);
  for (int32_t i = 1; i <= network.pump_count && i <= network.pumps.size(); ++i) {
    PUMP_LINEAR& pump = network.pumps(i);
    const std::string curve = concatenate_texts(folder, pump.curve_file_name);
    if (trim_trailing_blanks(get_file_extension(curve)) == ".pcrv") {
      pump.curve_points.set_tabular_file(curve);
      // Points of rising discharge (m3/h, none below 0) and finite heads: the power law
      // through three points needs three distinct discharges in order.
      check_network_table(pump.curve_points, curve, "discharge", true);
      if (pump.curve_points.values(1, 1) < 0.0) {
        stop("The table file " + curve + " gives the pump " +
             std::string(trim_trailing_blanks(pump.name)) + " the negative discharge " +
             network_value_text(pump.curve_points.values(1, 1)) + " in row 1");
      }
      pump.fit_pump_characteristic();
      check_power_law(pump, "The table file " + curve + " gives the pump " +
                                std::string(trim_trailing_blanks(pump.name)) + " curve points");
    }
    const std::string pattern = concatenate_texts(folder, pump.pattern_file_name);
    if (trim_trailing_blanks(get_file_extension(pattern)) == ".ptrn") {
      pump.pattern_table.set_tabular_file(pattern);
      check_network_table(pump.pattern_table, pattern, "time", false);
      pump.pattern_on = true;
    }
  }
  const std::string coefficients = concatenate_texts(folder, "Coeff_Pumps.coef");
  if (file_exists(coefficients)) read_pump_coefficient_file(network, coefficients);
  const std::string turbine = concatenate_texts(folder, "Pu_Tu_coeff.tcef");
  if (file_exists(turbine)) read_pump_turbine_coefficient_file(network, vectors, turbine);
  // What the laws read: the power law three coefficients; a curve file whose points fit no
  // power law leaves the polynomial form, which takes its coefficients from the coefficient
  // files. A pump given neither would run on a law its files do not hold.
  for (int32_t i = 1; i <= network.pump_count && i <= network.pumps.size(); ++i) {
    const PUMP_LINEAR& pump = network.pumps(i);
    const std::string name(trim_trailing_blanks(pump.name));
    const std::string curve = concatenate_texts(folder, pump.curve_file_name);
    const bool curve_file = trim_trailing_blanks(get_file_extension(curve)) == ".pcrv";
    if (pump.curve_type == 2 && pump.head_coefficients.size() < 3) {
      stop("The pump " + name + " takes the power law H = c3 - c2 q^c1 (" +
           (curve_file ? "curve file " + curve : "Pump_Type 2") + "), whose three coefficients its files do not give: " +
           std::to_string(pump.head_coefficients.size()) + " given (" + coefficients + ")");
    }
    if (!curve_file) {
      check_power_law(pump, "The file " + coefficients + " gives the pump " + name + " a power law");
    }
    // The cubic law has its four coefficients in no file of the directory, and the turbine
    // law of a negative type takes its head and size series from the pump-turbine
    // coefficient file: without them either law adds no head at any discharge.
    const std::string type_file = concatenate_texts(folder, "Pump_Type.I");
    if (pump.curve_type == 3) {
      stop("The pump " + name + " has the Pump_Type 3, the cubic law, whose coefficients no " +
           "file of the network gives (file " + type_file + ")");
    }
    if (pump.curve_type < 0 &&
        (pump.head_coefficients.size() < 1 || pump.size_coefficients.size() < 1)) {
      stop("The pump " + name + " has the Pump_Type " + std::to_string(pump.curve_type) +
           ", the turbine law, whose head and size coefficients no block of " + turbine +
           " gives: " + std::to_string(pump.head_coefficients.size()) + " and " +
           std::to_string(pump.size_coefficients.size()) + " given (file " + type_file + ")");
    }
    if (curve_file && pump.curve_type != 2 && pump.curve_type >= 0 &&
        (pump.head_coefficient_count < 1 || pump.head_coefficients.size() < 1)) {
      stop("The table file " + curve + " gives the pump " + name + " " +
           std::to_string(pump.curve_points.row_count) +
           " curve points: the power law takes three, and no coefficient file (" + coefficients +
           ", " + turbine + ") gives the coefficients of its polynomial");
    }
  }
  if (inserted_pipes == nullptr) return;
  // A pump inserted into a pipe sits at link position 2 of the pipe's downstream chamber and
  // takes the pipe's first values. The named pipe may lie anywhere in the pipe array (its
  // continuation pipe bears another name): every pipe is looked at.
  for (int32_t j = 1; j <= network.pump_count && j <= network.pumps.size(); ++j) {
    for (int32_t i = 1; i <= network.pipe_count && i <= network.pipes.size(); ++i) {
      PIPE& pipe = network.pipes(i);
      const std::string_view pipe_name = trim_trailing_blanks(pipe.name);
      if (pipe_name != trim_trailing_blanks(network.pumps(j).name)) continue;
      for (int32_t r = 1; r <= inserted_pipes->count; ++r) {
        if (word_of(*inserted_pipes, r) != pipe_name) continue;
        CHAMBER* c = pipe.downstream_chamber;
        if (c == nullptr || c->pumps.size() < 2 || c->pumps(2) == nullptr) continue;
        PUMP_LINEAR& u = *c->pumps(2);
        if (pipe.first_values.is_allocated()) {
          u.pump_first_values = pipe.first_values;
        } else {
          u.pump_first_values.deallocate();
        }
      }
    }
  }
}

}  // namespace nolt
