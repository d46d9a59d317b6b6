// Typed access to parameter sets: every value is stored as a text; the typed adds turn a value
// into its text and end the comment with the kind's suffix, the sets change the value of every
// parameter of a name, the gets read the value back and mark the parameter used.

#include <cstdint>
#include <limits>
#include <string>

#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// The comment of a typed add: the comment exactly as passed followed by the suffix, cut at 255
// characters; a blank comment when none is given, so that an existing one is always replaced.
std::string typed_comment(OptionalText comment, std::string_view suffix) {
  if (!comment) return std::string();
  std::string text(*comment);
  text += suffix;
  if (text.size() > fixed_text_length) text.resize(fixed_text_length);
  return text;
}

// The name of a typed add: blank when none is given.
std::string_view typed_name(OptionalText name) { return name.value_or(std::string_view()); }

std::string logical_text(bool value) { return value ? ".true." : ".false."; }

// The value text without blanks and tabs at its ends.
std::string_view value_field(std::string_view value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  return value;
}

bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A value is one number and nothing else: "35,5" (a decimal comma), "70s" or "O.25" would
// otherwise read as 35, 70 or stop without the key. An empty value keeps its sentinel; an
// integer may carry decimals, which its read drops, and a value that begins with a point reads
// as the integer 0.
bool is_one_number(std::string_view value, bool integer) {
  const std::string_view field = value_field(value);
  if (field.empty()) return true;
  double real = 0.0;
  if (!integer) return parse_list_real(field, real);
  if (field.front() == '.') return true;
  const size_t point = field.find('.');
  int64_t whole = 0;
  // A whole part past 32 bits is no integer of a parameter either.
  return parse_list_integer(field.substr(0, point), whole) &&
         whole >= std::numeric_limits<int32_t>::min() &&
         whole <= std::numeric_limits<int32_t>::max() &&
         (point == std::string_view::npos || all_digits(field.substr(point + 1)));
}

// Stops, naming the file, the group and the key, when the value of `p` is not one number.
void require_number(const DYNAMIC_LIST_OF_PARAM& group, const ONE_PARAM& p, bool integer) {
  if (is_one_number(p.value, integer)) return;
  std::string message = "The value of \"" + std::string(trim_trailing_blanks(p.name)) +
                        "\" in the group \"" + std::string(trim_trailing_blanks(group.name)) + "\"";
  if (!group.source_file.empty()) message += " of " + group.source_file;
  message += std::string(" is not ") + (integer ? "an integer" : "a number") + ": \"" +
             std::string(value_field(p.value)) + "\"";
  stop(message);
}

// ".true." (lower case, leading blanks counting) or the integer 1; a text that begins with a
// point reads as the integer 0, so ".false." never stops the process.
bool read_logical(std::string_view value) {
  if (trim_trailing_blanks(value) == ".true.") return true;
  return text_to_integer(value) == 1;
}

// The lowest 8 bits of the integer read (300 gives 44).
int8_t read_integer1(std::string_view value) { return static_cast<int8_t>(text_to_integer(value)); }

std::string integer1_text(int8_t value) { return integer_to_text(static_cast<int32_t>(value)); }

// Every parameter of the name, in order: `read` takes its value and the parameter is marked.
template <class T, class Read>
T read_all_matches(DYNAMIC_LIST_OF_PARAM& group, std::string_view name, T zero, Read read) {
  T result = zero;
  const int32_t n = group.in_use();
  for (int32_t k = 1; k <= n; ++k) {
    ONE_PARAM& p = group.params(k);
    if (!parameter_names_match(p.name, name)) continue;
    result = read(k, p);
    p.used = true;
  }
  return result;
}

// Every parameter of the name gets the value text; nothing else changes.
void set_all_matches(DYNAMIC_LIST_OF_PARAM& group, std::string_view name, const std::string& text) {
  const int32_t n = group.in_use();
  for (int32_t k = 1; k <= n; ++k) {
    ONE_PARAM& p = group.params(k);
    if (parameter_names_match(p.name, name)) p.value = text;
  }
}

// A value read at a position within the group, the parameter marked used; `zero` outside.
template <class T, class Read>
T read_at(DYNAMIC_LIST_OF_PARAM& group, int32_t position, T zero, Read read) {
  if (position < 1 || position > group.in_use()) return zero;
  ONE_PARAM& p = group.params(position);
  p.used = true;
  return read(p.value);
}

// The typed adds of a group that a set forwards to, with the text add among them.
template <class T>
using GroupAdd = void (DYNAMIC_LIST_OF_PARAM::*)(T, OptionalText, OptionalText, bool,
                                                 std::optional<char>, std::optional<int16_t>,
                                                 OptionalText);

