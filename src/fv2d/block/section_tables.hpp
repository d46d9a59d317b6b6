#pragma once
// The table of discharges through control sections of a stored 2D simulation
// (src/fv2d/output/stored_sections.hpp), written by a block made for the call.
//
// The control file of write_convergence_borders_from_file, one value per line (the first item
// of the line; blank lines passed over; a text with a blank, comma or slash between quotes):
//   label, simulation name, label, option, label, vector file, label, output file
//   and with option 2: label, cut-cell folder.

#include <cstdint>
#include <string_view>

namespace nolt {

// The sections of the stored simulation over the polylines of the vector file, written to the
// output file as the export's table: per stored step its time, then every section's discharge,
// each followed by a tab. A block object in its default state holds the rebuilt cells and
// borders for the call and is released at its end.
void write_convergence_borders_table(std::string_view simulation_name, std::string_view vector_file,
                                     int32_t option, std::string_view output_file,
                                     std::string_view cutcell_folder);

// The same with its inputs read from a control file. A missing control file, a file that
// ends before the last line needed or an option that is not an integer stops, naming the file
// and the line.
void write_convergence_borders_from_file(std::string_view control_file);

}  // namespace nolt
