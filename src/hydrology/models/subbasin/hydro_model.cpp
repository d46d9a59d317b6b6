#include "hydrology/models/subbasin/hydro_model.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

// The module groups of a type, in the order production, transfer 1, 2, 3 (transfer m as m).
std::array<bool, 4> module_group(int32_t type) {
  switch (type) {
    case 1:
      return {false, true, false, false};
    case 2:
    case 4:
    case 5:
    case 6:
      return {true, true, true, true};
    case 3:
      return {true, true, false, false};
    case 7:
    case 8:
      return {true, true, true, false};
    default:
      return {false, false, false, false};
  }
}

double output_at(const Array2<double>& outflows, int32_t i, int32_t c) {
  return i <= outflows.size(1) && c <= outflows.size(2) ? outflows(i, c) : 0.0;
}

}  // namespace

HYDRO_MODEL::HYDRO_MODEL() { default_parameters.init_parameter_groups(); }

HYDRO_MODEL::~HYDRO_MODEL() { finalize_hydro_model_object(*this); }

void finalize_hydro_model(HYDRO_MODEL& model) { model.destroy_hydro_model(); }

void finalize_hydro_model_object(HYDRO_MODEL& object) { finalize_hydro_model(object); }

MESH_GEN_HYDROLOGY* HYDRO_MODEL::production_module() const {
  return nb_production_models >= 1 && production_models.size() >= 1 ? production_models(1).get()
                                                                      : nullptr;
}

MESH_GEN_HYDROLOGY* HYDRO_MODEL::transfer_module(int32_t m) const {
  return m >= 1 && m <= nb_transfer_models && m <= transfer_models.size()
             ? transfer_models(m).get()
             : nullptr;
}

void HYDRO_MODEL::compute_time_step_hydro_model() {
  const int32_t type = model_code;
  // The reservoir alone and the storage chains step through the stage driver.
  if (type == 1 || (type >= 9 && type <= 12)) {
    iterate_one_step_subbasin();
    return;
  }
  const std::array<bool, 4> group = module_group(type);
  if (!group[1]) return;
  // Each module steps at the model's step and time.
  std::array<MESH_GEN_HYDROLOGY*, 4> chain{production_module(), transfer_module(1),
                                           transfer_module(2), transfer_module(3)};
  for (size_t m = 0; m < chain.size(); ++m) {
    if (!group[m] || chain[m] == nullptr) {
      chain[m] = nullptr;
      continue;
    }
    chain[m]->current_time = current_time;
    chain[m]->current_step = time_index;
  }
  const int32_t k = time_index;
  if (type == 3 || type == 7 || type == 8) {
    if (rain_updater != nullptr) rain_updater(*this);
    if (evaporation_updater != nullptr) evaporation_updater(*this);
  } else {
    current_rain = rain_or_evaporation_value(forcing_run(), lumped_rain, "lumped rain", k);
    current_evaporation =
        rain_or_evaporation_value(forcing_run(), lumped_evaporation, "lumped evaporation", k);
    if (type == 4) {
      // Rains both: a negative value, a missing one of their files (-99999) among them, is no
      // rain to take and stops, naming the series, the step and the value.
      current_effective_rain =
          rain_or_evaporation_value(forcing_run(), effective_rain, "effective rain", k);
      current_net_rain =
          rain_or_evaporation_value(forcing_run(), net_transmitted_rain, "net transmitted rain", k) *
          cell_measure * 1000.0 * 3600.0 / subbasin_area;
    }
  }
  // A reservoir begins a new step only at stage 1: every lumped chain sets it on its transfer
  // modules (the distributed chains of types 3 and 8 have no stages).
  if (type != 3 && type != 8) {
    for (size_t m = 1; m < chain.size(); ++m) {
      if (chain[m] != nullptr) chain[m]->rk_stage = 1;
    }
  }
  // Chain order: what a module gives in this step is what the next one reads in it.
  for (MESH_GEN_HYDROLOGY* module : chain) {
    if (module != nullptr) module->compute_one_time_step();
  }
}

