#pragma once
// Buildings sorted into demand groups by their function code: the buildings of a polygon or
// polyline shapefile, moved by the client area's coordinate shift, take the group name and
// index that a comma-separated table gives their "GFK" code, and the number of buildings per
// table row is written to "occur_type_buildings.txt".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nolt {

inline constexpr std::string_view building_occurrence_file = "occur_type_buildings.txt";
// The shift from the buildings' coordinates to the network's.
inline constexpr double building_shift_x = 3000000.0 + 56.5;
inline constexpr double building_shift_y = 1734.573;

// One row of the group table: function code, group name, group index (texts as the line
// gives them: blanks around a word kept, trailing blanks dropped).
struct BUILDING_GROUP_ROW {
  std::string code;
  std::string name;
  std::string index;
};

// Every line of the table file, cut into words at commas (the line's leading blanks removed,
// empty words dropped); a line of fewer than three words, or a file that cannot be opened,
// stops with a message naming the file and the line.
std::vector<BUILDING_GROUP_ROW> read_building_group_table(std::string_view file_name);

// Reads the buildings with their attributes and the group table, shifts every building,
// appends "Name_Gr" and "Ind_Gr" of the row whose code equals its "GFK" value, writes the
// buildings as `output_shapefile` with their attributes, and writes the counts per row in
// ascending order of count as " name,count" lines into "occur_type_buildings.txt" in the
// working folder. A "GFK" value is compared without the blanks before it (a numeric dBASE
// field is right-aligned), and otherwise as a text. Before anything is written, a stop names the
// first building without a "GFK" value, whose code matches several rows, or that is labelled
// where the first building is not, or the other way round (the attribute table would be
// uneven). A table that labels no building leaves every building with the attributes it was
// read with.
void assign_building_groups(std::string_view buildings_shapefile, std::string_view group_table_file,
                            std::string_view output_shapefile);

}  // namespace nolt
