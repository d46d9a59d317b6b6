#pragma once
// The flux files of a block's computed borders and the grid of its cells' continuity rates,
// written around the divergence correction of a stored flow. Nothing reads them back.
//
// A flux record is one computed border, in border-list order: the x and y of its centre and
// its border values of the unit discharges along x and y (unknowns 3 and 4). The text form
// ("_before.fle", "_after.fle") has one line per record: the four values right-aligned in 12
// characters with 5 decimals (12 asterisks for a value that does not fit) and no other
// separator, 48 characters and a line feed (no carriage return: like every text file the
// toolkit writes; the columns a reader takes are the same). The binary form ("_after.fle.bin")
// holds the same records as four little-endian doubles each, 32 bytes per border, without
// header or markers.
// "_divergence.bin" is the block's grid with `rhs`(1) of every computed cell and 0 elsewhere.
// Each file is written whole under a temporary name and then replaces the one before.

#include <string>
#include <string_view>

namespace nolt {

class MESH_2D_FV;
class BORDER_FV_2D;

// The 48 characters of a border's record, without line end.
std::string flux_record_line(const BORDER_FV_2D& border);
// The text flux file of the block's computed borders at `path`.
void write_flux_text_file(const MESH_2D_FV& block, std::string_view path);
// The block's input base path followed by "_divergence.bin", "_after.fle" and, except in the
// NoltDll library, "_after.fle.bin".
void write_divergence_files(MESH_2D_FV& block);

}  // namespace nolt
