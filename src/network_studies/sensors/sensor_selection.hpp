#pragma once
// Sensors chosen greedily from the daily results that a Monte Carlo study stored per chamber.
//
// The nodes are the chambers of the correspondence list L (node j is chamber L(j)); nodes
// 1 .. NR are the network's reservoirs, which are sensors from the start, the others the
// candidates. Each node's daily statistics over the U used configurations give its mean daily
// standard deviation S; the most variable node that no sensor represents yet becomes the next
// sensor, and every candidate whose daily course correlates with it above the threshold T
// (strictly) is represented by it. A zero daily standard deviation makes a correlation that is
// not a number, which never covers.
//
// Daily statistics divide by the 24 hours of a day; a correlation takes exactly the first 24
// rows of every table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/sets.hpp"
#include "core/containers/text_table.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The stored results of the nodes: one spill file per node, read whole from its start each
// time its tables are needed (nothing is cached), M tables in configuration order.
class NODE_RESULT_FILES {
 public:
  // A spill file that does not exist stops with a message naming it.
  NODE_RESULT_FILES(const DYNAMIC_LIST_OF_INTEGER& chambers, std::vector<std::string> files,
                    int32_t configurations);

  // The tables of node j. A file with fewer than `used` tables, or a used table of fewer than
  // 24 rows, stops with a message naming the chamber, the file and the counts.
  const Array1<DOUBLE_ARRAY>& read_node_tables(int32_t node, int32_t used,
                                               Array1<int32_t>& statuses);
  int32_t node_count() const { return static_cast<int32_t>(files_.size()); }
  int32_t chamber(int32_t node) const { return chambers_.values(node); }

 private:
  const DYNAMIC_LIST_OF_INTEGER& chambers_;
  std::vector<std::string> files_;
  int32_t configurations_;
  DYNAMIC_LIST_OF_EXTRACTED_RESULT reader_;
  Array1<DOUBLE_ARRAY> tables_;
};

struct SENSOR_SELECTION {
  Array2<double> means, deviations;   // (node, configuration)
  Array1<double> mean_deviations;     // S by node; sorted along `order` by the choice
  Array1<int32_t> order;              // the node of each sorted position
  DYNAMIC_SET_OF_DOUBLE correlations;  // member i: r(i, j), j = NR + 1 .. n (sources only)
  Array1<int32_t> covered, groups;     // by node
  // The reservoirs (value -1), then the chosen sensors in the order of choice.
  DYNAMIC_LIST_OF_INTEGER sensor_chambers, sensor_numbers;
  DYNAMIC_LIST_OF_DOUBLE sensor_values;
  int32_t reservoir_count = 0;
};

// m(j, k), s(j, k) for the U used configurations of every node and S(j) their mean.
void compute_daily_statistics(NODE_RESULT_FILES& results, int32_t used, SENSOR_SELECTION& s);

// Appends r(i, j) for j = NR + 1 .. n to the list of node i: the mean over the used
// configurations of the covariance of the first 24 rows divided by both deviations, as an
// absolute value. Correlations that are not a number are counted in one WARNING line.
void compute_node_correlations(NODE_RESULT_FILES& results, DYNAMIC_SET_OF_DOUBLE& correlations,
                               int32_t n, int32_t i, int32_t reservoirs, int32_t configurations,
                               int32_t used, const Array2<double>& means,
                               const Array2<double>& deviations, Array1<double>& work,
                               Array1<int32_t>& statuses);

// The statistics, the reservoirs' coverage and the greedy choice of at most K sensors,
// numbered from NR + 1. The nodes 1 .. NR must be the chambers 1 .. NR.
void select_network_sensors(NODE_RESULT_FILES& results, int32_t reservoirs,
                            int32_t configurations, int32_t used, int32_t sensors_to_choose,
                            double threshold, SENSOR_SELECTION& s);

// The sensor list file name + "List_Sensors_" + K + ".txt" (one line per chosen sensor: its
// chamber's name, S, its corresponding name) and the junctions as the point shapefile
// name + "List_SensorsID_" + K with the columns "Canc_Stag" (group, -1 off the list), "Name",
// "Sensor" (-1 but at the sensors) and "CLIENTID" (the corresponding name).
void write_sensor_outputs(const NETWORK_BERNOULLI& network, std::string_view name,
                          int32_t sensors_to_choose, const DYNAMIC_LIST_OF_INTEGER& chambers,
                          const Array1<std::string>& corresponding_names,
                          const SENSOR_SELECTION& s,
                          const DYNAMIC_LIST_OF_CHARACTER& special_names);

// The file names of the study: name + "List_Sensors_" + K + ".txt" and the shapefile stem.
std::string sensor_list_file_name(std::string_view name, int32_t sensors_to_choose);
std::string sensor_shapefile_stem(std::string_view name, int32_t sensors_to_choose);

}  // namespace nolt
