// One model-year at 1 h steps of the storage sub-basins (HBV, SAC-SMA, NAM) under a two-stage
// scheme, stepped by the sub-basin's stage driver; counter ms_per_model_year. For HBV, a plain
// loop of the same equations in the same stage order on local doubles runs beside it in the
// same program (its outflow checked against the sub-basin's to 1e-12 relative at every step):
// counter ratio_to_plain_loop.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include <algorithm>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/subbasin/subbasin_module_factory.hpp"
#include "hydrology_models/factory/subbasin_module_factory.hpp"
#include "hydrology_models/hbv/hbv_soil.hpp"
#include "hydrology_models/hbv/hbv_uz.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"

namespace {

constexpr int32_t hours = 365 * 24;

// A sub-basin of `type` with its default module files, set up and in its initial state, with a
// rain of 2 mm/h one hour in ten and a daily evaporation cycle.
void build(nolt::HYDRO_MODEL& s, int32_t type) {
  const std::filesystem::path dir = nolt::bench::scratch_folder("subbasin");
  if (type == 11) {
    nolt::ConsoleCapture quiet;
    std::FILE* f = std::fopen((dir / "simul_IF.param").c_str(), "w");
    std::fputs(" NAM parameters :\nLagtime\t3\t\n", f);
    std::fclose(f);
  }
  s.set_simulation_paths(dir.string() + "/", "simul");
  s.model_code = type;
  s.time_step = 3600.0;
  s.simulation_start = 0;
  s.simulation_end = static_cast<int64_t>(hours - 1) * 3600;
  s.rk_stage_count = 2;
  s.rk_coefficients.allocate(2);
  s.rk_coefficients(1) = 0.5;
  s.rk_coefficients(2) = 0.5;
  s.nb_time_steps = hours;
  s.lumped_rain.allocate(hours);
  s.lumped_evaporation.allocate(hours);
  for (int32_t k = 1; k <= hours; ++k) {
    s.lumped_rain(k) = k % 10 == 0 ? 2.0 : 0.0;
    s.lumped_evaporation(k) = 0.1 * (1.0 + std::sin(6.283185307179586 * k / 24.0));
  }
  s.initialise_model();
}

void run_year(benchmark::State& state, int32_t type) {
  nolt::set_library_variant(nolt::LibraryVariant::nolt_hydrology);
  nolt::install_subbasin_module_factory();
  nolt::ConsoleCapture quiet;
  nolt::HYDRO_MODEL s;
  build(s, type);
  double total = 0.0;
  double seconds = 0.0;
  int64_t years = 0;
  for (auto _ : state) {
    s.set_initial_conditions_subbasin();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t k = 1; k <= hours; ++k) {
      s.current_step = k;
      s.current_time = (k - 1) * 3600.0;
      s.iterate_one_step_subbasin();
      total += *s.output_references(1);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++years;
    benchmark::DoNotOptimize(total);
  }
  state.counters["ms_per_model_year"] = 1000.0 * seconds / static_cast<double>(years);
}

// The HBV sub-basin's year on local doubles: the soil, the upper zone and the base-flow
// reservoir of two stages weighted w1 and w2, each stage k first stepping the stores (the
// soil, the upper zone, the reservoir), then the flux passes (soil, upper zone) and the sum of
// near-surface flow, interflow and base flow. Parameters and start state are the modules'.
struct HBV_PLAIN {
  double fc, beta, pwp, su_max, kr, kif, kperc, alpha, k, w1, w2;
  bool hbv96;
  double u0, su0, q_start;
  const double* rain;
  const double* pet;

