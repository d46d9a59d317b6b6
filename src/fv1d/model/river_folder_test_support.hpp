#pragma once
// The river folders of the tests, each under the test's own temporary folder.

#include "fv1d/model/river_folder.hpp"
#include "test_support.hpp"

namespace nolt::test {

// The channel of channel_in_folder written under `tag` of the test's temporary folder.
template <class NETWORK>
std::unique_ptr<NETWORK> initialised_channel(const std::string& tag, int32_t cells, double length,
                                             double slope, const std::function<double(double)>& depth,
                                             int32_t outlet_kind, double outlet_value,
                                             bool outlet_first = false) {
  return channel_in_folder<NETWORK>(temp_dir() / tag, cells, length, slope, depth, outlet_kind, outlet_value,
                                    outlet_first);
}

}  // namespace nolt::test
