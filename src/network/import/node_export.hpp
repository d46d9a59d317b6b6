#pragma once
// The reservoirs or junctions of a network as a PointZ shapefile: one point per chamber at its
// node, with the attribute columns that a list of column codes selects (names, client classes,
// exchanges, head statistics and the results of network studies given as arrays by chamber),
// and the three classifications behind some of those columns (head dispersion levels, client
// classes with their bound files, exchange classes).
//
// What the chambers give: their position, name, exchange names with one value each
// (exchange_factor: the clients or meters behind the exchange), head by used step and their
// assigned reservoir (assigned_reservoir_number: the first step of supply_source, which the
// shortest-path search and the "AsgRsrv" attribute files fill).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/text_table.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The optional arguments of the export, by column code; arrays are indexed by chamber index
// unless said otherwise.
struct NODE_EXPORT_ARGUMENTS {
  const Array1<int32_t>* level_values = nullptr;                 // 34
  const Array1<double>* mean_head_bounds = nullptr;              // 35, by class
  const Array2<double>* head_bounds = nullptr;                   // 36, (class, used step)
  const DYNAMIC_LIST_OF_CHARACTER* exchange_table = nullptr;     // 37, column 1 the names
  const DYNAMIC_LIST_OF_CHARACTER* exchange_column_names = nullptr;  // 37, column 1
  std::optional<int32_t> exchange_class_count;                   // 37
  std::optional<int32_t> exchange_class_step;                    // 37
  const Array1<int32_t>* lev_cvr_values = nullptr;               // 38, by index - offset
  int32_t lev_cvr_offset = 0;
  int32_t dispersion_class_count = 5;                            // 39
  const Array2<int32_t>* covar_values = nullptr;                 // 41, (j, chamber)
  const Array2<double>* coval_values = nullptr;                  // 40, (j, chamber)
  const Array3<int32_t>* parameter_stats = nullptr;              // 42-44, (chamber, k, j)
  const Array3<int32_t>* parameter_precisions = nullptr;         // 45-47, (chamber, k, j)
  const Array1<int32_t>* perc_cl_values = nullptr;               // 48
  const Array2<int32_t>* extra_table = nullptr;                  // 49, (chamber, j)
  const Array1<std::string>* extra_names = nullptr;              // 49, by j
  const Array1<int32_t>* canc_stag_values = nullptr;             // 52
  const Array1<int32_t>* sensor_values = nullptr;                // 53
  const Array1<std::string>* client_ids = nullptr;               // 54
  const Array1<int32_t>* mean_err_values = nullptr;              // 55
  const Array1<int32_t>* std_err_values = nullptr;               // 56
  int32_t client_class_count = 5;                                // 5; below 3 counts as 3
  const Array1<double>* client_class_fractions = nullptr;        // 5
  const Array1<double>* client_class_bounds = nullptr;           // 5, direct bounds
};

// Mode 1 the reservoirs (one column "AsgRsrv", the chamber index), mode 2 the junctions (the
// columns of the codes in list order, then "SpecNode" when special names are given); the
// closed reservoirs never. Written to the network directory + file_stem. Codes 48 and 49 whose
// arrays are absent become 22 and -1 in the caller's list. A column name longer than the 10
// bytes of a dBASE field name is left out of the table with a WARNING.
void export_nodes_with_attributes(const NETWORK_BERNOULLI& network, int32_t mode,
                                  DYNAMIC_LIST_OF_INTEGER& column_codes,
                                  std::string_view file_stem,
                                  const DYNAMIC_LIST_OF_CHARACTER* special_node_names = nullptr,
                                  const NODE_EXPORT_ARGUMENTS& arguments = {});

// The text padded on the left with zeros to `width` characters ("3" gives "03").
void pad_with_zeros(std::string& result, std::string_view text, int32_t width);

// levels(first..last): the class (1..class_count, equal widths between the smallest and the
// largest spread) of each chamber's head spread sqrt(sum (head(t) - mean)^2) over the used
// steps; a spread above every bound by rounding takes the last class.
void compute_head_dispersion_levels(const NETWORK_BERNOULLI& network, int32_t last, int32_t first,
                                    int32_t class_count, Array1<int32_t>& levels);

// classes(1..last): the client class of each chamber of first..last by its client count (the
// sum of its exchange values, each truncated), with bounds 0, min(largest, 5), then fractions
// of the rest up to the largest count, or the direct bounds; the class rises by at most one per
// chamber in ascending count order. class_count is raised to 3 when smaller; fractions are set
// to 0.2, 0.4, ... when empty. Writes export_path + "_Bound_Clients.txt" (the bounds) or, with
// direct bounds, "_Bound_Clients_Dir.txt" (the direct bounds, then the largest count).
void classify_nodes_by_client_count(const NETWORK_BERNOULLI& network, std::string_view export_path,
                                    int32_t first, int32_t last, Array1<int32_t>& classes,
                                    int32_t& class_count, Array1<double>& fractions,
                                    const Array1<double>* direct_bounds);

// For each row of the exchange table: its column text (filled per chamber by the export), and
// with at least two classes the largest value over the chambers and the class bounds
// bounds(class, row).
void prepare_exchange_classes(const NETWORK_BERNOULLI& network, int32_t first, int32_t last,
                              Array1<int32_t>& largest, Array1<std::string>& texts,
                              const DYNAMIC_LIST_OF_CHARACTER* exchange_table,
                              std::optional<int32_t> class_count, std::optional<int32_t> step,
                              Array2<int32_t>& bounds);

}  // namespace nolt
