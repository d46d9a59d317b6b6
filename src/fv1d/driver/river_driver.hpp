#pragma once
// The river application driver: the operations through which a host program runs the river
// network of one site. It sets the network up from its simulation files, brings it to the
// steady state of given zone discharges and outlet level, advances it to the host's times as
// those change, writes its state back as initial conditions and reports its node quantities;
// and, for a site with three infiltration zones, one coupling step does the whole cycle in a
// call, rebuilding the network at time 0 from a base or backup folder.
//
// The driver reaches the network only through its model operations. The host owns the state
// records and calls from one thread; the coupling step keeps its clock and outlet kind in one
// module object, so a process runs one coupling network at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "mesh/root/mesh_gen.hpp"

namespace nolt {

class NETWORK_1D_FV_PW;

// What every driver record holds: the network, absent until an operation sets one up.
struct RIVER_MODEL_STATE {
  std::unique_ptr<MESH_GEN> model;
};

struct RIVER_APPLICATION : RIVER_MODEL_STATE {
  double previous_time = 0.0;  // host time (s) reached by the last advance
};

struct RIVER_COUPLING : RIVER_MODEL_STATE {
  bool wet_and_dry = false;  // the wet-and-dry network when the coupling step builds one
  // The network was set up from its folder by the last rebuilding call (not after a status
  // -1 or -2), so a later call may advance it.
  bool initialised = false;
};

// A new network of the class the set-up asks for: wet and dry, or pure water.
using RIVER_MODEL_CREATOR = std::function<std::unique_ptr<NETWORK_1D_FV_PW>(bool wet_and_dry)>;

// The coupling step's module state and the creator of every set-up.
struct RIVER_DRIVER_MODULE {
  double coupling_previous_time = 0.0;  // host time of the last call that set up or advanced
  int8_t coupling_bc_kind = 0;          // outlet kind found at the last set-up (2 level, 99 closed)
  RIVER_MODEL_CREATOR creator;          // empty: NETWORK_1D_FV_PW or NETWORK_1D_FV_PW_WETANDDRY
};
RIVER_DRIVER_MODULE& river_driver_module();

// The network's node_count.
int32_t get_river_node_count(RIVER_MODEL_STATE& state);
// out, n x 4 column by column: A, h, Q and zb + h of nodes 1 to node_count (single precision
// widened), rows beyond node_count 0. n below node_count stops.
void get_river_node_states(RIVER_MODEL_STATE& state, std::span<double> out, int32_t n);
// A new pure-water network located by "emplacement.ini"; its simulation's files created.
void create_river_simulation(RIVER_MODEL_STATE& state);
// A new network from its files, brought to the steady state of the outlet level and the
// discharges Q(i) of zones which(i); its initial-condition files written.
void init_river_steady_state(RIVER_APPLICATION& state, std::span<const double> discharges,
                             std::span<const int32_t> zone_numbers, int32_t n, double level);
// The network (set up from its files on the first call) advanced from the previous host time
// to t, zone i taking discharges(i) and the outlet the level at t.
void advance_river_to_time(RIVER_APPLICATION& state, double t, std::span<const double> discharges,
                           std::span<const int32_t> zone_numbers, int32_t n, double level);
// The initial-condition and boundary-condition files of the present state, the zones' series
// frozen at the present time.
void write_river_initial_state(RIVER_MODEL_STATE& state);
// The first line of the site path file "path_Lisarne_NOLT.ini" of the current directory
// locates the model's simulation (result 0); without the file the result is -99999. The three
// values are the host's and are not read.
void find_river_simulation_from_path_file(MESH_GEN& model, int32_t& a, int32_t& b, int32_t& c,
                                          int32_t& result);
// One coupling step at host time t with the six coupling parameters p (zone discharges 1 to 3,
// outlet level, source and target backup numbers) under the site folder D; value is the
// discharge, or the level when the outlet is closed, at the last node of reach 1. Status 0, or
// -1 to -5.
int32_t compute_river_coupling_step(RIVER_COUPLING& state, double t, std::span<const double, 6> p,
                                    double& value, std::string_view site_directory);
// The six settings (0, 0, 1, 6, 0, 1).
void reset_river_settings(std::array<int32_t, 6>& settings);

// The base folder and backup folder n (four digits) of a site folder.
std::string river_base_folder(std::string_view site_directory);
std::string river_backup_folder(std::string_view site_directory, int32_t n);

}  // namespace nolt
