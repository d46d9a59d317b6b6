#pragma once
// MESH_GEN_HYDROLOGY: the base of the production and transfer modules of a sub-basin model.
// A module answers the shared model operations like any model (no exchange points, no exchange
// list, an empty grid header) and appends the clearing of its stored results. Modules are
// linked by references: a module's connect asks a partner for the reference of a value kind
// and reads the value behind it at every step.
//
// Units inside a module: stores in mm, rain, evaporation and flows in mm/h, and `time_step` in
// hours (the parameter reader converts it from seconds before the module's procedures are
// installed).

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {

class MESH_GEN_HYDROLOGY : public MESH_GEN {
 public:
  MESH_GEN_HYDROLOGY();
  ~MESH_GEN_HYDROLOGY() override;

  // ---- Shared operations, in table order ----
  // 8. Imposes the parameters, then reads the module's parameter file, which ends by
  // installing the module's procedures.
  void initialise_model() override;
  // 11. The whole computation: nothing for a module, which its sub-basin steps.
  void compute_model() override {}
  // 17. start_computation_mesh_gen_hydrology: nothing.
  void start_computation() override { start_computation_mesh_gen_hydrology(); }
  void start_computation_mesh_gen_hydrology() {}
  // 18. get_exchange_coordinates_mesh_gen_hydrology: a module offers no exchange point.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_mesh_gen_hydrology();
  // 19. make_exchange_lists_mesh_gen_hydrology: appends nothing; position 0 and 0 values.
  void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                           EXCHANGE_LIST_OF_VERTEX& points,
                           std::array<int32_t, 2>& result) override;
  void make_exchange_lists_mesh_gen_hydrology(std::array<int32_t, 2>& result);
  // 20, 21. The coefficient exchange: `row` is the first value of the sub-basin's row in a
  // column-major matrix of `nrow` rows (column j lies (j - 1) nrow values after it), `kind` is
  // the width of the row and `pass_through` an argument the modules do not read. Nothing in
  // the base (get_exchange_values_mesh_gen_hydrology, put_exchange_values_mesh_gen_hydrology).
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind,
                               int32_t pass_through) override;
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind,
                                int32_t pass_through) override;
  void get_exchange_values_mesh_gen_hydrology(double* row, int32_t nrow, int32_t kind,
                                              int32_t pass_through);
  void put_exchange_values_mesh_gen_hydrology(const double* row, int32_t nrow, int32_t kind,
                                              int32_t pass_through);
  // The empty list of a module without calibratable parameters (list_parameters_hydrology_module).
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override;
  // 23. get_infiltration_zone_mesh_gen_hydrology: modules have no infiltration zone.
  INFILTRATION_ZONE* get_infiltration_zone(int32_t n) override;
  INFILTRATION_ZONE* get_infiltration_zone_mesh_gen_hydrology(int32_t n);
  // 24. get_mesh_header_mesh_gen_hydrology: an empty header.
  HEADER_NOLT_ARRAY get_mesh_header() override;
  HEADER_NOLT_ARRAY get_mesh_header_mesh_gen_hydrology();
  // 34. The connect operation takes the place of the end-of-run hook: `first` is the
  // connection kind.
  void extra_outputs_hook(MESH_GEN* partner = nullptr, std::optional<int32_t> first = std::nullopt,
                          std::optional<int32_t> second = std::nullopt) override;
  // Appended: clears the stored results from a first step (1 when absent); nothing here
  // (clear_results_mesh_gen_hydrology).
  virtual void clear_results(std::optional<int32_t> first_step = std::nullopt);
  void clear_results_mesh_gen_hydrology(std::optional<int32_t> first_step = std::nullopt);
  // Appended: the codes of the module's activated internal variables, and their saved series
  // as a time-by-variable matrix whose columns follow the list. Both outputs are released
  // first; a module without internal variables leaves them unallocated.
  virtual void list_activated_variables(Array1<int32_t>& list) { list.deallocate(); }
  virtual void copy_activated_variables(Array2<double>& matrix) { matrix.deallocate(); }
  // Appended: the parameter-file operations. Setting the defaults ends by writing the default
  // file; reading ends by installing the procedures. A module without a parameter file only
  // installs.
  virtual void set_default_parameters() {}
  virtual void write_default_parameters() {}
  virtual void read_parameters() { install_procedures(); }

  // Appended: the calibration columns, row 1 of a rows x n column-major matrix in the order of
  // the module's list (its recompute switch, when it has one, in column n). The modules whose
  // exchange operations keep the sub-basin's older fixed-column row answer these on their own;
  // the others answer through their exchange operations.
  virtual void get_parameter_values(double* values, int32_t rows, int32_t n, int32_t context) {
    get_values_for_exchange(values, rows, n, context);
  }
  virtual void set_parameter_values(const double* values, int32_t rows, int32_t n,
                                    int32_t context) {
    put_values_from_exchange(values, rows, n, context);
  }

  // Appended: the address of the water an outflow of that kind carried over the whole step, as
  // a rate (mm/h), for a module that takes a step's outflow once the step is done (an outlet's
  // sum, a unit hydrograph) rather than each stage's. A module whose stages a sub-basin drives
  // holds it apart from the rate its next stage lets out; any other module's output is already
  // the step's.
  virtual double* get_step_outflow_pointer(int32_t kind) {
    return get_value_pointer_by_kind(kind, std::nullopt, std::nullopt, 0.0, 0.0, 0.0);
  }

  // Binds an input of the module to the partner's value of that kind; unknown kinds change
  // nothing.
  virtual void connect(MESH_GEN& partner, int32_t kind);
  // Chooses the module's time scheme, laws and savers from its fields and sizes its per-step
  // series: what the parameter reader ends with.
  virtual void install_procedures() = 0;

  // ---- Helpers of the modules ----
  // Number of per-step values of the simulation: max(0, trunc((end - start) / (dt 3600) + 1)).
  int32_t series_length() const;
  // The same count for a time step given in seconds. A step in hours times 3600 is not always
  // the step in seconds (57 s), so a reader that counts before its conversion counts with this.
  int32_t series_length_of_step(double step_seconds) const;
  // The reader's conversion of the time step from seconds to hours; returns the number of
  // steps counted on the seconds, before the conversion.
  int32_t convert_step_to_hours();
  // One dated entry of the module's log, echoed as the model's `verbose` says.
  void write_log_entry(std::string_view message);
  // One row of identifiers: the first `count` of `ids`; one set of `count` parameters.
  static void list_identifiers(std::initializer_list<int32_t> ids, int32_t count,
                               Array1<int32_t>& identifiers, int32_t& set_count,
                               int32_t& parameter_count);
  static void list_identifiers(const std::vector<int32_t>& ids, Array1<int32_t>& identifiers,
                               int32_t& set_count, int32_t& parameter_count);
  // The calibratable parameters at `first` and every `stride` values after it, within a row of
  // `width` values; nothing is read or written beyond the row.
  static void get_parameter_column(double* first, int32_t stride, int32_t width,
                                   std::initializer_list<double> values);
  static void put_parameter_column(const double* first, int32_t stride, int32_t width,
                                   std::initializer_list<double*> values);
  // The three counters set by every impose-parameters operation.
  void reset_counters() { counters = {1, 1, 0}; }

  // ---- Fields ----
  int32_t calculation_method = 1;  // 1 explicit Runge-Kutta, 2 implicit, 3 mixed
  std::array<int32_t, 3> counters{0, 0, 0};
  DYNAMIC_LIST_OF_GROUP parameters;          // the module's ".param" file as read
  DYNAMIC_LIST_OF_GROUP default_parameters;  // written as its ".param.default" file
  std::string module_name;                   // the name its log entries give
  std::string second_directory;              // folder of the module's unit-hydrograph files
  int64_t simulation_start = 0;              // seconds since 1970-01-01
  int64_t simulation_end = 0;
  int32_t current_step = 0;  // 1-based index of the step being computed, set by the sub-basin
  int32_t rk_stage = 1;      // current Runge-Kutta stage
};

