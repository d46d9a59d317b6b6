#include "network/input/demand_patterns.hpp"

#include <algorithm>
#include <memory>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/input/line_splitter.hpp"

namespace nolt {
namespace {

constexpr int32_t hours = 24;

std::string numbered(std::string_view key, int32_t n, std::string_view suffix = "") {
  return std::string(key) + integer_to_text(n) + std::string(suffix);
}

// A field of 12 columns: without a decimal point its digits carry 7 decimals, an exponent
// included ("15E2" is 0.0000015 x 10^2). A field that is no finite number stops naming the
// file and the line.
double fixed_field(const NETWORK_TEXT_FILE& in, const std::string& line, size_t start) {
  if (start >= line.size()) return 0.0;
  const std::string field(trim_blanks(std::string_view(line).substr(start, 12)));
  if (field.empty()) return 0.0;
  if (field.find('.') != std::string::npos) return in.value_double(field);
  return in.value_double(field) * 1e-7;
}

// The first value of a line read in free format: it ends at a blank or a comma.
std::string first_free_format_word(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const size_t end = line.find_first_of(" \t,", start);
  return std::string(line.substr(start, end == std::string_view::npos ? end : end - start));
}

// The next line that is not blank (a free-format read skips them); stops at the end.
std::string next_filled_line(NETWORK_TEXT_FILE& in) {
  std::string line;
  while (in.read_line(line)) {
    if (!trim_blanks(line).empty()) return line;
  }
  stop("End of file while reading the pattern file " + in.path());
}

std::string next_line(NETWORK_TEXT_FILE& in) {
  std::string line;
  if (!in.read_line(line)) stop("End of file while reading the pattern file " + in.path());
  return line;
}

void open_or_stop(const NETWORK_TEXT_FILE& in) {
  if (!in.is_open()) stop("Cannot open the pattern file " + in.path());
}

}  // namespace

void read_pattern_table(std::string_view first_file, std::string_view second_file,
                        Array2<double>& hourly_main, Array3<double>& hourly_demand,
                        int32_t mode_in) {
  const int32_t mode = mode_in < 1 ? 1 : 2;
  hourly_main.allocate(hours, 3);
  hourly_main.fill(0.0);
  hourly_demand.allocate(hours, 4, 3);
  hourly_demand.fill(0.0);
  DYNAMIC_LIST_OF_CHARACTER words;
  {
    NETWORK_TEXT_FILE in(trim_trailing_blanks(first_file));
    open_or_stop(in);
    for (int32_t b = 1; b <= (mode == 2 ? 4 : 3); ++b) {
      next_filled_line(in);  // the block's title
      for (int32_t h = 1; h <= hours; ++h) {
        if (mode == 2) {
          const std::string line = next_line(in);
          for (int32_t k = 1; k <= 3; ++k) {
            hourly_demand(h, b, k) = std::max(0.0, fixed_field(in, line, 12 * (k - 1)) / 3600.0);
          }
          if (b <= 3) hourly_main(h, b) = fixed_field(in, line, 36) / 3600.0;
        } else {
          hourly_main(h, b) = in.value_double(first_free_format_word(next_filled_line(in)));
        }
      }
    }
  }
  if (mode == 2) return;
  NETWORK_TEXT_FILE in(trim_trailing_blanks(second_file));
  open_or_stop(in);
  for (int32_t b = 1; b <= 4; ++b) {
    next_line(in);
    for (int32_t h = 1; h <= hours; ++h) {
      std::string line = next_line(in);
      clear_words(words);
      parse_line_into_words(line, ',', words);
      for (int32_t k = 1; k <= 3; ++k) {
        const double v = k <= words.count ? in.value_double(word_of(words, k)) : 0.0;
        hourly_demand(h, b, k) = std::max(0.0, v);
      }
    }
  }
}

void read_demand_pattern_settings(DYNAMIC_LIST_OF_GROUP& p, std::string_view group,
                                  Array2<double>& hourly_main, Array3<double>& hourly_demand,
                                  Array1<std::string>& pattern_ids,
                                  Array2<std::string>& special_links, Array1<int32_t>& signs,
                                  Array2<int32_t>& declared_positions,
                                  Array1<int32_t>& main_blocks, std::string& leakage_text) {
  int32_t s = 0;
  p.get_integer_parameter("Nb. special nodes", group, s);
  if (s < 1) {
    write_list() << "Pas de dossier relatif au réseau soumis en entrée";
    return;
  }
  std::string demand_file = "X", main_file = "X";
  p.get_text_parameter("Pattern file for water demand", group, demand_file);
  p.get_text_parameter("Pattern file for main BC", group, main_file);
  if (trim_blanks(demand_file) != "X" && trim_blanks(main_file) != "X") {
    read_pattern_table(main_file, demand_file, hourly_main, hourly_demand, 2);
  }
  int32_t u = 0, declared = 0;
  p.get_integer_parameter("Nb used patterns", group, u);
  p.get_integer_parameter("Nb used patterns for special nodes", group, declared);
  u = std::max(u, declared);
  if (declared > 0 && u > 0) {
    signs.allocate(u);
    pattern_ids.allocate(u);
    declared_positions.allocate(declared, 2);
    main_blocks.allocate(u - declared);
    int32_t m_count = declared / s;
    p.get_integer_parameter("Nb main patterns by nodes", group, m_count);
    for (int32_t k = 1; k <= u - declared; ++k) {
      main_blocks(k) = k;
      p.get_integer_parameter(numbered("Demand pattern sign n", k), group, main_blocks(k));
    }
    for (int32_t m = 1; m <= u; ++m) {
      signs(m) = m <= declared ? 1 : -1;
      pattern_ids(m) = "X";
      p.get_integer_parameter(numbered("Pattern sign n", m), group, signs(m));
      p.get_text_parameter(numbered("ID Pattern n", m), group, pattern_ids(m));
    }
    const int32_t per_block = std::max(1, m_count);  // a count of 0 would divide by zero
    for (int32_t m = 1; m <= declared; ++m) {
      declared_positions(m, 1) = (m - 1) % per_block + 1;
      declared_positions(m, 2) = (m - 1) / per_block + 1;
      p.get_integer_parameter(numbered("Position of declared pattern n", m), group,
                              declared_positions(m, 1));
      p.get_integer_parameter(numbered("Position of declared pattern n", m, "A"), group,
                              declared_positions(m, 2));
    }
  }
  int32_t links = 0;
  p.get_integer_parameter("Number special links", group, links);
  special_links.allocate(std::max(0, links), 2);
  special_links.fill("X");
  DYNAMIC_LIST_OF_CHARACTER words;
  for (int32_t k = 1; k <= links; ++k) {
    std::string value;
    p.get_text_parameter(numbered("Special link n", k), group, value);
    clear_words(words);
    parse_line_into_words(value, ',', words);
    if (words.count != 2) continue;
    special_links(k, 1) = word_of(words, 1);
    special_links(k, 2) = word_of(words, 2);
  }
  leakage_text = "XX";
  p.get_text_parameter("Introduction of leakages", group, leakage_text);
}

void build_pattern_tables(NETWORK_BERNOULLI& network, const Array2<double>& hourly_main,
                          const Array3<double>& hourly_demand,
                          const Array1<std::string>& pattern_ids, Array1<std::string>& labels,
                          const Array1<double>& weights, const Array1<int32_t>& signs,
                          const Array2<int32_t>& declared_positions,
                          const Array1<int32_t>& main_blocks,
                          std::optional<std::string_view> marker_in,
                          std::optional<int32_t> total, std::optional<int32_t> flag) {
  double sum = 0.0;
  for (int32_t k = 1; k <= weights.size(); ++k) sum += weights(k);
  const double w = total ? static_cast<double>(*total) : sum;
  const double v = flag && *flag == 1 ? sum : w;
  Array1<TABULAR_VALUES*>& patterns = network.exchange_patterns;
  if (labels.size() < 1) {
    labels.allocate(std::max(0, network.exchange_count));
    labels.fill("X");
    for (int32_t e = 1; e <= labels.size() && e <= patterns.size(); ++e) {
      if (patterns(e) != nullptr) labels(e) = patterns(e)->name;
    }
  }
  const std::string marker(trim_trailing_blanks(marker_in.value_or("XX")));
  const int32_t n = network.used_step_count;
  const int32_t declared = static_cast<int32_t>(declared_positions.size(1));
  for (int32_t i = 1; i <= pattern_ids.size(); ++i) {
    if (i > patterns.size()) {
      write_list() << "WARNING: more pattern identifiers than exchange patterns : "
                   << std::string(trim_trailing_blanks(pattern_ids(i)));
      break;
    }
    if (patterns(i) == nullptr) {
      auto t = std::make_unique<TABULAR_VALUES>();
      t->allocate_tabular_values(n, 3);
      patterns(i) = t.get();
      network.built_patterns.push_back(std::move(t));
      // The exchanges the chambers link and the equations read are the exchange patterns; an
      // exchange that had no table takes the one built for it.
      if (i <= network.exchange_series.size() && network.exchange_series(i) == nullptr) {
        network.exchange_series(i) = patterns(i);
      }
    }
    TABULAR_VALUES& t = *patterns(i);
    if (t.row_count < n || t.column_count < 3) t.allocate_tabular_values(n, 3);
    t.name = pattern_ids(i);
    t.tag = i;
    t.interpolation_mode = 2;
    const bool zero = trim_trailing_blanks(pattern_ids(i)) == marker;
    const int32_t sign = i <= signs.size() ? signs(i) : 0;
    int32_t block = 0, column = 0;
    bool in_range = true;
    if (i <= declared) {
      block = declared_positions(i, 1);
      column = declared_positions(i, 2);
      in_range = block >= 1 && block <= 4 && column >= 1 && column <= 3;
    } else {
      block = i - declared <= main_blocks.size() ? main_blocks(i - declared) : 0;
      in_range = block >= 1 && block <= 3;
    }
    in_range = in_range && hourly_main.size(1) >= hours && hourly_demand.size(1) >= hours;
    if (!zero && !in_range) {
      write_list() << "WARNING: the pattern " << std::string(trim_trailing_blanks(pattern_ids(i)))
                   << " takes its values outside the hourly tables; its values are 0";
    }
    for (int32_t r = 1; r <= n; ++r) {
      const int32_t h = (r - 1) % hours + 1;
      double value = 0.0;
      if (!zero && in_range) {
        value = i <= declared ? sign * hourly_demand(h, block, column) * v / w
                              : sign * hourly_main(h, block) / w;
      }
      t.values(r, 1) = (r - 1) * network.time_step;
      t.values(r, 2) = value;
      t.values(r, 3) = h;
    }
  }
}

}  // namespace nolt
