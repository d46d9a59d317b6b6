#include "network_studies/phases/network_phases.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "network/host/network_host.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

constexpr double phase_time_step = 300.0;  // s

bool same_name(std::string_view a, std::string_view b) {
  return trim_trailing_blanks(a) == trim_trailing_blanks(b);
}

void set_first_pattern_row(TABULAR_VALUES& t, double abscissa, double value) {
  if (t.values.size(1) < 1 || t.values.size(2) < 2) t.allocate_tabular_values(1, 2);
  t.values(1, 1) = abscissa;
  t.values(1, 2) = value;
}

// Registered once the topic is loaded, so that the host routine of the network topic reaches
// the phase study above it.
const bool phase_runner_registered = [] {
  set_network_phase_runner(&run_network_phases);
  return true;
}();

}  // namespace

PHASE_SITE_NAMES& phase_site_names() {
  static PHASE_SITE_NAMES names;
  return names;
}

std::string compose_phase_file_name(std::string_view folder, std::string_view subfolder,
                                    std::string_view stem, int32_t first, int32_t second) {
  return clean_text(folder) + clean_text(subfolder) + clean_text(stem) + integer_to_text(first) +
         "_" + integer_to_text(second) + ".bin";
}

std::string read_phase_file_value(const std::string& file_name) {
  std::FILE* f = open_file(file_name, "r");
  if (f == nullptr) stop("The phase file " + file_name + " cannot be opened");
  std::string line, last;
  bool any = false;
  while (read_line(f, line)) {
    // One text value per record, as a list read takes it: blanks, tabs and commas separate
    // values, quotes delimit one; a blank record or a null value leaves the last value.
    std::string field;
    ListReader reader(line);
    if (reader.read(field) != ListStatus::ok || field.empty()) continue;
    last = field;
    any = true;
  }
  std::fclose(f);
  if (!any) stop("The phase file " + file_name + " holds no record");
  // The value is read as a real of a list read: the measuring system may write D exponents.
  double value = 0.0;
  if (!parse_list_real(last, value)) {
    stop("The last record of the phase file " + file_name + " is not a number: " + last);
  }
  // A level or a quantity that is no finite number would reach the balance and the tanks.
  if (!std::isfinite(value)) {
    stop("The last record of the phase file " + file_name + " is no finite number: " + last);
  }
  return last;
}

namespace {

// The real of a value that read_phase_file_value has let through.
double phase_value_real(const std::string& value) {
  double real = 0.0;
  parse_list_real(value, real);
  return real;
}

}  // namespace

void read_phase_values(NETWORK_BERNOULLI& network, std::string_view phase_folder, int32_t& phase,
                       std::string_view element, std::string_view subfolder,
                       const std::array<std::string, 3>& stems, int32_t first, int32_t second,
                       int32_t sign, double& result) {
  result = 0.0;
  double sum = 0.0;
  std::string last;
  for (const std::string& stem : stems) {
    if (same_name(stem, "X")) continue;
    last = read_phase_file_value(compose_phase_file_name(phase_folder, subfolder, stem, first,
                                                         second));
    sum += phase_value_real(last);
  }
  write_list() << last;
  const double dt = network.time_step;
  if (phase >= 1) {
    for (int32_t i = 1; i <= network.pattern_tables.count; ++i) {
      TABULAR_VALUES& t = network.pattern_tables.members(i);
      if (!same_name(t.name, element)) continue;
      set_first_pattern_row(t, dt, sign * sum);
      result = sign * sum;
    }
    return;
  }
  phase = -phase;
  // Without any file read there is no measured level: S is 0 and so is H, not the sentinel
  // of an empty text, which would make up a volume.
  const double last_value = last.empty() ? 0.0 : phase_value_real(last);
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!same_name(c.name, element)) continue;
    for (int64_t s = 1; s <= c.volume_start.size(); ++s) c.volume_start(s) = sum * c.area;
    if (c.volume.size() >= 1 && c.volume_start.size() >= 1) c.volume(1) = c.volume_start(1);
    result = -(sum - last_value) * c.area;
  }
}

int32_t count_network_clients(const NETWORK_BERNOULLI& network) {
  int32_t n = 0;
  for (int64_t k = 1; k <= network.chamber_slots.size(); ++k) {
    const CHAMBER* c = network.chamber_slots(k).get();
    if (c == nullptr) continue;
    for (int64_t g = 1; g <= c->exchange_factor.size(); ++g) {
      n = add_chamber_clients(n, *c, g);
    }
  }
  return n;
}

