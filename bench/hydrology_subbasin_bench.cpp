// One model-year at 1 h steps of the storage sub-basins (HBV, SAC-SMA, NAM) under a two-stage
// scheme, stepped by the sub-basin's stage driver; counter ms_per_model_year. Beside each, a
// plain loop of the same equations in the same stage order on local doubles runs in the same
// program (its outflow checked against the sub-basin's to 1e-12 relative at every step):
// counter ratio_to_plain_loop. The outlet takes the water each outflow carried over the step:
// a store's rate of flux pass 1 with the second weight, that of pass 2 with the first (what
// the next step's first stage lets out), and a reservoir's step outflow.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include <algorithm>
#include <array>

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
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"
#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"
#include "hydrology_models/sac_sma/sac_sma_lz.hpp"
#include "hydrology_models/sac_sma/sac_sma_uz.hpp"
#include "hydrology_models/stages/storage_module.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"

namespace {

// The factor of outgoing rates that exceed the water available: nothing from a store whose
// inflow is negative, and rates that add up to nothing left as they are.
inline double outflow_factor(double available, double total) {
  return total > 0.0 ? std::max(available, 0.0) / total : 1.0;
}

constexpr int32_t hours = 365 * 24;

// The water a rate carries over a step of two stages weighted w[1] and w[2], at flux pass s:
// the rate of pass 1 is let out by stage 2, that of pass 2 by the next step's stage 1.
inline void carry_over_step(double& step, double rate, int32_t s, const double* w) {
  step = s == 1 ? w[2] * rate : step + w[1] * rate;
}

// A reservoir of constant k (hours, at least the step of 1 h) under two stages weighted w[1]
// and w[2], on local doubles: the explicit stage from the step's start q0 with the stage's
// inflow, cut to 0 when it comes out negative; under the NAM law (quicker above 0.4), a stage
// whose own constant is shorter than the step takes the exact linear store at that constant.
// At the last stage, step_outflow is the water let out over the step: what the stages let out
// when none was cut under the linear law, otherwise the weighted inflow less what the store
// gained; the first stage's share taken one step later as the rate q the next step starts from.
struct PLAIN_RESERVOIR {
  double k;
  bool nam_law;
  double q;
  double q0 = 0.0, y = 0.0, step_inflow = 0.0, step_let_out = 0.0, step_outflow = 0.0;
  bool step_plain = true;

  double storage(double v) const {
    if (nam_law && v > 0.4) return 0.4 * k * std::pow(v / 0.4, 0.6);
    return k * v;
  }
  void stage(int32_t s, double is, const double* w) {
    if (s == 1) {
      q0 = q;
      y = q;
      q = 0.0;
      step_inflow = 0.0;
      step_let_out = 0.0;
      step_plain = true;
    }
    const double from = y;
    double d = (is - y) / k;
    if (nam_law && !(y < 0.4)) d *= 5.0 / 3.0 * std::pow(y / 0.4, 0.4);
    double c = k;
    if (nam_law && y >= 0.4 && d != 0.0) {
      const double r = (is - y) / d;
      if (r > 0.0 && std::isfinite(r)) c = r;
    }
    y = 1.0 > c ? is + (q0 - is) * std::exp(-1.0 / c) : q0 + 1.0 * d;
    const bool plain = !nam_law && !(y < 0.0);
    if (y < 0.0) y = 0.0;  // the stage lets out only the water there
    q += w[s] * y;
    step_inflow += w[s] * is;
    step_let_out += w[s] * from;
    step_plain = step_plain && plain;
    if (s == 2) {
      const double over_step =
          step_plain ? step_let_out : step_inflow - (storage(q) - storage(q0)) / 1.0;
      step_outflow = w[1] * q + (over_step - w[1] * q0);
    }
  }
};

// A sub-basin of `type` with its default module files, set up and in its initial state, with a
// rain of 2 mm/h one hour in ten and a daily evaporation cycle.
void build(nolt::HYDRO_MODEL& s, int32_t type) {
  nolt::set_library_variant(nolt::LibraryVariant::nolt_hydrology);
  nolt::install_subbasin_module_factory();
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
  s.set_initial_conditions_subbasin();
}

// Times the sub-basin's year and the plain loop's, one after the other in every iteration:
// counters ms_per_model_year, plain_loop_ms_per_model_year and ratio_to_plain_loop. The lines
// the sub-basin writes (the reservoirs' warnings of a negative stage value, which the plain
// loop does not write) are in its time; the capture that holds them is emptied before every
// year, so that a year does not pay for copying the lines of the years before:
// console_lines_per_model_year counts those of the last year.
template <class PLAIN>
void time_against_plain_loop(benchmark::State& state, nolt::HYDRO_MODEL& s, const PLAIN& plain,
                             nolt::ConsoleCapture& console) {
  double total = 0.0;
  double seconds = 0.0;
  double plain_seconds = 0.0;
  int64_t years = 0;
  for (auto _ : state) {
    s.set_initial_conditions_subbasin();
    console.clear();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t k = 1; k <= hours; ++k) {
      s.time_index = k;
      s.current_time = (k - 1) * 3600.0;
      s.iterate_one_step_subbasin();
      total += *s.output_references(1);
    }
    const auto middle = std::chrono::steady_clock::now();
    plain();
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    seconds += std::chrono::duration<double>(middle - start).count();
    plain_seconds += std::chrono::duration<double>(end - middle).count();
    ++years;
    benchmark::DoNotOptimize(total);
  }
  state.counters["ms_per_model_year"] = 1000.0 * seconds / static_cast<double>(years);
  state.counters["plain_loop_ms_per_model_year"] =
      1000.0 * plain_seconds / static_cast<double>(years);
  state.counters["ratio_to_plain_loop"] = seconds / plain_seconds;
  const std::string lines = console.text();
  state.counters["console_lines_per_model_year"] =
      static_cast<double>(std::count(lines.begin(), lines.end(), '\n'));
}