void HYDRO_MODEL::set_initial_conditions_hydro_model(std::optional<int32_t>) {
  const std::array<bool, 4> group = module_group(model_code);
  const std::array<MESH_GEN_HYDROLOGY*, 4> chain{production_module(), transfer_module(1),
                                                 transfer_module(2), transfer_module(3)};
  for (size_t m = 0; m < chain.size(); ++m) {
    if (group[m] && chain[m] != nullptr) chain[m]->prepare_simulation_start();
  }
}

void HYDRO_MODEL::clear_results_hydro_model(std::optional<int32_t> first_step) {
  const std::array<bool, 4> group = module_group(model_code);
  const std::array<MESH_GEN_HYDROLOGY*, 4> chain{production_module(), transfer_module(1),
                                                 transfer_module(2), transfer_module(3)};
  for (size_t m = 0; m < chain.size(); ++m) {
    if (group[m] && chain[m] != nullptr) chain[m]->clear_results(first_step);
  }
}

void HYDRO_MODEL::close_results_hydro_model() {
  for (int32_t m = 1; m <= std::min<int64_t>(nb_production_models, production_models.size());
       ++m) {
    if (production_models(m)) production_models(m)->close_results();
  }
  for (int32_t m = 1; m <= std::min<int64_t>(nb_transfer_models, transfer_models.size()); ++m) {
    if (transfer_models(m)) transfer_models(m)->close_results();
  }
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> HYDRO_MODEL::get_exchange_coordinates(
    int32_t, EXCHANGE_FILTER_COORDINATES* filter) {
  return get_exchange_coordinates_hydro_model(filter);
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> HYDRO_MODEL::get_exchange_coordinates_hydro_model(
    EXCHANGE_FILTER_COORDINATES* filter) {
  auto points = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  const HEADER_NOLT_ARRAY h = get_mesh_header_hydro_model();
  // Once the sub-basin's cells are marked, only those are offered: the extent window also
  // holds cells of its neighbours, whose rain is not the sub-basin's.
  Array2<uint8_t> mask;
  const bool masked = nap_storage.size(1) == h.nbx && nap_storage.size(2) == h.nby &&
                      nap_storage.size(3) >= 1 && h.nbx > 0 && h.nby > 0;
  if (masked) {
    mask = Array2<uint8_t>(h.nbx, h.nby);
    for (int32_t j = 1; j <= h.nby; ++j) {
      for (int32_t i = 1; i <= h.nbx; ++i) mask(i, j) = nap_storage(i, j, 1) != 0 ? 1 : 0;
    }
  }
  // With a polygon, the centres of the sub-basin grid's cells inside it: the cells whose rain
  // and evaporation an input zone gives.
  if (filter != nullptr && filter->vector != nullptr) {
    DYNAMIC_LIST_OF_VERTEX centres;
    centres.init_vertex_list();
    filter->vector->get_cell_centres_inside_vector(h, centres, masked ? &mask : nullptr);
    if (centres.count > 0) {
      points->resize_exchange_list_of_vertex(centres.count);
      for (int32_t p = 1; p <= centres.count; ++p) points->vertices(p) = centres.vertex(p);
    }
    release_listed_vertices(centres);
    return points;
  }
  // With a gridded selection, the centres of the cells whose place the array selects (a cell
  // above 0); a segment table designates reaches of a river network and no cell of a
  // sub-basin.
  if (filter != nullptr && filter->selection_array != nullptr) {
    const NOLT_INTEGER_2D& a = *filter->selection_array;
    const HEADER_NOLT_ARRAY ah = a.get_header();
    std::vector<std::array<double, 2>> selected;
    for (int32_t j = 1; j <= h.nby; ++j) {
      for (int32_t i = 1; i <= h.nbx; ++i) {
        if (masked && mask(i, j) == 0) continue;
        double x = index_to_coordinate(i, h.origx, h.dx);
        double y = index_to_coordinate(j, h.origy, h.dy);
        const double cx = x;
        const double cy = y;
        int32_t ai = 0;
        int32_t aj = 0;
        ah.get_indices_from_coordinates(x, y, ai, aj);
        if (ai < 1 || aj < 1 || ai > a.values.size(1) || aj > a.values.size(2)) continue;
        if (a.values(ai, aj) > 0) selected.push_back({cx, cy});
      }
    }
    if (!selected.empty()) {
      points->resize_exchange_list_of_vertex(static_cast<int32_t>(selected.size()));
      for (size_t p = 0; p < selected.size(); ++p) {
        points->vertices(static_cast<int32_t>(p) + 1).set_vertex(selected[p][0], selected[p][1],
                                                                 0.0);
      }
    }
    return points;
  }
  if (filter != nullptr && filter->network_positions != nullptr) return points;
  const int32_t n = std::max(h.nbx, 0) * std::max(h.nby, 0);
  if (n == 0) return points;
  points->resize_exchange_list_of_vertex(n);
  int32_t p = 0;
  for (int32_t j = 1; j <= h.nby; ++j) {
    for (int32_t i = 1; i <= h.nbx; ++i) {
      points->vertices(++p).set_vertex(h.origx + (i - 0.5) * h.dx, h.origy + (j - 0.5) * h.dy,
                                       0.0);
    }
  }
  return points;
}

void HYDRO_MODEL::make_exchange_lists(int32_t exchange_type, int32_t location_code,
                                      EXCHANGE_LIST_OF_VERTEX& points,
                                      std::array<int32_t, 2>& result) {
  make_exchange_lists_hydro_model(exchange_type, location_code, points, result);
}

void HYDRO_MODEL::make_exchange_lists_hydro_model(int32_t exchange_type, int32_t second,
                                                  EXCHANGE_LIST_OF_VERTEX& points,
                                                  std::array<int32_t, 2>& result) {
  if (!exchange_lists) {
    exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
    exchange_lists->init_list_of_exchange_lists();
  }
  EXCHANGE_LIST& list = exchange_lists->add_exchange_list(&points, exchange_type);
  list.location_code = second;
  const LibraryVariant variant = library_variant();
  if (variant == LibraryVariant::nolt_hydrology || variant == LibraryVariant::nolt_dll) {
    // These libraries exchange the sub-basin's calibration columns.
    Array1<int32_t> identifiers;
    int32_t rows = 0;
    int32_t n = 0;
    list_parameters_subbasin(identifiers, rows, n, 0);
    list.value_count = n;
  } else if (const int32_t n = exchanged_value_count(); n > 0) {
    list.value_count = n;
  }
  // One model object per exchange point; the first one is the sub-basin itself.
  list.indices = Array1<int32_t>(std::max(points.vertex_count, 1));
  list.indices(1) = 1;
  result = {exchange_lists->count, list.value_count};
}

int32_t HYDRO_MODEL::exchanged_value_count() {
  switch (model_code) {
    case 2:
      return 12;
    case 4:
      return 9;  // the modules skip the columns beyond the row's width
    case 6:
      return 4;
    case 5: {
      double method = 0.0;
      get_exchange_values_hydro_model(&method, 1, 1, 0);
      if (method == 12.0) return 16;
      if (method == 14.0) return 13;
      return 11;
    }
    default:
      return 0;
  }
}

void HYDRO_MODEL::get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind,
                                          int32_t pass_through) {
  get_exchange_values_hydro_model(row, nrow, kind, pass_through);
}

void HYDRO_MODEL::put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind,
                                           int32_t pass_through) {
  put_exchange_values_hydro_model(row, nrow, kind, pass_through);
}

