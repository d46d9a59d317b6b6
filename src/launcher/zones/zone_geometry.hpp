#pragma once
// The geometry of a zone while the zone is built: it reads the zone's geometry file by kind and
// asks the launcher's first model instance which of its places the geometry selects.
//
// Kinds: 0 no file (every place of the exchange kind), 1 segment table, 2 gridded integer
// array, 3 vector file (one request per vector), 4 infiltration-zone number (no point), any
// other kind nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

class EXCHANGE_ZONE;
class NOLT_INTEGER_2D;
class ZONES;

inline constexpr int32_t geometry_kind_none = 0;
inline constexpr int32_t geometry_kind_segments = 1;
inline constexpr int32_t geometry_kind_array = 2;
inline constexpr int32_t geometry_kind_vectors = 3;
inline constexpr int32_t geometry_kind_infiltration = 4;

class GEOMETRY_PARAMETER_ZONE {
 public:
  GEOMETRY_PARAMETER_ZONE();
  GEOMETRY_PARAMETER_ZONE(const GEOMETRY_PARAMETER_ZONE&) = delete;
  GEOMETRY_PARAMETER_ZONE& operator=(const GEOMETRY_PARAMETER_ZONE&) = delete;
  // finalize_geometry_parameter_zone.
  virtual ~GEOMETRY_PARAMETER_ZONE();

  // 0. Reads the geometry and fills the zone's exchange points from instance 1.
  virtual void make_zone_exchange_points(EXCHANGE_ZONE& target);
  // 1. Reads the geometry file by kind; a blank name reads nothing. A bad record stops with
  // the file and the record.
  virtual void read_zone_geometry();

  EXCHANGE_ZONE* zone = nullptr;  // not owned
  std::string geom_filename;
  int32_t type_of_geom = 0;
  int32_t nb_points = 0;
  Array2<int32_t> segments;  // n x 4 (kind 1)
  std::unique_ptr<NOLT_INTEGER_2D> mask;  // kind 2
  std::unique_ptr<ZONES> vectors;         // kind 3
  int32_t infiltration_zone_number = 0;   // kind 4
};

}  // namespace nolt
