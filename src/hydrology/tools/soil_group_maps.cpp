#include "hydrology/tools/soil_group_maps.hpp"

#include <array>
#include <cmath>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "hydrology/soils/soil_properties.hpp"
#include "hydrology/tools/preparation_records.hpp"

namespace nolt {

namespace {

constexpr float missing = -9999.0f;

// A 1, B 2, C 3, D 4; 0 for any other character.
int32_t group_number(char letter) {
  return letter >= 'A' && letter <= 'D' ? letter - 'A' + 1 : 0;
}

void read_map(NOLT_REAL_2D& map, const std::string& path) { map.read_array(path); }

// A zero map on the grid of the array file `path`.
void new_map_on_grid(NOLT_REAL_2D& map, const std::string& path) {
  map.file_name = path;
  map.read_header();
  map.allocate_real_2d();
}

bool same_cells(const NOLT_REAL_2D& a, const NOLT_REAL_2D& b) {
  return a.nbx == b.nbx && a.nby == b.nby;
}

}  // namespace

void build_hydrologic_soil_group_maps(std::string_view ini_path) {
  ListRecordFile ini(ini_path);
  std::string label;
  int32_t n_couples = 0;
  ini.read({&label}, "label");
  ini.read({&n_couples}, "number of land-use couples");
  const auto path = [&](const std::string& what) {
    std::string folder = read_labelled_text(ini, what + " folder");
    return folder + read_labelled_text(ini, what + " name");
  };
  const std::string pedology_map = path("pedology map");
  const std::string pedology_soils = path("pedology soils file");
  const std::string geology_map = path("geology map");
  const std::string geology_soils = path("geology soils file");
  const std::string table_path = path("land-use value table");

  SOIL_PROPERTIES pedology_table, geology_table;
  pedology_table.read_soil_properties(pedology_soils);
  geology_table.read_soil_properties(geology_soils);

  // Rows A to D, columns land-use classes 2 to 6.
  std::array<std::array<float, 5>, 4> table{};
  {
    ListRecordFile t(table_path);
    std::string header;
    t.read({&header}, "header");
    for (size_t g = 0; g < 4; ++g) {
      std::string row_label;
      std::array<double, 5> r{};
      t.read({&row_label, &r[0], &r[1], &r[2], &r[3], &r[4]},
             "group " + std::string(1, static_cast<char>('A' + g)));
      for (size_t k = 0; k < 5; ++k) table[g][k] = static_cast<float>(r[k]);
    }
  }

  NOLT_REAL_2D pedology, geology;
  read_map(pedology, pedology_map);
  read_map(geology, geology_map);
  if (!same_cells(pedology, geology)) {
    ListLine() << "The dimensions of the geology map differ from those of the pedology map";
    ListLine() << "End of operation...";
    return;
  }

  // The row the table rule found last for each layer (0 shallow, 1 deep), 0 before any.
  std::array<int32_t, 2> last_row{0, 0};
  for (int32_t c = 1; c <= n_couples; ++c) {
    const std::string what = "couple " + std::to_string(c);
    int32_t unused = 0;
    ini.read({&unused}, what + " number");
    const std::string clc_path = path(what + " clc map");
    const std::string cad_path = path(what + " cad map");
    const std::string deep_folder = read_labelled_text(ini, what + " deep output folder");
    const std::string deep_name = read_labelled_text(ini, what + " deep map name");
    const std::string shallow_folder = read_labelled_text(ini, what + " shallow output folder");
    const std::string shallow_name = read_labelled_text(ini, what + " shallow map name");
    NOLT_REAL_2D clc, cad;
    read_map(clc, clc_path);
    read_map(cad, cad_path);
    if (!same_cells(clc, cad) || !same_cells(clc, geology)) {
      ListLine() << "The dimensions of the clc and cad maps differ from those of the "
                    "pedology/geology maps";
      ListLine() << "End of operation...";
      ListLine() << "Try with the next couple of clc and cad maps if present in the ini file...";
      continue;
    }
    const bool first = c == 1;
    NOLT_REAL_2D group_deep, group_shallow, value_deep, value_shallow;
    if (first) {
      new_map_on_grid(group_deep, clc_path);
      new_map_on_grid(group_shallow, clc_path);
    }
    new_map_on_grid(value_deep, clc_path);
    new_map_on_grid(value_shallow, clc_path);
    std::array<NOLT_REAL_2D*, 2> values{&value_shallow, &value_deep};

    // i outer, j inner: the table rule's last row follows this order.
    for (int32_t i = 1; i <= clc.nbx; ++i) {
      for (int32_t j = 1; j <= clc.nby; ++j) {
        const float p = pedology.values(i, j);
        const float g = geology.values(i, j);
        SOIL_PROPERTIES* soils = nullptr;
        float cls = 0.0f;
        // A pedology cell that is not a number is neither: its class lies outside the table.
        if (p == 23.0f || p <= 0.0f) {
          if (g >= 1.0f) {
            soils = &geology_table;
            cls = g;
          }
        } else {
          soils = &pedology_table;
          cls = p;
        }
        // A class outside its table has no letters: the cell is treated as having no soil.
        bool has_soil = false;
        std::array<char, 2> letter{' ', ' '};
        if (soils) {
          const double k = std::trunc(static_cast<double>(cls));
          if (k >= 1.0 && k <= soils->n_classes) {
            const auto n = static_cast<int32_t>(k);
            letter = {soils->group_shallow(n), soils->group_deep(n)};
            has_soil = true;
          }
        }
        if (first) {
          const auto number = [&](char l) {
            const int32_t gn = has_soil ? group_number(l) : 0;
            return gn > 0 ? static_cast<float>(gn) : missing;
          };
          group_shallow.values(i, j) = number(letter[0]);
          group_deep.values(i, j) = number(letter[1]);
        }
        const float u = clc.values(i, j);
        if (has_soil && u == 1.0f) {
          float w = cad.values(i, j);
          if (std::isnan(w) || w < 0.0f) w = 0.0f;
          for (size_t layer = 0; layer < 2; ++layer) {
            float& cell = values[layer]->values(i, j);
            switch (letter[layer]) {
              case 'A': cell = 46.0f + 0.0156f * w; break;
              case 'B': cell = 65.0f + 0.0108f * w; break;
              case 'C': cell = 77.0f + 0.0068f * w; break;
              case 'D': cell = 82.0f + 0.0052f * w; break;
              default: break;  // not a group: the cell keeps its value
            }
          }
        } else if (has_soil && u > 1.0f && u < 7.0f) {
          // A land use between 1 and 2 has no column, but its cell still gives the table rule
          // the row that later cells without a group letter take.
          for (size_t layer = 0; layer < 2; ++layer) {
            const int32_t gn = group_number(letter[layer]);
            if (gn > 0) last_row[layer] = gn;
            values[layer]->values(i, j) = last_row[layer] > 0 && u >= 2.0f
                                              ? table[static_cast<size_t>(last_row[layer] - 1)]
                                                     [static_cast<size_t>(std::trunc(u)) - 2]
                                              : missing;
          }
        } else {
          // No soil, or a land use outside 1 to 6.
          value_shallow.values(i, j) = missing;
          value_deep.values(i, j) = missing;
        }
      }
    }
    ListLine() << "Writing of " + deep_name + ".bin file...";
    if (first) group_deep.write_array_within_size(deep_folder + "Hydrologic_soil_groups_deep.bin");
    value_deep.write_array_within_size(deep_folder + deep_name + ".bin");
    ListLine() << "Writing of " + shallow_name + ".bin file...";
    if (first) {
      group_shallow.write_array_within_size(shallow_folder + "Hydrologic_soil_groups_shallow.bin");
    }
    value_shallow.write_array_within_size(shallow_folder + shallow_name + ".bin");
  }
}

}  // namespace nolt
