#pragma once
// A test recorder of the series rows that each evaluation of a network program reads.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "network/model/network_equations.hpp"
#include "network/nlp/nlp_positions.hpp"

namespace nolt::test {

// While it lives, every evaluation of a network program records the series row of each step of
// its horizon (at least its first), one list per change; the evaluator it found is restored.
class HORIZON_ROW_RECORDER {
 public:
  HORIZON_ROW_RECORDER() : saved_(network_program_evaluator()) {
    network_program_evaluator() = [this](NETWORK_BERNOULLI& n) {
      std::vector<int32_t> r;
      for (int32_t i = 1; i <= std::max(n.step_count, 1); ++i) r.push_back(time_step_index(n, i));
      if (rows.empty() || rows.back() != r) rows.push_back(r);
      saved_(n);
    };
  }
  HORIZON_ROW_RECORDER(const HORIZON_ROW_RECORDER&) = delete;
  HORIZON_ROW_RECORDER& operator=(const HORIZON_ROW_RECORDER&) = delete;
  ~HORIZON_ROW_RECORDER() { network_program_evaluator() = saved_; }

  std::vector<std::vector<int32_t>> rows;

 private:
  std::function<void(NETWORK_BERNOULLI&)> saved_;
};

}  // namespace nolt::test
