#pragma once
// The river folders of the tests, each under the test's own temporary folder.

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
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

// The message of the stop that reading the network of folder f gives (its logs closed); a
// test failure and an empty text when the reading goes through.
inline std::string reading_stop(const RiverFolder& f) {
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(f.folder.string() + "/", f.name);
  ConsoleCapture quiet;
  std::string message;
  try {
    network.read_skeleton_vecz_1d();
    ADD_FAILURE() << "no stop reading " << f.stem();
  } catch (const ProcessStop& e) {
    message = e.message();
  }
  network.close_simulation_logs();
  return message;
}

}  // namespace nolt::test