// The HBV sub-basin's year on local doubles: the soil, the upper zone and the base-flow
// reservoir of two stages weighted w1 and w2, each stage k first stepping the stores (the
// soil, the upper zone, the reservoir), then the flux passes (soil, upper zone) and the sum of
// the near-surface flow and interflow carried over the step and the reservoir's step outflow.
// Parameters and start state are the modules'.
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
    double qr = 0.0, qif = 0.0, qperc = 0.0, qr_step = 0.0, qif_step = 0.0;
    PLAIN_RESERVOIR base_flow{k, false, q_start};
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
        base_flow.stage(s, qperc, w);
        // The soil's fluxes within the water of the step; what would overfill it recharges.
        qrech = r_st * std::pow(uxs / fc, beta);
        qcap = 0.0;
        const double x = fc * pwp;
        etr = x > uxs ? uxs / x * e_st : e_st;
        {
          const double available = ux0 / 1.0 + r_st;
          const double out_total = 0.0 + qrech + etr;
          if (out_total > available) {
            const double f = outflow_factor(available, out_total);
            qrech *= f;
            etr *= f;
          } else {
            const double excess = r_st + std::min(qcap, 0.0) - (qrech + etr) - (fc - ux0) / 1.0;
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
            const double f = outflow_factor(available, out_total);
            qperc *= f;
            qif *= f;
            qcap *= f;
            qr *= f;
          }
        }
        carry_over_step(qr_step, qr, s, w);
        carry_over_step(qif_step, qif, s, w);
        total = 0.0;
        total += qr_step;
        total += qif_step;
        total += base_flow.step_outflow;
      }
      out[step] = total;
    }
  }
};

// Where a store module keeps the water its rate `rate` carried over the step, which a module
// that takes the step's outflow once a step reads; nullptr when it carries no such rate.
const double* carried_step(const nolt::STORAGE_MODULE& m, const double* rate) {
  for (int32_t k = 0; k < m.carried_count; ++k) {
    if (m.carried[k].rate == rate) return &m.carried[k].step;
  }
  return nullptr;
}

// The sub-basin's lumped rain and evaporation of every hour, 1-based.
struct LUMPED_INPUTS {
  std::vector<double> rain, pet;
  explicit LUMPED_INPUTS(nolt::HYDRO_MODEL& s) : rain(hours + 1), pet(hours + 1) {
    for (int32_t k = 1; k <= hours; ++k) {
      rain[k] = s.lumped_rain(k);
      pet[k] = s.lumped_evaporation(k);
    }
  }
};