void HYDRO_MODEL::get_exchange_values_hydro_model(double* row, int32_t nrow, int32_t kind,
                                                  int32_t pass_through) {
  const auto get = [&](MESH_GEN_HYDROLOGY* module) {
    if (module != nullptr) module->get_values_for_exchange(row, nrow, kind, pass_through);
  };
  switch (model_code) {
    case 1:
      get(transfer_module(1));
      return;
    case 2:
    case 4:
    case 6:
      get(production_module());
      for (int32_t m = 1; m <= 3; ++m) get(transfer_module(m));
      return;
    case 5:
      if (kind == 1 || kind == 6) {
        get(transfer_module(3));
        return;
      }
      get(production_module());
      for (int32_t m = 1; m <= (kind == 11 ? 2 : 3); ++m) get(transfer_module(m));
      return;
    case 7:
      get(production_module());
      get(transfer_module(1));
      get(transfer_module(2));
      return;
    default:
      return;
  }
}

void HYDRO_MODEL::put_exchange_values_hydro_model(const double* row, int32_t nrow, int32_t kind,
                                                  int32_t pass_through) {
  const auto put = [&](MESH_GEN_HYDROLOGY* module) {
    if (module != nullptr) module->put_values_from_exchange(row, nrow, kind, pass_through);
  };
  switch (model_code) {
    case 1:
      put(transfer_module(1));
      return;
    case 2:
    case 4:
    case 6:
      put(production_module());
      for (int32_t m = 1; m <= 3; ++m) put(transfer_module(m));
      return;
    case 5:
      if (kind == 6) {
        put(transfer_module(3));
        return;
      }
      put(production_module());
      for (int32_t m = 1; m <= (kind == 11 ? 2 : 3); ++m) put(transfer_module(m));
      return;
    case 7: {
      put(production_module());
      put(transfer_module(1));
      put(transfer_module(2));
      // A flag of 0 asks for the sub-basin arrays again: both distributed modules take them.
      const double* flag = exchange_column(row, nrow, kind, kind);
      if (flag == nullptr || *flag != 0.0) return;
      read_sub_basin_time_and_coeff(0);
      if (MESH_GEN_HYDROLOGY* production = production_module()) production->connect(*this, 18);
      if (MESH_GEN_HYDROLOGY* transfer = transfer_module(1)) transfer->connect(*this, 16);
      return;
    }
    default:
      return;
  }
}

