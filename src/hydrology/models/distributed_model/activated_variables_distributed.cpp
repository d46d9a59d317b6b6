// The activated internal variables of the whole basin: the computed sub-basins' lists in
// computing order, and their matrices side by side.

#include <typeinfo>
#include <vector>

#include "hydrology/models/base/activated_variables.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"

namespace nolt {

namespace {

// The computed sub-basins in computing order that the selector keeps (0: all), each holding
// exactly a sub-basin model.
template <class Visit>
void visit_computed_subbasins(const DISTRIBUTED_HYDRO_MODEL& model, int32_t selector,
                              Visit visit) {
  for (int32_t i = 1; i <= model.nb_computed_subbasins(); ++i) {
    const int32_t j = model.computation_order.values(i);
    if (selector != 0 && selector != j) continue;
    if (j < 1 || j > model.subbasin_models.size() || !model.subbasin_models(j)) continue;
    HYDRO_MODEL& sub = *model.subbasin_models(j);
    if (typeid(sub) != typeid(HYDRO_MODEL)) continue;
    visit(sub);
  }
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::list_activated_variables_distributed_hydro_model(
    Array1<int32_t>& list, std::optional<int32_t> selector) {
  list.deallocate();
  std::vector<int32_t> codes;
  Array1<int32_t> sub_list;
  visit_computed_subbasins(*this, selector.value_or(0), [&](HYDRO_MODEL& sub) {
    sub.list_activated_variables_subbasin(sub_list);
    for (int64_t k = 1; k <= sub_list.size(); ++k) codes.push_back(sub_list(k));
  });
  list.allocate(static_cast<int64_t>(codes.size()));
  for (size_t k = 0; k < codes.size(); ++k) list(static_cast<int64_t>(k) + 1) = codes[k];
}

void DISTRIBUTED_HYDRO_MODEL::copy_activated_variables_distributed_hydro_model(
    Array2<double>& matrix, std::optional<int32_t> selector) {
  matrix.deallocate();
  Array1<int32_t> all;
  list_activated_variables_distributed_hydro_model(all);
  const int64_t m = all.size();
  if (m == 0) return;
  const int64_t rows = std::max(time_step_count, 0);
  matrix.allocate(rows, m);
  // Columns beyond the chosen sub-basin's own stay at 0.
  for (int64_t c = 1; c <= m; ++c) {
    for (int64_t t = 1; t <= rows; ++t) matrix(t, c) = 0.0;
  }
  int64_t f = 1;
  Array2<double> sub_matrix;
  visit_computed_subbasins(*this, selector.value_or(0), [&](HYDRO_MODEL& sub) {
    sub.copy_activated_variables_subbasin(sub_matrix);
    place_columns(sub_matrix, matrix, f);
  });
}

}  // namespace nolt
