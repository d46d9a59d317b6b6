// Hydrological input no model can use: a DEM without data, parameters outside the ranges their
// stores need, forcing series that do not cover the run. Each stops with the file, the key or
// series and the value or dates, and never runs on with made-up values.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/inputs/gauge_files.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr int64_t day = 86400;
constexpr int64_t start = 1704067200;  // 2024-01-01 00:00:00

// A module named "m" in the scratch folder, on daily steps over ten days.
template <class Model>
void place(Model& m, const test::ScratchFolder& folder, int32_t kind) {
  m.set_simulation_paths(folder.dir(), "m");
  m.model_code = kind;
  m.time_step = static_cast<double>(day);
  m.simulation_start = start;
  m.simulation_end = start + 9 * day;
}

// `records` daily values from the start of the run.
std::string daily_series(int32_t records) {
  Array1<double> values(records);
  values.fill(4.0);
  return dated_series_stream(start, day, values, true);
}

void write_dem(const test::ScratchFolder& folder, float value, bool with_mask) {
  const HEADER_NOLT_ARRAY h = test::grid_header(8, 6, 10.0, 10.0, 0.0, 0.0);
  NOLT_REAL_2D dem;
  dem.init_from_header_real_2d(h);
  dem.values.fill(value);
  dem.write_array_within_size(folder.file("basin.b"));
  if (!with_mask) return;
  NOLT_REAL_2D mask;
  mask.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= 6; ++j) {
    for (int32_t i = 1; i <= 8; ++i) mask.values(i, j) = test::inner_cells(i, j, 8, 6) ? 1.0f : 0.0f;
  }
  mask.write_array_within_size(folder.file("basin.nap"));
}

void initialise_basin(const test::ScratchFolder& folder) {
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "basin");
  basin.initialise_drainage_basin();
}

