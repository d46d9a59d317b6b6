#pragma once
// Discharge through control sections of a stored 2D simulation, without running it again.
//
// Each polyline of a vector file becomes a section: its staircase on the simulation's grid,
// one pure-water border per cell side, the cells on both sides of each border rebuilt block by
// block from the simulation's block map (".mnap") and its initial bed (".TOPINI" of the result
// name), then every stored step replayed: the cells take the stored depths and unit
// discharges, each border its normal unit discharge from the pair of cells, and each section
// the signed sum of its borders' discharges (m3/s). A positive total crosses the polyline from
// the right of its direction of travel to the left.
// (BLOCKS_2D_FV_PW::build_convergence_borders_from_results, src/fv2d/output.)
//
// The control file of write_convergence_borders_from_file, one value per line (the first item
// of the line; blank lines passed over; a text with a blank, comma or slash between quotes):
//   label, simulation name, label, option, label, vector file, label, output file
//   and with option 2: label, cut-cell folder.

#include <cstdint>
#include <string>
#include <string_view>

namespace nolt {

// The base name of the stored results and initial bed: the simulation name itself for an
// option of 0 or less; else its folder part (up to its last "\" or "/") followed by "bloc1".
std::string stored_result_name(std::string_view simulation_name, int32_t option);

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
