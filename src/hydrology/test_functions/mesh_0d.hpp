#pragma once
// MESH_0D: analytic test functions that answer the shared model operations, so that the
// simulation launcher and the calibration can run, vary and evaluate them like any model and
// be checked against a closed form. A test model has a few variables (what the launcher
// imposes through the exchanged values), coefficients read from group "Parameters" of its
// parameter file, and one output, the value of its function. Its kind code fixes the counts:
//
//   -55 POLYNOMIAL_1_1  y = a x + b
//   -54 POLYNOMIAL_1_2  y = a x^2 + b x + c
//   -53 POLYNOMIAL_1_3  y = a x^3 + b x^2 + c x + d
//   -52 POLYNOMIAL_2_2  y = a x1^2 + b x2^2 + c x1 x2 + d x1 + e x2 + f
//   -51 BUNGEE_JUMP     y = x1 - 2 x2 9.81 / x3 / x4   (no parameter file)

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {

class MESH_0D : public MESH_GEN {
 public:
  // ---- Shared operations, in table order ----
  // Dimensions and arrays; the kinds read their coefficients.
  void initialise_model() override {}
  void impose_model_parameters() override { set_dimensions_mesh_0d(); }
  void compute_model() override {}
  void prepare_simulation_start() override { set_initial_conditions_mesh_0d(); }
  void start_computation() override { start_computation_mesh_0d(); }
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter = nullptr) override;
  void make_exchange_lists(int32_t exchange_type, int32_t location_code,
                           EXCHANGE_LIST_OF_VERTEX& points,
                           std::array<int32_t, 2>& result) override;
  // The buffer, its stride and the number of variables exchanged.
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* values, int32_t& stride, int32_t& count,
                               int32_t position) override;
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* values, int32_t& stride, int32_t& count,
                                int32_t position) override;
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override;
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                    std::optional<int32_t> j, double x, double y,
                                    double z) override;
  INFILTRATION_ZONE* get_infiltration_zone(int32_t n) override;
  HEADER_NOLT_ARRAY get_mesh_header() override;
  Array2<double> get_model_outputs() override;

  // ---- The model's operations ----
  // The three counts of the kind code; any other code leaves them.
  void set_dimensions_mesh_0d();
  // Variables and outputs to 0; the coefficients stay.
  void set_initial_conditions_mesh_0d();
  void start_computation_mesh_0d() {}
  // One exchange point at (0, 0, 0), whatever the geometry asked for.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_mesh_0d();
  // A test function offers no value reference, no infiltration zone and a header of no cells.
  double* get_outflow_pointer_mesh_0d() { return nullptr; }
  INFILTRATION_ZONE* get_list_descriptor_mesh_0d() { return nullptr; }
  HEADER_NOLT_ARRAY get_mesh_header_mesh_0d() { return {}; }
  // Appends a list for the points, with one value per variable and every point on cell 1;
  // gives back its position and its number of values per point.
  void make_exchange_lists_mesh_0d(int32_t exchange_type, int32_t second,
                                   EXCHANGE_LIST_OF_VERTEX& points, std::array<int32_t, 2>& result);
  // Variable i to or from buffer position (i - 1) stride, for i = 1 to min(count, variables).
  void get_exchange_values_mesh_0d(double* values, int32_t stride, int32_t count);
  void put_exchange_values_mesh_0d(const double* values, int32_t stride, int32_t count);
  // One row: for output k, 0 in column 2k - 1 and the output in column 2k.
  Array2<double> get_model_outputs_mesh_0d();
  // Appended operations.
  virtual void clear_results_mesh_0d() {}
  virtual void allocate_arrays_mesh_0d();

  // Dimensions, arrays, then the coefficients of group "Parameters" of the parameter file, in
  // the order of the keys; a missing file, key or value stops.
  void initialise_polynomial(int32_t keys);
  // The variable and coefficient counts a kind's formula needs; stops when the arrays are
  // smaller, so that no formula reads outside them.
  void check_dimensions(int32_t needed_variables, int32_t needed_coefficients) const;

  // ---- Fields ----
  int32_t variable_count = 0;
  int32_t output_count = 0;
  int32_t coefficient_count = 0;
  Array1<double> outputs;
  Array1<double> variables;
  Array1<double> coefficients;
  DYNAMIC_LIST_OF_GROUP parameters;  // the parameter file as read
};

class POLYNOMIAL_1_1 : public MESH_0D {
 public:
  POLYNOMIAL_1_1() { model_code = -55; }
  void initialise_model() override { initialise_polynomial_1_1(); }
  void compute_model() override { evaluate_polynomial_1_1(); }
  void initialise_polynomial_1_1() { initialise_polynomial(2); }
  void evaluate_polynomial_1_1();
};

class POLYNOMIAL_1_2 : public MESH_0D {
 public:
  POLYNOMIAL_1_2() { model_code = -54; }
  void initialise_model() override { initialise_polynomial_1_2(); }
  void compute_model() override { evaluate_polynomial_1_2(); }
  void initialise_polynomial_1_2() { initialise_polynomial(3); }
  void evaluate_polynomial_1_2();
};

class POLYNOMIAL_1_3 : public MESH_0D {
 public:
  POLYNOMIAL_1_3() { model_code = -53; }
  void initialise_model() override { initialise_polynomial_1_3(); }
  void compute_model() override { evaluate_polynomial_1_3(); }
  void initialise_polynomial_1_3() { initialise_polynomial(4); }
  void evaluate_polynomial_1_3();
};

class POLYNOMIAL_2_2 : public MESH_0D {
 public:
  POLYNOMIAL_2_2() { model_code = -52; }
  void initialise_model() override { initialise_polynomial_2_2(); }
  void compute_model() override { evaluate_polynomial_2_2(); }
  void initialise_polynomial_2_2() { initialise_polynomial(6); }
  void evaluate_polynomial_2_2();
};

class BUNGEE_JUMP : public MESH_0D {
 public:
  BUNGEE_JUMP() { model_code = -51; }
  void initialise_model() override { initialise_bungee_jump(); }
  void compute_model() override { evaluate_bungee_jump(); }
  // Dimensions and arrays only: the jump has no parameter file.
  void initialise_bungee_jump();
  void evaluate_bungee_jump();
};

}  // namespace nolt