// An add of a set to the group at a position; nothing when there is no such group.
template <class T>
void add_to_group(DYNAMIC_LIST_OF_PARAM* group, GroupAdd<T> add, T value, OptionalText name,
                  OptionalText comment, std::optional<char> type_letter, OptionalText choice_list) {
  if (group != nullptr) {
    (group->*add)(value, name, comment, false, type_letter, std::nullopt, choice_list);
  }
}

// A get of a set from the group at a position; `missing` when there is no such group.
template <class T>
T get_from_group(DYNAMIC_LIST_OF_PARAM* group, T (DYNAMIC_LIST_OF_PARAM::*get)(std::string_view),
                 std::string_view parameter_name, T missing) {
  return group == nullptr ? missing : (group->*get)(parameter_name);
}

// A set of a set in the group at a position; nothing when there is no such group.
template <class T>
void set_in_group(DYNAMIC_LIST_OF_PARAM* group,
                  void (DYNAMIC_LIST_OF_PARAM::*set)(std::string_view, T),
                  std::string_view parameter_name, T value) {
  if (group != nullptr) (group->*set)(parameter_name, value);
}

// The value when the key exists, else the default when one is given, else the caller's value.
template <class T>
void get_or_default(DYNAMIC_LIST_OF_GROUP& set,
                    T (DYNAMIC_LIST_OF_GROUP::*get)(std::string_view, std::string_view),
                    std::string_view parameter_name, std::string_view group_name, T& value,
                    std::optional<T> default_value) {
  if (set.find_parameter(parameter_name, group_name) > 0) {
    value = (set.*get)(parameter_name, group_name);
  } else if (default_value) {
    value = *default_value;
  }
}

}  // namespace

// ---- typed adds to a group -----------------------------------------------------------------

void DYNAMIC_LIST_OF_PARAM::add_double_to_parameter_list(double value, OptionalText name_,
                                                         OptionalText comment, bool force_new,
                                                         std::optional<char> type_letter_,
                                                         std::optional<int16_t> width_,
                                                         OptionalText choice_list) {
  add_parameter(double_to_text(value), typed_name(name_), typed_comment(comment, " (double)"),
                force_new, type_letter_, width_, choice_list);
}

void DYNAMIC_LIST_OF_PARAM::add_real_to_parameter_list(float value, OptionalText name_,
                                                       OptionalText comment, bool force_new,
                                                       OptionalText choice_list) {
  add_parameter(real_to_text(value), typed_name(name_), typed_comment(comment, " (real)"),
                force_new, std::nullopt, std::nullopt, choice_list);
}

void DYNAMIC_LIST_OF_PARAM::add_integer_to_parameter_list(int32_t value, OptionalText name_,
                                                          OptionalText comment, bool force_new,
                                                          std::optional<char> type_letter_,
                                                          std::optional<int16_t> width_,
                                                          OptionalText choice_list) {
  add_parameter(integer_to_text(value), typed_name(name_), typed_comment(comment, " (integer)"),
                force_new, type_letter_, width_, choice_list);
}

void DYNAMIC_LIST_OF_PARAM::add_integer1_to_parameter_list(int8_t value, OptionalText name_,
                                                           OptionalText comment, bool force_new,
                                                           std::optional<char> type_letter_,
                                                           std::optional<int16_t> width_,
                                                           OptionalText choice_list) {
  add_parameter(integer1_text(value), typed_name(name_), typed_comment(comment, " (integer1)"),
                force_new, type_letter_, width_, choice_list);
}

void DYNAMIC_LIST_OF_PARAM::add_logical_to_parameter_list(bool value, OptionalText name_,
                                                          OptionalText comment, bool force_new,
                                                          std::optional<char> type_letter_,
                                                          std::optional<int16_t> width_,
                                                          OptionalText choice_list) {
  add_parameter(logical_text(value), typed_name(name_), typed_comment(comment, " (logical)"),
                force_new, type_letter_, width_, choice_list);
}

// ---- gets and sets of a group --------------------------------------------------------------

double DYNAMIC_LIST_OF_PARAM::get_double_at(int32_t position) {
  if (position >= 1 && position <= in_use()) require_number(*this, params(position), false);
  return read_at(*this, position, 0.0, [](std::string_view v) { return text_to_double(v); });
}

double DYNAMIC_LIST_OF_PARAM::get_double_by_name(std::string_view name_) {
  return read_all_matches(*this, name_, 0.0,
                          [&](int32_t k, ONE_PARAM&) { return get_double_at(k); });
}

