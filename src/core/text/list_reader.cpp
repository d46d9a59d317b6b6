#include "core/text/list_reader.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace nolt {

namespace {
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters that end an unquoted item: blanks, the comma and the slash; one look-up per
// character of the item.
constexpr auto item_ends = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {' ', '\t', '\r', '\n', ',', '/'}) t[c] = true;
  return t;
}();
}  // namespace

bool parse_list_integer(std::string_view t, int64_t& value) {
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return false;
  uint64_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1 - d) / 10) return false;
    v = v * 10 + d;
  }
  if (!neg && v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  value = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

bool parse_list_real(std::string_view t, double& value) {
  if (t.empty()) return false;
  // Fast path: plain decimal and E notations are read directly.
  {
    const char c0 = t[0];
    if ((c0 >= '0' && c0 <= '9') || c0 == '-' || c0 == '.') {
      double v = 0.0;
      auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
        value = v;
        return true;
      }
    }
  }
  // Words accepted for the special values.
  {
    std::string low;
    for (char c : t) low.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    std::string_view w = low;
    bool neg = false;
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
      neg = w[0] == '-';
      w.remove_prefix(1);
    }
    if (w == "inf" || w == "infinity") {
      value =
          neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      return true;
    }
    if (w == "nan" || w.substr(0, 4) == "nan(") {
      value = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
  }
  // Normalise into "[sign]digits[.digits][e[sign]digits]".
  std::string s;
  s.reserve(t.size() + 2);
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') s.push_back(t[i++]);
  size_t ndig = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    s.push_back(t[i++]);
    ++ndig;
  }
  if (i < t.size() && t[i] == '.') {
    s.push_back(t[i++]);
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      s.push_back(t[i++]);
      ++ndig;
    }
  }
  if (ndig == 0) return false;
  if (i < t.size()) {
    const char c = t[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
      ++i;
    } else if (c != '+' && c != '-') {
      return false;
    }
    s.push_back('e');
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) s.push_back(t[i++]);
    size_t nexp = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      s.push_back(t[i++]);
      ++nexp;
    }
    if (nexp == 0 || i != t.size()) return false;
  }
  const char* b = s.c_str();
  const char* e = b + s.size();
  if (*b == '+') ++b;
  double v = 0.0;
  auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc::result_out_of_range) {
    // overflow gives infinity, underflow zero, as a conversion of the exact value would
    v = std::strtod(s.c_str(), nullptr);
  } else if (r.ec != std::errc() || r.ptr != e) {
    return false;
  }
  value = v;
  return true;
}

