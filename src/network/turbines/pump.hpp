#pragma once
// A pump of a pressurised network: a link between two chambers whose head gain follows a
// characteristic curve, scaled by an opening (or speed) factor and by its best-efficiency
// discharge Qbep. PUMP_REGULATED adds the reference of its regulated operation and overrides
// nothing. By-step arrays have one element per step of the run; the pump owns its arrays and
// curve points and refers to, without owning, its network and its end chambers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"
#include "network/chambers/chamber.hpp"

namespace nolt {

class PUMP_LINEAR {
 public:
  // Connection.
  NETWORK_SETTINGS* network = nullptr;
  int32_t pump_number = 0;  // position in the network's pump array
  std::string name;
  std::string curve_file_name = "X";
  VERTEX start_point;
  VERTEX end_point;
  FLUID_PROPERTIES fluid;
  bool link_at_current_step = false;
  bool connected = false;
  bool in_operation = true;
  CHAMBER* first_chamber = nullptr;
  CHAMBER* second_chamber = nullptr;
  bool first_chamber_attached = false;
  bool second_chamber_attached = false;
  double* first_chamber_head = nullptr;
  double* second_chamber_head = nullptr;
  int32_t subnetwork_number = 0;
  int32_t subnetwork_position = 0;
  bool in_subnetwork = false;
  // Characteristic: curve points in m3/h and m; 3 cubic, 2 power law, negative two-factor
  // smoothed curve, any other value a polynomial in the relative discharge.
  TABULAR_VALUES curve_points;
  int32_t curve_type = 4;
  std::array<double, 4> cubic_coefficients{};
  Array1<double> head_coefficients;
  int32_t head_coefficient_count = 0;
  Array1<double> size_coefficients;
  int32_t size_coefficient_count = 0;
  Array1<double> aux_coefficients;
  int32_t aux_coefficient_count = 0;
  Array1<double> aux_size_coefficients;
  int32_t aux_size_coefficient_count = 0;
  // Logistic steepness of the sign smoothing, as two pairs: (head, aux) for the head polynomial
  // and the second characteristic, (size, aux size) for the size polynomial and its own.
  double head_steepness = 0.0;
  double aux_steepness = 0.0;
  double size_steepness = 0.0;
  double aux_size_steepness = 0.0;
  bool smoothing_off = false;
  bool sign_follows_flow = false;
  bool zero_when_opposed = false;
  bool negate_when_reversed = false;
  double relative_discharge_floor = 0.0;  // 0: inactive
  Array1<double> characteristic_results;  // the second characteristic by step
  // State by step.
  Array1<double> discharge;       // m3/s
  Array1<double> opening_factor;  // one element when single_opening_factor
  // Optimisation settings.
  int32_t discharge_unknown = 0;
  int32_t constraint_number = 0;
  int32_t opening_unknown = -1;  // positive: an unknown of the program
  bool single_opening_factor = false;
  double bep_discharge = 0.0;
  int32_t bep_unknown = -1;
  std::array<double, 2> bep_ratio_bounds{1e-40, 1e40};
  int32_t operating_range_constraint = -1;
  std::array<double, 2> range_upper_bounds{2.0, 2.0};
  std::array<double, 2> range_lower_bounds{0.0, 0.0};
  int32_t bep_range_constraint = 0;
  int32_t program_step_count = 1;
  // Operation settings.
  std::array<double, 3> network_constants{};
  double lower_switch_head = 0.0;
  double upper_switch_head = 100.0;
  int32_t operation_setting = 1;
  double start_ramp_time = 10.0;  // s
  double stop_ramp_time = 10.0;   // s
  bool running = true;
  double ramp_clock = 0.0;  // s into the current start or stop ramp
  bool stopping = false;
  bool start_held = false;
  int32_t start_limit = 1000;
  Array1<double> initial_condition;
  // The first discharge of each used step (m3/s), from the first-values file of the pumps or
  // copied from the pipe the pump was inserted into; unallocated until one of them gives it.
  Array1<double> pump_first_values;
  // The pump's pattern file (attribute "Pattern_Pump_Curve") and the table read from it.
  std::string pattern_file_name = "X";
  TABULAR_VALUES pattern_table;
  int32_t derivative_capacity = 8;

  virtual ~PUMP_LINEAR() = default;
  PUMP_LINEAR() = default;
  PUMP_LINEAR(const PUMP_LINEAR&) = default;
  PUMP_LINEAR& operator=(const PUMP_LINEAR&) = default;

  // Operations in table order (the laws, the curve set-up and the program contributions come
  // with their own parts of the network).

  // Brings the per-step discharge and the start/stop state back to rest: no discharge, no
  // initial values, not running, stopping or held, connected, the start counter at 1000.
  virtual void reset_pump_arrays();
  // Pump initialiser: by-step discharges (the network's used steps, one without a network)
  // all equal to the initial discharge, the opening factor 1 at every step (one element when
  // single_factor), switched on with no ramp in progress, ramps of 10 s unless given, the
  // polynomial curve (type 4) with the head coefficients when given; a curve table instead
  // sets the curve from its points (and names the curve file), the coefficients unused. The name is the pump
  // number unless one is given.
  virtual void initialise_pump(double initial_discharge, const std::array<double, 3>& constants,
                               double lower_head, double upper_head,
                               std::optional<int32_t> setting = std::nullopt,
                               std::optional<double> start_ramp = std::nullopt,
                               std::optional<double> stop_ramp = std::nullopt,
                               std::optional<bool> is_running = std::nullopt,
                               const TABULAR_VALUES* curve_table = nullptr,
                               const Array1<double>* coefficients = nullptr,
                               std::optional<bool> single_factor = std::nullopt,
                               std::optional<std::string> pump_name = std::nullopt,
                               const VERTEX* start = nullptr, const VERTEX* end = nullptr);
  // Releases the owned arrays and tables; the network and chamber references are dropped.
  void free_pump_components();

  // Characteristic set-up. The curve points (m3/h, m) copied from `table`, then fitted.
  virtual void set_pump_curve(const TABULAR_VALUES& table);
  // Exactly three curve points: the power law H = c3 - c2 q^c1 fitted by least squares from
  // the start (2, (H1 - H3) / q3^2, H1), curve type 2; three points without three distinct
  // non-zero discharges warn and leave the curve unfitted (type 1). Any other count: the
  // polynomial in the relative discharge (type 1), the head coefficients unchanged.
  virtual void fit_pump_characteristic();
  // Replaces each given coefficient array (with its count), steepness pair and the bounds of
  // the best-efficiency ratio; absent arguments leave their fields as they are.
  void set_pump_characteristic(const std::vector<double>* head = nullptr,
                               const std::vector<double>* size = nullptr,
                               const std::vector<double>* aux = nullptr,
                               const std::vector<double>* aux_size = nullptr,
                               const std::array<double, 2>* head_pair = nullptr,
                               const std::array<double, 2>* size_pair = nullptr,
                               const std::array<double, 2>* bounds = nullptr);
};

class PUMP_REGULATED : public PUMP_LINEAR {
 public:
  int32_t air_pressure_reference = 0;
};

}  // namespace nolt
