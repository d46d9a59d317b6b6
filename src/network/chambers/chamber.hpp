#pragma once
// The node classes of a pressurised network: CHAMBER (open storage), CHAMBER_UNDER_PRESSURE
// (closed storage with an air cushion, or without air) and INCOMPRESSIBLE_JUNCTION (a node
// without storage whose unknown is its head), and the laws that turn a chamber's water volume
// and air mass into its height, level, absolute head and air pressure.
//
// Series are numbered from 1 by step (element 1 is the step being solved in one-step time
// stepping; over a horizon element t is step t). Heads are absolute: an open chamber's head is
// its level plus the atmospheric head 101300 / (9.81 x 1000) = 10.326197757390418 m.
//
// A chamber keeps non-owning references to its network, to the links and pumps it joins and to
// the link discharges it sums; it owns its series, tables and lists. An element without a
// network uses water density 1000 kg/m3, the air record (1.2 kg/m3, exponent 1.4) and step 1.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/drawable/opengl_item.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"
#include "network/chambers/network_settings.hpp"
#include "numerics/logistic/logistic.hpp"

namespace nolt {

class PIPE;
class PUMP_LINEAR;

// Atmospheric pressure (Pa) and the head it stands for under water of 1000 kg/m3.
inline constexpr double network_atmospheric_pressure = 101300.0;
inline constexpr double network_atmospheric_head = 10.326197757390418;
inline constexpr double network_gravity = 9.81;

// Leakage of a chamber or junction through its pipe walls. The pressure head of a head H over
// a bottom z_b is H - z_b - H_atm above z_b + H_atm and H - z_b below; the leakage with
// coefficient k is k p^1.18 (m3/s), its derivative with respect to the head 1.18 k p^0.18. A
// head below the bottom (p <= 0) leaks nothing.
double leakage_pressure_head(double head, double bottom);
double leakage_rate(double coefficient, double pressure_head);
double leakage_rate_derivative(double coefficient, double pressure_head);

class CHAMBER {
 public:
  NETWORK_SETTINGS* network = nullptr;
  // What the Newton rows of the chamber and of its links, the updates and the storage of a
  // step read comes first, in a few cache lines of the element; the rest follows.
  bool has_air_cushion = false;
  bool has_leakage = false;
  bool imposed_head = false;
  // The volume is an unknown of the network; cleared for a chamber merged into another.
  bool is_computed = true;
  // "VolumeConstant" and "MasseConstante": the volume (the air mass) is held, so the link rows
  // of the step form leave out its column.
  bool volume_constant = false;
  bool mass_constant = false;
  bool is_dry = false;
  int32_t unknown_number = 0;
  int32_t air_unknown_number = 0;
  int32_t chamber_number = 0;
  // 0 prismatic, 1 five-parameter logistic, 2 and 3 tabulated (column 1 or 2 of the table at
  // the volume), 4 closed prismatic chamber with air.
  int32_t relation_kind = 0;
  int32_t evaluation_mode = 1;  // 1 volume form, 2 level form
  int32_t link_capacity = 0;
  int32_t link_count = 0;
  int32_t exchange_count = 0;
  int32_t special_exchange = 0;
  int32_t dry_unknown = 0;
  int32_t dry_air_unknown = 0;
  // The demand unknowns that the program's numbering gave after unknown_number (a time step
  // has none: its demands are data).
  int32_t demand_unknowns_given = 0;
  double area = 0.0;  // m2
  // Water-demand factor of the junction's demands; a chamber takes its demands whole until a
  // study scales them.
  double demand_coefficient = 1.0;
  double fixed_leakage = 0.0;
  double leakage_coefficient = 1e-8;
  double attached_half_length = 0.0;
  // Above 0, the curvature of the leakage in the head enters the program's Hessian.
  int32_t leakage_hessian_switch = 1;
  Array1<double> head;    // m, absolute piezometric head
  Array1<double> level;   // m, water surface elevation
  Array1<double> volume;
  Array1<double> volume_start;  // m3, the volume at the start of the step
  Array2<double*> link_values;  // (link position, step): the discharge or multiplier summed
  // The discharges of the pipe and pump positions at the step stored last (kept over a
  // second initialisation).
  Array1<double> connected_discharges;
  Array1<PIPE*> pipes;
  Array1<PUMP_LINEAR*> pumps;
  Array1<double> link_sign;  // +1: the link's discharge enters the chamber
  Array1<int32_t> link_kind;  // 1 pipe, 2 pump, any other value exchange
  Array1<double> exchange_base;
  Array1<double> exchange_factor;
  Array2<double> demand_multipliers;
  DYNAMIC_LIST_OF_INTEGER supply_chambers;
  Array1<double> height;  // m above the bottom
  Array1<double> air_volume;    // m3
  Array1<double> air_mass;      // kg
  Array1<double> air_pressure;  // Pa, absolute
  // State of the cushion at the start of the step.
  Array1<double> previous_air_volume;
  Array1<double> previous_air_mass;
  Array1<double> previous_air_pressure;
  VERTEX position;  // z is the bottom level z_b
  std::string name;
  // "VolImpose" and the chamber number: the name of the series that imposes its volume.
  std::string imposed_volume_series_name;
  bool air_rows_in_program = false;
  bool air_pressure_imposed = false;  // the air pressure is held at its start-of-step value
  bool air_mass_imposed = false;
  bool imposed_from_series = false;
  TABULAR_VALUES relation_table;
  LOGISTIC_5_PARAMETERS relation_curve;  // kind 1: the volume is its integral from 0 to h
  Array1<double> imposed_values;
  Array1<double> initial_air_mass;
  Array1<double> imposed_air_pressure;
  double reference_air_volume = 1.0;  // m3, the air volume of step 1 at the initial state
  double reference_air_pressure = 0.0;  // Pa, the initial air pressure
  bool starts_full = false;  // the initial height reached the roof of a closed chamber
  double air_law_exponent = 0.0;
  double slot_area = 0.0;
  bool without_air = false;
  // Smallest and largest height reached over the run; the minimum starts high so that the
  // first height sets it.
  Array1<double> head_extremes{2};
  double roof_height = 0.0;
  // m above the bottom: the height the last initial state was loaded from, which a network
  // directory written back gives as the tank's start.
  double start_height = 0.0;
  double total_volume = 0.0;
  int32_t exchange_position_count = 0;
  Array1<double> exchange_volume;
  OPENGL_ITEM* attached_object = nullptr;
  // The tables attached as exchanges are left out of the chamber's water row: its exchanges
  // add nothing to its balance while it is set.
  bool exchange_tables_excluded = false;
  double level_row_storage = 0.0;
  double level_row_flow_scale = 0.0;
  Array1<TABULAR_VALUES> output_table;
  Array1<TABULAR_VALUES> exported_series;
  int32_t exported_series_count = 0;
  double available_outflow = 0.0;
  bool periodic = false;
  bool has_output_table = false;
  bool has_exported_series = false;
  Array1<int32_t> exchange_ids;
  Array1<std::string> exchange_names;
  int32_t exchange_name_count = 0;
  // Positive: the factors of the junction's exchanges (exchange_base at their positions) are
  // unknowns of the program, numbered right after unknown_number, one per exchange, serving the
  // whole horizon; greater than 1: the factors also sum to junction_target in the row of the
  // first step.
  int32_t demand_unknown_mode = 0;
  double junction_target = 1.0;
  Array1<double> special_exchange_values;
  // Read by the optimisation program, the partition and the sub-network copy.
  int32_t constraint_number = 0;
  int32_t air_constraint_number = 0;
  bool is_optimisation_node = false;
  int32_t equation_capacity = 0;
  // Minus the squared height of every step enters the network program's objective.
  bool height_objective = false;
  Array1<double> fixed_values;
  double minimum_value = 0.0;
  Array1<double> second_derivative_terms;
  double demand_upper_bound = 0.0;
  int32_t demand_unknown_count() const { return unknown_number > 0 ? demand_unknowns_given : 0; }
  // The link position of the chamber's j-th exchange (exchanges follow the pipes and pumps);
  // 0 when it has none.
  int32_t exchange_position(int32_t j) const;
  // A level (m) below which the chamber counts as low for the turbines that watch it: their
  // control compares the head with this bound plus the atmospheric head. -1e40: none.
  double level_bound = -1e40;
  // The squared deviation of the chamber's unknown from objective_target enters the program's
  // objective at every step.
  bool target_objective = false;
  Array1<double> objective_target;
  Array1<TABULAR_VALUES> measured_series;
  bool measured_series_set = false;
  Array1<TABULAR_VALUES> measured_exchange_series;
  int32_t measured_exchange_count = 0;
  bool measured_exchange_set = false;
  bool visited = false;
  bool partition_reached = false;  // the flood of a sub-network build reached the chamber
  Array1<int32_t> supply_slots;
  // Scratch mark of the graph searches of the network preparation (-1 unvisited, 0 visited),
  // and per used step the code of the source that supplies the chamber (a source itself holds
  // a negative code).
  int32_t search_mark = -1;
  Array1<int32_t> supply_source;
  int32_t subnetwork_number = 0;
  int32_t subnetwork_position = 0;
  // Settings of the level laws.
  bool all_periods = false;  // a state per step is kept (the network's water density applies)
  // m: the height search of the smoothed relation stops at this step (a tighter one meets the
  // rounding of the volume integral before it, and ends unconverged).
  double inverse_tolerance = 1e-6;
  double section_width = 0.0;  // m, the width of an open-channel section at the chamber
  double* imposed_volume = nullptr;  // the series value that gives the volume, not owned
  // The series that imposed_volume reads (not owned): the program's set-up moves it over the
  // horizon to hold the volume of every step.
  TABULAR_VALUES* imposed_series = nullptr;
  // The held value of an imposed chamber fed by a series: the series' value where one is
  // linked, else element 1 of imposed_values.
  double held_imposed_value() const {
    if (imposed_volume) return *imposed_volume;
    return imposed_values.size() >= 1 ? imposed_values(1) : 0.0;
  }
  // The horizon simulated period by period: the height at the start of the period, and the
  // state of every used step kept while the periods run.
  double chamber_factor = 0.0;
  double chamber_factor_backup = 0.0;
  Array1<double> volume_backup;
  Array1<double> stored_volume_backup;
  Array1<double> height_backup;
  Array1<double> level_backup;
  Array1<double> head_backup;
  // The junctions a simplification removed and handed to this chamber, with the demand share
  // each left here (meters, in the unit of the exchange values).
  std::vector<std::string> absorbed_node_names;
  std::vector<double> absorbed_node_shares;

