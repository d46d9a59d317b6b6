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

// The attribute files of the chambers of `kind` in `folder` (absent: the network's attribute
// folder): "AsgRsrv.I" gives every chamber of
// that kind that a record names its assigned reservoir (a record naming no chamber of the kind
// is passed over; the last record of a chamber wins). A missing file reads nothing. The
// evaluation argument is the caller's preprocess option, which these files do not depend on.
void read_reservoirs(NETWORK_BERNOULLI& network, int32_t kind, int32_t evaluation,
                     std::optional<std::string_view> folder = std::nullopt);

// The folder of the network's attribute files: its simulation_path (its directory directly
// followed by its generic name) cleaned and ended with a separator.
std::string network_attribute_folder(const NETWORK_BERNOULLI& network);

}  // namespace nolt
