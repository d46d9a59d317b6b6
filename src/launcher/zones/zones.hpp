#pragma once
// The places of a launcher's models where values cross between the launcher and the models: a
// parameter zone receives, before each simulation, the value that the simulation gives it; the
// extraction zone is read after each simulation, one value per exchange point. A zone computes
// its exchange points once, on the launcher's first model instance, and registers the same
// points on every instance (or, for infiltration, keeps each instance's infiltration zone).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/vertex/vertex.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {

class LAUNCHER;
class MESH_GEN;
class INFILTRATION_ZONE;

// A zone code (type_of_geom, type_of_exchange, type_of_data) as the one-byte signed integer
// that every zone takes; none when it lies outside -128 to 127, where narrowing would wrap it
// into another code (300 would become 44).
std::optional<int8_t> zone_code_byte(int64_t code);
// The zone code that the key `key` of the group `group` of the launcher's parameter set gives;
// a code outside one byte stops naming the group, the key and the code.
int8_t zone_code_parameter(int32_t code, std::string_view key, std::string_view group);

// Exchange kind whose values go straight into the instances' infiltration zones.
inline constexpr int32_t exchange_kind_infiltration = 4;
// Data kind that sets the discharge of an infiltration zone.
inline constexpr int32_t data_kind_infiltration_discharge = 41;

struct PTR_TO_INFIL_ZONE {
  INFILTRATION_ZONE* infiltration_zone = nullptr;  // not owned
};

// The registration record that a model fills when it registers a zone.
struct EXCHANGE_HANDLE {
  int32_t owner = 0;  // left to the caller
  int32_t list_index = 0;
  int32_t nb_values_per_point = 0;
};

class EXCHANGE_ZONE {
 public:
  virtual ~EXCHANGE_ZONE() = default;

  // 0. The zone's points from its geometry on the first instance, registered on every
  // instance (or, for exchange kind 4, the instances' infiltration zones). The data file name
  // is not used by this form.
  virtual void init_exchange_zone(std::string_view geom_filename, std::string_view data_filename,
                                  int8_t type_of_geom, int8_t type_of_exchange, int8_t type_of_data,
                                  LAUNCHER& owner);
  // 1. n default points.
  virtual void set_nb_exchange_points(int32_t n);
  // 2. The points take x, y and the tag of the listed vertices, in order; an array already
  // large enough is kept.
  virtual void set_exchange_points_from_vertices(const DYNAMIC_LIST_OF_VERTEX& list);

  LAUNCHER* launcher = nullptr;  // not owned
  EXCHANGE_LIST_OF_VERTEX exchange_points;
  int32_t type_of_exchange = 0;
  int32_t type_of_data = 0;
  EXCHANGE_HANDLE exchange_handle;
  Array1<PTR_TO_INFIL_ZONE> infiltration_zones;  // one per instance, exchange kind 4 only

 protected:
  // The steps shared by every form of the initialisation.
  void build_exchange_zone(std::string_view geom_filename, int8_t type_of_geom,
                           int8_t type_of_exchange, int8_t type_of_data, LAUNCHER& owner);
};

class PARAMETER_ZONE : public EXCHANGE_ZONE {
 public:
  // 3. init_exchange_zone, then an empty value list and the values of the data file, when one
  // is named.
  virtual void init_parameter_zone(std::string_view geom_filename, std::string_view data_filename,
                                   int8_t type_of_geom, int8_t type_of_exchange,
                                   int8_t type_of_data, LAUNCHER& owner);
  // 4. Appends the values of a zone data file (relative names against the launcher folder).
  virtual void read_parameter_zone_data(std::string_view file_name);
  // 5. Appends values (and, when given, their flags as 1 and 0).
  virtual void add_parameter_zone_values(std::span<const double> new_values,
                                         std::optional<std::span<const bool>> flags = std::nullopt);
  void apply_parameter_zone_values(std::span<const double> new_values,
                                   std::optional<std::span<const bool>> flags = std::nullopt) {
    add_parameter_zone_values(new_values, flags);
  }
  // 6. Imposes value k on instance i.
  virtual void impose_parameter_zone_value(int32_t k, int32_t i, MESH_GEN& instance);
  // 7. Simulation k owns positions (k - 1) n + 1 to k n.
  virtual void replace_parameter_zone_values(std::span<const double> new_values, int32_t k);
  void set_parameter_zone_simulation_values(std::span<const double> new_values, int32_t k) {
    replace_parameter_zone_values(new_values, k);
  }

