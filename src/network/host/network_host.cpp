#include "network/host/network_host.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "core/console/console.hpp"
#include "core/entry/export.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/chamber_states.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

constexpr size_t host_text_width = 255;

// The first vector of the first zone of the module-level set; nullptr when there is none.
VECTOR* first_host_vector() {
  ZONES& z = host_vectors();
  if (z.zones.count < 1 || z.zones.zone(1).vectors.count < 1) return nullptr;
  return &z.zones.zone(1).vectors.vector(1);
}

// One line per name, one blank before it, written whole through a temporary file.
void write_name_list(const std::string& path, int32_t count,
                     const std::function<std::string(int32_t)>& name_of) {
  std::string out;
  for (int32_t i = 1; i <= count; ++i) out += " " + name_of(i) + "\n";
  if (!write_whole_file(path, out)) write_list() << "WARNING: cannot write the file " << path;
}

NETWORK_PHASE_RUNNER& phase_runner() {
  static NETWORK_PHASE_RUNNER runner = nullptr;
  return runner;
}

// The network's problem freed and let go, and the problem list emptied: the next import
// gives the network a new problem, set up again from the elements it then holds.
void release_network_problem(NETWORK_BERNOULLI& network) {
  if (!network.optimisation_problem) return;
  network.optimisation_problem->free_optimisation_problem();
  network.optimisation_problem.reset();
  network.has_optimisation_problem = 0;
  problem_list().clear_list_of_problems();
}

// Releases the problems the import registered and the network, however the step ends.
struct HOST_NETWORK_RELEASE {
  NETWORK_BERNOULLI& network;
  ~HOST_NETWORK_RELEASE() {
    DYNAMIC_LIST_OF_PROBLEM& problems = problem_list();
    for (int32_t k = 1; k <= problems.count; ++k) {
      if (IPOPT_PROBLEM* p = listed_problem(k)) p->free_optimisation_problem();
    }
    release_network_problem(network);
    problems.clear_list_of_problems();
    network.free_network_components();
  }
};

// The network's program solved over its horizon (kind 1: step by step, each solve started
// from the last, then the histories carried over by one step; any other kind: one solve of
// the whole horizon). The histories keep the solution: every evaluation loads its point into
// the rows of the steps it covers.
//
// Those rows follow the current time, which the module-level network keeps from its last
// computation (past the end time after a run). The solve starts at the run's start time, as
// the time loop does: the step-by-step solve advances the time by one step before each
// solve, and the one-horizon solve is placed with its first step under way (the start time
// plus one time step), so that step r of the horizon is row r, as in a time-stepping run.
// At the start time itself steps 1 and 2 would share row 1 and the last row keep its start
// value.
void solve_network_program(NETWORK_BERNOULLI& network, int32_t run_kind) {
  install_network_run_operations();
  install_network_nlp_values();
  IPOPT_PROBLEM& problem = *network.optimisation_problem;
  network.current_time = network.start_time;
  if (run_kind == 1) {
    problem.solve_mode = 1;
    network.step_count = 1;
  } else {
    network.current_time += network.time_step;
  }
  problem_list().solve_problems_in_list();
  if (run_kind == 1) carry_over_chamber_states(network, true, true);
}

}  // namespace

void set_network_phase_runner(NETWORK_PHASE_RUNNER runner) { phase_runner() = runner; }

NETWORK_BERNOULLI& host_network() {
  static NETWORK_BERNOULLI network;
  return network;
}

NOLT_INTEGER_2D*& host_integer_grid() {
  static NOLT_INTEGER_2D* grid = nullptr;
  return grid;
}

ZONES& host_vectors() {
  static ZONES vectors;
  return vectors;
}

}  // namespace nolt

using namespace nolt;

