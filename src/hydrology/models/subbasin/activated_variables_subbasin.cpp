// The activated internal variables of a sub-basin: its modules' lists one after the other
// (production, transfer, then assessment modules), and their matrices side by side.

#include <cmath>
#include <vector>

#include "hydrology/models/base/activated_variables.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt {

namespace {

template <class Visit>
void visit_modules(const HYDRO_MODEL& model, Visit visit) {
  const auto kind = [&](const Array1<std::unique_ptr<MESH_GEN_HYDROLOGY>>& modules, int32_t n) {
    for (int32_t m = 1; m <= n && m <= modules.size(); ++m) {
      if (modules(m)) visit(*modules(m));
    }
  };
  kind(model.production_models, model.nb_production_models);
  kind(model.transfer_models, model.nb_transfer_models);
  kind(model.assessment_models, model.nb_assessment_models);
}

// The sub-basin's time instants over its period, one row of its modules' saved series each.
// nb_time_steps is counted only where lumped inputs are read or written: a sub-basin fed by
// its gridded inputs (types 3 and 7) leaves it at 0, and its series would come back empty, so
// the period counts them then.
int64_t time_instants(const HYDRO_MODEL& model) {
  if (model.nb_time_steps > 0) return model.nb_time_steps;
  const double steps =
      static_cast<double>(model.simulation_end - model.simulation_start) / model.time_step + 1.0;
  if (!(steps >= 1.0)) return 0;  // no period, or no time step
  if (steps >= 2147483647.0) return 2147483647;
  return static_cast<int64_t>(std::trunc(steps));
}

}  // namespace

void HYDRO_MODEL::list_activated_variables_subbasin(Array1<int32_t>& list) {
  list.deallocate();
  std::vector<int32_t> codes;
  Array1<int32_t> module_list;
  visit_modules(*this, [&](MESH_GEN_HYDROLOGY& module) {
    module.list_activated_variables(module_list);
    for (int64_t k = 1; k <= module_list.size(); ++k) codes.push_back(module_list(k));
  });
  list.allocate(static_cast<int64_t>(codes.size()));
  for (size_t k = 0; k < codes.size(); ++k) list(static_cast<int64_t>(k) + 1) = codes[k];
}

void HYDRO_MODEL::copy_activated_variables_subbasin(Array2<double>& matrix) {
  matrix.deallocate();
  Array1<int32_t> list;
  list_activated_variables_subbasin(list);
  const int64_t m = list.size();
  if (m == 0) return;
  const int64_t rows = time_instants(*this);
  matrix.allocate(rows, m);
  for (int64_t t = 1; t <= rows; ++t) {
    for (int64_t c = 1; c <= m; ++c) matrix(t, c) = 0.0;
  }
  int64_t f = 1;
  Array2<double> module_matrix;
  visit_modules(*this, [&](MESH_GEN_HYDROLOGY& module) {
    module.copy_activated_variables(module_matrix);
    place_columns(module_matrix, matrix, f);
  });
}

}  // namespace nolt
