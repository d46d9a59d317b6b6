#pragma once
// Parameter sets: ordered named groups of named parameters whose values are texts with a
// comment, read from and written to parameter files, with typed access (integers, one-byte
// integers, logicals, doubles, reals, texts), defaults and the `used` flags that tell which
// parameters of a file no reader took.
//
// Texts are held without trailing blanks and cut at 255 characters. Names compare without
// regard to the case of a to z and to trailing blanks; leading blanks count. Every lookup scans
// the whole list and returns the last match (a file may repeat a name). Positions are 1-based,
// 0 meaning absent.

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "core/drawable/opengl_item.hpp"
#include "core/containers/array.hpp"

namespace nolt {

using OptionalText = std::optional<std::string_view>;

// Group names of a 2D simulation parameter file, in table order.
inline constexpr std::array<std::string_view, 12> simulation_2d_group_names = {
    "Time",         "Results",       "Spatial scheme", "Temporal scheme",   "Limitations",
    "Source Terms", "Mesh",          "Cutcell Method", "Initial Condition", "Numerical Sheme",
    "Verbosity",    "Initialisation"};

// Values returned by the gets of a set when the addressed group does not exist.
inline constexpr int32_t missing_group_integer = -9999;
inline constexpr int8_t missing_group_integer1 = -127;
inline constexpr double missing_group_double = -9999.0;
inline constexpr float missing_group_real = -9999.0f;

class ONE_PARAM_ONLY_VALUE : public OPENGL_ITEM {
 public:
  std::string value;
};

class ONE_PARAM : public ONE_PARAM_ONLY_VALUE {
 public:
  std::string name;
  std::string comment;
  char type_letter = 'C';  // kept by copies; never written to a file
  int16_t width = 0;       // same
  bool used = false;       // a typed read has taken the value
  // The integer choices as a JSON object {"Values": {label: code, ...}}, written as "%json".
  std::optional<std::string> choice_list;
};

// One group of parameters.
class DYNAMIC_LIST_OF_PARAM : public OPENGL_ITEM {
 public:
  Array1<ONE_PARAM> params;  // positions 1 to count are in use
  int32_t increment = 10;    // growth step; a group read from a file: the lines of its block
  int32_t count = 0;
  int32_t capacity = 0;
  std::string name;
  // The parameter file the group was read from, named by the message of a value that is not
  // a number; empty for a group made in memory.
  std::string source_file;

  virtual void init_parameter_list(std::optional<int32_t> increment = std::nullopt);
  virtual void increase_parameter_list(int32_t n);
  // Adds a parameter, or replaces the value of the last one of that name (a new one is always
  // appended with `force_new`).
  virtual void add_parameter(std::string_view value, OptionalText name = std::nullopt,
                             OptionalText comment = std::nullopt, bool force_new = false,
                             std::optional<char> type_letter = std::nullopt,
                             std::optional<int16_t> width = std::nullopt,
                             OptionalText choice_list = std::nullopt);
  virtual void add_double_to_parameter_list(double value, OptionalText name = std::nullopt,
                                            OptionalText comment = std::nullopt,
                                            bool force_new = false,
                                            std::optional<char> type_letter = std::nullopt,
                                            std::optional<int16_t> width = std::nullopt,
                                            OptionalText choice_list = std::nullopt);
  virtual void add_real_to_parameter_list(float value, OptionalText name = std::nullopt,
                                          OptionalText comment = std::nullopt,
                                          bool force_new = false,
                                          OptionalText choice_list = std::nullopt);
  virtual void add_integer_to_parameter_list(int32_t value, OptionalText name = std::nullopt,
                                             OptionalText comment = std::nullopt,
                                             bool force_new = false,
                                             std::optional<char> type_letter = std::nullopt,
                                             std::optional<int16_t> width = std::nullopt,
                                             OptionalText choice_list = std::nullopt);
  virtual void add_integer1_to_parameter_list(int8_t value, OptionalText name = std::nullopt,
                                              OptionalText comment = std::nullopt,
                                              bool force_new = false,
                                              std::optional<char> type_letter = std::nullopt,
                                              std::optional<int16_t> width = std::nullopt,
                                              OptionalText choice_list = std::nullopt);
  virtual void add_logical_to_parameter_list(bool value, OptionalText name = std::nullopt,
                                             OptionalText comment = std::nullopt,
                                             bool force_new = false,
                                             std::optional<char> type_letter = std::nullopt,
                                             std::optional<int16_t> width = std::nullopt,
                                             OptionalText choice_list = std::nullopt);
  // Reads the group's header line and then `increment` lines of its block.
  virtual void read_parameter_group(std::istream& file);
  virtual double get_double_at(int32_t position);
  virtual double get_double_by_name(std::string_view name);
  virtual float get_real_at(int32_t position);
  virtual float get_real_by_name(std::string_view name);
  virtual int32_t get_integer_by_name(std::string_view name);
  virtual int32_t get_integer_at(int32_t position);
  virtual int8_t get_integer1_by_name(std::string_view name);
  virtual bool get_logical_by_name(std::string_view name);
  virtual std::string get_text_by_name(std::string_view name);
  virtual void set_integer_by_name(std::string_view name, int32_t value);
  virtual void set_integer1_by_name(std::string_view name, int8_t value);
  virtual void set_double_by_name(std::string_view name, double value);
  virtual void set_real_by_name(std::string_view name, float value);
  virtual int32_t find_parameter_by_name(std::string_view name);
  // Position of the (last) parameter whose value equals the text, or 0.
  virtual int32_t get_parameter_position(std::string_view text);
  // key 1 sorts by value, key 2 by name; any other key leaves the group as it is.
  virtual void sort_parameters_by_name(int32_t key);

