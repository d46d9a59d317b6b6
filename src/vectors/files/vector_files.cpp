// Vector files: the text form of a zone set (translation, zones, vectors, vertex blocks and
// three attribute lines per vector), the value folder of vectors with values, the
// single-vector file and the plain x y z vertex list.
//
// Layout written: F15.6 coordinates and reals, I8 counts, I12 attribute integers, flags
// "#TRUE#" / "#FALSE#". A number too wide for its F15.6 field is written with one blank before
// it and 6 decimals, so that no field is ever asterisks nor runs into the next. Lines are read
// in free format: each read starts on a new line and, when it needs more items than the line
// holds, goes on with the lines after it. A line of numbers that free format cannot split is
// read as the full 15-character fields of an older file, and only as those: anything else
// stops with the line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "core/containers/text_table.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "vectors/files/vector_file_items.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

bool ends_at_slash(std::string_view line) {
  const auto ends_item = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '/';
  };
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '/') return true;
    if (ends_item(c)) {
      ++i;
    } else if (c == '\'' || c == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] != c) continue;
        if (i + 1 < line.size() && line[i + 1] == c) {
          ++i;  // a doubled quote stands for one
          continue;
        }
        ++i;
        break;
      }
    } else {
      while (i < line.size() && !ends_item(line[i])) ++i;
    }
  }
  return false;
}

namespace {

constexpr std::string_view true_flag = "#TRUE#";
constexpr std::string_view false_flag = "#FALSE#";

std::string flag(bool value) { return std::string(value ? true_flag : false_flag); }

// F15.6, or one blank and 6 decimals when the value does not fit with a blank before it.
std::string f15(double value) {
  std::string field = format_fixed(value, 15, 6);
  if (field.size() == 15 && field[0] == ' ') return field;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, " %.6f", value);
  return buffer;
}

std::string i8(int64_t value) { return format_integer(value, 8); }

// I6 of a value-file line, or the number whole when it does not fit (asterisks lost it); a
// field that follows another keeps a blank before it, so that a six-digit number does not run
// into the one before.
std::string i6_field(int64_t value, bool follows) {
  std::string field = format_integer(value, 6);
  if (field[0] == ' ') return field;
  return (follows ? " " : "") + std::to_string(value);
}
std::string i12(int64_t value) { return format_integer(value, 12); }

// A text in double quotes, each quote inside doubled, as a free-format read takes it within a
// quoted text: left single, it ends the text there and the rest of the line no longer reads.
std::string in_quotes(std::string_view text) {
  std::string item = "\"";
  for (const char c : text) {
    item += c;
    if (c == '"') item += c;
  }
  return item + "\"";
}

// A text of an attribute line, trailing blanks removed, in quotes.
std::string quoted_text(std::string_view text) { return in_quotes(trim_trailing_blanks(text)); }

