// The module parameter files: defaults and default files against answer files written from the
// module tables, the readers' choices of laws, schemes and savers, their messages and stops.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

const fs::path answers = fs::path(NOLT_PARAMETER_ANSWERS) / "answers";

// The warnings and errors of the GR4 variant choice.
const std::string w1 = "WARNING : The GR4H model is used when the time step is in day!";
const std::string w2 = "WARNING : The GR4J model is used when the time step is in hour!";
const std::string e1 = "ERROR : This type of model of GR4 is not recognized!";
const std::string e2 =
    "ERROR : when the dt is different from 1 hour or 1 day in GR4, the cas was not yet "
    "considered!";

// A module named "m" in the test's directory: time step in seconds, one day from 0, its kind.
void place(MESH_GEN_HYDROLOGY& m, int32_t kind = 0, double dt = 3600.0, int64_t end = 86400) {
  m.set_simulation_paths(test::temp_dir().string() + "/", "m");
  m.model_code = kind;
  m.time_step = dt;
  m.simulation_start = 0;
  m.simulation_end = end;
}

void write_param(const std::string& text) { test::write_file(test::temp_dir() / "m.param", text); }

std::string default_file() { return test::read_file(test::temp_dir() / "m.param.default"); }

// "STOP" and the stop's message, or "" when the call ran through.
std::string stop_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const ProcessStop& s) {
    return "STOP " + s.message();
  }
  return "";
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// A Nash unit hydrograph in the test's directory, for the kinds that read one; the one written.
UNIT_HYDROGRAPH write_unit_hydrograph_files() {
  UNIT_HYDROGRAPH uh;
  uh.uh_type = 1;
  uh.shape_parameter = 3.0;
  uh.time_parameter = 4.0;
  uh.time_step = 3600;
  uh.compute_unit_hydrograph();
  uh.write_unit_hydrograph(test::temp_dir().string() + "/");
  return uh;
}

std::vector<double> reservoir_fields(const RESERVOIR_TRANSFER_MODEL& r) {
  std::vector<double> f{
      r.recession_constant, double(r.calculation_method),   double(r.rk_stage_count), r.outflow_new,
      r.time_step,          double(r.outflow_series.size())};
  for (int64_t s = 1; s <= r.rk_coefficients.size(); ++s) f.push_back(r.rk_coefficients(s));
  return f;
}

std::vector<double> uh_fields(const UH_TRANSFER_MODEL& u) {
  return {u.froude[0],
          u.froude[1],
          u.froude[2],
          u.froude[3],
          u.froude[4],
          u.uh_time_base,
          u.time_to_peak,
          u.nash_reservoir_count,
          u.time_step,
          double(u.model_code),
          double(u.froude_based),
          double(u.outflow_series.size())};
}

std::vector<double> soil_fields(const SOIL_MOISTURE_PRODUCTION& m) {
  std::vector<double> f{m.umax,
                        m.uevap,
                        m.au1,
                        m.au2,
                        m.au3,
                        m.aif1,
                        m.aif2,
                        double(m.soil_law_code),
                        double(m.interflow_law_code),
                        double(m.calculation_method),
                        double(m.rk_stage_count),
                        m.time_step,
                        m.u_new};
  for (int64_t s = 1; s <= m.rk_coefficients.size(); ++s) f.push_back(m.rk_coefficients(s));
  return f;
}

std::vector<double> vhm_fields(const VHM_PRODUCTION_MODEL& m) {
  std::vector<double> f = soil_fields(m);
  f.insert(f.end(), {m.aof1, m.aof2, double(m.overland_law_code), double(m.xu.has_value()),
                     double(m.u_series.has_value())});
  return f;
}

// Reads a fresh module without a parameter file, checks its default file against the answer,
// then reads another from a copy of that default file and checks that its fields are the same.
template <class MODULE>
void check_default_round_trip(const std::string& answer, int32_t kind,
                              const std::function<std::vector<double>(const MODULE&)>& fields) {
  fs::remove(test::temp_dir() / "m.param");
  MODULE first;
  place(first, kind);
  first.initialise_model();
  EXPECT_EQ(default_file(), test::read_file(answers / answer)) << answer;
  fs::copy_file(test::temp_dir() / "m.param.default", test::temp_dir() / "m.param",
                fs::copy_options::overwrite_existing);
  MODULE second;
  place(second, kind);
  second.initialise_model();
  EXPECT_EQ(fields(first), fields(second)) << answer;
}

TEST(ModuleParameterFiles, DefaultFilesMatchTheirAnswersAndReadBackTheSame) {
  ConsoleCapture quiet;
  write_unit_hydrograph_files();
  for (const LibraryVariant v : {LibraryVariant::nolt_tools, LibraryVariant::nolt_hydrology}) {
    VariantScope scope(v);
    const std::string form = v == LibraryVariant::nolt_tools ? "_tools" : "_hydrology";
    check_default_round_trip<RESERVOIR_TRANSFER_MODEL>("reservoir" + form + ".param.default", 0,
                                                       reservoir_fields);
    check_default_round_trip<UH_TRANSFER_MODEL>("uh" + form + ".param.default", 5, uh_fields);
    check_default_round_trip<GR4_PRODUCTION_MODEL>(
        "gr4" + form + ".param.default", 6, [](const GR4_PRODUCTION_MODEL& m) {
          return std::vector<double>{m.gr4_x1, m.percolation_coefficient, m.time_step};
        });
    check_default_round_trip<VHM_PRODUCTION_MODEL>("vhm.param.default", 0, vhm_fields);
    check_default_round_trip<VHMMODIF_PRODUCTION_MODEL>(
        "vhmmodif.param.default", 0,
        [](const VHMMODIF_PRODUCTION_MODEL& m) { return soil_fields(m); });
  }
}