float DYNAMIC_LIST_OF_PARAM::get_real_at(int32_t position) {
  if (position >= 1 && position <= in_use()) require_number(*this, params(position), false);
  return read_at(*this, position, 0.0f, [](std::string_view v) { return text_to_real(v); });
}

float DYNAMIC_LIST_OF_PARAM::get_real_by_name(std::string_view name_) {
  return read_all_matches(*this, name_, 0.0f,
                          [&](int32_t k, ONE_PARAM&) { return get_real_at(k); });
}

int32_t DYNAMIC_LIST_OF_PARAM::get_integer_by_name(std::string_view name_) {
  return read_all_matches(*this, name_, int32_t{0}, [&](int32_t, ONE_PARAM& p) {
    require_number(*this, p, true);
    return text_to_integer(p.value);
  });
}

int32_t DYNAMIC_LIST_OF_PARAM::get_integer_at(int32_t position) {
  if (position >= 1 && position <= in_use()) require_number(*this, params(position), true);
  return read_at(*this, position, int32_t{0},
                 [](std::string_view v) { return text_to_integer(v); });
}

int8_t DYNAMIC_LIST_OF_PARAM::get_integer1_by_name(std::string_view name_) {
  return read_all_matches(*this, name_, int8_t{0}, [&](int32_t, ONE_PARAM& p) {
    require_number(*this, p, true);
    return read_integer1(p.value);
  });
}

bool DYNAMIC_LIST_OF_PARAM::get_logical_by_name(std::string_view name_) {
  // A logical is read as an integer unless it is ".true.": a word such as "yes" stops naming
  // the key, as the integers do.
  return read_all_matches(*this, name_, false, [&](int32_t, ONE_PARAM& p) {
    require_number(*this, p, true);
    return read_logical(p.value);
  });
}

std::string DYNAMIC_LIST_OF_PARAM::get_text_by_name(std::string_view name_) {
  return read_all_matches(*this, name_, std::string(),
                          [](int32_t, ONE_PARAM& p) { return p.value; });
}

void DYNAMIC_LIST_OF_PARAM::set_integer_by_name(std::string_view name_, int32_t value) {
  set_all_matches(*this, name_, integer_to_text(value));
}

void DYNAMIC_LIST_OF_PARAM::set_integer1_by_name(std::string_view name_, int8_t value) {
  set_all_matches(*this, name_, integer1_text(value));
}

void DYNAMIC_LIST_OF_PARAM::set_double_by_name(std::string_view name_, double value) {
  set_all_matches(*this, name_, double_to_text(value));
}

void DYNAMIC_LIST_OF_PARAM::set_real_by_name(std::string_view name_, float value) {
  set_all_matches(*this, name_, real_to_text(value));
}

// ---- typed adds to a set -------------------------------------------------------------------

void DYNAMIC_LIST_OF_GROUP::add_logical_parameter_to_group_index(bool value, OptionalText name,
                                                                 int32_t group_position,
                                                                 OptionalText comment,
                                                                 std::optional<char> type_letter,
                                                                 OptionalText choice_list) {
  add_to_group<bool>(group_at(group_position),
                     &DYNAMIC_LIST_OF_PARAM::add_logical_to_parameter_list, value, name, comment,
                     type_letter, choice_list);
}

void DYNAMIC_LIST_OF_GROUP::add_logical_parameter(bool value, OptionalText name,
                                                  OptionalText comment, OptionalText group_name,
                                                  std::optional<char> type_letter,
                                                  OptionalText choice_list) {
  add_logical_parameter_to_group_index(value, name, add_position(group_name), comment, type_letter,
                                       choice_list);
}

void DYNAMIC_LIST_OF_GROUP::add_integer_parameter_to_group_index(int32_t value, OptionalText name,
                                                                 int32_t group_position,
                                                                 OptionalText comment,
                                                                 std::optional<char> type_letter,
                                                                 OptionalText choice_list) {
  add_to_group<int32_t>(group_at(group_position),
                        &DYNAMIC_LIST_OF_PARAM::add_integer_to_parameter_list, value, name, comment,
                        type_letter, choice_list);
}

void DYNAMIC_LIST_OF_GROUP::add_integer_parameter(int32_t value, OptionalText name,
                                                  OptionalText comment, OptionalText group_name,
                                                  std::optional<char> type_letter,
                                                  OptionalText choice_list) {
  add_integer_parameter_to_group_index(value, name, add_position(group_name), comment, type_letter,
                                       choice_list);
}

