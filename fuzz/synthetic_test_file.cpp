// Synthetic-network test files: the settings read from group "General" and the tested sample
// sizes built from them, as the test dispatcher reads them before it runs a test.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/synthetic_tests/synthetic_test_settings.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("tests.param", bytes);
  SYNTHETIC_TEST_SETTINGS settings;
  try {
    if (!read_synthetic_test_settings(path, settings)) return;
  } catch (const ProcessStop&) {
    return;
  }
  for (int64_t j = 1; j <= settings.tested_sample_counts.size(); ++j) {
    (void)settings.tested_sample_counts(j);
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      "General :\n"
      "Type of simulation\t2\n"
      "Number of water demand groups\t5\n"
      "Number of used threads\t4\n"
      "Number of simulations\t1000\n"
      "Number of saved simulations\t10\n"
      "Number of Tested Samples\t12\n"
      "Equal samples/simulations\t0\n"
      "Number Test MC1croissant\t50\n"
      "Number Test MC10croissant\t-3\n"
      "Redistribution of customers according to groups\t1\n"
      "Linear solver\t'ma57'\n",
      "General :\nNumber of water demand groups\t1\nNumber of used threads\t1\n"
      "Number of Tested Samples\t9\n",
      "General :\nNumber of used threads\t0\n",
  };
}

}  // namespace nolt::fuzz