TEST(ModuleParameterFiles, DefaultsOfEachModuleWithoutAParameterFile) {
  ConsoleCapture quiet;
  RESERVOIR_TRANSFER_MODEL r;
  place(r);
  r.initialise_model();
  EXPECT_EQ(reservoir_fields(r), (std::vector<double>{1.0, 1, 2, 0.0, 1.0, 25, 0.5, 0.5}));
  EXPECT_EQ(r.scheme_step, &RESERVOIR_TRANSFER_MODEL::explicit_step_reservoir_transfer);

  VHM_PRODUCTION_MODEL v;
  place(v);
  v.initialise_model();
  EXPECT_EQ(v.soil_law, soil_fraction_exponential_vhm);
  EXPECT_EQ(v.interflow_law, interflow_fraction_exponential_vhm);
  EXPECT_EQ(v.overland_law, overland_fraction_exponential_vhm);
  EXPECT_EQ(v.time_scheme, &SOIL_MOISTURE_PRODUCTION::explicit_step);
  EXPECT_FALSE(v.xu.has_value() || v.u_series.has_value());
  EXPECT_EQ(v.flow_ratio_saver, &VHM_PRODUCTION_MODEL::skip_saving_flow_ratios);
  EXPECT_EQ(v.soil_moisture_saver, &VHM_PRODUCTION_MODEL::skip_saving_soil_moisture);
  EXPECT_EQ(v.u_new, 0.0);
  EXPECT_EQ(v.time_step, 1.0);

  VHMMODIF_PRODUCTION_MODEL w;
  place(w);
  w.initialise_model();
  EXPECT_EQ(w.soil_law, soil_fraction_exponential_vhmmodif);
  EXPECT_EQ(w.interflow_law, interflow_fraction_exponential_vhmmodif);
  EXPECT_EQ(w.overland_law, pass_through_fraction);

  GR4_PRODUCTION_MODEL g;
  place(g, 6);
  g.production_store_new = 5.0;
  g.initialise_model();
  EXPECT_EQ(g.gr4_x1, 520.01);
  EXPECT_EQ(g.percolation_coefficient, 4.0 / 21.0);
  EXPECT_EQ(g.production_store_new + g.production_store_start + g.rain_end + g.evaporation_end +
                g.first_share + g.second_share + g.percolation + g.effective_rainfall,
            0.0);
}

TEST(ModuleParameterFiles, ReservoirReadsItsRecessionSchemeAndInitialOutflow) {
  ConsoleCapture console;
  struct CASE {
    const char* file;
    std::vector<double> fields;  // k, method, order, Q, dt, N, weights
  };
  const std::string none;
  const CASE cases[] = {
      {" Time Parameters :\nLagtime\t7200\t\n", {2.0, 1, 2, 0.0, 1.0, 25, 0.5, 0.5}},
      {" Time Parameters :\nLagtime\t0\t\nSpecific flow rate\t0\t\n",
       {0.0, 1, 2, 0.0, 1.0, 25, 0.5, 0.5}},
      {" Calculation method :\nTemporal Scheme\t2\t\nRK order\t3\t\n",
       {0.0, 2, 2, 0.0, 1.0, 25, 0.5, 0.5}},
      {" Calculation method :\nTemporal scheme\t3\t\n", {0.0, 3, 2, 0.0, 1.0, 25, 0.5, 0.5}},
      {" Calculation method :\nRK order\t1\t\nRK Coeff (1)\t0.3\t\n",
       {0.0, 1, 1, 0.0, 1.0, 25, 1.0}},
      {" Calculation method :\nRK order\t3\t\nRK Coeff (1)\t0.25\t\nRK Coeff (2)\t0.25\t\n",
       {0.0, 1, 3, 0.0, 1.0, 25, 0.25, 0.25, 0.5}},
      {" Time Parameters :\nLagtime\t7200\t\n Initial conditions :\nHeight\t10\t\nOutflow\t1\t\n",
       {2.0, 1, 2, 5.0, 1.0, 25, 0.5, 0.5}},
      {" Time Parameters :\nLagtime\t3600\t\n Initial conditions :\nHeight\t0\t\nOutflow\t3\t\n",
       {1.0, 1, 2, 3.0, 1.0, 25, 0.5, 0.5}},
      // Without a recession constant the initial outflow is "Outflow" alone.
      {" Initial conditions :\nHeight\t10\t\nOutflow\t2\t\n", {0.0, 1, 2, 2.0, 1.0, 25, 0.5, 0.5}},
  };
  for (const CASE& c : cases) {
    write_param(c.file);
    RESERVOIR_TRANSFER_MODEL r;
    place(r);
    r.initialise_model();
    EXPECT_EQ(reservoir_fields(r), c.fields) << c.file;
  }
  // The steps are counted in seconds: 24 steps of 57 s hold 25 values, where 57 s in hours
  // times 3600 is a little more than 57 s and counted 24.
  std::filesystem::remove(test::temp_dir() / "m.param");
  for (const auto& [dt, steps] : {std::pair{57.0, 24}, std::pair{3600.0, 24}, std::pair{59.0, 100}}) {
    RESERVOIR_TRANSFER_MODEL counted;
    place(counted, 0, dt, static_cast<int64_t>(dt) * steps);
    counted.initialise_model();
    EXPECT_EQ(counted.outflow_series.size(), steps + 1) << dt;
    EXPECT_EQ(counted.time_step, dt / 3600.0) << dt;
  }
  write_param(" Calculation method :\nTemporal scheme\t2\t\n");
  RESERVOIR_TRANSFER_MODEL implicit;
  place(implicit);
  console.clear();
  implicit.initialise_model();
  EXPECT_EQ(implicit.scheme_step, &RESERVOIR_TRANSFER_MODEL::implicit_step_reservoir_transfer);
  EXPECT_NE(console.text().find(" Reservoir Transfer Model Calculation by Implicit Scheme\n"),
            std::string::npos);
}

