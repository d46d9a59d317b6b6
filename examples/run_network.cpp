// Imports a network directory and runs it over its periods, on a copy of it:
//
//   run_network DIRECTORY [OUTPUT]
//
// DIRECTORY is a network directory (General_Network.param, Network_Vectors.vecz,
// Reservoirs.vecr, Extra_data_Junctions.jun and their folders). Its files are copied into
// OUTPUT (DIRECTORY's name with "_run" in the current folder by default), which is imported
// and run; the element result files of the run (chamber_<n>.txt, pipe_<n>.txt and their
// gnuplot scripts), the table of every chamber's head by period (heads.txt) and the picture of
// the tank levels and pump flows (tanks_and_pumps.png, gnuplot's png terminal) are written in
// OUTPUT/results: DIRECTORY itself is only read.
//
// For every period the summary gives each chamber's piezometric head and, at the junctions,
// its pressure head above the ground (both without the atmospheric head), the lowest and highest of both, each tank's level, each pump's flow
// and the volume balance of the demands: what the links bring into the junctions against what
// their clients draw. A total of the demands over the run closes it.
//
// The import's WARNING lines (an empty demand file, records it skips) show on the console
// before the summary, as well as in the run's log, OUTPUT/results/run.log.
// A stop of the import or of the run (bad input: the file, the element and the value) ends
// the program with status 1; a wrong command line with status 2; -h or --help prints the
// usage, status 0.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "host_status.hpp"
#include "study_copy.hpp"
#include "network/chambers/chamber.hpp"
#include "network/equations/equations.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/model/network.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/run/network_run.hpp"
#include "network/turbines/pump.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr const char* usage =
    "usage: run_network DIRECTORY [OUTPUT]\n"
    "  copies the network directory DIRECTORY into OUTPUT (DIRECTORY's name with _run in the\n"
    "  current folder by default), imports and runs it there and writes OUTPUT/results";

std::string fixed(double v, int width, int decimals) { return format_fixed(v, width, decimals); }