TEST(HydrologyInputs, EachStopsWithItsFileKeyAndValue) {
  struct Case {
    const char* name;
    std::function<void(const test::ScratchFolder&)> run;
    std::function<std::string(const test::ScratchFolder&)> message;
  };
  const std::vector<Case> cases = {
      {"a DEM of no data only, its mask made from it",
       [](const test::ScratchFolder& f) {
         write_dem(f, 0.0f, false);
         initialise_basin(f);
       },
       [](const test::ScratchFolder& f) {
         return "The DEM " + f.file("basin") + ".b holds no valid cell: its 48 cells all hold no "
                "data";
       }},
      {"a DEM of no data only under a mask",
       [](const test::ScratchFolder& f) {
         write_dem(f, 0.0f, true);
         initialise_basin(f);
       },
       [](const test::ScratchFolder& f) {
         return "The DEM " + f.file("basin") + ".b holds no valid cell inside its mask: its 48 "
                "cells";
       }},
      {"a mask over no data",
       [](const test::ScratchFolder& f) {
         write_dem(f, 120.0f, true);
         NOLT_REAL_2D dem;
         dem.read_array(f.file("basin.b"));
         dem.values(3, 3) = 0.0f;
         dem.values(5, 4) = 0.0f;
         dem.write_array_within_size(f.file("basin.b"));
         initialise_basin(f);
       },
       [](const test::ScratchFolder& f) {
         return "2 active cells of the mask " + f.file("basin") + ".nap lie over no data of the "
                "DEM " + f.file("basin") + ".b, the first at (3, 3); the cells: (3, 3), (5, 4) "
                "(no data, NaN or an elevation that is 0 at 3 decimals)";
       }},
      {"a NAM interflow without its file",
       [](const test::ScratchFolder& f) {
         UH_TRANSFER_MODEL m;
         place(m, f, 17);
         m.initialise_model();
       },
       [](const test::ScratchFolder& f) {
         return "The file " + f.file("m") +
                ".param of the NAM interflow unit hydrograph (\"Lagtime\" of group \"NAM "
                "parameters\") is not present! Please check this file.";
       }},
      {"X1 = -320",
       [](const test::ScratchFolder& f) {
         test::write_file(f.file("m.param"), " GR4 Parameters :\nType\t2\nX1\t-320\n");
         GR4_PRODUCTION_MODEL m;
         place(m, f, 6);
         m.initialise_model();
       },
       [](const test::ScratchFolder& f) {
         return "\"X1\" must be above 0 in " + f.file("m.param") + " :" + list_directed_double(-320);
       }},
      {"X3 = -75",
       [](const test::ScratchFolder& f) {
         test::write_file(f.file("m.param"), " GR4 Parameters :\nX2\t-3.5\nX3\t-75\n");
         GR4_ROUTING_TRANSFER_MODEL m;
         place(m, f, 6);
         m.initialise_model();
       },
       [](const test::ScratchFolder& f) {
         return "\"X3\" must be above 0 in " + f.file("m.param") + " :" + list_directed_double(-75);
       }},
      {"a fraction 1.5",
       [](const test::ScratchFolder& f) {
         test::write_file(f.file("m.param"), " Initial conditions :\nU/Umax\t1.5\n");
         VHM_PRODUCTION_MODEL m;
         place(m, f, 0);
         m.initialise_model();
       },
       [](const test::ScratchFolder& f) {
         return "\"U/Umax\" must lie between 0 and 1 in " + f.file("m.param") + " :" +
                list_directed_double(1.5);
       }},
      {"a rain series a day short of the run",
       [](const test::ScratchFolder& f) {
         test::write_file(f.file("m_lumped_rain.dat"), daily_series(9));
         test::write_file(f.file("m_lumped_evap.dat"), daily_series(10));
         HYDRO_MODEL sub;
         place(sub, f, 2);
         read_lumped_inputs(sub);
       },
       [](const test::ScratchFolder& f) {
         return "ERROR: the lumped rain file " + f.file("m_lumped_rain.dat") +
                " ends before the simulation window: the 1 steps from 10-1-2024_0-0-0 to "
                "10-1-2024_0-0-0 are missing";
       }},
      {"an empty station file",
       [](const test::ScratchFolder& f) {
         test::write_file(f.file("m_lumped_rain.dat"), "");
         test::write_file(f.file("m_lumped_evap.dat"), daily_series(10));
         HYDRO_MODEL sub;
         place(sub, f, 2);
         read_lumped_inputs(sub);
       },
       [](const test::ScratchFolder& f) {
         return "ERROR: the lumped input file " + f.file("m_lumped_rain.dat") + " is empty";
       }},
      {"a run past its rain series",
       [](const test::ScratchFolder& f) {
         HYDRO_MODEL sub;
         place(sub, f, 2);
         sub.lumped_rain = Array1<double>(9);
         sub.lumped_rain.fill(1.0);
         forcing_value(sub.forcing_run(), sub.lumped_rain, "lumped rain", 10);
       },
       [](const test::ScratchFolder& f) {
         return "ERROR: the lumped rain series of " + f.file("m") +
                " holds 9 steps and has no value at step 10 (10-1-2024_0-0-0)";
       }},
  };
  set_library_variant(LibraryVariant::nolt_hydrology);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchFolder folder;
    std::string message = "no stop";
    {
      ConsoleCapture quiet;
      message = test::stop_message([&] { c.run(folder); });
    }
    EXPECT_NE(message.find(c.message(folder)), std::string::npos) << message;
  }
  set_library_variant(LibraryVariant::unset);
}

