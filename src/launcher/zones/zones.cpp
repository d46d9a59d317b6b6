#include "launcher/zones/zones.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/zones/text_records.hpp"
#include "launcher/zones/zone_geometry.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {

std::optional<int8_t> zone_code_byte(int64_t code) {
  if (code < INT8_MIN || code > INT8_MAX) return std::nullopt;
  return static_cast<int8_t>(code);
}

int8_t zone_code_parameter(int32_t code, std::string_view key, std::string_view group) {
  const std::optional<int8_t> byte = zone_code_byte(code);
  if (!byte) {
    stop("The group \"" + std::string(group) + "\" of the launcher's parameters gives " +
         std::string(key) + " = " + integer_to_text(code) +
         ": a zone code is a one-byte integer, from -128 to 127");
  }
  return *byte;
}

namespace {

// The data kinds that NoltDll still writes by the column table; it writes every other kind in
// the sub-basin columns of the zone.
bool is_reduced_table_kind(int32_t type_of_data) {
  switch (type_of_data) {
    case 7:
    case 8:
    case 10:
    case 11:
    case 71:
    case 72:
    case 73:
    case 91:
    case 92:
    case 93:
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t exchange_column_of_data_kind(int32_t type_of_data) {
  switch (type_of_data) {
    case 7: case 8: case 20: case 32: case 71: case 72: case 91: case 112:
      return 1;
    case 10: case 21: case 33: case 92: case 113:
      return 2;
    case 11: case 22: case 34: case 73: case 93: case 114:
      return 3;
    case 23: case 35: case 115:
      return 4;
    case 24: case 116:
      return 5;
    case 25: case 110:
      return 6;
    case 26: case 111:
      return 7;
    case 27: case 117:
      return 8;
    case 28:
      return 9;
    case 29: case 36:
      return 10;
    case 30: case 37:
      return 11;
    case 31: case 106: case 109:
      return 12;
    case 107: case 108:
      return 13;
    default:
      break;
  }
  if (type_of_data >= 101 && type_of_data <= 105) return -1;
  if (is_host_data_kind(type_of_data)) return 0;
  return type_of_data;
}

bool is_host_data_kind(int32_t type_of_data) { return type_of_data >= -20 && type_of_data <= -10; }

// ---- EXCHANGE_ZONE -----------------------------------------------------------------------------

void EXCHANGE_ZONE::build_exchange_zone(std::string_view geom_filename, int8_t type_of_geom,
                                        int8_t exchange, int8_t data, LAUNCHER& owner) {
  launcher = &owner;
  type_of_exchange = exchange;
  type_of_data = data;
  exchange_points.vertex_count = 0;
  if (owner.nb_instances < 1 || owner.instances.size() < 1) {
    stop("A launcher zone needs at least one model instance");
  }
  GEOMETRY_PARAMETER_ZONE geometry;
  geometry.geom_filename = std::string(geom_filename);
  geometry.type_of_geom = type_of_geom;
  geometry.make_zone_exchange_points(*this);
  if (type_of_exchange == exchange_kind_infiltration) {
    infiltration_zones.allocate(owner.nb_instances);
    const int32_t number = geometry.type_of_geom == geometry_kind_infiltration
                               ? geometry.infiltration_zone_number
                               : 0;
    for (int32_t i = 1; i <= owner.nb_instances; ++i) {
      infiltration_zones(i).infiltration_zone = owner.instance(i).get_infiltration_zone(number);
    }
    return;
  }
  // The instances are identical copies: every registration gives the same handle.
  for (int32_t i = 1; i <= owner.nb_instances; ++i) {
    std::array<int32_t, 2> handle{exchange_handle.list_index, exchange_handle.nb_values_per_point};
    owner.instance(i).make_exchange_lists(type_of_data, type_of_exchange, exchange_points, handle);
    exchange_handle.list_index = handle[0];
    exchange_handle.nb_values_per_point = handle[1];
  }
}

void EXCHANGE_ZONE::init_exchange_zone(std::string_view geom_filename, std::string_view,
                                       int8_t type_of_geom, int8_t exchange, int8_t data,
                                       LAUNCHER& owner) {
  build_exchange_zone(geom_filename, type_of_geom, exchange, data, owner);
}

void EXCHANGE_ZONE::set_nb_exchange_points(int32_t n) {
  exchange_points.vertex_count = n;
  exchange_points.vertices.allocate(std::max(n, 0));
}

void EXCHANGE_ZONE::set_exchange_points_from_vertices(const DYNAMIC_LIST_OF_VERTEX& list) {
  const int32_t n = list.count;
  if (exchange_points.vertices.size() < n) exchange_points.vertices.allocate(n);
  exchange_points.vertex_count = n;
  for (int32_t i = 1; i <= n; ++i) {
    const VERTEX& source = list.vertex(i);
    VERTEX& point = exchange_points.vertices(i);
    point.set_vertex(source.x, source.y);
    point.id = source.id;
  }
}

// ---- PARAMETER_ZONE ----------------------------------------------------------------------------

void PARAMETER_ZONE::init_parameter_zone(std::string_view geom_filename,
                                         std::string_view data_filename, int8_t type_of_geom,
                                         int8_t exchange, int8_t data, LAUNCHER& owner) {
  build_exchange_zone(geom_filename, type_of_geom, exchange, data, owner);
  values.init_list_of_double(300);
  value_flags.init_list_of_integer(300);
  if (!trim_blanks(data_filename).empty()) read_parameter_zone_data(clean_text(data_filename));
}

void PARAMETER_ZONE::read_parameter_zone_data(std::string_view file_name) {
  const std::string folder = launcher ? std::string(trim_blanks(launcher->directory)) : "";
  const std::string path = is_absolute_path(clean_text(file_name)) || folder.empty()
                               ? clean_text(file_name)
                               : join_path(folder, file_name);
  TextRecords records(path);
  const int32_t n = records.first_value<int32_t>();
  std::vector<double> read;
  for (int32_t i = 1; i <= n; ++i) read.push_back(records.first_value<double>());
  add_parameter_zone_values(read);
}

void PARAMETER_ZONE::add_parameter_zone_values(std::span<const double> new_values,
                                               std::optional<std::span<const bool>> flags) {
  const int32_t n = static_cast<int32_t>(new_values.size());
  if (values.increment < n) values.increment = n;
  for (const double v : new_values) values.add_to_list_of_double(v);
  if (!flags) return;
  const int32_t m = static_cast<int32_t>(flags->size());
  if (value_flags.increment < m) value_flags.increment = m;
  for (const bool f : *flags) value_flags.add_to_list_of_integer(f ? 1 : 0);
}

void PARAMETER_ZONE::replace_parameter_zone_values(std::span<const double> new_values,
                                                   int32_t k) {
  const int32_t n = static_cast<int32_t>(new_values.size());
  // Positions before the first or past the 32-bit range of the list would take no value and
  // leave the simulation with whatever was stored before.
  if (n > 0 && (k < 1 || int64_t{k} * n > INT32_MAX)) {
    stop("Simulation " + integer_to_text(k) + " cannot take " + integer_to_text(n) +
         " values in a parameter zone: its positions lie outside 1 to 2147483647");
  }
  if (values.increment < n) values.increment = n;
  for (int32_t i = 1; i <= n; ++i) {
    values.update_value_in_list_of_double(new_values[static_cast<size_t>(i - 1)],
                                          (k - 1) * n + i, 13);
  }
}

namespace {

// After a get, the model may have answered other counts: the buffer then holds its values as
// an n by m matrix, column after column, and the caller goes on with that matrix. Counts that
// the buffer cannot hold stop, rather than read beyond it.
void take_exchange_counts(Array2<double>& matrix, int32_t n, int32_t m, int32_t list_index) {
  if (n == matrix.size(1) && m == matrix.size(2)) return;
  if (n < 0 || m < 0 || int64_t{n} * m > matrix.size()) {
    stop("Exchange list " + integer_to_text(list_index) + " answered " + integer_to_text(n) +
         " points by " + integer_to_text(m) + " values for a matrix of " +
         integer_to_text(static_cast<int32_t>(matrix.size(1))) + " by " +
         integer_to_text(static_cast<int32_t>(matrix.size(2))));
  }
  Array2<double> answered(n, m);
  std::copy(matrix.data(), matrix.data() + int64_t{n} * m, answered.data());
  matrix = std::move(answered);
}

double value_of_simulation(const PARAMETER_ZONE& zone, int32_t k) {
  if (k < 1 || k > zone.values.count) {
    stop("Simulation " + integer_to_text(k) + " has no value in a parameter zone holding " +
         integer_to_text(zone.values.count) + " values");
  }
  return zone.values.values(k);
}

}  // namespace

void PARAMETER_ZONE::impose_parameter_zone_value(int32_t k, int32_t i, MESH_GEN& instance) {
  if (type_of_exchange == exchange_kind_infiltration) {
    if (type_of_data != data_kind_infiltration_discharge) return;
    const double v = value_of_simulation(*this, k);
    if (i < 1 || i > infiltration_zones.size() || !infiltration_zones(i).infiltration_zone) {
      stop("The infiltration zone of model instance " + integer_to_text(i) +
           " is not available");
    }
    // The discharge becomes the constant v over the whole series; the times stay.
    INFILTRATION_ZONE& series = *infiltration_zones(i).infiltration_zone;
    if (series.values.size(2) < 2) return;
    const int64_t rows = std::min<int64_t>(series.row_count, series.values.size(1));
    for (int64_t r = 1; r <= rows; ++r) series.values(r, 2) = v;
    return;
  }
  int32_t n = std::max(exchange_points.vertex_count, 0);
  int32_t m = std::max(exchange_handle.nb_values_per_point, 0);
  Array2<double> matrix(n, m);
  matrix.fill(0.0);
  instance.get_values_for_exchange(matrix.data(), n, m, exchange_handle.list_index);
  take_exchange_counts(matrix, n, m, exchange_handle.list_index);
  if (is_host_data_kind(type_of_data)) {
    write_list() << "This parameter is for Python: nothing to do!";
  } else if (library_variant() == LibraryVariant::nolt_dll &&
             !is_reduced_table_kind(type_of_data)) {
    // NoltDll: the columns chosen for the zone's sub-basin take the value, and nothing else.
    const double v = vertex_indices.size() > 0 ? value_of_simulation(*this, k) : 0.0;
    for (const int32_t y : vertex_indices) {
      if (y < 1 || y > m) {
        stop("The sub-basin column " + integer_to_text(y) + " lies outside the " +
             integer_to_text(m) + " values of the exchange points");
      }
      for (int32_t r = 1; r <= n; ++r) matrix(r, y) = v;
    }
  } else {
    // Codes 101 to 105 with 11 columns write nothing; every other column is checked below
    // (the kind 0 names column 0, which no exchange holds).
    int32_t column = exchange_column_of_data_kind(type_of_data);
    bool writes = true;
    // By the code, not by the column -1: the kind -1 names its own column, which none holds.
    if (type_of_data >= 101 && type_of_data <= 105) {
      const int32_t p = type_of_data - 100;
      switch (m) {
        case 5: column = p; break;
        case 13: column = 8 + p; break;
        case 16: column = 11 + p; break;
        case 11:
          writes = false;
          break;
        default:
          write_list()
              << "ERROR: the number of parameters in the VHM-UH or Distributed method is not valid!";
          stop("");
      }
    }
    if (writes) {
      const double v = value_of_simulation(*this, k);
      if (column < 1 || column > m) {
        stop("Data kind " + integer_to_text(type_of_data) + " addresses value " +
             integer_to_text(column) + " of exchange points holding " + integer_to_text(m));
      }
      for (int32_t r = 1; r <= n; ++r) matrix(r, column) = v;
    }
  }
  instance.put_values_from_exchange(matrix.data(), n, m, exchange_handle.list_index);
}

void collect_subbasin_vertex_indices(PARAMETER_ZONE& zone, std::optional<int32_t> subbasin_id) {
  const int32_t s = subbasin_id.value_or(0);
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_of_integer(10);
  if (zone.launcher != nullptr) {
    const LAUNCHER& owner = *zone.launcher;
    for (int64_t i = 1; i <= owner.instances.size(); ++i) {
      if (!owner.instances(i).model) continue;
      Array1<int32_t> identifiers;
      int32_t rows = 0;
      int32_t columns = 0;
      int32_t selector = s;  // the model gets a copy: the caller's number stays as it is
      owner.instances(i).model->list_parameters(identifiers, rows, columns, selector);
      if (rows != 1) {
        write_list() << "WARNING : So far this function were particularly built for nb_vertex = "
                        "1. Please check if everything is behaving correctly";
        write_list() << "If nb_vertex ";
      }
      if (i != 1) continue;
      const int32_t listed = std::min<int32_t>(columns, static_cast<int32_t>(identifiers.size()));
      for (int32_t k = 1; k <= listed; ++k) {
        if (identifiers(k) == zone.type_of_data) list.add_to_list_of_integer(k);
      }
    }
  }
  zone.vertex_indices.deallocate();
  zone.vertex_indices.allocate(list.count);
  for (int32_t k = 1; k <= list.count; ++k) zone.vertex_indices(k) = list.values(k);
}

// ---- EXTRACT_ZONE ------------------------------------------------------------------------------

void EXTRACT_ZONE::init_exchange_zone(std::string_view geom_filename,
                                      std::string_view data_filename, int8_t type_of_geom,
                                      int8_t exchange, int8_t data, LAUNCHER& owner) {
  init_extract_zone(geom_filename, data_filename, type_of_geom, exchange, data, owner);
}

void EXTRACT_ZONE::init_extract_zone(std::string_view geom_filename, std::string_view,
                                     int8_t type_of_geom, int8_t exchange, int8_t data,
                                     LAUNCHER& owner) {
  build_exchange_zone(geom_filename, type_of_geom, exchange, data, owner);
  init_extract_zone_results();
}

void EXTRACT_ZONE::init_extract_zone_results() {
  const int32_t n = std::max(exchange_points.vertex_count, 0);
  const int32_t step = launcher ? launcher->nb_simulations : 0;
  extracted_values.allocate(n);
  for (DYNAMIC_LIST_OF_DOUBLE& list : extracted_values) list.init_list_of_double(step);
  extracted_simulations.init_list_of_integer(step);
  nb_extracted_points = n;
}

void EXTRACT_ZONE::record_extract_zone_values(MESH_GEN& instance, int32_t k) {
  int32_t n = std::max(exchange_points.vertex_count, 0);
  int32_t m = std::max(exchange_handle.nb_values_per_point, 0);
  Array2<double> matrix(n, m);
  matrix.fill(0.0);
  instance.get_values_for_exchange(matrix.data(), n, m, exchange_handle.list_index);
  take_exchange_counts(matrix, n, m, exchange_handle.list_index);
  for (int32_t p = 1; p <= std::min(n, nb_extracted_points); ++p) {
    extracted_values(p).add_to_list_of_double(m >= 1 ? matrix(p, 1) : 0.0);
  }
  extracted_simulations.add_to_list_of_integer(k);
}

void EXTRACT_ZONE::get_sorted_point_values(Array1<double>& sorted, int32_t n, int32_t point) {
  if (point < 1 || point > nb_extracted_points) {
    stop("The extraction zone has no point " + integer_to_text(point));
  }
  const DYNAMIC_LIST_OF_DOUBLE& list = extracted_values(point);
  const int32_t m = std::max(0, std::min({n, list.count, extracted_simulations.count}));
  if (sorted.size() < n) sorted.allocate(std::max(n, 0));
  Array1<int32_t> keys(m);
  for (int32_t j = 1; j <= m; ++j) {
    sorted(j) = list.values(j);
    keys(j) = extracted_simulations.values(j);
  }
  if (m > 1) quicksort_integers_with_doubles(1, m, keys.data(), sorted.data(), m, m);
}

// ---- PARAMETER_ZONES ---------------------------------------------------------------------------

void PARAMETER_ZONES::allocate_parameter_zones() {
  zones.deallocate();
  zones.allocate(std::max(nb_zones, 0));
}

void PARAMETER_ZONES::apply_parameter_zones(int32_t k, int32_t i, MESH_GEN& instance) {
  for (int32_t z = 1; z <= nb_zones; ++z) zones(z).impose_parameter_zone_value(k, i, instance);
  instance.start_computation();
}

Array1<bool> PARAMETER_ZONES::get_selected_simulations() const {
  if (nb_zones < 1) return {};
  const PARAMETER_ZONE& first = zones(1);
  Array1<bool> selected(first.values.count);
  for (int32_t j = 1; j <= first.values.count; ++j) {
    selected(j) = j <= first.value_flags.count && first.value_flags.values(j) == 1;
  }
  return selected;
}

void PARAMETER_ZONES::read_parameter_zones(std::string_view file_name, LAUNCHER& owner) {
  launcher = &owner;
  const std::string folder(trim_trailing_blanks(owner.directory));
  // `which` names the zone for the user: its group, or its place in the zone list.
  auto initialise = [&](int32_t n, const std::string& geom, const std::string& data, int8_t kind,
                        int8_t exchange, int8_t data_kind, const std::string& which) {
    // The data name goes on as written: its reader joins it to the folder (or takes it as an
    // absolute path); joined here as well, it would name a relative folder twice.
    zones(n).init_parameter_zone(join_path(folder, geom), data, kind, exchange, data_kind, owner);
    // On an infiltration zone only the discharge (data kind 41) takes the values.
    if (exchange == exchange_kind_infiltration && data_kind != data_kind_infiltration_discharge) {
      write_list() << "WARNING: the parameter zone " + which + " has the data kind " +
                          integer_to_text(data_kind) +
                          " on an infiltration zone, where only the data kind 41 (its "
                          "discharge) takes a value: its values are ignored";
    }
  };
  if (trim_blanks(file_name).empty()) {
    if (!owner.params) stop("The launcher holds no parameter set to read its zones from");
    DYNAMIC_LIST_OF_GROUP& set = *owner.params;
    set.get_integer_parameter(launcher_keys::nb_zones, launcher_keys::parameters, nb_zones);
    if (nb_zones > set.count) {
      stop("The launcher file names " + integer_to_text(nb_zones) + " parameter zones in " +
           integer_to_text(set.count) + " groups");
    }
    allocate_parameter_zones();
    for (int32_t n = 1; n <= nb_zones; ++n) {
      const std::string group = "param_" + integer_to_text(n);
      if (set.find_parameter(launcher_keys::geom_filename, group) == 0 ||
          set.find_parameter(launcher_keys::type_of_data, group) == 0) {
        stop("The zone group " + group + " needs the keys geom_filename and type_of_data");
      }
      std::string geom;
      std::string data;
      int32_t kind = 1;
      int32_t exchange = -2;
      int32_t data_kind = 0;
      set.get_text_parameter(launcher_keys::geom_filename, group, geom);
      set.get_integer_parameter(launcher_keys::type_of_geom, group, kind, 1);
      set.get_integer_parameter(launcher_keys::type_of_exchange, group, exchange, -2);
      set.get_integer_parameter(launcher_keys::type_of_data, group, data_kind);
      set.get_text_parameter(launcher_keys::filename_data, group, data, "");
      // Checked in the order of the keys, so that the first code out of range is named.
      const int8_t geom_code = zone_code_parameter(kind, launcher_keys::type_of_geom, group);
      const int8_t exchange_code =
          zone_code_parameter(exchange, launcher_keys::type_of_exchange, group);
      const int8_t data_code = zone_code_parameter(data_kind, launcher_keys::type_of_data, group);
      initialise(n, geom, data, geom_code, exchange_code, data_code, group);
      // NoltDll's zones may act on one sub-basin of a distributed hydrological model.
      if (library_variant() == LibraryVariant::nolt_dll) {
        int32_t subbasin = 0;
        set.get_integer_parameter(launcher_keys::subbasin_id, group, subbasin, 0);
        collect_subbasin_vertex_indices(zones(n), subbasin);
        // A zone written through the sub-basin columns that finds none would vary nothing in
        // every simulation, as if its values had been applied.
        const PARAMETER_ZONE& zone = zones(n);
        if (zone.type_of_exchange != exchange_kind_infiltration && !is_host_data_kind(data_kind) &&
            !is_reduced_table_kind(data_kind) && zone.vertex_indices.size() == 0) {
          stop("The parameter zone " + group + " (type_of_data " + integer_to_text(data_kind) +
               ", Subbasin id " + integer_to_text(subbasin) +
               ") reaches no parameter of its model (model type " +
               integer_to_text(owner.model_type) + "): the model lists no parameter of that code" +
               (subbasin != 0 ? " in that sub-basin" : ""));
        }
      }
    }
    return;
  }
  TextRecords records(clean_text(file_name));
  nb_zones = records.first_value<int32_t>();
  // Five records a zone: a count that the file cannot hold is a bad record.
  if (nb_zones > 0 && static_cast<size_t>(nb_zones) > records.remaining() / 5) records.bad();
  allocate_parameter_zones();
  // A code record outside one byte is a bad record.
  const auto code = [&records]() {
    const std::optional<int8_t> byte = zone_code_byte(records.integer());
    if (!byte) records.bad();
    return *byte;
  };
  for (int32_t n = 1; n <= nb_zones; ++n) {
    const std::string geom = records.name();
    const int8_t kind = code();
    const int8_t exchange = code();
    const std::string data = records.name();
    const int8_t data_kind = code();
    initialise(n, geom, data, kind, exchange, data_kind,
               integer_to_text(n) + " of " + clean_text(file_name));
  }
}

}  // namespace nolt
