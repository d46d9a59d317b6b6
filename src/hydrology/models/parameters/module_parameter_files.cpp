#include "hydrology/models/parameters/module_parameter_files.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"

namespace nolt {
namespace {

constexpr std::string_view method_group = "Calculation method";

// The GR4 errors: logged (dated, echoed) where the module says so, then printed, and the stop.
[[noreturn]] void stop_gr4(MESH_GEN_HYDROLOGY& module, std::string_view message, bool logged) {
  if (logged) log_dated(module, message);
  stop(message);
}

}  // namespace

std::string parameter_file_name(const MESH_GEN_HYDROLOGY& module) {
  return clean_text(module.simulation_path) + ".param";
}

std::string default_parameter_file_name(const MESH_GEN_HYDROLOGY& module) {
  return clean_text(module.simulation_path) + ".param.default";
}

bool read_parameter_file_when_present(MESH_GEN_HYDROLOGY& module) {
  module.parameters.count = 0;
  const std::string file = parameter_file_name(module);
  if (!file_exists(file)) return false;
  module.parameters.read_parameters_from_file(file);
  return true;
}

bool begin_parameter_reading(MESH_GEN_HYDROLOGY& module, std::string_view heading) {
  module.write_log_entry(heading);
  module.set_default_parameters();
  return read_parameter_file_when_present(module);
}

namespace {

[[noreturn]] void out_of_range(const MESH_GEN_HYDROLOGY& module, std::string_view key,
                               std::string_view range, double value) {
  stop("ERROR : \"" + std::string(key) + "\" must " + std::string(range) + " in " +
       parameter_file_name(module) + " :" + list_directed_double(value));
}

}  // namespace

// Capacities, rates and constants are finite: an infinite one gives the laws inf - inf.
void require_positive(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value) {
  if (!(value > 0.0)) out_of_range(module, key, "be above 0", value);
  if (std::isinf(value)) out_of_range(module, key, "be finite", value);
}

void require_not_negative(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value) {
  if (!(value >= 0.0)) out_of_range(module, key, "be 0 or above", value);
  if (std::isinf(value)) out_of_range(module, key, "be finite", value);
}

void require_finite(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value) {
  if (!std::isfinite(value)) out_of_range(module, key, "be finite", value);
}

void read_coefficient(MESH_GEN_HYDROLOGY& module, std::string_view key, std::string_view group,
                      double& value) {
  if (module.parameters.holds_parameter_without_value(key, group)) {
    stop("ERROR : \"" + std::string(key) + "\" of group \"" + std::string(group) + "\" in " +
         parameter_file_name(module) + " has no value");
  }
  module.parameters.get_double_parameter(key, group, value);
}

void require_fraction(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value) {
  if (!(value >= 0.0 && value <= 1.0)) out_of_range(module, key, "lie between 0 and 1", value);
}

void require_not_one(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value) {
  if (value == 1.0) out_of_range(module, key, "differ from 1", value);
  if (!std::isfinite(value)) out_of_range(module, key, "be finite", value);
}

void require_below_one(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value) {
  if (!(value < 1.0)) out_of_range(module, key, "be below 1", value);
}

void require_capacity(const MESH_GEN_HYDROLOGY& module, std::string_view key, double value) {
  require_positive(module, key, value);
  if (value > largest_store_capacity) out_of_range(module, key, "be 1000000 mm or below", value);
}

void log_choice(MESH_GEN_HYDROLOGY& module, std::string_view line) {
  module.log.write_to_file(line, std::nullopt, std::nullopt, false, true);
}

void log_dated(MESH_GEN_HYDROLOGY& module, std::string_view line) {
  module.log.write_to_file(line, std::nullopt, std::nullopt, true, true);
}

void read_calculation_method(MESH_GEN_HYDROLOGY& module, const SCHEME_LINES& lines) {
  module.parameters.get_integer_parameter("Temporal scheme", method_group,
                                          module.calculation_method);
  switch (module.calculation_method) {
    case 1:
      log_choice(module, lines.explicit_scheme);
      read_runge_kutta_scheme(module, lines);
      return;
    case 2:
      log_choice(module, lines.implicit_scheme);
      return;
    case 3:
      log_choice(module, lines.mixed_scheme);
      return;
    default:
      stop(lines.undefined_method, nullptr, true);
  }
}

void read_runge_kutta_scheme(MESH_GEN_HYDROLOGY& module, const SCHEME_LINES& lines) {
  module.parameters.get_integer_parameter("RK order", method_group, module.rk_stage_count);
  const int32_t order = module.rk_stage_count;
  if (order >= 1 && order <= 4) {
    log_choice(module, std::string(lines.runge_kutta_order) + std::to_string(order));
  }
  module.rk_coefficients.deallocate();
  if (order < 1 || order > 4) {
    // The error line is the log's own entry, echoed; the stop names the file and the order.
    log_dated(module, lines.runge_kutta_error);
    stop("ERROR : \"RK order\" must lie between 1 and 4 in " + parameter_file_name(module) + " : " +
             std::to_string(order),
         nullptr, true);
  }
  module.rk_coefficients.allocate(order);
  double sum = 0.0;
  for (int32_t s = 1; s < order; ++s) {
    const std::string key = "RK Coeff (" + std::to_string(s) + ")";
    double& weight = module.rk_coefficients(s);
    if (module.parameters.find_parameter(key, method_group) != 0) {
      module.parameters.get_double_parameter(key, method_group, weight);
      // The step is the stages' weighted mean: a weight of no number, infinite, negative or
      // above 1 leaves it no mean of the stages (NaN and infinite outflows, or negative ones).
      require_fraction(module, key, weight);
    } else {
      // An unweighted stage shares equally: the scheme stays consistent.
      weight = 1.0 / order;
      write_list() << "WARNING : \"" + key + "\" is missing in " + parameter_file_name(module) +
                          " : the coefficient takes 1/" + std::to_string(order);
    }
    sum += weight;
  }
  // The last weight is what the others leave; round-off of weights that add up to 1 is no excess.
  if (sum > 1.0 + 1e-12) {
    out_of_range(module, "RK Coeff (1) + ... + RK Coeff (" + std::to_string(order - 1) + ")",
                 "be 1 or below", sum);
  }
  module.rk_coefficients(order) = 1.0 - sum;
}

DYNAMIC_LIST_OF_PARAM& default_group(DYNAMIC_LIST_OF_GROUP& set, std::string_view name) {
  return set.groups(set.add_group(name));
}

void write_calculation_method_keys(MESH_GEN_HYDROLOGY& module, std::string_view scheme_key) {
  DYNAMIC_LIST_OF_PARAM& group = default_group(module.default_parameters, method_group);
  group.add_integer_to_parameter_list(module.calculation_method, scheme_key);
  group.add_integer_to_parameter_list(
      module.rk_stage_count, "RK order",
      "(Integer) Order of Runge-Kutta Scheme 1 or 2 or 3 or 4 where only (n-1) coefficients are "
      "to be provided");
  const double first = module.rk_coefficients.size() >= 1 ? module.rk_coefficients(1) : 0.0;
  group.add_double_to_parameter_list(first, "RK Coeff (1)",
                                     "(Double precision) First coefficient (-)");
}

void write_default_parameter_file(MESH_GEN_HYDROLOGY& module) {
  module.default_parameters.write_parameters_to_file(default_parameter_file_name(module));
}

int32_t choose_gr4_variant(MESH_GEN_HYDROLOGY& module, int32_t type, double dt_hours,
                           bool log_unknown_hourly) {
  constexpr std::string_view hourly_in_days =
      "WARNING : The GR4H model is used when the time step is in day!";
  constexpr std::string_view daily_in_hours =
      "WARNING : The GR4J model is used when the time step is in hour!";
  constexpr std::string_view unknown_type = "ERROR : This type of model of GR4 is not recognized!";
  constexpr std::string_view unknown_step =
      "ERROR : when the dt is different from 1 hour or 1 day in GR4, the cas was not yet "
      "considered!";
  if (dt_hours == 1.0) {
    if (type == 1 || type == -1) return 1;
    if (type == 2) {
      log_dated(module, daily_in_hours);
      return 2;
    }
    stop_gr4(module, unknown_type, log_unknown_hourly);
  }
  if (dt_hours == 24.0) {
    if (type == 2 || type == -1) return 2;
    if (type == 1) {
      log_dated(module, hourly_in_days);
      return 1;
    }
    stop_gr4(module, unknown_type, true);
  }
  if (type == 1) return 1;
  if (type == 2) {
    log_dated(module, daily_in_hours);
    return 2;
  }
  stop_gr4(module, unknown_step, true);
}

}  // namespace nolt