// True in NoltHydrology and NoltDll, whose modules differ in places from those of Nolt_tools.
bool hydrology_libraries();

// The value behind a module input; 0 while the input is not connected.
inline double input_value(const double* input) { return input != nullptr ? *input : 0.0; }

// Asks the partner for its reference of a value kind; a kind it does not answer leaves the
// reference as it was.
void take_value_reference(MESH_GEN& partner, int32_t kind, double*& reference);
// The same for the water the partner's outflow of that kind carried over a step (a partner
// that is no hydrological module hands out its value).
void take_step_outflow_reference(MESH_GEN& partner, int32_t kind, double*& reference);

// Column `column` (1-based) of an exchanged row of width `kind`; null when the column lies
// outside the row, so that no module reads or writes beyond the caller's values.
double* exchange_column(double* row, int32_t nrow, int32_t kind, int32_t column);
const double* exchange_column(const double* row, int32_t nrow, int32_t kind, int32_t column);
// Writes or reads one parameter at a column of the row when the column lies in it.
void get_exchange_column(double* row, int32_t nrow, int32_t kind, int32_t column, double value);
void put_exchange_column(const double* row, int32_t nrow, int32_t kind, int32_t column,
                         double& value);

// The calibration columns of the five Froude-based routing quantities (river Froude min and
// max, basin Froude min and max, reference discharge) with their recompute switch in column
// n: 1 while a changed value awaits new travel times (an odd recompute state), else 0. The
// set takes each value that differs, which sets the state to -1; an exact 0 in column n
// clears it and returns true.
void get_froude_columns(double* values, int32_t rows, int32_t n,
                        const std::array<double*, 5>& quantities, int32_t recompute_state);
bool set_froude_columns(const double* values, int32_t rows, int32_t n,
                        const std::array<double*, 5>& quantities, int32_t& recompute_state);

// Stores a value at a step of a per-step series; steps outside the series store nothing.
inline void store_at_step(Array1<double>& series, int32_t step, double value) {
  if (step >= series.lbound() && step <= series.ubound()) series(step) = value;
}
// The value at step k of a forcing series of the model of `path`, whose run begins at `start`
// (seconds since 1970) on steps of `dt` seconds. A series that holds values but none at step k
// stops with the path, the series and the step's date, so that a run never goes on with inputs
// it does not have; an empty series (the chains that take their inputs another way) reads 0.
struct FORCING_RUN {
  std::string_view path;
  int64_t start = 0;
  double dt = 0.0;
};
double forcing_value(const FORCING_RUN& run, const Array1<double>& series, std::string_view name,
                     int32_t k);
// The same for a rain or an evaporation (mm/h), which a model takes only as a number of 0 or
// above: any other value stops with the path, the series, the step, its date and the value,
// before a store takes it (a negative rain drains the stores below empty, NaN turns every
// later value to NaN).
double rain_or_evaporation_value(const FORCING_RUN& run, const Array1<double>& series,
                                 std::string_view name, int32_t k);
// Sets the series to 0 from a first step (1 when absent) to its end.
void clear_from_step(Array1<double>& series, std::optional<int32_t> first_step);
// The start of a step for one input or state: its two copies take the value, which takes
// `next`.
inline void shift_step_value(double& value, double& previous, double& copy, double next) {
  previous = value;
  copy = value;
  value = next;
}

}  // namespace nolt
