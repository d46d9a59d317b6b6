// The position-value files of a river network (".lengths", ".width", ".diam", ".top", ".aini",
// ".hini", ".zini", ".qini", ".rough": a count, then zone, vector, segment and value a
// record): one input cut into the nine files (an empty part leaves its file out, but for
// ".width", which then gives every segment 5 m), read with the rest of a small network of two
// reaches from its folder as a run reads them, then one step computed from what was read.

#include <array>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder.hpp"

namespace nolt::fuzz {

namespace {

// In the order of the parts.
constexpr std::array<const char*, 9> extensions = {".lengths", ".width", ".diam", ".top",  ".aini",
                                                   ".hini",    ".zini",  ".qini", ".rough"};

}  // namespace

void fuzz_one(std::string_view bytes) {
  // One thread: the step's barriers would otherwise spin on every core, and an input's time
  // would depend on the machine's load more than on the input.
  test::RiverThreads one_thread{1};
  clear_scratch_folder();
  const std::vector<std::string_view> parts = split_parts(bytes, extensions.size());
  test::RiverFolder f;
  f.folder = scratch_folder();
  f.name = "case";
  // Reach 1 of 6 cells to the outlet, reach 2 of 4 cells joining it.
  f.reaches = {test::straight_reach(40, 0, 9.6, 100, 0, 9.0, 6),
               test::straight_reach(40, 40, 10.0, 40, 0, 9.6, 4)};
  f.write_skeleton();
  f.write_conditions({{2, 1, 99, 0.0}, {1, -1, 2, 10.0}});
  for (size_t k = 0; k < extensions.size(); ++k) {
    if (!parts[k].empty()) {
      f.write(extensions[k], std::string(parts[k]));
    } else if (std::string_view(extensions[k]) == ".width") {
      f.write_uniform(".width", 5.0);
    }
  }
  // The files the model needs that the input leaves empty, so that it reaches the step.
  f.write_needed_defaults();
  ConsoleCapture quiet;
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(scratch_folder(), "case");
  network.read_skeleton_vecz_1d();
  network.results_enabled = false;
  network.end_time = 10.0;
  network.evaluate_dt_1d_fv();
  network.compute_one_time_step_1d_fv();
}

std::vector<std::string> fuzz_seeds() {
  // Every segment of both reaches, its value from the reach and segment.
  const auto all = [](double first, double step) {
    std::string text = "10\n";
    for (int v = 1; v <= 2; ++v)
      for (int s = 1; s <= (v == 1 ? 6 : 4); ++s)
        text += "1 " + std::to_string(v) + " " + std::to_string(s) + " " +
                std::to_string(first + step * (s + 6 * (v - 1))) + "\n";
    return text;
  };
  return {
      join_parts({"", "", "", "", "", all(0.5, 0.01), "", all(0.0, 0.0), all(0.03, 0.0)}),
      join_parts({all(10.0, 0.5), all(4.0, 0.1), "", all(9.0, -0.05), "", "", all(10.5, 0.0),
                  "2\n1 1 1 0.5\n1 2 4 -0.5\n", "1\n1 1 0 0.02\n"}),
      join_parts(
          {"", "", "3\n1 1 1 2.0\n1 1 2 2.5\n1 2 3 1.0\n", "", all(1.0, 0.2), "", "", "", ""}),
      join_parts({"0\n", "1\n1 2 4 3\n", "", "", "", "2\n1 1 6 0\n1,1,5,1e0\n", "", "", ""}),
  };
}

}  // namespace nolt::fuzz
