// The per-step rain and evaporation updaters of a sub-basin model: the choice of source is made
// once, by installing one of them in each of the model's two updater references; at a step the
// updater refreshes its field from the zone set of the step.

#include <cstdint>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {
namespace {

// The zones' rates at the step's start into the field (cells no zone covers keep their value).
// A rate below 0 is a record without data (a gauge's missing hour, a grid cell's or a file's
// no-data value): that zone gives its cells no water at the step. `keep_missing` leaves the
// marks in the field for the blending, which tells a missing next record by its sign.
void refresh_from(INFILTRATION_ZONES& set, bool keep_missing = false) {
  set.update_infiltration_discharges();
  for (int32_t z = 1; z <= set.nb_zones && !keep_missing; ++z) {
    INFILTRATION_ZONE& zone = set.zone(z);
    if (!zone.negative_values_absent) continue;
    for (double* rate : {zone.discharge_start, zone.discharge_end}) {
      if (rate != nullptr && *rate < 0.0) *rate = 0.0;
    }
  }
  set.distribute_infiltration_to_cells();
}

INFILTRATION_ZONES* zone_set(Array1<std::unique_ptr<INFILTRATION_ZONES>>& sets, int32_t p) {
  if (p < 1 || p > sets.size()) return nullptr;
  return sets(p).get();
}

// A step without data (or without a zone set for its record): a zero field and a warning.
void clear_rain_and_warn(HYDRO_MODEL& model) {
  model.rain_grid.fill(0.0);
  write_list() << "WARNING : No data available at this timestamp : " << model.current_time
               << " at timestep " << model.time_index;
}

void set_window_offsets(INFILTRATION_ZONES& set, double offset) {
  for (int32_t z = 1; z <= set.nb_zones; ++z) set.zone(z).window_offset = offset;
}

int32_t step_code(const HYDRO_MODEL& model, int32_t k) {
  const Array1<int32_t>& codes = model.step_record_codes;
  return k >= 1 && k <= codes.size() ? codes(k) : 0;
}

}  // namespace

void HYDRO_MODEL::no_rain_input_hydro_model(HYDRO_MODEL&) {}

void HYDRO_MODEL::no_evaporation_input_by_timestamp_hydro_model(HYDRO_MODEL&) {}

void HYDRO_MODEL::no_evaporation_input_hydro_model(HYDRO_MODEL&) {}

void HYDRO_MODEL::skip_evaporation_input_update(HYDRO_MODEL&) {}

void HYDRO_MODEL::update_rain_input_hydro_model(HYDRO_MODEL& model) {
  if (INFILTRATION_ZONES* set = zone_set(model.rain_zone_sets, 1)) refresh_from(*set);
}

void HYDRO_MODEL::update_evaporation_input_hydro_model(HYDRO_MODEL& model) {
  if (INFILTRATION_ZONES* set = zone_set(model.evaporation_zone_sets, 1)) refresh_from(*set);
}

void HYDRO_MODEL::update_rain_input_by_timestamp_hydro_model(HYDRO_MODEL& model) {
  const int32_t n = step_code(model, model.time_index);
  // The test for no data comes first: a 0 at the first step is a step without data.
  if (n == 0) {
    clear_rain_and_warn(model);
    return;
  }
  if (n != model.loaded_record_code) {
    model.loaded_record_code = n;
    model.loaded_zone_set = model.record_codes.find_in_list_of_integer(n);
  }
  // A number the scenario reader did not collect has no zone set.
  INFILTRATION_ZONES* set = zone_set(model.rain_zone_sets, model.loaded_zone_set);
  if (set == nullptr) {
    clear_rain_and_warn(model);
    return;
  }
  refresh_from(*set);
}

