// Cross sections of the river problems: tables of depth, area, perimeter and surface width of a
// rectangle, a trapezoid, a compound channel and an irregular section, written with the ".gtv"
// that names them and the ".ptv" that places them on the segments of a network.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/whole_file.hpp"
#include "fv1d/model/river_folder_test_support.hpp"

namespace nolt::test {

// Rows of a section table: depth, area, perimeter, surface width; the area is that of the
// trapezoids under the widths, so that the three- and four-column readings agree.
struct SectionRow {
  double h, a, p, b;
};

inline std::vector<SectionRow> section_rows(const std::vector<double>& depths,
                                            const std::function<double(double)>& width,
                                            const std::function<double(double)>& perimeter) {
  std::vector<SectionRow> rows;
  double a = 0.0;
  for (size_t k = 0; k < depths.size(); ++k) {
    if (k > 0) a += (depths[k] - depths[k - 1]) * 0.5 * (width(depths[k]) + width(depths[k - 1]));
    rows.push_back({depths[k], a, perimeter(depths[k]), width(depths[k])});
  }
  return rows;
}

// Section shapes 1 rectangle, 2 trapezoid, 3 compound channel, 4 irregular with vertical walls.
inline std::vector<SectionRow> shape_rows(int shape) {
  switch (shape) {
    case 1:
      return section_rows({0, 0.5, 1, 2, 3, 4, 6, 8}, [](double) { return 10.0; },
                          [](double h) { return 10 + 2 * h; });
    case 2:
      return section_rows({0, 0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8}, [](double h) { return 5 + 3 * h; },
                          [](double h) { return 5 + 2 * h * std::sqrt(1 + 2.25); });
    case 3:  // main channel 10 m wide and 2 m deep, flood plains of 20 m on either side
      return section_rows({0, 0.5, 1, 1.5, 2, 2.1, 2.5, 3, 4, 6, 8},
                          [](double h) { return h <= 2 ? 10.0 : (h >= 2.1 ? 50.0 : 10 + 400 * (h - 2)); },
                          [](double h) { return h <= 2 ? 10 + 2 * h : 14 + 400 * std::min(h - 2, 0.1) + 2 * std::max(h - 2.1, 0.0); });
    default:  // a slot widening to 5 m, a shelf to 12 m, narrowing to 7 m above 3 m
      return section_rows({0, 0.3, 1, 1.01, 2.5, 3, 3.01, 5, 8},
                          [](double h) { return h <= 0.3 ? 2 + 10 * h : (h <= 1 ? 5.0 : (h <= 3 ? 12.0 : 7.0)); },
                          [](double h) { return 2 + 2.2 * h + (h > 1 ? 7 : 0); });
  }
}

// Section code of a segment: 0 the rectangle of the width file, 10 + shape a table of three
// columns, 20 + shape one of four.
using SectionOf = std::function<int(int32_t reach, int32_t segment)>;

// The tables of the codes that `section` gives the segments of f's reaches, the ".gtv" naming
// them and the ".ptv" placing them; nothing where every segment takes the width file. The rows
// of a code are those of its shape, or those that `rows_of` gives the shape.
inline void write_section_tables(const RiverFolder& f, const SectionOf& section,
                                 const std::function<std::vector<SectionRow>(int)>& rows_of = shape_rows) {
  std::vector<int> codes;
  std::ostringstream places;
  int32_t placed = 0;
  for (int32_t r = 1; r <= static_cast<int32_t>(f.reaches.size()); ++r)
    for (int32_t s = 1; s < static_cast<int32_t>(f.reaches[size_t(r - 1)].size()); ++s) {
      const int code = section(r, s);
      if (code == 0) continue;
      auto at = std::find(codes.begin(), codes.end(), code);
      if (at == codes.end()) at = codes.insert(codes.end(), code);
      places << "1 " << r << " " << s << " " << (at - codes.begin()) + 1 << "\n";
      ++placed;
    }
  if (codes.empty()) return;
  std::ostringstream tables;
  tables << codes.size() << "\n";
  for (size_t k = 0; k < codes.size(); ++k) {
    std::ostringstream t;
    t.precision(17);
    const std::vector<SectionRow> rows = rows_of(codes[k] % 10);
    t << rows.size() << "\n";
    for (const SectionRow& row : rows) {
      t << row.h << " " << row.a << " " << row.p;
      if (codes[k] >= 20) t << " " << row.b;
      t << "\n";
    }
    const std::string name = "section" + std::to_string(codes[k]) + ".txt";
    if (!write_whole_file((f.folder / name).string(), t.str())) stop("Error writing file: " + name);
    tables << k + 1 << " " << name << "\n";
  }
  f.write(".gtv", tables.str());
  f.write(".ptv", std::to_string(placed) + "\n" + places.str());
}

}  // namespace nolt::test
