// The 1D result set of a network: the header file (node table and step records) and the value
// files, as a reader of a stored run reads them: the header, then the steps.

#include <algorithm>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "results/set_1d/nolt_results_1d.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, 4);
  write_scratch_file("network1.HEAD", parts[0]);
  write_scratch_file("network1.RA", parts[1]);
  write_scratch_file("network1.RH", parts[2]);
  write_scratch_file("network1.RQ", parts[3]);
  NOLT_RESULTS_1D set;
  set.read_header_1d(scratch_folder() + "network1");
  Array1<double> a, q, h;
  double time = 0.0;
  // The steps around both ends, and one outside each.
  for (int32_t k = -1; k <= set.nb_steps + 1; k = k < 4 ? k + 1 : std::max(k + 1, set.nb_steps - 3))
    set.read_time_step_1d(k, time, a, q, h);
}

std::vector<std::string> fuzz_seeds() {
  std::vector<std::string> seeds;
  for (const int32_t n : {0, 1, 3}) {
    for (const int32_t steps : {0, 2}) {
      const std::string name = scratch_folder() + "seed";
      NOLT_RESULTS_1D set;
      set.init_results_1d(name, n);
      set.create_result_files_1d();
      Array2<float> table(n, 3);
      for (int32_t i = 1; i <= n; ++i) table(i, 1) = table(i, 2) = table(i, 3) = 1.5f * i;
      set.write_header_1d(table);
      for (int32_t k = 1; k <= steps; ++k) {
        set.append_header_1d(k, 0.5 * k);
        for (int32_t i = 1; i <= n; ++i)
          for (int32_t c = 1; c <= 4; ++c) set.values(i, c) = 0.25f * (i + c + k);
        set.write_time_step_1d();
      }
      std::vector<std::string> files;
      for (const char* e : {".HEAD", ".RA", ".RH", ".RQ"}) {
        std::string bytes;
        std::FILE* f = std::fopen((name + e).c_str(), "rb");
        for (int c; f && (c = std::fgetc(f)) != EOF;) bytes.push_back(char(c));
        if (f) std::fclose(f);
        files.push_back(bytes);
      }
      seeds.push_back(join_parts(files));
    }
  }
  return seeds;
}

}  // namespace nolt::fuzz
