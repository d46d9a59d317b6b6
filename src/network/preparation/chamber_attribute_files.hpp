#pragma once
// The per-chamber attribute files of a network directory's node folders: one name-list file
// per attribute in the folder of a chamber kind ("Reservoirs" 1, "Extra_data_Junctions" 2,
// "Rsrv_closed" 3), named after the attribute with its kind letter as extension, a count line
// then one "chamber name,value" record per chamber. The attribute they carry here is the
// assigned reservoir "AsgRsrv" (code 23): the number, in a list of origin reservoirs, of the
// reservoir that supplies the chamber. A chamber keeps it in its supply_source, one value per
// used step (the shortest-path search writes every step alike).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

inline constexpr int32_t assigned_reservoir_code = 23;
inline constexpr std::string_view assigned_reservoir_attribute = "AsgRsrv";

// The chamber slots of a kind: 1 the reservoirs, 3 the closed reservoirs, 2 (and any other
// kind) the junctions; last < first when the network has none.
void chamber_kind_range(const NETWORK_BERNOULLI& network, int32_t kind, int32_t& first,
                        int32_t& last);

// The slot of the last chamber whose name equals `name` (trailing blanks ignored), -1 when
// none does.
int32_t find_chamber_index_by_name(const NETWORK_BERNOULLI& network, std::string_view name);

// The chamber's assigned reservoir: the first entry of its supply_source; a chamber that no
// search or file gave one reports the first chamber of its supply area (supply_chambers), as
// the node exports always did, and 0 without either.
int32_t assigned_reservoir_number(const CHAMBER& chamber);
// Every used step of the chamber's supply_source (at least one) takes the number.
void set_assigned_reservoir_number(CHAMBER& chamber, int32_t steps, int32_t number);

// The attribute file "AsgRsrv.I" of the chambers of `kind` in `folder`, written whole through
// a temporary file: their count, then "name,number" per chamber in slot order. False when the
// file cannot be written.
bool write_assigned_reservoir_file(const NETWORK_BERNOULLI& network, int32_t kind,
                                   std::string_view folder);

// The folder of the chambers of a kind in a network directory: "Reservoirs" (1),
// "Rsrv_closed" (3), "Extra_data_Junctions" (2 and any other kind).
std::string_view chamber_kind_folder(int32_t kind);

// The attribute files of a node folder, each a name-list file named after its attribute (any
// extension), one "chamber name,value" record per chamber:
//   every kind:  "AsgRsrv" (assigned reservoir number), "Minimum_H" (m, lower bound of the
//                head in the optimisation; negative for none), "Opt_Node" (1: a node of the
//                optimisation), "MultExchanges" (records "chamber,exchange,coefficient": the
//                chamber takes that exchange with that coefficient, 1 without a third field);
//   reservoirs:  "Section" (m2, plan area), "Max_Height" (m, roof height above the bottom),
//                "Initial_H" (m of water above the bottom at the start), "Held_Head" (1: the
//                head stays at its initial level);
//   junctions:   the row-parallel pair "ConsMeters" / "BC_Water_Exchanges" (record r gives a
//                junction, a client count and an exchange name whose extension is dropped),
//                or "ConsMet_Alt" / "BC_Wtr_Exch_Alt" when the directory lists unused meters
//                ("Unused_MC" with one record or more).
// A record naming no chamber of the kind is skipped, and so is a meter record naming no
// junction; one WARNING per file gives their count. A record of a chamber that names an
// exchange no pattern of the network bears stops with the file, the record and the name; a
// meter or exchange file without a record says so in a WARNING. A tank attribute file that is
// empty (or announces records and holds none), that gives a tank twice, or a section file
// that announces a record for every tank and lacks one stops with the file and the tank.
// Files of names not listed above are reported once in a WARNING as not read. A value that is
// no number, a section or roof height not above zero or a negative initial height stops with
// the file, the record and the value.
struct CHAMBER_ATTRIBUTE_NAMES {
  static constexpr std::string_view section = "Section";
  static constexpr std::string_view roof = "Max_Height";
  static constexpr std::string_view initial_height = "Initial_H";
  static constexpr std::string_view held_head = "Held_Head";
  static constexpr std::string_view minimum_head = "Minimum_H";
  static constexpr std::string_view optimisation_node = "Opt_Node";
  static constexpr std::string_view exchanges = "MultExchanges";
  static constexpr std::string_view meters = "ConsMeters";
  static constexpr std::string_view meter_exchanges = "BC_Water_Exchanges";
};

// Reads the attribute files of the chambers of `kind` from `folder`; without a folder only
// "AsgRsrv" is read, from the network's attribute folder (network_attribute_folder), where
// write_reservoir_files puts it. The evaluation argument is the caller's preprocess option,
// which these files do not depend on.
void read_reservoirs(NETWORK_BERNOULLI& network, int32_t kind, int32_t evaluation,
                     std::optional<std::string_view> folder = std::nullopt);

// Writes the attribute files that read_reservoirs reads back for the chambers of `kind` into
// `folder` (created when missing), each whole through a temporary file: for the reservoirs
// their tank data, minimum heads, optimisation flags and exchanges; for the junctions their
// minimum heads, optimisation flags and the meter pair of their exchanges; "AsgRsrv" when a
// chamber of the kind has an assigned reservoir. False when a file cannot be written.
bool write_chamber_attribute_files(const NETWORK_BERNOULLI& network, int32_t kind,
                                   std::string_view folder);

// The folder of the network's attribute files: its simulation_path (its directory directly
// followed by its generic name) cleaned and ended with a separator.
std::string network_attribute_folder(const NETWORK_BERNOULLI& network);

}  // namespace nolt
