#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/models/distributed/distributed_test_support.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt {
namespace {

std::vector<int32_t> steps_of(const HYDRO_MODEL& m) {
  std::vector<int32_t> v;
  for (int32_t i = 1; i <= m.travel_time_steps.size(1); ++i) v.push_back(m.travel_time_steps(i, 1));
  return v;
}

std::vector<int32_t> class_sizes(const HYDRO_MODEL& m) {
  std::vector<int32_t> v;
  for (int32_t c = 1; c <= m.travel_time_classes->count; ++c) {
    v.push_back(m.travel_time_classes->members(c).count);
  }
  return v;
}

// Five cells in a row at 3600 s steps; the fifth lies outside the sub-basin.
TEST(TravelTimeClasses, StepsRoundHalvesUpAndClassesAreOneStepWide) {
  ConsoleCapture quiet;
  HYDRO_MODEL m;
  const std::vector<float> times{0.0f, 1799.0f, 1800.0f, 5400.0f, 7200.0f};
  test::make_sub_basin(
      m, 5, 1, 10.0, 3600.0, 4, [](int32_t i, int32_t) { return i <= 4; },
      [&](int32_t i, int32_t) { return times[static_cast<size_t>(i - 1)]; },
      [](int32_t, int32_t) { return 1.0f; });
  m.build_travel_time_classes_subbasin();
  EXPECT_EQ(steps_of(m), (std::vector<int32_t>{0, 0, 1, 2, 0}));
  // From the quickest cell (0 s) to the slowest (5400 s): int(5400 / 3600 + 1) = 2 classes,
  // [0, 3600) with three cells and [3600, 7200) with one.
  ASSERT_NE(m.travel_time_classes, nullptr);
  EXPECT_EQ(m.travel_time_classes, m.travel_time_map->patches.get());
  EXPECT_EQ(class_sizes(m), (std::vector<int32_t>{3, 1}));

  // Changed values are used as they stand: the file is not read again.
  std::filesystem::remove("sb.subbasin_time");
  m.travel_time_map->values(4, 1) = 9000.0f;  // 2.5 steps: 3
  m.travel_time_map->values(2, 1) = 3600.0f;
  m.build_travel_time_classes_subbasin();
  EXPECT_EQ(steps_of(m), (std::vector<int32_t>{0, 1, 1, 3, 0}));
  // 0 and 1800 s in [0, 3600), 3600 s in [3600, 7200), 9000 s in [7200, 10800).
  EXPECT_EQ(class_sizes(m), (std::vector<int32_t>{2, 1, 1}));
}

// A sub-basin cell whose travel time is no number of steps (no data written as NaN or as the
// largest float) stops naming the cell and the file, where it took INT_MIN steps and no class.
TEST(TravelTimeClasses, CellsWithoutATravelTimeStop) {
  for (const float odd : {std::numeric_limits<float>::quiet_NaN(), -3.4e38f, 3.0e38f}) {
    ConsoleCapture quiet;
    HYDRO_MODEL m;
    const std::vector<float> times{0.0f, odd, 1800.0f};
    test::make_sub_basin(
        m, 3, 1, 10.0, 3600.0, 4, [](int32_t, int32_t) { return true; },
        [&](int32_t i, int32_t) { return times[static_cast<size_t>(i - 1)]; },
        [](int32_t, int32_t) { return 1.0f; });
    const std::string text = test::stop_text([&] { m.build_travel_time_classes_subbasin(); });
    EXPECT_NE(text.find("of cell (2, 1) of the sub-basin"), std::string::npos) << odd << ": " << text;
    EXPECT_NE(text.find("sb.subbasin_time is no number of time steps of 3600"), std::string::npos)
        << text;
  }
  // Outside the sub-basin the value is not read.
  ConsoleCapture quiet;
  HYDRO_MODEL m;
  const std::vector<float> times{0.0f, std::numeric_limits<float>::quiet_NaN(), 1800.0f};
  test::make_sub_basin(
      m, 3, 1, 10.0, 3600.0, 4, [](int32_t i, int32_t) { return i != 2; },
      [&](int32_t i, int32_t) { return times[static_cast<size_t>(i - 1)]; },
      [](int32_t, int32_t) { return 1.0f; });
  m.build_travel_time_classes_subbasin();
  EXPECT_EQ(steps_of(m), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(class_sizes(m), (std::vector<int32_t>{2}));
}

}  // namespace
}  // namespace nolt
