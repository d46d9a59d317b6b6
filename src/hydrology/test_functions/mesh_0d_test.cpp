#include "hydrology/test_functions/mesh_0d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A parameter file "poly.param" of group "Parameters" with the given keys and values.
void write_coefficients(const std::vector<std::pair<std::string, double>>& keys) {
  std::string text = "Parameters :\n";
  for (const auto& [key, value] : keys) text += key + "\t" + std::to_string(value) + "\t\n";
  test::write_file(test::temp_dir() / "poly.param", text);
}

template <class MODEL>
void place(MODEL& model) {
  model.set_simulation_paths(test::temp_dir().string() + "/", "poly");
  model.initialise_model();
}

TEST(TestFunctionModels, KindsTakeTheirCountsFromTheirCode) {
  struct CASE {
    int32_t code, variables, outputs, coefficients;
  };
  for (const CASE c : {CASE{-55, 1, 1, 2}, CASE{-54, 1, 1, 3}, CASE{-53, 1, 1, 4},
                       CASE{-52, 2, 1, 6}, CASE{-51, 4, 1, 0}}) {
    MESH_0D m;
    m.model_code = c.code;
    m.impose_model_parameters();
    EXPECT_EQ(m.variable_count, c.variables) << c.code;
    EXPECT_EQ(m.output_count, c.outputs) << c.code;
    EXPECT_EQ(m.coefficient_count, c.coefficients) << c.code;
  }
  MESH_0D other;
  other.model_code = 7;
  other.impose_model_parameters();
  EXPECT_EQ(other.variable_count + other.output_count + other.coefficient_count, 0);
}

TEST(TestFunctionModels, LinearAtThreeIsSevenAndItsOutputsRowIsZeroSeven) {
  write_coefficients({{"a", 2.0}, {"b", 1.0}});
  POLYNOMIAL_1_1 m;
  place(m);
  m.prepare_simulation_start();
  const double x = 3.0;
  m.put_values_from_exchange(&x, 1, 1, 0);
  m.compute_model();
  const Array2<double> row = m.get_model_outputs();
  ASSERT_EQ(row.size(1), 1);
  ASSERT_EQ(row.size(2), 2);
  EXPECT_EQ(row(1, 1), 0.0);
  EXPECT_EQ(row(1, 2), 7.0);
}

TEST(TestFunctionModels, QuadraticInTwoVariablesAndTheBungeeJump) {
  write_coefficients({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}});
  POLYNOMIAL_2_2 p;
  place(p);
  p.variables(1) = 1.0;
  p.variables(2) = 1.0;
  p.compute_model();
  EXPECT_EQ(p.outputs(1), 21.0);
  BUNGEE_JUMP b;
  b.initialise_model();  // no parameter file
  const double x[4] = {60.0, 50.0, 9.81, 10.0};
  b.put_values_from_exchange(x, 1, 4, 0);
  b.compute_model();
  EXPECT_TRUE(test::close(b.outputs(1), 50.0, 1e-12, 0.0));
}

TEST(TestFunctionModels, RandomPointsAgreeWithTheFormulas) {
  write_coefficients({{"a", 1.5}, {"b", -2.25}, {"c", 0.75}, {"d", 3.0}, {"e", -1.0}, {"f", 0.5}});
  const double a = 1.5, b = -2.25, c = 0.75, d = 3.0, e = -1.0, f = 0.5;
  POLYNOMIAL_1_1 p11;
  POLYNOMIAL_1_2 p12;
  POLYNOMIAL_1_3 p13;
  POLYNOMIAL_2_2 p22;
  BUNGEE_JUMP jump;
  place(p11);
  place(p12);
  place(p13);
  place(p22);
  jump.initialise_model();
  std::mt19937_64 random(84);
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  std::uniform_real_distribution<double> positive(0.5, 20.0);
  const auto run = [](MESH_0D& m, const std::vector<double>& x) {
    m.prepare_simulation_start();
    m.put_values_from_exchange(x.data(), 1, static_cast<int32_t>(x.size()), 0);
    m.compute_model();
    return m.get_model_outputs()(1, 2);
  };
  for (int k = 0; k < 1000; ++k) {
    const double x = value(random);
    const double y = value(random);
    EXPECT_TRUE(test::close(run(p11, {x}), a * x + b, 0.0, 1e-15));
    EXPECT_TRUE(test::close(run(p12, {x}), a * x * x + b * x + c, 1e-15, 1e-15));
    EXPECT_TRUE(
        test::close(run(p13, {x}), a * std::pow(x, 3) + b * x * x + c * x + d, 1e-13, 1e-15));
    EXPECT_TRUE(test::close(run(p22, {x, y}), a * x * x + b * y * y + c * x * y + d * x + e * y + f,
                            1e-13, 1e-15));
    const std::vector<double> j{value(random), positive(random), positive(random),
                                positive(random)};
    EXPECT_TRUE(test::close(run(jump, j), j[0] - 2.0 * j[1] * 9.81 / j[2] / j[3], 1e-13, 1e-15));
  }
}

TEST(TestFunctionModels, StartClearsVariablesAndOutputsButKeepsCoefficients) {
  write_coefficients({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}});
  POLYNOMIAL_2_2 p;
  place(p);
  p.variables(1) = p.variables(2) = 1.0;
  p.compute_model();
  p.prepare_simulation_start();
  EXPECT_EQ(p.outputs(1), 0.0);
  EXPECT_EQ(p.variables(1), 0.0);
  EXPECT_EQ(p.coefficients(6), 6.0);
  // One exchanged value changes x1 only.
  p.variables(2) = 4.0;
  const double x1[3] = {2.0, 99.0, 99.0};
  p.put_values_from_exchange(x1, 3, 1, 0);
  EXPECT_EQ(p.variables(1), 2.0);
  EXPECT_EQ(p.variables(2), 4.0);
  // Reading back with a stride of 2; a count above the variables stops at them.
  double out[6] = {-1, -1, -1, -1, -1, -1};
  p.get_values_for_exchange(out, 2, 5, 0);
  EXPECT_EQ(out[0], 2.0);
  EXPECT_EQ(out[2], 4.0);
  EXPECT_EQ(out[1], -1.0);
  EXPECT_EQ(out[4], -1.0);
}

