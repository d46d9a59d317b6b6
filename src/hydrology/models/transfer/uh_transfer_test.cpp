#include "hydrology/models/transfer/uh_transfer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A unit-hydrograph module of `steps` hourly steps fed by the rain of a sub-basin model, with
// the given (normalised) ordinates.
struct Fed {
  Fed(const std::vector<double>& ordinates, int32_t steps) {
    m.model_code = 5;
    m.uh_method = 3;  // a Nash cascade, replaced below by the given ordinates
    m.nash_reservoir_count = 3.0;
    m.time_step = 1.0;
    m.simulation_end = static_cast<int64_t>(steps - 1) * 3600;
    m.impose_model_parameters();
    m.install_procedures();
    Array1<double> values(static_cast<int64_t>(ordinates.size()));
    for (size_t k = 0; k < ordinates.size(); ++k)
      values(static_cast<int64_t>(k + 1)) = ordinates[k];
    m.unit_hydrograph.normalise_unit_hydrograph(values);
    m.extra_outputs_hook(&basin, 1);
  }
  double step(int32_t t, double input) {
    basin.current_rain = input;
    m.current_step = t;
    m.compute_one_time_step();
    return m.outflow_new;
  }
  ConsoleCapture quiet;
  HYDRO_MODEL basin;
  UH_TRANSFER_MODEL m;
};

TEST(UnitHydrographTransfer, ConvolutionDelaysTheInputByTheOrdinatesInOrder) {
  // A single ordinate passes the input through.
  {
    Fed f({1.0}, 4);
    const double inputs[] = {2.0, 0.0, 5.5, 1.25};
    for (int32_t t = 1; t <= 4; ++t) EXPECT_EQ(f.step(t, inputs[t - 1]), inputs[t - 1]);
  }
  // A pulse returns the ordinates in order, then nothing.
  {
    Fed f({0.2, 0.5, 0.3}, 6);
    std::vector<double> out;
    for (int32_t t = 1; t <= 6; ++t) out.push_back(f.step(t, t == 1 ? 1.0 : 0.0));
    EXPECT_TRUE(test::all_close(out, std::vector<double>{0.2, 0.5, 0.3, 0, 0, 0}, 1e-15, 0));
    EXPECT_EQ(f.m.outflow_series(3), 0.3);
  }
  // Two inputs: Q(2) = u(2) x(1) + u(1) x(2).
  {
    Fed f({0.2, 0.5, 0.3}, 6);
    EXPECT_DOUBLE_EQ(f.step(1, 4.0), 0.2 * 4.0);
    EXPECT_DOUBLE_EQ(f.step(2, 10.0), 0.5 * 4.0 + 0.2 * 10.0);
    EXPECT_DOUBLE_EQ(f.step(3, 0.0), 0.3 * 4.0 + 0.5 * 10.0);
  }
}

TEST(UnitHydrographTransfer, RestartAndStepsOutsideTheHistory) {
  Fed f({0.5, 0.5}, 4);
  f.step(1, 8.0);
  f.step(2, 0.0);
  // Initial conditions clear the whole history: a restart sees only its own inputs.
  f.m.prepare_simulation_start();
  EXPECT_EQ(f.m.outflow_new, 0.0);
  EXPECT_DOUBLE_EQ(f.step(2, 2.0), 1.0);
  // A step past the history gives 0 and stores nothing.
  EXPECT_EQ(f.step(5, 3.0), 0.0);
  EXPECT_EQ(f.m.outflow_series.size(), 4);
  f.m.clear_results(2);
  EXPECT_EQ(f.m.outflow_series(1), 4.0);
  EXPECT_EQ(f.m.outflow_series(2), 0.0);
}

TEST(UnitHydrographTransfer, StagesOfOneStepGiveTheWholeConvolution) {
  // The sub-basin's stages call the module once each at the same step, with the stage's own
  // input: every call gives, bit for bit, the whole sum over the history as it then stands.
  Fed f({0.2, 0.5, 0.3}, 6);
  const auto stage = [&](int32_t t, int32_t k, double input) {
    f.m.rk_stage = k;
    const double q = f.step(t, input);
    EXPECT_EQ(q, f.m.unit_hydrograph.convolve_unit_hydrograph_at_step(t, f.m.inflow_series))
        << "step " << t << " stage " << k;
    return q;
  };
  stage(1, 1, 4.0);
  stage(1, 2, 6.0);
  stage(2, 1, 1.0);
  EXPECT_DOUBLE_EQ(stage(2, 2, 10.0), 0.5 * 6.0 + 0.2 * 10.0);
  stage(3, 1, 0.0);
  EXPECT_DOUBLE_EQ(stage(3, 2, 2.0), 0.3 * 6.0 + 0.5 * 10.0 + 0.2 * 2.0);
  // A restart at the same step sees its cleared history, at either stage.
  f.m.prepare_simulation_start();
  EXPECT_DOUBLE_EQ(stage(3, 2, 1.0), 0.2 * 1.0);
  stage(3, 1, 5.0);
  EXPECT_DOUBLE_EQ(stage(3, 2, 1.0), 0.2 * 1.0);
  // A repeated stage (a chain that sets no stages) sums the history again.
  f.m.inflow_series.values(2) = 3.0;
  EXPECT_DOUBLE_EQ(stage(3, 2, 1.0), 0.5 * 3.0 + 0.2 * 1.0);
}

