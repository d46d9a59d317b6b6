#pragma once
// What the HBV problems share: the hydrology libraries' form, a module placed in the test's
// directory with its parameter file, and a sub-basin that hands its scheme to its modules.

#include <cstdint>
#include <memory>
#include <string>

#include "core/containers/array.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "test_support.hpp"

namespace nolt::hbv_problem {

// The library form for the length of a test.
struct VariantScope {
  explicit VariantScope(LibraryVariant v) : saved(library_variant()) { set_library_variant(v); }
  ~VariantScope() { set_library_variant(saved); }
  LibraryVariant saved;
};

// A module named `name` in the test's directory, its time step in seconds, from 0 to `end`
// seconds, with `parameters` as its ".param" file (none when empty).
inline void place(MESH_GEN_HYDROLOGY& module, const std::string& name, double dt_seconds,
                  int64_t end, const std::string& parameters) {
  module.set_simulation_paths(test::temp_dir().string() + "/", name);
  module.time_step = dt_seconds;
  module.simulation_start = 0;
  module.simulation_end = end;
  if (!parameters.empty()) test::write_file(test::temp_dir() / (name + ".param"), parameters);
}

// The weights of a scheme.
inline Array1<double> weights_of(std::initializer_list<double> w) {
  Array1<double> a(static_cast<int64_t>(w.size()));
  int64_t k = 0;
  for (double v : w) a(++k) = v;
  return a;
}

}  // namespace nolt::hbv_problem