void HYDRO_MODEL::list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                                  int32_t& parameter_count) {
  list_parameters_subbasin(identifiers, set_count, parameter_count, 0);
}

double* HYDRO_MODEL::get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>,
                                               std::optional<int32_t>, double x, double y, double) {
  return get_value_pointer_hydro_model(kind, x, y);
}

double* HYDRO_MODEL::get_value_pointer_hydro_model(int32_t kind, double x, double y) {
  const auto output = [&](int32_t c) -> double* {
    return c <= output_references.size() ? output_references(c) : nullptr;
  };
  switch (kind) {
    case 1:
      return &current_rain;
    case 3:
      return &current_evaporation;
    case 2:
    case 4: {
      const HEADER_NOLT_ARRAY header = get_mesh_header_hydro_model();
      int32_t i = 0;
      int32_t j = 0;
      header.get_indices_from_coordinates(x, y, i, j);
      Array2<double>& grid = kind == 2 ? rain_grid : evaporation_grid;
      // A point off the grid gets no cell.
      if (i < 1 || j < 1 || i > grid.size(1) || j > grid.size(2)) return nullptr;
      return &grid(i, j);
    }
    case 5:
    case 6:
    case 11:
    case 24:
      return output(1);
    case 7:
    case 12:
      return output(2);
    case 8:
      return output(3);
    case 9:
      return &current_effective_rain;
    case 10:
      return &current_net_rain;
    case 17:
      return &subbasin_area;
    default:
      return nullptr;
  }
}

INFILTRATION_ZONE* HYDRO_MODEL::get_infiltration_zone(int32_t) { return nullptr; }

HEADER_NOLT_ARRAY HYDRO_MODEL::get_mesh_header() { return get_mesh_header_hydro_model(); }

HEADER_NOLT_ARRAY HYDRO_MODEL::get_mesh_header_hydro_model() {
  const LibraryVariant variant = library_variant();
  HEADER_NOLT_ARRAY header;
  if ((variant == LibraryVariant::nolt_hydrology || variant == LibraryVariant::nolt_dll) &&
      subbasin_extent) {
    header = subbasin_extent->get_header();
  } else {
    NOLT_REAL_2D extent;
    extent.file_name = std::string(trim_trailing_blanks(simulation_path)) + ".subbasin_extent";
    extent.read_header();
    header = extent.get_header();
  }
  header.nbz = 0;
  header.dz = 0.0;
  header.origz = 0.0;
  header.translz = 0.0;
  return header;
}