TEST(UnitHydrographTransfer, EveryKindBindsTheSameValues) {
  Fed f({1.0}, 2);
  for (const int32_t kind : {1, 3, 6, 13, 99}) {
    EXPECT_EQ(f.m.get_value_pointer_by_kind(kind, std::nullopt, std::nullopt, 0, 0, 0),
              &f.m.outflow_new);
  }
  UH_TRANSFER_MODEL other;
  other.extra_outputs_hook(&f.m, 8);
  EXPECT_EQ(other.inflow_link, &f.m.outflow_new);
  ConsoleCapture quiet;
}

TEST(UnitHydrographTransfer, Gr4ShapesFollowX4WhenItIsExchanged) {
  ConsoleCapture quiet;
  for (const int32_t code : {7, 8}) {
    UH_TRANSFER_MODEL m;
    m.model_code = code;
    m.time_step = 1.0;
    m.uh_time_base = 6.3;
    m.impose_model_parameters();
    m.install_procedures();
    const int32_t base = code == 7 ? 7 : 13;  // floor(X4 / dt) + 1 or floor(2 X4 / dt) + 1
    EXPECT_EQ(m.unit_hydrograph.nb_ordinates, base) << code;
    double row[4] = {-1, -1, -1, -1};
    m.get_values_for_exchange(row, 1, 4, 0);
    EXPECT_EQ(row[3], 6.3);
    EXPECT_EQ(row[0], -1.0);
    row[3] = 3.2;
    m.put_values_from_exchange(row, 1, 4, 0);
    EXPECT_EQ(m.uh_time_base, 3.2);
    EXPECT_EQ(m.unit_hydrograph.time_parameter, 3.2 * 3600.0);
    EXPECT_EQ(m.unit_hydrograph.nb_ordinates, code == 7 ? 4 : 7) << code;
    double sum = 0.0;
    for (const double u : m.unit_hydrograph.ordinates) sum += u;
    EXPECT_NEAR(sum, 1.0, 1e-14);
  }
}

