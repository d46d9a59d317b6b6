#pragma once
// A described 2D simulation run in one call by a host: the block of the description's type
// code, its model code, its initialisation from the description and its computation.

namespace nolt {

class SIMULATION_SETUP_2D_FV;

// Codes 3 to 6 (the codes of create_block_by_type_code; code 6 only where the transport block
// exists, not in NoltDll) give the description a new block of their class with its defaults;
// any other code runs the block the description already owns again, keeping its class, and
// stops when it owns none. The block takes the description's model code, is initialised from
// the description (initialise_simulation_2d_fv) and computed by its class's compute operation
// (the time loop; the residence-time computation for code 5), and its results are closed with
// its end state, as a folder run closes them. A block the description leaves without a
// Runge-Kutta stage stops before its computation. The block stays with the description, its
// log open until the description releases it.
void run_block_simulation(SIMULATION_SETUP_2D_FV& setup);

}  // namespace nolt