std::string padded(const std::string& s, size_t width) {
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// A count and its noun, in the plural but for one ("1 pump", "3 pipes").
std::string counted(int32_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// A junction's demand at period s (negative: drawn by its clients), m3/s.
double demand_of(NETWORK_BERNOULLI& n, const CHAMBER& c, int32_t s) {
  double d = 0.0;
  for (int32_t m = 1; m <= c.exchange_name_count; ++m) {
    const TABULAR_VALUES* t = n.exchange_series(c.exchange_ids(m));
    if (t && t->row_count >= 1) d += c.exchange_factor(m) * t->values(std::min(s, t->row_count), 2);
  }
  return d;
}

// What the pipes and pumps bring into chamber c at period s, m3/s.
double link_inflow(NETWORK_BERNOULLI& n, const CHAMBER& c, int32_t s) {
  double q = 0.0;
  for (int32_t i = 1; i <= n.pipe_count; ++i) {
    const PIPE& p = n.pipes(i);
    if (p.downstream_chamber == &c) q += p.discharge(s);
    if (p.upstream_chamber == &c) q -= p.discharge(s);
  }
  for (int32_t i = 1; i <= n.pump_count; ++i) {
    const PUMP_LINEAR& u = n.pumps(i);
    if (u.second_chamber == &c) q += u.discharge(s);
    if (u.first_chamber == &c) q -= u.discharge(s);
  }
  return q;
}

struct EXTREME {
  double value = 0.0;
  std::string name;
  bool set = false;
  void take(double v, const std::string& n, bool lowest) {
    if (!set || (lowest ? v < value : v > value)) {
      value = v;
      name = n;
      set = true;
    }
  }
  std::string text() const { return set ? clean_text(fixed(value, 14, 3)) + " m at " + name : "none"; }
};

// The summary of every period; the heads table and the tank and pump table beside it.
void report_periods(NETWORK_BERNOULLI& n, const std::string& results) {
  const int32_t periods = n.used_step_count;
  const double length = n.period_length > 0.0 ? n.period_length : n.time_step;
  std::string heads =
      "# period, time (s), then the head (m, the atmospheric head included) of every chamber:";
  for (int32_t k = 1; k <= n.chamber_count; ++k) heads += " " + n.chamber(k).name;
  heads += "\n";
  std::string curves = "# time (s), the level (m) of every tank, the flow (m3/s) of every pump\n";
  // The ranges of both axes, widened where a quantity stays constant over the run.
  std::vector<double> levels, flows;
  double total_demand = 0.0, total_delivered = 0.0;
  for (int32_t s = 1; s <= periods; ++s) {
    const double t = s * length;
    write_line(" period " + std::to_string(s) + " of " + std::to_string(periods) + ", t = " +
               clean_text(fixed(t, 14, 1)) + " s");
    write_line("   chamber          head (m)  pressure (m)");
    EXTREME low_head, high_head, low_pressure, high_pressure;
    heads += std::to_string(s) + " " + format_scientific_17(t);
    for (int32_t k = 1; k <= n.chamber_count; ++k) {
      const CHAMBER& c = n.chamber(k);
      const double absolute = c.head(std::min<int64_t>(s, c.head.size()));
      heads += " " + format_scientific_17(absolute);
      // The network's heads hold the atmospheric head; the summary gives the piezometric
      // level and the pressure head above the ground, as a gauge reads it.
      const double h = absolute - network_atmospheric_head;
      low_head.take(h, c.name, true);
      high_head.take(h, c.name, false);
      std::string line = "   " + padded(c.name, 12) + fixed(h, 12, 3);
      if (is_junction(c)) {
        const double p = h - c.position.z;
        low_pressure.take(p, c.name, true);
        high_pressure.take(p, c.name, false);
        line += fixed(p, 14, 3);
      }
      write_line(line);
    }
    heads += "\n";
    write_line("   head      lowest " + low_head.text() + ", highest " + high_head.text());
    write_line("   pressure  lowest " + low_pressure.text() + ", highest " + high_pressure.text());
    std::string tanks = "   tank levels (m)  ", pumps = "   pump flows (m3/s)";
    curves += format_scientific_17(t);
    for (int32_t k = 1; k <= n.plain_chamber_count; ++k) {
      const CHAMBER& c = n.chamber(k);
      const double level = c.level(std::min<int64_t>(s, c.level.size()));
      tanks += " " + c.name + " " + clean_text(fixed(level, 14, 3));
      curves += " " + format_scientific_17(level);
      levels.push_back(level);
    }
    for (int32_t i = 1; i <= n.pump_count; ++i) {
      const PUMP_LINEAR& u = n.pumps(i);
      const double q = u.discharge(std::min<int64_t>(s, u.discharge.size()));
      pumps += " " + u.name + " " + clean_text(format_exponent(q, 14, 4));
      curves += " " + format_scientific_17(q);
      flows.push_back(q);
    }
    curves += "\n";
    write_line(tanks);
    if (n.pump_count > 0) write_line(pumps);
    double demand = 0.0, delivered = 0.0;
    for (int32_t k = n.plain_chamber_count + 1; k <= n.chamber_count; ++k) {
      const CHAMBER& c = n.chamber(k);
      if (!is_junction(c)) continue;
      demand -= demand_of(n, c, s) * length;
      delivered += link_inflow(n, c, s) * length;
    }
    total_demand += demand;
    total_delivered += delivered;
    write_line("   demands (m3)     drawn " + clean_text(fixed(demand, 14, 3)) + ", delivered " +
               clean_text(fixed(delivered, 14, 3)) + ", difference " +
               clean_text(format_exponent(delivered - demand, 14, 3)));
  }
  write_line(" periods                 " + format_integer(periods, 14));
  write_line(" demand volume           " + fixed(total_demand, 14, 3) + " m3");
  write_line(" delivered volume        " + fixed(total_delivered, 14, 3) + " m3");
  write_line(" relative difference     " +
             format_exponent(total_demand != 0.0 ? (total_delivered - total_demand) / total_demand : 0.0, 14, 3));

  const std::string heads_file = join_path(results, "heads.txt");
  if (!write_whole_file(heads_file, heads)) stop("Error writing file: " + heads_file);
  const std::string data = join_path(results, "tanks_and_pumps.dat");
  const std::string picture = join_path(results, "tanks_and_pumps.png");
  std::string script = "set terminal png size 960,540\nset output " + gnuplot_file_name(picture) +
                       "\nset xlabel 'time (h)'\nset ylabel 'tank level (m)'\n";
  if (n.pump_count > 0) script += "set y2label 'pump flow (m3/s)'\nset y2tics\nset ytics nomirror\n";
  const auto range = [](const std::vector<double>& v, double least) {
    if (v.empty()) return std::string("[*:*]");
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const double pad = std::max({0.1 * (*hi - *lo), least, 0.05 * std::abs(*hi)});
    return "[" + format_scientific_17(*lo - pad) + ":" + format_scientific_17(*hi + pad) + "]";
  };
  script += "set yrange " + range(levels, 0.5) + "\n";
  if (n.pump_count > 0) script += "set y2range " + range(flows, 1e-3) + "\n";
  script += "set key outside right\nplot ";
  const std::string data_name = gnuplot_file_name(data);
  int32_t column = 2;
  for (int32_t k = 1; k <= n.plain_chamber_count; ++k, ++column) {
    script += std::string(column > 2 ? ", " : "") + data_name + " using ($1/3600):" +
              std::to_string(column) + " with linespoints title '" + n.chamber(k).name + "'";
  }
  for (int32_t i = 1; i <= n.pump_count; ++i, ++column) {
    script += std::string(column > 2 ? ", " : "") + data_name + " using ($1/3600):" +
              std::to_string(column) + " axes x1y2 with steps lw 2 title '" + n.pumps(i).name + "'";
  }
  script += "\n";
  if (column == 2) {
    write_line(" WARNING: no tank and no pump to draw in " + picture);
    return;
  }
  draw_with_gnuplot(data, curves, join_path(results, "tanks_and_pumps.gp"), script, picture,
                    "tank levels and pump flows over " + std::to_string(periods) + " periods");
}

int run(int argc, char** argv) {
  STUDY_FOLDERS folders;
  if (const int status = read_study_arguments(argc, argv, usage, folders); status >= 0) return status;
  const std::string& directory = folders.folder;
  const std::string& output = folders.output;
  set_pause_enabled(false);
  install_network_equations();
  install_network_run_operations();
  install_network_nlp();
  copy_study_folder(folders);

  write_line(" Importing " + output + " (copied from " + directory + ")");
  NETWORK_BERNOULLI network;
  std::string path = output;
  std::string log_text;
  // The import's and the run's own lines go to the run's log; after a stop, to the screen.
  const auto quietly = [&](const auto& step) {
    bool stopped = false;
    {
      ConsoleCapture lines;
      try {
        step();
      } catch (const ProcessStop&) {
        stopped = true;
      }
      log_text += lines.text();
    }
    if (stopped) write_text(log_text);
    return !stopped;
  };
  if (!quietly([&] { import_pipe_network(network, path); })) return 1;
  // What the import could only warn about (an empty demand file, records it skipped) shows
  // on the console as well as in the log.
  for (size_t at = 0; at < log_text.size();) {
    const size_t end = std::min(log_text.find('\n', at), log_text.size());
    const std::string line = log_text.substr(at, end - at);
    if (line.rfind(" WARNING", 0) == 0) write_line(line);
    at = end + 1;
  }
  if (network.chamber_count < 1) {
    write_text(log_text);
    write_line(" The directory " + output + " holds no network");
    return 1;
  }
  write_line(" " + counted(network.plain_chamber_count, "tank") + ", " +
             counted(network.chamber_count - network.plain_chamber_count, "junction") + ", " +
             counted(network.pipe_count, "pipe") + ", " + counted(network.pump_count, "pump") +
             ", " + counted(network.used_step_count, "period"));
  // A pump that the directory gives no law (the polynomial form without coefficients) adds no
  // head: it passes forward flow and closes against reverse flow.
  for (int32_t i = 1; i <= network.pump_count; ++i) {
    const PUMP_LINEAR& u = network.pumps(i);
    if (u.curve_type >= 0 && u.curve_type != 2 && u.curve_type != 3 &&
        u.head_coefficient_count <= 0) {
      write_line(" WARNING: the pump " + u.name +
                 " has no characteristic (no curve file, no coefficients): it adds no head");
    }
  }
  std::string results = output + "results";
  std::error_code ec;
  fs::remove_all(results, ec);
  if (make_folder_tree(results, true) < 0) stop("The folder " + results + " cannot be made");
  network.write_results = true;
  network.output_path = join_path(results, "");
  if (!quietly([&] { run_network_simulation(network); })) return 1;
  const std::string log = join_path(results, "run.log");
  if (!write_whole_file(log, log_text)) stop("Error writing file: " + log);
  report_periods(network, results);
  return 0;
}

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) {
  return nolt::host_status([&] { return nolt::run(argc, argv); });
}
