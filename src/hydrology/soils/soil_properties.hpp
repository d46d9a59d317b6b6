#pragma once
// The table of soil classes: each class owns one hydraulic law and carries the hydrologic soil
// groups (A to D) of deep and shallow conditions. Read from and written to the soil-properties
// file, or filled from the twelve default Van Genuchten textures or from a single law.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "hydrology/soils/soil_laws.hpp"

namespace nolt {

struct SOIL {
  std::unique_ptr<SOIL_PARAMS> law;  // absent until the table is filled
  int8_t law_code = 0;
};

// A new law of a code 1 to 4 (the by-parts kind with its default curves); null otherwise.
std::unique_ptr<SOIL_PARAMS> make_soil_law(int32_t law_code);

class DEFAULT_VG_SOILS {
 public:
  int32_t n_textures = 0;
  Array1<VANGENUCHTEN_PARAMS> textures;

  virtual ~DEFAULT_VG_SOILS() = default;
  virtual void fill_default_van_genuchten_soils();
};

class SOIL_PROPERTIES {
 public:
  int32_t n_classes = 0;
  Array1<SOIL> classes;
  Array1<char> group_deep;
  Array1<char> group_shallow;

  virtual ~SOIL_PROPERTIES() = default;

  virtual void read_soil_properties(std::string_view file_name);
  // Class i from the texture numbered texture_numbers[i-1] (1 to 12), all of one law code.
  virtual void set_default_soil_from_texture(int32_t n, const std::vector<int8_t>& texture_numbers,
                                             int8_t law_code);
  virtual void assign_soil_class_law(const SOIL_PARAMS& law);
  virtual void allocate_soil_classes();
  virtual double harmonic_mean_soil_conductivity(int32_t class1, double theta1, int32_t class2,
                                                 double theta2, int8_t direction);
  virtual double interface_soil_parameter(int32_t class1, int32_t class2, int8_t direction);
  virtual double get_soil_conductivity(int32_t soil_class, double theta, int8_t direction);
  virtual double get_soil_moisture_capacity(int32_t soil_class, double theta,
                                            std::optional<double> factor = std::nullopt,
                                            std::optional<double> centre = std::nullopt);
  virtual double get_soil_water_content(int32_t soil_class, double h,
                                        std::optional<double> factor = std::nullopt,
                                        std::optional<double> centre = std::nullopt);
  virtual void write_soil_properties(std::string_view file_name);

  // The law of a class; a class outside the table or without a law stops.
  SOIL_PARAMS& class_law(int32_t soil_class);
};

}  // namespace nolt
