// Writes the direct exports of the diameter and demand simplifications of the hand-made tree
// and of random networks, one folder each, for the outside check of tests/network/
// check_simplified.py: "diameter_network" and "demand_network" shapefiles and "sources.csv"
// (x,y of each source).

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "network/import/level_simplification.hpp"
#include "network/import/simplification_fixture.hpp"

namespace {

void write_case(const std::string& folder, const std::vector<nolt::test::ELEMENT_LAYOUT>& pipes,
                const std::vector<nolt::test::NAMED_POINT>& sources, std::mt19937& rng) {
  std::filesystem::create_directories(folder);
  std::ostringstream points;
  for (const auto& s : sources) points << s.x << "," << s.y << "\n";
  if (!nolt::write_whole_file(folder + "sources.csv", points.str())) {
    nolt::stop("Error writing file: " + folder + "sources.csv");
  }
  std::string counts;
  std::uniform_int_distribution<int> pick(1, 50);
  for (const auto& p : pipes) counts += p.name + ",pipe," + std::to_string(pick(rng)) + "\n";
  if (!nolt::write_whole_file(folder + "clients.csv", counts)) {
    nolt::stop("Error writing file: " + folder + "clients.csv");
  }
  nolt::DYNAMIC_LIST_OF_CHARACTER fixed;
  const int32_t widths[] = {255};
  fixed.init_list_of_character(widths);
  for (const int32_t mode : {2, 1}) {
    nolt::TREE_ZONES set;
    nolt::test::make_network_vectors(set, pipes, sources);
    std::vector<double> thresholds;
    if (mode == 2) thresholds = {0.3, 0.2, 0.15, 0.1, 0.05};
    std::vector<double> fractions;
    nolt::simplify_network_from_sources(set, folder, thresholds, fixed, mode, nullptr, &fractions,
                                        folder + "clients.csv", 3, 1, 0, 1, 0, "X", 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
    return 2;
  }
  const std::string root = std::string(argv[1]) + "/";
  nolt::ConsoleCapture quiet;
  std::mt19937 rng(2026);
  write_case(root + "tree/", nolt::test::thirty_pipe_tree(), nolt::test::two_sources(), rng);
  for (int32_t run = 0; run < 20; ++run) {
    std::vector<nolt::test::NAMED_POINT> sources;
    const auto pipes = nolt::test::random_network(rng, 20 + run, run % 2 ? 4 : 0, sources);
    write_case(root + "random" + std::to_string(run) + "/", pipes, sources, rng);
  }
  return 0;
}