// Steps the sub-basin through the year and compares its outflow with the plain loop's at every
// step (1e-12 relative); false, with the row skipped and the step named, on a difference.
bool sub_basin_matches_plain_loop(benchmark::State& state, nolt::HYDRO_MODEL& s,
                                  const std::vector<double>& plain) {
  for (int32_t k = 1; k <= hours; ++k) {
    s.time_index = k;
    s.current_time = (k - 1) * 3600.0;
    s.iterate_one_step_subbasin();
    const double v = *s.output_references(1);
    if (std::abs(v - plain[k]) > 1e-12 * std::abs(v)) {
      nolt::bench::fail_row(state, "the plain loop differs at step " + std::to_string(k) + ": " +
                                       std::to_string(v) + " " + std::to_string(plain[k]));
      return false;
    }
  }
  return true;
}

void BM_subbasin_year_HBV(benchmark::State& state) {
  nolt::ConsoleCapture quiet;
  nolt::HYDRO_MODEL s;
  build(s, 9);
  const auto& soil = static_cast<nolt::HBV_SOIL_PRODUCTION_MODEL&>(s.module_at(1, 1));
  const auto& uz = static_cast<nolt::HBV_UZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
  const auto& bf = static_cast<nolt::RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
  const auto& sum = static_cast<nolt::SUM_ASSESSMENT_MODEL&>(s.module_at(3, 1));
  // The plain loop holds the case it was written for: time steps of one hour, no capillary
  // rise, the linear reservoir law with a constant of at least the step, the sum of the
  // near-surface flow and interflow carried over the step and the base flow let out over it.
  if (soil.time_step != 1.0 || uz.time_step != 1.0 || bf.time_step != 1.0 ||
      soil.with_capillary != 0 || bf.outflow_law != nolt::compute_linear_reservoir_outflow ||
      !(bf.recession_constant >= 1.0) || sum.outflows.count != 3 ||
      sum.outflows.at(1) != carried_step(uz, &uz.qr) ||
      sum.outflows.at(2) != carried_step(uz, &uz.qif) || sum.outflows.at(3) != &bf.step_outflow ||
      s.rk_coefficients.size() != 2) {
    nolt::bench::fail_row(state, "the HBV sub-basin is not the case of the plain loop");
    return;
  }
  const LUMPED_INPUTS in(s);
  std::vector<double> plain(hours + 1);
  const HBV_PLAIN reference{soil.fc,
                            soil.beta,
                            soil.pwp,
                            uz.su_max,
                            uz.kr,
                            uz.kif,
                            uz.kperc,
                            uz.alpha,
                            bf.recession_constant,
                            s.rk_coefficients(1),
                            s.rk_coefficients(2),
                            uz.hbv_version == 1,
                            soil.u.x,
                            uz.su.x,
                            bf.outflow_new,
                            in.rain.data(),
                            in.pet.data()};
  // The two give the same outflow at every step.
  reference.run(plain.data());
  if (!sub_basin_matches_plain_loop(state, s, plain)) return;
  time_against_plain_loop(state, s, [&] { reference.run(plain.data()); }, quiet);
}
// The SAC-SMA sub-basin's year on local doubles, without additional impervious area: the
// upper zone's tension and free water, the lower zone's tension, primary and supplementary free
// water; each stage k steps both zones, then their flux passes (the lower zone's caps the upper
// zone's percolation) and the assessment's outflow of the fluxes carried over the step.
struct SAC_SMA_PLAIN {
  double m_uz_tw, m_uz_fw, k_if, z_perc, r_exp, s_impv;
  double m_lz_tw, m_lz_fp, m_lz_fs, k_fp, k_fs, pfree, lz_base_demand, lz_reserve,
      lz_primary_fraction;
  double riva, side, w1, w2;
  double uz_tw_start, uz_fw_start, lz_tw_start, lz_fp_start, lz_fs_start;
  const double* rain;
  const double* pet;

