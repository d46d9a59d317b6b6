// Storage, growth, lookups, copying, sorting, the file reader and writer and the unused report
// of parameter sets. The typed adds, sets and gets are in typed_parameters.cpp.

#include "core/params/generic_parameters.hpp"

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/lexical_sort.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// Longest parameter line and header line the reader takes.
constexpr size_t parameter_line_length = 530;
constexpr size_t header_line_length = 255;

// A text as a field holds it: cut at 255 characters, trailing blanks carry no meaning.
std::string stored_text(std::string_view s) {
  return std::string(trim_trailing_blanks(s.substr(0, fixed_text_length)));
}

// A part of a parameter line: left-adjusted, cut at 255, trailing blanks removed.
std::string line_part(std::string_view s) { return stored_text(trim_leading_blanks(s)); }

// Splits a whole file into its lines (the last one may lack its line feed); carriage returns
// at the ends of lines are dropped.
std::vector<std::string_view> split_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    lines.push_back(drop_carriage_return(content.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// Position among records 1..n of the last one whose field (a name or a value) matches the text
// as names do, or 0.
template <class T>
int32_t last_match(const Array1<T>& records, int32_t n, std::string T::*field,
                   std::string_view text) {
  int32_t found = 0;
  for (int32_t k = 1; k <= n; ++k) {
    if (parameter_names_match(records(k).*field, text)) found = k;
  }
  return found;
}

// Empties a list of records, growing by the given increment (10 when none is given); storage
// that is already allocated is kept for re-use.
template <class T>
void init_storage(Array1<T>& storage, int32_t& count, int32_t& capacity, int32_t& increment,
                  std::optional<int32_t> given_increment) {
  increment = given_increment.value_or(10);
  count = 0;
  capacity = 0;
  if (!storage.is_allocated()) storage.allocate(1);
}

// Grows storage of records to hold `count` in use, per the shared growth rule, except that the
// capacity is never left below `count` (a set read from a file may count more than it holds).
template <class T>
void grow_storage(Array1<T>& storage, int32_t& count, int32_t& capacity, int32_t increment,
                  int32_t n) {
  if (!grow_counts(count, capacity, increment, n)) return;
  capacity = std::max(capacity, count);
  replace_storage(storage, capacity, static_cast<int64_t>(count) - n);
}

// Reorders records so that position k receives the record that sat at index(k); swaps whole
// records, keeping the inverse permutation up to date.
template <class T>
void apply_permutation(Array1<T>& records, std::vector<int32_t>& index) {
  const int32_t n = static_cast<int32_t>(index.size());
  std::vector<int32_t> where(index.size() + 1);
  for (int32_t k = 1; k <= n; ++k) where[static_cast<size_t>(index[k - 1])] = k;
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t x = index[j - 1];
    if (x == j) continue;
    std::swap(records(j), records(x));
    const int32_t v = where[static_cast<size_t>(j)];
    index[v - 1] = x;
    index[j - 1] = j;
    where[static_cast<size_t>(x)] = v;
    where[static_cast<size_t>(j)] = j;
  }
}

// Sorts records 1..n by their keys, case ignored.
template <class T>
void sort_records(Array1<T>& records, std::vector<std::string> keys) {
  std::vector<int32_t> index(keys.size());
  LexicalSort::sort(keys, index, true);
  apply_permutation(records, index);
}

// Reads a group's header line and the lines of its block from a line source.
template <class NextLine>
void read_group_lines(DYNAMIC_LIST_OF_PARAM& group, NextLine&& next_line) {
  std::string_view line;
  if (!next_line(line)) return;
  line = line.substr(0, header_line_length);
  const size_t colon = line.find(':');
  group.name = colon == std::string_view::npos ? std::string() : clean_text(line.substr(0, colon));
  for (int32_t k = 0; k < group.increment; ++k) {
    if (!next_line(line)) return;
    line = line.substr(0, parameter_line_length);
    if (!line.empty() && line[0] == '%') continue;
    const int32_t tabs = count_occurrences(line, "\t");
    if (tabs == 0) {
      group.add_parameter(line_part(line), std::string_view(), std::string_view());
      continue;
    }
    // Three tabs or more: name before the first, value up to the last, comment after it.
    const size_t first = line.find('\t');
    const size_t last = line.rfind('\t');
    const std::string name = line_part(line.substr(0, first));
    if (tabs == 1) {
      group.add_parameter(line_part(line.substr(first + 1)), name, std::string_view());
    } else {
      group.add_parameter(line_part(line.substr(first + 1, last - first - 1)), name,
                          line_part(line.substr(last + 1)));
    }
  }
}

}  // namespace

