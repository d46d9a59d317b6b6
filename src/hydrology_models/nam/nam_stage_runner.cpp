#include "hydrology_models/nam/nam_stage_runner.hpp"

#include <typeinfo>

#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"
#include "hydrology_models/assessment/sum_assessment.hpp"
#include "hydrology_models/nam/nam_root_zone.hpp"
#include "hydrology_models/nam/nam_surface_storage.hpp"

namespace nolt {

namespace {

using SURFACE = NAM_SURFACE_STORAGE_PRODUCTION_MODEL;
using ROOT_ZONE = NAM_RZ_PRODUCTION_MODEL;
using RESERVOIR = RESERVOIR_TRANSFER_MODEL;

// The six modules of the chain.
struct CHAIN {
  SURFACE& surface;
  ROOT_ZONE& root_zone;
  RESERVOIR& overland;
  UH_TRANSFER_MODEL& interflow;
  RESERVOIR& base_flow;
  SUM_ASSESSMENT_MODEL& sum;
};

// The stage loop with the modules' operations called directly: every case the modules allow.
void run_stages_on_the_modules(HYDRO_MODEL& model, const CHAIN& c) {
  for (model.stage = 1; model.stage <= model.rk_stage_count; ++model.stage) {
    const int32_t k = model.stage;
    c.surface.rk_stage = c.root_zone.rk_stage = c.overland.rk_stage = k;
    c.interflow.rk_stage = c.base_flow.rk_stage = c.sum.rk_stage = k;
    c.surface.compute_one_time_step();
    c.root_zone.compute_one_time_step();
    c.overland.compute_one_time_step();
    c.base_flow.compute_one_time_step();
    c.surface.rk_stage = -k;
    c.root_zone.rk_stage = -k;
    c.surface.compute_one_time_step();
    c.root_zone.compute_one_time_step();
    c.interflow.compute_one_time_step();
    c.sum.compute_one_time_step();
  }
}

// A reservoir of the chain stepped on local values: its state, its law and its scheme.
struct LOCAL_RESERVOIR {
  RESERVOIR& module;
  double q, q0, y, i0, i1, is, d, step_outflow;
  SUBBASIN_RESERVOIR_STEP step;
  const double k, dt;
  const bool nam_law;

  explicit LOCAL_RESERVOIR(RESERVOIR& m)
      : module(m),
        q(m.outflow_new),
        q0(m.outflow_start),
        y(m.outflow_stage),
        i0(m.inflow_start),
        i1(m.inflow_end),
        is(m.inflow_stage),
        d(m.derivative_stage),
        step_outflow(m.step_outflow),
        step(m.stages),
        k(m.recession_constant),
        dt(m.time_step),
        nam_law(m.outflow_law == compute_nam_reservoir_outflow) {}