  struct STORE {
    double x = 0.0, x0 = 0.0, xs = 0.0, dxdt = 0.0;
    void shift() {
      x0 = x;
      x = 0.0;
      xs = x0;
    }
    void accumulate(double w, bool last) {
      x += w * xs;
      if (last) xs = x0 = x;
    }
  };

  // The rates scaled by one factor to what is available, when their total exceeds it.
  template <size_t N>
  static bool limit(double available, std::array<double*, N> rates) {
    double total = 0.0;
    for (const double* r : rates) total += *r;
    if (!(total > available)) return false;
    const double f = outflow_factor(available, total);
    for (double* r : rates) *r *= f;
    return true;
  }

  void run(double* out) const {
    const double w[3] = {0.0, w1, w2};
    STORE utw{uz_tw_start}, ufw{uz_fw_start}, ltw{lz_tw_start}, lfp{lz_fp_start},
        lfs{lz_fs_start};
    double r_new = 0.0, r_old = 0.0, r_st = 0.0, e_new = 0.0, e_old = 0.0, e_st = 0.0;
    double e1 = 0.0, e2 = 0.0, qft = 0.0, qtf = 0.0, qsr = 0.0, qif = 0.0, qperc = 0.0;
    double residual = 0.0, uz_evaporation = 0.0;
    double e3 = 0.0, qintw = 0.0, qinfp = 0.0, qinfs = 0.0, qoutfp = 0.0, qoutfs = 0.0;
    double qfp = 0.0, qfs = 0.0, qbf = 0.0, deficit = 0.0;
    // The rain, demand and fluxes carried over the step, which the assessment takes.
    double rain_step = 0.0, pet_step = 0.0, qsr_step = 0.0, qif_step = 0.0, e12_step = 0.0;
    double qbf_step = 0.0, e3_step = 0.0;
    const double m_lz = m_lz_tw + m_lz_fp + m_lz_fs;
    for (int32_t step = 1; step <= hours; ++step) {
      double outflow = 0.0;
      for (int32_t s = 1; s <= 2; ++s) {
        const bool last = s == 2;
        // The upper zone.
        if (s == 1) {
          e_old = e_new;
          e_new = pet[step];
          e_st = e_old;
          r_old = r_new;
          r_new = rain[step];
          r_st = r_old;
          utw.shift();
          ufw.shift();
        }
        utw.dxdt = r_st + qft - (e1 + qtf);
        ufw.dxdt = qtf - (e2 + qsr + qif + qperc + qft);
        r_st = r_new;  // the next stage is the last one
        e_st = e_new;
        utw.xs = utw.x0 + 1.0 * utw.dxdt;
        ufw.xs = ufw.x0 + 1.0 * ufw.dxdt;
        if (utw.xs < 0.0) utw.xs = 0.0;
        if (ufw.xs < 0.0) ufw.xs = 0.0;
        utw.accumulate(w[s], last);
        ufw.accumulate(w[s], last);
        // The lower zone.
        if (s == 1) {
          ltw.shift();
          lfp.shift();
          lfs.shift();
        }
        ltw.dxdt = qintw - e3;
        lfp.dxdt = qinfp - (qoutfp + qfp);
        lfs.dxdt = qinfs - (qoutfs + qfs);
        ltw.xs = ltw.x0 + 1.0 * ltw.dxdt;
        lfp.xs = lfp.x0 + 1.0 * lfp.dxdt;
        lfs.xs = lfs.x0 + 1.0 * lfs.dxdt;
        for (double* v : {&ltw.xs, &lfp.xs, &lfs.xs}) {
          if (*v < -1e-13) *v = 0.0;
        }
        deficit = 1.0 - (ltw.xs + lfp.xs + lfs.xs) / m_lz;
        ltw.accumulate(w[s], last);
        lfp.accumulate(w[s], last);
        lfs.accumulate(w[s], last);
        if (last) deficit = 1.0 - (ltw.xs + lfp.xs + lfs.xs) / m_lz;
        // The upper zone's fluxes.
        const double demand = e_st;
        e1 = std::min(demand * utw.xs / m_uz_tw, demand);
        qft = std::max((std::max(ufw.xs, m_uz_fw) * m_uz_tw - std::max(utw.xs, m_uz_tw) * m_uz_fw) /
                           (m_uz_tw + m_uz_fw) / 1.0,
                       0.0);
        qtf = std::max((utw.xs - m_uz_tw) / 1.0, 0.0);
        limit<2>(utw.x0 / 1.0 + r_st + qft, {&e1, &qtf});
        e2 = demand - e1;
        qsr = std::max((ufw.xs - m_uz_fw) / 1.0, 0.0);
        qif = k_if * ufw.xs;
        qperc = lz_base_demand * std::min(ufw.xs / m_uz_fw, 1.0) *
                (1.0 + z_perc * std::pow(std::max(deficit, 0.0), r_exp));
        limit<5>(ufw.x0 / 1.0 + qtf, {&qif, &e2, &qperc, &qft, &qsr});
        // A lowered qft that the tension water counted on: both stores emptied together.
        if (e1 + qtf > utw.x0 / 1.0 + r_st + qft) {
          const double held_tw = utw.x0 / 1.0 + r_st;
          const double held_fw = ufw.x0 / 1.0;
          const double out_tw = e1 + qtf;
          const double out_fw = qft + qif + e2 + qperc + qsr;
          const double d = out_tw * out_fw - qtf * qft;
          const double g2 = d > 0.0 ? std::min((held_fw * out_tw + qtf * held_tw) / d, 1.0) : 0.0;
          const double g1 = std::min((held_tw + g2 * qft) / out_tw, 1.0);
          e1 *= g1;
          qtf *= g1;
          qft *= g2;
          qif *= g2;
          e2 *= g2;
          qperc *= g2;
          qsr *= g2;
        }
        residual = demand - e1 - e2;
        uz_evaporation = e1 + e2;
        carry_over_step(qif_step, qif, s, w);
        carry_over_step(qsr_step, qsr, s, w);
        carry_over_step(pet_step, e_st, s, w);
        carry_over_step(rain_step, r_st, s, w);
        carry_over_step(e12_step, uz_evaporation, s, w);
        // The lower zone's fluxes.
        {
          const double r = (ltw.xs + lfp.xs + lfs.xs - lz_reserve) / (m_lz - lz_reserve);
          const double room = std::max(m_lz - (ltw.x0 + lfp.x0 + lfs.x0), 0.0) / 1.0;
          qperc = std::min(qperc, room);
          const double perc = qperc;
          e3 = residual * ltw.xs / (m_uz_tw + m_lz_tw);
          qfp = lfp.xs * k_fp;
          qfs = lfs.xs * k_fs;
          const double p_tw = perc * (1.0 - pfree);
          const double p_free = perc * pfree;
          const double x = 1.0 - lfp.xs / m_lz_fp;
          const double y = 1.0 - lfs.xs / m_lz_fs;
          const double f = x + y == 0.0
                               ? lz_primary_fraction
                               : std::clamp(2.0 * lz_primary_fraction * x / (x + y), 0.0, 1.0);
          const double p_fp = f * p_free;
          const double p_fs = p_free - p_fp;
          const double refill = std::max((r - ltw.xs / m_lz_tw) * m_lz_tw, 0.0);
          const double v = refill / 1.0;
          const double want = p_tw + v;
          const double room_tw = (m_lz_tw - ltw.x0) / 1.0 + e3;
          qintw = std::min(want, room_tw);
          const double spill = std::max(want - room_tw, 0.0);
          const double to_fs = p_fs + (1.0 - f) * spill;
          const double room_fs = std::max((m_lz_fs - lfs.x0 - refill) / 1.0 + qfs, 0.0);
          qinfs = std::min(to_fs, room_fs);
          qinfp = p_fp + std::max(to_fs - room_fs, 0.0) + f * spill;
          e3 = std::min(e3, ltw.x0 / 1.0);
          const double available_fs = lfs.x0 / 1.0 + qinfs;
          if (qfs + v > available_fs) {
            const double scale = outflow_factor(available_fs, qfs + v);
            qfs *= scale;
            qoutfs = v * scale;
            qoutfp = (1.0 - scale) * v;
          } else {
            qoutfs = v;
            qoutfp = 0.0;
          }
          const double available_fp = lfp.x0 / 1.0 + qinfp;
          if (qoutfp + qfp > available_fp) {
            const double scale = outflow_factor(available_fp, qoutfp + qfp);
            qoutfp *= scale;
            qfp *= scale;
            qintw -= v - qoutfp - qoutfs;
          }
          qbf = qfp + qfs;
          carry_over_step(qbf_step, qbf, s, w);
          carry_over_step(e3_step, e3, s, w);
        }
        // The assessment: surface and base flow, less the riparian evaporation.
        {
          const double pervious = 1.0 - 0.0 - s_impv;
          const double e_zones = e12_step + e3_step;
          const double q_of = qsr_step * pervious + 0.0 * 0.0 + rain_step * s_impv;
          const double q_if = qif_step * pervious;
          const double e4 = (pet_step - e_zones) * riva;
          const double total_baseflow = qbf_step * pervious;
          const double q_bf = total_baseflow / (1.0 + side);
          double surface = q_of + q_if - 0.5 * e4;
          double base = q_bf - 0.5 * e4;
          if (surface + base - e4 < 0.0) {
            surface = 0.0;
            base = 0.0;
          } else {
            surface -= 0.5 * e4;
            base -= 0.5 * e4;
            if (surface < 0.0) {
              base += surface;
              surface = 0.0;
            }
            if (base < 0.0) {
              surface += base;
              base = 0.0;
            }
          }
          outflow = surface + base;
        }
      }
      out[step] = outflow;
    }
  }
};

