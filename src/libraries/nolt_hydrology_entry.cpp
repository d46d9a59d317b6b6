// Load-time set-up of NoltHydrology: records which library this code runs in.

#include "core/variant/library_variant.hpp"

namespace {
__attribute__((constructor)) void nolt_hydrology_loaded() {
  nolt::set_library_variant(nolt::LibraryVariant::nolt_hydrology);
}
}  // namespace
