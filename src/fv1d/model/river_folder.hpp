#pragma once
// Simulation folders of river networks written by the tests and benchmarks: the skeleton
// ".vecz" of one zone whose vectors are the reaches, a grouped ".param", position-value files
// (one value per node or a value per node given by a function) and the ".cl" conditions.

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/threads/thread_setting.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/network/network_test_support.hpp"

namespace nolt::test {

// The thread count of the step kernels for one test (the host's count of the thread setting,
// and OpenMP's for any other loop), both restored afterwards: a few threads, so that the many
// short parallel loops of a small network do not wait on busy cores.
struct RiverThreads {
  explicit RiverThreads(int n) : saved(omp_get_max_threads()), host(host_thread_setting()) {
    omp_set_num_threads(n);
    host_thread_setting() = n;
  }
  ~RiverThreads() {
    omp_set_num_threads(saved);
    host_thread_setting() = host;
  }
  int saved;
  std::optional<int32_t> host;
};

// A straight reach from (x0, y0) to (x1, y1) in n segments, its bed falling linearly from z0
// to z1 along it.
inline Reach straight_reach(double x0, double y0, double z0, double x1, double y1, double z1,
                            int32_t n) {
  Reach r;
  for (int32_t k = 0; k <= n; ++k) {
    const double s = static_cast<double>(k) / n;
    r.push_back({x0 + s * (x1 - x0), y0 + s * (y1 - y0), z0 + s * (z1 - z0)});
  }
  return r;
}

// One river folder under construction: `folder`/`name` + extension for every file.
struct RiverFolder {
  std::filesystem::path folder;
  std::string name = "river";
  std::vector<Reach> reaches;

  std::string stem() const { return (folder / name).string(); }
  void write(const std::string& extension, const std::string& text) const {
    if (!write_whole_file(stem() + extension, text)) stop("Error writing file: " + stem() + extension);
  }
  void write_skeleton() const {
    std::filesystem::create_directories(folder);
    TREE_ZONES skeleton;
    add_zone(skeleton, reaches);
    skeleton.write_zones_file(stem() + ".vecz");
  }
  // The grouped parameter file: groups of (key, value) lines.
  void write_parameters(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& groups) const {
    std::ostringstream s;
    for (const auto& [group, keys] : groups) {
      s << " " << group << " :\n";
      for (const auto& [key, value] : keys) s << key << "\t" << value << "\n";
    }
    write(".param", s.str());
  }
  // A position-value file with value(reach, segment, x, y) for every segment of every reach.
  void write_values(const std::string& extension,
                    const std::function<double(int32_t, int32_t, double, double)>& value) const {
    std::ostringstream s;
    int32_t n = 0;
    for (const Reach& r : reaches) n += static_cast<int32_t>(r.size()) - 1;
    s << n << "\n";
    s.precision(17);
    for (size_t v = 0; v < reaches.size(); ++v) {
      const Reach& r = reaches[v];
      for (size_t k = 0; k + 1 < r.size(); ++k) {
        const double x = 0.5 * (r[k][0] + r[k + 1][0]);
        const double y = 0.5 * (r[k][1] + r[k + 1][1]);
        s << 1 << " " << v + 1 << " " << k + 1 << " "
          << value(static_cast<int32_t>(v + 1), static_cast<int32_t>(k + 1), x, y) << "\n";
      }
    }
    write(extension, s.str());
  }
  void write_uniform(const std::string& extension, double value) const {
    write_values(extension, [value](int32_t, int32_t, double, double) { return value; });
  }
  // The skeleton and the files of a rectangular channel at rest: two-stage run parameters
  // (end time, Courant number), width, roughness, the start depth when given, no discharge.
  void write_channel(double end_time, double courant, double width, double roughness,
                     std::optional<double> depth) const;
  // The files a network needs that the folder lacks, at the values its nodes start with
  // without them: no roughness, no water, no discharge and no condition at the reach ends (a
  // width of 1 m where no section is given).
  void write_needed_defaults() const {
    namespace fs = std::filesystem;
    const auto lacks = [&](const char* extension) { return !fs::exists(stem() + extension); };
    if (lacks(".width") && lacks(".diam") && lacks(".gtv")) write_uniform(".width", 1.0);
    if (lacks(".rough")) write_uniform(".rough", 0.0);
    if (lacks(".hini") && lacks(".zini") && lacks(".aini")) write_uniform(".hini", 0.0);
    if (lacks(".qini")) write_uniform(".qini", 0.0);
    if (lacks(".cl")) write(".cl", "0\n");
  }
  // Conditions (vector, end 1 first vertex or -1 last, kind, value) of zone 1.
  void write_conditions(const std::vector<std::tuple<int32_t, int32_t, int32_t, double>>& conditions) const {
    std::ostringstream s;
    s.precision(17);
    s << conditions.size() << "\n";
    for (const auto& [vector, end, kind, value] : conditions)
      s << 1 << " " << vector << " " << end << " " << kind << " " << value << "\n";
    write(".cl", s.str());
  }
};

// The process's current folder for one scope (made when missing), restored afterwards.
struct CurrentFolder {
  explicit CurrentFolder(const std::filesystem::path& p) : saved(std::filesystem::current_path()) {
    std::filesystem::create_directories(p);
    std::filesystem::current_path(p);
  }
  ~CurrentFolder() { std::filesystem::current_path(saved); }
  std::filesystem::path saved;
};

// The usual run parameters: end time, write interval (in time), stages and Courant number.
inline std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
run_parameters(double end_time, double write_interval, int32_t stages = 2, double courant = 0.5,
               int32_t iterations = 100000000) {
  const auto text = [](double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
  };
  return {{"Time", {{"Maximum iteration", std::to_string(iterations)}, {"Maximum time", text(end_time)}}},
          {"Results", {{"Write frequency", text(write_interval)}, {"Write type", "2"}}},
          {"Temporal scheme", {{"RK model", std::to_string(stages)}, {"Courant Number", text(courant)}}}};
}

inline void RiverFolder::write_channel(double end_time, double courant, double width, double roughness,
                                       std::optional<double> depth) const {
  write_skeleton();
  write_parameters(run_parameters(end_time, 1e9, 2, courant));
  write_uniform(".width", width);
  write_uniform(".rough", roughness);
  if (depth) write_uniform(".hini", *depth);
  write_uniform(".qini", 0.0);
}

// The network of folder f, its skeleton read and set up from its files, not run; results off.
template <class NETWORK>
std::unique_ptr<NETWORK> read_folder_network(const RiverFolder& f) {
  auto network = std::make_unique<NETWORK>();
  network->set_simulation_paths(f.folder.string() + "/", f.name);
  network->read_skeleton_vecz_1d();
  network->results_enabled = false;
  return network;
}

// A straight channel of `cells` cells (width 10 m, Manning 0.03, bed from 10 m falling by
// `slope`), its start depths by depth(x), no discharge, a closed upstream end and the outlet
// condition (kind, value), initialised from its files in `folder` and not run; results off.
// With `outlet_first` the reach starts at the outlet, its bed rising from 10 - slope x length.
template <class NETWORK>
std::unique_ptr<NETWORK> channel_in_folder(const std::filesystem::path& folder, int32_t cells, double length,
                                           double slope, const std::function<double(double)>& depth,
                                           int32_t outlet_kind, double outlet_value,
                                           bool outlet_first = false) {
  RiverFolder f;
  f.folder = folder;
  f.reaches = {outlet_first ? straight_reach(0, 0, 10.0 - slope * length, length, 0, 10.0, cells)
                            : straight_reach(0, 0, 10.0, length, 0, 10.0 - slope * length, cells)};
  f.write_skeleton();
  f.write_parameters(run_parameters(1e5, 1e9, 2, 0.4));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return depth(x); });
  f.write_uniform(".qini", 0.0);
  const int32_t outlet_end = outlet_first ? 1 : -1;
  f.write_conditions({{1, -outlet_end, 99, 0.0}, {1, outlet_end, outlet_kind, outlet_value}});
  auto network = std::make_unique<NETWORK>();
  network->set_simulation_paths(f.folder.string() + "/", f.name);
  network->read_skeleton_vecz_1d();
  network->results_enabled = false;
  return network;
}