void BM_subbasin_year_SAC_SMA(benchmark::State& state) {
  nolt::ConsoleCapture quiet;
  nolt::HYDRO_MODEL s;
  build(s, 10);
  const auto& uz = static_cast<nolt::SAC_SMA_UZ_PRODUCTION_MODEL&>(s.module_at(1, 1));
  const auto& lz = static_cast<nolt::SAC_SMA_LZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
  const auto& out = static_cast<nolt::SAC_SMA_ASSESSMENT_MODEL&>(s.module_at(3, 1));
  // The plain loop holds the case it was written for: one-hour steps, no additional
  // impervious area, the assessment's outflow as the sub-basin's, of the zones' rain, demand
  // and fluxes carried over the step.
  if (uz.time_step != 1.0 || lz.time_step != 1.0 || uz.S_adimp != 0.0 ||
      s.output_references(1) != &out.outflow || s.rk_coefficients.size() != 2 ||
      out.adimp_fraction_link != &uz.S_adimp || out.impervious_fraction_link != &uz.S_impv ||
      out.surface_runoff_link != carried_step(uz, &uz.qsr) ||
      out.interflow_link != carried_step(uz, &uz.qif) ||
      out.rain_link != carried_step(uz, &uz.rain.stage) ||
      out.potential_evaporation_link != carried_step(uz, &uz.pet.stage) ||
      out.uz_evaporation_link != carried_step(uz, &uz.uz_evaporation) ||
      out.baseflow_link != carried_step(lz, &lz.qbf) ||
      out.lz_evaporation_link != carried_step(lz, &lz.e3)) {
    nolt::bench::fail_row(state, "the SAC-SMA sub-basin is not the case of the plain loop");
    return;
  }
  const LUMPED_INPUTS in(s);
  std::vector<double> plain(hours + 1);
  const SAC_SMA_PLAIN reference{uz.M_UZ_TW, uz.M_UZ_FW, uz.K_if, uz.Z_perc, uz.R_exp, uz.S_impv,
                                lz.M_LZ_TW, lz.M_LZ_FP, lz.M_LZ_FS, lz.K_fp, lz.K_fs, lz.Pfree,
                                lz.lz_base_demand, lz.lz_reserve, lz.lz_primary_fraction,
                                out.Riva, out.Side, s.rk_coefficients(1), s.rk_coefficients(2),
                                uz.C_tw.x, uz.C_fw.x, lz.C_tw.x, lz.C_fp.x, lz.C_fs.x,
                                in.rain.data(), in.pet.data()};
  reference.run(plain.data());
  if (!sub_basin_matches_plain_loop(state, s, plain)) return;
  time_against_plain_loop(state, s, [&] { reference.run(plain.data()); }, quiet);
}
// The NAM sub-basin's year on local doubles: the surface storage and the root zone, the
// overland-flow reservoir (linear or NAM law), the interflow unit hydrograph and the base-flow
// reservoir; each stage k steps the two stores and the two reservoirs, then the flux passes,
// the unit hydrograph of the interflow carried over the step and the sum of the reservoirs'
// step outflows and the hydrograph's. Parameters, unit-hydrograph ordinates and start state
// are the modules'.
struct NAM_PLAIN {
  double umax, tof, tif, c_qof, c_kif, l_max, tg, c_area, k_of, k_bf, w1, w2;
  double u_start, l_start, q_of_start, q_bf_start;
  bool nam_law;                  // the overland-flow reservoir's law
  std::vector<double> reversed;  // the unit hydrograph's ordinates, last first
  int32_t history_count;
  const double* rain;
  const double* pet;

