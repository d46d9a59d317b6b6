// The sum assessment module: its series length and time step, the sum of its links in every
// case of linking, the series it keeps per step, clearing, its output and result file.

#include "hydrology_models/assessment/sum_assessment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology_models/stages/module_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using module_test::place;
using module_test::VariantScope;

TEST(SumAssessmentModule, SeriesLengthFollowsTheDatesAndTheStepTurnsToHours) {
  VariantScope variant;
  ConsoleCapture console;
  struct Case {
    int64_t end;
    int64_t length;
  };
  for (const Case& c : {Case{86400, 25}, Case{0, 1}, Case{-3600, 0}, Case{5399, 2}}) {
    SUM_ASSESSMENT_MODEL sum;
    place(sum, "o", 3600.0, c.end);
    sum.initialise_model();
    EXPECT_EQ(sum.total_series.size(), c.length) << c.end;
    EXPECT_EQ(sum.time_step, 1.0);
    EXPECT_EQ(sum.outflows.count, 0);
    EXPECT_EQ(sum.outflows.increment, 10);
  }
}

TEST(SumAssessmentModule, TotalAddsEveryLinkInOrderAndKeepsTheLastStage) {
  VariantScope variant;
  ConsoleCapture console;
  HBV_UZ_PRODUCTION_MODEL uz;
  HBV_SOIL_PRODUCTION_MODEL soil;
  SUM_ASSESSMENT_MODEL sum;
  place(sum, "o", 3600.0, 2 * 3600);
  sum.initialise_model();
  // Without links the sum is 0 at every step.
  sum.current_step = 1;
  sum.compute_one_time_step();
  EXPECT_EQ(sum.total, 0.0);
  // The sum takes the water the upper zone's outflows carried over the step.
  uz.qr = 1.0;
  uz.qif = 0.25;
  uz.carry_step_outflows();
  sum.connect(uz, 8);
  sum.connect(uz, 7);
  sum.connect(uz, 7);    // linked twice, counted twice
  sum.connect(soil, 8);  // the soil has no output 8: nothing is linked
  EXPECT_EQ(sum.outflows.count, 3);
  sum.current_step = 2;
  sum.compute_one_time_step();
  EXPECT_EQ(sum.total, 1.5);
  uz.qr = 2.0;  // a second stage of the same step replaces the first
  uz.carry_step_outflows();
  sum.compute_one_time_step();
  EXPECT_EQ(sum.total, 2.5);
  EXPECT_TRUE(test::all_close(sum.total_series, std::vector<double>{0.0, 2.5, 0.0}, 0, 0));
  // The output is the total, whatever the code.
  for (int32_t code : {0, 6, 7, 8, 99}) {
    EXPECT_EQ(sum.get_value_pointer_by_kind(code, {}, {}, 0, 0, 0), &sum.total) << code;
  }
  sum.set_initial_conditions_sum_assessment();
  EXPECT_EQ(sum.total, 0.0);
  // Initialised again: no links, the same capacity, a fresh series, the step again in hours.
  sum.time_step = 1800.0;
  sum.initialise_model();
  EXPECT_EQ(sum.outflows.count, 0);
  EXPECT_EQ(sum.outflows.capacity, 10);
  EXPECT_EQ(sum.time_step, 0.5);
  EXPECT_TRUE(test::all_close(sum.total_series, std::vector<double>(5, 0.0), 0, 0));
}

TEST(SumAssessmentModule, ClearingParametersVariablesAndResults) {
  VariantScope variant;
  ConsoleCapture console;
  SUM_ASSESSMENT_MODEL sum;
  place(sum, "o", 1800.0, 3600);
  sum.initialise_model();
  struct Case {
    std::optional<int32_t> from;
    std::vector<double> left;
  };
  for (const Case& c : {Case{std::nullopt, {0, 0, 0}}, Case{2, {1, 0, 0}}, Case{4, {1, 2, 3}}}) {
    for (int32_t i = 1; i <= 3; ++i) sum.total_series(i) = i;
    sum.clear_results(c.from);
    EXPECT_TRUE(test::all_close(sum.total_series, c.left, 0, 0));
  }
  Array1<int32_t> ids(3);
  int32_t sets = 0;
  int32_t count = 7;
  sum.list_parameters(ids, sets, count);
  EXPECT_FALSE(ids.is_allocated());
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(count, 0);
  Array1<int32_t> list(2);
  Array2<double> matrix(2, 2);
  sum.list_activated_variables_sum_assessment(list);
  sum.copy_activated_variables_sum_assessment(matrix);
  EXPECT_FALSE(list.is_allocated());
  EXPECT_FALSE(matrix.is_allocated());
  // The total series as one file pair named after the module, dated from the start.
  sum.total_series(3) = 4.5;
  sum.close_results();
  const std::string text = test::read_file(test::temp_dir() / "o.txt");
  EXPECT_EQ(text,
            "           3\n           6\n"
            "1\t1\t1970\t0\t0\t0\t                  1.00000\n"
            "1\t1\t1970\t0\t30\t0\t                  2.00000\n"
            "1\t1\t1970\t1\t0\t0\t                  4.50000\n");
  EXPECT_EQ(test::read_file(test::temp_dir() / "o.dat").size(), 8u + 3u * 15u);
}

TEST(SumAssessmentModule, DestructionIsAnnouncedAndLeavesThePartners) {
  ConsoleCapture console;
  HBV_UZ_PRODUCTION_MODEL uz;
  uz.qr = 3.0;
  {
    SUM_ASSESSMENT_MODEL sum;
    sum.outflows.init_dynamic_list_of_double_pointers(10);
    sum.connect(uz, 8);
  }
  EXPECT_EQ(console.text(), " Destructing the sum_assessment_model object ...\n");
  EXPECT_EQ(uz.qr, 3.0);
}

}  // namespace
}  // namespace nolt
