// The storage sub-basins (types 9 to 12) stepped by the sub-basin's stage driver: the module
// calls of each stage's two half-passes, and the series against the same chains driven by
// hand, stage by stage, in the modules' own order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hbv_chain.hpp"
#include "hydrology/models/subbasin/subbasin_module_factory.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"
#include "sacsma_nam_climate.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using hbv_problem::VariantScope;

// Every call of a module, as "label stage".
std::vector<std::string>& calls() {
  static std::vector<std::string> list;
  return list;
}

class RECORDING_MODULE : public MESH_GEN_HYDROLOGY {
 public:
  explicit RECORDING_MODULE(std::string label) : label_(std::move(label)) {}
  void initialise_model() override {}
  void impose_model_parameters() override {}
  void prepare_simulation_start() override {}
  void install_procedures() override {}
  void compute_one_time_step() override {
    calls().push_back(label_ + " " + std::to_string(rk_stage));
  }
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>, double,
                                    double, double) override {
    return &out_;
  }
  void connect(MESH_GEN&, int32_t) override {}

 private:
  std::string label_;
  double out_ = 0.0;
};

// Stands in for every class, named after the class.
std::unique_ptr<MESH_GEN_HYDROLOGY> recording_factory(std::string_view name) {
  return std::make_unique<RECORDING_MODULE>(std::string(name));
}

struct FactoryScope {
  explicit FactoryScope(SUBBASIN_MODULE_FACTORY f) : saved(subbasin_module_factory()) {
    set_subbasin_module_factory(f);
  }
  ~FactoryScope() { set_subbasin_module_factory(saved); }
  SUBBASIN_MODULE_FACTORY saved;
};

// The hydrology libraries' form with their module maker, the console kept quiet.
struct STORAGE_MODULES {
  ConsoleCapture console;
  VariantScope variant{LibraryVariant::nolt_hydrology};
  FactoryScope factory{&make_additional_subbasin_module};
};

void prepare(HYDRO_MODEL& s, int32_t type, int32_t steps, std::vector<double> weights) {
  s.set_simulation_paths(test::temp_dir().string() + "/", "simul");
  s.model_code = type;
  s.time_step = 3600.0;
  s.simulation_start = 0;
  s.simulation_end = static_cast<int64_t>(steps - 1) * 3600;
  s.rk_stage_count = static_cast<int32_t>(weights.size());
  if (!weights.empty()) {
    s.rk_coefficients.allocate(static_cast<int64_t>(weights.size()));
    for (size_t k = 0; k < weights.size(); ++k) {
      s.rk_coefficients(static_cast<int64_t>(k) + 1) = weights[k];
    }
  }
  s.nb_time_steps = steps;
  s.lumped_rain.allocate(steps);
  s.lumped_evaporation.allocate(steps);
}