TEST(UnitHydrographTransfer, MethodCodesExchangeTheirOwnColumns) {
  ConsoleCapture quiet;
  // Nash cascade: the method query, then kinds 2 and 13; other kinds nothing.
  UH_TRANSFER_MODEL nash;
  nash.model_code = 5;
  nash.uh_method = 3;
  nash.time_step = 1.0;
  nash.nash_reservoir_count = 3.0;
  nash.time_to_peak = 4.0;
  nash.impose_model_parameters();
  nash.install_procedures();
  EXPECT_EQ(nash.model_code, 14);
  std::vector<double> row(13, -1.0);
  nash.get_values_for_exchange(row.data(), 1, 1, 0);
  EXPECT_EQ(row, (std::vector<double>{14.0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  row.assign(13, -1.0);
  nash.get_values_for_exchange(row.data(), 1, 13, 0);
  EXPECT_EQ(row[11], 4.0);
  EXPECT_EQ(row[12], 3.0);
  EXPECT_EQ(row[0], -1.0);
  row.assign(13, -1.0);
  nash.get_values_for_exchange(row.data(), 1, 11, 0);
  EXPECT_EQ(row, std::vector<double>(13, -1.0));
  const int32_t before = nash.unit_hydrograph.nb_ordinates;
  const double peak[2] = {8.0, 2.0};
  nash.put_values_from_exchange(peak, 1, 2, 0);
  EXPECT_EQ(nash.time_to_peak, 8.0);
  EXPECT_EQ(nash.nash_reservoir_count, 2.0);
  EXPECT_NE(nash.unit_hydrograph.nb_ordinates, before);

  // Froude unit hydrograph: a changed parameter marks it for recomputation; a flag of 0 reads
  // the files of the output folder again, even with nothing changed.
  UH_TRANSFER_MODEL froude;
  froude.model_code = 5;
  froude.uh_method = 1;
  froude.time_step = 1.0;
  froude.impose_model_parameters();
  froude.install_procedures();
  EXPECT_EQ(froude.model_code, 12);
  UNIT_HYDROGRAPH stored;
  stored.uh_type = 4;
  stored.time_step = 3600;
  Array1<double> values(3);
  values(1) = 1;
  values(2) = 2;
  values(3) = 1;
  stored.normalise_unit_hydrograph(values);
  std::filesystem::create_directory("out");
  stored.write_unit_hydrograph("out");
  froude.output_directory = "out/";
  // Unchanged parameters and a flag of 0: the files are read again.
  std::vector<double> six{0.1, 2.0, 0.5, 5.0, 100.0, 0.0};
  froude.put_values_from_exchange(six.data(), 1, 6, 0);
  EXPECT_EQ(froude.recompute_state, 0);
  EXPECT_EQ(froude.unit_hydrograph.nb_ordinates, 3);
  // A changed parameter with a flag of 1 only marks the shape for recomputation.
  froude.unit_hydrograph = UNIT_HYDROGRAPH();
  six[4] = 250.0;
  six[5] = 1.0;
  froude.put_values_from_exchange(six.data(), 1, 6, 0);
  EXPECT_EQ(froude.froude[4], 250.0);
  EXPECT_EQ(froude.recompute_state, -1);
  EXPECT_EQ(froude.unit_hydrograph.nb_ordinates, 0);
  six[5] = 0.0;
  froude.put_values_from_exchange(six.data(), 1, 6, 0);
  EXPECT_EQ(froude.recompute_state, 0);
  EXPECT_TRUE(test::all_close(std::vector<double>(froude.unit_hydrograph.ordinates.begin(),
                                                  froude.unit_hydrograph.ordinates.end()),
                              std::vector<double>{0.25, 0.5, 0.25}, 0, 1e-15));
  std::vector<double> back(17, -1.0);
  froude.get_values_for_exchange(back.data(), 1, 17, 0);
  EXPECT_EQ(back[15], 250.0);
  EXPECT_EQ(back[16], 0.0);  // an even state: nothing to recompute
}

// Asymmetric triangles read from the module's file ("Type" 4), on hourly and daily steps: over
// showers with dry spells and a dry tail the module lets out what came in, to round-off. A
// triangle that ends within the first steps of a long step (half a day on a daily step, or one
// of no duration) had no ordinate, and the module let out nothing of what it received.
TEST(UnitHydrographTransfer, TriangularShapesReadFromTheFileLetOutWhatCameIn) {
  struct CASE {
    double peak, total;  // hours
    double dt;           // seconds
    int32_t ordinates;
  };
  const CASE cases[] = {
      {2, 4, 3600, 3},  {4, 12, 86400, 1}, {0, 0.5, 3600, 1},
      {0, 0, 3600, 1},  {30, 72, 86400, 2}, {0, 48, 86400, 1},
  };
  const int32_t steps = 10000;
  for (const CASE& c : cases) {
    SCOPED_TRACE("time to peak " + std::to_string(c.peak) + " h, total " +
                 std::to_string(c.total) + " h, dt " + std::to_string(c.dt) + " s");
    std::filesystem::remove_all(test::temp_dir());
    std::filesystem::create_directories(test::temp_dir());
    test::write_file(test::temp_dir() / "simul_of.param",
                     " Method to compute UH :\nType\t4\n Assymetric triangular UH parameters :\n"
                     "Time to peak\t" + std::to_string(c.peak) + "\nUH total_time\t" +
                         std::to_string(c.total) + "\n");
    ConsoleCapture quiet;
    HYDRO_MODEL basin;
    UH_TRANSFER_MODEL m;
    m.set_simulation_paths(test::temp_dir().string() + "/", "simul_of");
    m.model_code = 5;
    m.time_step = c.dt;
    m.simulation_end = static_cast<int64_t>(steps - 1) * static_cast<int64_t>(c.dt);
    m.initialise_model();
    m.extra_outputs_hook(&basin, 1);
    m.prepare_simulation_start();
    ASSERT_EQ(m.unit_hydrograph.nb_ordinates, c.ordinates);
    double in = 0.0, out = 0.0;
    for (int32_t t = 1; t <= steps; ++t) {
      basin.current_rain = t > 8000 ? 0.0 : t % 7 == 0 ? 25.0 : t % 5 == 0 ? 1.5 : 0.0;
      m.current_step = t;
      m.compute_one_time_step();
      in += basin.current_rain;
      out += m.outflow_new;
    }
    EXPECT_GT(in, 0.0);
    EXPECT_NEAR(out, in, 1e-12 * in);
  }
}

TEST(UnitHydrographTransfer, CloseResultsWritesTheSeriesAndTheUnitHydrograph) {
  Fed f({0.5, 0.5}, 3);
  f.m.output_path = "transfer_of";
  f.m.uh_directory = "uh/";
  std::filesystem::create_directory("uh");
  f.step(1, 2.0);
  f.m.close_results();
  EXPECT_EQ(test::read_file("transfer_of.txt").substr(0, 26), "           3\n           6\n");
  EXPECT_EQ(test::read_file("transfer_of.dat").size(), 8u + 15u * 3u);
  EXPECT_TRUE(std::filesystem::exists("uh/unit_hydro.hdr"));
  EXPECT_EQ(test::read_file("uh/unit_hydro.dat").size(), 16u);
}

}  // namespace
}  // namespace nolt