Array2<double> HYDRO_MODEL::get_model_outputs() { return get_model_outputs_hydro_model(); }

Array2<double> HYDRO_MODEL::get_model_outputs_hydro_model() {
  const int32_t n = std::max(nb_time_steps, 0);
  Array2<double> result(n, 2);  // zeros where a type has no output
  for (int32_t i = 1; i <= n; ++i) {
    result(i, 1) = static_cast<double>(simulation_start) + (i - 1) * time_step;
    combine_model_output(model_code, output_at(outflows, i, 1), output_at(outflows, i, 2),
                         output_at(outflows, i, 3), result(i, 2));
  }
  return result;
}

void combine_model_output(int32_t type, double c1, double c2, double c3, double& output) {
  switch (type) {
    case 2:
    case 4:
    case 5:
      output = c1 + c2 + c3;
      return;
    case 6:
      output = c3;
      return;
    case 7:
      output = c1 + c2;
      return;
    case 9:
    case 10:
    case 11:
    case 12:
      // The further production models of the hydrology libraries.
      if (!hydrology_libraries()) return;
      output = c1;
      return;
    default:
      return;
  }
}

void HYDRO_MODEL::destroy_hydro_model() {
  write_list() << "Destructing the hydro_model object ...";
  for (Array1<double>* series : {&lumped_rain, &lumped_evaporation, &cumulative_rain,
                                 &net_transmitted_rain, &effective_rain}) {
    series->deallocate();
  }
  travel_time_steps.deallocate();
  runoff_coefficients.deallocate();
  isochrone_classes.reset();
  // The zone sets link into the fields: they go first.
  rain_zone_sets.deallocate();
  evaporation_zone_sets.deallocate();
  step_record_codes.deallocate();
  rain_grid.deallocate();
  evaporation_grid.deallocate();
  subbasin_extent.reset();
  travel_time_classes = nullptr;
  travel_time_map.reset();
  // Each module's own release prints its line as it is freed.
  for (auto* holders : {&production_models, &transfer_models, &assessment_models}) {
    for (auto& module : *holders) module.reset();
    holders->deallocate();
  }
  output_references.deallocate();
  outflows.deallocate();
  log.close_log_file();
}

void HYDRO_MODEL::setup_global_runge_kutta() {
  if (rk_stage_count == 0) {
    rk_stage_count = 1;
    return;
  }
  // A negative order would hand every module to a global scheme of no stage: the sub-basin
  // would step none of them and give no outflow for the whole run.
  if (rk_stage_count < 0) {
    const std::string file = parent_model != nullptr
                                 ? join_path(parent_model->directory, "Main_model.param")
                                 : std::string("the distributed model's parameter file");
    stop("ERROR : \"RK order\" of the group \"Calculation method\" of " + file + " is " +
         std::to_string(rk_stage_count) + ": the sub-basin " +
         std::string(trim_trailing_blanks(simulation_path)) +
         " takes 0 (each module its own scheme) or 1 to 4 stages");
  }
  const auto hand_over = [this](Array1<std::unique_ptr<MESH_GEN_HYDROLOGY>>& holders, int32_t count,
                                std::string_view kind) {
    for (int32_t i = 1; i <= count; ++i) {
      MESH_GEN_HYDROLOGY* module = i <= holders.ubound() ? holders(i).get() : nullptr;
      if (module == nullptr) {
        // Nothing to hand the scheme to: the holder is reported and left as it is.
        write_list() << "ERROR : RK cannot be initialised before all the " << kind
                     << " modules are initialised !";
        continue;
      }
      module->rk_stage_count = 0;
      module->rk_coefficients.deallocate();
      if (rk_coefficients.is_allocated()) module->rk_coefficients = rk_coefficients;
    }
  };
  hand_over(production_models, nb_production_models, "production");
  hand_over(transfer_models, nb_transfer_models, "transfer");
  hand_over(assessment_models, nb_assessment_models, "assessment");
}

}  // namespace nolt
