#include "network_studies/synthetic_tests/study_precision.hpp"

#include <gtest/gtest.h>

#include "core/params/generic_parameters.hpp"

namespace nolt {
namespace {

TEST(StudyPrecision, WithdrawalOfTheListedPatternsStepByStep) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.used_step_count = 3;
  TABULAR_VALUES a, b;
  for (TABULAR_VALUES* t : {&a, &b}) {
    t->init_tabular_values();
    t->allocate_tabular_values(3, 3);
    for (int32_t r = 1; r <= 3; ++r) t->values(r, 2) = 0.1 * r;
  }
  a.name = "Other_1";
  b.name = "Other_2";
  net.exchange_count = 3;
  net.exchange_series.allocate(3);
  net.exchange_series.fill(nullptr);
  net.exchange_series(1) = &a;
  net.exchange_series(3) = &b;
  Array1<std::string> names(1);
  names(1) = "Other_2";
  Array1<double> values(1);
  values(1) = 40.0;
  DYNAMIC_LIST_OF_GROUP empty;
  empty.init_parameter_groups();
  const STUDY_PRECISION_SETTINGS s = read_study_precision_settings(empty);
  EXPECT_EQ(s.precision, 1e-5);
  EXPECT_EQ(s.daily_consumption, 0.527111618);
  verify_study_precision(empty, net, names, values, false);
  ASSERT_EQ(net.exchange_step_values.size(1), 3);
  ASSERT_EQ(net.exchange_step_values.size(2), 3);
  for (int32_t r = 1; r <= 3; ++r) {
    EXPECT_EQ(net.exchange_step_values(r, 1), 0.0);
    EXPECT_EQ(net.exchange_step_values(r, 3), 40.0 * (0.1 * r));
  }
  EXPECT_EQ(b.values(2, 2), 0.2);  // the tables stay as they are
}

}  // namespace
}  // namespace nolt
