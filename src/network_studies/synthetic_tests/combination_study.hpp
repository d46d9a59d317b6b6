#pragma once
// The combination study of the large synthetic network test: how well random sets of a few
// stored samples reproduce the statistics of all of them, per hour of the day or per day, with
// the worst and best set of every set size written to "Sensibility_Network".

#include <cstdint>
#include <string>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "launcher/results/extracted_results.hpp"

namespace nolt {

// The folders the study reads its fixed combination table from (method 2) and writes its debug
// output to; both the current folder unless set.
struct COMBINATION_STUDY_FOLDERS {
  std::string combination_input;  // joined directly to "Combin_" n "_" S ".txt"
  std::string debug_output;
};
COMBINATION_STUDY_FOLDERS& combination_study_folders();

// x^p as the power gives it (no absolute value taken first: an odd power of a negative base
// stays negative); for a negative base and a fractional p, |x|^p with the sign of x.
double signed_power(double x, double p);

// The file names of set size n: head, worst and best files.
std::string combination_head_file_name(int32_t code, int32_t size, int32_t total_samples);
std::string combination_set_file_name(bool worst, int32_t element_kind, int32_t code,
                                      double moment_order, int32_t basis, int32_t size,
                                      int32_t total_samples);

// The combination table of S sets of every size sizes(1..L) (1-based): S sizes(L) rows by L
// columns, set k of column j in rows (k - 1) n_j + 1 to k n_j. Method 0 draws sets of distinct
// samples per column, 1 draws column L and copies it into every column, 2 reads the file
// "Combin_" n_L "_" S ".txt" of the combination input folder; other methods stop.
void build_combination_table(int32_t method, const Array1<int32_t>& sizes, int32_t n_total,
                             int32_t sets, Array2<int32_t>& table);

// For each set size: S random sets ("Number of sets for simulations") built by "Combine method
// construction" (0 distinct per size, 1 one column cut for every size, 2 read from the
// combination file), their errors against the statistics of all N samples by "Eval. according
// to hours or days" (1 hours), and the head, worst and best files. With special_export the
// chamber results go to the special-chamber export instead.
void compare_mc_simulation_sets(DYNAMIC_LIST_OF_GROUP& params,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& element_lists,
                                DYNAMIC_LIST_OF_EXTRACTED_RESULT& shared_list,
                                int32_t element_count, const Array1<std::string>& element_names,
                                int32_t element_kind, const Array1<int32_t>& set_sizes,
                                int32_t total_samples, int32_t storage_mode, double moment_order,
                                int32_t extraction_code, bool special_export,
                                int32_t thread_count = 1);

}  // namespace nolt
