#pragma once
// The demand patterns of the client network's studies: client-group exchanges and their
// assignment to the chambers, residential building classes with the redistribution and the
// random redraw of their customers, the client-type shares of the chambers, the transfer of
// client data between network copies and the file of starting volumes of the storages.
//
// A chamber's customer numbers are its `exchange_factor`, row-parallel to its
// `exchange_names` (count `exchange_name_count`); its exchange-position list is `exchange_ids`.
// A link slot holding neither a pipe nor a pump is an exchange link; its base demand is
// `exchange_base` at the slot. The network's exchange slots are `exchange_series`
// (1..exchange_count, a null slot holds no table). Names compare as 255-character texts with
// trailing blanks ignored (`network_names_match`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "network/model/network.hpp"
#include "network/preparation/chamber_attribute_files.hpp"

namespace nolt {

// ---- Client groups ----

// Exchanges 1 to g (g = group_count, 14 when absent; a smaller count is raised to 14) become
// the client groups "Orlhain_1".."Orlhain_4", "Brindel_1".."Brindel_4", "Vossdal_1".."Vossdal_3"
// and "Other_1", "Other_2", ...: one row per time step (time, hourly factor, hour of the day).
// The sub-network groups read main_consumption_table(h, group, family) (the Vossdal family with
// the opposite sign), the other groups minus pattern_table(h, column) / S, column 1, 2, 3, 1,
// ..., S the sum of other_customer_totals (factors 0 when S is 0: no other customers). group_names
// and former_exchange_names are filled only when they are not allocated (the names of exchanges 1
// to 10 before they are renamed), so that later copies reuse the lists of the first. An empty slot
// gets a table of its own. Hourly tables smaller than 24 x 3 and 24 x 4 x 3, or fewer group
// names than groups, stop with a message.
void build_client_type_patterns(NETWORK_BERNOULLI& network, const Array2<double>& pattern_table,
                                const Array3<double>& main_consumption_table,
                                Array1<std::string>& group_names,
                                Array1<std::string>& former_exchange_names,
                                const Array1<double>& other_customer_totals,
                                std::optional<int32_t> group_count = std::nullopt);

// Every chamber after the storage chambers that has exchanges drops them and takes the group
// exchanges chosen by the former name of its first exchange ("Brin_Reserv" 1-4, "Orl_Reserv"
// 5-8, "Vossdal_Pattern" 9-11, any other 12 to group_count), each carrying the chamber's former
// customer total; a chamber without exchanges gains the other groups with customer numbers 0.
// group_names is not used.
void assign_reservoir_patterns(NETWORK_BERNOULLI& network, const Array1<std::string>& group_names,
                               const Array1<std::string>& former_exchange_names,
                               std::optional<int32_t> group_count = std::nullopt);

// The junctions of an imported network have room for two exchanges only: every chamber after
// the storage chambers is given room for `count` exchange links beside its pipes and pumps, so
// that the client groups can be attached to it.
void reserve_chamber_exchange_links(NETWORK_BERNOULLI& network, int32_t count);

// Attaches the exchange table to the chamber as a new exchange carrying `customers`; false
// (nothing attached) when the chamber already lists that name or has no room left.
bool attach_exchange_with_customers(NETWORK_BERNOULLI& network, CHAMBER& chamber,
                                    TABULAR_VALUES& table, double customers);

// ---- Client types ----

// The consumer types present at one chamber (name and customer value of each entry, in the
// chamber's order), with the lists the client-type demands read: positions in the value lists
// and the share of the chamber's customers each entry holds, then possibly the remainder. The
// network model does not carry them, so a study keeps one per chamber beside its network.
struct CHAMBER_CLIENT_TYPES {
  Array1<std::string> names;
  Array1<double> values;
  DYNAMIC_LIST_OF_INTEGER type_positions;
  DYNAMIC_LIST_OF_DOUBLE shares;
  CHAMBER_CLIENT_TYPES() {
    type_positions.init_list_of_integer(1);
    shares.init_list_of_double(1);
  }
};

// Extends, for every chamber (types(c) for chamber c), its type positions (in value_lists,
// looked up by name) and its shares v / T (T the chamber's customer total), then the remainder
// with the position of the chamber's own name; single_pattern non-zero gives each chamber the
// remainder 1 only. Repeated types are pooled on their first entry, the later entries marked
// with -1. The lists are never emptied, so a second call appends a second set.
void build_chamber_client_type_shares(NETWORK_BERNOULLI& network,
                                      Array1<CHAMBER_CLIENT_TYPES>& types,
                                      const Array1<DYNAMIC_LIST_OF_DOUBLE>& value_lists,
                                      int32_t value_list_count, int32_t single_pattern);

// ---- Network copies ----

// With chamber_map unallocated: builds it (chamber g of network -> position of its namesake in
// comparison, -1 when none, the last namesake winning) and copies the namesakes' customer
// numbers. With it allocated: every link slot's base demand is set to 0, then those of the
// namesake's exchange links are copied onto the slots from the chamber's first exchange link
// on. Copies stop at the end of the receiving lists.
void transfer_chamber_demands(NETWORK_BERNOULLI& network, NETWORK_BERNOULLI& comparison,
                              Array1<int32_t>& chamber_map);

// ---- Building classes ----

// Prepares one imported client network for the studies by residential building class: keeps
// class_count classes, moves the other classes' customers onto them (redistribute_customers,
// mode 2), optionally redraws them (randomise_class_customers), sets the neighbouring networks'
// customers, the Hazen-Williams roughness of the materials, the daily exchange tables over the
// horizon and the optimiser options. The first call (start tables unallocated) records
// the start discharges and heads and builds class_names, other_exchange_names and
// exchange_class_flags; later calls on other copies reuse them and recompute
// other_customer_totals only.
void build_building_class_patterns(
    NETWORK_BERNOULLI& network, int32_t class_count, Array1<double>& pipe_start_discharges,
    Array1<double>& valve_start_discharges, Array1<double>& chamber_start_heads,
    Array1<int32_t>& exchange_class_flags, Array1<std::string>& class_names,
    Array1<double>& other_customer_totals, Array1<std::string>& other_exchange_names,
    double& other_customer_sum, int32_t& other_exchange_count, int32_t& fixed_exchange_count,
    std::optional<bool> random_reassignment = std::nullopt);

// The name of the client network's main storage, whose index the building-class set-up stores
// in the network's special storage-chamber index.
inline constexpr std::string_view main_storage_name = "Brindel";

// Moves the customers of every chamber not named in excluded_chambers onto the kept classes:
// mode 1 in equal whole shares, mode 2 each group to the nearest kept class of class_order
// (lower side first); any other mode changes nothing.
void redistribute_customers(NETWORK_BERNOULLI& network, int32_t class_count,
                            const Array1<std::string>& class_names,
                            const Array1<std::string>& excluded_chambers,
                            const Array1<std::string>& class_order, int32_t mode);

// Redraws the customers of the kept-class exchanges of every chamber in whole shares of
// uniform draws on [0, 1), the last one taking what remains of the chamber's whole total, then
// recomputes other_customer_totals for every name of other_exchange_names.
void randomise_class_customers(NETWORK_BERNOULLI& network, int32_t class_count,
                               const Array1<std::string>& class_names,
                               const Array1<std::string>& other_exchange_names,
                               Array1<double>& other_customer_totals, int32_t other_exchange_count,
                               int32_t pair_count);

// ---- Starting volumes ----

// Sets the starting volume, starting head and volume series of the storage chambers named in
// the file (a count line, then "name, volume" lines), and their level at every step. "X" reads
// nothing; a missing file changes nothing.
void read_chamber_values_file(NETWORK_BERNOULLI& network, std::string_view file_name);

}  // namespace nolt