  CHAMBER();
  virtual ~CHAMBER() = default;
  CHAMBER(const CHAMBER&) = default;
  CHAMBER& operator=(const CHAMBER&) = default;

  // Virtual operations in table order.

  // Allocates the series (one element per step of the network, 1 without a network) and
  // link_capacity link positions, all zero; unknown numbers 0, flags cleared; the name, when
  // none is given, is the chamber number written as text.
  virtual void initialise_chamber(int32_t capacity, const VERTEX& where, bool leakage,
                                  double minimum, std::optional<double> row_storage = std::nullopt,
                                  std::optional<double> row_flow_scale = std::nullopt,
                                  std::optional<int32_t> mode = std::nullopt,
                                  std::optional<std::string> chamber_name = std::nullopt,
                                  std::optional<bool> height_in_objective = std::nullopt);
  // Plan area, roof height, relation kind (0 prismatic when absent), closed flag and the area
  // of the slot above the roof (0.01 m2 when absent). Kind 1 is the plan area switching from
  // `area` to the slot at the roof, kinds 2 and 3 straight-line tables from the bottom to the
  // roof. The full volume is always area x roof height.
  virtual void build_chamber_volume_relation(double plan_area, double roof,
                                             std::optional<int32_t> kind = std::nullopt,
                                             std::optional<bool> is_closed = std::nullopt,
                                             std::optional<double> slot = std::nullopt);
  // The state of every step from an initial height above the bottom (or a level, which then
  // wins): volume by the relation, the air cushion of a closed chamber at the given pressure
  // (101300 Pa when absent), and the start-of-step copies equal to it.
  virtual void load_chamber_initial_state(double initial_height,
                                          std::optional<double> initial_air_pressure = std::nullopt,
                                          std::optional<double> initial_level = std::nullopt);
  // A new link position for the link: side 1 counts its discharge as inflow (+1), side 2 as
  // outflow (-1). The link hands over its discharge series, which the position points at step
  // by step. A full chamber prints "Erreur : problème de connexion" and connects nothing.
  virtual void connect_chamber_upstream_link(PIPE& link, Array1<double>& discharge, int32_t side);
  virtual void connect_chamber_downstream_link(PIPE& link, Array1<double>& discharge,
                                               int32_t side);
  // Height, level and head of step q from the volume of step q.
  virtual void compute_chamber_level(int32_t q = 1);
  // Air mass of step q from its air volume and pressure; also returned.
  virtual double compute_chamber_air_mass(int32_t q);
  virtual void compute_chamber_air_pressure(int32_t q);
  virtual double get_chamber_air_pressure(int32_t q) const;
  // Air pressure divided by 9.81 and the record's density (m).
  virtual double get_chamber_air_pressure_head(const FLUID_PROPERTIES& fluid, int32_t q) const;
  // Step s starts from the state before it (step 1 from the start-of-step state), then its
  // level is computed.
  virtual void advance_chamber_history(int32_t s);