double impose_client_demand(NETWORK_BERNOULLI& network, double volume, double dt) {
  const int32_t n = count_network_clients(network);
  if (n <= 3) {
    stop("The phase step needs more than 3 clients in the network; it has " +
         integer_to_text(n));
  }
  const double q = std::max(0.0, volume / static_cast<float>(n - 3) / dt);
  for (int32_t i = 1; i <= network.pattern_tables.count; ++i) {
    TABULAR_VALUES& t = network.pattern_tables.members(i);
    for (const std::string_view g : user_group_patterns) {
      if (same_name(t.name, g)) set_first_pattern_row(t, dt, -q);
    }
  }
  return q;
}

void solve_phase_step(NETWORK_BERNOULLI& network, int32_t mode) {
  DYNAMIC_LIST_OF_PROBLEM& problems = problem_list();
  if (mode == 1) {
    for (int32_t i = 1; i <= network.pipe_count; ++i) network.pipes(i).with_inertia = false;
    for (int32_t k = 1; k <= network.chamber_count; ++k) network.chamber(k).is_computed = true;
    problems.solve_problems_in_list();
    for (int32_t k = 1; k <= network.chamber_count; ++k) network.chamber(k).is_computed = false;
    problems.solve_problems_in_list();
    return;
  }
  for (int32_t i = 1; i <= network.pipe_count; ++i) network.pipes(i).with_inertia = true;
  problems.solve_problems_in_list();
}

void read_tank_levels(const NETWORK_BERNOULLI& network, double levels[3]) {
  const PHASE_SITE_NAMES& sites = phase_site_names();
  for (int32_t t = 0; t < 3; ++t) {
    const std::string& tank = sites.tanks[static_cast<size_t>(2 - t)];
    for (int32_t k = 1; k <= network.chamber_count; ++k) {
      const CHAMBER& c = *network.chamber_slots(k);
      // A chamber of that name without stored volume or section has no level to give: the
      // host would get an infinite one. The next chamber of the name is asked instead.
      if (!same_name(c.name, tank) || c.volume.size() < 1 || c.area == 0.0) continue;
      levels[t] = c.volume(1) / c.area;
      break;
    }
  }
}

void run_network_phases(NETWORK_BERNOULLI& network, std::string_view phase_folder,
                        std::string_view network_folder, int32_t first, int32_t second,
                        int32_t mode, double levels[3]) {
  // The program of the network is built and evaluated by the network's own operations, also
  // for a host that set none up.
  install_network_nlp();
  install_network_nlp_values();
  std::string folder(trim_trailing_blanks(network_folder));
  import_pipe_network(network, folder);
  network.time_step = phase_time_step;
  network.step_count = 1;
  network.used_step_count = 1;
  const double dt = network.time_step;
  const PHASE_SITE_NAMES& sites = phase_site_names();

  struct INFLOW {
    std::string_view pattern, subfolder;
    std::array<std::string, 3> stems;
    int32_t sign;
  };
  const INFLOW inflows[3] = {
      {"Brin_Reserv", "Brindel\\", {"Menge_", "X", "X"}, 1},
      {"Orl_Reserv", "Orlhain\\", {"MengeL1_", "MengeL2_", "Menge" + sites.inflow_site + "_"}, 1},
      {"Vossdal_Pattern", "Vossdal\\", {"Menge_", "X", "X"}, -1}};
  double q[3] = {0.0, 0.0, 0.0}, d[3] = {0.0, 0.0, 0.0};
  for (int32_t p = 1; p <= 3; ++p) {
    const INFLOW& in = inflows[p - 1];
    int32_t phase = p;
    read_phase_values(network, phase_folder, phase, in.pattern, in.subfolder, in.stems, first,
                      second, in.sign, q[p - 1]);
  }
  const std::array<std::string, 3> level_stems{"Niveau_", "X", "X"};
  for (int32_t p = 1; p <= 3; ++p) {
    const std::string& tank = sites.tanks[static_cast<size_t>(p - 1)];
    int32_t phase = -p;
    read_phase_values(network, phase_folder, phase, tank, tank + "\\", level_stems, first, second,
                      1, d[p - 1]);
  }
  const double volume = d[0] + d[1] + d[2] + dt * q[0] + dt * q[1] + dt * q[2];
  impose_client_demand(network, volume, dt);
  solve_phase_step(network, mode);
  read_tank_levels(network, levels);
}

}  // namespace nolt
