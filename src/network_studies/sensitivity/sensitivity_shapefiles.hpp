#pragma once
// Shapefiles of the network studies and the small services around them: the pipes with
// per-variant integer columns, the junctions with the fraction classes of per-chamber values,
// the junctions by client-count class, all pipes gathered into one zone, and three precision
// columns of a node shapefile read back into a text file.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// The pipes as the polyline shapefile file_stem (.shp, .shx, .dbf): each pipe's own attribute
// columns, then, for every entry of selection equal to 1, the columns "Var_1" .. "Var_" NV
// holding pipe_values(pipe, 1, d). pipe_values must hold a row per pipe.
void export_pipe_values_to_shapefile(NETWORK_BERNOULLI& network, std::string_view file_stem,
                                     const Array1<int32_t>& selection,
                                     const Array3<int32_t>& pipe_values);

// Fraction classes of mm_values ("MM"), mv_values ("MV") and of every row r of cov_rows
// ("MCov_" r), all by chamber: the junction shapefile file_prefix + id_a + "_" + id_b below the
// network's directory and the limit file of the same name + ".txt" (the nf limits of every
// column, column after column). mm_values and mv_values come back sorted; file_prefix holds
// the limit file's name on return.
void export_node_value_classes(const NETWORK_BERNOULLI& network, Array1<double>& mv_values,
                               Array1<double>& mm_values, const Array2<double>& cov_rows,
                               const Array1<double>& fractions, std::string& file_prefix,
                               int32_t id_a, int32_t id_b);

// The client-count thresholds t1..t4 (min, then min + 0.25, 0.5, 0.75 of the range, in single
// precision, truncated) over all chambers.
void compute_client_number_thresholds(const NETWORK_BERNOULLI& network, int32_t thresholds[4],
                                      Array1<int32_t>& counts);

// The junctions by client-count class (J - 1 for the smallest J with count <= tJ, 4 above t4;
// the storage chambers 0) as the shapefile "Clients_Number_" N (column "Level") below the
// network's directory, and the thresholds as "Clients_Number_" N ".txt" in the working folder.
void export_client_number_classes(NETWORK_BERNOULLI& network);

// Appends to the zone set one new zone holding every pipe, in network order, with its
// attributes.
void add_network_pipes_zone(NETWORK_BERNOULLI& network, ZONES& zones);

// The columns "Perc_Cl", "VPaPrec_1" and "VPaPrec_4" of the point shapefile shapefile_name
// (without extension) into output_name: per column its name, then one value per point. A
// shapefile with points that lacks one of the columns stops naming it.
void extract_shapefile_precision_columns(std::string_view shapefile_name,
                                         std::string_view output_name);

}  // namespace nolt