  // ---- State updates and storage derivatives ----
  // Explicit volume update at the network's current step (1 without a network): the start
  // volume plus dt times the signed link discharges, then the level. The start volume takes
  // the new one when selector1 is 1, or both selectors are 2.
  virtual void compute_chamber_net_inflow(double dt, int32_t selector1, int32_t selector2);
  // Adds the Newton correction dx (read at the chamber's unknown numbers) to the state of
  // step t and rebuilds what depends on it. A closed chamber of kind 4 has the head as its
  // unknown: its correction entry is replaced by the new volume.
  virtual void apply_chamber_newton_update(Array1<double>& dx, int32_t t);
  // d(head)/d(unknown) at the network's current step (the air term included).
  virtual double chamber_head_volume_derivative();
  // d(air pressure head)/d(air volume) and d(air pressure head)/d(air mass) at the current
  // step; 0 without an air cushion, for an imposed value or where the gas law has no volume
  // or no mass. The air volume falls as the water volume rises.
  virtual double air_pressure_volume_derivative();
  virtual double air_pressure_mass_derivative();
  // d2(head)/d(unknown)2 at the current step, the derivative of chamber_head_volume_derivative:
  // the cushion's curvature in the air volume for a prismatic chamber (0 without a cushion),
  // 0 on a level-volume table (linear between its points); false under the plan-area curve,
  // whose curvature is not at hand.
  bool chamber_head_volume_second_derivative(double& d);

