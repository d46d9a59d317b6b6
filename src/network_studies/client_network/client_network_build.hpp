#pragma once
// The build of the first client network from an imported network: its junction demands are
// bound to prepared client tables whose values close the reservoirs' hourly water balance,
// every junction is associated with the reservoir nearest to it along the pipes, the network
// is solved once step by step over a day and once over 120 hourly steps, and it is written
// twice as a network folder.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// The fixed names and counts of the build; the defaults are those of the client's network, a
// test network names its own sites.
struct BRINDEL_NETWORK_CONFIGURATION {
  // The reservoirs whose supply tables are shared out ("Brin_Reserv", "Orl_Reserv") and the one
  // with its own supply pattern ("Vossdal_Pattern").
  std::string brindel_name = "Brindel";
  std::string orlhain_name = "Orlhain";
  std::string vossdal_name = "Vossdal";
  // The names of the network's reservoirs in the order of the reservoir tables; the first also
  // receives the "Vossdal_Pattern" supply in the balance.
  std::array<std::string, 3> reservoir_site_names{"Vossdal", "Orlhain", "Brindel"};
  int32_t client_table_count = 10;
  int32_t reservoir_count = 3;
  // The folders of the other network tool's default pipe shapefile ("BrindelModel_PIPE") and
  // of the result-comparison files ("Compare_Results_" k ".txt"); empty: the network's own
  // folder.
  std::string model_pipe_folder;
  std::string comparison_folder;
  // The further site names of the specific-node map, names 3, 5, 7, 8 and 9 of its table
  // (names 1, 2 and 6 are the Orlhain, Brindel and Vossdal names above). They come with the
  // client's network data; an empty name stands for a site that is not given.
  std::array<std::string, 5> further_site_names{};
};

// The histories every series of the network must hold: the first export spreads the state of
// step 25 over 721 steps.
inline constexpr int32_t brindel_history_steps = 721;
inline constexpr int32_t brindel_second_run_steps = 120;
inline constexpr int32_t brindel_spread_step = 25;

inline constexpr std::string_view brindel_association_folder = "New_Assoc_Chambers/";
inline constexpr std::string_view brindel_attribute_name = "Extra_data_Junctions";
// The junction association shapefile, after the network directory ("°" as UTF-8).
inline constexpr std::string_view brindel_association_shapefile = "Associated_Reservoirs°Total";
inline constexpr std::string_view brindel_reservoir_shapefile = "Reservoirs";

// The arguments of the build: each pair holds the file of the first and of the second
// computation; output_folders the network directory with the first export, then the folder
// of the final export; reservoir_files one table file per reservoir.
struct BRINDEL_NETWORK_FILES {
  std::array<std::string, 2> brindel_files;
  std::array<std::string, 2> orlhain_files;
  std::array<std::string, 2> vossdal_files;
  std::array<std::string, 2> client_files;
  std::string initial_volume_file;
  std::array<std::string, 2> output_folders;
  double maximum_time = 0.0;
  std::array<std::string, 3> reservoir_files;
};

// Builds the network in place. Without association_folder the association is computed from
// the first three chambers and written under "New_Assoc_Chambers/" of the working folder;
// with it the junctions' "AsgRsrv" files of that folder (followed directly by
// "Extra_data_Junctions") are read. keep_exchange_names true leaves the junctions' exchange
// names as read. The network keeps the tables it was bound to.
//
// Stops with a message naming the limit, before any file is written, when: more client names
// are collected than client tables; the network has fewer than three chambers or more
// reservoirs than reservoir tables; a record of the initial-volume file names no chamber; an
// assigned reservoir number to redirect by lies outside the collected names, or no name is
// collected to redirect; a history of the network holds fewer than 721 steps.
void build_brindel_network(NETWORK_BERNOULLI& network, const BRINDEL_NETWORK_FILES& files,
                           std::optional<std::string_view> association_folder = std::nullopt,
                           std::optional<bool> keep_exchange_names = std::nullopt,
                           const BRINDEL_NETWORK_CONFIGURATION& configuration = {});

}  // namespace nolt
