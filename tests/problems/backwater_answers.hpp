#pragma once
// The answer files of backwater_m1.py: depth by cell count and node centre x, each line
// "cells x depth", comment lines beginning with '#'.

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace nolt::test {

inline std::map<int32_t, std::map<double, double>> read_backwater_answers(const std::string& path) {
  std::map<int32_t, std::map<double, double>> answers;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int32_t cells = 0;
    double x = 0.0, h = 0.0;
    s >> cells >> x >> h;
    answers[cells][x] = h;
  }
  return answers;
}

}  // namespace nolt::test