TEST(SubbasinTimeStep, StageHalfPassesCallTheirModulesInOrder) {
  ConsoleCapture console;
  VariantScope variant(LibraryVariant::nolt_hydrology);
  FactoryScope factory(&recording_factory);
  struct CASE {
    int32_t type;
    std::vector<double> weights;
    std::vector<std::string> expected;
  };
  const std::string soil = "HBV_SOIL_PRODUCTION_MODEL", uz = "HBV_UZ_PRODUCTION_MODEL",
                    res = "RESERVOIR_TRANSFER_MODEL", sum = "SUM_ASSESSMENT_MODEL",
                    suz = "SAC_SMA_UZ_PRODUCTION_MODEL", slz = "SAC_SMA_LZ_PRODUCTION_MODEL",
                    sac = "SAC_SMA_ASSESSMENT_MODEL", ss = "NAM_SURFACE_STORAGE_PRODUCTION_MODEL",
                    rz = "NAM_RZ_PRODUCTION_MODEL", uh = "UH_TRANSFER_MODEL";
  const std::vector<CASE> cases{
      // Twelve calls at order 2; the assessment keeps the stage of the first half-pass.
      {9,
       {0.5, 0.5},
       {soil + " 1", uz + " 1", res + " 1", soil + " -1", uz + " -1", sum + " 1", soil + " 2",
        uz + " 2", res + " 2", soil + " -2", uz + " -2", sum + " 2"}},
      {10,
       {0.5, 0.5},
       {suz + " 1", slz + " 1", suz + " -1", slz + " -1", sac + " 1", suz + " 2", slz + " 2",
        suz + " -2", slz + " -2", sac + " 2"}},
      // The unit hydrograph steps in the second half-pass only, after the two zones.
      {11,
       {1.0},
       {ss + " 1", rz + " 1", res + " 1", res + " 1", ss + " -1", rz + " -1", uh + " 1",
        sum + " 1"}},
      {12, {1.0}, {suz + " 1", slz + " 1", res + " 1", suz + " -1", slz + " -1", sac + " 1"}},
      // The default order of 0 becomes one stage per step.
      {9, {}, {soil + " 1", uz + " 1", res + " 1", soil + " -1", uz + " -1", sum + " 1"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    HYDRO_MODEL s;
    prepare(s, c.type, 3, c.weights);
    s.initialise_model();
    calls().clear();
    s.time_index = 2;
    s.current_time = 3600.0;
    s.iterate_one_step_subbasin();
    EXPECT_EQ(calls(), c.expected);
    EXPECT_EQ(s.stage, std::max<int32_t>(1, static_cast<int32_t>(c.weights.size())) + 1);
    for (MESH_GEN_HYDROLOGY* m : s.modules_in_step_order()) {
      EXPECT_EQ(m->current_step, 2);
      EXPECT_EQ(m->current_time, 3600.0);
    }
  }
}

TEST(SubbasinTimeStep, HbvSubbasinRepeatsTheHandDrivenChainBitForBit) {
  const STORAGE_MODULES modules_in_scope;
  constexpr int32_t hours = 2000;
  const std::vector<double> rain = climate_problem::seeded_rain(hours, 20261227);
  for (const std::vector<double>& weights :
       std::vector<std::vector<double>>{{0.5, 0.5}, {1.0 / 6, 2.0 / 3, 1.0 / 6}}) {
    const std::string soil_file = " Parameters :\nFc\t150\t\nBeta\t2\t\n";
    const std::string reservoir_file = " Time Parameters :\nLagtime\t72000\t\n";
    test::write_file(test::temp_dir() / "simul_soil.param", soil_file);
    test::write_file(test::temp_dir() / "simul_bf.param", reservoir_file);
    HYDRO_MODEL s;
    prepare(s, 9, hours, weights);
    s.initialise_model();
    s.set_initial_conditions_subbasin();
    hbv_problem::HBV_CHAIN hand(
        weights.size() == 2 ? std::initializer_list<double>{0.5, 0.5}
                            : std::initializer_list<double>{1.0 / 6, 2.0 / 3, 1.0 / 6},
        static_cast<int64_t>(hours - 1) * 3600, soil_file, "", reservoir_file);
    const double* total = s.output_references(1);
    const double* hand_total = hand.sum().get_value_pointer_by_kind(0, {}, {}, 0, 0, 0);
    double largest = 0.0;
    for (int32_t n = 1; n <= hours; ++n) {
      s.lumped_rain(n) = rain[n - 1];
      s.lumped_evaporation(n) = climate_problem::pet_at(n);
      s.time_index = n;
      s.iterate_one_step_subbasin();
      hand.step(n, rain[n - 1], climate_problem::pet_at(n), [](int32_t) {});
      ASSERT_EQ(*total, *hand_total) << "step " << n;
      largest = std::max(largest, *total);
    }
    EXPECT_GT(largest, 0.0) << "the chain carries water";
  }
}

// SAC-SMA (10, 12) and NAM (11) sub-basins against twins built the same way and driven by hand
// in the stage order of their module issues.
TEST(SubbasinTimeStep, SacSmaAndNamSubbasinsRepeatTheHandDrivenChainsBitForBit) {
  const STORAGE_MODULES modules_in_scope;
  constexpr int32_t hours = 1500;
  const std::vector<double> rain = climate_problem::seeded_rain(hours, 20261228);
  test::write_file(test::temp_dir() / "simul_IF.param", " NAM parameters :\nLagtime\t3\t\n");
  test::write_file(test::temp_dir() / "simul_of.param", " Time Parameters :\nLagtime\t36000\t\n");
  for (int32_t type : {10, 11, 12}) {
    SCOPED_TRACE("type " + std::to_string(type));
    HYDRO_MODEL s;
    HYDRO_MODEL hand;
    for (HYDRO_MODEL* m : {&s, &hand}) {
      prepare(*m, type, hours, {0.5, 0.5});
      m->initialise_model();
      m->set_initial_conditions_subbasin();
    }
    MESH_GEN_HYDROLOGY& p1 = hand.module_at(1, 1);
    MESH_GEN_HYDROLOGY& p2 = hand.module_at(1, 2);
    MESH_GEN_HYDROLOGY& a1 = hand.module_at(3, 1);
    const auto modules = hand.modules_in_step_order();
    double largest = 0.0;
    for (int32_t n = 1; n <= hours; ++n) {
      for (HYDRO_MODEL* m : {&s, &hand}) {
        m->lumped_rain(n) = rain[n - 1];
        m->lumped_evaporation(n) = climate_problem::pet_at(n);
      }
      s.time_index = n;
      s.iterate_one_step_subbasin();
      hand.current_rain = rain[n - 1];
      hand.current_evaporation = climate_problem::pet_at(n);
      for (MESH_GEN_HYDROLOGY* m : modules) m->current_step = n;
      for (int32_t k = 1; k <= 2; ++k) {
        for (MESH_GEN_HYDROLOGY* m : modules) m->rk_stage = k;
        p1.compute_one_time_step();
        p2.compute_one_time_step();
        if (type == 12) hand.module_at(2, 1).compute_one_time_step();
        if (type == 11) {
          hand.module_at(2, 1).compute_one_time_step();
          hand.module_at(2, 3).compute_one_time_step();
        }
        p1.rk_stage = -k;
        p2.rk_stage = -k;
        p1.compute_one_time_step();
        p2.compute_one_time_step();
        if (type == 11) hand.module_at(2, 2).compute_one_time_step();
        a1.compute_one_time_step();
      }
      ASSERT_EQ(*s.output_references(1), *hand.output_references(1)) << "step " << n;
      largest = std::max(largest, *s.output_references(1));
    }
    EXPECT_GT(largest, 0.0) << "the chain carries water";
  }
}

}  // namespace
}  // namespace nolt