void HYDRO_MODEL::update_inputs_at_timestamp(HYDRO_MODEL& model) {
  const double f = model.rain_relative_position;
  const int32_t k = model.time_index;
  const int32_t r = step_code(model, k);
  if (r == 0) {
    clear_rain_and_warn(model);
    return;
  }
  if (r == model.loaded_record_code) {
    INFILTRATION_ZONES* set = zone_set(model.rain_zone_sets, model.loaded_zone_set);
    if (set == nullptr) {
      clear_rain_and_warn(model);
      return;
    }
    refresh_from(*set);
    return;
  }
  model.loaded_record_code = r;
  const int32_t p1 = model.record_codes.find_in_list_of_integer(r);
  model.loaded_zone_set = p1;
  INFILTRATION_ZONES* first = zone_set(model.rain_zone_sets, p1);
  if (first == nullptr) {
    clear_rain_and_warn(model);
    return;
  }
  if (f <= 0.0 || f >= 1.0) {
    refresh_from(*first);
    return;
  }
  // Blending: the step's record weighted f, the next step's record 1 - f.
  const int32_t r2 = step_code(model, k + 1);
  const int32_t p2 = r2 == 0 ? 0 : model.record_codes.find_in_list_of_integer(r2);
  INFILTRATION_ZONES* second = zone_set(model.rain_zone_sets, p2);
  set_window_offsets(*first, 0.0);
  refresh_from(*first);
  // No record to blend with (the run's last step, or a next step without data): the step has
  // its own record, whose rain it keeps whole rather than losing it to a field of 0.
  if (second == nullptr) return;
  const Array2<double> r1 = model.rain_grid;
  model.loaded_zone_set = p2;
  set_window_offsets(*second, 0.0);
  refresh_from(*second, true);
  Array2<double>& grid = model.rain_grid;
  for (int64_t c = 0; c < grid.size(); ++c) {
    // The next step's set is taken at this step's time: a gauge that has no value yet gives
    // its cells the marker of its missing record, no rain to blend. Those cells keep the rain
    // of this step's own gauges.
    const double next = grid.data()[c];
    grid.data()[c] = next >= 0.0 ? f * r1.data()[c] + (1.0 - f) * next : r1.data()[c];
  }
  set_window_offsets(*second, f);
}

void HYDRO_MODEL::install_input_updaters_hydro_model(int32_t source_type, int32_t rain_data,
                                                     int32_t evaporation_data) {
  input_mode = source_type;
  // The older initialisation of Nolt_tools knows two pairs: the gauge scenarios for source 4,
  // the two series updaters for every other source. It keeps no evaporation kind; the source
  // type stands as the rain kind, by which its input access picks the gauge scenarios.
  if (library_variant() == LibraryVariant::nolt_tools) {
    if (source_type == 4) {
      rain_updater = &update_rain_input_by_timestamp_hydro_model;
      evaporation_updater = &no_evaporation_input_by_timestamp_hydro_model;
    } else {
      rain_updater = &update_rain_input_hydro_model;
      evaporation_updater = &update_evaporation_input_hydro_model;
    }
    rain_source = source_type;
    return;
  }
  if (source_type == 4) {
    rain_updater = &update_inputs_at_timestamp;
    evaporation_updater = &no_evaporation_input_hydro_model;
    rain_source = 4;
    evaporation_source = -1;
    return;
  }
  if (source_type != 0) {
    rain_updater = &update_rain_input_hydro_model;
    evaporation_updater = &update_evaporation_input_hydro_model;
    rain_source = 6;
    evaporation_source = 6;
    return;
  }
  // Custom inputs: rain and evaporation each by their own code; a code outside the choices
  // leaves that input as the model's default state has it.
  switch (rain_data) {
    case 2:
    case 6:
      rain_updater = &update_rain_input_hydro_model;
      rain_source = 6;
      break;
    case 4:
      rain_updater = &update_inputs_at_timestamp;
      rain_source = 4;
      break;
    case -1:
      rain_updater = &no_rain_input_hydro_model;
      rain_source = -1;
      break;
    default:
      break;
  }
  switch (evaporation_data) {
    case 2:
    case 6:
      evaporation_updater = &update_evaporation_input_hydro_model;
      evaporation_source = 6;
      break;
    case 4:
      // The per-timestamp rain updater loads the evaporation of the step as well.
      evaporation_updater = &skip_evaporation_input_update;
      evaporation_source = 4;
      break;
    case -1:
      evaporation_updater = &no_evaporation_input_hydro_model;
      evaporation_source = -1;
      break;
    default:
      break;
  }
}

}  // namespace nolt