TEST(ModuleParameterFiles, ReservoirStopsOnUndefinedSchemesAndOrders) {
  ConsoleCapture console;
  // A huge order stops like any other, before any storage is taken for its weights.
  for (const char* order : {"5", "0", "2000000000"}) {
    write_param(std::string(" Calculation method :\nRK order\t") + order + "\t\n");
    RESERVOIR_TRANSFER_MODEL r;
    place(r);
    console.clear();
    const std::string said = stop_of([&] { r.initialise_model(); });
    EXPECT_NE(said.find("\"RK order\" must lie between 1 and 4"), std::string::npos) << said;
    EXPECT_NE(said.find(std::string(" : ") + order), std::string::npos) << said;
    EXPECT_NE(console.text().find("Error on Reservoir Transfer Model Runge-Kutta Scheme --> stop"),
              std::string::npos);
    EXPECT_EQ(console.text().find("by RK Scheme"), std::string::npos);
  }
  // The step is the stages' weighted mean: weights of no number, infinite, outside 0 to 1, or
  // leaving a negative last weight gave NaN, infinite or negative outflows.
  const struct {
    const char* weights;
    std::string stop;
  } weights[] = {
      {"RK order\t2\t\nRK Coeff (1)\tNaN\t\n", "\"RK Coeff (1)\" must lie between 0 and 1"},
      {"RK order\t2\t\nRK Coeff (1)\tinf\t\n", "\"RK Coeff (1)\" must lie between 0 and 1"},
      {"RK order\t2\t\nRK Coeff (1)\t2\t\n", "\"RK Coeff (1)\" must lie between 0 and 1"},
      {"RK order\t3\t\nRK Coeff (1)\t0.5\t\nRK Coeff (2)\t-0.1\t\n",
       "\"RK Coeff (2)\" must lie between 0 and 1"},
      {"RK order\t3\t\nRK Coeff (1)\t0.6\t\nRK Coeff (2)\t0.6\t\n",
       "\"RK Coeff (1) + ... + RK Coeff (2)\" must be 1 or below"},
      {"RK order\t4\t\nRK Coeff (1)\t0.1\t\nRK Coeff (2)\t0.2\t\nRK Coeff (3)\t0.7\t\n", ""},
  };
  for (const auto& w : weights) {
    write_param(std::string(" Calculation method :\n") + w.weights);
    RESERVOIR_TRANSFER_MODEL weighted;
    place(weighted);
    const std::string stop = stop_of([&] { weighted.initialise_model(); });
    if (w.stop.empty()) {
      EXPECT_EQ(stop, "") << w.weights;
    } else {
      EXPECT_EQ(stop.rfind("STOP ERROR : " + w.stop + " in ", 0), 0u) << stop;
    }
  }
  write_param(" Calculation method :\nTemporal scheme\t501\t\n");
  RESERVOIR_TRANSFER_MODEL r;
  place(r);
  EXPECT_EQ(stop_of([&] { r.initialise_model(); }),
            "STOP [Reservoir Transfer Model] Error: undefined calculation method, choose between "
            "\"Implicit\" , \"Explicit\" , \"Mixed\"");
}

TEST(ModuleParameterFiles, AMissingRungeKuttaWeightSharesEquallyWithAWarning) {
  ConsoleCapture console;
  write_param(" Calculation method :\nRK order\t3\t\nRK Coeff (1)\t0.2\t\n");
  RESERVOIR_TRANSFER_MODEL r;
  place(r);
  r.initialise_model();
  ASSERT_EQ(r.rk_coefficients.size(), 3);
  EXPECT_EQ(r.rk_coefficients(1), 0.2);
  EXPECT_EQ(r.rk_coefficients(2), 1.0 / 3.0);
  EXPECT_TRUE(test::close(r.rk_coefficients(3), 1.0 - 0.2 - 1.0 / 3.0, 1e-15, 0.0));
  const std::string text = console.text();
  EXPECT_EQ(count_of(text, "WARNING"), 1u);
  const size_t line = text.find("WARNING");
  const std::string warning = text.substr(line, text.find('\n', line) - line);
  EXPECT_NE(warning.find("\"RK Coeff (2)\""), std::string::npos) << warning;
  EXPECT_NE(warning.find((test::temp_dir() / "m.param").string()), std::string::npos) << warning;

  write_param(" Calculation method :\nTemporal scheme\t1\t\nRK order\t2\t\n");
  VHM_PRODUCTION_MODEL v;
  place(v);
  v.initialise_model();
  EXPECT_EQ(v.rk_coefficients(1), 0.5);
  EXPECT_EQ(v.rk_coefficients(2), 0.5);
}

TEST(ModuleParameterFiles, ReservoirOfTheHydrologyLibraries) {
  ConsoleCapture console;
  VariantScope scope(LibraryVariant::nolt_hydrology);
  write_param(" Time Parameters :\nType of model\t2\t\n");
  RESERVOIR_TRANSFER_MODEL r;
  place(r);
  r.initialise_model();
  EXPECT_EQ(r.recession_constant, 1.0 / 3600.0);  // "Lagtime" of one second by default
  EXPECT_EQ(r.outflow_law, compute_nam_reservoir_outflow);
  // Stages left to the sub-basin: the explicit step, no scheme key read.
  write_param(" Calculation method :\nTemporal scheme\t501\t\n");
  RESERVOIR_TRANSFER_MODEL staged;
  place(staged);
  staged.rk_stage_count = 0;
  console.clear();
  EXPECT_EQ(stop_of([&] { staged.initialise_model(); }), "");
  EXPECT_NE(console.text().find(
                " The numerical scheme and solver controlled at the model level, not the module "
                "one!"),
            std::string::npos);
  EXPECT_EQ(staged.scheme_step, &RESERVOIR_TRANSFER_MODEL::explicit_step_reservoir_transfer);
  EXPECT_EQ(staged.rk_stage_count, 0);
}