  // Fills out(1..hours) with the outflow of every step.
  void run(double* out) const {
    const double w[3] = {0.0, w1, w2};
    double ux = u0, ux0 = 0.0, uxs = 0.0, udx = 0.0;
    double r_new = 0.0, r_old = 0.0, r_st = 0.0, e_new = 0.0, e_old = 0.0, e_st = 0.0;
    double qrech = 0.0, qcap = 0.0, etr = 0.0;
    double sx = su0, sx0 = 0.0, sxs = 0.0, sdx = 0.0;
    double qr = 0.0, qif = 0.0, qperc = 0.0;
    double q = q_start, q0 = 0.0, y = 0.0, i0 = 0.0, i1 = 0.0, is = 0.0;
    for (int32_t step = 1; step <= hours; ++step) {
      double total = 0.0;
      for (int32_t s = 1; s <= 2; ++s) {
        // The soil.
        if (s == 1) {
          r_old = r_new;
          r_new = rain[step];
          r_st = r_old;
          e_old = e_new;
          e_new = pet[step];
          e_st = e_old;
          ux0 = ux;
          ux = 0.0;
          uxs = ux0;
        }
        udx = r_st + qcap - (qrech + etr);
        r_st = r_new;  // the next stage is the last one
        e_st = e_new;
        uxs = ux0 + 1.0 * udx;
        if (uxs < 0.0) uxs = 0.0;
        ux += w[s] * uxs;
        if (s == 2) uxs = ux0 = ux;
        // The upper zone.
        if (s == 1) {
          sx0 = sx;
          sx = 0.0;
          sxs = sx0;
        }
        sdx = qrech - (qr + qif + qperc + qcap);
        sxs = sx0 + 1.0 * sdx;
        if (sxs < 0.0) sxs = 0.0;
        sx += w[s] * sxs;
        if (s == 2) sxs = sx0 = sx;
        // The base-flow reservoir, fed by the percolation.
        if (s == 1) {
          q0 = q;
          y = q;
          q = 0.0;
          i0 = i1;
          i1 = qperc;
          is = i0;
        }
        is = qperc;
        const double d = (is - y) / k;
        y = q0 + 1.0 * d;
        if (y < 0.0) y = std::min(q0, q0 * k / 1.0);
        q += w[s] * y;
        // The soil's fluxes within the water of the step; what would overfill it recharges.
        qrech = r_st * std::pow(uxs / fc, beta);
        qcap = 0.0;
        const double x = fc * pwp;
        etr = x > uxs ? uxs / x * e_st : e_st;
        {
          const double available = ux0 / 1.0 + r_st;
          const double out_total = 0.0 + qrech + etr;
          if (out_total > available) {
            const double f = available / out_total;
            qrech *= f;
            etr *= f;
          } else {
            const double excess = r_st - (qrech + etr) - (fc - ux0) / 1.0;
            if (excess > 0.0) qrech += excess;
          }
        }
        // The upper zone's fluxes within its water and the soil's recharge.
        qr = sxs > su_max ? kr * (sxs - su_max) : 0.0;
        qif = hbv96 ? kif * std::pow(sxs, 1.0 + alpha) : kif * sxs;
        qperc = kperc * sxs;
        {
          const double available = sx0 / 1.0 + qrech;
          const double out_total = 0.0 + qperc + qif + qcap + qr;
          if (out_total > available) {
            const double f = available / out_total;
            qperc *= f;
            qif *= f;
            qcap *= f;
            qr *= f;
          }
        }
        total = 0.0;
        total += qr;
        total += qif;
        total += q;
      }
      out[step] = total;
    }
  }
};

void BM_subbasin_year_HBV(benchmark::State& state) {
  nolt::set_library_variant(nolt::LibraryVariant::nolt_hydrology);
  nolt::install_subbasin_module_factory();
  nolt::ConsoleCapture quiet;
  nolt::HYDRO_MODEL s;
  build(s, 9);
  s.set_initial_conditions_subbasin();
  const auto& soil = static_cast<nolt::HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
  const auto& uz = static_cast<nolt::HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
  const auto& bf = static_cast<nolt::RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
  const auto& sum = static_cast<nolt::SUM_ASSESSMENT_MODEL&>(s.module_at(3, 1));
  // The plain loop holds the case it was written for: time steps of one hour, no capillary
  // rise, the linear reservoir law, the sum of near-surface flow, interflow and base flow.
  if (soil.time_step != 1.0 || uz.time_step != 1.0 || bf.time_step != 1.0 ||
      soil.with_capillary != 0 || bf.outflow_law != nolt::compute_linear_reservoir_outflow ||
      sum.outflows.count != 3 || sum.outflows.at(1) != &uz.qr || sum.outflows.at(2) != &uz.qif ||
      sum.outflows.at(3) != &bf.q || s.rk_coefficients.size() != 2) {
    state.SkipWithError("the HBV sub-basin is not the case of the plain loop");
    return;
  }
  std::vector<double> rain(hours + 1), pet(hours + 1), plain(hours + 1);
  for (int32_t k = 1; k <= hours; ++k) {
    rain[k] = s.lumped_rain(k);
    pet[k] = s.lumped_evaporation(k);
  }
  const HBV_PLAIN reference{soil.fc, soil.beta, soil.pwp, uz.su_max, uz.kr, uz.kif, uz.kperc,
                            uz.alpha, bf.recession_constant, s.rk_coefficients(1),
                            s.rk_coefficients(2), uz.hbv_version == 1, soil.u.x, uz.su.x, bf.q,
                            rain.data(), pet.data()};
  // The two give the same outflow at every step.
  reference.run(plain.data());
  for (int32_t k = 1; k <= hours; ++k) {
    s.current_step = k;
    s.current_time = (k - 1) * 3600.0;
    s.iterate_one_step_subbasin();
    const double v = *s.output_references(1);
    if (std::abs(v - plain[k]) > 1e-12 * std::abs(v)) {
      state.SkipWithError(("the plain loop differs at step " + std::to_string(k)).c_str());
      return;
    }
  }
  double total = 0.0;
  double seconds = 0.0;
  double plain_seconds = 0.0;
  int64_t years = 0;
  for (auto _ : state) {
    s.set_initial_conditions_subbasin();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t k = 1; k <= hours; ++k) {
      s.current_step = k;
      s.current_time = (k - 1) * 3600.0;
      s.iterate_one_step_subbasin();
      total += *s.output_references(1);
    }
    const auto middle = std::chrono::steady_clock::now();
    reference.run(plain.data());
    benchmark::DoNotOptimize(plain.data());
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    seconds += std::chrono::duration<double>(middle - start).count();
    plain_seconds += std::chrono::duration<double>(end - middle).count();
    ++years;
    benchmark::DoNotOptimize(total);
  }
  state.counters["ms_per_model_year"] = 1000.0 * seconds / static_cast<double>(years);
  state.counters["plain_loop_ms_per_model_year"] = 1000.0 * plain_seconds / static_cast<double>(years);
  state.counters["ratio_to_plain_loop"] = seconds / plain_seconds;
}
void BM_subbasin_year_SAC_SMA(benchmark::State& state) { run_year(state, 10); }
void BM_subbasin_year_NAM(benchmark::State& state) { run_year(state, 11); }

BENCHMARK(BM_subbasin_year_HBV)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_subbasin_year_SAC_SMA)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_subbasin_year_NAM)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

BENCHMARK_MAIN();
