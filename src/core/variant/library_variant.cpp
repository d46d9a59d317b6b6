#include "core/variant/library_variant.hpp"

#include <atomic>

namespace nolt {

namespace {
std::atomic<LibraryVariant>& variant_slot() {
  static std::atomic<LibraryVariant> slot{LibraryVariant::unset};
  return slot;
}
}  // namespace

LibraryVariant library_variant() { return variant_slot().load(std::memory_order_relaxed); }

void set_library_variant(LibraryVariant variant) {
  variant_slot().store(variant, std::memory_order_relaxed);
}

const char* library_variant_name(LibraryVariant variant) {
  switch (variant) {
    case LibraryVariant::nolt_tools:
      return "Nolt_tools";
    case LibraryVariant::nolt_hydrology:
      return "NoltHydrology";
    case LibraryVariant::nolt_dll:
      return "NoltDll";
    case LibraryVariant::unset:
      break;
  }
  return "";
}

}  // namespace nolt
