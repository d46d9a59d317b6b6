#pragma once
// The optional exports of one solved and folded sample of the Monte Carlo test: the pipes'
// hourly discharge classes as a polyline shapefile, the correlation of every node's pressure
// with each reservoir's as a point shapefile, and the reservoirs' volume histories as a text
// table. Every file is written whole under a temporary name and renamed; the network is left
// as it was.

#include <cstdint>
#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// One polyline per pipe (file_name .shp, .shx, .dbf) with "Name", "Diameter", "Rugosity",
// "Length" and the hourly columns "1" to "24": the class j (1 to 8) of |discharge(h)| against
// the thresholds m + (x - m) j / 8 of the day's smallest and largest magnitudes m and x, the
// smallest j whose threshold is not below it; "0" when no threshold reaches it. Hours the
// discharge history does not hold take no part in the range and keep "0".
void export_discharge_classes_shapefile(NETWORK_BERNOULLI& network, std::string_view file_name);

// The correlation C(a, b) of the 24 hourly heads of reservoir a and chamber entry b (0 when
// either series is constant) and its class 1 to 5 among the correlations of reservoir a
// (bounds t + (o - t) k / 5 from the smallest t to the largest o; a value above the last by
// rounding takes class 5), handed to the junction export with the columns 39 (head dispersion
// levels in as many classes as reservoirs), 40 and 41 as "Init_Pres_CoVarVal_" n below the
// network's directory. The export sees a horizon of 24
// steps; the network's own step count is put back afterwards. A head history shorter than a
// day stops with a message naming its chamber. Two calls with the same n write the same
// files, so the caller keeps them from overlapping.
void export_pressure_statistics_shapefile(NETWORK_BERNOULLI& network, int32_t number);

// The file of the reservoirs' volumes: the step count n right-aligned in 12 characters, then
// one line per step s = 1..n holding, reservoir after reservoir, the volume at s in its
// scientific text cut or padded to 24 characters and a tab. A volume history shorter than n
// steps stops with a message naming its reservoir; a file that cannot be made stops with
// "Error opening file: " and its name.
void write_volume_table(const NETWORK_BERNOULLI& network, std::string_view file_name);

}  // namespace nolt