ListStatus ListReader::next_item(std::string_view& item, bool& quoted, bool text) {
  quoted = false;
  if (repeat_left_ > 0) {
    --repeat_left_;
    item = repeat_item_;
    quoted = repeat_quoted_;
    return repeat_null_ ? ListStatus::null_value : ListStatus::ok;
  }
  if (ended_) return ListStatus::end;
  const size_t n = record_.size();
  // Skip blanks; one comma (with blanks around it) is a separator.
  while (pos_ < n && is_blank(record_[pos_])) ++pos_;
  if (pos_ < n && record_[pos_] == ',') {
    if (first_) {
      // a leading comma means a null first value
      ++pos_;
      first_ = false;
      return ListStatus::null_value;
    }
    ++pos_;
    while (pos_ < n && is_blank(record_[pos_])) ++pos_;
    if (pos_ < n && record_[pos_] == ',') {
      return ListStatus::null_value;  // the second comma is consumed by the next call
    }
  }
  first_ = false;
  if (pos_ >= n) {
    ended_ = true;
    return ListStatus::end;
  }
  // A slash ends the record, unless a text is read and the slash opens a path ("/home/x").
  const bool opens_path = text && pos_ + 1 < n && !is_blank(record_[pos_ + 1]) &&
                          record_[pos_ + 1] != ',' && record_[pos_ + 1] != '/';
  if (record_[pos_] == '/' && !opens_path) {
    ended_ = true;
    slashed_ = true;
    return ListStatus::end;
  }
  // A token: quoted text, or characters up to a separator.
  const char q = record_[pos_];
  if (q == '\'' || q == '"') {
    ++pos_;
    quoted_text_.clear();
    while (pos_ < n) {
      if (record_[pos_] == q) {
        if (pos_ + 1 < n && record_[pos_ + 1] == q) {
          quoted_text_.push_back(q);
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      quoted_text_.push_back(record_[pos_++]);
    }
    item = quoted_text_;
    quoted = true;
    return ListStatus::ok;
  }
  const size_t begin = pos_;
  size_t stop = begin;
  // A text keeps the slashes that lead on to more of it, as this platform's paths do
  // ("runs/case1"); a slash before a blank, a comma, a slash or the end still ends the record.
  const auto path_slash = [&](size_t k) {
    return text && record_[k] == '/' && k + 1 < n && !is_blank(record_[k + 1]) &&
           record_[k + 1] != ',' && record_[k + 1] != '/';
  };
  while (stop < n && (!item_ends[static_cast<unsigned char>(record_[stop])] || path_slash(stop)))
    ++stop;
  pos_ = stop;
  const std::string_view tok = record_.substr(begin, stop - begin);
  // Repeat count r*value or r*
  const size_t star = tok.find('*');
  if (star != std::string_view::npos && star > 0) {
    int64_t r = 0;
    if (parse_list_integer(tok.substr(0, star), r) && r > 0) {
      std::string_view rest = tok.substr(star + 1);
      repeat_null_ = rest.empty();
      repeat_quoted_ = false;
      if (!rest.empty() && (rest[0] == '\'' || rest[0] == '"')) {
        rest.remove_prefix(1);
        if (!rest.empty() && rest.back() == tok[star + 1]) rest.remove_suffix(1);
        repeat_quoted_ = true;
      }
      repeat_item_.assign(rest);
      repeat_left_ = r - 1;
      item = repeat_item_;
      quoted = repeat_quoted_;
      return repeat_null_ ? ListStatus::null_value : ListStatus::ok;
    }
  }
  item = tok;
  return ListStatus::ok;
}

ListStatus ListReader::read(double& value) {
  std::string_view item;
  bool quoted = false;
  const ListStatus st = next_item(item, quoted);
  if (st != ListStatus::ok) return st;
  double v = 0.0;
  if (quoted || !parse_list_real(item, v)) return ListStatus::error;
  value = v;
  return ListStatus::ok;
}

ListStatus ListReader::read(float& value) {
  double v = value;
  const ListStatus st = read(v);
  if (st == ListStatus::ok) value = static_cast<float>(v);
  return st;
}

ListStatus ListReader::read(int64_t& value) {
  std::string_view item;
  bool quoted = false;
  const ListStatus st = next_item(item, quoted);
  if (st != ListStatus::ok) return st;
  int64_t v = 0;
  if (quoted || !parse_list_integer(item, v)) return ListStatus::error;
  value = v;
  return ListStatus::ok;
}

ListStatus ListReader::read(int32_t& value) {
  int64_t v = value;
  const ListStatus st = read(v);
  if (st != ListStatus::ok) return st;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return ListStatus::error;
  }
  value = static_cast<int32_t>(v);
  return ListStatus::ok;
}

ListStatus ListReader::read(bool& value) {
  std::string_view item;
  bool quoted = false;
  const ListStatus st = next_item(item, quoted);
  if (st != ListStatus::ok) return st;
  std::string_view w = item;
  if (!w.empty() && w[0] == '.') w.remove_prefix(1);
  if (w.empty()) return ListStatus::error;
  const char c = w[0];
  if (c == 't' || c == 'T') {
    value = true;
  } else if (c == 'f' || c == 'F') {
    value = false;
  } else {
    return ListStatus::error;
  }
  return ListStatus::ok;
}

ListStatus ListReader::read(std::string& value) {
  std::string_view item;
  bool quoted = false;
  const ListStatus st = next_item(item, quoted, true);
  if (st != ListStatus::ok) return st;
  value.assign(item);
  return ListStatus::ok;
}

}  // namespace nolt
