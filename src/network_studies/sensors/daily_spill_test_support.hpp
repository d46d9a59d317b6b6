#pragma once
// Test helper of the sensor studies: a spill file of day tables written from a formula.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "launcher/results/extracted_results.hpp"

namespace nolt::test {

// `tables` records, record k with identifier k and `rows` rows: x(k, h) in column 1, 0 in
// column 2. The file's folder is made when missing.
inline void write_daily_spill(const std::string& file, int32_t tables,
                              const std::function<double(int32_t, int32_t)>& x, int32_t rows = 24) {
  std::string bytes;
  for (int32_t k = 1; k <= tables; ++k) {
    EXTRACTED_RESULT r;
    r.identifier = k;
    r.kind = 1;
    r.nb_values = rows;
    r.has_values = rows > 0;
    if (rows > 0) {
      r.values = Array2<double>(rows, 2);
      for (int32_t h = 1; h <= rows; ++h) {
        r.values(h, 1) = x(k, h);
        r.values(h, 2) = 0.0;
      }
    }
    bytes += encode_extracted_result(r);
  }
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace nolt::test
