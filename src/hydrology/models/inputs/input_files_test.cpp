#include "hydrology/models/inputs/input_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/inputs/inputs_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

TEST(MeteorologicalInputFiles, NamesAndCountLines) {
  EXPECT_EQ(common_folder_of("model"), "model/Whole_basin");
  EXPECT_EQ(common_folder_of("model/"), "model/Whole_basin");
  EXPECT_EQ(zone_series_name(12, true), "12rain.hyeto");
  EXPECT_EQ(zone_series_name(12, false), "12evap.hyeto");
  EXPECT_EQ(count_line_15(31), "             31");
  EXPECT_EQ(list_item(int32_t{7}), "           7");
  EXPECT_EQ(list_item(int64_t{-3}), "                    -3");
  EXPECT_EQ(list_item(2.5e-7), " 2.5e-07");
}

TEST(MeteorologicalInputFiles, AccessFileListsQuotedSeriesPaths) {
  const int32_t ids[] = {12, 7, 12};
  write_access_file("a_rain_access.infil", "dir with blank/Whole_basin", ids, true);
  EXPECT_EQ(test::read_text("a_rain_access.infil"),
            "       3\n\"dir with blank/Whole_basin/12rain.hyeto\"\n"
            "\"dir with blank/Whole_basin/7rain.hyeto\"\n"
            "\"dir with blank/Whole_basin/12rain.hyeto\"\n");
  write_access_file("a_evap_access.infil", "W", std::span<const int32_t>(), false);
  EXPECT_EQ(test::read_text("a_evap_access.infil"), "       0\n");
  const std::vector<std::string> records{list_item(int64_t{3600}) + list_item(1e-7)};
  write_series_file("5rain.hyeto", count_line_15(1), records);
  EXPECT_EQ(test::read_text("5rain.hyeto"), "              1\n                  3600 1e-07\n");
}

TEST(MeteorologicalInputFiles, ZoneIdsFollowTheZoneObjects) {
  ZONES set;
  for (const char* name : {"12", "7"}) {
    auto* z = new ZONE;
    z->name = name;
    set.zones.add_zone_to_list(z);
  }
  set_zone_ids_from_names(set);
  EXPECT_EQ(zone_id(set.zones.zone(1)), 12);
  EXPECT_EQ(zone_id(set.zones.zone(2)), 7);
  set_zone_id(set.zones.zone(2), 1234);
  EXPECT_EQ(zone_id(set.zones.zone(2)), 1234);
  // A zone made where a freed one stood, as the zones of a model's second run in one process
  // may be, has no id until one is given: it never reads the freed zone's.
  alignas(ZONE) unsigned char storage[sizeof(ZONE)];
  ZONE* freed = new (storage) ZONE;
  set_zone_id(*freed, 99);
  freed->~ZONE();
  ZONE* made = new (storage) ZONE;
  EXPECT_EQ(zone_id(*made), 0);
  set_zone_id(*made, 5);
  EXPECT_EQ(zone_id(*made), 5);
  made->~ZONE();
}

TEST(MeteorologicalInputFiles, RecordWindowTakesTheLastRecordWithinOneStep) {
  const int64_t times[] = {0, 86400, 172800, 259200};
  // A model step longer than the series step: two records within it, the later wins.
  EXPECT_EQ(series_record_window(times, 86400, 259200, 100000.0),
            (std::pair<int32_t, int32_t>{3, 4}));
  EXPECT_EQ(series_record_window(times, 86400, 172800, 3600.0),
            (std::pair<int32_t, int32_t>{2, 3}));
  EXPECT_EQ(series_record_window(times, 90000, 172800, 3600.0),
            (std::pair<int32_t, int32_t>{0, 3}));
}

// ---- the input writer of the sub-basins ----------------------------------------------------

TEST(SubbasinInputAccess, InputWriterStoresEveryStepOfTheIntervalsInMillimetresPerHour) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  HYDRO_MODEL m;
  test::make_input_sub_basin(
      m, 1, 2, 1, 10.0, 0.0, 0.0, [](int32_t i, int32_t) { return i == 1 ? 1.0f : 2.0f; }, 36000);
  m.install_input_updaters_hydro_model(0, -1, -1);
  m.rain_updater = [](HYDRO_MODEL& model) { model.rain_grid.fill(1e-6); };
  INTERVAL six_hours;
  six_hours.begin.seconds_since_1970 = 0;
  six_hours.end.seconds_since_1970 = 21600;
  m.simulation_intervals.add_interval(six_hours);
  m.write_input_all_time_steps_hydro_model();
  // The extent's value must equal the number: one cell.
  EXPECT_EQ(m.subbasin_area, 100.0);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("Subbasin_1/Inputs")) {
    names.push_back(e.path().filename().string());
  }
  // Seven steps (the end included), each with two data files and their headers.
  EXPECT_EQ(names.size(), 28u);
  EXPECT_TRUE(std::filesystem::exists("Subbasin_1/Inputs/rain_]-3600-0].bin"));
  EXPECT_TRUE(std::filesystem::exists("Subbasin_1/Inputs/evap_]18000-21600].bin.txt"));
  NOLT_REAL_2D rain;
  rain.read_array("Subbasin_1/Inputs/rain_]3600-7200].bin");
  EXPECT_TRUE(test::close(rain.values(1, 1), 3.6, 0.0, 1e-6));
  EXPECT_EQ(m.time_index, 8);
}