// ---- name matching -------------------------------------------------------------------------

bool parameter_names_match(std::string_view a, std::string_view b) {
  a = trim_trailing_blanks(a);
  b = trim_trailing_blanks(b);
  if (a.size() != b.size()) return false;
  // Upper-cases only the letters a to z, as to_upper_character does; inlined because every
  // lookup compares every name of its list. Compared from the end: names of one group often
  // share their beginning.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (size_t k = a.size(); k-- > 0;) {
    if (a[k] != b[k] && upper(a[k]) != upper(b[k])) return false;
  }
  return true;
}

bool is_group_header_line(std::string_view line) {
  line = line.substr(0, header_line_length);
  if (line.empty() || line[0] == '%') return false;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  // A parameter line (name, tab, value, tab, comment) may hold colons in its comment, the
  // help text of the parameter: only a colon before its last tab opens a group.
  const size_t first_tab = line.find('\t');
  const size_t last_tab = line.rfind('\t');
  if (first_tab != last_tab && colon > last_tab) return false;
  // A drive path (a letter, a colon and a separator) is not a header.
  const char next = colon + 1 < line.size() ? line[colon + 1] : ' ';
  return next != '\\' && next != '/';
}

// ---- one group -----------------------------------------------------------------------------

int32_t DYNAMIC_LIST_OF_PARAM::in_use() const {
  return static_cast<int32_t>(std::clamp<int64_t>(count, 0, params.size()));
}

void DYNAMIC_LIST_OF_PARAM::init_parameter_list(std::optional<int32_t> increment_) {
  init_storage(params, count, capacity, increment, increment_);
}