  // Step index of the network (1 without a network) and its water density (1000 without).
  int32_t network_step() const;
  double water_density() const;

  // Releases the owned series, tables, lists and link arrays once; references are dropped.
  void free_chamber_components();

  // A link position for a pipe or a pump (one of them set) whose discharge series the
  // position points at step by step, before the exchange positions; side 1 counts it as
  // inflow. A full chamber prints "Erreur : problème de connexion" and connects nothing.
  void add_link_position(PIPE* link, PUMP_LINEAR* pump, Array1<double>& discharge,
                         int32_t side);
  // Removes every position of the link (or pump); the positions after it move down in their
  // order. Returns the number removed.
  int32_t remove_link_positions(const PIPE* link, const PUMP_LINEAR* pump);
  void move_link_position(int32_t to, int32_t from);
  void clear_link_position(int32_t k);
  // The height above the bottom that a volume gives by the chamber's relation, as the level
  // update of step q takes it: 0 for no water, the stored height for a kind without relation.
  double height_of_volume(double v, int32_t q) {
    return v <= 0.0 ? 0.0 : relation_height(v, height(q));
  }

 protected:
  // The air pressure head of step q under water of the given density.
  double air_head(int32_t q, double density) const;
  // Height of a volume by the relation; `stored` when the kind has none.
  double relation_height(double v, double stored);
  // Volume under a height by the relation.
  double relation_volume(double h);
  void record_height(int32_t q, double h, const FLUID_PROPERTIES& water);
};

// A closed chamber: its head adds the air cushion's pressure head to the level. Its air
// follows p0 (V0 / Va)^n_c with the total volume less the water as air volume, or, without
// air, the water rises in the slot above the roof.
class CHAMBER_UNDER_PRESSURE : public CHAMBER {
 public:
  void compute_chamber_net_inflow(double dt, int32_t selector1, int32_t selector2) override {
    compute_pressurised_chamber_net_inflow(dt, selector1, selector2);
  }
  void compute_pressurised_chamber_net_inflow(double dt, int32_t selector1, int32_t selector2);
  // A closed chamber's state is rebuilt by its explicit update alone.
  void apply_chamber_newton_update(Array1<double>&, int32_t) override {}
};

// A node without storage: its unknown is held in `volume` and stands for its depth.
class INCOMPRESSIBLE_JUNCTION : public CHAMBER {
 public:
  void compute_chamber_level(int32_t q = 1) override { compute_junction_level(q); }
  // As the chamber, but no dry test, kinds 0 and 4 take the stored value itself as height and
  // the air head always uses the network's water record.
  void compute_junction_level(int32_t q = 1);
  // The junction's unknown is its head.
  void apply_chamber_newton_update(Array1<double>& dx, int32_t t) override {
    head(t) += dx(unknown_number);
  }
  double chamber_head_volume_derivative() override { return junction_head_derivative(); }
  double junction_head_derivative() const { return 1.0; }
};

// The network's element holders: a chamber holder owns one chamber of any of the three
// classes (empty when created); a series holder refers to a table owned elsewhere.
using LIST_CHAMBER = std::unique_ptr<CHAMBER>;
using LIST_TV = TABULAR_VALUES*;

// A junction, told by its exact class (no class derives from it): the equations ask it of
// every chamber they evaluate, so it is a type comparison, not a cast.
inline bool is_junction(const CHAMBER& c) { return typeid(c) == typeid(INCOMPRESSIBLE_JUNCTION); }

// The running client count of a chamber's exchange entries: count plus the client number of
// entry r, truncated toward zero. A client number that is no number, or a sum past 32 bits,
// stops naming the chamber, the entry and the value.
int32_t add_chamber_clients(int32_t count, const CHAMBER& chamber, int64_t r);

}  // namespace nolt