// Each (node, discharge) brought in by a variable zone of law 1 of its own (c3 = 0,
// c2 = discharge / L), the zones numbered in the given order.
inline void feed_nodes(NETWORK_1D_FV_PW& network, const std::vector<std::pair<NODE_1D_FV*, double>>& inflows) {
  const auto n = static_cast<int32_t>(inflows.size());
  network.variable_infiltration_zones.allocate(n);
  for (int32_t k = 1; k <= n; ++k) {
    auto [node, discharge] = inflows[static_cast<size_t>(k - 1)];
    VARIABLE_INFILTRATION_ZONE_1D& zone = network.variable_infiltration_zones(k);
    zone.network = &network;
    zone.node_count = 1;
    zone.nodes.allocate(1);
    zone.nodes(1) = node;
    zone.law = 1;
    zone.coefficients.allocate(3);
    zone.coefficients(1) = 0.0;
    zone.coefficients(2) = discharge / node->length;
    zone.coefficients(3) = 0.0;
    zone.init_zone_volumes_1d();
  }
  network.nb_variable_infiltration_zones = n;
}

// `discharge` brought into the node at the channel's upstream end (its smallest x) by one
// variable zone of law 1 (c3 = 0, c2 = discharge / L).
inline void feed_first_node(NETWORK_1D_FV_PW& network, double discharge) {
  NODE_1D_FV* first = network.nodes(1).get();
  for (int32_t i = 2; i <= network.node_count; ++i)
    if (network.nodes(i)->x < first->x) first = network.nodes(i).get();
  feed_nodes(network, {{first, discharge}});
}

// The steady-state driver's settings of an outlet depth of 3 m and no infiltration group.
inline DYNAMIC_LIST_OF_GROUP driver_settings(int32_t evol_domain, int32_t min_nodes, int32_t accelerator,
                                             double prec_final, double prec_partial = 0.01,
                                             int32_t rk = 1, int32_t have_to_write = 0) {
  DYNAMIC_LIST_OF_GROUP s;
  s.init_parameter_groups();
  s.add_group("downstream_bc");
  s.add_double_parameter(3.0, "value");
  s.add_integer1_parameter(int8_t{1}, "which_bc");
  s.add_group("infil_zones");
  s.add_integer_parameter(0, "nb");
  s.add_group("optim_methods");
  s.add_integer_parameter(evol_domain, "evol_domain");
  s.add_integer_parameter(min_nodes, "nb_min_nodes_in_list");
  s.add_integer_parameter(accelerator, "accelerator");
  s.add_group("precision");
  s.add_double_parameter(prec_final, "prec final");
  s.add_double_parameter(prec_partial, "prec partial");
  s.add_group("temporal scheme");
  s.add_integer_parameter(rk, "RK");
  s.add_group("results");
  s.add_integer_parameter(have_to_write, "have_to_write");
  return s;
}

}  // namespace nolt::test