// The flow-fraction coefficients take either sign, but a coefficient of no number or infinite
// gave the VHM sub-basin NaN outflows from its first storm.
TEST(ModuleParameterFiles, VhmFlowFractionCoefficientsOfNoNumberOrInfiniteStop) {
  ConsoleCapture console;
  const std::string file = (test::temp_dir() / "m.param").string();
  for (const char* key : {"au1", "au2", "au3", "aof1", "aof2", "aif1", "aif2"}) {
    for (const char* value : {"NaN", "inf", "-inf"}) {
      write_param(std::string(" Flow fraction parameters :\nCoeff ") + key + "\t" + value + "\t\n");
      VHM_PRODUCTION_MODEL v;
      place(v);
      const std::string stopped = stop_of([&] { v.initialise_model(); });
      EXPECT_EQ(stopped.rfind(std::string("STOP ERROR : \"Coeff ") + key + "\" must be finite in " +
                                  file + " :",
                              0),
                0u)
          << stopped;
    }
  }
  // Negative coefficients are the laws' own: the default aof2 is -7.415.
  write_param(" Flow fraction parameters :\nCoeff au2\t-1.5\t\nCoeff aif2\t-3\t\n");
  VHM_PRODUCTION_MODEL negative;
  place(negative);
  EXPECT_EQ(stop_of([&] { negative.initialise_model(); }), "");
  EXPECT_EQ(negative.au2, -1.5);
}

TEST(ModuleParameterFiles, SoilMoistureCoefficientLeftEmptyStops) {
  // An empty value reads as -99999: taken as "Coeff au1" the soil would take no rain at all.
  ConsoleCapture console;
  const std::string file = (test::temp_dir() / "m.param").string();
  for (const bool modified : {false, true}) {
    for (const char* key : {"au1", "au2", "au3", "aof1", "aof2", "aif1", "aif2"}) {
      if (modified && (std::string(key) == "aof1" || std::string(key) == "aof2")) continue;
      for (const char* empty : {"", "  ", "\t"}) {
        write_param(std::string(" Flow fraction parameters :\nCoeff ") + key + "\t" + empty +
                    "\n");
        VHM_PRODUCTION_MODEL v;
        VHMMODIF_PRODUCTION_MODEL w;
        MESH_GEN_HYDROLOGY& m = modified ? static_cast<MESH_GEN_HYDROLOGY&>(w) : v;
        place(m);
        EXPECT_EQ(stop_of([&] { m.initialise_model(); }),
                  std::string("STOP ERROR : \"Coeff ") + key +
                      "\" of group \"Flow fraction parameters\" in " + file + " has no value")
            << key << " modified " << modified;
      }
    }
  }
  // An absent key keeps the default.
  write_param(" Flow fraction parameters :\nCoeff au2\t0.5\t\n");
  VHM_PRODUCTION_MODEL absent;
  place(absent);
  EXPECT_EQ(stop_of([&] { absent.initialise_model(); }), "");
  EXPECT_EQ(absent.au1, 3.212);
  EXPECT_EQ(absent.au2, 0.5);
}

TEST(ModuleParameterFiles, UnitHydrographGr4TypeAndTimeStepTable) {
  ConsoleCapture console;
  struct CASE {
    double dt;
    const char* type;  // "" absent
    double exponent;   // 0: stops
    std::string message;
  };
  const CASE cases[] = {
      {3600, "1", 1.25, ""},  {3600, "2", 2.5, w2},  {3600, "", 1.25, ""}, {3600, "0", 0, e1},
      {86400, "1", 1.25, w1}, {86400, "2", 2.5, ""}, {86400, "", 2.5, ""}, {86400, "0", 0, e1},
      {7200, "1", 1.25, ""},  {7200, "2", 2.5, w2},  {7200, "", 0, e2},    {7200, "3", 0, e2},
      {3599, "", 0, e2},
  };
  for (const int32_t kind : {7, 8}) {
    for (const CASE& c : cases) {
      std::string file = " GR4 Parameters :\nX4\t30\t\n";
      if (*c.type) file += std::string("Type\t") + c.type + "\t\n";
      write_param(file);
      UH_TRANSFER_MODEL m;
      place(m, kind, c.dt, 10 * 86400);
      console.clear();
      const std::string stopped = stop_of([&] { m.initialise_model(); });
      const std::string where =
          std::to_string(kind) + " dt " + std::to_string(c.dt) + " type " + c.type;
      if (c.exponent == 0.0) {
        EXPECT_EQ(stopped, "STOP " + c.message) << where;
        // Logged, echoed, then printed by the stop.
        EXPECT_EQ(count_of(console.text(), c.message), 2u) << where;
      } else {
        EXPECT_EQ(stopped, "") << where;
        EXPECT_EQ(m.gr4_exponent, c.exponent) << where;
        EXPECT_EQ(m.unit_hydrograph.shape_parameter, c.exponent) << where;
        if (c.message.empty()) {
          EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << where;
        } else {
          EXPECT_EQ(count_of(console.text(), c.message), 1u) << where;
        }
      }
    }
  }
}

