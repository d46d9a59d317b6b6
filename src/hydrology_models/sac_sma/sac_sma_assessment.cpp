#include "hydrology_models/sac_sma/sac_sma_assessment.hpp"

#include "core/console/console.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology_models/stages/storage_module.hpp"

namespace nolt {

SAC_SMA_ASSESSMENT_MODEL::SAC_SMA_ASSESSMENT_MODEL() { module_name = "SAC SMA assessment model"; }

void SAC_SMA_ASSESSMENT_MODEL::init_sac_sma_assessment_module() {
  impose_model_parameters_sac_sma_assessment();
  read_parameters_sac_sma_assessment();
}

void SAC_SMA_ASSESSMENT_MODEL::impose_model_parameters_sac_sma_assessment() {
  write_log_entry("Impose Model Parameters for SAC SMA assessment model");
}

void SAC_SMA_ASSESSMENT_MODEL::compute_time_step_sac_sma_assessment() {
  shift_totals_sac_sma_assessment();
  compute_totals_sac_sma_assessment();
  store_at_step(outflow_series, current_step, outflow);
  store_at_step(total_evaporation_series, current_step, total_evaporation);
}

void SAC_SMA_ASSESSMENT_MODEL::set_initial_conditions_sac_sma_assessment() {
  outflow = outflow_start = outflow_stage = 0.0;
  total_evaporation = total_evaporation_start = total_evaporation_stage = 0.0;
}

void SAC_SMA_ASSESSMENT_MODEL::get_parameters_column_sac_sma_assessment(double* first,
                                                                        int32_t stride,
                                                                        int32_t width) {
  MESH_GEN_HYDROLOGY::get_parameter_column(first, stride, width, {Riva, Side});
}

void SAC_SMA_ASSESSMENT_MODEL::set_parameters_from_column_sac_sma_assessment(const double* first,
                                                                             int32_t stride,
                                                                             int32_t width) {
  MESH_GEN_HYDROLOGY::put_parameter_column(first, stride, width, {&Riva, &Side});
}

void SAC_SMA_ASSESSMENT_MODEL::list_parameters_sac_sma_assessment(Array1<int32_t>& identifiers,
                                                                  int32_t& set_count,
                                                                  int32_t& parameter_count) {
  MESH_GEN_HYDROLOGY::list_identifiers({77, 76}, 2, identifiers, set_count, parameter_count);
}

void SAC_SMA_ASSESSMENT_MODEL::close_results_sac_sma_assessment() {
  write_series_file_pair(output_path, "", simulation_start, time_step, outflow_series);
  const std::pair<const char*, const Array1<double>*> named[] = {
      {"_Etot", &total_evaporation_series},
      {"_Qof", &Qof_series},
      {"_Qif", &Qif_series},
      {"_Qbf", &Qbf_series},
      {"_Qsubbf", &Qsubbf_series},
      {"_Qsurf", &Qsurf_series},
      {"_Qbase", &Qbase_series}};
  for (const auto& [suffix, series] : named) {
    write_series_file_pair(output_path, suffix, simulation_start, time_step, *series);
  }
}

void SAC_SMA_ASSESSMENT_MODEL::connect_sac_sma_assessment(MESH_GEN& partner, int32_t code) {
  const double** link = nullptr;
  switch (code) {
    case 6:
      link = &baseflow_link;
      break;
    case 7:
      link = &interflow_link;
      break;
    case 25:
      link = &adimp_runoff_link;
      break;
    case 26:
      link = &surface_runoff_link;
      break;
    case 27:
      link = &potential_evaporation_link;
      break;
    case 31:
      link = &rain_link;
      break;
    case 32:
      link = &uz_evaporation_link;
      break;
    case 33:
      link = &lz_evaporation_link;
      break;
    case 34:
      link = &adimp_evaporation_link;
      break;
    case 35:
      link = &adimp_fraction_link;
      break;
    case 36:
      link = &impervious_fraction_link;
      break;
    default:
      return;
  }
  // The totals take the water each flux carried over the step, not the rate its last stage
  // ends with.
  // A partner without an output of the code leaves the earlier link in place.
  double* reference = nullptr;
  take_step_outflow_reference(partner, code, reference);
  if (reference != nullptr) *link = reference;
}

void SAC_SMA_ASSESSMENT_MODEL::clear_results_sac_sma_assessment(std::optional<int32_t> first_step) {
  clear_from_step(outflow_series, first_step);
  clear_from_step(total_evaporation_series, first_step);
}

void SAC_SMA_ASSESSMENT_MODEL::list_activated_variables_sac_sma_assessment(Array1<int32_t>& list) {
  const auto exists = [](const Array1<double>& s) { return s.is_allocated(); };
  STORAGE_MODULE::list_saved_variables({{1007, exists(total_evaporation_series)},
                                        {1001, exists(Qof_series)},
                                        {1002, exists(Qif_series)},
                                        {1003, exists(Qbf_series)},
                                        {1004, exists(Qsubbf_series)},
                                        {1005, exists(Qsurf_series)},
                                        {1006, exists(Qbase_series)}},
                                       list);
}

void SAC_SMA_ASSESSMENT_MODEL::copy_activated_variables_sac_sma_assessment(Array2<double>& matrix) {
  const auto exists = [](const Array1<double>& s) { return s.is_allocated(); };
  STORAGE_MODULE::copy_saved_variables(
      {{&total_evaporation_series, exists(total_evaporation_series)},
       {&Qof_series, exists(Qof_series)},
       {&Qif_series, exists(Qif_series)},
       {&Qbf_series, exists(Qbf_series)},
       {&Qsubbf_series, exists(Qsubbf_series)},
       {&Qsurf_series, exists(Qsurf_series)},
       {&Qbase_series, exists(Qbase_series)}},
      matrix);
}

void SAC_SMA_ASSESSMENT_MODEL::shift_outputs_sac_sma_assessment() {
  outflow_start = outflow_stage = outflow;
  outflow = 0.0;
  total_evaporation_start = total_evaporation_stage = total_evaporation;
  total_evaporation = 0.0;
}

void SAC_SMA_ASSESSMENT_MODEL::compute_totals_sac_sma_assessment() {
  const double s_ad = input_value(adimp_fraction_link);
  const double s_imp = input_value(impervious_fraction_link);
  const double pervious = 1.0 - s_ad - s_imp;
  const double e_zones = input_value(uz_evaporation_link) + input_value(lz_evaporation_link);
  Qof = input_value(surface_runoff_link) * pervious + input_value(adimp_runoff_link) * s_ad +
        input_value(rain_link) * s_imp;
  Qif = input_value(interflow_link) * pervious;
  const double e4 = (input_value(potential_evaporation_link) - e_zones) * Riva;
  const double total_baseflow = input_value(baseflow_link) * pervious;
  Qbf = total_baseflow / (1.0 + Side);
  Qsubbf = total_baseflow - Qbf;
  // The riparian evaporation takes E4 from the channel flows once, half from each share. Taken
  // from each share in full, the flows lost 2 E4 while the evaporation counted E4, and less
  // than E4 when they could not give it (a negative evaporation below E4): E4 of water
  // vanished at every step.
  double surface = Qof + Qif - 0.5 * e4;
  double base = Qbf - 0.5 * e4;
  double riparian = e4;
  if (surface + base < 0.0) {
    // The flows hold less than E4: it takes them all.
    riparian = Qof + Qif + Qbf;
    surface = 0.0;
    base = 0.0;
  } else {
    // A negative share is taken from the other one.
    if (surface < 0.0) {
      base += surface;
      surface = 0.0;
    }
    if (base < 0.0) {
      surface += base;
      base = 0.0;
    }
  }
  Qsurf = surface;
  Qbase = base;
  outflow = surface + base;
  total_evaporation = e_zones * pervious + input_value(adimp_evaporation_link) * s_ad + riparian;
  store_at_step(Qof_series, current_step, Qof);
  store_at_step(Qif_series, current_step, Qif);
  store_at_step(Qbf_series, current_step, Qbf);
  store_at_step(Qsubbf_series, current_step, Qsubbf);
  store_at_step(Qsurf_series, current_step, Qsurf);
  store_at_step(Qbase_series, current_step, Qbase);
}

void SAC_SMA_ASSESSMENT_MODEL::destroy_sac_sma_assessment() {
  write_list() << "Destructing the SAC_SMA_assessment_model object ...";
  for (Array1<double>* series :
       {&outflow_series, &total_evaporation_series, &Qof_series, &Qif_series, &Qbf_series,
        &Qsubbf_series, &Qsurf_series, &Qbase_series}) {
    series->deallocate();
  }
  for (const double** link :
       {&adimp_fraction_link, &impervious_fraction_link, &rain_link, &adimp_runoff_link,
        &surface_runoff_link, &interflow_link, &baseflow_link, &uz_evaporation_link,
        &lz_evaporation_link, &adimp_evaporation_link, &potential_evaporation_link}) {
    *link = nullptr;
  }
}

}  // namespace nolt
