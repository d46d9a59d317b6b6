#pragma once
// The model geometry of the simulation creator: a cross-section set in its default state reads
// the section and skeleton files and writes the 1D geometry files into the output directory
// under the generic name. The cross-section set lies above the river model, so each library
// installs the operation when it loads; the creator reaches it through this one setting.

#include <cstdint>
#include <string_view>

namespace nolt {

// Output directory, generic name, section file, skeleton file, then the curvilinear step,
// the curvilinear offset, the number of tabulated relations, dz_min and the wall height.
using CREATOR_SECTIONS_FILE = void (*)(std::string_view output_directory,
                                       std::string_view generic_name,
                                       std::string_view section_file,
                                       std::string_view skeleton_file, double& step,
                                       double& delta, int32_t& relation_count, double& dz_min,
                                       double& wall_height);

// A null operation uninstalls it.
void install_creator_sections_file(CREATOR_SECTIONS_FILE operation);
// The installed operation, null when none is.
CREATOR_SECTIONS_FILE creator_sections_file();

}  // namespace nolt