// The small basin's rain gauges' file with one record mended: a value of no rain stops naming
// the file, the data record, its line, the gauge and the value; so do a file that ends before
// the records its first line gives, a record short of a value and an empty file. A value of
// -999999 or below is the file's own mark of a missing value, which the gauge scenarios leave
// out; -99999, the stations' series' mark, is none here.
TEST(RainInputs, NegativeNanAndEmptyStop) {
  const std::string original = test::read_file(NOLT_SMALL_BASIN_RAIN);
  // Record 26 of the file, "02-01-23 1", on line 29 after the three header lines.
  const std::string record = "\n02-01-23 1 ";
  const size_t at = original.find(record);
  ASSERT_NE(at, std::string::npos);
  const size_t line_end = original.find('\n', at + 1);
  const auto with_record = [&](const std::string& text) {
    return original.substr(0, at + 1) + text + original.substr(line_end);
  };
  const int64_t first = 1672531200;  // 2023-01-01 00:00:00
  const int64_t last = first + 743 * 3600;
  struct Case {
    const char* what;
    std::string file;
    std::string message;  // "no stop" when the file is read through
  };
  const std::string prefix = "ERROR: the rain gauges' file ";
  const auto value = [&](const std::string& v) {
    return "gives at data record 26 (line 29) the rain " + v +
           " mm/h of gauge 11: rain is 0 or above, and a missing value is -999999 or below";
  };
  const std::vector<Case> cases{
      {"the stations' mark of a missing value", with_record("02-01-23 1 -99999 0.35"),
       value("-99999")},
      {"-9999", with_record("02-01-23 1 -9999 0.35"), value("-9999")},
      {"-5", with_record("02-01-23 1 -5 0.35"), value("-5")},
      {"-0.5", with_record("02-01-23 1 -0.5 0.35"), value("-0.5")},
      {"NaN", with_record("02-01-23 1 NaN 0.35"), value("nan")},
      {"the file's own mark of a missing value", with_record("02-01-23 1 -999999 0.35"),
       "no stop"},
      {"a record short of a value", with_record("02-01-23 1 0.5"),
       "(data record 26 of 744, from line 29: a date, an hour and the rain of 2 gauges)"},
      {"a record left out, the count kept", original.substr(0, at) + original.substr(line_end),
       "ends at data record 744 (line 747) of the 744 its first line gives"},
      {"an empty file", "", "is empty: it gives no record count on its first line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchFolder folder;
    const std::string path = folder.file("Bilan_Phor.txt");
    test::write_file(path, c.file);
    std::string message = "no stop";
    {
      ConsoleCapture quiet;
      message = test::stop_message([&] {
        const GAUGE_BALANCE b = read_gauge_balance_file(path, 3600, first, last);
        require_gauge_window(b, path, 3600);
      });
    }
    if (c.message == "no stop") {
      EXPECT_EQ(message, "no stop");
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_NE(message.find(path), std::string::npos) << message;
    }
  }
  // A sub-basin's lumped rain or evaporation of no rain, whatever gave it (a host, another
  // source), stops at its step before any store takes it: one step of -100 mm/h gave the
  // SAC-SMA zones NaN from that step on, and HBV and NAM made water from it.
  set_library_variant(LibraryVariant::nolt_hydrology);
  for (const auto& [rain, evaporation, expected, shown] :
       std::vector<std::tuple<double, double, std::string, std::string>>{
           {-100.0, 0.0, "the lumped rain series of ", "-100"},
           {std::nan(""), 0.0, "the lumped rain series of ", "nan"},
           {1.0, -0.5, "the lumped evaporation series of ", "-0.5"}}) {
    SCOPED_TRACE(expected + std::to_string(rain));
    test::ScratchFolder folder;
    HYDRO_MODEL sub;
    place(sub, folder, 2);
    sub.lumped_rain = Array1<double>(9);
    sub.lumped_rain.fill(1.0);
    sub.lumped_evaporation = Array1<double>(9);
    sub.lumped_evaporation.fill(0.1);
    sub.lumped_rain(4) = rain;
    sub.lumped_evaporation(4) = evaporation;
    const auto value = [&](const Array1<double>& series, const char* name) {
      for (int32_t k = 1; k <= 9; ++k) rain_or_evaporation_value(sub.forcing_run(), series, name, k);
    };
    ConsoleCapture quiet;
    const std::string message = test::stop_message([&] {
      value(sub.lumped_rain, "lumped rain");
      value(sub.lumped_evaporation, "lumped evaporation");
    });
    EXPECT_EQ(message, "ERROR: " + expected + folder.file("m") + " gives at step 4 (4-1-2024_0-0-0) the value " +
                           shown + " mm/h: a rain or an evaporation is 0 or above (a missing value of its "
                           "source file stops where that file is read)");
  }
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