void DYNAMIC_LIST_OF_GROUP::add_integer1_parameter_to_group_index(int8_t value, OptionalText name,
                                                                  int32_t group_position,
                                                                  OptionalText comment,
                                                                  std::optional<char> type_letter,
                                                                  OptionalText choice_list) {
  add_to_group<int8_t>(group_at(group_position),
                       &DYNAMIC_LIST_OF_PARAM::add_integer1_to_parameter_list, value, name, comment,
                       type_letter, choice_list);
}

void DYNAMIC_LIST_OF_GROUP::add_integer1_parameter(int8_t value, OptionalText name,
                                                   OptionalText comment, OptionalText group_name,
                                                   std::optional<char> type_letter,
                                                   OptionalText choice_list) {
  add_integer1_parameter_to_group_index(value, name, add_position(group_name), comment, type_letter,
                                        choice_list);
}

void DYNAMIC_LIST_OF_GROUP::add_double_parameter_to_group_index(double value, OptionalText name,
                                                                int32_t group_position,
                                                                OptionalText comment,
                                                                std::optional<char> type_letter,
                                                                OptionalText choice_list) {
  add_to_group<double>(group_at(group_position),
                       &DYNAMIC_LIST_OF_PARAM::add_double_to_parameter_list, value, name, comment,
                       type_letter, choice_list);
}

void DYNAMIC_LIST_OF_GROUP::add_double_parameter(double value, OptionalText name,
                                                 OptionalText comment, OptionalText group_name,
                                                 std::optional<char> type_letter,
                                                 OptionalText choice_list) {
  add_double_parameter_to_group_index(value, name, add_position(group_name), comment, type_letter,
                                      choice_list);
}

void DYNAMIC_LIST_OF_GROUP::add_parameter_to_group_index(std::string_view value, OptionalText name,
                                                         int32_t group_position,
                                                         OptionalText comment,
                                                         std::optional<char> type_letter,
                                                         OptionalText choice_list) {
  add_to_group<std::string_view>(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::add_parameter,
                                 value, name, comment, type_letter, choice_list);
}

void DYNAMIC_LIST_OF_GROUP::add_parameter_to_group(std::string_view value, OptionalText name,
                                                   OptionalText comment, OptionalText group_name,
                                                   std::optional<char> type_letter,
                                                   OptionalText choice_list) {
  add_parameter_to_group_index(value, name, add_position(group_name), comment, type_letter,
                               choice_list);
}

// ---- gets of a set -------------------------------------------------------------------------

float DYNAMIC_LIST_OF_GROUP::get_real_from_group_index(std::string_view parameter_name,
                                                       int32_t group_position) {
  return get_from_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::get_real_by_name,
                        parameter_name, missing_group_real);
}

float DYNAMIC_LIST_OF_GROUP::get_real_value(std::string_view parameter_name,
                                            std::string_view group_name) {
  return get_real_from_group_index(parameter_name, find_group(group_name));
}

double DYNAMIC_LIST_OF_GROUP::get_double_from_group_index(std::string_view parameter_name,
                                                          int32_t group_position) {
  return get_from_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::get_double_by_name,
                        parameter_name, missing_group_double);
}

double DYNAMIC_LIST_OF_GROUP::get_double_value(std::string_view parameter_name,
                                               std::string_view group_name) {
  return get_double_from_group_index(parameter_name, find_group(group_name));
}

int32_t DYNAMIC_LIST_OF_GROUP::get_integer_from_group_index(std::string_view parameter_name,
                                                            int32_t group_position) {
  return get_from_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::get_integer_by_name,
                        parameter_name, missing_group_integer);
}

int32_t DYNAMIC_LIST_OF_GROUP::get_integer_value(std::string_view parameter_name,
                                                 std::string_view group_name) {
  return get_integer_from_group_index(parameter_name, find_group(group_name));
}

int8_t DYNAMIC_LIST_OF_GROUP::get_integer1_from_group_index(std::string_view parameter_name,
                                                            int32_t group_position) {
  return get_from_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::get_integer1_by_name,
                        parameter_name, missing_group_integer1);
}

int8_t DYNAMIC_LIST_OF_GROUP::get_integer1_value(std::string_view parameter_name,
                                                 std::string_view group_name) {
  return get_integer1_from_group_index(parameter_name, find_group(group_name));
}

bool DYNAMIC_LIST_OF_GROUP::get_logical_from_group_index(std::string_view parameter_name,
                                                         int32_t group_position) {
  return get_from_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::get_logical_by_name,
                        parameter_name, false);
}

bool DYNAMIC_LIST_OF_GROUP::get_logical_value(std::string_view parameter_name,
                                              std::string_view group_name) {
  return get_logical_from_group_index(parameter_name, find_group(group_name));
}