// An interval from 8 h to past the model's end (10 h) writes the steps of 8, 9 and 10 h,
// each from what the updaters leave at its own step index (9, 10, 11).
TEST(SubbasinInputAccess, InputWriterStartsAtItsIntervalAndStopsAtTheModelEnd) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  HYDRO_MODEL m;
  test::make_input_sub_basin(m, 1, 2, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  m.install_input_updaters_hydro_model(0, -1, -1);
  m.rain_updater = [](HYDRO_MODEL& model) { model.rain_grid.fill(1e-6 * model.time_index); };
  INTERVAL late;
  late.begin.seconds_since_1970 = 28800;
  late.end.seconds_since_1970 = 50000;
  m.simulation_intervals.add_interval(late);
  m.write_input_all_time_steps_hydro_model();
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("Subbasin_1/Inputs")) ++files;
  EXPECT_EQ(files, 12u);
  for (const auto& [name, index] : {std::pair<std::string, int32_t>{"]25200-28800]", 9},
                                    {"]28800-32400]", 10},
                                    {"]32400-36000]", 11}}) {
    SCOPED_TRACE(name);
    NOLT_REAL_2D rain;
    rain.read_array("Subbasin_1/Inputs/rain_" + name + ".bin");
    EXPECT_TRUE(test::close(rain.values(2, 1), 3.6 * index, 0.0, 1e-6));
  }
  EXPECT_EQ(m.time_index, 12);
  EXPECT_EQ(m.current_time, 39600.0);
}

// After 2038 the steps keep their own times in their names.
TEST(SubbasinInputAccess, InputWriterNamesStepsAfter2038ByTheirTimes) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  HYDRO_MODEL m;
  test::make_input_sub_basin(m, 1, 2, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  constexpr int64_t y2040 = 2208988800;  // 2040-01-01 00:00:00
  m.simulation_start = y2040;
  m.simulation_end = y2040 + 3600;
  m.install_input_updaters_hydro_model(0, -1, -1);
  INTERVAL hour;
  hour.begin.seconds_since_1970 = y2040;
  hour.end.seconds_since_1970 = y2040 + 3600;
  m.simulation_intervals.add_interval(hour);
  m.write_input_all_time_steps_hydro_model();
  EXPECT_TRUE(std::filesystem::exists("Subbasin_1/Inputs/rain_]2208985200-2208988800].bin"));
  EXPECT_TRUE(std::filesystem::exists("Subbasin_1/Inputs/evap_]2208988800-2208992400].bin.txt"));
  EXPECT_EQ(m.time_index, 3);
}

TEST(SubbasinInputAccess, InputWriterRefusesMoreThanABillionValues) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  HYDRO_MODEL m;
  // 40 000 cells and 25 001 instants: 1 000 040 000 values.
  test::make_input_sub_basin(
      m, 1, 200, 200, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; }, int64_t{25000} * 3600);
  m.install_input_updaters_hydro_model(0, -1, -1);
  ConsoleCapture capture;
  m.write_input_all_time_steps_hydro_model();
  EXPECT_EQ(capture.text(),
            " ERROR : the number of elements were evaluated to be equal to" +
                list_item(int64_t{1000040000}) +
                "\nToo much elements! Please reduce the simulation interval to carry on and not "
                "save too much data on the disk!\n");
  EXPECT_FALSE(std::filesystem::exists("Subbasin_1/Inputs/rain_]-3600-0].bin"));
}

TEST(SubbasinInputAccess, InputWriterWithoutItsFolderWritesNothing) {
  VariantScope scope(LibraryVariant::nolt_hydrology);
  HYDRO_MODEL m;
  test::make_input_sub_basin(m, 1, 2, 1, 10.0, 0.0, 0.0, [](int32_t, int32_t) { return 1.0f; });
  m.install_input_updaters_hydro_model(0, -1, -1);
  INTERVAL all;
  all.begin.seconds_since_1970 = 0;
  all.end.seconds_since_1970 = 3600;
  m.simulation_intervals.add_interval(all);
  // A file stands where the folder should be made.
  test::write_text("Subbasin_1/Inputs", "");
  ConsoleCapture capture;
  m.write_input_all_time_steps_hydro_model();
  EXPECT_EQ(capture.text(),
            "ERROR in 'write_input_all_time_steps_hydro_model()' : the directory 'Inputs' cannot "
            "be created !\nFunction abort!\n");
  EXPECT_EQ(m.subbasin_area, 200.0);
}

}  // namespace
}  // namespace nolt
