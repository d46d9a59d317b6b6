#pragma once
// netCDF files, read only: the inquiry of a file into a parameter set, and the windowed read of
// one variable as 32-bit reals.
//
// Ids, numbers and indices are 1-based, 0 meaning absent. Dimension 1 of a variable is the one
// whose index varies fastest in the file (the last one of its declaration); the netCDF library
// counts from 0 and lists dimensions slowest first, so ids and start indices go to it lowered by
// one and the window vectors reversed over the variable's own dimensions.
//
// Every failed library call prints the file, the variable and the library's message and stops;
// a file opened is closed on every path. The library is not thread-safe: every call into it is
// made under one process-wide lock, so that model instances may read files from several threads.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"

namespace nolt {

// Width of the names that an inquiry keeps.
inline constexpr int32_t netcdf_inquiry_name_width = 50;
// Width of the names held by NETCDF_DATA.
inline constexpr int32_t netcdf_data_name_width = 256;
// Largest number of dimensions of a variable that NETCDF_DATA holds.
inline constexpr int32_t netcdf_max_dimensions = 4;

class NETCDF_FILE {
 public:
  virtual ~NETCDF_FILE() = default;

  std::string file_name;
  int32_t file_id = 0;
  int32_t dimension_count = 0;
  int32_t variable_count = 0;
  int32_t global_attribute_count = 0;
  int32_t unlimited_dimension_id = 0;  // 0: none
  // Groups "global attribues" (attribute name = type code), "dimensions" (name = length),
  // "variables" (number as text = name), then one group per variable with "type", "nb dims",
  // "nb atts" and "dims1", "dims2", ... (dimension ids, fastest dimension first).
  DYNAMIC_LIST_OF_GROUP content;

  // Opens the file, lists it into `content` and echoes what it finds.
  virtual void inquire_netcdf_file(std::string_view file_name);
};

class NETCDF_DATA {
 public:
  virtual ~NETCDF_DATA() = default;

  std::string variable_name;
  int32_t variable_id = 0;
  int32_t type_code = 0;
  int32_t dimension_count = 0;
  std::array<int32_t, 4> dimension_lengths{};
  std::array<int32_t, 4> dimension_ids{};
  int32_t attribute_count = 0;
  std::array<std::string, 4> dimension_names;
  // The read window, per dimension: first index (1-based), number of indices, step between
  // indices, and distance in memory (in values) between successive values.
  std::array<int32_t, 4> start{};
  std::array<int32_t, 4> count{};
  std::array<int32_t, 4> stride{};
  std::array<int32_t, 4> map{};
  // The stored values that stand for no datum, as read: the variable's _FillValue, or the
  // library's default fill of its type when it has none (bytes have no reserved default), and
  // every entry of its missing_value, in single precision as values are read (a stored value
  // that rounds to a fill's single real, within 64 of a 32-bit integer fill, reads as absent
  // too). Values are read as stored: `packed` tells that the
  // variable has a scale_factor other than 1 or an add_offset other than 0.
  std::vector<float> absent_values;
  bool packed = false;
  // values(i1, i2, i3, i4), i1 fastest, with extents count(1..4) of the last read.
  Array1<float> values;
  std::array<int32_t, 4> value_extents{};

  // Finds the variable by name and inquires it with its dimensions; returns the status of
  // closing the file. A variable of more than four dimensions stops.
  virtual int32_t inquire_netcdf_variable(std::string_view variable_name,
                                          std::string_view file_name);
  virtual void set_netcdf_read_window(const std::array<int32_t, 4>& start,
                                      const std::array<int32_t, 4>& count,
                                      const std::array<int32_t, 4>& stride,
                                      const std::array<int32_t, 4>& map);
  // Reads the inquired variable through the window into fresh values; returns the status of
  // closing the file. A window that would place values outside the array stops before the read.
  virtual int32_t read_netcdf_data(std::string_view file_name);

  // Whether a value read is one of the absent values or not a number.
  bool is_absent(float v) const;

  // Value (i1, i2, i3, i4) of the last read, 1-based.
  float& value(int32_t i1, int32_t i2 = 1, int32_t i3 = 1, int32_t i4 = 1) {
    return values(value_position(i1, i2, i3, i4));
  }
  float value(int32_t i1, int32_t i2 = 1, int32_t i3 = 1, int32_t i4 = 1) const {
    return values(value_position(i1, i2, i3, i4));
  }

 private:
  int64_t value_position(int32_t i1, int32_t i2, int32_t i3, int32_t i4) const {
    return i1 + static_cast<int64_t>(value_extents[0]) *
                    ((i2 - 1) + static_cast<int64_t>(value_extents[1]) *
                                    ((i3 - 1) + static_cast<int64_t>(value_extents[2]) * (i4 - 1)));
  }
};

// The map of a whole read of dimensions of these lengths, first dimension fastest:
// (1, l1, l1 l2, l1 l2 l3). A product past what 32 bits hold is given as the largest they hold:
// a read that uses it stops as a window outside its values, and one whose count along that
// dimension is 1 never uses it.
std::array<int32_t, 4> netcdf_packed_map(const std::array<int32_t, 4>& lengths);

// A value read, in the shortest form that gives it back ("1.5", "-9999", "9.96921e+36").
std::string netcdf_value_text(float v);

// A variable of a series of grids lies over the grid's columns and rows, then time (a fourth
// dimension of length 1 aside): any other shape stops, since it would give a cell the value of
// another one, or of none.
void require_netcdf_grid_shape(const NETCDF_DATA& data, const std::string& file, int32_t columns,
                               int32_t rows, const std::string& grid_file);

// The file's own times of indices first .. last along dimension `dimension` of the variable
// (1-based, fastest first), which its reader places at origin + (k - 1) step for index k (seconds
// since 1970). The dimension's coordinate variable, when it has units, must give each of them a
// date of its calendar between the start and the end of its step; otherwise, or when its
// calendar or units give no dates, the read stops naming the file, the variable and the value.
// A dimension without such a variable is taken as placed.
void require_netcdf_time_steps(const NETCDF_DATA& data, int32_t dimension, const std::string& file,
                               int32_t first, int32_t last, int64_t origin, int64_t step);

// Frees the values of the object when it holds some.
void release_netcdf_data(NETCDF_DATA& data);

}  // namespace nolt