  // Frees the parameters; the group is as never initialised.
  void release();

  // Number of positions in use that the storage really holds.
  int32_t in_use() const;
};

// A parameter set.
class DYNAMIC_LIST_OF_GROUP : public OPENGL_ITEM {
 public:
  Array1<DYNAMIC_LIST_OF_PARAM> groups;  // positions 1 to count are in use
  int32_t increment = 10;
  // Number of groups in use; after reading a file without any group header line, the number of
  // lines of that file (the group storage is then left as it was).
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t current_group = 0;  // the group of the last add_group, 0 = none

  virtual void init_parameter_groups(std::optional<int32_t> increment = std::nullopt);
  virtual void increase_parameter_groups(int32_t n);
  // Position of the group of that name, created at the end when absent; it becomes current.
  virtual int32_t add_group(std::string_view name, std::optional<int32_t> increment = std::nullopt);
  // Appends a deep copy of the group unless a group of its name exists.
  virtual void copy_parameter_groups(const DYNAMIC_LIST_OF_PARAM& group);
  virtual void add_logical_parameter_to_group_index(bool value, OptionalText name,
                                                    int32_t group_position,
                                                    OptionalText comment = std::nullopt,
                                                    std::optional<char> type_letter = std::nullopt,
                                                    OptionalText choice_list = std::nullopt);
  virtual void add_logical_parameter(bool value, OptionalText name = std::nullopt,
                                     OptionalText comment = std::nullopt,
                                     OptionalText group_name = std::nullopt,
                                     std::optional<char> type_letter = std::nullopt,
                                     OptionalText choice_list = std::nullopt);
  virtual void add_integer_parameter_to_group_index(int32_t value, OptionalText name,
                                                    int32_t group_position,
                                                    OptionalText comment = std::nullopt,
                                                    std::optional<char> type_letter = std::nullopt,
                                                    OptionalText choice_list = std::nullopt);
  virtual void add_integer_parameter(int32_t value, OptionalText name = std::nullopt,
                                     OptionalText comment = std::nullopt,
                                     OptionalText group_name = std::nullopt,
                                     std::optional<char> type_letter = std::nullopt,
                                     OptionalText choice_list = std::nullopt);
  virtual void add_integer1_parameter_to_group_index(int8_t value, OptionalText name,
                                                     int32_t group_position,
                                                     OptionalText comment = std::nullopt,
                                                     std::optional<char> type_letter = std::nullopt,
                                                     OptionalText choice_list = std::nullopt);
  virtual void add_integer1_parameter(int8_t value, OptionalText name = std::nullopt,
                                      OptionalText comment = std::nullopt,
                                      OptionalText group_name = std::nullopt,
                                      std::optional<char> type_letter = std::nullopt,
                                      OptionalText choice_list = std::nullopt);
  virtual void add_double_parameter_to_group_index(double value, OptionalText name,
                                                   int32_t group_position,
                                                   OptionalText comment = std::nullopt,
                                                   std::optional<char> type_letter = std::nullopt,
                                                   OptionalText choice_list = std::nullopt);
  virtual void add_double_parameter(double value, OptionalText name = std::nullopt,
                                    OptionalText comment = std::nullopt,
                                    OptionalText group_name = std::nullopt,
                                    std::optional<char> type_letter = std::nullopt,
                                    OptionalText choice_list = std::nullopt);
  virtual void add_parameter_to_group_index(std::string_view value, OptionalText name,
                                            int32_t group_position,
                                            OptionalText comment = std::nullopt,
                                            std::optional<char> type_letter = std::nullopt,
                                            OptionalText choice_list = std::nullopt);
  virtual void add_parameter_to_group(std::string_view value, OptionalText name = std::nullopt,
                                      OptionalText comment = std::nullopt,
                                      OptionalText group_name = std::nullopt,
                                      std::optional<char> type_letter = std::nullopt,
                                      OptionalText choice_list = std::nullopt);
  virtual void read_parameters_from_file(std::string_view file_name);
  virtual void write_parameters_to_file(std::string_view file_name);
  virtual int32_t find_group(std::string_view name);
  virtual int32_t find_parameter(std::string_view parameter_name, std::string_view group_name);
  // Whether the group holds the parameter with no value (nothing, blanks, tabs or an empty
  // quoted text): a typed read would give it the empty text's sentinel (-99999 for a real, 0
  // for an integer), which the models' readers must not take for a value.
  bool holds_parameter_without_value(std::string_view parameter_name, std::string_view group_name);
  // Stops when the group holds the number key without a value ("The value of "K" in the group
  // "G" of FILE is empty: give a number, or leave the key out"); an absent key passes.
  void require_number_given(std::string_view parameter_name, std::string_view group_name);
  // "The value of "K" in the group "G"", followed by " of FILE" when the group came from a file.
  std::string parameter_location_text(std::string_view parameter_name,
                                      std::string_view group_name);
  virtual int32_t find_parameter_in_group_index(int32_t group_position,
                                                std::string_view parameter_name);
  virtual float get_real_from_group_index(std::string_view parameter_name, int32_t group_position);
  virtual float get_real_value(std::string_view parameter_name, std::string_view group_name);
  virtual double get_double_from_group_index(std::string_view parameter_name,
                                             int32_t group_position);
  virtual double get_double_value(std::string_view parameter_name, std::string_view group_name);
  virtual int32_t get_integer_from_group_index(std::string_view parameter_name,
                                               int32_t group_position);
  virtual int32_t get_integer_value(std::string_view parameter_name, std::string_view group_name);
  virtual int8_t get_integer1_from_group_index(std::string_view parameter_name,
                                               int32_t group_position);
  virtual int8_t get_integer1_value(std::string_view parameter_name, std::string_view group_name);
  virtual bool get_logical_from_group_index(std::string_view parameter_name,
                                            int32_t group_position);
  virtual bool get_logical_value(std::string_view parameter_name, std::string_view group_name);
  virtual std::string get_text_from_group_index(std::string_view parameter_name,
                                                int32_t group_position);
  virtual std::string get_text_value(std::string_view parameter_name, std::string_view group_name);
  virtual void set_integer_value(std::string_view parameter_name, std::string_view group_name,
                                 int32_t value);
  virtual void set_integer1_value(std::string_view parameter_name, std::string_view group_name,
                                  int8_t value);
  virtual void set_double_value(std::string_view parameter_name, std::string_view group_name,
                                double value);
  virtual void set_real_value(std::string_view parameter_name, std::string_view group_name,
                              float value);
  virtual void set_integer_in_group_index(std::string_view parameter_name, int32_t group_position,
                                          int32_t value);
  virtual void set_integer1_in_group_index(std::string_view parameter_name, int32_t group_position,
                                           int8_t value);
  virtual void set_double_in_group_index(std::string_view parameter_name, int32_t group_position,
                                         double value);
  virtual void set_real_in_group_index(std::string_view parameter_name, int32_t group_position,
                                       float value);
  virtual bool has_2d_simulation_groups();
  virtual bool all_parameters_used();
  // Writes the report of the parameters no typed read has taken to the console.
  virtual void print_unused_parameters();
  // The value when the key exists, else the default when one is given, else the caller's value.
  virtual void get_double_parameter(std::string_view parameter_name, std::string_view group_name,
                                    double& value,
                                    std::optional<double> default_value = std::nullopt);
  virtual void get_real_parameter(std::string_view parameter_name, std::string_view group_name,
                                  float& value, std::optional<float> default_value = std::nullopt);
  virtual void get_integer_parameter(std::string_view parameter_name, std::string_view group_name,
                                     int32_t& value,
                                     std::optional<int32_t> default_value = std::nullopt);
  virtual void get_integer1_parameter(std::string_view parameter_name, std::string_view group_name,
                                      int8_t& value,
                                      std::optional<int8_t> default_value = std::nullopt);
  virtual void get_logical_parameter(std::string_view parameter_name, std::string_view group_name,
                                     bool& value, std::optional<bool> default_value = std::nullopt);
  // Quotes and tabs at the ends of the resulting text are removed in every case.
  virtual void get_text_parameter(std::string_view parameter_name, std::string_view group_name,
                                  std::string& value, OptionalText default_value = std::nullopt);
  // Non-owning; valid until the set's storage changes. Null when absent.
  virtual DYNAMIC_LIST_OF_PARAM* get_group_pointer(std::string_view name);
  virtual void sort_groups_by_name();

  // Frees the groups; the set is as never initialised.
  void release();

  // Number of positions in use that the storage really holds.
  int32_t in_use() const;

 private:
  // The group at a position within 1 to count, or null.
  DYNAMIC_LIST_OF_PARAM* group_at(int32_t position);
  // The group addressed by an add or a set: a given group name, else the current group, else
  // the last one.
  int32_t add_position(OptionalText group_name);
};

// True when the two names match: letters a to z without regard to case, trailing blanks ignored.
bool parameter_names_match(std::string_view a, std::string_view b);

// A line of a parameter file that opens a group.
bool is_group_header_line(std::string_view line);

}  // namespace nolt
