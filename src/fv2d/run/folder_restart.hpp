#pragma once
// The restart of a 2D simulation folder from a previous simulation. The folder's scenario file
// ("<generic name>.scen") asks for it ("Initialisation from prev simul" in the group
// "Initialisation from simul") and names the previous simulation ("Simul directory", "Simul
// filename"): a folder run by this system, through its result set "bloc1" (its last stored
// step, its stored bed), or a simulation of the older layout (its ".par", ".top", ".hbinb",
// ...). The state taken from it replaces the folder's initial state files; the folder gives
// everything else (parameters, mask, roughness, boundary conditions).

#include <memory>
#include <string_view>

namespace nolt {

class MESH_2D_FV;
class SCENARIO_FV;

// The scenario of the folder `generic_name` of `directory` when its ".scen" file asks for a
// restart, the previous simulation's state read into it; null without a ".scen" file or when
// it asks for none. A scenario file that does not read, and a previous simulation that is
// missing or does not read, stop naming the file.
std::unique_ptr<SCENARIO_FV> read_folder_restart(MESH_2D_FV& block, std::string_view directory,
                                                 std::string_view generic_name);

// The restart's bed, depth and unit discharges (k and epsilon for a block whose cells carry
// them) into the block's cells, as the folder's data files put theirs. Each array lies on the
// grid of the block's mask, or the restart stops naming the previous simulation and both grids.
void put_restart_state(MESH_2D_FV& block, const SCENARIO_FV& restart);

}  // namespace nolt
