// The attribute tables of the exports: the columns come from the values of the first item (the
// first vector with values of the first exported zone, or the first vertex), and every item
// must carry one group of as many values. Inconsistencies are reported, with a pause, and the
// table is built all the same.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

namespace {

// The decimals a number's text shows: the digits after its point, shifted by its exponent
// ("0.25" 2, "1e-05" 5, "1.5e+03" 0), at most 15.
int16_t decimals_shown(std::string_view text) {
  const size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const size_t point = mantissa.find('.');
  int32_t digits = point == std::string_view::npos ? 0 : int32_t(mantissa.size() - point - 1);
  if (e != std::string_view::npos) digits -= std::atoi(std::string(text.substr(e + 1)).c_str());
  return static_cast<int16_t>(std::clamp(digits, 0, 15));
}

constexpr const char* duplicate_names =
    "ERROR create_dbf_for_export_to_shapefile: plusieurs fois le meme nom de values";
constexpr const char* several_groups =
    "ERROR create_dbf_for_export_to_shapefile: plusieurs valeurs pour un meme vecteurs ==> non "
    "traité";
constexpr const char* other_count =
    "ERROR create_dbf_for_export_to_shapefile: l export en shapefile ne permet pas de traiter un "
    "nombre different d attributs pour les vecteurs";
constexpr const char* no_column = "ERROR create_dbf_for_export_to_shapefile: boucle infinie";

// Names are matched on 50 characters.
std::string fit_50(std::string_view text) {
  std::string s(text.substr(0, std::min<size_t>(text.size(), 50)));
  s.resize(50, ' ');
  return s;
}

void report(const char* message, bool pause) {
  write_list() << message;
  if (pause) wait_for_enter();
}

using ValueGroups = Array1<DYNAMIC_LIST_OF_PARAM>;

// The columns taken from the first item's values: named after them when every name is set,
// else by position.
struct Columns {
  int32_t count = 0;
  bool named = false;
  std::vector<std::string> names;  // 50 characters each, named mode only

  explicit Columns(const DYNAMIC_LIST_OF_PARAM* first) {
    if (first == nullptr || first->count < 1) return;
    count = first->count;
    named = true;
    for (int32_t k = 1; k <= count; ++k) {
      if (trim_trailing_blanks(first->params(k).name).empty()) named = false;
    }
    if (!named) return;
    for (int32_t k = 1; k <= count; ++k) {
      names.push_back(fit_50(trim_trailing_blanks(first->params(k).name)));
    }
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t j = i + 1; j < count; ++j) {
        if (names[size_t(i)] == names[size_t(j)]) report(duplicate_names, true);
      }
    }
  }

  // The column (1-based) of the k-th value v of an item; 0 when no column takes it.
  // Reported once, in the pass that sizes the columns.
  int32_t column_of(const ONE_PARAM& v, int32_t k, bool report_missing = true) const {
    if (!named) return k;
    const std::string key = fit_50(trim_trailing_blanks(v.name));
    for (int32_t i = 1; i <= count; ++i) {
      if (names[size_t(i - 1)] == key) return i;
    }
    if (report_missing) report(no_column, false);
    return 0;
  }

  // The values of an item that fill columns: its first group, at most `count` of them.
  int32_t used(const ValueGroups& groups) const {
    return groups.size() < 1 ? 0 : std::min(count, groups(1).count);
  }

  void check(const ValueGroups& groups) const {
    if (groups.size() != 1) {
      report(several_groups, true);
    } else if (groups(1).count != count) {
      report(other_count, true);
    }
  }

  std::vector<std::string> trimmed_names() const {
    std::vector<std::string> out;
    for (const std::string& n : names) out.emplace_back(trim_trailing_blanks(n));
    return out;
  }
};

const ValueGroups& groups_of(const ZONE& z, int32_t j) {
  return z.vectors_with_values.vector_with_values(j).values;
}

}  // namespace