TEST(ModuleParameterFiles, UnitHydrographShapesByKindAndMethod) {
  ConsoleCapture console;
  write_param(" GR4 Parameters :\nType\t1\t\nX4\t3.768\t\n");
  for (const auto& [kind, uh_kind, ordinates] : {std::tuple{7, 5, 4}, std::tuple{8, 6, 8}}) {
    UH_TRANSFER_MODEL m;
    place(m, kind);
    m.cell_measure = 250.0;
    m.initialise_model();
    EXPECT_EQ(m.unit_hydrograph.uh_type, uh_kind);
    EXPECT_EQ(m.unit_hydrograph.nb_ordinates, ordinates);
    EXPECT_EQ(m.unit_hydrograph.time_parameter, 3.768 * 3600.0);
    EXPECT_EQ(m.unit_hydrograph.time_step, 3600);
    EXPECT_EQ(m.unit_hydrograph.area, 250.0);
    EXPECT_EQ(m.outflow_series.size(), 25);
  }
  // A time base of any size keeps an integer ordinate count; one at or below 0 has none.
  for (const char* x4 : {"1e300", "-4", "nan"}) {
    write_param(std::string(" GR4 Parameters :\nX4\t") + x4 + "\t\n");
    UH_TRANSFER_MODEL m;
    place(m, 8);
    const std::string stopped = stop_of([&] { m.initialise_model(); });
    if (std::string(x4) != "1e300") {
      EXPECT_EQ(stopped.find("STOP ERROR : \"X4\" must be above 0 in "), 0u) << stopped;
      continue;
    }
    EXPECT_EQ(stopped, "") << x4;
    EXPECT_GE(m.unit_hydrograph.nb_ordinates, 0) << x4;
    EXPECT_LE(m.unit_hydrograph.nb_ordinates, 1000000) << x4;
  }
  // The NAM interflow routing of the hydrology libraries: two reservoirs of constant "Lagtime".
  {
    VariantScope scope(LibraryVariant::nolt_hydrology);
    write_param(" NAM parameters :\nLagtime\t4\t\n");
    UH_TRANSFER_MODEL nam;
    place(nam, 17);
    nam.initialise_model();
    EXPECT_EQ((std::vector<double>{nam.nash_reservoir_count, nam.uh_time_base, nam.time_to_peak,
                                   double(nam.unit_hydrograph.uh_type),
                                   nam.unit_hydrograph.shape_parameter}),
              (std::vector<double>{2, 4, 4, 1, 2}));
  }
  // The GR4 kinds need their file.
  std::filesystem::remove(test::temp_dir() / "m.param");
  UH_TRANSFER_MODEL missing;
  place(missing, 7);
  EXPECT_EQ(stop_of([&] { missing.initialise_model(); }),
            "STOP The file .param file of the GR4 method is not present! Please check this file.");

  write_param(
      " Method to compute UH :\nType\t3\t\n Nash UH parameters :\n"
      "Number of linear reservoirs\t3\t\nTime to peak\t10\t\n");
  UH_TRANSFER_MODEL nash;
  place(nash, 5);
  nash.initialise_model();
  EXPECT_EQ(nash.uh_time_base, 5.0);
  EXPECT_EQ(nash.model_code, 14);
  EXPECT_EQ(nash.unit_hydrograph.uh_type, 1);

  write_param(" Method to compute UH :\nType\t3\t\n");  // one reservoir: no peak
  UH_TRANSFER_MODEL single;
  place(single, 5);
  const std::string stopped = stop_of([&] { single.initialise_model(); });
  EXPECT_NE(stopped.find("\"Number of linear reservoirs\""), std::string::npos) << stopped;
  EXPECT_NE(stopped.find((test::temp_dir() / "m.param").string()), std::string::npos) << stopped;

  // The Froude method reads no unit-hydrograph file (there is none here).
  write_param(" Method to compute UH :\nType\t1\t\n Froude parameters :\nDischarge\t42\t\n");
  UH_TRANSFER_MODEL froude;
  place(froude, 5);
  EXPECT_EQ(stop_of([&] { froude.initialise_model(); }), "");
  EXPECT_EQ(froude.model_code, 12);
  EXPECT_EQ(froude.froude[4], 42.0);
  EXPECT_EQ(froude.froude[0], 0.1);
  EXPECT_TRUE(froude.froude_based);

  // A triangle of a negative, empty (-99999) or endless duration stops with its key.
  for (const char* peak : {"-7.7e11", "", "1e300"}) {
    write_param(
        std::string(" Method to compute UH :\nType\t4\t\n Assymetric triangular UH parameters :\n"
                    "Time to peak\t") +
        peak + "\t\n");
    UH_TRANSFER_MODEL triangle;
    place(triangle, 5);
    EXPECT_NE(stop_of([&] { triangle.initialise_model(); }).find("\"Time to peak\""),
              std::string::npos)
        << peak;
  }

  write_param(" Method to compute UH :\nType\t2\t\n");
  UH_TRANSFER_MODEL pelvaro;
  place(pelvaro, 5);
  EXPECT_EQ(stop_of([&] { pelvaro.initialise_model(); }),
            "STOP ERROR: Pelvaro method not implemented yet! Sorry!");
  EXPECT_EQ(pelvaro.model_code, 13);
}

