#pragma once
// The analytic test models as model types of the simulation launcher (codes -51 to -55, each
// created with its own kind code). The libraries that carry the test models install them when
// they are loaded.

namespace nolt {

void register_test_function_model_types();

}  // namespace nolt