void DYNAMIC_LIST_OF_PARAM::increase_parameter_list(int32_t n) {
  grow_storage(params, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_PARAM::add_parameter(std::string_view value, OptionalText name_,
                                          OptionalText comment_, bool force_new,
                                          std::optional<char> type_letter_,
                                          std::optional<int16_t> width_,
                                          OptionalText choice_list_) {
  const int32_t p = find_parameter_by_name(name_.value_or(std::string_view()));
  if (p == 0 || force_new) {
    increase_parameter_list(1);
    ONE_PARAM& param = params(count);
    param.value = stored_text(value);
    param.used = false;
    param.name = stored_text(name_.value_or(std::string_view()));
    param.comment = stored_text(comment_.value_or(std::string_view()));
    if (type_letter_) param.type_letter = *type_letter_;
    if (width_) param.width = *width_;
    if (choice_list_) param.choice_list = clean_text(*choice_list_);
    return;
  }
  ONE_PARAM& param = params(p);
  param.value = stored_text(value);
  if (type_letter_) param.type_letter = *type_letter_;
  if (width_) param.width = *width_;
  if (comment_) param.comment = stored_text(*comment_);
  if (choice_list_) param.choice_list = clean_text(*choice_list_);
}

void DYNAMIC_LIST_OF_PARAM::read_parameter_group(std::istream& file) {
  std::string buffer;
  read_group_lines(*this, [&](std::string_view& line) {
    if (!std::getline(file, buffer)) return false;
    line = drop_carriage_return(buffer);
    return true;
  });
}

int32_t DYNAMIC_LIST_OF_PARAM::find_parameter_by_name(std::string_view name_) {
  return last_match(params, in_use(), &ONE_PARAM::name, name_);
}

int32_t DYNAMIC_LIST_OF_PARAM::get_parameter_position(std::string_view text) {
  // Values compare as names do: case of a to z and trailing blanks ignored, last match.
  return last_match<ONE_PARAM>(params, in_use(), &ONE_PARAM::value, text);
}

void DYNAMIC_LIST_OF_PARAM::sort_parameters_by_name(int32_t key) {
  if (key != 1 && key != 2) return;
  const int32_t n = in_use();
  std::vector<std::string> keys(static_cast<size_t>(n));
  for (int32_t k = 1; k <= n; ++k) keys[k - 1] = key == 1 ? params(k).value : params(k).name;
  sort_records(params, std::move(keys));
}

void DYNAMIC_LIST_OF_PARAM::release() {
  params.deallocate();
  count = 0;
  capacity = 0;
}

// ---- a parameter set -----------------------------------------------------------------------

int32_t DYNAMIC_LIST_OF_GROUP::in_use() const {
  return static_cast<int32_t>(std::clamp<int64_t>(count, 0, groups.size()));
}

DYNAMIC_LIST_OF_PARAM* DYNAMIC_LIST_OF_GROUP::group_at(int32_t position) {
  if (position < 1 || position > in_use()) return nullptr;
  return &groups(position);
}

int32_t DYNAMIC_LIST_OF_GROUP::add_position(OptionalText group_name) {
  int32_t position = current_group != 0 ? current_group : count;
  if (group_name) position = find_group(*group_name);
  return position;
}

void DYNAMIC_LIST_OF_GROUP::init_parameter_groups(std::optional<int32_t> increment_) {
  init_storage(groups, count, capacity, increment, increment_);
}

void DYNAMIC_LIST_OF_GROUP::increase_parameter_groups(int32_t n) {
  grow_storage(groups, count, capacity, increment, n);
}

int32_t DYNAMIC_LIST_OF_GROUP::add_group(std::string_view name, std::optional<int32_t> increment_) {
  current_group = find_group(name);
  if (current_group != 0) return current_group;
  increase_parameter_groups(1);
  DYNAMIC_LIST_OF_PARAM& group = groups(count);
  group.init_parameter_list(increment_.value_or(10));
  group.name = stored_text(name);
  current_group = count;
  return count;
}

void DYNAMIC_LIST_OF_GROUP::copy_parameter_groups(const DYNAMIC_LIST_OF_PARAM& group) {
  if (find_group(group.name) != 0) return;
  increase_parameter_groups(1);
  groups(count) = group;
}

int32_t DYNAMIC_LIST_OF_GROUP::find_group(std::string_view name) {
  return last_match(groups, in_use(), &DYNAMIC_LIST_OF_PARAM::name, name);
}

int32_t DYNAMIC_LIST_OF_GROUP::find_parameter(std::string_view parameter_name,
                                              std::string_view group_name) {
  const int32_t g = find_group(group_name);
  return g == 0 ? 0 : groups(g).find_parameter_by_name(parameter_name);
}

bool DYNAMIC_LIST_OF_GROUP::holds_parameter_without_value(std::string_view parameter_name,
                                                          std::string_view group_name) {
  return find_parameter(parameter_name, group_name) > 0 &&
         clean_text(get_text_value(parameter_name, group_name)).empty();
}

void DYNAMIC_LIST_OF_GROUP::require_number_given(std::string_view parameter_name,
                                                 std::string_view group_name) {
  if (!holds_parameter_without_value(parameter_name, group_name)) return;
  stop(parameter_location_text(parameter_name, group_name) +
       " is empty: give a number, or leave the key out");
}

std::string DYNAMIC_LIST_OF_GROUP::parameter_location_text(std::string_view parameter_name,
                                                           std::string_view group_name) {
  std::string text = "The value of \"" + std::string(parameter_name) + "\" in the group \"" +
                     std::string(group_name) + "\"";
  const DYNAMIC_LIST_OF_PARAM* source = get_group_pointer(group_name);
  if (source != nullptr && !source->source_file.empty()) text += " of " + source->source_file;
  return text;
}

int32_t DYNAMIC_LIST_OF_GROUP::find_parameter_in_group_index(int32_t group_position,
                                                             std::string_view parameter_name) {
  DYNAMIC_LIST_OF_PARAM* group = group_at(group_position);
  return group == nullptr ? 0 : group->find_parameter_by_name(parameter_name);
}

DYNAMIC_LIST_OF_PARAM* DYNAMIC_LIST_OF_GROUP::get_group_pointer(std::string_view name) {
  return group_at(find_group(name));
}

void DYNAMIC_LIST_OF_GROUP::read_parameters_from_file(std::string_view file_name) {
  const std::string path = clean_text(file_name);
  std::string content;
  {
    std::ifstream in;
    if (open_file(in, path, std::ios::in | std::ios::binary)) {
      // Read through the stream, which turns a read error (a folder given as the file) into
      // its error state where a buffer iterator would throw: the file then reads as what
      // was read of it.
      char buffer[65536];
      while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<size_t>(in.gcount()));
      }
    }
  }
  // A byte-order mark that an editor put before the first line is no part of its text: the
  // first group's name would begin with it, and no lookup would find the group.
  std::string_view text = content;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // First reading: lines and group header lines. A file that cannot be opened reads as a file
  // without lines.
  const std::vector<std::string_view> lines = split_lines(text);
  std::vector<size_t> headers;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (is_group_header_line(lines[k])) headers.push_back(k);
  }
  if (headers.empty()) {
    count = static_cast<int32_t>(lines.size());
    return;
  }
  init_parameter_groups(static_cast<int32_t>(headers.size()));
  // Second reading: one group per header, sized by the lines of its block, so that every group
  // and the set are allocated once while they are filled.
  for (size_t h = 0; h < headers.size(); ++h) {
    const size_t next = h + 1 < headers.size() ? headers[h + 1] : lines.size();
    add_group(integer_to_text(count + 1), static_cast<int32_t>(next - headers[h] - 1));
  }
  // Third reading, from the first header line on.
  size_t cursor = headers.front();
  const auto next_line = [&](std::string_view& line) {
    if (cursor >= lines.size()) return false;
    line = lines[cursor++];
    return true;
  };
  const int32_t n = in_use();
  for (int32_t g = 1; g <= n; ++g) {
    read_group_lines(groups(g), next_line);
    groups(g).source_file = path;
  }
}