  // Stage s of the explicit step of the hydrology libraries with the inflow of the stage, inlined
  // in the stage loop whatever the size of the reservoir's stage value.
  [[gnu::always_inline]] void stage(int32_t s, double inflow) {
    if (s == 1) {
      q0 = q;
      y = q;
      q = 0.0;
      i0 = i1;
      i1 = inflow;
      is = i0;
    }
    is = inflow;
    const double from = y;
    d = nam_law ? nam_reservoir_rate(is, y, k) : linear_reservoir_rate(is, y, k);
    y = reservoir_stage_value(q0, is, y, d, k, dt, !nam_law);
    account_subbasin_reservoir_stage(s, module.rk_coefficients, k, dt, !nam_law, nam_law, q0, is,
                                     from, y, q, step, step_outflow);
    store_at_step(module.outflow_series, module.current_step, q);
  }
  void write_back() const {
    module.outflow_new = q;
    module.outflow_start = q0;
    module.outflow_stage = y;
    module.inflow_start = i0;
    module.inflow_end = i1;
    module.inflow_stage = is;
    module.derivative_stage = d;
    module.step_outflow = step_outflow;
    module.stages = step;
  }
};

// A reservoir of the usual chain: linked to its inflow, with storage, stepped by the explicit
// scheme at the sub-basin's stages, under one of the two laws of the library.
inline bool usual_reservoir(const RESERVOIR& m, const double* inflow) {
  return m.inflow_link == inflow && m.recession_constant != 0.0 && m.rk_stage_count < 1 &&
         m.scheme_step == &RESERVOIR::explicit_step_reservoir_transfer &&
         (m.outflow_law == compute_linear_reservoir_outflow ||
          m.outflow_law == compute_nam_reservoir_outflow);
}

// Whether the chain is the usual one that the local stepping follows: its own links between
// the modules, no capillary flux, the usual laws, procedures and schemes, nothing saved by the
// stores, and a rain and evaporation that lie outside the modules.
bool usual_chain(const HYDRO_MODEL& model, const CHAIN& c) {
  const SURFACE& s = c.surface;
  const ROOT_ZONE& r = c.root_zone;
  const auto& outflows = c.sum.outflows;
  const auto outflow = [&outflows](int32_t i) { return outflows.storage(i).pointer; };
  return hydrology_libraries() && s.rain.link == &model.current_rain &&
         s.pet.link == &model.current_evaporation && s.root_zone_ratio_link == &r.L_ratio &&
         s.overland_flow_procedure == compute_overland_flow_nam &&
         s.interflow_procedure == compute_interflow_nam &&
         s.evaporation_procedure == copy_flux_value_nam_surface_storage &&
         s.excess_procedure == compute_surface_storage_excess_nam &&
         s.stage_iteration_procedure == &SURFACE::iterate_runge_kutta_stages_nam_surface_storage &&
         s.state_saver == &SURFACE::skip_saving_state_nam_surface_storage &&
         s.flux_saver == &SURFACE::skip_saving_fluxes_nam_surface_storage &&
         r.inflow_link == &s.qinfil && r.evaporation_demand_link == &s.pet_residual &&
         r.capillary_flux_link == nullptr && r.rk_stage_count < 1 &&
         r.evapotranspiration_procedure == compute_root_zone_evapotranspiration_nam &&
         r.recharge_procedure == compute_groundwater_recharge_nam &&
         r.stage_iteration_procedure == &ROOT_ZONE::iterate_runge_kutta_stages_nam_root_zone &&
         r.state_saver == &ROOT_ZONE::skip_saving_state_nam_root_zone &&
         r.flux_saver == &ROOT_ZONE::skip_saving_fluxes_nam_root_zone &&
         usual_reservoir(c.overland, &s.qof) && usual_reservoir(c.base_flow, &r.recharge_output) &&
         c.interflow.inflow_link == const_cast<SURFACE&>(s).get_step_outflow_pointer(7) &&
         s.carried_count == 1 && s.carried[0].rate == &s.qif &&
         c.interflow.scheme_step == &UH_TRANSFER_MODEL::uh_transfer_step && outflows.count == 3 &&
         outflows.storage.size() >= 3 && outflow(1) == &c.overland.step_outflow &&
         outflow(2) == &c.interflow.outflow_new && outflow(3) == &c.base_flow.step_outflow;
}

// The stage loop of the usual chain on local values: the operations of the modules in the
// order of the stage loop, with the stores' states, fluxes and links held in locals for the
// step and written back at its end. The unit hydrograph and the sum read the values they are
// linked to, which are written before them.
void run_stages_on_local_values(HYDRO_MODEL& model, const CHAIN& c) {
  SURFACE& ss = c.surface;
  ROOT_ZONE& rz = c.root_zone;
  STAGE_INPUT rain = ss.rain, pet = ss.pet;
  STORE U = ss.U;
  double qinfil = ss.qinfil, qof = ss.qof, qif = ss.qif, ea = ss.ea, excess = ss.excess;
  double pet_residual = ss.pet_residual;
  const double umax = ss.Umax, tof = ss.TOF, tif = ss.TIF, c_qof = ss.c_qof, c_kif = ss.c_kif;
  const double dt_s = ss.time_step;
  const int32_t m_s = ss.scheme_stage_count();
  STAGE_INPUT inflow = rz.inflow;
  STORE L = rz.L;
  double erz = rz.erz, qg = rz.qg, recharge = rz.recharge_output, l_ratio = rz.L_ratio;
  const double l_max = rz.L_max, tg = rz.TG, c_area = rz.C_area, dt_r = rz.time_step;
  const int32_t m_r = rz.scheme_stage_count();
  LOCAL_RESERVOIR overland(c.overland), base_flow(c.base_flow);
  double& carried_qif = ss.carried[0].step;
  const int32_t n = model.rk_stage_count;
  for (int32_t k = 1; k <= n; ++k) {
    // The surface storage's stage: inputs shifted at the first, derivative, stage value and
    // the weighted sum.
    if (k == 1) {
      rain.old_value = rain.new_value;
      rain.new_value = model.current_rain;
      rain.stage = rain.old_value;
      pet.old_value = pet.new_value;
      pet.new_value = model.current_evaporation;
      pet.stage = pet.old_value;
      STORAGE_MODULE::shift_store(U);
    }
    U.dxdt = rain.stage - (qinfil + qof + qif + ea);
    const bool last_input = k + 1 >= m_s;
    rain.stage = last_input ? rain.new_value : 0.5 * (rain.old_value + rain.new_value);
    pet.stage = last_input ? pet.new_value : 0.5 * (pet.old_value + pet.new_value);
    U.xs = positive_part(U.x0 + dt_s * U.dxdt);
    if (k <= m_s) {
      U.x += ss.rk_coefficients(k) * U.xs;
      if (k == m_s) U.xs = U.x0 = U.x;
    }
    // The root zone's stage.
    if (k == 1) {
      inflow.old_value = inflow.stage = inflow.new_value;
      inflow.new_value = qinfil;
      STORAGE_MODULE::shift_store(L);
    }
    L.dxdt = 0.0 + qinfil - (erz + qg);
    L.xs = L.x0 + dt_r * L.dxdt;
    STORAGE_MODULE::clip_stage_storage(L.xs, nam_clipping_tolerance,
                                       nam_negative_root_zone_warning);
    l_ratio = L.xs / l_max;
    if (k <= m_r) {
      L.x += rz.rk_coefficients(k) * L.xs;
      if (k == m_r) L.xs = L.x0 = L.x;
    }
    if (k == m_r) l_ratio = L.xs / l_max;
    // The two reservoirs.
    overland.stage(k, qof);
    base_flow.stage(k, recharge);
    // The surface storage's fluxes.
    excess = nam_surface_excess(U.xs, umax, dt_s);
    qif = nam_interflow(U.xs, c_kif, l_ratio, tif);
    ea = pet.stage;
    {
      const double available = U.x0 / dt_s + rain.stage;
      double total = 0.0;
      total += qif;
      total += ea;
      total += excess;
      if (total > available) {
        const double f = STORAGE_MODULE::outflow_factor(available, total);
        qif *= f;
        ea *= f;
        excess *= f;
      }
    }
    qof = nam_overland_flow(c_qof, excess, l_ratio, tof);
    pet_residual = nam_residual_demand(pet.stage, ea);
    qinfil = excess - qof;
    // The interflow the step lets out, as the surface storage carries it.
    if (k > m_s) {
      carried_qif = qif;
    } else {
      const double w = ss.rk_coefficients(k < m_s ? k + 1 : 1);
      carried_qif = k == 1 ? w * qif : carried_qif + w * qif;
    }
    // The root zone's fluxes.
    {
      const double q = qinfil;
      const double u = 0.0;
      erz = nam_root_zone_evapotranspiration(pet_residual, L.xs, l_max);
      qg = nam_groundwater_recharge(q, L.xs, l_max, tg);
      const double overflow = u + q - (erz + qg) - (l_max - L.x0) / dt_r;
      if (!STORAGE_MODULE::limit_outflows_to_supply(L.x0 / dt_r + q, erz, qg) &&
          overflow > 0.0) {
        qg += overflow;
      }
      recharge = qg * c_area;
    }
    // The unit hydrograph and the sum, on their linked values.
    ss.qif = qif;
    c.overland.outflow_new = overland.q;
    c.base_flow.outflow_new = base_flow.q;
    c.overland.step_outflow = overland.step_outflow;
    c.base_flow.step_outflow = base_flow.step_outflow;
    c.interflow.rk_stage = k;
    c.interflow.compute_time_step_uh_transfer();
    c.sum.rk_stage = k;
    c.sum.compute_time_step_sum_assessment();
  }
  ss.rain = rain;
  ss.pet = pet;
  ss.U = U;
  ss.qinfil = qinfil;
  ss.qof = qof;
  ss.ea = ea;
  ss.excess = excess;
  ss.pet_residual = pet_residual;
  rz.inflow = inflow;
  rz.L = L;
  rz.erz = erz;
  rz.qg = qg;
  rz.recharge_output = recharge;
  rz.L_ratio = l_ratio;
  overland.write_back();
  base_flow.write_back();
  ss.rk_stage = rz.rk_stage = -n;
  c.overland.rk_stage = c.base_flow.rk_stage = n;
  model.stage = n + 1;
}

}  // namespace

bool run_nam_subbasin_stages(HYDRO_MODEL& model, MESH_GEN_HYDROLOGY* const* m, size_t count) {
  if (count != 6 || typeid(*m[0]) != typeid(SURFACE) || typeid(*m[1]) != typeid(ROOT_ZONE) ||
      typeid(*m[2]) != typeid(RESERVOIR) || typeid(*m[3]) != typeid(UH_TRANSFER_MODEL) ||
      typeid(*m[4]) != typeid(RESERVOIR) || typeid(*m[5]) != typeid(SUM_ASSESSMENT_MODEL)) {
    return false;
  }
  // The classes are final: every call is a direct one.
  const CHAIN chain{static_cast<SURFACE&>(*m[0]),   static_cast<ROOT_ZONE&>(*m[1]),
                    static_cast<RESERVOIR&>(*m[2]), static_cast<UH_TRANSFER_MODEL&>(*m[3]),
                    static_cast<RESERVOIR&>(*m[4]), static_cast<SUM_ASSESSMENT_MODEL&>(*m[5])};
  if (usual_chain(model, chain)) {
    run_stages_on_local_values(model, chain);
  } else {
    run_stages_on_the_modules(model, chain);
  }
  return true;
}

}  // namespace nolt