  DYNAMIC_LIST_OF_DOUBLE values;
  DYNAMIC_LIST_OF_INTEGER value_flags;
  // Positions (1-based) of the parameter-matrix columns the zone writes, chosen by
  // collect_subbasin_vertex_indices; unallocated until the selection runs.
  Array1<int32_t> vertex_indices;
};

// The columns of the first instance's parameter identifiers that equal the zone's data kind,
// listed for one sub-basin (`subbasin_id`, its sorted number; absent or 0 for every
// sub-basin): they replace the zone's vertex_indices. An instance whose list has other than
// one row is reported with a WARNING.
void collect_subbasin_vertex_indices(PARAMETER_ZONE& zone,
                                     std::optional<int32_t> subbasin_id = std::nullopt);

class EXTRACT_ZONE : public EXCHANGE_ZONE {
 public:
  // 0. init_extract_zone: init_exchange_zone, then the value lists.
  void init_exchange_zone(std::string_view geom_filename, std::string_view data_filename,
                          int8_t type_of_geom, int8_t type_of_exchange, int8_t type_of_data,
                          LAUNCHER& owner) override;
  void init_extract_zone(std::string_view geom_filename, std::string_view data_filename,
                         int8_t type_of_geom, int8_t type_of_exchange, int8_t type_of_data,
                         LAUNCHER& owner);
  // 3. Column 1 of the instance's values at every point, under simulation k.
  virtual void record_extract_zone_values(MESH_GEN& instance, int32_t k);
  // 4. One empty list per exchange point.
  virtual void init_extract_zone_results();
  // 5. values(1..n): the first n values of the point's list, sorted by simulation number.
  virtual void get_sorted_point_values(Array1<double>& sorted, int32_t n, int32_t point);
  void extract_zone_values_of_result(Array1<double>& sorted, int32_t n, int32_t point) {
    get_sorted_point_values(sorted, n, point);
  }

  Array1<DYNAMIC_LIST_OF_DOUBLE> extracted_values;
  DYNAMIC_LIST_OF_INTEGER extracted_simulations;
  int32_t nb_extracted_points = 0;
};

class PARAMETER_ZONES {
 public:
  virtual ~PARAMETER_ZONES() = default;

  // 0. The zones of the launcher's parameter set (blank name) or of a zone-list file.
  virtual void read_parameter_zones(std::string_view file_name, LAUNCHER& owner);
  // 1. nb_zones default zones, the earlier ones released.
  virtual void allocate_parameter_zones();
  // 2. Every zone imposes value k on instance i, then the instance starts.
  virtual void apply_parameter_zones(int32_t k, int32_t i, MESH_GEN& instance);
  // 3. One flag per value of the first zone: true where its flag is 1.
  virtual Array1<bool> get_selected_simulations() const;

  Array1<PARAMETER_ZONE> zones;
  int32_t nb_zones = 0;
  LAUNCHER* launcher = nullptr;  // not owned
};

// Column of the exchange matrix that takes a parameter zone's value for a data kind: 0 for the
// kinds meant for a host program (-20 to -10), -1 for the kinds that choose by the column
// count (101 to 105), the code itself for the kinds outside the table (0 among them: a
// column no exchange holds, not a host's kind).
int32_t exchange_column_of_data_kind(int32_t type_of_data);

// Whether a data kind is meant for a host program (-20 to -10): no model value takes it.
bool is_host_data_kind(int32_t type_of_data);

}  // namespace nolt