  static double positive(double x) { return x > 0.0 ? x : 0.0; }

  void run(double* out, std::vector<double>& history) const {
    const double w[3] = {0.0, w1, w2};
    const int32_t n = static_cast<int32_t>(reversed.size());
    std::fill(history.begin(), history.end(), 0.0);
    double ux = u_start, ux0 = 0.0, uxs = 0.0, udx = 0.0;
    double r_new = 0.0, r_old = 0.0, r_st = 0.0, e_new = 0.0, e_old = 0.0, e_st = 0.0;
    double qinfil = 0.0, qof = 0.0, qif = 0.0, ea = 0.0, excess = 0.0, pet_residual = 0.0;
    double lx = l_start, lx0 = 0.0, lxs = 0.0, ldx = 0.0, l_ratio = 0.0;
    double erz = 0.0, qg = 0.0, recharge = 0.0;
    PLAIN_RESERVOIR overland{k_of, nam_law, q_of_start}, base_flow{k_bf, false, q_bf_start};
    double qif_step = 0.0, q_uh = 0.0;
    for (int32_t step = 1; step <= hours; ++step) {
      double total = 0.0;
      for (int32_t s = 1; s <= 2; ++s) {
        // The surface storage.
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
        udx = r_st - (qinfil + qof + qif + ea);
        r_st = r_new;  // the next stage is the last one
        e_st = e_new;
        uxs = positive(ux0 + 1.0 * udx);
        ux += w[s] * uxs;
        if (s == 2) uxs = ux0 = ux;
        // The root zone, fed by the infiltration.
        if (s == 1) {
          lx0 = lx;
          lx = 0.0;
          lxs = lx0;
        }
        ldx = 0.0 + qinfil - (erz + qg);
        lxs = lx0 + 1.0 * ldx;
        if (lxs < 0.0) lxs = 0.0;
        l_ratio = lxs / l_max;
        lx += w[s] * lxs;
        if (s == 2) {
          lxs = lx0 = lx;
          l_ratio = lxs / l_max;
        }
        // The overland-flow and base-flow reservoirs.
        overland.stage(s, qof, w);
        base_flow.stage(s, recharge, w);
        // The surface storage's fluxes.
        excess = positive((uxs - umax) / 1.0);
        qif = positive(uxs / c_kif * (l_ratio - tif) / (1.0 - tif));
        ea = e_st;
        {
          const double available = ux0 / 1.0 + r_st;
          const double out_total = 0.0 + qif + ea + excess;
          if (out_total > available) {
            const double f = outflow_factor(available, out_total);
            qif *= f;
            ea *= f;
            excess *= f;
          }
        }
        qof = positive(c_qof * excess * (l_ratio - tof) / (1.0 - tof));
        pet_residual = std::max(e_new - ea, 0.0);
        qinfil = excess - qof;
        carry_over_step(qif_step, qif, s, w);
        // The root zone's fluxes.
        erz = pet_residual * lxs / l_max;
        qg = positive(qinfil * (lxs / l_max - tg) / (1.0 - tg));
        {
          const double overflow = 0.0 + qinfil - (erz + qg) - (l_max - lx0) / 1.0;
          const double available = lx0 / 1.0 + qinfil;
          const double out_total = 0.0 + erz + qg;
          if (out_total > available) {
            const double f = outflow_factor(available, out_total);
            erz *= f;
            qg *= f;
          } else if (overflow > 0.0) {
            qg += overflow;
          }
        }
        recharge = qg * c_area;
        // The interflow's unit hydrograph at this step, of the interflow carried over it.
        history[static_cast<size_t>(step)] = qif_step;
        q_uh = 0.0;
        if (n > 0) {
          const int32_t last = std::min(step, history_count);
          for (int32_t k = std::max(1, step - n + 1); k <= last; ++k) {
            q_uh += history[static_cast<size_t>(k)] * reversed[static_cast<size_t>(n - step + k - 1)];
          }
        }
        total = 0.0;
        total += overland.step_outflow;
        total += q_uh;
        total += base_flow.step_outflow;
      }
      out[step] = total;
    }
  }
};