extern "C" void import_network_and_write_lists(int32_t* reinitialise, int32_t* run_kind,
                                               char* directory, int32_t* chamber_rows,
                                               int32_t* pipe_rows, int32_t* step_columns,
                                               double* chamber_values, double* pipe_values) {
  run_entry([&] {
    NETWORK_BERNOULLI& n = host_network();
    if (*reinitialise == 1) {
      release_network_problem(n);
      n.free_network_components();
    }
    std::string dir(trim_trailing_blanks(std::string_view(directory, host_text_width)));
    import_pipe_network(n, dir);
    const std::string padded = fit_text(dir, host_text_width);
    std::memcpy(directory, padded.data(), host_text_width);
    if (*run_kind == 2 && n.chamber_count > 0) {
      install_network_run_operations();
      run_network_simulation(n);
    } else if (*run_kind != 2 && n.chamber_count > 0 && n.optimisation_problem) {
      solve_network_program(n, *run_kind);
    }
    // The caller's sizes against the network's: what it lacks is 0.0.
    const int32_t rows_c = std::max(0, *chamber_rows), rows_p = std::max(0, *pipe_rows);
    const int32_t steps = std::max(0, *step_columns);
    // A released network keeps its counts over emptied arrays: what it holds is what its
    // arrays hold.
    const int32_t chambers = std::min<int32_t>(n.chamber_count, n.chamber_slots.size());
    const int32_t pipes = std::min<int32_t>(n.pipe_count, n.pipes.size());
    const int32_t have_c = std::min(rows_c, chambers);
    const int32_t have_p = std::min(rows_p, pipes);
    const int32_t have_s = std::min(steps, n.used_step_count);
    if (have_c < rows_c || have_p < rows_p || have_s < steps) {
      write_list() << "WARNING: the network holds " << chambers << " chambers, " << pipes
                   << " pipes and " << n.used_step_count
                   << " steps; the values beyond them are 0";
    }
    std::fill(chamber_values, chamber_values + static_cast<size_t>(rows_c) * steps, 0.0);
    std::fill(pipe_values, pipe_values + static_cast<size_t>(rows_p) * steps, 0.0);
    for (int32_t i = 1; i <= have_p; ++i) {
      const Array1<double>& q = n.pipes(i).discharge;
      for (int32_t j = 1; j <= have_s && j <= q.size(); ++j) {
        pipe_values[static_cast<size_t>(j - 1) * rows_p + (i - 1)] = q(j);
      }
    }
    for (int32_t i = 1; i <= have_c; ++i) {
      const CHAMBER& c = n.chamber(i);
      const Array1<double>& v = i <= n.plain_chamber_count ? c.volume : c.head;
      for (int32_t j = 1; j <= have_s && j <= v.size(); ++j) {
        chamber_values[static_cast<size_t>(j - 1) * rows_c + (i - 1)] = v(j);
      }
    }
    // The import leaves the directory ended by its separator: the list names follow it
    // directly, with no second separator in the path.
    write_name_list(concatenate_texts(dir, "Name_Pipes.txt"), have_p, [&](int32_t i) {
      return std::string(trim_trailing_blanks(n.pipes(i).name));
    });
    write_name_list(concatenate_texts(dir, "Name_Chmbrs.txt"), have_c, [&](int32_t i) {
      return std::string(trim_trailing_blanks(n.chamber(i).name));
    });
  });
}

extern "C" void run_network_phases_for_caller(char* phase_folder, char* network_folder,
                                              int32_t* first, int32_t* second, int32_t* mode,
                                              double* results) {
  run_entry([&] {
    results[0] = results[1] = results[2] = 0.0;
    if (phase_runner() == nullptr) {
      write_list() << "WARNING: the phase study is not available";
      return;
    }
    NETWORK_BERNOULLI& n = host_network();
    HOST_NETWORK_RELEASE release{n};
    phase_runner()(n, trim_trailing_blanks(std::string_view(phase_folder, host_text_width)),
                   trim_trailing_blanks(std::string_view(network_folder, host_text_width)),
                   *first, *second, *mode, results);
  });
}

extern "C" void get_global_array_sizes(int32_t* nx, int32_t* ny) {
  const NOLT_INTEGER_2D* g = host_integer_grid();
  *nx = g != nullptr ? g->nbx : 0;
  *ny = g != nullptr ? g->nby : 0;
}

extern "C" void copy_global_array_values(int32_t* values, int32_t* nx, int32_t* ny) {
  const NOLT_INTEGER_2D* g = host_integer_grid();
  if (g == nullptr) return;
  const int32_t mx = std::min(*nx, g->nbx), my = std::min(*ny, g->nby);
  for (int32_t j = 1; j <= my; ++j) {
    for (int32_t i = 1; i <= mx; ++i) {
      values[static_cast<size_t>(j - 1) * std::max(0, *nx) + (i - 1)] = g->values(i, j);
    }
  }
}

extern "C" void add_point_to_global_vector(double* x, double* y) {
  run_entry([&] {
    ZONES& z = host_vectors();
    if (z.zones.count < 1) {
      auto* zone = new ZONE;
      zone->parent = &z;
      zone->position = 1;
      z.zones.add_zone_to_list(zone);
    }
    ZONE& zone = z.zones.zone(1);
    if (zone.vectors.count < 1) {
      auto* v = new VECTOR;
      v->parent_zone = &zone;
      v->position = 1;
      zone.vectors.add_vector_to_list(v);
    }
    first_host_vector()->add_point_to_vector(*x, *y);
  });
}

extern "C" void write_global_vectors(const char* file_name) {
  run_entry([&] {
    host_vectors().write_zones_file(trim_trailing_blanks(std::string_view(file_name, host_text_width)));
  });
}

extern "C" void get_global_vector_point_count(int32_t* count) {
  const VECTOR* v = first_host_vector();
  *count = v != nullptr ? v->nb_vertices : 0;
}

extern "C" void copy_global_vector_first_point(int32_t* index, double* xs, double* ys) {
  const VECTOR* v = first_host_vector();
  if (v == nullptr || v->first_segment == nullptr || v->first_segment->vertex == nullptr || *index < 1) return;
  xs[*index - 1] = v->first_segment->vertex->x;
  ys[*index - 1] = v->first_segment->vertex->y;
}
