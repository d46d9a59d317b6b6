#pragma once

namespace nolt {

// Which of the three delivered libraries this code runs in. Each library's entry-point file
// sets it when the library is loaded; tests set it directly.
enum class LibraryVariant { unset, nolt_tools, nolt_hydrology, nolt_dll };

LibraryVariant library_variant();
void set_library_variant(LibraryVariant variant);

// "Nolt_tools", "NoltHydrology", "NoltDll", or "" while unset.
const char* library_variant_name(LibraryVariant variant);

}  // namespace nolt