// The steps of the unit-hydrograph transfer are counted, and its unit hydrograph spaced, on the
// time step in seconds: 57 s in hours times 3600 is a little over 57 s (24 steps of it counted
// 23, the series one value short), 115 s a little under 115 s (truncated to 114).
TEST(ModuleParameterFiles, UnitHydrographCountsAndSpacesItsStepsInSeconds) {
  ConsoleCapture console;
  const struct {
    int32_t kind;
    const char* file;
  } shapes[] = {
      {7, " GR4 Parameters :\nType\t1\t\nX4\t3.768\t\n"},
      {5, " Method to compute UH :\nType\t3\t\n Nash UH parameters :\n"
          "Number of linear reservoirs\t3\t\nTime to peak\t10\t\n"},
      {5, " Method to compute UH :\nType\t4\t\n Assymetric triangular UH parameters :\n"
          "Time to peak\t1\t\nUH total_time\t3\t\n"},
  };
  for (const auto& shape : shapes) {
    write_param(shape.file);
    for (const int32_t dt : {57, 115, 3600, 86400}) {
      UH_TRANSFER_MODEL m;
      place(m, shape.kind, dt, int64_t{dt} * 24);
      m.initialise_model();
      const std::string what = std::string(shape.file) + " dt " + std::to_string(dt);
      EXPECT_EQ(m.step_count, 25) << what;
      EXPECT_EQ(m.inflow_series.count, 25) << what;
      EXPECT_EQ(m.inflow_series.values.size(), 25) << what;
      EXPECT_EQ(m.outflow_series.size(), 25) << what;
      EXPECT_EQ(m.unit_hydrograph.time_step, dt) << what;
      EXPECT_EQ(m.time_step, dt / 3600.0) << what;
      EXPECT_EQ(m.time_step_hours, dt / 3600) << what;  // whole hours, truncated
    }
  }
  // The module keeps its own start and end as read, whatever the start.
  write_param(shapes[0].file);
  UH_TRANSFER_MODEL m;
  place(m, 7, 5400.0, 0);
  m.simulation_start = 1700000000;
  m.simulation_end = 1700000000 + 10 * 5400;
  m.initialise_model();
  EXPECT_EQ(m.uh_start_date, 1700000000);
  EXPECT_EQ(m.uh_end_date, 1700000000 + 10 * 5400);
  EXPECT_EQ(m.time_step_hours, 1);
  EXPECT_EQ(m.step_count, 11);
}

// The GR4 routing store counts its steps on the time step in seconds, with or without its
// parameter file: 57 s in hours times 3600 is a little over 57 s, so a count on it gave 24
// values for 25 steps and the last step's outflow had no place.
TEST(ModuleParameterFiles, Gr4RoutingCountsItsStepsInSeconds) {
  ConsoleCapture console;
  for (const bool with_file : {false, true}) {
    if (with_file) write_param(" GR4 Parameters :\nX2\t-1.5\t\nX3\t60\t\n");
    for (const int32_t dt : {57, 115, 3600, 86400}) {
      GR4_ROUTING_TRANSFER_MODEL m;
      place(m, 7, dt, int64_t{dt} * 24);
      m.initialise_model();
      const std::string what = "file " + std::to_string(with_file) + " dt " + std::to_string(dt);
      EXPECT_EQ(m.outflow_series.size(), 25) << what;
      EXPECT_EQ(m.time_step, dt / 3600.0) << what;
      EXPECT_EQ(m.gr4_x3, with_file ? 60.0 : 78.75) << what;
    }
  }
}

// The unit-hydrograph transfer of kind 5 reads "unit_hydro.hdr" and "unit_hydro.dat" from its
// output directory without a parameter file, with method 0, and with a method it does not know
// (which would otherwise leave it no unit hydrograph, and its inflow would never come out); only
// the first two leave the Froude parameters.
TEST(ModuleParameterFiles, UnitHydrographFilesOfTheTransferWithoutAComputedOne) {
  ConsoleCapture quiet;
  const UNIT_HYDROGRAPH written = write_unit_hydrograph_files();
  ASSERT_GT(written.nb_ordinates, 1);
  const struct {
    const char* file;  // nullptr: no parameter file
    bool froude_based;
  } cases[] = {{nullptr, false},
               {" Method to compute UH :\nType\t0\t\n", false},
               {" Method to compute UH :\nType\t9\t\n", true}};
  for (const auto& c : cases) {
    const std::string where = c.file == nullptr ? "no file" : c.file;
    if (c.file == nullptr) {
      std::filesystem::remove(test::temp_dir() / "m.param");
    } else {
      write_param(c.file);
    }
    UH_TRANSFER_MODEL m;
    place(m, 5);
    EXPECT_EQ(stop_of([&] { m.initialise_model(); }), "") << where;
    EXPECT_EQ(m.froude_based, c.froude_based) << where;
    EXPECT_EQ(m.model_code, 5) << where;
    EXPECT_EQ(m.unit_hydrograph.uh_type, 1) << where;
    ASSERT_EQ(m.unit_hydrograph.nb_ordinates, written.nb_ordinates) << where;
    for (int32_t j = 1; j <= written.nb_ordinates; ++j) {
      EXPECT_TRUE(test::close(m.unit_hydrograph.ordinates(j), written.ordinates(j), 1e-15, 1e-12))
          << where << " ordinate " << j;
    }
  }
  // The files are the ones read: without them method 0 stops.
  std::filesystem::remove(test::temp_dir() / "unit_hydro.hdr");
  write_param(" Method to compute UH :\nType\t0\t\n");
  UH_TRANSFER_MODEL none;
  place(none, 5);
  EXPECT_EQ(stop_of([&] { none.initialise_model(); }),
            "STOP Error: the header file of the UH is not present!");
}

