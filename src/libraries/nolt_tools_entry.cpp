// Load-time set-up of Nolt_tools: records which library this code runs in.

#include "core/variant/library_variant.hpp"

namespace {
__attribute__((constructor)) void nolt_tools_loaded() {
  nolt::set_library_variant(nolt::LibraryVariant::nolt_tools);
}
}  // namespace
