#pragma once
// What the HBV problems share: the hydrology libraries' form, a module placed in the test's
// directory with its parameter file, and a sub-basin that hands its scheme to its modules.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/containers/array.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "test_support.hpp"

namespace nolt::hbv_problem {

using nolt::VariantScope;

// A module named `name` in the test's directory, its time step in seconds, from 0 to `end`
// seconds, with `parameters` as its ".param" file (none when empty).
inline void place(MESH_GEN_HYDROLOGY& module, const std::string& name, double dt_seconds,
                  int64_t end, const std::string& parameters) {
  module.set_simulation_paths(test::temp_dir().string() + "/", name);
  module.time_step = dt_seconds;
  module.simulation_start = 0;
  module.simulation_end = end;
  if (!parameters.empty()) test::write_file(test::temp_dir() / (name + ".param"), parameters);
}

// The weights of a scheme.
inline Array1<double> weights_of(std::initializer_list<double> w) {
  Array1<double> a(static_cast<int64_t>(w.size()));
  int64_t k = 0;
  for (double v : w) a(++k) = v;
  return a;
}

// An HBV sub-basin's chain, built, set up, initialised and connected as the sub-basin does it:
// soil and upper zone (production), a reservoir of kind 9 (transfer) and the sum
// (assessment), under the sub-basin's weights, with a time step of `dt_seconds`.
class HBV_CHAIN {
 public:
  HBV_CHAIN(std::initializer_list<double> weights, int64_t end, const std::string& soil_file,
            const std::string& uz_file, const std::string& reservoir_file,
            double dt_seconds = 3600.0) {
    subbasin.rk_stage_count = static_cast<int32_t>(weights.size());
    subbasin.rk_coefficients = weights_of(weights);
    subbasin.production_models.allocate(2);
    subbasin.production_models(1) = std::make_unique<HBV_SOIL_PRODUCTION_MODEL>();
    subbasin.production_models(2) = std::make_unique<HBV_UZ_PRODUCTION_MODEL>();
    subbasin.transfer_models.allocate(1);
    subbasin.transfer_models(1) = std::make_unique<RESERVOIR_TRANSFER_MODEL>();
    subbasin.assessment_models.allocate(1);
    subbasin.assessment_models(1) = std::make_unique<SUM_ASSESSMENT_MODEL>();
    subbasin.nb_production_models = 2;
    subbasin.nb_transfer_models = 1;
    subbasin.nb_assessment_models = 1;
    place(soil(), "b_soil", dt_seconds, end, soil_file);
    place(uz(), "b_UZ", dt_seconds, end, uz_file);
    place(reservoir(), "b_res", dt_seconds, end, reservoir_file);
    place(sum(), "b_out", dt_seconds, end, "");
    reservoir().model_code = 9;
    subbasin.setup_global_runge_kutta();
    soil().initialise_model();
    uz().initialise_model();
    reservoir().initialise_model();
    sum().initialise_model();
    soil().connect(subbasin, 1);
    soil().connect(subbasin, 3);
    uz().connect(soil(), 20);
    uz().connect(soil(), 21);
    reservoir().connect(uz(), 22);
    sum().connect(uz(), 8);
    sum().connect(uz(), 7);
    sum().connect(reservoir(), 6);
    for (MESH_GEN_HYDROLOGY* m : modules()) m->prepare_simulation_start();
  }

  HBV_SOIL_PRODUCTION_MODEL& soil() {
    return static_cast<HBV_SOIL_PRODUCTION_MODEL&>(*subbasin.production_models(1));
  }
  HBV_UZ_PRODUCTION_MODEL& uz() {
    return static_cast<HBV_UZ_PRODUCTION_MODEL&>(*subbasin.production_models(2));
  }
  RESERVOIR_TRANSFER_MODEL& reservoir() {
    return static_cast<RESERVOIR_TRANSFER_MODEL&>(*subbasin.transfer_models(1));
  }
  SUM_ASSESSMENT_MODEL& sum() {
    return static_cast<SUM_ASSESSMENT_MODEL&>(*subbasin.assessment_models(1));
  }
  std::array<MESH_GEN_HYDROLOGY*, 4> modules() { return {&soil(), &uz(), &reservoir(), &sum()}; }

  // The chain's rates through the modules' exchange codes.
  struct RATES {
    const double *qrech, *qcap, *qif, *qr, *qperc, *outflow, *total;
  };
  RATES rates() {
    return {soil().get_value_pointer_by_kind(20, {}, {}, 0, 0, 0),
            soil().get_value_pointer_by_kind(21, {}, {}, 0, 0, 0),
            uz().get_value_pointer_by_kind(7, {}, {}, 0, 0, 0),
            uz().get_value_pointer_by_kind(8, {}, {}, 0, 0, 0),
            uz().get_value_pointer_by_kind(22, {}, {}, 0, 0, 0),
            reservoir().get_value_pointer_by_kind(6, {}, {}, 0, 0, 0),
            sum().get_value_pointer_by_kind(0, {}, {}, 0, 0, 0)};
  }

  // Step n of the sub-basin in its stage order; `before_stage(s)` runs before each stage pass.
  template <class Hook>
  void step(int32_t n, double rain, double pet, Hook&& before_stage) {
    subbasin.current_rain = rain;
    subbasin.current_evaporation = pet;
    const auto all = modules();
    for (MESH_GEN_HYDROLOGY* m : all) m->current_step = n;
    for (int32_t s = 1; s <= subbasin.rk_stage_count; ++s) {
      before_stage(s);
      for (MESH_GEN_HYDROLOGY* m : all) m->rk_stage = s;
      soil().compute_one_time_step();
      uz().compute_one_time_step();
      reservoir().compute_one_time_step();
      soil().rk_stage = -s;
      uz().rk_stage = -s;
      soil().compute_one_time_step();
      uz().compute_one_time_step();
      sum().compute_one_time_step();
    }
  }

  HYDRO_MODEL subbasin;
};

}  // namespace nolt::hbv_problem
