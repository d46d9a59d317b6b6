#pragma once
// Valve cases of the network tests with EPANET's steady state: every valve kind, the states of
// pressure-reducing valves, check and pressure-sustaining valves.
//
// The reference values were computed once with epanet-js 0.8 under node: each case's
// network as test::epanet_input writes it (tests/network_reference/epanet_solve.mjs, "Units
// LPS", "Headloss H-W", "Accuracy 1e-12"). A square gate of width w is given to EPANET as the
// circular valve of the same section; a gate is EPANET's throttle valve whose coefficient is
// the gate's singular loss at its opening (2.06 half open, 0 fully open); a flow-control valve
// gets a setting it never reaches, so that it passes what the network gives it, as this
// toolkit's does; pressure settings are heads over junctions at elevation 0. Every pipe has
// the diameter matched_diameter (network_reference_state.hpp).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "network/run/run_fixtures.hpp"
#include "network_reference_state.hpp"

namespace nolt::test {

inline NETWORK_CASE::LINK valve_case_pipe(int32_t from, int32_t to, double c, double q) {
  return {from, to, matched_diameter, 1000.0, c, 8, q};
}

inline NETWORK_CASE::VALVE_LINK valve_case_valve(int32_t from, int32_t to, const std::string& type,
                                                 double width, double setting, double opening,
                                                 double q) {
  NETWORK_CASE::VALVE_LINK v;
  v.from = from;
  v.to = to;
  v.type = type;
  v.width = width;
  v.setting = setting;
  v.opening = opening;
  v.discharge = q;
  return v;
}

struct VALVE_CASE {
  std::string name;
  NETWORK_CASE network;
  std::map<std::string, double> heads;  // m, EPANET's, by node
  std::map<std::string, double> flows;  // m3/s, EPANET's, by link
  int32_t start_state = 0;              // the valve's control state at the start
  // m3/s of reverse flow a valve or pump may show: 0 asks every one to pass forward flow or
  // none; a reducing valve that holds its setting with no flow through it may end on a
  // discharge of round-off size of either sign.
  double reverse_allowance = 0.0;
};

inline std::vector<VALVE_CASE> valve_cases() {
  std::vector<VALVE_CASE> cases;
  {
    // R1 -> P1 -> J1 -> PRV (30 m) -> J2 (0.2 m3/s): the valve regulates.
    NETWORK_CASE c;
    c.stores = {{0.0, 60.0}};
    c.junctions = {{0.0, 0.0, 59.0}, {0.0, 0.2, 30.0}};
    c.links = {valve_case_pipe(1, 2, 120.0, 0.2)};
    c.valves = {valve_case_valve(2, 3, "PRV", 0.3, 30.0, 1.0, 0.2)};
    cases.push_back({"PRV regulating",
                     c,
                     {{"J1", 59.075323963}, {"J2", 29.999999978}},
                     {{"P1", 0.2}, {"V1", 0.2}}});
  }
  {
    // The same valve set at 40 m below a reservoir at 30.5 m: it stays open.
    NETWORK_CASE c;
    c.stores = {{0.0, 30.5}};
    c.junctions = {{0.0, 0.0, 30.0}, {0.0, 0.2, 29.0}};
    c.links = {valve_case_pipe(1, 2, 120.0, 0.2)};
    c.valves = {valve_case_valve(2, 3, "PRV", 0.3, 40.0, 1.0, 0.2)};
    cases.push_back({"PRV open",
                     c,
                     {{"J1", 29.575323962}, {"J2", 29.575321809}},
                     {{"P1", 0.2000000001}, {"V1", 0.2}}});
  }
  {
    // R1 (50 m) -> P1 -> J1 (0.1 m3/s) -> PSV (48 m) -> J2 -> P2 -> R2 (20 m): the valve holds
    // its upstream head.
    NETWORK_CASE c;
    c.stores = {{0.0, 50.0}, {0.0, 20.0}};
    c.junctions = {{0.0, 0.1, 48.0}, {0.0, 0.0, 21.0}};
    c.links = {valve_case_pipe(1, 3, 100.0, 0.25), valve_case_pipe(4, 2, 100.0, 0.15)};
    c.valves = {valve_case_valve(3, 4, "PSV", 0.3, 48.0, 1.0, 0.15)};
    cases.push_back({"PSV",
                     c,
                     {{"J1", 48.000000016}, {"J2", 20.787150928}},
                     {{"P1", 0.2527877865}, {"P2", 0.1527878118}, {"V1", 0.1527877865}}});
  }
  for (const double back : {30.0, 60.0}) {
    // The same with a second sustaining valve back to back, from J2 to J1, set below or above
    // the heads about it: it would pass reverse flow and closes, the first one holding J1.
    NETWORK_CASE c;
    c.stores = {{0.0, 50.0}, {0.0, 20.0}};
    c.junctions = {{0.0, 0.1, 48.0}, {0.0, 0.0, 21.0}};
    c.links = {valve_case_pipe(1, 3, 100.0, 0.25), valve_case_pipe(4, 2, 100.0, 0.15)};
    c.valves = {valve_case_valve(3, 4, "PSV", 0.3, 48.0, 1.0, 0.15),
                valve_case_valve(4, 3, "PSV", 0.3, back, 1.0, 0.15)};
    cases.push_back({"PSV back to back, set at " + std::to_string(int(back)) + " m",
                     c,
                     {{"J1", 48.000000016}, {"J2", 20.787151169}},
                     {{"P1", 0.2527877865}, {"P2", 0.1527878371}, {"V1", 0.1527877865},
                      {"V2", 0.0}}});
  }
  {
    // R1 feeds J2 (0.3 m3/s) through P2 and through P1, J1 and a flow-control valve.
    NETWORK_CASE c;
    c.stores = {{0.0, 40.0}};
    c.junctions = {{0.0, 0.0, 39.0}, {0.0, 0.3, 39.0}};
    c.links = {valve_case_pipe(1, 2, 120.0, 0.15), valve_case_pipe(1, 3, 100.0, 0.15)};
    c.valves = {valve_case_valve(2, 3, "FCV", 0.3, 0.0, 1.0, 0.15)};
    cases.push_back({"FCV",
                     c,
                     {{"J1", 39.362343291}, {"J2", 39.362341530}},
                     {{"P1", 0.1636362529}, {"P2", 0.1363637475}, {"V1", 0.1636362527}}});
  }
  {
    // R1 -> P1 -> J1 -> half-open gate -> J2 (0.3 m3/s).
    NETWORK_CASE c;
    c.stores = {{0.0, 40.0}};
    c.junctions = {{0.0, 0.0, 39.0}, {0.0, 0.3, 38.0}};
    c.links = {valve_case_pipe(1, 2, 120.0, 0.3)};
    c.valves = {valve_case_valve(2, 3, "vanne_levante", 0.4, 0.0, 0.5, 0.3)};
    cases.push_back({"gate half open",
                     c,
                     {{"J1", 38.040656345}, {"J2", 37.671752591}},
                     {{"P1", 0.3}, {"V1", 0.3}}});
  }
  return cases;
}

// The three states of a pressure-reducing valve, reached from the state it starts in (open
// unless the case says otherwise): open with the plain loss of its gate when its upstream head
// is below the setting (also when it was found active), active when it holds its downstream
// head at the setting, closed when the downstream head exceeds the setting without it; and
// active in a loop, where a pipe in parallel takes part of the demand.
inline std::vector<VALVE_CASE> prv_state_cases() {
  std::vector<VALVE_CASE> cases;
  // The open and the active valve of the kinds above, and the open one found active, as an
  // earlier step whose upstream head was higher left it.
  const std::vector<VALVE_CASE> kinds = valve_cases();
  VALVE_CASE open = kinds[1];
  open.name = "open";
  VALVE_CASE active = kinds[0];
  active.name = "active";
  VALVE_CASE found_active = open;
  found_active.name = "open, found active";
  found_active.start_state = 1;
  cases = {open, found_active, active};
  {
    // R1 (60 m) -> P1 -> J1 -> PRV (30 m) -> J2 (0.05 m3/s) <- P2 <- R2 (45 m): R2 alone keeps
    // J2 above the setting; the valve closes.
    NETWORK_CASE c;
    c.stores = {{0.0, 60.0}, {0.0, 45.0}};
    c.junctions = {{0.0, 0.0, 59.0}, {0.0, 0.05, 44.0}};
    c.links = {valve_case_pipe(1, 3, 120.0, 0.05), valve_case_pipe(2, 4, 120.0, 0.05)};
    c.valves = {valve_case_valve(3, 4, "PRV", 0.3, 30.0, 1.0, 0.05)};
    cases.push_back({"closed",
                     c,
                     {{"J1", 60.0}, {"J2", 44.929046426}},
                     {{"P1", 0.0000000141}, {"P2", 0.0499999860}, {"V1", 0.0}}});
  }
  {
    // R1 (40 m) -> P1 -> J1 -> PRV (35 m) -> J2 (0.3 m3/s), and J1 -> P2 -> J3 (0.05 m3/s) ->
    // P3 -> J2 in parallel: the valve holds J2 at 35 m while the long way brings the rest.
    NETWORK_CASE c;
    c.stores = {{0.0, 40.0}};
    c.junctions = {{0.0, 0.0, 39.0}, {0.0, 0.3, 38.0}, {0.0, 0.05, 38.0}};
    NETWORK_CASE::LINK far = valve_case_pipe(2, 4, 120.0, 0.05);
    far.length = 3000.0;
    NETWORK_CASE::LINK back = valve_case_pipe(4, 3, 120.0, 0.0);
    back.length = 3000.0;
    c.links = {valve_case_pipe(1, 2, 120.0, 0.35), far, back};
    c.valves = {valve_case_valve(2, 3, "PRV", 0.3, 35.0, 1.0, 0.3)};
    cases.push_back(
        {"active in a loop",
         c,
         {{"J1", 37.393279699}, {"J2", 34.999999978}, {"J3", 35.767014669}},
         {{"P1", 0.3499992885}, {"P2", 0.1499006324}, {"P3", 0.0999006324}, {"V1", 0.2000986561}}});
  }
  {
    // R1 (60 m) -> P1 -> J1, then J1 -> PRV (40 m) -> J2 and J1 -> PRV (38.5 m) -> J3, and
    // J2 -> P2 -> J3 (0.05 m3/s): the first valve holds the zone at 40 m, above the second's
    // setting, which closes.
    NETWORK_CASE c;
    c.stores = {{0.0, 60.0}};
    c.junctions = {{0.0, 0.0, 59.0}, {0.0, 0.0, 59.0}, {0.0, 0.05, 59.0}};
    c.links = {valve_case_pipe(1, 2, 120.0, 0.05), valve_case_pipe(3, 4, 120.0, 0.025)};
    c.valves = {valve_case_valve(2, 3, "PRV", 0.3, 40.0, 1.0, 0.025),
                valve_case_valve(2, 4, "PRV", 0.3, 38.5, 1.0, 0.025)};
    cases.push_back(
        {"two in parallel",
         c,
         {{"J1", 59.929046395}, {"J2", 39.999999995}, {"J3", 39.929046433}},
         {{"P1", 0.0499999980}, {"P2", 0.0499999814}, {"V1", 0.0499999794}, {"V2", 0.0}}});
  }
  {
    // R1 -> P1 -> J1 -> PRV (30 m) -> J2 (0.05 m3/s) and nothing else, the valve found closed
    // (as an earlier step left it): closed, it would cut J2's demand off; it opens, and holds
    // J2 at its setting when R1 lies above it.
    const auto dead_end = [](double h) {
      NETWORK_CASE c;
      c.stores = {{0.0, h}};
      c.junctions = {{0.0, 0.0, h - 1.0}, {0.0, 0.05, 29.0}};
      c.links = {valve_case_pipe(1, 2, 120.0, 0.0)};
      c.valves = {valve_case_valve(2, 3, "PRV", 0.3, 30.0, 1.0, 0.0)};
      return c;
    };
    cases.push_back({"found closed before a dead end, opens",
                     dead_end(25.0),
                     {{"J1", 24.929046390}, {"J2", 24.929045850}},
                     {{"P1", 0.0499999999}, {"V1", 0.0499999999}},
                     -1});
    cases.push_back({"found closed before a dead end, active",
                     dead_end(35.0),
                     {{"J1", 34.929046390}, {"J2", 29.999999990}},
                     {{"P1", 0.05}, {"V1", 0.05}},
                     -1});
  }
  return cases;
}

// Check valves and pressure-sustaining valves in each of their states, between R1 (upstream)
// and R2 through P1 (R1 -> J1), the valve (J1 -> J2) and P2 (J2 -> R2), pipes of 500 m: a check
// valve (no loss of its own) closed by the higher head of R2 from a forward start, and open
// from a reverse start; a pressure-sustaining valve (40 m) open when R2 alone holds its
// downstream head above the setting, closed when R1 cannot bring its upstream head to the
// setting or R2 lies above R1. And a pressure-reducing valve (30 m) whose network starts at
// rest (every discharge 0, where the pipes' losses have no slope).
inline std::vector<VALVE_CASE> valve_state_cases() {
  std::vector<VALVE_CASE> cases;
  const auto network = [](double h1, double h2, double d1, double d2, const std::string& type,
                          double setting, double q) {
    NETWORK_CASE c;
    c.stores = {{0.0, h1}, {0.0, h2}};
    c.junctions = {{0.0, d1, 39.0}, {0.0, d2, 30.0}};
    c.links = {valve_case_pipe(1, 3, 120.0, q), valve_case_pipe(4, 2, 120.0, q)};
    for (NETWORK_CASE::LINK& l : c.links) l.length = 500.0;
    c.valves = {valve_case_valve(3, 4, type, 0.3, setting, 1.0, q)};
    return c;
  };
  cases.push_back({"check valve against a higher downstream head",
                   network(40.0, 50.0, 0.02, 0.01, "CV", 0.0, 0.05),
                   {{"J1", 39.993499310}, {"J2", 49.998199250}},
                   {{"P1", 0.0199999907}, {"P2", -0.0100000093}, {"V1", 0.0}}});
  cases.push_back({"check valve open from a reverse start",
                   network(40.0, 20.0, 0.02, 0.01, "CV", 0.0, -0.05),
                   {{"J1", 29.735878720}, {"J2", 29.735878110}},
                   {{"P1", 1.0666143150}, {"P2", 1.0366143340}, {"V1", 1.0466143200}}});
  cases.push_back({"sustaining valve open",
                   network(60.0, 50.0, 0.05, 0.0, "PSV", 40.0, 0.05),
                   {{"J1", 54.680113810}, {"J2", 54.680106290}},
                   {{"P1", 0.7479856105}, {"P2", 0.6979856104}, {"V1", 0.6979856102}}});
  cases.push_back({"sustaining valve closed below its setting",
                   network(35.0, 20.0, 0.05, 0.0, "PSV", 40.0, 0.05),
                   {{"J1", 34.964523180}, {"J2", 20.0}},
                   {{"P1", 0.0500000139}, {"P2", 0.0000000149}, {"V1", 0.0}}});
  cases.push_back({"sustaining valve closed against a higher downstream head",
                   network(45.0, 50.0, 0.05, 0.0, "PSV", 40.0, 0.05),
                   {{"J1", 44.964523200}, {"J2", 50.0}},
                   {{"P1", 0.0499999953}, {"P2", -0.0000000078}, {"V1", 0.0}}});
  {
    NETWORK_CASE c = network(60.0, 20.0, 0.0, 0.05, "PRV", 30.0, 0.0);
    c.links[0].length = 1000.0;
    c.junctions[0].head = 59.0;
    c.junctions[1].head = 29.0;
    cases.push_back({"reducing valve started at rest",
                     c,
                     {{"J1", 38.203469320}, {"J2", 29.999999880}},
                     {{"P1", 1.1017054770}, {"P2", 1.0517054770}, {"V1", 1.1017054770}}});
  }
  {
    // A zone fed by a pump from a low reservoir (R2 -> U1 -> J1, J1 to J5, J7, J9, J11, J15)
    // joined to a zone fed by gravity from R1 (J6, J10, J12 to J14) through a reducing valve
    // J5 -> J6 (41.41 m), and a dead end J8 behind a reducing valve J4 -> J8 (35.55 m). Once
    // the second valve goes active, the pump closes in the first iterations and the pumped
    // zone would have to draw from the gravity zone through that valve, against its
    // direction, an attempt that cannot converge: the valve closes and the pump runs again.
    NETWORK_CASE c;
    c.stores = {{0.0, 54.696350198891722}, {0.0, 6.7246111822409613}};
    c.junctions = {{14.042643627857224, 0.00022434521910899072, 35.0},
                   {3.6702119186586715, 0.0, 35.0},
                   {1.9271657363744201, 0.0010384223942167905, 35.0},
                   {9.2787736116478694, 0.00046830270850378578, 35.0},
                   {0.44422718233028996, 0.0017390623447412182, 35.0},
                   {7.4904744468533968, 0.0012998988440610583, 35.0},
                   {9.1292957525786207, 0.0, 35.0},
                   {11.707668821290603, 0.00052479329138621221, 35.0},
                   {6.5612322436668595, 0.0, 35.0},
                   {11.184527028217333, 0.00018249074849382364, 35.0},
                   {7.9391936901432389, 0.0014161799974567091, 35.0},
                   {7.6122135576714811, 0.0, 35.0},
                   {4.3168883040185015, 0.0, 35.0},
                   {9.5701142719439805, 0.0, 35.0},
                   {3.6848004417982616, 0.0, 35.0}};
    const auto link = [](int32_t from, int32_t to, double length, double c, double q) {
      NETWORK_CASE::LINK l = valve_case_pipe(from, to, c, q);
      l.length = length;
      return l;
    };
    c.links = {link(3, 4, 2119.1789497520444, 122.32243896120774, 0.001376124197989837),
               link(4, 5, 1311.1724568678749, 94.560425959362249, 0.0023715005300061192),
               link(4, 6, 1946.9577198957281, 124.65864261399481, 0.00059686783830424693),
               link(4, 7, 539.18058119377599, 99.98735585163223, 0.0050408475165027089),
               link(4, 9, 441.1432868606916, 93.916567344944553, -0.00053405078935087806),
               link(4, 13, 344.81130140211923, 98.109998808185082, 0.005546651594949401),
               link(5, 11, 484.7804134580341, 114.13396004741512, -0.0023156289499863402),
               link(6, 17, 211.77254564253835, 115.27782817808017, -9.109588529425672e-05),
               link(8, 12, 276.62069444695942, 118.67148208972452, 9.8652058543527438e-05),
               link(8, 14, 602.65725463274157, 115.42046806756444, 0.0047051094154560982),
               link(8, 16, 383.39845618876166, 117.55574601196841, 0.0041067638044294183),
               link(12, 14, 488.21673778011871, 125.59453400984783, 0.0054836251680308676),
               link(12, 15, 1299.009696127446, 109.71125174973778, 0.0002429864105888513),
               link(1, 12, 340.33706381801051, 120.0, 0.01)};
    NETWORK_CASE::PUMP u;
    u.from = 2;
    u.to = 3;
    u.discharge = 0.030777538414789793;
    u.curve = {{0.0, 63.642501037813659},
               {0.030777538414789793, 44.549750726469561},
               {0.046166307622184689, 28.441783470322349}};
    c.pumps = {u};
    c.valves = {valve_case_valve(6, 10, "PRV", 0.3, 35.54802256619373, 1.0, 0.005),
                valve_case_valve(7, 8, "PRV", 0.3, 41.413024972370053, 1.0, 0.005)};
    cases.push_back({"reducing valve that would pass reverse flow to a pumped zone",
                     c,
                     {{"J1", 68.98092391},
                      {"J2", 68.97874005},
                      {"J3", 68.97862936},
                      {"J4", 68.97864934},
                      {"J5", 68.97863338},
                      {"J6", 54.69630324},
                      {"J7", 68.97874005},
                      {"J8", 35.54802257},
                      {"J9", 68.97862936},
                      {"J10", 54.69631447},
                      {"J11", 68.97869175},
                      {"J12", 54.69630987},
                      {"J13", 54.69631447},
                      {"J14", 54.69630324},
                      {"J15", 68.97864934}},
                     {{"P1", 0.005186795244},
                      {"P2", 0.001038434803},
                      {"P3", 0.000993114796},
                      {"P4", 0.001739075614},
                      {"P5", 1.569710965e-09},
                      {"P6", 0.001416179997},
                      {"P7", 1.490522095e-08},
                      {"P8", 2.98104419e-08},
                      {"P9", -0.0008778713292},
                      {"P10", -0.0004220141745},
                      {"P11", -2.154030484e-09},
                      {"P12", 0.0004220141745},
                      {"P13", -1.307000566e-09},
                      {"P14", 0.001482375629},
                      {"V1", 0.0005247932914},
                      {"V2", 0.0},
                      {"U1", 0.005411140463}}});
  }
  {
    // A pressure-sustaining valve (45 m) before a dead end J2, below a reservoir at 40 m: it
    // cannot hold its setting, and active it would leave J2 without a head. With no demand at
    // J2 it passes nothing (EPANET closes it: the same heads and discharges); with 0.03 m3/s at
    // J2 it stays open (EPANET closes it and gives J2 a head of -3.2e7 m; the values are
    // EPANET's for the valve set at 20 m, where it is open).
    for (const double demand : {0.0, 0.03}) {
      NETWORK_CASE c;
      c.stores = {{0.0, 40.0}};
      c.junctions = {{0.0, 0.0, 39.0}, {0.0, demand, 30.0}};
      c.links = {valve_case_pipe(1, 2, 120.0, 0.01)};
      c.links[0].length = 500.0;
      c.valves = {valve_case_valve(2, 3, "PSV", 0.3, 45.0, 1.0, 0.01)};
      if (demand == 0.0) {
        cases.push_back({"sustaining valve before a dead end",
                         c,
                         {{"J1", 40.0}, {"J2", 40.0}},
                         {{"P1", 0.0}, {"V1", 0.0}}});
      } else {
        cases.push_back({"sustaining valve before a dead end with a demand",
                         c,
                         {{"J1", 39.98622535}, {"J2", 39.98622503}},
                         {{"P1", 0.02999999993}, {"V1", 0.02999999977}}});
      }
    }
  }
  {
    // R1 (50 m) -> P1 -> J1 -> sustaining valve (45 m) -> J2 -> P3 -> J4 -> reducing valve
    // -> J3 (demand) -> P2 (2000 m) -> R2 (20 m). Both valves active would leave J2 and J4
    // without a head; one of them holds its setting and the other is open. EPANET stops on
    // these networks ("System unbalanced"): the values are EPANET's with the valve that is
    // open here given as open.
    const auto series = [](double setting, double demand) {
      NETWORK_CASE c;
      c.stores = {{0.0, 50.0}, {0.0, 20.0}};
      c.junctions = {{0.0, 0.0, 45.0}, {0.0, 0.0, 35.0}, {0.0, demand, 30.0}, {0.0, 0.0, 35.0}};
      c.links = {valve_case_pipe(1, 3, 120.0, 0.05), valve_case_pipe(5, 2, 120.0, 0.0),
                 valve_case_pipe(4, 6, 120.0, 0.05)};
      c.links[0].length = 500.0;
      c.links[1].length = 2000.0;
      c.links[2].length = 100.0;
      c.valves = {valve_case_valve(3, 4, "PSV", 0.3, 45.0, 1.0, 0.05),
                  valve_case_valve(6, 5, "PRV", 0.3, setting, 1.0, 0.05)};
      return c;
    };
    cases.push_back(
        {"sustaining valve active before an open reducing valve",
         series(34.0, 0.3),
         {{"J1", 45.00000008}, {"J2", 28.41596881}, {"J3", 27.41596100}, {"J4", 27.41596879}},
         {{"P1", 0.7233540888},
          {"P2", 0.4233541044},
          {"P3", 0.7233541042},
          {"V1", 0.7233540888},
          {"V2", 0.7233541043}}});
    cases.push_back(
        {"sustaining valve open before an active reducing valve",
         series(25.0, 0.05),
         {{"J1", 48.39082549}, {"J2", 48.39082127}, {"J3", 24.99999996}, {"J4", 48.06898637}},
         {{"P1", 0.3921878255},
          {"P2", 0.3421878255},
          {"P3", 0.3921878255},
          {"V1", 0.3921878259},
          {"V2", 0.3921878255}}});
    cases.push_back(
        {"sustaining valve open before an active reducing valve, no demand",
         series(38.0, 0.0),
         {{"J1", 45.50000002}, {"J2", 45.49999267}, {"J3", 37.99999993}, {"J4", 44.59999267}},
         {{"P1", 0.6833510639},
          {"P2", 0.6833510641},
          {"P3", 0.6833510641},
          {"V1", 0.6833510638},
          {"V2", 0.6833510641}}});
  }
  {
    // R1 (50 m) -> P1 -> J1 -> sustaining valve -> J2 (0.05 m3/s) [-> P2 (100 m) -> J4] ->
    // reducing valve -> J3 (0.2 m3/s) <- 2000 m <- R2 (42 m, above the reducing valve's
    // setting). Active, the reducing valve lets R2's water back into J2 and on through the
    // open sustaining valve towards R1: the reducing valve closes on it and the sustaining
    // valve, fed again from R1, stays open; closing both would cut J2 off with its demand.
    // EPANET stops on these networks ("System unbalanced"): the values are EPANET's with the
    // sustaining valve given as open and the reducing valve as closed.
    const auto series = [](double sustained, double reduced, bool mid_pipe) {
      NETWORK_CASE c;
      c.stores = {{0.0, 50.0}, {0.0, 42.0}};
      c.junctions = {{0.0, 0.0, 45.0}, {0.0, 0.05, 35.0}, {0.0, 0.2, 30.0}};
      c.links = {valve_case_pipe(1, 3, 120.0, 0.05)};
      c.links[0].length = 500.0;
      c.valves = {valve_case_valve(3, 4, "PSV", 0.3, sustained, 1.0, 0.05)};
      if (mid_pipe) {
        c.junctions.push_back({0.0, 0.0, 35.0});
        c.links.push_back(valve_case_pipe(4, 6, 120.0, 0.05));
        c.links.back().length = 100.0;
        c.valves.push_back(valve_case_valve(6, 5, "PRV", 0.3, reduced, 1.0, 0.05));
      } else {
        c.valves.push_back(valve_case_valve(4, 5, "PRV", 0.3, reduced, 1.0, 0.05));
      }
      c.links.push_back(valve_case_pipe(5, 2, 120.0, 0.0));
      c.links.back().length = 2000.0;
      return c;
    };
    cases.push_back(
        {"reducing valve closed by a reservoir beyond it, sustaining valve open",
         series(30.0, 38.0, false),
         {{"J1", 49.96452318}, {"J2", 49.96452264}, {"J3", 40.15064808}},
         {{"P1", 0.05000000920}, {"P2", -0.1999999909}, {"V1", 0.05000000955}, {"V2", 0.0}}});
    cases.push_back(
        {"reducing valve closed by a reservoir beyond it, sustaining valve open, "
         "pipe between",
         series(45.0, 25.0, true),
         {{"J1", 49.96452318}, {"J2", 49.96452264}, {"J3", 40.15064808}, {"J4", 49.96452264}},
         {{"P1", 0.05000001481},
          {"P2", 1.490522095e-08},
          {"P3", -0.1999999909},
          {"V1", 0.05000001438},
          {"V2", 0.0}}});
  }
  {
    // R1 (50 m) -> P1 -> J1 -> reducing valve (30 m) -> J2 (0.05 m3/s) -> sustaining valve
    // (38 m) -> J3 (0.2 m3/s) <- 2000 m <- R2 (20 m). The reducing valve holds J2 below the
    // sustaining valve's setting: both active, their rows would both hold J2's head and the
    // system would be singular; the sustaining valve closes and R2 feeds J3 alone.
    NETWORK_CASE c;
    c.stores = {{0.0, 50.0}, {0.0, 20.0}};
    c.junctions = {{0.0, 0.0, 45.0}, {0.0, 0.05, 35.0}, {0.0, 0.2, 30.0}};
    c.links = {valve_case_pipe(1, 3, 120.0, 0.05), valve_case_pipe(5, 2, 120.0, 0.0)};
    c.links[0].length = 500.0;
    c.links[1].length = 2000.0;
    c.valves = {valve_case_valve(3, 4, "PRV", 0.3, 30.0, 1.0, 0.05),
                valve_case_valve(4, 5, "PSV", 0.3, 38.0, 1.0, 0.05)};
    cases.push_back({"sustaining valve closed behind an active reducing valve",
                     c,
                     {{"J1", 49.96452319}, {"J2", 29.99999999}, {"J3", 18.15064811}},
                     {{"P1", 0.05}, {"P2", -0.199999989}, {"V1", 0.05}, {"V2", 0.0}}});
  }
  {
    // R1 (50 m) -> P1 -> J1 -> reducing valve (30 m) -> J2 [-> P2 (100 m) -> J4] ->
    // sustaining valve -> J3 (demand) <- 2000 m <- R2, no demand at J2 (nor J4): R2 at 42 m
    // above the reducing valve's setting, or (with the pipe between) at 20 m below the
    // sustaining valve's 38 m, so that neither valve passes water. Closing the reducing valve
    // puts its discharge back to 0 after J2's balance has read it: an iteration that ended
    // the attempt there left J2 short of that discharge, and the valve's control, reading it
    // as a reverse flow, sent the states round. With the pipe between, J2 and J4 are cut off
    // between two closed valves and their head has no value (EPANET's is left out).
    const auto chain = [](double sustained, double store, double demand, bool mid_pipe) {
      NETWORK_CASE c;
      c.stores = {{0.0, 50.0}, {0.0, store}};
      c.junctions = {{0.0, 0.0, 45.0}, {0.0, 0.0, 35.0}, {0.0, demand, 30.0}};
      c.links = {valve_case_pipe(1, 3, 120.0, 0.05)};
      c.links[0].length = 500.0;
      c.valves = {valve_case_valve(3, 4, "PRV", 0.3, 30.0, 1.0, 0.05)};
      if (mid_pipe) {
        c.junctions.push_back({0.0, 0.0, 35.0});
        c.links.push_back(valve_case_pipe(4, 6, 120.0, 0.05));
        c.links.back().length = 100.0;
        c.valves.push_back(valve_case_valve(6, 5, "PSV", 0.3, sustained, 1.0, 0.05));
      } else {
        c.valves.push_back(valve_case_valve(4, 5, "PSV", 0.3, sustained, 1.0, 0.05));
      }
      c.links.push_back(valve_case_pipe(5, 2, 120.0, 0.0));
      c.links.back().length = 2000.0;
      return c;
    };
    struct CHAIN {
      double sustained, store, demand;
      bool mid_pipe;
      std::map<std::string, double> heads, flows;
    };
    const std::vector<CHAIN> chains = {
        {25.0,
         42.0,
         0.0,
         false,
         {{"J1", 50.0}, {"J2", 30.0}, {"J3", 42.0}},
         {{"P1", 0.0}, {"P2", -1.049181516e-08}, {"V1", 0.0}, {"V2", 0.0}}},
        {38.0,
         42.0,
         0.0,
         false,
         {{"J1", 50.0}, {"J2", 30.0}, {"J3", 42.0}},
         {{"P1", 0.0}, {"P2", -9.729092007e-09}, {"V1", 0.0}, {"V2", 0.0}}},
        {25.0,
         42.0,
         0.2,
         false,
         {{"J1", 50.0}, {"J2", 30.0}, {"J3", 40.15064776}},
         {{"P1", 0.0}, {"P2", -0.2000000094}, {"V1", 0.0}, {"V2", 0.0}}},
        {38.0,
         42.0,
         0.2,
         false,
         {{"J1", 50.0}, {"J2", 30.0}, {"J3", 40.15064776}},
         {{"P1", 0.0}, {"P2", -0.2000000094}, {"V1", 0.0}, {"V2", 0.0}}},
        {25.0,
         42.0,
         0.0,
         true,
         {{"J1", 50.0}, {"J3", 42.0}},
         {{"P1", 7.086125537e-09}, {"P2", 0.0}, {"P3", 1.490522095e-08}, {"V1", 0.0}, {"V2", 0.0}}},
        {38.0,
         42.0,
         0.0,
         true,
         {{"J1", 50.0}, {"J3", 42.0}},
         {{"P1", 1.836739557e-09},
          {"P2", 1.490522095e-08},
          {"P3", 2.057141245e-08},
          {"V1", 0.0},
          {"V2", 2.092525619e-08}}},
        {25.0,
         42.0,
         0.2,
         true,
         {{"J1", 50.0}, {"J3", 40.15064812}},
         {{"P1", 8.411718626e-09},
          {"P2", 0.0},
          {"P3", -0.1999999888},
          {"V1", 0.0},
          {"V2", 1.126744564e-08}}},
        {38.0,
         42.0,
         0.2,
         true,
         {{"J1", 50.0}, {"J3", 40.15064843}},
         {{"P1", -4.799034347e-09},
          {"P2", 1.490522095e-08},
          {"P3", -0.1999999706},
          {"V1", 0.0},
          {"V2", 2.816861411e-08}}},
        {38.0,
         20.0,
         0.0,
         true,
         {{"J1", 50.0}, {"J3", 20.0}},
         {{"P1", 9.891836691e-09},
          {"P2", 1.490522095e-08},
          {"P3", 3.132858831e-08},
          {"V1", 0.0},
          {"V2", 1.478492792e-08}}},
        {38.0,
         20.0,
         0.2,
         true,
         {{"J1", 50.0}, {"J3", 18.15064851}},
         {{"P1", 9.891836691e-09},
          {"P2", 1.490522095e-08},
          {"P3", -0.1999999656},
          {"V1", 0.0},
          {"V2", 1.592107206e-08}}},
    };
    for (const CHAIN& k : chains) {
      char name[160];
      std::snprintf(name, sizeof name,
                    "reducing valve closed before a sustaining valve (%g m)%s, R2 at %g m, "
                    "demand %g m3/s",
                    k.sustained, k.mid_pipe ? ", pipe between" : "", k.store, k.demand);
      cases.push_back({name, chain(k.sustained, k.store, k.demand, k.mid_pipe), k.heads, k.flows});
      cases.back().reverse_allowance = 1e-15;
    }
  }
  return cases;
}

}  // namespace nolt::test
