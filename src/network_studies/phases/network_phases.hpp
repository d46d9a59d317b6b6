#pragma once
// One 300 s step of the client network from the state measured at the end of a period: the
// measured quantities of three inflow and outflow points go to their demand patterns, the
// measured levels of three tanks to their chambers, the demand of one client follows from the
// volume balance of the step and goes to the seven user-group patterns; the network's
// problems are solved and the three tank levels handed back.
//
// Phase files: "<phase folder><sub-folder><stem><first>_<second>.bin", a text file of which
// only the first field (blank or comma separated) of the last non-blank record is read.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// The fixed site names of the installation: the three tanks (chamber names, and with a "\"
// their sub-folders) and the site inside the third stem of the second inflow.
struct PHASE_SITE_NAMES {
  std::array<std::string, 3> tanks{"Tk1", "Tk2", "Tk3"};
  std::string inflow_site = "Ost";
};
PHASE_SITE_NAMES& phase_site_names();

// The seven patterns that receive the demand of one client.
inline constexpr std::array<std::string_view, 7> user_group_patterns{
    "Residential buildings_1", "Residential buildings_2", "Residential buildings_3",
    "Residential buildings_4", "Residential buildings_5", "Residential buildings_6", "Other"};

// Folder, sub-folder and stem cleaned of surrounding blanks, quotes and tabs, then the two
// numbers in decimal joined by "_", then ".bin".
std::string compose_phase_file_name(std::string_view folder, std::string_view subfolder,
                                    std::string_view stem, int32_t first, int32_t second);

// The first field of the last non-blank record of a phase file, trailing blanks removed.
// A file that cannot be opened, holds no record or whose last value is no finite real (as a
// list read reads it, D exponents included) stops with a message naming the file.
std::string read_phase_file_value(const std::string& file_name);

// Reads the files of the stems that are not "X" and imposes their sum S. Inflow (phase >= 1):
// the first row of every pattern named `element` becomes (dt, sign S), result sign S (0 when
// no pattern has the name). Level (phase <= 0, made positive): every chamber named `element`
// gets S times its section as initial volumes and first stored volume; result -(S - H) A with
// H the value of the last file read, A the section of the last such chamber.
void read_phase_values(NETWORK_BERNOULLI& network, std::string_view phase_folder, int32_t& phase,
                       std::string_view element, std::string_view subfolder,
                       const std::array<std::string, 3>& stems, int32_t first, int32_t second,
                       int32_t sign, double& result);

// The sum over every node of its numbers of clients per user group, truncated to an integer
// after each addition.
int32_t count_network_clients(const NETWORK_BERNOULLI& network);

// q = max(0, V / (N - 3) / dt) (N - 3 in single precision) on the first row (dt, -q) of the
// user-group patterns; returns q. A network of 3 clients or fewer stops with a message.
double impose_client_demand(NETWORK_BERNOULLI& network, double volume, double dt);

// Mode 1: no pipe inertia, every chamber level free, solve the problem list; levels held
// again, solve again. Any other mode: pipe inertia on, one solve.
void solve_phase_step(NETWORK_BERNOULLI& network, int32_t mode);

// Levels of tank 3, 2, 1 (first stored volume over the section); a tank without a chamber of
// its name leaves its element unwritten.
void read_tank_levels(const NETWORK_BERNOULLI& network, double levels[3]);

void run_network_phases(NETWORK_BERNOULLI& network, std::string_view phase_folder,
                        std::string_view network_folder, int32_t first, int32_t second,
                        int32_t mode, double levels[3]);

}  // namespace nolt
