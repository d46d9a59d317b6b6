#pragma once
// The text files of the network studies: files of one item per line (a blank, then the item's
// text without trailing blanks), tables of reals in 24-character fields each followed by a tab
// (a fixed number of fields per line, longer rows going on over further lines), numbered file
// names and the study's output folder. Each file is written whole under a temporary name and
// renamed, so that a stop leaves no half-written table; a file that cannot be made stops with
// "Error opening file: " and its name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/files/whole_file.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The folder of the demand sensitivity study, below the working folder and below the
// network's directory.
inline constexpr std::string_view sensitivity_folder = "Sensibility_Network/";

// Opens `file_name` as a whole file, or stops naming it.
void open_study_file(WholeFileStream& file, std::string_view file_name);

// Writes the items one per line.
void write_item_lines(std::string_view file_name, const std::vector<std::string>& items);

// stem, id_a, "_", id_b and the extension, joined without blanks.
std::string numbered_file_name(std::string_view stem, int32_t id_a, int32_t id_b,
                               std::string_view extension);

// The value's scientific text in a field of exactly 24 characters, then a tab.
void append_table_field(std::string& line, double value);

// Writes count values as fields, per_line of them to a line (count 0 gives one empty line).
void write_table_values(WholeFileStream& file, const double* values, int64_t count,
                        int64_t per_line);

// Two tables of m x n reals as one file stem + id_a + "_" + id_b + ".txt": one line per column
// of first, then one per column of second, n fields a line. With parameter values (q rows by
// at least n columns) and their q names, also stem + "_Values_" + ids + ".vpar": for each
// column " New_Param" and one line "name,value" per row.
void write_value_tables(std::string_view prefix, int32_t id_a, int32_t id_b,
                        const Array2<double>& first, const Array2<double>& second,
                        const Array2<double>* parameter_values = nullptr,
                        const Array1<std::string>* parameter_names = nullptr);

// A table (e1, e2, e3) as stem + id_a + "_" + id_b + ".txt": for i = 1..e2 and j = 1..e3 the
// values table(1..e1, i, j), e3 fields a line.
void write_three_index_table(std::string_view stem, int32_t id_a, int32_t id_b,
                             const Array3<double>& table);

// Makes the study folder below the working folder and below the network's directory when it
// is missing, with the folders above it; a folder that cannot be made shows at the first file
// written there.
void prepare_sensitivity_folders(const NETWORK_BERNOULLI& network);

}  // namespace nolt
