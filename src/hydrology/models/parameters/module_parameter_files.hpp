#pragma once
// The frame every module parameter reader follows. A module keeps its parameters in
// "<generic path>.param" and writes the annotated "<generic path>.param.default" beside it on
// every reading, from the defaults it starts from. A reader writes its heading, sets the
// defaults (which writes the default file), empties its reading set, reads the file when it
// exists, fetches its keys by group and key (names compare without regard to case), and ends by
// installing the module's procedures. Undefined codes stop the run after a pause.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/params/generic_parameters.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

// The cleaned generic path followed by ".param" or ".param.default".
std::string parameter_file_name(const MESH_GEN_HYDROLOGY& module);
std::string default_parameter_file_name(const MESH_GEN_HYDROLOGY& module);

// Empties the reading set, then reads the parameter file into it when the file exists; true
// when it does.
bool read_parameter_file_when_present(MESH_GEN_HYDROLOGY& module);
// The whole start of a reader: the dated heading, the defaults with their default file, then
// the parameter file when it exists (true when it does).
bool begin_parameter_reading(MESH_GEN_HYDROLOGY& module, std::string_view heading);

// The ranges a parameter must lie in. A value outside (a value that is no number too) stops
// with the key, the parameter file and the value.
void require_positive(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value);
void require_not_negative(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value);
void require_fraction(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value);
// A coefficient of either sign that the laws take as it is: NaN and the infinities stop.
void require_finite(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value);
// A coefficient of group `group` fetched without a default: an absent key keeps `value`, a
// key present with no value stops with the key and the file (its empty text would read as
// -99999, a number the laws would take as the coefficient).
void read_coefficient(MESH_GEN_HYDROLOGY& module, std::string_view key, std::string_view group,
                      double& value);
void require_not_one(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value);
void require_below_one(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value);
// A store's capacity (mm) whose filled share drives its laws: above 0 and at most a kilometre
// of water, beyond which that share underflows and the store takes all the rain and lets out
// none.
inline constexpr double largest_store_capacity = 1e6;
void require_capacity(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value);

// An undated log line that is always echoed: the choices of a reader.
void log_choice(MESH_GEN_HYDROLOGY& module, std::string_view line);
// A dated log entry that is always echoed: warnings and errors of a reader.
void log_dated(MESH_GEN_HYDROLOGY& module, std::string_view line);

// The lines a module gives its time scheme: one per scheme, the stem of the Runge-Kutta order
// lines (the order follows it), the order error and the undefined-method message.
struct SCHEME_LINES {
  std::string_view explicit_scheme;
  std::string_view implicit_scheme;
  std::string_view mixed_scheme;
  std::string_view runge_kutta_order;
  std::string_view runge_kutta_error;
  std::string_view undefined_method;
};

// "Temporal scheme" of group "Calculation method" into calculation_method (the defaults stand
// when absent): 1 explicit, which reads the order and the weights; 2 implicit, 3 mixed. Any
// other value prints the undefined-method message, pauses and stops.
void read_calculation_method(MESH_GEN_HYDROLOGY& module, const SCHEME_LINES& lines);
// "RK order" into the stage count and "RK Coeff (1)" to "RK Coeff (order - 1)" into the weights,
// the last weight 1 minus the others; order 1 has the single weight 1. A missing weight takes
// 1 / order with a WARNING naming the file and the key. An order outside 1 to 4 logs the error
// line, pauses and stops.
void read_runge_kutta_scheme(MESH_GEN_HYDROLOGY& module, const SCHEME_LINES& lines);

// The group made current in a default set, to which keys are added.
DYNAMIC_LIST_OF_PARAM& default_group(DYNAMIC_LIST_OF_GROUP& set, std::string_view name);
// Group "Calculation method" of a default file: the scheme key (spelled as the module spells
// it), "RK order" and the first weight only.
void write_calculation_method_keys(MESH_GEN_HYDROLOGY& module, std::string_view scheme_key);
// Writes the default set to the default file.
void write_default_parameter_file(MESH_GEN_HYDROLOGY& module);

// The GR4 variant of the type of group "GR4 Parameters" (1 GR4H, 2 GR4J, -1 absent) at a time
// step in hours: 1 or 2, with the warnings of a type that does not fit the step; an unknown
// type stops, logged unless the step is one hour and `log_unknown_hourly` is false; a step of
// neither 1 nor 24 hours stops unless the type names the variant.
int32_t choose_gr4_variant(MESH_GEN_HYDROLOGY& module, int32_t type, double dt_hours,
                           bool log_unknown_hourly);

}  // namespace nolt
