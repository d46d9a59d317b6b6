#pragma once
// The installation's default data directories that the main parameter file proposes: station
// measurements, municipality rain statistics, land-use maps and the elevation model. Blank
// unless the installation (or a test) sets them; the topography check of the initialisation
// compares the DEM directory it reads with the same setting.

#include <string>

namespace nolt {

struct INSTALLATION_DIRECTORIES {
  std::string station_measurements;
  std::string municipality_data;
  std::string land_use_maps;
  std::string dem;
};

// The one setting of the library.
INSTALLATION_DIRECTORIES& installation_directories();

}  // namespace nolt
