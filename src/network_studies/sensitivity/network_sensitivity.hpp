#pragma once
// The demand sensitivity study of a client network: from the hourly chamber pressures and
// pipe discharges of a base demand case and of demand variants over several samples (days),
// computed beforehand by the caller, the daily means, spreads and correlations with the three
// first chambers, and the sensitivity indices gamma = sum over the samples of
// 0.5 (base - variant)^2 / NS; then their classes, tables and shapefiles in the folder
// "Sensibility_Network/" (below the working folder; the junction shapefiles below the
// network's directory). Nothing is solved here.

#include <cstdint>
#include <string>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"
#include "network_studies/sensitivity/array4.hpp"

namespace nolt {

// The statistics of one study; indices by element and variant.
struct SENSITIVITY_STATISTICS {
  Array2<double> mean_pressure_base, spread_pressure_base;          // chamber, sample
  Array3<double> mean_pressure_variant, spread_pressure_variant;    // chamber, sample, variant
  Array2<double> mean_discharge_base, spread_discharge_base;        // pipe, sample
  Array3<double> mean_discharge_variant, spread_discharge_variant;  // pipe, sample, variant
  Array1<double> average_spread_pressure, average_mean_pressure;    // chamber
  Array3<double> correlation_base;                                  // reference, chamber, sample
  Array4<double> correlation_variant;                         // reference, chamber, sample, variant
  Array2<double> average_correlation;                         // reference, chamber
  Array2<double> index_mean_pressure, index_spread_pressure;  // chamber, variant
  Array2<double> index_mean_discharge, index_spread_discharge;  // pipe, variant
  Array3<double> index_correlation;                             // reference, chamber, variant
  Array1<int32_t> reference_chambers;                           // 1..3
  int32_t constant_series_chambers = 0;   // chambers of a constant day (a zero spread)
  int32_t zero_correlation_chambers = 0;  // chambers whose correlations met a zero spread
};

// Steps 4 to 6 of the study: the daily statistics, the correlations with the reference
// chambers (0 where a spread is 0) and the indices. The network gives the counts and names
// and its used step count (24 after the call). The input extents are checked first: too few
// chambers or extents below the counts, 24 hours, NS or NV stop naming the array.
void compute_sensitivity_statistics(NETWORK_BERNOULLI& network, int32_t sample_count,
                                    int32_t variant_count,
                                    const Array3<double>& pipe_discharge_base,
                                    const Array4<double>& pipe_discharge_variants,
                                    const Array3<double>& chamber_pressure_base,
                                    const Array4<double>& chamber_pressure_variants,
                                    SENSITIVITY_STATISTICS& statistics);

// The whole study: statistics, client classes ("Sensibility_Network/Perc_Clients.txt") and
// every result file (write_sensitivity_results). The study folder is made where missing.
void compute_network_sensitivity(NETWORK_BERNOULLI& network, int32_t sample_count,
                                 int32_t case_number, int32_t variant_count,
                                 const Array3<double>& pipe_discharge_base,
                                 const Array4<double>& pipe_discharge_variants,
                                 const Array3<double>& chamber_pressure_base,
                                 const Array4<double>& chamber_pressure_variants);

// Equal-width thresholds a, a + f1 (b - a), a + f2 (b - a), b with f1, f2 the single-precision
// thirds.
void compute_equal_width_thresholds(double minimum, double maximum, double thresholds[4]);
// j - 1 for the smallest j of 2..4 with x <= thr(j); 0 when none (not a number, above).
int32_t equal_width_class(double x, const double thresholds[4]);

// The second phase: tables, equal-width and quantile classes, node and pipe shapefiles. The
// index tables and the two per-chamber averages come back sorted.
void write_sensitivity_results(
    NETWORK_BERNOULLI& network, int32_t case_number, int32_t sample_count, int32_t variant_count,
    Array2<double>& index_mean_pressure, Array2<double>& index_spread_pressure,
    Array2<double>& index_mean_discharge, Array2<double>& index_spread_discharge,
    Array3<double>& index_correlation, Array1<double>& average_spread_pressure,
    Array1<double>& average_mean_pressure, const Array2<double>& average_correlation,
    const Array1<int32_t>& client_class, const Array1<int32_t>& client_count,
    const Array1<std::string>& chamber_names, const Array1<std::string>& pipe_names);

}  // namespace nolt