std::string DYNAMIC_LIST_OF_GROUP::get_text_from_group_index(std::string_view parameter_name,
                                                             int32_t group_position) {
  return get_from_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::get_text_by_name,
                        parameter_name, std::string());
}

std::string DYNAMIC_LIST_OF_GROUP::get_text_value(std::string_view parameter_name,
                                                  std::string_view group_name) {
  return get_text_from_group_index(parameter_name, find_group(group_name));
}

// ---- sets of a set -------------------------------------------------------------------------

void DYNAMIC_LIST_OF_GROUP::set_integer_value(std::string_view parameter_name,
                                              std::string_view group_name, int32_t value) {
  set_integer_in_group_index(parameter_name, find_group(group_name), value);
}

void DYNAMIC_LIST_OF_GROUP::set_integer1_value(std::string_view parameter_name,
                                               std::string_view group_name, int8_t value) {
  set_integer1_in_group_index(parameter_name, find_group(group_name), value);
}

void DYNAMIC_LIST_OF_GROUP::set_double_value(std::string_view parameter_name,
                                             std::string_view group_name, double value) {
  set_double_in_group_index(parameter_name, find_group(group_name), value);
}

void DYNAMIC_LIST_OF_GROUP::set_real_value(std::string_view parameter_name,
                                           std::string_view group_name, float value) {
  set_real_in_group_index(parameter_name, find_group(group_name), value);
}

void DYNAMIC_LIST_OF_GROUP::set_integer_in_group_index(std::string_view parameter_name,
                                                       int32_t group_position, int32_t value) {
  set_in_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::set_integer_by_name,
               parameter_name, value);
}

void DYNAMIC_LIST_OF_GROUP::set_integer1_in_group_index(std::string_view parameter_name,
                                                        int32_t group_position, int8_t value) {
  set_in_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::set_integer1_by_name,
               parameter_name, value);
}

void DYNAMIC_LIST_OF_GROUP::set_double_in_group_index(std::string_view parameter_name,
                                                      int32_t group_position, double value) {
  set_in_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::set_double_by_name, parameter_name,
               value);
}

void DYNAMIC_LIST_OF_GROUP::set_real_in_group_index(std::string_view parameter_name,
                                                    int32_t group_position, float value) {
  set_in_group(group_at(group_position), &DYNAMIC_LIST_OF_PARAM::set_real_by_name, parameter_name,
               value);
}

// ---- gets with default ---------------------------------------------------------------------

void DYNAMIC_LIST_OF_GROUP::get_double_parameter(std::string_view parameter_name,
                                                 std::string_view group_name, double& value,
                                                 std::optional<double> default_value) {
  get_or_default(*this, &DYNAMIC_LIST_OF_GROUP::get_double_value, parameter_name, group_name, value,
                 default_value);
}

void DYNAMIC_LIST_OF_GROUP::get_real_parameter(std::string_view parameter_name,
                                               std::string_view group_name, float& value,
                                               std::optional<float> default_value) {
  get_or_default(*this, &DYNAMIC_LIST_OF_GROUP::get_real_value, parameter_name, group_name, value,
                 default_value);
}

void DYNAMIC_LIST_OF_GROUP::get_integer_parameter(std::string_view parameter_name,
                                                  std::string_view group_name, int32_t& value,
                                                  std::optional<int32_t> default_value) {
  get_or_default(*this, &DYNAMIC_LIST_OF_GROUP::get_integer_value, parameter_name, group_name,
                 value, default_value);
}

void DYNAMIC_LIST_OF_GROUP::get_integer1_parameter(std::string_view parameter_name,
                                                   std::string_view group_name, int8_t& value,
                                                   std::optional<int8_t> default_value) {
  get_or_default(*this, &DYNAMIC_LIST_OF_GROUP::get_integer1_value, parameter_name, group_name,
                 value, default_value);
}

void DYNAMIC_LIST_OF_GROUP::get_logical_parameter(std::string_view parameter_name,
                                                  std::string_view group_name, bool& value,
                                                  std::optional<bool> default_value) {
  get_or_default(*this, &DYNAMIC_LIST_OF_GROUP::get_logical_value, parameter_name, group_name,
                 value, default_value);
}

void DYNAMIC_LIST_OF_GROUP::get_text_parameter(std::string_view parameter_name,
                                               std::string_view group_name, std::string& value,
                                               OptionalText default_value) {
  if (find_parameter(parameter_name, group_name) > 0) {
    value = get_text_value(parameter_name, group_name);
  } else if (default_value) {
    value = std::string(trim_trailing_blanks(default_value->substr(0, fixed_text_length)));
  }
  strip_quotes_and_tabs(value);
}

}  // namespace nolt
