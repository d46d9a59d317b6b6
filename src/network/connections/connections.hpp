#pragma once
// How the elements of a network join its chambers: the chambers' link positions for pipes and
// pumps (pipes and pumps first, exchange positions after them, each in connection order),
// their removal, the link kinds, half-lengths and supply test that the rows read, and the
// insertion of a turbine branch into a pipe.

#include <cstdint>

#include "network/chambers/chamber.hpp"
#include "network/links/pipe_family.hpp"
#include "network/model/network.hpp"
#include "network/turbines/pump.hpp"

namespace nolt {

// Appends the link (the pump) to the chamber's positions: side 1 it enters, side 2 it leaves.
// A full chamber prints "Erreur : problème de connexion" and leaves it out.
void connect_chamber_pipe(CHAMBER& chamber, PIPE& link, int8_t side);
void connect_chamber_pump(CHAMBER& chamber, PUMP_LINEAR& pump, int8_t side);
// The pump leaves its first chamber and enters its second; both refer to it, it refers to
// their heads at the network's current step, and its connection is checked.
void connect_pump_to_chambers(PUMP_LINEAR& pump, CHAMBER& first, CHAMBER& second);

// Both chambers attached: connected and in operation; otherwise not connected (the operation
// flag kept).
void check_pump_connected(PUMP_LINEAR& pump);

// Removes the link (the pump) from both end chambers' positions; the later positions move
// down in their order. The element keeps its own chamber references.
void disconnect_pipe_from_chambers(PIPE& link);
void disconnect_pump_from_chambers(PUMP_LINEAR& pump);
void reset_pipe_connections(PIPE& link);
void reset_pump_connections(PUMP_LINEAR& pump);

// Attaches the network's exchange series that bear the identifier of `series` (its `tag`) to
// the chamber: each is renumbered by its position i in the network's list, named
// "Exchange" followed by i when it is unnamed ("XXX"), and lists the chamber once; the
// chamber records the series' name and number (a new name gets the exchange value 0.0) and binds an exchange position to the series'
// values (row p for step p of a per-step series, kind `user_code` 2; the row that column 3
// names when it has three columns; the interpolated first data column otherwise). Names
// compare with trailing blanks ignored; attaching a series again takes no new position and
// leaves the chamber's exchange count as it was.
void connect_chamber_exchanges(NETWORK_BERNOULLI& network, CHAMBER& chamber,
                               TABULAR_VALUES& series);
// The series gives the chamber's volume, which is then held: the chamber takes a named
// series' name, an unnamed series the chamber's.
void link_chamber_exchange_record(CHAMBER& chamber, TABULAR_VALUES& series);
// Unbinds the registered exchange positions and drops them from the link count.
void reset_chamber_exchange_history(CHAMBER& chamber);

// Link kind of every position: 1 a pipe, 2 a pump, an exchange position keeps its kind.
void set_chamber_link_kinds(CHAMBER& chamber);
// True as soon as one plain chamber listed as supplying this one holds water.
bool any_listed_chamber_wet(const NETWORK_BERNOULLI& network, const CHAMBER& chamber);
// result 0 when the chamber passes water from a pipe to a pump that is not connected and whose
// far chamber is numbered; -1 otherwise.
void detect_pass_through_chamber(const CHAMBER& chamber, int32_t& result);
// Builds chamber slot `number` of the network as a copy of the source's set-up and initial
// state (the level-volume relation for a plain chamber only).
void copy_chamber_from(NETWORK_BERNOULLI& network, int32_t number, const CHAMBER& source);
void attach_chamber_object(CHAMBER& chamber, OPENGL_ITEM* object);

// Inserts the turbine branch of group k into pipe p: the group's six chambers, two valves
// ("vanne_levante" and "vanne_papillon"), four pipes and pump, counted back from the ends of
// the network's arrays, form two parallel branches from a new node after pipe p to its
// downstream chamber; pipe p becomes 4 m shorter.
void install_valves(NETWORK_BERNOULLI& network, int32_t p, int32_t k);

// Every pipe, then every pump, in array order, leaves its end chambers and joins them again, so
// that the chambers' positions for them are made afresh in that order (after the positions of
// the other links); an element missing an end chamber is left as it is.
void rebuild_element_connections(NETWORK_BERNOULLI& network);

}  // namespace nolt