TEST(TestFunctionModels, ExchangePointAndExchangeLists) {
  BUNGEE_JUMP m;
  m.initialise_model();
  const auto points = m.get_exchange_coordinates(5);
  ASSERT_EQ(points->vertex_count, 1);
  EXPECT_EQ(points->vertices(1).x, 0.0);
  EXPECT_EQ(points->vertices(1).y, 0.0);
  EXPECT_EQ(points->vertices(1).z, 0.0);
  std::array<int32_t, 2> result{0, 0};
  m.make_exchange_lists(3, 11, *points, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{1, 4}));
  EXCHANGE_LIST_OF_VERTEX two;
  two.resize_exchange_list_of_vertex(2);
  m.make_exchange_lists(4, 12, two, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{2, 4}));
  const EXCHANGE_LIST& list = m.exchange_lists->list(2);
  EXPECT_EQ(list.exchange_type, 4);
  EXPECT_EQ(list.location_code, 12);
  EXPECT_EQ(list.value_count, 4);
  ASSERT_EQ(list.indices.size(), 2);
  EXPECT_EQ(list.indices(1), 1);
  EXPECT_EQ(list.indices(2), 1);
  const HEADER_NOLT_ARRAY header = m.get_mesh_header();
  EXPECT_EQ(header.nbx, 0);
  EXPECT_EQ(header.dx, 0.0);
  EXPECT_EQ(m.get_value_pointer_by_kind(1, std::nullopt, std::nullopt, 0, 0, 0), nullptr);
  EXPECT_EQ(m.get_outflow_pointer_mesh_0d(), nullptr);
  EXPECT_EQ(m.get_list_descriptor_mesh_0d(), nullptr);
  EXPECT_EQ(m.get_infiltration_zone(1), nullptr);
  EXPECT_EQ(m.get_mesh_header_mesh_0d().nby, 0);
}

TEST(TestFunctionModels, MissingFileOrCoefficientStops) {
  ConsoleCapture console;
  POLYNOMIAL_1_2 none;
  try {
    place(none);
    FAIL() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_NE(s.message().find("poly.param"), std::string::npos) << s.message();
  }
  write_coefficients({{"a", 1}, {"c", 3}});
  POLYNOMIAL_1_2 missing;
  try {
    place(missing);
    FAIL() << "no stop";
  } catch (const ProcessStop& s) {
    EXPECT_NE(s.message().find("\"b\""), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("poly.param"), std::string::npos) << s.message();
  }
}

// A coefficient of no finite number would make every value of the function NaN or infinite:
// it stops with the key, the file and the value. Any finite value is a coefficient.
TEST(TestFunctionModels, CoefficientOfNoFiniteNumberStops) {
  ConsoleCapture console;
  struct CASE {
    const char* text;
    const char* shown;  // the end of the stop's message; nullptr: no stop
  };
  for (const CASE c : {CASE{"NaN", "poly.param : nan"}, CASE{"inf", "poly.param : inf"},
                       CASE{"-inf", "poly.param : -inf"}, CASE{"1e400", "poly.param : inf"},
                       CASE{"1e-310", nullptr}}) {
    test::write_file(test::temp_dir() / "poly.param",
                     std::string("Parameters :\na\t2\t\nb\t") + c.text + "\t\nc\t1\t\n");
    POLYNOMIAL_1_2 m;
    std::string stopped;
    try {
      place(m);
    } catch (const ProcessStop& s) {
      stopped = s.message();
    }
    if (c.shown == nullptr) {
      EXPECT_EQ(stopped, "") << c.text;
      EXPECT_EQ(m.coefficients(2), 1e-310) << c.text;
      continue;
    }
    EXPECT_EQ(stopped.rfind("ERROR : \"b\" of group \"Parameters\" must be finite in ", 0), 0u)
        << stopped;
    const std::string end = c.shown;
    EXPECT_TRUE(stopped.size() >= end.size() &&
                stopped.compare(stopped.size() - end.size(), end.size(), end) == 0)
        << c.text << ": " << stopped;
  }
}

// A key written without a value gives the coefficient no value: it stops with the key and the
// file, rather than taking the -99999 that an empty text reads as. A number written in full is
// a coefficient, -99999 among them.
TEST(TestFunctionModels, CoefficientWithoutValueStops) {
  ConsoleCapture console;
  for (const char* text : {"", "   ", "''", "\"\""}) {
    test::write_file(test::temp_dir() / "poly.param",
                     std::string("Parameters :\na\t2\t\nb\t") + text + "\t\nc\t1\t\n");
    POLYNOMIAL_1_2 m;
    try {
      place(m);
      FAIL() << "no stop for [" << text << "], b = " << m.coefficients(2);
    } catch (const ProcessStop& s) {
      EXPECT_EQ(s.message(), "ERROR : the key \"b\" of group \"Parameters\" has no value in " +
                                 (test::temp_dir() / "poly.param").string() + "!")
          << text;
    }
  }
  write_coefficients({{"a", 2}, {"b", -99999}, {"c", 1}});
  POLYNOMIAL_1_2 written;
  place(written);
  EXPECT_EQ(written.coefficients(2), -99999.0);
}

}  // namespace
}  // namespace nolt
