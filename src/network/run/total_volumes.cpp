// How much water a network holds: its chamber and pipe totals on the console, and the
// level-volume table of its chambers beside its files.

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/run/network_run.hpp"

namespace nolt {

void write_total_volumes(NETWORK_BERNOULLI& network, double& chamber_volume_total,
                         double& pipe_volume_total, std::optional<int32_t> last_excluded) {
  const int32_t excluded = last_excluded ? (*last_excluded & 1) : 1;
  const int32_t taken = std::max(network.chamber_count - excluded, 0);
  chamber_volume_total = 0.0;
  pipe_volume_total = 0.0;
  double zmin = 1e20;
  double ztop = 0.0;
  // The table loads every chamber with trial heights; each gets back the whole state it held,
  // not one rebuilt from its height: that would set a closed chamber's cushion to the
  // atmosphere and lose the start of the step, the other steps and the extremes of the run.
  std::vector<CHAMBER> saved;
  saved.reserve(static_cast<size_t>(taken));
  for (int32_t k = 1; k <= taken; ++k) {
    CHAMBER& c = network.chamber(k);
    chamber_volume_total += c.total_volume;
    zmin = std::min(zmin, c.position.z);
    ztop = std::max(ztop, c.position.z + c.roof_height);
    saved.push_back(c);
  }
  const double delta = (ztop - zmin) / 100.0;
  std::string table;
  for (int32_t i = 1; i <= 100; ++i) {
    const double z = zmin + (i - 1) * delta;
    double v = 0.0;
    for (int32_t k = 1; k <= taken; ++k) {
      CHAMBER& c = network.chamber(k);
      // A chamber holds no more than up to its top.
      c.load_chamber_initial_state(std::min(z - c.position.z, c.roof_height));
      v += c.volume(1);
    }
    table += list_directed_double(z) + "\t" + list_directed_double(v) + "\n";
  }
  for (PIPE& p : network.pipes) {
    p.compute_pipe_section();
    pipe_volume_total += p.area * p.length;
  }
  // The derived chamber classes add no fields: the base copy is the whole state.
  for (int32_t k = 1; k <= taken; ++k) network.chamber(k) = saved[static_cast<size_t>(k - 1)];
  write_list() << "Volumes :";
  write_list() << "---------";
  write_list();
  write_list() << "Chambers :" << chamber_volume_total << " m3";
  write_list() << "Pipes :" << pipe_volume_total << " m3";
  write_list() << "Total :" << chamber_volume_total + pipe_volume_total << " m3";
  const std::string name = std::string(trim_trailing_blanks(network.simulation_path)) + "_TV.txt";
  if (!write_whole_file(name, table)) stop("Error writing file: " + name);
}

}  // namespace nolt
