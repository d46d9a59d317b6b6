#pragma once
// Head value files of network variants and the pool of their samples.
//
// A head value file lies in its network's folder, named Head_Value_<id>_1_<U>_2.txt (id the
// absolute identifier of a compared network or the master's code, U "Number of used MC
// configs"); it holds one line per chamber in the network's chamber order (line k belongs to
// chamber k whatever it says): the chamber name, the head and the standard deviation of the
// head, the master's file without the name unless "Special structure files" is set.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/sets.hpp"
#include "network/model/network.hpp"
#include "network_studies/classification/classification_settings.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// The pooled samples of all compared networks. Entry s of every list belongs to sample s.
struct SAMPLE_POOL {
  DYNAMIC_SET_OF_DOUBLE values;  // member 1 the heads, member 2 the standard deviations
  // The network (1..N in identifier order) and the number within it of every sample: kept as
  // read, and the working copies the classification sorts along.
  DYNAMIC_LIST_OF_INTEGER networks, working_networks;
  DYNAMIC_LIST_OF_INTEGER samples, working_samples;
  DYNAMIC_LIST_OF_INTEGER network_sample_counts;  // entry n: the samples of network n
  int32_t total = 0;                              // P
  // Collected for the scatter files only: member n one value per line of network n's file, the
  // pooled value when the line is accepted, 0 otherwise.
  DYNAMIC_SET_OF_DOUBLE scatter_heads, scatter_deviations;
};

// The file of a network folder: Head_Value_<identifier>_1_<configurations>_2.txt.
std::string head_value_file_name(std::string_view folder, int32_t identifier,
                                 int32_t configurations);

// Reads the lines of a head value file up to its end (with_name: a text item first). A file
// that cannot be opened, a line that is not of that form, or fewer than `minimum_lines` lines
// stop with a message naming the file.
void read_head_value_file(std::string_view file, bool with_name, int32_t minimum_lines,
                          DYNAMIC_LIST_OF_DOUBLE& heads, DYNAMIC_LIST_OF_DOUBLE& deviations);

// Reads the head value files of the compared networks (and of the master in master mode,
// whose chamber names are `master_names`) and pools the accepted lines: a line is accepted when
// its chamber's entry in the chamber map against the reference names (the master's, else the
// network's own) is 1 or more; in master mode the master's values of that entry are subtracted.
// Lines beyond a network's chamber count are ignored.
void pool_head_value_files(const CLASSIFICATION_SETTINGS& settings,
                           const std::vector<std::unique_ptr<NETWORK_BERNOULLI>>& networks,
                           const DYNAMIC_LIST_OF_INTEGER& identifiers,
                           const Array1<std::string>& master_names,
                           const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& special_points,
                           const DYNAMIC_LIST_OF_INTEGER& selected_points, SAMPLE_POOL& pool);

// The names of the chambers of a network, in chamber order.
Array1<std::string> network_chamber_names(const NETWORK_BERNOULLI& network);

// The chamber map of network n against its reference names: the master's in master mode, its
// own otherwise (select_nodes_by_position, mode 1).
void reference_chamber_map(const CLASSIFICATION_SETTINGS& settings,
                           const NETWORK_BERNOULLI& network,
                           const Array1<std::string>& master_names,
                           const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& special_points,
                           const DYNAMIC_LIST_OF_INTEGER& selected_points, Array1<int32_t>& map);

}  // namespace nolt
