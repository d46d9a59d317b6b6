// The sub-basin's module chain: built from its model type (init_subbasin_hydro_model), put in
// its initial state, stepped stage by stage, cleared and written.

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "hydrology/models/subbasin/subbasin_module_factory.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/distributed/distributed_transfer.hpp"
#include "hydrology/models/production/gr4_production.hpp"
#include "hydrology/models/production/soil_moisture.hpp"
#include "hydrology/models/transfer/gr4_routing.hpp"
#include "hydrology/models/transfer/reservoir_transfer.hpp"
#include "hydrology/models/transfer/uh_transfer.hpp"

namespace nolt {
namespace {

SUBBASIN_MODULE_FACTORY& factory_slot() {
  static SUBBASIN_MODULE_FACTORY factory = nullptr;
  return factory;
}

enum class KIND { production, transfer, assessment };

// One module of a composition: where it sits, its class, type code, path suffixes (the output
// one when it differs) and whether it takes the cell area.
struct MODULE_SLOT {
  KIND kind;
  int32_t index;
  const char* class_name;
  int32_t type_code;
  const char* suffix;
  const char* output_suffix = nullptr;
  bool cell_area = false;
};

// The modules of a type, in the order of their settings (step E).
std::vector<MODULE_SLOT> composition(int32_t type) {
  using K = KIND;
  constexpr const char* same = nullptr;
  switch (type) {
    case 1:
      return {{K::transfer, 1, "RESERVOIR_TRANSFER_MODEL", 1, "_reservoir"}};
    case 2:
    case 4:
    case 5: {
      const bool modif = type == 4;
      return {{K::production, 1, modif ? "VHMMODIF_PRODUCTION_MODEL" : "VHM_PRODUCTION_MODEL", 1,
               "_soil"},
              {K::transfer, 1, "RESERVOIR_TRANSFER_MODEL", type == 5 ? 10 : 2, "_bf"},
              {K::transfer, 2, "RESERVOIR_TRANSFER_MODEL", type == 5 ? 11 : 3, "_if"},
              {K::transfer, 3,
               type == 2   ? "RESERVOIR_TRANSFER_MODEL"
               : type == 4 ? "DISTRIBUTED_TRANSFER_MODEL"
                           : "UH_TRANSFER_MODEL",
               type == 5 ? 5 : 4, "_of"}};
    }
    case 3:
      return {{K::production, 1, "DISTRIBUTED_PRODUCTION_MODEL", 3, "_soil", same, true},
              {K::transfer, 1, "DISTRIBUTED_TRANSFER_MODEL", 3, "_of", same, true}};
    case 6:
      return {{K::production, 1, "GR4_PRODUCTION_MODEL", 6, "_GR4", "_soil"},
              {K::transfer, 1, "UH_TRANSFER_MODEL", 7, "_GR4", "_GR4_UH1"},
              {K::transfer, 2, "UH_TRANSFER_MODEL", 8, "_GR4", "_GR4_UH2"},
              {K::transfer, 3, "GR4_ROUTING_TRANSFER_MODEL", 9, "_GR4", "_GR4_out"}};
    case 7:
    case 8:
      return {
          {K::production, 1, "DISTRIBUTED_PRODUCTION_MODEL", type, "_soil", same, true},
          {K::transfer, 1, "DISTRIBUTED_TRANSFER_MODEL", type, "_of", same, true},
          {K::transfer, 2, type == 7 ? "RESERVOIR_TRANSFER_MODEL" : "DISTRIBUTED_TRANSFER_MODEL",
           type, "_if", same, true}};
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

// The console warning of a type without a global scheme, written when its order is above 0.
const char* missing_scheme_warning(int32_t type) {
  switch (type) {
    case 1:
      return "WARNING: a global R-K is still not available for the linear reservoir model!";
    case 3:
      return "WARNING: a global R-K is still not available for UH !";
    case 4:
      return "WARNING: a global R-K is still not available for the VHMmodif1 model!";
    case 5:
      return "WARNING: a global R-K is still not available for the VHMmodif2 model!";
    case 6:
      return "WARNING: a global R-K is still not available for GR4H model!";
    case 7:
    case 8:
      return "WARNING: a global R-K is still not available for the 2 Layers model!";
    default:
      return nullptr;
  }
}

// One step of G and H: initialise a module (code < 0), or connect it to a source (the
// sub-basin when the source kind is 0) with a value code. Kinds: 1 production, 2 transfer,
// 3 assessment.
struct WIRING_STEP {
  int32_t kind;
  int32_t index;
  int32_t source_kind;
  int32_t source_index;
  int32_t code;
};
constexpr int32_t init_code = -1;

// G and H of a type, in the composition's order.
std::vector<WIRING_STEP> wiring(int32_t type) {
  constexpr int32_t P = 1, T = 2, A = 3, S = 0;
  const auto init = [](int32_t k, int32_t i) { return WIRING_STEP{k, i, 0, 0, init_code}; };
  switch (type) {
    case 1:
      return {init(T, 1), {T, 1, S, 0, 1}, {T, 1, S, 0, 17}};
    case 2:
    case 4:
    case 5: {
      std::vector<WIRING_STEP> w{init(P, 1), init(T, 1),      init(T, 2),
                                 init(T, 3), {P, 1, S, 0, 1}, {P, 1, S, 0, 3}};
      if (type == 4) w.push_back({P, 1, S, 0, 9});
      w.push_back({T, 1, P, 1, 6});
      w.push_back({T, 2, P, 1, 7});
      w.push_back(type == 4 ? WIRING_STEP{T, 3, S, 0, 10} : WIRING_STEP{T, 3, P, 1, 8});
      return w;
    }
    case 3:
      return {init(P, 1), {P, 1, S, 0, 2},  {P, 1, S, 0, 4},  {P, 1, S, 0, 17}, {P, 1, S, 0, 18},
              init(T, 1), {T, 1, P, 1, 15}, {T, 1, S, 0, 16}, {T, 1, S, 0, 17}};
    case 6:
      return {init(P, 1),       init(T, 1),      init(T, 2),       init(T, 3),
              {P, 1, S, 0, 1},  {P, 1, S, 0, 3}, {T, 1, P, 1, 13}, {T, 2, P, 1, 14},
              {T, 3, T, 1, 12}, {T, 3, T, 2, 11}};
    case 7:
      return {init(P, 1),       {P, 1, S, 0, 2},  {P, 1, S, 0, 4}, {P, 1, S, 0, 17},
              {P, 1, S, 0, 18}, init(T, 1),       init(T, 2),      {T, 1, P, 1, 15},
              {T, 1, S, 0, 16}, {T, 1, S, 0, 17}, {T, 2, P, 1, 7}, {T, 2, S, 0, 17}};
    case 8:
      // Both routings turn their nodes' flows into rates over the sub-basin's surface: without
      // it the first step stops (its flows would have no area to spread over).
      return {init(P, 1),       {P, 1, S, 0, 2},  {P, 1, S, 0, 4},  {P, 1, S, 0, 17},
              {P, 1, S, 0, 18}, init(T, 1),       init(T, 2),       {T, 1, P, 1, 15},
              {T, 1, S, 0, 16}, {T, 1, S, 0, 17}, {T, 2, P, 1, 19}, {T, 2, S, 0, 16},
              {T, 2, S, 0, 17}};
    case 9:
      return {init(P, 1),       init(P, 2),      init(T, 1),       init(A, 1),
              {P, 1, S, 0, 1},  {P, 1, S, 0, 3}, {P, 2, P, 1, 20}, {P, 2, P, 1, 21},
              {T, 1, P, 2, 22}, {A, 1, P, 2, 8}, {A, 1, P, 2, 7},  {A, 1, T, 1, 6}};
    case 10:
    case 12: {
      std::vector<WIRING_STEP> w{init(P, 1)};
      w.push_back(init(P, 2));
      if (type == 12) w.push_back(init(T, 1));
      w.push_back(init(A, 1));
      for (int32_t code : {1, 3}) w.push_back({P, 1, S, 0, code});
      for (int32_t code : {29, 30, 22}) w.push_back({P, 1, P, 2, code});
      for (int32_t code : {22, 30, 28}) w.push_back({P, 2, P, 1, code});
      if (type == 12) w.push_back({T, 1, P, 1, 26});
      for (int32_t code : {27, 31, 25, 26, 7, 32, 34, 35, 36}) w.push_back({A, 1, P, 1, code});
      for (int32_t code : {6, 33}) w.push_back({A, 1, P, 2, code});
      // The reservoir's outflow takes the place of the upper zone's surface runoff.
      if (type == 12) w.push_back({A, 1, T, 1, 26});
      return w;
    }
    case 11:
      return {init(P, 1),       init(P, 2),       init(T, 1),       init(T, 2),
              init(T, 3),       init(A, 1),       {P, 1, S, 0, 1},  {P, 1, S, 0, 3},
              {P, 1, P, 2, 37}, {P, 2, P, 1, 22}, {P, 2, P, 1, 27}, {T, 1, P, 1, 8},
              {T, 2, P, 1, 7},  {T, 3, P, 2, 20}, {A, 1, T, 1, 8},  {A, 1, T, 2, 7},
              {A, 1, T, 3, 6}};
    default:
      return {};
  }
}

std::unique_ptr<MESH_GEN_HYDROLOGY> make_lumped_module(std::string_view name) {
  if (name == "RESERVOIR_TRANSFER_MODEL") return std::make_unique<RESERVOIR_TRANSFER_MODEL>();
  if (name == "UH_TRANSFER_MODEL") return std::make_unique<UH_TRANSFER_MODEL>();
  if (name == "VHM_PRODUCTION_MODEL") return std::make_unique<VHM_PRODUCTION_MODEL>();
  if (name == "VHMMODIF_PRODUCTION_MODEL") return std::make_unique<VHMMODIF_PRODUCTION_MODEL>();
  if (name == "GR4_PRODUCTION_MODEL") return std::make_unique<GR4_PRODUCTION_MODEL>();
  if (name == "GR4_ROUTING_TRANSFER_MODEL") return std::make_unique<GR4_ROUTING_TRANSFER_MODEL>();
  if (name == "DISTRIBUTED_PRODUCTION_MODEL") {
    return std::make_unique<DISTRIBUTED_PRODUCTION_MODEL>();
  }
  if (name == "DISTRIBUTED_TRANSFER_MODEL") return std::make_unique<DISTRIBUTED_TRANSFER_MODEL>();
  return nullptr;
}

// The installed maker is asked first (it may stand in for any class); the lumped modules of
// this target need none. The storage types stop without a maker.
std::unique_ptr<MESH_GEN_HYDROLOGY> make_module(const char* class_name, int32_t type) {
  const std::string_view name = class_name;
  SUBBASIN_MODULE_FACTORY factory = factory_slot();
  if (factory != nullptr) {
    if (std::unique_ptr<MESH_GEN_HYDROLOGY> module = factory(name)) return module;
  }
  if (std::unique_ptr<MESH_GEN_HYDROLOGY> module = make_lumped_module(name)) return module;
  if (factory == nullptr) {
    stop("ERROR : the modules of the hydrological model type " + integer_to_text(type) +
         " are not available in this library!");
  }
  stop("ERROR : unknown module class " + std::string(name) + " !");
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

namespace {
std::array<SUBBASIN_STAGE_RUNNER, 13>& stage_runner_slots() {
  static std::array<SUBBASIN_STAGE_RUNNER, 13> runners{};
  return runners;
}
}  // namespace

void set_subbasin_stage_runner(int32_t type, SUBBASIN_STAGE_RUNNER runner) {
  if (type >= 9 && type <= 12) stage_runner_slots()[static_cast<size_t>(type)] = runner;
}
SUBBASIN_STAGE_RUNNER subbasin_stage_runner(int32_t type) {
  return type >= 9 && type <= 12 ? stage_runner_slots()[static_cast<size_t>(type)] : nullptr;
}

Array1<std::unique_ptr<MESH_GEN_HYDROLOGY>>& HYDRO_MODEL::holders_of_kind(int32_t kind) {
  return kind == 1 ? production_models : kind == 2 ? transfer_models : assessment_models;
}

MESH_GEN_HYDROLOGY& HYDRO_MODEL::module_at(int32_t kind, int32_t index) {
  return *holders_of_kind(kind)(index);
}

void HYDRO_MODEL::count_module_parameters() {
  // Step J: the modules' column counts (Nolt_tools has no calibration columns).
  if (library_variant() == LibraryVariant::nolt_tools) return;
  nb_parameters_by_module.deallocate();
  nb_parameters_by_module.allocate(std::max(0, nb_production_models) +
                                   std::max(0, nb_assessment_models) +
                                   std::max(0, nb_transfer_models));
  Array1<int32_t> identifiers;
  int32_t rows = 0;
  int32_t n = 0;
  list_parameters_subbasin(identifiers, rows, n, 0);
}

void HYDRO_MODEL::init_subbasin_hydro_model() {
  write_default_transfer_parameters_hydro_model();
  const int32_t type = model_code;
  const bool tools = library_variant() == LibraryVariant::nolt_tools;
  if (type < 1 || type > 12) {
    // Not a stop: the run goes on without modules, as callers expect. The line says why the
    // sub-basin then gives no discharge at all, which would otherwise pass unnoticed.
    write_list() << "WARNING : the hydrological model type " + integer_to_text(type) +
                        " is unknown: the sub-basin has no module!";
    if (!tools) count_module_parameters();
    return;
  }
  if (tools && type > 8) return;
  const std::vector<MODULE_SLOT> slots = composition(type);
  // A. The counts of the type.
  std::array<int32_t, 3> counts{0, 0, 0};
  for (const MODULE_SLOT& slot : slots) {
    int32_t& n = counts[static_cast<size_t>(slot.kind)];
    n = std::max(n, slot.index);
  }
  nb_production_models = counts[0];
  nb_transfer_models = counts[1];
  nb_assessment_models = counts[2];
  // B. The outflow references: one per transfer module up to type 8, the assessment's after.
  if (fit_length(output_references, type <= 8 ? nb_transfer_models : nb_assessment_models)) {
    for (double*& reference : output_references) reference = nullptr;
  }
  // C and D. Holder arrays of the kinds used, and new modules in the arrays just allocated.
  std::array<bool, 3> fresh{false, false, false};
  for (int32_t kind = 1; kind <= 3; ++kind) {
    if (counts[kind - 1] > 0) {
      fresh[kind - 1] = fit_length(holders_of_kind(kind), counts[kind - 1]);
    } else if (type == 10 && kind == 2) {
      transfer_models.deallocate();
    }
  }
  // Modules that another type's composition made are of other classes (a reservoir where a
  // distributed routing belongs, a VHM soil where a GR4 store does): kept, they would stop on
  // a type code that is not theirs, or run the old type's laws, or route nothing without a
  // word. A new type gets new modules even where an array kept its length.
  const bool other_type = composed_model_code != 0 && composed_model_code != type;
  for (const MODULE_SLOT& slot : slots) {
    const int32_t kind = static_cast<int32_t>(slot.kind) + 1;
    auto& holder = holders_of_kind(kind)(slot.index);
    if (fresh[kind - 1] || !holder || other_type) holder = make_module(slot.class_name, type);
  }
  composed_model_code = type;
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
    module.output_path = clean_text(output_path) +
                         (slot.output_suffix != nullptr ? slot.output_suffix : slot.suffix);
    if (slot.cell_area) module.cell_measure = cell_measure;
  }
  // F. The global scheme: types 9 to 12 drive their modules' stages; the others warn that
  // they have none (type 2 says nothing).
  if (type >= 9) {
    setup_global_runge_kutta();
  } else if (const char* warning = missing_scheme_warning(type);
             warning != nullptr && rk_stage_count > 0 && !tools) {
    write_list() << warning;
  }
  // G and H. Each module reads its own parameter file and takes its inputs, in the
  // composition's order.
  for (const WIRING_STEP& w : wiring(type)) {
    MESH_GEN_HYDROLOGY& module = module_at(w.kind, w.index);
    if (w.code == init_code) {
      module.initialise_model();
      continue;
    }
    MESH_GEN& source = w.source_kind == 0 ? static_cast<MESH_GEN&>(*this)
                                          : module_at(w.source_kind, w.source_index);
    module.connect(source, w.code);
  }
  // I. The outflows.
  constexpr int32_t T = 2, A = 3;
  if (type <= 8) {
    for (int32_t k = 1; k <= nb_transfer_models; ++k) {
      output_references(k) =
          module_at(T, k).get_value_pointer_by_kind(0, std::nullopt, std::nullopt, 0, 0, 0);
    }
  } else {
    output_references(1) =
        module_at(A, 1).get_value_pointer_by_kind(0, std::nullopt, std::nullopt, 0, 0, 0);
  }
  count_module_parameters();
}

HYDRO_MODEL::STEP_ORDER HYDRO_MODEL::modules_in_step_order() {
  STEP_ORDER list;
  const auto add = [&](int32_t kind, int32_t index) {
    auto& holders = holders_of_kind(kind);
    if (index <= holders.size() && holders(index)) {
      list.modules[list.count++] = holders(index).get();
    }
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
    const int32_t count = kind == 1   ? nb_production_models
                          : kind == 2 ? nb_transfer_models
                                      : nb_assessment_models;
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
  const STEP_ORDER modules = modules_in_step_order();
  for (MESH_GEN_HYDROLOGY* module : modules) {
    module->current_time = current_time;
    module->current_step = time_index;
  }
  current_rain = rain_or_evaporation_value(forcing_run(), lumped_rain, "lumped rain", time_index);
  current_evaporation =
      rain_or_evaporation_value(forcing_run(), lumped_evaporation, "lumped evaporation",
                                time_index);
  stage = 1;
  // A chain the set-up has not built (Nolt_tools has no types 9 to 12) steps nothing.
  const size_t expected = type == 1 ? 1 : type == 10 ? 3 : type == 11 ? 6 : 4;
  if (modules.size() != expected) return;
  if (type == 1) {
    // No global scheme for the lone reservoir: it makes one whole step with its own scheme,
    // beginning a new step at its stage 1, whatever the sub-basin's order.
    MESH_GEN_HYDROLOGY& reservoir = module_at(2, 1);
    reservoir.rk_stage = 1;
    reservoir.compute_one_time_step();
    return;
  }
  // Stage k then -k on the type's two half-passes. Every module of the step order takes the
  // stage k; the lists below are positions in that order (HBV: soil, upper zone, reservoir,
  // sum; SAC-SMA: upper zone, lower zone, assessment; NAM: surface storage, root zone,
  // overland flow, interflow hydrograph, base flow, sum), resolved once per step.
  static constexpr uint8_t hbv_step_k[] = {0, 1, 2};
  static constexpr uint8_t sac_sma_step_k[] = {0, 1};
  static constexpr uint8_t nam_step_k[] = {0, 1, 2, 4};
  static constexpr uint8_t hbv_step_minus[] = {0, 1, 3};
  static constexpr uint8_t sac_sma_step_minus[] = {0, 1, 2};
  static constexpr uint8_t nam_step_minus[] = {0, 1, 3, 5};
  std::span<const uint8_t> step_k, step_minus;
  switch (type) {
    case 9:
    case 12:
      step_k = hbv_step_k;
      step_minus = hbv_step_minus;
      break;
    case 10:
      step_k = sac_sma_step_k;
      step_minus = sac_sma_step_minus;
      break;
    default:  // 11
      step_k = nam_step_k;
      step_minus = nam_step_minus;
      break;
  }
  if (rk_stage_count < 1) return;
  MESH_GEN_HYDROLOGY* const* m = modules.begin();
  const size_t n = modules.size();
  if (const SUBBASIN_STAGE_RUNNER runner = subbasin_stage_runner(type)) {
    if (runner(*this, m, n)) return;
  }
  MESH_GEN_HYDROLOGY* pass_k[6];
  MESH_GEN_HYDROLOGY* pass_minus[6];
  for (size_t i = 0; i < step_k.size(); ++i) pass_k[i] = m[step_k[i]];
  for (size_t i = 0; i < step_minus.size(); ++i) pass_minus[i] = m[step_minus[i]];
  const size_t count_k = step_k.size();
  const size_t count_minus = step_minus.size();
  for (stage = 1; stage <= rk_stage_count; ++stage) {
    for (size_t i = 0; i < n; ++i) m[i]->rk_stage = stage;
    for (size_t i = 0; i < count_k; ++i) pass_k[i]->compute_one_time_step();
    // The production modules (the first two) make the flux pass at -k.
    m[0]->rk_stage = -stage;
    m[1]->rk_stage = -stage;
    for (size_t i = 0; i < count_minus; ++i) pass_minus[i]->compute_one_time_step();
  }
}

}  // namespace nolt