void DYNAMIC_LIST_OF_GROUP::write_parameters_to_file(std::string_view file_name) {
  std::string out;
  const int32_t n = in_use();
  for (int32_t g = 1; g <= n; ++g) {
    const DYNAMIC_LIST_OF_PARAM& group = groups(g);
    out += ' ';
    out += clean_text(group.name);
    out += " :\n";
    const int32_t np = group.in_use();
    for (int32_t k = 1; k <= np; ++k) {
      const ONE_PARAM& p = group.params(k);
      out += clean_text(p.name);
      out += '\t';
      out += clean_text(p.value);
      out += '\t';
      out += clean_text(p.comment);
      out += '\n';
      if (p.choice_list) {
        out += "%json";
        out += clean_text(*p.choice_list);
        out += '\n';
      }
    }
  }
  const std::string name(trim_trailing_blanks(file_name));
  if (!write_whole_file(name, out)) stop("Error opening file: " + name);
}

bool DYNAMIC_LIST_OF_GROUP::has_2d_simulation_groups() {
  if (!groups.is_allocated()) return false;
  for (const std::string_view name : simulation_2d_group_names) {
    if (find_group(name) != 0) return true;
  }
  return false;
}

bool DYNAMIC_LIST_OF_GROUP::all_parameters_used() {
  const int32_t n = in_use();
  for (int32_t g = 1; g <= n; ++g) {
    const DYNAMIC_LIST_OF_PARAM& group = groups(g);
    const int32_t np = group.in_use();
    for (int32_t k = 1; k <= np; ++k) {
      if (!group.params(k).used) return false;
    }
  }
  return true;
}

void DYNAMIC_LIST_OF_GROUP::print_unused_parameters() {
  write_list() << "Unused parameters (group name, parameter, value) : ";
  const int32_t n = in_use();
  for (int32_t g = 1; g <= n; ++g) {
    const DYNAMIC_LIST_OF_PARAM& group = groups(g);
    const int32_t np = group.in_use();
    for (int32_t k = 1; k <= np; ++k) {
      const ONE_PARAM& p = group.params(k);
      if (p.used) continue;
      write_list() << "\t- " << trim_trailing_blanks(group.name) << "\t"
                   << trim_trailing_blanks(p.name) << "\t" << trim_trailing_blanks(p.value);
    }
  }
}

void DYNAMIC_LIST_OF_GROUP::sort_groups_by_name() {
  const int32_t n = in_use();
  std::vector<std::string> keys(static_cast<size_t>(n));
  for (int32_t k = 1; k <= n; ++k) keys[k - 1] = groups(k).name;
  sort_records(groups, std::move(keys));
}

void DYNAMIC_LIST_OF_GROUP::release() {
  groups.deallocate();
  count = 0;
  capacity = 0;
  current_group = 0;
}

}  // namespace nolt
