// The sub-basin's calibration columns: the modules' parameter columns one after the other,
// with one recompute switch at the end when a module has one.

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt {

std::vector<MESH_GEN_HYDROLOGY*> HYDRO_MODEL::modules_in_column_order() {
  std::vector<MESH_GEN_HYDROLOGY*> list;
  const std::array<int32_t, 3> counts{nb_production_models, nb_transfer_models,
                                      nb_assessment_models};
  for (int32_t kind = 1; kind <= 3; ++kind) {
    auto& holders = holders_of_kind(kind);
    for (int32_t m = 1; m <= std::min<int64_t>(counts[kind - 1], holders.size()); ++m) {
      if (holders(m)) list.push_back(holders(m).get());
    }
  }
  return list;
}

void HYDRO_MODEL::list_parameters_subbasin(Array1<int32_t>& identifiers, int32_t& rows, int32_t& n,
                                           int32_t) {
  const std::vector<MESH_GEN_HYDROLOGY*> modules = modules_in_column_order();
  if (nb_parameters_by_module.size() != static_cast<int64_t>(modules.size())) {
    nb_parameters_by_module.deallocate();
    nb_parameters_by_module.allocate(static_cast<int64_t>(modules.size()));
  }
  std::vector<int32_t> list;
  recompute_switch_present = false;
  rows = 0;
  for (size_t m = 0; m < modules.size(); ++m) {
    Array1<int32_t> ids;
    int32_t module_rows = 0;
    int32_t count = 0;
    modules[m]->list_parameters(ids, module_rows, count);
    rows = module_rows;
    count = std::min<int32_t>(std::max(count, 0), static_cast<int32_t>(ids.size()));
    if (count >= 1 && ids(count) == 0) {
      --count;
      recompute_switch_present = true;
    }
    nb_parameters_by_module(static_cast<int64_t>(m) + 1) = count;
    for (int32_t k = 1; k <= count; ++k) list.push_back(ids(k));
  }
  if (recompute_switch_present) {
    list.push_back(0);
    for (int32_t& count : nb_parameters_by_module) ++count;
  }
  n = static_cast<int32_t>(list.size());
  identifiers.deallocate();
  identifiers.allocate(n);
  for (int32_t k = 1; k <= n; ++k) identifiers(k) = list[static_cast<size_t>(k - 1)];
}

namespace {

// Get and set read the counts of the last list: without one, or after the modules changed,
// the columns would be misplaced.
void require_listed_counts(const Array1<int32_t>& counts, size_t modules) {
  if (!counts.is_allocated() || counts.size() != static_cast<int64_t>(modules)) {
    stop("ERROR : the parameters of the sub-basin must be listed before they are read or set!");
  }
}

}  // namespace

void HYDRO_MODEL::get_parameter_values_subbasin(double* values, int32_t rows, int32_t n,
                                                int32_t context) {
  const std::vector<MESH_GEN_HYDROLOGY*> modules = modules_in_column_order();
  require_listed_counts(nb_parameters_by_module, modules.size());
  const int32_t stride = std::max(rows, 1);
  const int32_t own = recompute_switch_present ? 1 : 0;  // the column each module gives up
  int32_t column = 1;
  double switches = 0.0;
  for (size_t m = 0; m < modules.size(); ++m) {
    const int32_t k = nb_parameters_by_module(static_cast<int64_t>(m) + 1);
    if (k <= 0) continue;
    std::vector<double> work(static_cast<size_t>(stride) * k, 0.0);
    modules[m]->get_parameter_values(work.data(), stride, k, context);
    for (int32_t j = 1; j <= k - own && column + j - 1 <= n; ++j) {
      values[static_cast<size_t>(column + j - 2) * stride] =
          work[static_cast<size_t>(j - 1) * stride];
    }
    column += k - own;
    if (own == 1) switches += work[static_cast<size_t>(k - 1) * stride];
  }
  if (own == 1 && n >= 1) {
    recompute_switch_on = switches > 0.0;
    for (int32_t r = 0; r < stride; ++r) {
      values[static_cast<size_t>(n - 1) * stride + r] = recompute_switch_on ? 1.0 : 0.0;
    }
  }
}

void HYDRO_MODEL::set_parameter_values_subbasin(const double* values, int32_t rows, int32_t n,
                                                int32_t context) {
  const std::vector<MESH_GEN_HYDROLOGY*> modules = modules_in_column_order();
  require_listed_counts(nb_parameters_by_module, modules.size());
  const int32_t stride = std::max(rows, 1);
  const int32_t own = recompute_switch_present ? 1 : 0;
  const double last = n >= 1 ? values[static_cast<size_t>(n - 1) * stride] : 1.0;
  int32_t column = 1;
  for (size_t m = 0; m < modules.size(); ++m) {
    const int32_t k = nb_parameters_by_module(static_cast<int64_t>(m) + 1);
    if (k <= 0) continue;
    std::vector<double> work(static_cast<size_t>(stride) * k, 0.0);
    for (int32_t j = 1; j <= k && column + j - 1 <= n; ++j) {
      work[static_cast<size_t>(j - 1) * stride] =
          values[static_cast<size_t>(column + j - 2) * stride];
    }
    if (own == 1) work[static_cast<size_t>(k - 1) * stride] = recompute_switch_on ? last : 1.0;
    column += k - own;
    modules[m]->set_parameter_values(work.data(), stride, k, context);
  }
  if (own == 1 && last == 0.0 && recompute_switch_on) {
    if (model_code == 7) {
      build_travel_time_classes_subbasin();
      if (MESH_GEN_HYDROLOGY* surface = transfer_module(1)) surface->connect(*this, 16);
    }
    recompute_switch_on = false;
  }
}

}  // namespace nolt
