#pragma once
// Readers of the per-element files of a network directory's element folder: the first-values
// files of pipes, pumps, valves and weirs (with the valves' opening and local-loss series),
// the closed-valve attribute text, the valve and weir coefficient files, and the pump curve,
// pattern and coefficient files.
//
// Element designation: a file names an element by the zone number and the position of its
// vector in the network vector set; the element is the vector's element number (its
// `tree_index`, set by the name transfer), the index in the network's array of that kind. A
// designation outside the vector set, or of a vector that stands for no element of the kind, is
// passed over with its lines. Every reader stops at the end of its file: a block cut short
// keeps what was read and a WARNING names the file.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/text_table.hpp"
#include "network/model/network.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class TREE_ZONES;

// The vector at `position` of zone `zone` (its vectors with values, or its plain vectors when
// it has none); nullptr outside the set.
VECTOR* network_vector_at(const ZONES& vectors, int32_t zone, int32_t position);
// The element number of that vector (its tree_index when at least 1), 0 when there is none.
int32_t network_element_number(const ZONES& vectors, int32_t zone, int32_t position);

// One first-values file (blocks of a "zone,position[,name]" header and n_saved_steps value
// lines, the first min(used_step_count, n_saved_steps) of them stored) into the series of
// the elements of `kind` (1 pipes, 2 pumps, 3 valves, 4 weirs); for valves `selector` absent
// gives first_values, 1 the opening series (relative_opening), any other value the local-loss
// series (singular_loss). With `averages` (one list per zone), each block's mean goes to the
// position its header names instead, the elements untouched. A missing file reads nothing.
void read_element_first_values(NETWORK_BERNOULLI& network, const ZONES& vectors,
                               std::string_view file_name, int32_t kind,
                               Array1<DYNAMIC_LIST_OF_DOUBLE>* averages = nullptr,
                               std::optional<int32_t> selector = std::nullopt);

// "Closed_valve": character 1 "C" closed, character 2 "C" closing (else opening when "O"), the
// rest the manoeuvre value (-99999.0 when blank; a rest that is no number stops).
void parse_closed_valve_text(VALVE& valve, std::string_view text);
// "VALVE_COEF" ".vaco": blocks of a "3,position,name" header, a count line and that many
// values, into the valve's needle_coefficients.
void read_valve_coefficient_file(NETWORK_BERNOULLI& network, const ZONES& vectors,
                                 std::string_view file_name);
// "K_Coeff" ".kcd": lines "4,weir number,first,second" into the weir's two smoothing
// coefficients. A missing file reads nothing and says so.
void read_weir_coefficient_file(NETWORK_BERNOULLI& network, std::string_view file_name);
// "Coeff_Pumps" ".coef": blocks of a pump-name line, a count line and that many values, into
// the named pump's head coefficients. Names match exactly, leading and trailing blanks aside.
void read_pump_coefficient_file(NETWORK_BERNOULLI& network, std::string_view file_name);
// "Pu_Tu_coeff" ".tcef": blocks of a "zone,position" line, the two steepness pairs, four
// counts and the values of the head, aux (third count), size (second count) and aux size
// (fourth count) coefficients.
void read_pump_turbine_coefficient_file(NETWORK_BERNOULLI& network, const ZONES& vectors,
                                        std::string_view file_name);
// The pump files of `folder` (ending with a separator), in order: first values, each pump's
// ".pcrv" curve (then its characteristic fitted) and ".ptrn" pattern, the two coefficient
// files, then the first values of the pumps inserted into the pipes of `inserted_pipes`.
void read_pump_files(NETWORK_BERNOULLI& network, const ZONES& vectors, std::string_view folder,
                     const DYNAMIC_LIST_OF_CHARACTER* inserted_pipes = nullptr);

}  // namespace nolt
