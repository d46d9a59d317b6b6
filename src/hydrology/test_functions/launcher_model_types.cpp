#include "hydrology/test_functions/launcher_model_types.hpp"

#include <memory>

#include "hydrology/test_functions/mesh_0d.hpp"
#include "launcher/launcher/launcher.hpp"

namespace nolt {

namespace {

template <class MODEL>
void install(int8_t code) {
  set_launcher_model_type(code, {[] { return std::unique_ptr<MESH_GEN>(std::make_unique<MODEL>()); },
                                 code});
}

}  // namespace

void register_test_function_model_types() {
  install<BUNGEE_JUMP>(-51);
  install<POLYNOMIAL_2_2>(-52);
  install<POLYNOMIAL_1_3>(-53);
  install<POLYNOMIAL_1_2>(-54);
  install<POLYNOMIAL_1_1>(-55);
}

}  // namespace nolt
