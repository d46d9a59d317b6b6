#pragma once
// Concrete models for the tests: empty bodies for the operations every model must give, and
// nothing else overridden.

#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt::test {

// Empty bodies for the deferred operations of Base (the mesh header aside, which the mesh
// levels give).
template <class Base>
class ConcreteModel : public Base {
 public:
  void initialise_model() override {}
  void impose_model_parameters() override {}
  void compute_model() override {}
  void prepare_simulation_start() override {}
  void start_computation() override {}
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t, EXCHANGE_FILTER_COORDINATES*) override {
    return nullptr;
  }
  void make_exchange_lists(int32_t, int32_t, EXCHANGE_LIST_OF_VERTEX&,
                           std::array<int32_t, 2>& result) override {
    result = {0, 0};
  }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double*, int32_t&, int32_t&, int32_t) override {}
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double*, int32_t&, int32_t&, int32_t) override {}
  void list_parameters(Array1<int32_t>&, int32_t& set_count, int32_t& parameter_count) override {
    set_count = 0;
    parameter_count = 0;
  }
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>, double,
                                    double, double) override {
    return nullptr;
  }
  INFILTRATION_ZONE* get_infiltration_zone(int32_t) override { return nullptr; }
};

class PlainModel : public ConcreteModel<MESH_GEN> {
 public:
  HEADER_NOLT_ARRAY get_mesh_header() override { return {}; }
};

}  // namespace nolt::test