void BM_subbasin_year_NAM(benchmark::State& state) {
  nolt::ConsoleCapture quiet;
  nolt::HYDRO_MODEL s;
  build(s, 11);
  const auto& ss = static_cast<nolt::NAM_SURFACE_STORAGE_PRODUCTION_MODEL&>(s.module_at(1, 1));
  const auto& rz = static_cast<nolt::NAM_RZ_PRODUCTION_MODEL&>(s.module_at(1, 2));
  const auto& of = static_cast<nolt::RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 1));
  const auto& uh = static_cast<nolt::UH_TRANSFER_MODEL&>(s.module_at(2, 2));
  const auto& bf = static_cast<nolt::RESERVOIR_TRANSFER_MODEL&>(s.module_at(2, 3));
  const auto& sum = static_cast<nolt::SUM_ASSESSMENT_MODEL&>(s.module_at(3, 1));
  // The plain loop holds the case it was written for: one-hour steps, the linear law on the
  // base flow (the overland flow's law is the module's, linear or NAM), constants of at least
  // the step, the unit hydrograph of the interflow carried over the step, the sum of the
  // reservoirs' step outflows and the hydrograph's.
  if (ss.time_step != 1.0 || rz.time_step != 1.0 || of.time_step != 1.0 || bf.time_step != 1.0 ||
      bf.outflow_law != nolt::compute_linear_reservoir_outflow ||
      (of.outflow_law != nolt::compute_linear_reservoir_outflow &&
       of.outflow_law != nolt::compute_nam_reservoir_outflow) ||
      !(of.recession_constant >= 1.0) || !(bf.recession_constant >= 1.0) ||
      rz.capillary_flux_link || uh.inflow_link != carried_step(ss, &ss.qif) ||
      sum.outflows.count != 3 || sum.outflows.at(1) != &of.step_outflow ||
      sum.outflows.at(2) != &uh.outflow_new || sum.outflows.at(3) != &bf.step_outflow ||
      s.rk_coefficients.size() != 2 || uh.inflow_series.values.size() < hours) {
    nolt::bench::fail_row(state, "the NAM sub-basin is not the case of the plain loop");
    return;
  }
  const LUMPED_INPUTS in(s);
  std::vector<double> plain(hours + 1), history(hours + 1);
  NAM_PLAIN reference{ss.Umax,
                      ss.TOF,
                      ss.TIF,
                      ss.c_qof,
                      ss.c_kif,
                      rz.L_max,
                      rz.TG,
                      rz.C_area,
                      of.recession_constant,
                      bf.recession_constant,
                      s.rk_coefficients(1),
                      s.rk_coefficients(2),
                      ss.U.x,
                      rz.L.x,
                      of.outflow_new,
                      bf.outflow_new,
                      of.outflow_law == nolt::compute_nam_reservoir_outflow,
                      {},
                      uh.inflow_series.count,
                      in.rain.data(),
                      in.pet.data()};
  for (int32_t k = 1; k <= uh.unit_hydrograph.nb_ordinates; ++k) {
    reference.reversed.push_back(uh.unit_hydrograph.reversed_ordinates(k));
  }
  reference.run(plain.data(), history);
  if (!sub_basin_matches_plain_loop(state, s, plain)) return;
  time_against_plain_loop(state, s, [&] { reference.run(plain.data(), history); }, quiet);
}

BENCHMARK(BM_subbasin_year_HBV)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_subbasin_year_SAC_SMA)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_subbasin_year_NAM)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
