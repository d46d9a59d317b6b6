#pragma once

namespace nolt {

// Which of the three delivered libraries this code runs in. Each library's entry-point file
// sets it when the library is loaded; tests set it directly.
enum class LibraryVariant { unset, nolt_tools, nolt_hydrology, nolt_dll };

LibraryVariant library_variant();
void set_library_variant(LibraryVariant variant);

// "Nolt_tools", "NoltHydrology", "NoltDll", or "" while unset.
const char* library_variant_name(LibraryVariant variant);

// The library form for the length of a scope (a test), the earlier one restored at its end.
struct VariantScope {
  explicit VariantScope(LibraryVariant v = LibraryVariant::nolt_hydrology)
      : saved(library_variant()) {
    set_library_variant(v);
  }
  ~VariantScope() { set_library_variant(saved); }
  VariantScope(const VariantScope&) = delete;
  VariantScope& operator=(const VariantScope&) = delete;
  LibraryVariant saved;
};

}  // namespace nolt
