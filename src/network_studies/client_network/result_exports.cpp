#include "network_studies/client_network/result_exports.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_network/state_series.hpp"

namespace nolt {

namespace {

std::string number_text(double v) { return std::string(trim_blanks(double_to_text(v))); }

// One formatted record per line, the file committed whole.
class RECORD_FILE {
 public:
  void line(std::string_view text) {
    contents_ += text;
    contents_ += '\n';
  }
  void field(std::string_view text) { line(fit_text(text, 255)); }
  void number(int32_t v) { line(integer_to_text(v)); }
  void number(double v) { line(number_text(v)); }
  void write(std::string_view file) const {
    const std::string name(trim_blanks(file));
    if (!write_whole_file(name, contents_)) stop("Error writing file: " + name);
  }

 private:
  std::string contents_;
};

// Steps whose values every series of the network holds.
int32_t stored_steps(const NETWORK_BERNOULLI& network) { return std::max(network.used_step_count, 0); }

void require_steps(const Array1<double>& series, int32_t steps, std::string_view kind,
                   std::string_view name) {
  require_series_length(series.size(), steps, "The result export", kind, name);
}

}  // namespace

void export_network_mean_results(const NETWORK_BERNOULLI& network,
                                 std::string_view pipe_means_file,
                                 std::string_view node_means_file) {
  const int32_t t_count = stored_steps(network);
  const int32_t reservoirs = network.plain_chamber_count;
  RECORD_FILE pipes;
  pipes.field("Pipes");
  pipes.number(network.pipe_count);
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    const PIPE& p = network.pipes(i);
    require_steps(p.discharge, t_count, "pipe", p.name);
    // Running sums of each step's share, in step order.
    double discharge = 0.0, velocity = 0.0;
    for (int32_t k = 1; k <= t_count; ++k) {
      discharge += std::abs(p.discharge(k)) / t_count;
      velocity += std::abs(p.discharge(k)) / p.area / t_count;
    }
    pipes.line(number_text(discharge) + "," + number_text(velocity));
  }
  RECORD_FILE nodes;
  nodes.field("Reservoirs");
  nodes.number(reservoirs);
  for (int32_t j = 1; j <= reservoirs; ++j) {
    const CHAMBER& c = *network.chamber_slots(j);
    require_steps(c.volume, t_count, "reservoir", c.name);
    double mean = 0.0;
    for (int32_t k = 1; k <= t_count; ++k) mean += c.volume(k) / t_count;
    nodes.number(mean);
  }
  nodes.field("Junctions");
  nodes.number(network.chamber_count - reservoirs);
  for (int32_t j = reservoirs + 1; j <= network.chamber_count; ++j) {
    const CHAMBER& c = *network.chamber_slots(j);
    require_steps(c.head, t_count, "chamber", c.name);
    require_steps(c.air_pressure, t_count, "chamber", c.name);
    double mean = 0.0;
    for (int32_t k = 1; k <= t_count; ++k) {
      mean += (c.head(k) - c.position.z - c.get_chamber_air_pressure_head(network.fluid, k)) /
              t_count;
    }
    nodes.number(mean);
  }
  pipes.write(pipe_means_file);
  nodes.write(node_means_file);
}

std::vector<std::string> read_pipe_selection_file(std::string_view selection_file) {
  const std::string name(trim_blanks(selection_file));
  // Closed on every way out, a stop on a bad count included.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(open_file(name, "r"), &std::fclose);
  if (f == nullptr) stop("The pipe selection file " + name + " cannot be opened");
  std::vector<std::string> names;
  std::string line;
  if (!read_line(f.get(), line)) return names;
  const int32_t announced = text_to_integer(fit_text(line, 255));
  while (static_cast<int32_t>(names.size()) < announced && read_line(f.get(), line)) {
    names.emplace_back(trim_trailing_blanks(fit_text(line, 255)));
  }
  if (static_cast<int32_t>(names.size()) < announced) {
    write_list() << "WARNING: the pipe selection file " << name << " announces "
                 << integer_to_text(announced) << " names and holds "
                 << integer_to_text(static_cast<int32_t>(names.size()));
  }
  return names;
}

void export_network_time_series(const NETWORK_BERNOULLI& network, std::string_view velocity_file,
                                std::string_view head_file,
                                std::optional<std::string_view> selection_file,
                                std::optional<std::string_view> pipe_names_file) {
  const int32_t t_count = stored_steps(network);
  Array1<bool> selected(network.pipe_count);
  selected.fill(!selection_file.has_value());
  if (selection_file) {
    const std::vector<std::string> names = read_pipe_selection_file(*selection_file);
    for (int32_t i = 1; i <= network.pipe_count; ++i) {
      for (const std::string& s : names) {
        if (network_names_match(network.pipes(i).name, s)) {
          selected(i) = true;
          break;
        }
      }
    }
  }
  RECORD_FILE velocities;
  velocities.number(network.pipe_count);
  double volume = 0.0;
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    volume += network.pipes(i).length * network.pipes(i).area;
    require_steps(network.pipes(i).discharge, t_count, "pipe", network.pipes(i).name);
  }
  velocities.number(volume);
  for (int32_t k = 1; k <= t_count; ++k) {
    for (int32_t i = 1; i <= network.pipe_count; ++i) {
      if (selected(i)) velocities.number(network.pipes(i).discharge(k) / network.pipes(i).area);
    }
  }
  RECORD_FILE heads;
  heads.number(network.chamber_count);
  for (int32_t j = 1; j <= network.chamber_count; ++j) {
    require_steps(network.chamber_slots(j)->head, t_count, "chamber",
                  network.chamber_slots(j)->name);
  }
  for (int32_t k = 1; k <= t_count; ++k) {
    for (int32_t j = 1; j <= network.chamber_count; ++j) {
      heads.number(network.chamber_slots(j)->head(k));
    }
  }
  velocities.write(velocity_file);
  heads.write(head_file);
  if (pipe_names_file) {
    RECORD_FILE names;
    names.number(network.pipe_count);
    for (int32_t i = 1; i <= network.pipe_count; ++i) names.field(network.pipes(i).name);
    names.write(*pipe_names_file);
  }
}

}  // namespace nolt
