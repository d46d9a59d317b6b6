// The configuration of a 2D block by simulation type: the cell and border classes, the array
// sizes of cells and borders and the procedure codes of each pass of a step.
#include <optional>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"

namespace nolt {

namespace {

// A value of the tables that some types leave as it was.
template <class T>
void set_if(T& field, std::optional<T> value) {
  if (value) field = *value;
}

// The sizes and flags of one column of the configuration table; absent entries keep the
// block's value.
struct TypeSizes {
  int8_t node_model;
  std::array<std::optional<int8_t>, 9> border_classes;
  int8_t state_count;
  int8_t aux_count;
  std::optional<int8_t> extra_slope_count;
  int8_t border_value_count;
  std::optional<int8_t> derivative_count;
  int8_t residual_count;
  int8_t flux_count;
  int8_t node_work_count;
  int8_t border_work_count;
  std::optional<int8_t> maxima_count;
  std::optional<std::array<int8_t, 2>> border_sizes;
  std::optional<std::vector<int8_t>> border_size_list;
  std::optional<std::array<int8_t, 3>> border_settings;
  std::optional<int8_t> turbulence_setting;
  std::optional<bool> macro_cells;
  std::optional<double> macro_coefficient;
  int8_t update_mesh;
  std::optional<int32_t> update_every;
};

// The procedure codes of one column; an absent friction code keeps the block's value.
struct TypeCodes {
  int32_t node_residual, node_auxiliary, node_pass, source_node, border_flux, border_second,
      border_pass;
  std::optional<int32_t> node_friction;
  std::optional<std::array<int32_t, 3>> turbulence;
};

constexpr std::nullopt_t keep = std::nullopt;

std::optional<TypeSizes> sizes_of(int32_t type, bool age, int8_t turbulence) {
  const bool turbulent_201 = type == 201 && (turbulence == 2 || turbulence == 3);
  switch (type) {
    case 4:
    case 5:
      return TypeSizes{21,
                       {1, 6, 8, 3, 4, 5, 7, 42, 51},
                       5,
                       static_cast<int8_t>(age ? 5 : 4),
                       0,
                       2,
                       static_cast<int8_t>(type == 4 ? 5 : 6),
                       1,
                       2,
                       1,
                       4,
                       keep,
                       std::array<int8_t, 2>{0, 0},
                       std::vector<int8_t>{0},
                       std::array<int8_t, 3>{0, 0, 0},
                       keep,
                       false,
                       0.0,
                       0,
                       keep};
    case 6:
    case 7:
    case 20:
    case 27:
    case 201:
    case 270: {
      // Model 7 runs the codes of model 6 (fluxes 44 and 64, residual 13): its borders hold
      // the five fluxes of code 44 and its cells the coefficient 2 of residual 13.
      int8_t aux = 3;
      if (type == 7) aux = 2;
      if (type == 27 || type == 270) aux = 4;
      if (turbulent_201) aux = 8;
      int8_t flux = 6;
      if (type == 6 || type == 7 || type == 27 || type == 270) flux = 5;
      if (turbulent_201) flux = 8;
      return TypeSizes{static_cast<int8_t>(type == 6 || type == 7 ? 25 : 21),
                       {1, 6, 8, 3, 4, 5, 7, 42, 51},
                       static_cast<int8_t>(type == 270 ? 5 : 4),
                       aux,
                       static_cast<int8_t>(turbulent_201 ? 2 : 0),
                       static_cast<int8_t>(type == 7 ? 3 : 1),
                       static_cast<int8_t>(type == 201 ? 6 : 4),
                       3,
                       flux,
                       static_cast<int8_t>(type == 7 ? 5 : 6),
                       3,
                       int8_t{1},
                       std::array<int8_t, 2>{0, 0},
                       std::vector<int8_t>{0},
                       std::array<int8_t, 3>{0, 0, 0},
                       turbulent_201 ? std::optional<int8_t>(7) : keep,
                       false,
                       0.0,
                       1,
                       1};
    }
    case 21:
      return TypeSizes{22,
                       {11, 16, keep, 13, 41, 5, 7, keep, 51},
                       4,
                       4,
                       0,
                       1,
                       4,
                       3,
                       6,
                       6,
                       3,
                       keep,
                       std::array<int8_t, 2>{5, 2},
                       std::vector<int8_t>{2, 2},
                       std::array<int8_t, 3>{1, 3, 3},
                       keep,
                       true,
                       0.5,
                       1,
                       1};
    case 22:
      return TypeSizes{24,
                       {21, 6, keep, 3, 4, 5, 7, keep, keep},
                       4,
                       3,
                       keep,
                       1,
                       keep,
                       3,
                       6,
                       6,
                       3,
                       keep,
                       std::array<int8_t, 2>{0, 0},
                       keep,
                       std::array<int8_t, 3>{0, 0, 0},
                       keep,
                       false,
                       0.0,
                       1,
                       1};
    case 23:
    case 28:
      // Six fluxes, not two: their borders run the scheme codes 4 and 6, which write fluxes
      // 1 to 6.
      return TypeSizes{23,   {31, 36, keep, 3, 4, 5, 7, keep, keep},
                       5,    static_cast<int8_t>(type == 23 ? 2 : 3),
                       keep, 1,
                       keep, 1,
                       6,    1,
                       3,    keep,
                       keep, keep,
                       keep, keep,
                       keep, keep,
                       1,    1};
    case 26:
      return TypeSizes{21,
                       {1, 6, keep, 3, 4, 5, 7, keep, 51},
                       4,
                       3,
                       0,
                       1,
                       4,
                       3,
                       7,
                       6,
                       3,
                       keep,
                       std::array<int8_t, 2>{0, 0},
                       std::vector<int8_t>{0},
                       std::array<int8_t, 3>{0, 0, 0},
                       keep,
                       false,
                       0.0,
                       1,
                       1};
    case 202:
      return TypeSizes{21,
                       {1, 6, 8, 3, 43, 5, 7, 42, 51},
                       6,
                       9,
                       2,
                       2,
                       10,
                       5,
                       10,
                       6,
                       3,
                       int8_t{1},
                       std::array<int8_t, 2>{0, 0},
                       std::vector<int8_t>{0},
                       std::array<int8_t, 3>{0, 0, 0},
                       keep,
                       false,
                       0.0,
                       1,
                       1};
    default:
      return std::nullopt;
  }
}

std::optional<TypeCodes> codes_of(int32_t type, int8_t turbulence) {
  switch (type) {
    case 4:
      return TypeCodes{70, -1, 70, -1, 120, -1, 120, 6, std::array<int32_t, 3>{1, 1, 2}};
    case 5:
      return TypeCodes{70, -1, 70, -1, 121, -1, 121, 6, std::array<int32_t, 3>{1, 1, 2}};
    case 6:
      return TypeCodes{13, 201, 30, 5, 44, 5, 64, 1, keep};
    case 7:
      return TypeCodes{13, 202, 30, 5, 44, 5, 64, 1, keep};
    case 20:
    case 22:
      return TypeCodes{1, 2, 3, 5, 4, 5, 6, 1, keep};
    case 27:
      return TypeCodes{11, 21, 36, 5, 10, 5, 11, 1, keep};
    case 270:
      return TypeCodes{11, 21, 36, 5, 103, 5, 113, 1, keep};
    case 21:
      return TypeCodes{1, 2, 3, 5, 13, 5, 6, 1, keep};
    case 23:
    case 28:
      return TypeCodes{1, 2, 3, 5, 4, 5, 6, keep, keep};
    case 26:
      return TypeCodes{12, 2, 4, 5, 8, 5, 9, 1, keep};
    case 202:
      return TypeCodes{104, 200, 34, 5, 43, 5, 63, 4, keep};
    case 201:
      switch (turbulence) {
        case 1:
          return TypeCodes{101, 2, 31, 5, 4, 5, 6, 1, keep};
        case 2:
          return TypeCodes{102, 2, 32, 5, 41, 5, 61, 1, keep};
        case 3:
          return TypeCodes{103, 2, 33, 5, 42, 5, 62, 1, keep};
        default:
          return TypeCodes{1, 2, 3, 5, 4, 5, 6, 1, keep};
      }
    default:
      return std::nullopt;
  }
}

}  // namespace

void check_model_code_configured(int32_t model_code) {
  // Whether a code is configured does not hang on the age or turbulence settings.
  if (sizes_of(model_code, false, 0) && codes_of(model_code, 0)) return;
  stop("The 2D block has no scheme for the model code " + std::to_string(model_code) +
       ": the model codes are 4, 5, 6, 7, 20, 21, 22, 23, 26, 27, 28, 201, 202 and 270");
}

void MESH_2D_FV::impose_model_parameters() {
  log.write_to_file("Impose model parameters", std::nullopt, std::nullopt, false, verbose);
  const std::optional<TypeSizes> sizes =
      sizes_of(simulation_type, age_computation, turbulence_model);
  const std::optional<TypeCodes> codes = codes_of(simulation_type, turbulence_model);
  if (!sizes || !codes) return;
  const TypeSizes& s = *sizes;
  node_model = s.node_model;
  for (size_t r = 0; r < border_class_codes.size(); ++r) {
    set_if(border_class_codes[r], s.border_classes[r]);
  }
  state_count = s.state_count;
  aux_count = s.aux_count;
  set_if(extra_slope_count, s.extra_slope_count);
  border_value_count = s.border_value_count;
  set_if(derivative_count, s.derivative_count);
  // The borders' derivative records are made: the count they were made with stays.
  set_if(derivative_count, border_derivative_count);
  residual_count = s.residual_count;
  flux_count = s.flux_count;
  node_work_count = s.node_work_count;
  border_work_count = s.border_work_count;
  set_if(maxima_count, s.maxima_count);
  if (s.border_sizes) {
    border_size_a = (*s.border_sizes)[0];
    border_size_b = (*s.border_sizes)[1];
  }
  if (s.border_size_list) {
    border_size_list.allocate(static_cast<int64_t>(s.border_size_list->size()));
    for (size_t k = 0; k < s.border_size_list->size(); ++k) {
      border_size_list(static_cast<int64_t>(k + 1)) = (*s.border_size_list)[k];
    }
  }
  if (s.border_settings) {
    border_setting_a = (*s.border_settings)[0];
    border_setting_b = (*s.border_settings)[1];
    border_setting_c = (*s.border_settings)[2];
  }
  set_if(turbulence_setting, s.turbulence_setting);
  set_if(macro_cells, s.macro_cells);
  set_if(macro_coefficient, s.macro_coefficient);
  update_mesh = s.update_mesh;
  set_if(update_every, s.update_every);

  const TypeCodes& c = *codes;
  node_residual_code = c.node_residual;
  node_auxiliary_code = c.node_auxiliary;
  node_pass_code = c.node_pass;
  source_node_code = c.source_node;
  border_flux_code = c.border_flux;
  border_second_code = c.border_second;
  border_pass_code = c.border_pass;
  set_if(node_friction_code, c.node_friction);
  if (c.turbulence) turbulence_codes = *c.turbulence;
}

}  // namespace nolt
