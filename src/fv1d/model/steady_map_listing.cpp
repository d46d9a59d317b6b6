// The pseudo-time map of the steady-state driver on the backwater channel of its benchmark
// (400 cells of 12.5 m, outlet depth 3.0 m, 20 m3/s by a variable zone on the first node behind
// a closed upstream end), for the Anderson reference of steady_map_anderson.py.
//
// "driver a": the driver with "accelerator" a over the whole network ("evol_domain" 0,
// "nb_min_nodes_in_list" 1, "prec final" 1e-8); prints the pseudo-time steps it made.
// "map": the driver without the accelerator and with a tolerance it never meets serves its step
// on standard input and output: it prints the count n of computed nodes and their areas, then,
// for every line "x a1 .. an" read, sets those areas (step-start and stage values, with their
// section geometry), makes the driver's pseudo-time step and prints its time step and the n
// areas it reached. The step is the driver's own: its settings, its reach sweep after the step,
// its bookkeeping between the steps. Two equal lines in a row would end the driver's pass (its
// areas no longer change); the end of the input ends the program.
#include <omp.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder.hpp"

namespace nolt {
namespace {

struct END_OF_INPUT {};

// Each of the driver's steps begins with the time step: there the areas it would step from are
// replaced by those read, and the areas of the step before are printed. The first pass (1000
// steps, since its tolerance is never met) is left to run alone, so that every step served is
// one of the final pass, whose limit is never reached: a pass that ends between two served
// steps would begin the next with its own adjustment of the last node. Before its first step,
// the first pass's areas are kept: those of the start, with that node adjusted.
class SERVED_NETWORK : public NETWORK_1D_FV_PW {
 public:
  void evaluate_time_step() override {
    DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT& list = computed_nodes;
    if (calls == 0)
      for (int32_t i = 1; i <= list.count; ++i) start.push_back(list.at(i).unknowns(2).start_value);
    if (calls++ < 1000) {
      NETWORK_1D_FV_PW::evaluate_time_step();
      return;
    }
    if (calls == 1001) {
      std::printf("%d\n", list.count);
      for (double a : start) std::printf("%.17g\n", a);
    } else {
      std::printf("%.17g\n", served_step);
      for (int32_t i = 1; i <= list.count; ++i) std::printf("%.17g\n", list.at(i).unknowns(2).start_value);
    }
    std::fflush(stdout);
    std::string word;
    if (!(std::cin >> word) || word != "x") throw END_OF_INPUT{};
    for (int32_t i = 1; i <= list.count; ++i) {
      NODE_1D_FV& node = list.at(i);
      double a = 0.0;
      if (!(std::cin >> a)) throw END_OF_INPUT{};
      node.unknowns(2).start_value = node.unknowns(2).current_value = a;
      node.update_section_geometry_1d(1);
    }
    NETWORK_1D_FV_PW::evaluate_time_step();
    served_step = time_step;
  }
  int64_t calls = 0;
  std::vector<double> start;
  double served_step = 0.0;
};

template <class NETWORK>
std::unique_ptr<NETWORK> backwater_channel(const std::filesystem::path& folder) {
  auto network = test::channel_in_folder<NETWORK>(folder, 400, 5000.0, 0.001, [](double) { return 2.0; }, 1, 3.0);
  test::feed_first_node(*network, 20.0);
  return network;
}

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  using namespace nolt;
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (!(mode == "map" || (mode == "driver" && argc == 3))) {
    std::fprintf(stderr, "usage: %s driver accelerator | map\n", argv[0]);
    return 2;
  }
  omp_set_num_threads(1);
  host_thread_setting() = 1;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("nolt_steady_map_" + std::to_string(getpid()));
  int status = 0;
  {
    ConsoleCapture quiet;
    if (mode == "driver") {
      auto network = backwater_channel<NETWORK_1D_FV_PW>(folder);
      DYNAMIC_LIST_OF_GROUP settings = test::driver_settings(0, 1, std::stoi(argv[2]), 1e-8);
      network->iterate_till_converged(settings);
      std::printf("%d\n", network->iteration);
    } else {
      auto network = backwater_channel<SERVED_NETWORK>(folder);
      DYNAMIC_LIST_OF_GROUP settings = test::driver_settings(0, 1, 0, 1e-300);
      try {
        network->iterate_till_converged(settings);
        status = 1;  // the driver ended before the input
      } catch (const END_OF_INPUT&) {
      }
    }
  }
  std::filesystem::remove_all(folder);
  return status;
}