TEST(ModuleParameterFiles, BeginStepsShiftInputsAndStates) {
  ConsoleCapture quiet;
  double linked = 3.0;
  UH_TRANSFER_MODEL uh;
  uh.outflow_new = 4.0;
  uh.inflow_end = 2.0;
  uh.inflow_link = &linked;
  uh.begin_step_uh_transfer();
  EXPECT_EQ((std::vector<double>{uh.outflow_start, uh.outflow_stage, uh.outflow_new,
                                 uh.inflow_start, uh.inflow_stage, uh.inflow_end}),
            (std::vector<double>{4, 4, 0, 2, 2, 3}));

  write_param(" GR4 Parameters :\nX2\t0.5\t\n");
  GR4_ROUTING_TRANSFER_MODEL routing;
  place(routing, 9);
  routing.initialise_model();
  EXPECT_EQ(routing.gr4_x2, 0.5);
  EXPECT_EQ(routing.gr4_x3, 78.75);
  EXPECT_EQ(routing.time_step, 1.0);
  EXPECT_EQ(routing.outflow_series.size(), 25);
  EXPECT_FALSE(std::filesystem::exists(test::temp_dir() / "m.param.default"));
  // The exchange takes either sign; of no number or infinite it leaves the routing store NaN.
  for (const char* x2 : {"NaN", "inf", "-inf"}) {
    write_param(std::string(" GR4 Parameters :\nX2\t") + x2 + "\t\n");
    GR4_ROUTING_TRANSFER_MODEL odd;
    place(odd, 9);
    const std::string stopped = stop_of([&] { odd.initialise_model(); });
    EXPECT_EQ(stopped.rfind("STOP ERROR : \"X2\" must be finite in ", 0), 0u) << stopped;
  }
  // Left without a value it would read as an exchange of -99999 mm a step.
  write_param(" GR4 Parameters :\nX2\t\t\n");
  GR4_ROUTING_TRANSFER_MODEL empty;
  place(empty, 9);
  EXPECT_EQ(stop_of([&] { empty.initialise_model(); }),
            "STOP ERROR : \"X2\" of group \"GR4 Parameters\" in " +
                (test::temp_dir() / "m.param").string() + " has no value");
  // So would X3, as a capacity of -99999 mm.
  write_param(" GR4 Parameters :\nX2\t0.5\t\nX3\t\t\n");
  GR4_ROUTING_TRANSFER_MODEL no_capacity;
  place(no_capacity, 9);
  EXPECT_EQ(stop_of([&] { no_capacity.initialise_model(); }),
            "STOP ERROR : \"X3\" of group \"GR4 Parameters\" in " +
                (test::temp_dir() / "m.param").string() + " has no value");
  write_param(" GR4 Parameters :\nX2\t0.5\t\n");
  routing.routing_store_new = 12.0;
  routing.begin_step_gr4_routing_transfer();
  EXPECT_EQ((std::vector<double>{routing.routing_store_start, routing.routing_store_stage,
                                 routing.routing_store_new}),
            (std::vector<double>{12, 12, 0}));

  std::filesystem::remove(test::temp_dir() / "m.param");
  HYDRO_MODEL basin;
  VHM_PRODUCTION_MODEL v;
  place(v);
  v.initialise_model();
  v.extra_outputs_hook(&basin, 1);
  basin.current_rain = 3.0;
  v.begin_step_vhm_production();
  basin.current_rain = 5.0;
  v.begin_step_vhm_production();
  EXPECT_EQ((std::vector<double>{v.rain_end, v.rain_start, v.rain_stage}),
            (std::vector<double>{5, 3, 3}));

  VHMMODIF_PRODUCTION_MODEL w;
  place(w);
  w.initialise_model();
  double third = 2.5;
  w.effective_rain_input = &third;
  w.rain_input = &linked;
  w.begin_step_vhmmodif_production();
  EXPECT_EQ(w.effective_rain_end, 2.5);
  w.compute_fluxes_vhmmodif_production();
  EXPECT_EQ(w.overland_flow, 2.5);
}

