#pragma once
// List-directed reading of one record: values separated by blanks, tabs or commas (a comma
// with blanks around it is one separator), "r*value" repeat counts, two commas in a row give a
// null value (the target is left unchanged), a slash ends the record (but a text keeps
// a slash that leads on to more of it, as in a path of this platform). Reals accept integer,
// fixed and exponent notations with E or D (or a signed exponent without letter); texts may be
// quoted with ' or " (a doubled quote stands for one).

#include <cstdint>
#include <string>
#include <string_view>

namespace nolt {

enum class ListStatus {
  ok,          // a value was read
  null_value,  // a null value: the target is unchanged
  end,         // the record holds no further value
  error        // the next value cannot be read as the type asked
};

class ListReader {
 public:
  explicit ListReader(std::string_view record) : record_(record) {}

  ListStatus read(double& value);
  ListStatus read(float& value);
  ListStatus read(int32_t& value);
  ListStatus read(int64_t& value);
  ListStatus read(bool& value);
  ListStatus read(std::string& value);

  // Whether the record was ended by a slash: the items not yet read keep their values and the
  // record takes no further line.
  bool ended_by_slash() const { return slashed_; }

 private:
  // Fetches the next item (with its repeat handling) into `item`, which views the record or
  // this reader's own storage and stays valid until the next call. For a text (`text`), a
  // slash followed by a character other than a blank, a comma or a slash belongs to the item
  // (or opens one): this platform's paths.
  ListStatus next_item(std::string_view& item, bool& quoted, bool text = false);

  std::string_view record_;
  size_t pos_ = 0;
  bool ended_ = false;
  bool slashed_ = false;
  bool first_ = true;
  int64_t repeat_left_ = 0;
  std::string repeat_item_;
  bool repeat_quoted_ = false;
  bool repeat_null_ = false;
  std::string quoted_text_;  // a quoted item with its doubled quotes made single
};

// Parses one real value token as the reader does ("2.5", "1e3", "1.0D-2", "1.0-3", ".5").
bool parse_list_real(std::string_view token, double& value);
// Parses one integer token (optional sign, digits only).
bool parse_list_integer(std::string_view token, int64_t& value);

}  // namespace nolt
