#pragma once
// The special-chamber export of the combination study: how many samples the chambers'
// statistics need. Basis 1 follows the chamber-hour pairs of largest and smallest spread along
// random orders of the samples; basis 2 finds, set after set, the sample count from which every
// chamber's confidence half-width stays under the threshold, with the envelope and trajectory of
// the running deviations; basis 3 writes the daily tables of every chamber.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "launcher/results/extracted_results.hpp"

namespace nolt {

// set_sizes and set_count are the caller's: afterwards set_count is the export's set count S and
// every entry of set_sizes is N (S entries in the days bases). The debug files go to the debug
// output folder of combination_study_folders().
void export_special_chmbr_results(DYNAMIC_LIST_OF_GROUP& params,
                                  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& chamber_list,
                                  Array1<int32_t>& set_sizes, int32_t total_samples,
                                  int32_t& set_count, int32_t chamber_count,
                                  int32_t extraction_code, Array1<DOUBLE_ARRAY>& result_buffer,
                                  int32_t evaluation_basis, int32_t thread_count);

// What the days analysis works on and leaves (the tables of the export for basis 2).
struct SPECIAL_DAYS_ANALYSIS {
  const Array2<double>* day_std = nullptr;     // (chamber, sample)
  const Array2<int32_t>* set_permutations = nullptr;  // column 1: S runs of N sample numbers
  Array1<int32_t> shown_counts;
  Array1<int32_t> special_samples;  // P set counts; the last is S
  double threshold = 0.01;
  double z = 1.96;
  int32_t thread_count = 1;
  int32_t trajectory = 0;  // "Show trajectory of STD temporal variance"
  // Results.
  Array1<int32_t> acceptance_sizes;
  Array1<double> envelope;
  Array2<double> chamber_max_std;  // (chamber, K)
  std::string acceptance_text, envelope_text, trajectory_text;
};

// The basis-2 analysis over the S sets; console lines as it goes. Results and console lines
// are the same on any number of threads.
void run_special_days_analysis(SPECIAL_DAYS_ANALYSIS& a);

}  // namespace nolt