void create_dbf_for_export_to_shapefile(const ZONES& zones, SHAPEFILE& shapefile, bool with_values,
                                        std::span<const int32_t> positions) {
  DBF_FILE& table = shapefile.dbf;
  table.init_dbf_file();
  const int32_t n = static_cast<int32_t>(positions.size());
  auto zone_at = [&](size_t i) -> const ZONE& { return zones.zones.zone(positions[i]); };

  const DYNAMIC_LIST_OF_PARAM* first = nullptr;
  if (with_values && n > 0 && zone_at(0).vectors_with_values.count > 0) {
    const ValueGroups& g = groups_of(zone_at(0), 1);
    if (g.size() >= 1 && g(1).count >= 1) first = &g(1);
  }

  if (first == nullptr) {
    // The zone names in one column "data".
    int32_t width = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
      width = std::max(width, static_cast<int32_t>(clean_text(zone_at(i).name).size()));
    }
    const std::vector<int32_t> widths{width};
    const std::vector<std::string> names{"data"};
    table.init_list_of_character(widths, names, {}, n);
    for (size_t i = 0; i < positions.size(); ++i) {
      table.add_text_to_list_of_character(clean_text(zone_at(i).name));
    }
    return;
  }

  const Columns columns(first);
  const int32_t k_count = columns.count;
  for (size_t i = 0; i < positions.size(); ++i) {
    const ZONE& z = zone_at(i);
    for (int32_t j = 1; j <= z.vectors_with_values.count; ++j) columns.check(groups_of(z, j));
  }

  // Each column as wide as its longest value; named columns take the kind and decimal count
  // of the last value seen, positional ones stay texts.
  std::vector<int32_t> widths(size_t(k_count), 0);
  std::vector<char> kinds(size_t(k_count), 'C');
  std::vector<int16_t> decimals(size_t(k_count), 0);
  for (size_t i = 0; i < positions.size(); ++i) {
    const ZONE& z = zone_at(i);
    for (int32_t j = 1; j <= z.vectors_with_values.count; ++j) {
      const ValueGroups& g = groups_of(z, j);
      for (int32_t k = 1; k <= columns.used(g); ++k) {
        const ONE_PARAM& v = g(1).params(k);
        const int32_t c = columns.column_of(v, k);
        if (c == 0) continue;
        // As wide as the text the row writes: a number read right-aligned keeps its blanks.
        widths[size_t(c - 1)] = std::max(
            widths[size_t(c - 1)], static_cast<int32_t>(trim_trailing_blanks(v.value).size()));
        if (columns.named) {
          kinds[size_t(c - 1)] = v.type_letter;
          decimals[size_t(c - 1)] = v.width;
        }
      }
    }
  }
  // A value of kind "D" is a real number, where a dBASE column of type "D" holds dates: GIS
  // tools would read every such number as a date. Such a column is numeric, with as many
  // decimals as its finest value shows (at least one, so that readers take the values as
  // reals), and wide enough for them.
  std::vector<bool> real_column(kinds.size(), false);
  for (size_t c = 0; c < kinds.size(); ++c) {
    if (kinds[c] != 'D' && kinds[c] != 'd') continue;
    real_column[c] = true;
    kinds[c] = 'N';
    decimals[c] = std::max<int16_t>(decimals[c], 1);
  }
  for (size_t i = 0; i < positions.size() && columns.named; ++i) {
    const ZONE& z = zone_at(i);
    for (int32_t j = 1; j <= z.vectors_with_values.count; ++j) {
      const ValueGroups& g = groups_of(z, j);
      for (int32_t k = 1; k <= columns.used(g); ++k) {
        const ONE_PARAM& v = g(1).params(k);
        const int32_t c = columns.column_of(v, k, false);
        if (c < 1 || !real_column[size_t(c - 1)]) continue;
        decimals[size_t(c - 1)] =
            std::max(decimals[size_t(c - 1)], decimals_shown(trim_blanks(v.value)));
      }
    }
  }
  for (size_t c = 0; c < kinds.size(); ++c) {
    if (real_column[c]) widths[c] = std::max(widths[c], decimals[c] + 2);
  }
  table.init_list_of_character(widths, columns.trimmed_names(), {}, n, kinds, decimals);

  // A zone's row holds the values of its last vector with values for each column it sets;
  // a column no vector of the zone sets stays blank. The cells are cleared for every zone:
  // carried over, they would give a zone without values the attributes of the zone before it.
  std::vector<CHARACTER_FIELD> cells(static_cast<size_t>(k_count));
  for (size_t i = 0; i < positions.size(); ++i) {
    for (CHARACTER_FIELD& c : cells) c.text.clear();
    const ZONE& z = zone_at(i);
    for (int32_t j = 1; j <= z.vectors_with_values.count; ++j) {
      const ValueGroups& g = groups_of(z, j);
      for (int32_t k = 1; k <= columns.used(g); ++k) {
        const ONE_PARAM& v = g(1).params(k);
        const int32_t c = columns.column_of(v, k, false);
        if (c > 0) cells[size_t(c - 1)].text = std::string(trim_trailing_blanks(v.value));
      }
    }
    table.add_row_of_cells_to_list_of_character(cells);
  }
}

void create_dbf_for_export_to_shapefile_vertices(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                                 SHAPEFILE& shapefile) {
  DBF_FILE& table = shapefile.dbf;
  table.init_dbf_file();
  const DYNAMIC_LIST_OF_PARAM* first = nullptr;
  if (list.count > 0 && list.vertex_with_values(1).values.size() >= 1) {
    first = &list.vertex_with_values(1).values(1);
  }
  const Columns columns(first);
  const int32_t k_count = columns.count;
  for (int32_t i = 1; i <= list.count; ++i) columns.check(list.vertex_with_values(i).values);

  const std::vector<int32_t> widths(size_t(k_count), 50);
  std::vector<DBF_FIELD_HEADER> headers(static_cast<size_t>(k_count));
  for (DBF_FIELD_HEADER& h : headers) h.field_type = 'C';
  table.init_list_of_character(widths, columns.trimmed_names(), headers, list.count);

  // Blank cells for every vertex, so that a vertex with fewer values than the columns (or
  // whose value names match none) never takes the texts of the vertex before it.
  std::vector<std::string> row(static_cast<size_t>(k_count));
  for (int32_t i = 1; i <= list.count; ++i) {
    for (std::string& c : row) c.assign(50, ' ');
    const ValueGroups& g = list.vertex_with_values(i).values;
    for (int32_t k = 1; k <= columns.used(g); ++k) {
      const ONE_PARAM& v = g(1).params(k);
      const int32_t c = columns.column_of(v, k);
      if (c > 0) row[size_t(c - 1)] = fit_50(trim_trailing_blanks(v.value));
    }
    table.add_row_to_list_of_character(row);
  }
}

}  // namespace nolt
