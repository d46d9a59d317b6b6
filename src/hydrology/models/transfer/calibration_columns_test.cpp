#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/containers/array.hpp"
#include "core/grid/grid_header.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "hydrology/models/distributed/distributed_transfer.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"

namespace nolt {
namespace {

std::vector<int32_t> listed(const Array1<int32_t>& ids, int32_t n) {
  std::vector<int32_t> out;
  for (int32_t j = 1; j <= n; ++j) out.push_back(ids(j));
  return out;
}

// The GR4 and distributed-transfer modules answer the calibration columns under their own
// operation names as through the shared operations: the same identifiers, and a set followed
// by a get gives the values back.
TEST(ModuleCalibrationColumns, NamedOperationsAnswerAsTheSharedOnes) {
  {
    GR4_PRODUCTION_MODEL m;
    Array1<int32_t> a, b;
    int32_t rows_a = 0, n_a = 0, rows_b = 0, n_b = 0;
    m.list_parameters_gr4(a, rows_a, n_a);
    m.list_parameters(b, rows_b, n_b);
    EXPECT_EQ(listed(a, n_a), (std::vector<int32_t>{32}));
    EXPECT_EQ(listed(a, n_a), listed(b, n_b));
    const double v[1] = {412.5};
    m.set_parameter_values_gr4(v, 1, 1);
    EXPECT_EQ(m.gr4_x1, 412.5);
    const double w[1] = {300.0};
    m.set_parameter_values(w, 1, 1, 0);
    double got[1] = {0.0};
    m.get_parameter_values(got, 1, 1, 0);
    EXPECT_EQ(got[0], 300.0);
  }
  {
    GR4_ROUTING_TRANSFER_MODEL m;
    Array1<int32_t> a;
    int32_t rows = 0, n = 0;
    m.list_parameters_gr4_routing(a, rows, n);
    EXPECT_EQ(listed(a, n), (std::vector<int32_t>{33, 34}));
    const double v[2] = {-1.25, 61.0};
    m.set_parameter_values_gr4_routing(v, 1, 2);
    EXPECT_EQ(m.gr4_x2, -1.25);
    EXPECT_EQ(m.gr4_x3, 61.0);
    double got[2] = {0.0, 0.0}, shared[2] = {0.0, 0.0};
    m.get_parameter_values_gr4_routing(got, 1, 2);
    m.get_parameter_values(shared, 1, 2, 0);
    EXPECT_EQ(got[0], -1.25);
    EXPECT_EQ(got[1], 61.0);
    EXPECT_EQ(shared[0], got[0]);
    EXPECT_EQ(shared[1], got[1]);
  }
  {
    DISTRIBUTED_TRANSFER_MODEL m;
    Array1<int32_t> a;
    int32_t rows = 0, n = 0;
    m.list_parameters_distributed_transfer(a, rows, n);
    EXPECT_EQ(listed(a, n), (std::vector<int32_t>{101, 102, 103, 104, 105, 0}));
    const double v[6] = {0.15, 0.85, 0.25, 0.75, 12.0, 0.0};
    m.set_parameter_values_distributed_transfer(v, 1, 6);
    double got[6] = {}, shared[6] = {};
    m.get_parameter_values_distributed_transfer(got, 1, 6);
    m.get_parameter_values(shared, 1, 6, 0);
    for (int j = 0; j < 5; ++j) {
      EXPECT_EQ(got[j], v[j]) << "column " << j + 1;
      EXPECT_EQ(shared[j], got[j]) << "column " << j + 1;
    }
    EXPECT_EQ(shared[5], got[5]);
  }
}

// The modified soil-moisture module offers no column: it lists none, a get leaves the row as it
// was and a set changes nothing of the module (its parent's nine columns stay out of reach).
TEST(ModuleCalibrationColumns, ModifiedSoilMoistureModuleOffersNoColumn) {
  VHMMODIF_PRODUCTION_MODEL m;
  Array1<int32_t> ids;
  int32_t rows = -1, n = -1;
  m.list_parameters(ids, rows, n);
  EXPECT_EQ(n, 0);
  const double umax = m.umax, uevap = m.uevap;
  double row[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  m.get_parameter_values(row, 1, 9, 0);
  for (int j = 0; j < 9; ++j) EXPECT_EQ(row[j], j + 1.0);
  m.set_parameter_values(row, 1, 9, 0);
  m.put_exchange_values_vhmmodif_production(row, 1, 9);
  EXPECT_EQ(m.umax, umax);
  EXPECT_EQ(m.uevap, uevap);
}

// A module that keeps the base's exchange (the modified soil-moisture one) answers every
// coupling query of a driver as a model without exchange: no point, no list, an empty header,
// no infiltration zone, and the base's get and put leave the row and the module as they were.
TEST(ModuleCalibrationColumns, BaseModuleOffersNoExchange) {
  VHMMODIF_PRODUCTION_MODEL m;
  for (const auto& points :
       {m.get_exchange_coordinates(0), m.get_exchange_coordinates_mesh_gen_hydrology()}) {
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->vertex_count, 0);
  }
  EXPECT_EQ(m.get_infiltration_zone(1), nullptr);
  EXPECT_EQ(m.get_infiltration_zone_mesh_gen_hydrology(1), nullptr);
  for (const HEADER_NOLT_ARRAY& h : {m.get_mesh_header(), m.get_mesh_header_mesh_gen_hydrology()}) {
    EXPECT_EQ(h.nbx, 0);
    EXPECT_EQ(h.nby, 0);
  }
  EXCHANGE_LIST_OF_VERTEX points;
  std::array<int32_t, 2> result{7, 7};
  m.make_exchange_lists(1, 9, points, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{0, 0}));
  result = {7, 7};
  m.make_exchange_lists_mesh_gen_hydrology(result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{0, 0}));
  const double umax = m.umax;
  double row[3] = {1.0, 2.0, 3.0};
  m.get_exchange_values_mesh_gen_hydrology(row, 1, 3, 0);
  m.put_exchange_values_mesh_gen_hydrology(row, 1, 3, 0);
  m.clear_results_mesh_gen_hydrology(1);
  EXPECT_EQ(row[0], 1.0);
  EXPECT_EQ(row[2], 3.0);
  EXPECT_EQ(m.umax, umax);
}

}  // namespace
}  // namespace nolt
