// The sub-basin's module chain: built from its model type (init_subbasin_hydro_model), put in
// its initial state, stepped stage by stage, cleared and written.

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/subbasin/subbasin_module_factory.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"

namespace nolt {
namespace {

SUBBASIN_MODULE_FACTORY& factory_slot() {
  static SUBBASIN_MODULE_FACTORY factory = nullptr;
  return factory;
}

enum class KIND { production, transfer, assessment };

// One module of a composition: where it sits, its class, type code and path suffix.
struct MODULE_SLOT {
  KIND kind;
  int32_t index;
  const char* class_name;
  int32_t type_code;
  const char* suffix;
};

// The modules of a type, in the order of their settings (step E); empty for a type whose
// composition is not built here.
std::vector<MODULE_SLOT> composition(int32_t type) {
  using K = KIND;
  switch (type) {
    case 1:
      return {{K::transfer, 1, "RESERVOIR_TRANSFER_MODEL", 1, "_reservoir"}};
    case 9:
      return {{K::production, 1, "HBV_SOIL_PRODUCTION_MODEL", 9, "_soil"},
              {K::production, 2, "HBV_UZ_PRODUCTION_MODEL", 9, "_UZ"},
              {K::transfer, 1, "RESERVOIR_TRANSFER_MODEL", 9, "_bf"},
              {K::assessment, 1, "SUM_ASSESSMENT_MODEL", 9, "_out"}};
    case 10:
      return {{K::production, 1, "SAC_SMA_UZ_PRODUCTION_MODEL", 10, "_UZ"},
              {K::production, 2, "SAC_SMA_LZ_PRODUCTION_MODEL", 10, "_LZ"},
              {K::assessment, 1, "SAC_SMA_ASSESSMENT_MODEL", 10, "_out"}};
    case 11:
      return {{K::production, 1, "NAM_SURFACE_STORAGE_PRODUCTION_MODEL", 11, "_SS"},
              {K::production, 2, "NAM_RZ_PRODUCTION_MODEL", 11, "_RZ"},
              {K::transfer, 1, "RESERVOIR_TRANSFER_MODEL", 16, "_OF"},
              {K::transfer, 2, "UH_TRANSFER_MODEL", 17, "_IF"},
              {K::transfer, 3, "RESERVOIR_TRANSFER_MODEL", 18, "_BF"},
              {K::assessment, 1, "SUM_ASSESSMENT_MODEL", 11, "_out"}};
    case 12:
      return {{K::production, 1, "SAC_SMA_UZ_PRODUCTION_MODEL", 12, "_UZ"},
              {K::production, 2, "SAC_SMA_LZ_PRODUCTION_MODEL", 12, "_LZ"},
              {K::transfer, 1, "RESERVOIR_TRANSFER_MODEL", 12, "_of"},
              {K::assessment, 1, "SAC_SMA_ASSESSMENT_MODEL", 12, "_out"}};
    default:
      return {};
  }
}

std::unique_ptr<MESH_GEN_HYDROLOGY> make_module(const char* class_name, int32_t type) {
  const std::string_view name = class_name;
  if (name == "RESERVOIR_TRANSFER_MODEL") return std::make_unique<RESERVOIR_TRANSFER_MODEL>();
  if (name == "UH_TRANSFER_MODEL") return std::make_unique<UH_TRANSFER_MODEL>();
  SUBBASIN_MODULE_FACTORY factory = factory_slot();
  if (factory == nullptr) {
    stop("ERROR : the modules of the hydrological model type " + integer_to_text(type) +
         " are not available in this library!");
  }
  std::unique_ptr<MESH_GEN_HYDROLOGY> module = factory(name);
  if (!module) stop("ERROR : unknown module class " + std::string(name) + " !");
  return module;
}

// Rule of the holder arrays: allocated when absent, allocated again when their length differs,
// kept otherwise. True when the array was (re)allocated.
template <class T>
bool fit_length(Array1<T>& array, int32_t length) {
  if (array.is_allocated() && array.size() == length) return false;
  array.deallocate();
  array.allocate(length);
  return true;
}

}  // namespace

void set_subbasin_module_factory(SUBBASIN_MODULE_FACTORY factory) { factory_slot() = factory; }
SUBBASIN_MODULE_FACTORY subbasin_module_factory() { return factory_slot(); }

Array1<std::unique_ptr<MESH_GEN_HYDROLOGY>>& HYDRO_MODEL::holders_of_kind(int32_t kind) {
  return kind == 1 ? production_modules : kind == 2 ? transfer_modules : assessment_modules;
}

MESH_GEN_HYDROLOGY& HYDRO_MODEL::module_at(int32_t kind, int32_t index) {
  return *holders_of_kind(kind)(index);
}

void HYDRO_MODEL::init_subbasin_hydro_model() {
  write_default_transfer_parameters_hydro_model();
  const int32_t type = model_code;
  const bool tools = library_variant() == LibraryVariant::nolt_tools;
  if (type < 1 || type > 12) {
    write_list() << "WARNING : the hydrological model type " << type
                 << " is unknown: the sub-basin has no module!";
    return;
  }
  if (tools && type > 8) return;
  const std::vector<MODULE_SLOT> slots = composition(type);
  if (slots.empty()) {
    report_operation_not_available("init_subbasin_hydro_model");
    return;
  }
  // A. The counts of the type.
  std::array<int32_t, 3> counts{0, 0, 0};
  for (const MODULE_SLOT& slot : slots) {
    int32_t& n = counts[static_cast<size_t>(slot.kind)];
    n = std::max(n, slot.index);
  }
  nb_production_modules = counts[0];
  nb_transfer_modules = counts[1];
  nb_assessment_modules = counts[2];
  // B. The outflow references: one per transfer module up to type 8, the assessment's after.
  if (fit_length(output_references, type <= 8 ? nb_transfer_modules : nb_assessment_modules)) {
    for (double*& reference : output_references) reference = nullptr;
  }
  // C and D. Holder arrays of the kinds used, and new modules in the arrays just allocated.
  std::array<bool, 3> fresh{false, false, false};
  for (int32_t kind = 1; kind <= 3; ++kind) {
    if (counts[kind - 1] > 0) {
      fresh[kind - 1] = fit_length(holders_of_kind(kind), counts[kind - 1]);
    } else if (type == 10 && kind == 2) {
      transfer_modules.deallocate();
    }
  }
  for (const MODULE_SLOT& slot : slots) {
    const int32_t kind = static_cast<int32_t>(slot.kind) + 1;
    auto& holder = holders_of_kind(kind)(slot.index);
    if (fresh[kind - 1] || !holder) holder = make_module(slot.class_name, type);
  }
  // E. Settings of every module.
  for (const MODULE_SLOT& slot : slots) {
    MESH_GEN_HYDROLOGY& module = module_at(static_cast<int32_t>(slot.kind) + 1, slot.index);
    module.model_code = slot.type_code;
    module.simulation_start = simulation_start;
    module.simulation_end = simulation_end;
    module.time_step = time_step;
    module.directory = clean_text(directory);
    module.simulation_path = clean_text(simulation_path) + slot.suffix;
    module.output_directory = clean_text(output_directory);
    module.output_path = clean_text(output_path) + slot.suffix;
  }
  // F. The global scheme.
  if (type == 1) {
    if (rk_stage_count > 0 && !tools) {
      write_list() << "WARNING: a global R-K is still not available for the linear reservoir model!";
    }
  } else {
    setup_global_runge_kutta();
  }
  // G. Every module reads its own parameter file.
  for (const MODULE_SLOT& slot : slots) {
    module_at(static_cast<int32_t>(slot.kind) + 1, slot.index).initialise_model();
  }
  // H. The connections, in the composition's order; I. the outflows.
  constexpr int32_t P = 1, T = 2, A = 3;
  const auto link = [this](int32_t kind, int32_t index, MESH_GEN& source, int32_t code) {
    module_at(kind, index).connect(source, code);
  };
  switch (type) {
    case 1:
      link(T, 1, *this, 1);
      link(T, 1, *this, 17);
      break;
    case 9:
      link(P, 1, *this, 1);
      link(P, 1, *this, 3);
      link(P, 2, module_at(P, 1), 20);
      link(P, 2, module_at(P, 1), 21);
      link(T, 1, module_at(P, 2), 22);
      link(A, 1, module_at(P, 2), 8);
      link(A, 1, module_at(P, 2), 7);
      link(A, 1, module_at(T, 1), 6);
      break;
    case 10:
    case 12: {
      MESH_GEN& uz = module_at(P, 1);
      MESH_GEN& lz = module_at(P, 2);
      link(P, 1, *this, 1);
      link(P, 1, *this, 3);
      link(P, 1, lz, 29);
      link(P, 1, lz, 30);
      link(P, 1, lz, 22);
      link(P, 2, uz, 22);
      link(P, 2, uz, 30);
      link(P, 2, uz, 28);
      if (type == 12) link(T, 1, uz, 26);
      for (int32_t code : {27, 31, 25, 26, 7, 32, 34, 35, 36}) link(A, 1, uz, code);
      link(A, 1, lz, 6);
      link(A, 1, lz, 33);
      if (type == 12) link(A, 1, module_at(T, 1), 26);
      break;
    }
    case 11:
      link(P, 1, *this, 1);
      link(P, 1, *this, 3);
      link(P, 1, module_at(P, 2), 37);
      link(P, 2, module_at(P, 1), 22);
      link(P, 2, module_at(P, 1), 27);
      link(T, 1, module_at(P, 1), 8);
      link(T, 2, module_at(P, 1), 7);
      link(T, 3, module_at(P, 2), 20);
      link(A, 1, module_at(T, 1), 8);
      link(A, 1, module_at(T, 2), 7);
      link(A, 1, module_at(T, 3), 6);
      break;
    default:
      break;
  }
  if (type <= 8) {
    for (int32_t k = 1; k <= nb_transfer_modules; ++k) {
      output_references(k) = module_at(T, k).get_value_pointer_by_kind(5, std::nullopt,
                                                                        std::nullopt, 0, 0, 0);
    }
  } else {
    output_references(1) =
        module_at(A, 1).get_value_pointer_by_kind(0, std::nullopt, std::nullopt, 0, 0, 0);
  }
}

std::vector<MESH_GEN_HYDROLOGY*> HYDRO_MODEL::modules_in_step_order() {
  std::vector<MESH_GEN_HYDROLOGY*> list;
  const auto add = [&](int32_t kind, int32_t index) {
    auto& holders = holders_of_kind(kind);
    if (index <= holders.size() && holders(index)) list.push_back(holders(index).get());
  };
  switch (model_code) {
    case 1:
      add(2, 1);
      break;
    case 2:
    case 4:
    case 5:
    case 6:
      add(1, 1);
      for (int32_t m = 1; m <= 3; ++m) add(2, m);
      break;
    case 3:
      add(1, 1);
      add(2, 1);
      break;
    case 7:
    case 8:
      add(1, 1);
      add(2, 1);
      add(2, 2);
      break;
    case 9:
    case 12:
      add(1, 1);
      add(1, 2);
      add(2, 1);
      add(3, 1);
      break;
    case 10:
      add(1, 1);
      add(1, 2);
      add(3, 1);
      break;
    case 11:
      add(1, 1);
      add(1, 2);
      for (int32_t m = 1; m <= 3; ++m) add(2, m);
      add(3, 1);
      break;
    default:
      break;
  }
  return list;
}

void HYDRO_MODEL::set_initial_conditions_subbasin() {
  for (MESH_GEN_HYDROLOGY* module : modules_in_step_order()) module->prepare_simulation_start();
}

void HYDRO_MODEL::reset_saved_outputs_subbasin(int32_t& first_step) {
  for (MESH_GEN_HYDROLOGY* module : modules_in_step_order()) module->clear_results(first_step);
}

void HYDRO_MODEL::write_results_subbasin() {
  for (int32_t kind = 1; kind <= 3; ++kind) {
    const int32_t count =
        kind == 1 ? nb_production_modules : kind == 2 ? nb_transfer_modules : nb_assessment_modules;
    auto& holders = holders_of_kind(kind);
    for (int32_t m = 1; m <= std::min<int64_t>(count, holders.size()); ++m) {
      if (holders(m)) holders(m)->close_results();
    }
  }
}

void HYDRO_MODEL::iterate_one_step_subbasin() {
  const int32_t type = model_code;
  if (type < 1 || type > 12) return;
  if (type >= 2 && type <= 8) {
    compute_time_step_hydro_model();
    return;
  }
  for (MESH_GEN_HYDROLOGY* module : modules_in_step_order()) {
    module->current_time = current_time;
    module->current_step = current_step;
  }
  // A step outside the series takes no rain rather than reading past them.
  const auto at_step = [this](const Array1<double>& series) {
    return current_step >= series.lbound() && current_step <= series.ubound() ? series(current_step)
                                                                               : 0.0;
  };
  current_rain = at_step(lumped_rain);
  current_evaporation = at_step(lumped_evaporation);
  stage = 1;
  if (type == 1) {
    // No global scheme for the lone reservoir: it makes one whole step with its own scheme,
    // beginning a new step at its stage 1, whatever the sub-basin's order.
    MESH_GEN_HYDROLOGY& reservoir = module_at(2, 1);
    reservoir.rk_stage = 1;
    reservoir.compute_one_time_step();
    return;
  }
  // Stage k then -k on the type's two half-passes.
  constexpr int32_t P = 1, T = 2, A = 3;
  using SLOT = std::pair<int32_t, int32_t>;
  std::vector<SLOT> set_k, step_k, set_minus, step_minus;
  switch (type) {
    case 9:
    case 12:
      set_k = {{P, 1}, {P, 2}, {T, 1}, {A, 1}};
      step_k = {{P, 1}, {P, 2}, {T, 1}};
      set_minus = {{P, 1}, {P, 2}};
      step_minus = {{P, 1}, {P, 2}, {A, 1}};
      break;
    case 10:
      set_k = {{P, 1}, {P, 2}, {A, 1}};
      step_k = {{P, 1}, {P, 2}};
      set_minus = {{P, 1}, {P, 2}};
      step_minus = {{P, 1}, {P, 2}, {A, 1}};
      break;
    default:  // 11
      set_k = {{P, 1}, {P, 2}, {T, 1}, {T, 2}, {T, 3}, {A, 1}};
      step_k = {{P, 1}, {P, 2}, {T, 1}, {T, 3}};
      set_minus = {{P, 1}, {P, 2}};
      step_minus = {{P, 1}, {P, 2}, {T, 2}, {A, 1}};
      break;
  }
  if (rk_stage_count < 1) return;
  for (stage = 1; stage <= rk_stage_count; ++stage) {
    for (const SLOT& s : set_k) module_at(s.first, s.second).rk_stage = stage;
    for (const SLOT& s : step_k) module_at(s.first, s.second).compute_one_time_step();
    for (const SLOT& s : set_minus) module_at(s.first, s.second).rk_stage = -stage;
    for (const SLOT& s : step_minus) module_at(s.first, s.second).compute_one_time_step();
  }
}

}  // namespace nolt