bool is_vecz(std::string_view file_name) {
  return trim_trailing_blanks(get_file_extension(trim_trailing_blanks(file_name))) == ".vecz";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One field as the writer makes it: 15 characters, blanks, a minus sign when negative, the
// integer digits, a point and 6 decimals.
bool read_fixed_field(std::string_view field, double& value) {
  if (field.size() != 15 || field[8] != '.') return false;
  size_t i = 0;
  while (i < 8 && field[i] == ' ') ++i;
  const size_t begin = i;
  if (i < 8 && field[i] == '-') ++i;
  if (i == 8) return false;  // no integer digit
  for (; i < 15; ++i) {
    if (i != 8 && !is_digit(field[i])) return false;
  }
  return parse_list_real(field.substr(begin), value);
}

// The numbers of a line of 15-character fields, at most `want` of them; a line that is not
// made of such fields stops with its text.
int read_fixed_fields(const VectorFileLines& in, std::string_view what, std::string_view line,
                      int want, double* out) {
  const std::string_view fields = trim_trailing_blanks(line);
  bool whole = fields.size() % 15 == 0;
  int got = 0;
  for (size_t at = 0; whole && at < fields.size(); at += 15) {
    double value = 0.0;
    whole = read_fixed_field(fields.substr(at, 15), value);
    if (whole && got < want) out[got++] = value;
  }
  if (!whole) {
    in.fail(std::string(what) +
            " (numbers separated by blanks or commas, or in fields of 15 characters with 6 "
            "decimals), not: " +
            std::string(line));
  }
  return got;
}

// Up to `want` numbers of one line: free format, or the fixed fields when free format cannot
// split it. Returns how many were read; `slash` tells whether a slash ended the line's items.
int read_numbers(const VectorFileLines& in, std::string_view what, std::string_view line, int want,
                 double* out, bool* slash = nullptr) {
  ListReader reader(line);
  int got = 0;
  ListStatus status = ListStatus::ok;
  while (got < want && (status = reader.read(out[got])) == ListStatus::ok) ++got;
  if (got == want) return got;
  if (status != ListStatus::end) return read_fixed_fields(in, what, line, want, out);
  if (slash != nullptr) *slash = ends_at_slash(line);
  return got;
}

// One read of `want` numbers: from the next line and, while it needs more, the lines after it.
// A slash, or the end of the file, before the last of them stops naming the line.
void read_reals(VectorFileLines& in, std::string_view what, int want, double* out) {
  int got = 0;
  while (got < want) {
    bool slash = false;
    got += read_numbers(in, what, in.next_line(what), want - got, out + got, &slash);
    if (got < want && slash) in.fail(what);
  }
}

// The first integer of a read (a count), and whether a second one follows on its line.
int32_t read_count(VectorFileLines& in, std::string_view what, int32_t* second = nullptr,
                   bool* has_second = nullptr) {
  ItemReader items(in, what);
  const int32_t n = items.get<int32_t>();
  if (second != nullptr) {
    int32_t value = 0;
    const bool ok = items.get_on_this_line(value);
    if (ok) *second = value;
    if (has_second != nullptr) *has_second = ok;
  }
  return n;
}

// A value text as a value file holds it, so that a free-format read gives it back whole: in
// double quotes, with each quote inside doubled, when it holds a blank, a tab, a comma, a
// slash, a quote or a star (which would end the item, open a quoted one or make a repeat
// count).
std::string value_item(std::string_view value) {
  if (value.find_first_of(" \t,/'\"*") == std::string_view::npos) return std::string(value);
  return in_quotes(value);
}

// A name line, whole: cleaned as it was written (quotes and tabs around it removed). Read as
// one free-format item it would stop at its first blank, comma or slash, and a name written
// with one would come back cut.
std::string read_name(VectorFileLines& in, std::string_view what) {
  return clean_text(in.next_line(what));
}

// Vertex lines into the vector: all but the last appended; the last closes the vector when it
// repeats the first exactly (before the translation), else it is appended.
void read_vertex_lines(VECTOR& v, VectorFileLines& in, int32_t n, double dx, double dy,
                       bool is_3d) {
  double first[3] = {0, 0, 0};
  for (int32_t k = 1; k <= n; ++k) {
    double xyz[3] = {0, 0, 0};
    read_reals(in, "a vertex line", is_3d ? 3 : 2, xyz);
    if (k == 1) std::copy(xyz, xyz + 3, first);
    if (k == n && n >= 2 && xyz[0] == first[0] && xyz[1] == first[1] &&
        (!is_3d || xyz[2] == first[2])) {
      v.close_vector();
      break;
    }
    if (is_3d) {
      v.add_point_to_vector(xyz[0] - dx, xyz[1] - dy, xyz[2]);
    } else {
      v.add_point_to_vector(xyz[0] - dx, xyz[1] - dy);
    }
  }
}

// The growth step of a list about to receive n items read from the file: n, so that it is
// allocated once, but never more than the rest of the file could describe (a count the file
// does not hold then stops at its end instead of allocating for it).
int32_t storage_step(int32_t n, const VectorFileLines& in) {
  const size_t most = in.bytes_left() / 4 + 1;
  return static_cast<int32_t>(
      std::clamp<int64_t>(n, 1, static_cast<int64_t>(std::min<size_t>(most, 1u << 30))));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lines of a file

VectorFileLines::VectorFileLines(std::string_view file_name)
    : name_(trim_trailing_blanks(file_name)) {
  std::FILE* f = open_file(name_, "rb");
  if (f == nullptr) stop("Missing file : " + name_);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text_.append(buffer, n);
  std::fclose(f);
  // The UTF-8 byte-order mark that an editor may put first is no part of the first line.
  if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

std::string_view VectorFileLines::next_line(std::string_view what) {
  if (pos_ >= text_.size()) {
    ++line_number_;
    fail(what);
  }
  const size_t end = text_.find('\n', pos_);
  const size_t stop_at = end == std::string::npos ? text_.size() : end;
  std::string_view line(text_.data() + pos_, stop_at - pos_);
  pos_ = end == std::string::npos ? text_.size() : end + 1;
  ++line_number_;
  return drop_carriage_return(line);
}

void VectorFileLines::fail(std::string_view what) const {
  stop("ERROR in the file " + name_ + " at line " + std::to_string(line_number_) + ": expected " +
       std::string(what));
}

// ---------------------------------------------------------------------------------------------
// Vectors

void VECTOR::read_vector(VectorFileLines& in, double dx, double dy, bool is_3d) {
  const int32_t n = read_count(in, "a vertex count");
  read_vertex_lines(*this, in, n, dx, dy, is_3d);
}

void VECTOR::read_vector_from_file(std::string_view file_name) {
  VectorFileLines in(file_name);
  int32_t code = 0;
  bool has_code = false;
  const int32_t n = read_count(in, "a vertex count", &code, &has_code);
  if (has_code) tag = code;
  read_vertex_lines(*this, in, n, 0.0, 0.0, is_vecz(file_name));
}

void VECTOR::read_vector_attributes(VectorFileLines& in) {
  {
    ItemReader line(in, "the first attribute line");
    style.color.packed = line.get<int32_t>();
    style.width = line.get<int32_t>();
    style.display_code_1 = line.get<int32_t>();
    const bool is_closed = line.get_flag();
    style.display_flag_1 = line.get_flag();
    style.display_flag_2 = line.get_flag();
    style.display_flag_3 = line.get_flag();
    style.display_code_2 = line.get<int32_t>();
    style.display_flag_4 = line.get_flag();
    if (is_closed && !closed) close_vector();
  }
  {
    ItemReader line(in, "the second attribute line");
    legend.legend_text = fit_text(line.get<std::string>(), 255);
    legend.legend_text = std::string(trim_trailing_blanks(legend.legend_text));
    legend.legend_code = line.get<int32_t>();
    legend.legend_value_1 = line.get<double>();
    legend.legend_value_2 = line.get<double>();
    legend.legend_flag_1 = line.get_flag();
    legend.legend_flag_2 = line.get_flag();
    legend.font_name = std::string(trim_trailing_blanks(fit_text(line.get<std::string>(), 50)));
    legend.font_size = line.get<int32_t>();
    legend.legend_color.packed = line.get<int32_t>();
    legend.legend_flag_3 = line.get_flag();
  }
  ItemReader line(in, "the third attribute line");
  used = line.get_flag();
}

void VECTOR::write_vector_attributes(std::string& out) const {
  out += i12(style.color.packed) + "," + i12(style.width) + "," +
         i12(style.display_code_1) + "," + flag(closed) + "," + flag(style.display_flag_1) + "," +
         flag(style.display_flag_2) + "," + flag(style.display_flag_3) + "," +
         i12(style.display_code_2) + "," + flag(style.display_flag_4) + "\n";
  out += quoted_text(legend.legend_text) + "," + i12(legend.legend_code) + "," +
         f15(legend.legend_value_1) + "," + f15(legend.legend_value_2) + "," +
         flag(legend.legend_flag_1) + "," + flag(legend.legend_flag_2) + "," +
         quoted_text(legend.font_name) + "," + i12(legend.font_size) + "," +
         i12(legend.legend_color.packed) + "," + flag(legend.legend_flag_3) + "\n";
  out += flag(used) + "\n";
}

void VECTOR::write_vector_vertices(std::string& out, double dx, double dy) const {
  out += i8(nb_vertices) + "\n";
  if (first_segment == nullptr) return;
  const bool with_z = first_segment->vertex->nb_coords == 3;
  // Every vertex once: a ring does not repeat its first.
  const SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    out += f15(r->vertex->x + dx);
    out += f15(r->vertex->y + dy);
    if (with_z) out += f15(r->vertex->z);
    out += "\n";
  }
}

void VECTOR::save_vector_file(std::string_view file_name) const {
  std::string out;
  write_vector_vertices(out);
  const std::string name(trim_trailing_blanks(file_name));
  if (!write_whole_file(name, out)) stop("Error writing file: " + name);
}

void VECTOR::write_vector_as_zones_file(std::string_view file_name) {
  name = "vector1";
  // This vector stays the caller's: one hold more while the set holds it, given back once the
  // set has let it go, on every way out (a write that fails and stops included).
  struct CALLER_HOLD {
    VECTOR& vector;
    ~CALLER_HOLD() { --vector.ref_count; }
  };
  ++ref_count;
  const CALLER_HOLD hold{*this};
  ZONES set;
  auto* zone = new ZONE;
  zone->name = "zone1";
  set.zones.add_zone_to_list(zone);
  zone->vectors.add_vector_to_list(this);
  set.write_zones_file(file_name);
  set.finalize_zones();
}

// ---------------------------------------------------------------------------------------------
// Zones

void ZONE::read_zone(VectorFileLines& in, double dx, double dy, bool with_values, bool is_3d) {
  const int32_t nv = read_count(in, "a vector count");
  if (with_values) {
    vectors_with_values.init_vector_with_values_list();
    vectors_with_values.increment = storage_step(nv, in);
  } else {
    vectors.init_vector_list();
    vectors.increment = storage_step(nv, in);
  }
  for (int32_t j = 1; j <= nv; ++j) {
    auto* v = new VECTOR;
    v->init_vector();
    if (with_values) {
      auto* o = new VECTOR_WITH_VALUES;
      // Values read from a file form one set for the whole vector, so that they are written
      // back.
      o->init_vector_with_values(v, true, true);
      vectors_with_values.add_vector_with_values_to_list(o);
    } else {
      vectors.add_vector_to_list(v);
    }
    v->parent_zone = this;
    v->position = j;
    v->name = read_name(in, "a vector name");
    v->read_vector(in, dx, dy, is_3d);
    v->read_vector_attributes(in);
  }
  in_use = true;
}

void ZONE::write_zone_vectors(std::string& out, double dx, double dy) const {
  out += i8(static_cast<int64_t>(vectors.count) + vectors_with_values.count) + "\n";
  const auto write_one = [&](const VECTOR& v) {
    out += clean_text(v.name) + "\n";
    v.write_vector_vertices(out, dx, dy);
    v.write_vector_attributes(out);
  };
  for (int32_t k = 1; k <= vectors.count; ++k) write_one(vectors.vector(k));
  for (int32_t k = 1; k <= vectors_with_values.count; ++k) {
    const VECTOR* v = vectors_with_values.vector_with_values(k).vector;
    if (v != nullptr) {
      write_one(*v);
    } else {
      VECTOR empty;
      write_one(empty);
    }
  }
}

void ZONE::write_zone_values(std::vector<std::string>& value_files,
                             const DYNAMIC_LIST_OF_CHARACTER& names,
                             std::optional<int32_t> zone_number) const {
  const int32_t number = zone_number.value_or(position);
  for (int32_t k = 1; k <= vectors_with_values.count; ++k) {
    const VECTOR_WITH_VALUES& o = vectors_with_values.vector_with_values(k);
    if (o.values.size() < 1) continue;
    // The lookup is a read: a copy keeps the source's used flags as they are.
    DYNAMIC_LIST_OF_PARAM set = o.values(1);
    for (int32_t n = 1; n <= names.count && n <= static_cast<int32_t>(value_files.size()); ++n) {
      const std::string_view name = trim_trailing_blanks(names.cells(n, 1).text);
      const std::string value = set.get_text_by_name(name);
      if (trim_blanks(value).empty()) continue;
      const std::string item = value_item(value);
      value_files[static_cast<size_t>(n - 1)] +=
          i6_field(number, false) + i6_field(k, true) + "\t" +
          fit_text(item, std::max<size_t>(item.size(), 255)) + "\n";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Zone sets

void ZONES::collect_value_names(DYNAMIC_LIST_OF_CHARACTER& names,
                                DYNAMIC_LIST_OF_CHARACTER& kinds) const {
  const int32_t name_width[] = {255};
  const int32_t kind_width[] = {1};
  if (names.column_count < 1) names.init_list_of_character(name_width);
  if (kinds.column_count < 1) kinds.init_list_of_character(kind_width);
  for (int32_t i = 1; i <= zones.count; ++i) {
    const ZONE& z = zones.zone(i);
    for (int32_t k = 1; k <= z.vectors_with_values.count; ++k) {
      const VECTOR_WITH_VALUES& o = z.vectors_with_values.vector_with_values(k);
      if (!o.one_set || o.values.size() < 1) continue;
      const DYNAMIC_LIST_OF_PARAM& set = o.values(1);
      for (int32_t p = 1; p <= set.in_use(); ++p) {
        const std::string name = fit_text(set.params(p).name, 255);
        bool known = false;
        for (int32_t r = 1; r <= names.count && !known; ++r) {
          known = fit_text(names.cells(r, 1).text, 255) == name;
        }
        if (known) continue;
        names.add_text_to_list_of_character(name);
        const char kind = set.params(p).type_letter == 'C' ? 's' : set.params(p).type_letter;
        kinds.add_text_to_list_of_character(std::string(1, kind));
      }
    }
  }
}

void ZONES::read_zones_file(std::string_view file_name, std::optional<double> dx_read,
                            std::optional<double> dy_read, bool use_file_translation,
                            bool with_values) {
  const std::string name(trim_trailing_blanks(file_name));
  zones.init_zone_list();
  init_list_storage(zones.items, zones.capacity);
  with_z = is_vecz(name);
  // The value files: every file of the folder named after the vector file, one value name
  // each (its file name), of the kind its one-letter extension gives.
  std::vector<std::pair<std::string, std::string>> value_files;
  const std::string folder = remove_file_extension(name);
  if (with_values) {
    std::vector<std::string> files;
    if (!folder_exists(folder) || list_folder_files(folder, files) != 0 || files.empty()) {
      with_values = false;
    }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
      if (accept_value_file && !accept_value_file(f)) continue;
      const std::string base = remove_file_extension(f);
      std::string extension(trim_trailing_blanks(get_file_extension(f)));
      if (!extension.empty()) extension.erase(0, 1);
      const bool twice = std::any_of(value_files.begin(), value_files.end(),
                                     [&](const auto& e) { return e.first == base; });
      if (twice) {
        write_list() << "Deux fichiers ont un nom identique, veuillez y remédier";
        continue;
      }
      value_files.emplace_back(base, extension);
    }
    if (value_files.empty()) with_values = false;
  }

  VectorFileLines in(name);
  {
    double d[2] = {0, 0};
    read_reals(in, "the translation line", 2, d);
    translx = d[0];
    transly = d[1];
    translz = 0.0;
  }
  const double tx = use_file_translation ? translx : dx_read.value_or(0.0);
  const double ty = use_file_translation ? transly : dy_read.value_or(0.0);
  const int32_t nz = read_count(in, "a zone count");
  zones.increment = storage_step(nz, in);
  for (int32_t i = 1; i <= nz; ++i) {
    auto* z = new ZONE;
    z->parent = this;
    z->position = i;
    zones.add_zone_to_list(z);
    z->name = read_name(in, "a zone name");
    z->read_zone(in, tx, ty, with_values, with_z);
  }
  if (!with_values) return;

  for (const auto& [value_name, extension] : value_files) {
    const std::string path = join_path(folder, value_name + "." + extension);
    std::FILE* f = open_file(path, "rb");
    if (f == nullptr) continue;
    std::string line;
    while (read_line(f, line)) {
      const std::string_view text = trim_blanks(line);
      if (text.empty()) break;
      ListReader reader(text);
      int32_t zone_index = 0, position = 0;
      std::string value;
      const bool read = reader.read(zone_index) == ListStatus::ok &&
                        reader.read(position) == ListStatus::ok &&
                        reader.read(value) == ListStatus::ok;
      if (!read || zone_index < 1 || zone_index > zones.count || position < 1 ||
          position > zones.zone(zone_index).vectors_with_values.count) {
        write_list() << "The vector argument of this following file is not well chosen :";
        write_list() << path;
        continue;
      }
      VECTOR_WITH_VALUES& o =
          zones.zone(zone_index).vectors_with_values.vector_with_values(position);
      if (o.values.size() < 1) continue;
      o.values(1).add_parameter(value, value_name, std::nullopt, false,
                                extension.empty() ? std::optional<char>() : extension[0]);
    }
    std::fclose(f);
  }
}

void ZONES::write_zones_file(std::string_view file_name, std::optional<double> dx_write,
                             std::optional<double> dy_write, bool use_own_translation,
                             bool with_values) {
  const std::string name(trim_trailing_blanks(file_name));
  const double tx = use_own_translation ? translx : dx_write.value_or(0.0);
  const double ty = use_own_translation ? transly : dy_write.value_or(0.0);
  DYNAMIC_LIST_OF_CHARACTER names, kinds;
  if (with_values) collect_value_names(names, kinds);

  std::string out = f15(tx) + f15(ty) + "\n" + i8(zones.count) + "\n";
  for (int32_t i = 1; i <= zones.count; ++i) {
    const ZONE& z = zones.zone(i);
    out += clean_text(z.name) + "\n";
    z.write_zone_vectors(out, tx, ty);
  }
  if (!write_whole_file(name, out)) stop("Error writing file: " + name);
  if (!with_values) return;

  const std::string folder = remove_file_extension(name);
  if (!folder_exists_or_create(folder)) {
    write_list() << "WARNING: the value folder " << folder << " cannot be created";
    return;
  }
  std::vector<std::string> contents(static_cast<size_t>(std::max(0, names.count)));
  // The reader gives each value line to the zone at that place in the file: a zone's own number
  // may be another's (zones made from another set's headers keep their source's, zones added
  // by hand have none), and its values would land on that other zone or be dropped.
  for (int32_t i = 1; i <= zones.count; ++i) zones.zone(i).write_zone_values(contents, names, i);
  for (int32_t n = 1; n <= names.count; ++n) {
    const std::string path =
        join_path(folder, std::string(trim_trailing_blanks(names.cells(n, 1).text)) + "." +
                              kinds.cells(n, 1).text.substr(0, 1));
    if (!write_whole_file(path, contents[static_cast<size_t>(n - 1)])) {
      stop("Error writing file: " + path);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Vertex lists

void read_vertex_list(DYNAMIC_LIST_OF_VERTEX& list, std::string_view file_name) {
  VectorFileLines in(file_name);
  std::vector<std::array<double, 3>> points;
  // Every line up to the end of the file is one point; a last line without text ends it.
  while (!in.at_end()) {
    const std::string_view line = in.next_line("a vertex line");
    if (trim_blanks(line).empty()) continue;
    std::array<double, 3> xyz{};
    if (read_numbers(in, "three numbers x y z", line, 3, xyz.data()) < 3) {
      in.fail("three numbers x y z");
    }
    points.push_back(xyz);
  }
  list.init_vertex_list();
  list.increment = std::max<int32_t>(1, static_cast<int32_t>(points.size()));
  for (const auto& p : points) {
    auto* v = new VERTEX;
    v->set_vertex(p[0], p[1], p[2]);
    list.add_vertex_to_list(*v);
  }
}

void release_listed_vertices(DYNAMIC_LIST_OF_VERTEX& list) {
  for (int32_t i = 1; i <= list.count; ++i) {
    VERTEX* v = list.items(i);
    if (v == nullptr) continue;
    if (v->use_count <= 0 && v->nb_detached <= 0) {
      delete v;
    } else {
      v->owned_by_records = true;  // the records that hold it free it
    }
    list.items(i) = nullptr;
  }
  list.count = 0;
}

}  // namespace nolt