TEST(ModuleParameterFiles, SoilMoistureLawsSchemesAndSavers) {
  ConsoleCapture console;
  const auto read = [](VHM_PRODUCTION_MODEL& v, const std::string& file, double dt = 3600.0,
                       int64_t end = 86400) {
    write_param(file);
    place(v, 0, dt, end);
    return stop_of([&] { v.initialise_model(); });
  };
  {
    VHM_PRODUCTION_MODEL v;
    EXPECT_EQ(read(v, " Flow fraction models :\nSoil model\t1\t\n"), "");
    EXPECT_EQ(v.soil_law, soil_fraction_linear_vhm);
    EXPECT_EQ(v.interflow_law, interflow_fraction_exponential_vhm);
    EXPECT_EQ(v.overland_law, overland_fraction_exponential_vhm);
  }
  for (const char* code : {"0", "601"}) {
    VHM_PRODUCTION_MODEL v;
    console.clear();
    EXPECT_EQ(read(v, std::string(" Flow fraction models :\nOverlandflow model\t") + code + "\t\n"),
              "STOP [VHM Production Model] Error: undefined model for overlandflow calculation, "
              "choose between \"linear\" and \"exponential\"");
    EXPECT_NE(console.text().find(" Exponential Model for Soil Input\n"), std::string::npos);
    EXPECT_NE(console.text().find(" Exponential Model for Interflow\n"), std::string::npos);
  }
  struct SCHEME_CASE {
    const char* code;
    SOIL_MOISTURE_PRODUCTION::SCHEME scheme;
    const char* line;
  };
  for (const SCHEME_CASE& c : {SCHEME_CASE{"1", &SOIL_MOISTURE_PRODUCTION::explicit_step,
                                           " Soil Moisture Calculation by RK Scheme 2\n"},
                               SCHEME_CASE{"2", &SOIL_MOISTURE_PRODUCTION::implicit_step,
                                           " Soil Moisture Calculation by Implicit Scheme\n"},
                               SCHEME_CASE{"3", &SOIL_MOISTURE_PRODUCTION::mixed_step,
                                           " Soil Moisture Calculation by Mixed Scheme\n"}}) {
    VHM_PRODUCTION_MODEL v;
    console.clear();
    EXPECT_EQ(read(v, std::string(" Calculation method :\nTemporal scheme\t") + c.code + "\t\n"),
              "");
    EXPECT_EQ(v.time_scheme, c.scheme) << c.code;
    EXPECT_NE(console.text().find(c.line), std::string::npos) << c.code;
  }
  {
    VHM_PRODUCTION_MODEL v;
    EXPECT_EQ(
        read(v, " Soil characteristics :\nUmax\t200\t\n Initial conditions :\nU/Umax\t0.5\t\n"),
        "");
    EXPECT_EQ(v.u_new, 100.0);
  }
  {
    VHM_PRODUCTION_MODEL v;
    EXPECT_EQ(read(v, " Internal variables to save :\nx\t1\t\nU\t0\t\n"), "");
    for (const auto* series : {&v.xu, &v.xof, &v.xif, &v.xbf}) {
      ASSERT_TRUE(series->has_value());
      EXPECT_EQ((*series)->size(), 25);
      for (int64_t k = 1; k <= 25; ++k) EXPECT_EQ((**series)(k), 0.0);
    }
    EXPECT_FALSE(v.u_series.has_value());
    EXPECT_EQ(v.flow_ratio_saver, &VHM_PRODUCTION_MODEL::save_flow_ratios_vhm);
    EXPECT_EQ(v.soil_moisture_saver, &VHM_PRODUCTION_MODEL::skip_saving_soil_moisture);
  }
  {
    VHM_PRODUCTION_MODEL v;
    EXPECT_EQ(read(v, " Internal variables to save :\nx\t2\t\nU\t1\t\n", 86400.0, 10 * 86400), "");
    EXPECT_FALSE(v.xu.has_value());
    EXPECT_EQ(v.flow_ratio_saver, &VHM_PRODUCTION_MODEL::skip_saving_flow_ratios);
    ASSERT_TRUE(v.u_series.has_value());
    EXPECT_EQ(v.u_series->size(), 11);
    EXPECT_EQ(v.soil_moisture_saver, &VHM_PRODUCTION_MODEL::save_soil_moisture_vhm);
  }
  // The modified module: no overland key read, its own laws, a soil that starts empty.
  {
    write_param(
        " Flow fraction models :\nOverlandflow model\t0\t\nInterflow model\t1\t\n"
        " Initial conditions :\nU/Umax\t0.5\t\n");
    VHMMODIF_PRODUCTION_MODEL w;
    place(w);
    console.clear();
    EXPECT_EQ(stop_of([&] { w.initialise_model(); }), "");
    EXPECT_EQ(w.interflow_law, interflow_fraction_linear_vhmmodif);
    EXPECT_EQ(w.overland_law, pass_through_fraction);
    EXPECT_EQ(w.u_new, 0.0);
    EXPECT_NE(console.text().find(" Linear Model for Interflow\n"), std::string::npos);
    EXPECT_EQ(console.text().find("overland"), std::string::npos);
  }
  {
    write_param(" Flow fraction models :\nSoil model\t3\t\n");
    VHMMODIF_PRODUCTION_MODEL w;
    place(w);
    console.clear();
    EXPECT_EQ(stop_of([&] { w.initialise_model(); }),
              "STOP [VHM Production Model] Error: undefined model for soil input calculation, "
              "choose between \"linear\" and \"exponential\"");
    EXPECT_EQ(console.text().find("Interflow"), std::string::npos);
  }
}

TEST(ModuleParameterFiles, Gr4ProductionTypeAndTimeStepTable) {
  ConsoleCapture console;
  struct CASE {
    double dt;
    const char* type;
    double coefficient;  // 0: stops
    std::string message;
    size_t copies;  // of the message on the console
  };
  const double h = 4.0 / 21.0, j = 4.0 / 9.0;
  const CASE cases[] = {
      {3600, "1", h, "", 0},  {3600, "2", j, w2, 1},  {3600, "", h, "", 0},  {3600, "0", 0, e1, 1},
      {86400, "1", h, w1, 1}, {86400, "2", j, "", 0}, {86400, "", j, "", 0}, {86400, "0", 0, e1, 2},
      {7200, "1", h, "", 0},  {7200, "2", j, w2, 1},  {7200, "", 0, e2, 2},  {3599, "", 0, e2, 2},
  };
  for (const CASE& c : cases) {
    std::string file = " GR4 Parameters :\nX1\t300\t\n";
    if (*c.type) file += std::string("Type\t") + c.type + "\t\n";
    write_param(file);
    GR4_PRODUCTION_MODEL g;
    place(g, 6, c.dt);
    console.clear();
    const std::string stopped = stop_of([&] { g.initialise_model(); });
    const std::string where = "dt " + std::to_string(c.dt) + " type " + c.type;
    EXPECT_EQ(stopped, c.coefficient == 0.0 ? "STOP " + c.message : "") << where;
    if (c.coefficient != 0.0) {
      EXPECT_EQ(g.percolation_coefficient, c.coefficient) << where;
      EXPECT_EQ(g.gr4_x1, 300.0) << where;
    }
    if (!c.message.empty()) {
      EXPECT_EQ(count_of(console.text(), c.message), c.copies) << where;
    } else {
      EXPECT_EQ(console.text().find("WARNING"), std::string::npos) << where;
    }
  }
}

TEST(ModuleParameterFiles, SubBasinTransferDefaultFile) {
  ConsoleCapture quiet;
  const std::string answer = test::read_file(answers / "transfer.param.default");
  for (const std::string& folder : {test::temp_dir().string(), test::temp_dir().string() + "/"}) {
    HYDRO_MODEL basin;
    basin.directory = folder;  // with and without its final separator
    basin.write_default_transfer_parameters_hydro_model();
    EXPECT_EQ(test::read_file(test::temp_dir() / "transfer.param.default"), answer) << folder;
    basin.write_default_transfer_parameters_hydro_model();
    EXPECT_EQ(test::read_file(test::temp_dir() / "transfer.param.default"), answer) << folder;
  }
}

}  // namespace
}  // namespace nolt
