#include "hydrology/models/base/activated_variables.hpp"

#include <algorithm>

#include "core/console/console.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/distributed/distributed_transfer.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"

namespace nolt {

void list_existing_series(std::initializer_list<std::pair<int32_t, bool>> codes,
                          Array1<int32_t>& list) {
  int32_t n = 0;
  for (const auto& code : codes) n += code.second ? 1 : 0;
  list.deallocate();
  list.allocate(n);
  int32_t k = 0;
  for (const auto& [code, exists] : codes) {
    if (exists) list(++k) = code;
  }
}

void copy_existing_series(std::initializer_list<std::pair<const Array1<double>*, bool>> series,
                          Array2<double>& matrix) {
  matrix.deallocate();
  int32_t columns = 0;
  int64_t rows = 0;
  for (const auto& [values, exists] : series) {
    if (!exists) continue;
    ++columns;
    rows = values->size();  // the length of the last existing series
  }
  if (columns == 0) return;
  matrix.allocate(rows, columns);
  int32_t column = 0;
  for (const auto& [values, exists] : series) {
    if (!exists) continue;
    ++column;
    for (int64_t t = 1; t <= rows; ++t) {
      matrix(t, column) = t <= values->size() ? (*values)(values->lbound() + t - 1) : 0.0;
    }
  }
}

void place_columns(const Array2<double>& source, Array2<double>& target, int64_t& next) {
  const int64_t rows = std::min(source.size(1), target.size(1));
  for (int64_t c = 1; c <= source.size(2) && next <= target.size(2); ++c, ++next) {
    for (int64_t t = 1; t <= rows; ++t) target(t, next) = source(t, c);
  }
}

namespace {

const Array1<double>* series_of(const std::optional<Array1<double>>& s) {
  return s ? &*s : nullptr;
}

// The one outflow column of a transfer module.
void copy_outflow(const Array1<double>& outflow, Array2<double>& matrix) {
  copy_existing_series({{&outflow, true}}, matrix);
}

// The code a transfer keeps no variable code for: the entry is there, with no table's code.
constexpr int32_t no_variable_code = 0;

}  // namespace

void VHM_PRODUCTION_MODEL::list_activated_variables_vhm(Array1<int32_t>& list) {
  list_existing_series({{204, u_series.has_value()},
                        {205, xu.has_value()},
                        {206, xof.has_value()},
                        {207, xif.has_value()},
                        {208, xbf.has_value()}},
                       list);
}

void VHM_PRODUCTION_MODEL::copy_activated_variables_vhm(Array2<double>& matrix) {
  copy_existing_series({{series_of(u_series), u_series.has_value()},
                        {series_of(xu), xu.has_value()},
                        {series_of(xof), xof.has_value()},
                        {series_of(xif), xif.has_value()},
                        {series_of(xbf), xbf.has_value()}},
                       matrix);
}

void DISTRIBUTED_PRODUCTION_MODEL::list_activated_variables_distributed_production(
    Array1<int32_t>& list) {
  list_existing_series({{703, soil_moisture_series.is_allocated()},
                        {704, reservoir_level_series.is_allocated()},
                        {706, reservoir_outflow_ratio_series.is_allocated()},
                        {705, flow_ratio_series.is_allocated()}},
                       list);
}

void DISTRIBUTED_PRODUCTION_MODEL::copy_activated_variables_distributed_production(
    Array2<double>& matrix) {
  copy_existing_series(
      {{&soil_moisture_series, soil_moisture_series.is_allocated()},
       {&reservoir_level_series, reservoir_level_series.is_allocated()},
       {&reservoir_outflow_ratio_series, reservoir_outflow_ratio_series.is_allocated()},
       {&flow_ratio_series, flow_ratio_series.is_allocated()}},
      matrix);
}

void RESERVOIR_TRANSFER_MODEL::list_activated_variables_reservoir_transfer(
    Array1<int32_t>& list) {
  list.deallocate();
  list.allocate(1);
  switch (model_code) {
    case 2: list(1) = 203; break;
    case 3: list(1) = 202; break;
    case 4: list(1) = 201; break;
    case 7: list(1) = 702; break;
    case 9: list(1) = 903; break;
    case 12: list(1) = 1021; break;
    case 16: list(1) = 1101; break;
    case 18: list(1) = 1103; break;
    case 1:
    case 10:
    case 11:
      write_list() << "Not implemented so far";
      list(1) = no_variable_code;
      break;
    default:
      write_list() << "ERROR : Not a known type of model for linear reservoir!";
      list(1) = no_variable_code;
  }
}

void RESERVOIR_TRANSFER_MODEL::copy_activated_variables_reservoir_transfer(
    Array2<double>& matrix) {
  copy_outflow(outflow_series, matrix);
}

void UH_TRANSFER_MODEL::list_activated_variables_uh_transfer(Array1<int32_t>& list) {
  list.deallocate();
  list.allocate(1);
  if (model_code == 2 || model_code == 17) {
    list(1) = 1102;
  } else {
    write_list() << "ERROR : Not a known type of model for linear reservoir!";
    list(1) = no_variable_code;
  }
}

void UH_TRANSFER_MODEL::copy_activated_variables_uh_transfer(Array2<double>& matrix) {
  copy_outflow(outflow_series, matrix);
}

void DISTRIBUTED_TRANSFER_MODEL::list_activated_variables_distributed_transfer(
    Array1<int32_t>& list) {
  list.deallocate();
  list.allocate(1);
  list(1) = 701;
}

void DISTRIBUTED_TRANSFER_MODEL::copy_activated_variables_distributed_transfer(
    Array2<double>& matrix) {
  copy_outflow(outflow_series, matrix);
}

void GR4_PRODUCTION_MODEL::list_activated_variables_gr4(Array1<int32_t>& list) {
  list.deallocate();
}

void GR4_PRODUCTION_MODEL::copy_activated_variables_gr4(Array2<double>& matrix) {
  matrix.deallocate();
}

void GR4_ROUTING_TRANSFER_MODEL::list_activated_variables_gr4_routing(Array1<int32_t>& list) {
  list.deallocate();
}

void GR4_ROUTING_TRANSFER_MODEL::copy_activated_variables_gr4_routing(Array2<double>& matrix) {
  matrix.deallocate();
}

}  // namespace nolt
