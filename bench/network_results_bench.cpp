// A side x side lattice of junctions between two reservoirs, written as a network directory,
// imported from it, brought to its static start and run over 24 hourly periods by the
// network's Newton loop (sparse system, direct solver), once without and once with its
// result files. The loop without files is the reference of the same run; the writer is timed
// alone on the computed network, making the calls the loop makes (opening, a line a period,
// the last lines and the scripts).
// Counters (seconds, and ratios to the loop without files):
//   import_s, start_s, loop_s, loop_with_results_s, writer_s;
//   writer_to_solve = writer_s / loop_s (goal at most 1);
//   import_to_solve = import_s / loop_s (goal at most 2);
//   open_files_peak: the most files the process held open at once while the loop wrote its
//   results (goal at most 512; the usual limit of a process is 1,024).
// The argument is the side: 20 (400 junctions) and 100 (10^4 junctions, some 50,000 result
// files and 90,000 scripts), so that the growth with the network shows.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/output/network_results.hpp"
#include "network/preparation/chamber_exchanges.hpp"
#include "network/run/network_run.hpp"

namespace {

// Streams opened through fopen (or fopen64) and not yet closed: every file of the toolkit
// opens there.
std::unordered_set<std::FILE*>& open_streams() {
  static std::unordered_set<std::FILE*> streams;
  return streams;
}
size_t open_streams_peak = 0;

template <class F>
std::FILE* counted(const char* name, const char* path, const char* mode) {
  static const F real = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  std::FILE* f = real(path, mode);
  if (f != nullptr) {
    open_streams().insert(f);
    open_streams_peak = std::max(open_streams_peak, open_streams().size());
  }
  return f;
}

}  // namespace

extern "C" {
// The C library's own functions, called through; counting what this process opens.
std::FILE* fopen(const char* path, const char* mode) {
  return counted<std::FILE* (*)(const char*, const char*)>("fopen", path, mode);
}
std::FILE* fopen64(const char* path, const char* mode) {
  return counted<std::FILE* (*)(const char*, const char*)>("fopen64", path, mode);
}
int fclose(std::FILE* f) {
  using F = int (*)(std::FILE*);
  static const F real = reinterpret_cast<F>(dlsym(RTLD_NEXT, "fclose"));
  open_streams().erase(f);
  return real(f);
}
}

namespace {

using namespace nolt;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Descriptors the process holds now.
int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    --n;  // the listing's own
  }
  return n;
}

void vector_record(std::ostream& o, const std::string& name, double x1, double y1, double z1,
                   double x2, double y2, double z2) {
  o << name << "\n2\n"
    << x1 << " " << y1 << " " << z1 << "\n"
    << x2 << " " << y2 << " " << z2 << "\n"
    << "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
    << "\"...\",5,0.0,0.0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
}

// The network directory: junction J(i, j) at (100 i, 100 j), bottom 5 m; reservoir R1 (bottom
// 20 m) beside J(1, 1), R2 (bottom 0 m) beside J(side, side); pipes of 100 m, 0.3 m (0.8 m
// from the reservoirs), roughness 0.1 mm.
void write_lattice_directory(const std::filesystem::path& dir, int side) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "Network_Vectors");
  const auto junction = [side](int i, int j) { return "J" + std::to_string((j - 1) * side + i); };
  std::ostringstream vectors, diameters, roughness;
  int count = 0;
  std::ostringstream records;
  const auto pipe = [&](double x1, double y1, double z1, double x2, double y2, double z2,
                        double d) {
    ++count;
    vector_record(records, "P" + std::to_string(count), x1, y1, z1, x2, y2, z2);
    diameters << "1," << count << "," << d << "\n";
    roughness << "1," << count << ",0.0001\n";
  };
  pipe(0, 100, 20, 100, 100, 5, 0.8);
  pipe(100.0 * side, 100.0 * side, 5, 100.0 * (side + 1), 100.0 * side, 0, 0.8);
  for (int j = 1; j <= side; ++j) {
    for (int i = 1; i <= side; ++i) {
      if (i < side) pipe(100.0 * i, 100.0 * j, 5, 100.0 * (i + 1), 100.0 * j, 5, 0.3);
      if (j < side) pipe(100.0 * i, 100.0 * j, 5, 100.0 * i, 100.0 * (j + 1), 5, 0.3);
    }
  }
  std::ofstream(dir / "Network_Vectors.vecz") << "0.0 0.0\n1\npipes\n"
                                              << count << "\n"
                                              << records.str();
  std::ofstream(dir / "Network_Vectors" / "Diameter.D") << diameters.str();
  std::ofstream(dir / "Network_Vectors" / "Rugosity.D") << roughness.str();
  std::ofstream(dir / "Reservoirs.vecr")
      << "2\n0.0,100.0,20.0,R1\n"
      << 100.0 * (side + 1) << "," << 100.0 * side << ",0.0,R2\n";
  std::ofstream jun(dir / "Extra_data_Junctions.jun");
  jun << side * side << "\n";
  for (int j = 1; j <= side; ++j) {
    for (int i = 1; i <= side; ++i) {
      jun << 100.0 * i << "," << 100.0 * j << ",5.0," << junction(i, j) << "\n";
    }
  }
  std::ofstream(dir / "General_Network.param")
      << "Time :\nMaximum time\t86400\t\nTime step\t3600\t\nMaximum time step allowed\t3600\t\n"
         "Type of time network evaluation\t24\t\nNumber of time used steps\t24\t\n"
         "Number of time save steps\t1\t\n";
}

// The lattice's demands, patterns and tank data: one pattern "Demand" of 24 hourly values, the
// junction J k with 1 + k % 7 clients of it, and the tanks' plan area, roof and start height.
constexpr double demand_per_client = -2e-5;  // m3/s
int32_t clients_of(int32_t k) { return 1 + k % 7; }
struct TANK {
  const char* name;
  double area, roof, height;
};
constexpr TANK lattice_tanks[] = {{"R1", 500.0, 30.0, 25.0}, {"R2", 800.0, 40.0, 2.0}};

// The data above written into the directory's own files: the pattern folder, the junctions'
// meter pair and the tank attribute files.
void write_lattice_data_files(const std::filesystem::path& dir, int side) {
  const std::filesystem::path pattern = dir / "Patterns" / "Demand,2";
  std::filesystem::create_directories(pattern);
  std::ofstream(pattern / "Prtn_Link.I") << "1,day.prrn\n";
  std::ofstream day(pattern / "day.prrn");
  day << "24\n";
  for (int h = 0; h < 24; ++h) day << 3600 * h << " " << demand_per_client << "\n";
  std::filesystem::create_directories(dir / "Extra_data_Junctions");
  std::ofstream meters(dir / "Extra_data_Junctions" / "ConsMeters.I");
  std::ofstream exchanges(dir / "Extra_data_Junctions" / "BC_Water_Exchanges.S");
  meters << side * side << "\n";
  exchanges << side * side << "\n";
  for (int k = 1; k <= side * side; ++k) {
    meters << "J" << k << "," << clients_of(k) << "\n";
    exchanges << "J" << k << ",Demand\n";
  }
  std::filesystem::create_directories(dir / "Reservoirs");
  std::ofstream area(dir / "Reservoirs" / "Section.D"), roof(dir / "Reservoirs" / "Max_Height.D"),
      height(dir / "Reservoirs" / "Initial_H.D");
  for (std::ofstream* f : {&area, &roof, &height}) *f << "2\n";
  for (const TANK& t : lattice_tanks) {
    area << t.name << "," << t.area << "\n";
    roof << t.name << "," << t.roof << "\n";
    height << t.name << "," << t.height << "\n";
  }
}

// The same data given in memory to a network imported with the pattern folder alone.
void give_lattice_data(NETWORK_BERNOULLI& net) {
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    const std::string name(trim_trailing_blanks(c.name));
    for (const TANK& t : lattice_tanks) {
      if (name != t.name) continue;
      c.build_chamber_volume_relation(t.area, t.roof, c.relation_kind, c.has_air_cushion,
                                      c.slot_area);
      c.load_chamber_initial_state(t.height);
    }
    if (name.size() > 1 && name[0] == 'J') {
      attach_exchange_value(net, c, "Demand", clients_of(std::stoi(name.substr(1))));
    }
  }
}

struct PHASES {
  double import_s = 0.0, start_s = 0.0, loop_s = 0.0, writer_s = 0.0;
};

// The writer alone on the network a run has computed: its files opened, one line a period of
// the run, the last lines, the files closed and the scripts written, as the loop calls it.
double replay_writer(NETWORK_BERNOULLI& net, const std::filesystem::path& output) {
  std::filesystem::remove_all(output);
  std::filesystem::create_directories(output);
  net.write_results = true;
  net.output_path = (output / "lattice_").string();
  const int32_t periods = std::max(net.used_step_count, 1);
  const Clock::time_point t0 = Clock::now();
  net.current_step_index = 1;
  net.current_time = net.start_time;
  open_pipe_result_files(net);
  for (int32_t s = 1; s <= periods; ++s) {
    net.current_step_index = s;
    net.current_time = net.start_time + s * net.time_step;
    write_network_step_results(net);
  }
  write_pipe_gnuplot_scripts(net);
  return seconds_since(t0);
}

// Import, static start and loop of one copy of the directory; with `results`, the loop
// writes its files under `output`; with `replay`, the writer's time alone after the loop.
PHASES run_lattice(const std::filesystem::path& dir, bool results,
                   const std::filesystem::path& output, bool replay) {
  PHASES t;
  NETWORK_BERNOULLI net;
  ConsoleCapture quiet;
  std::string folder = dir.string() + "/";
  Clock::time_point t0 = Clock::now();
  import_pipe_network(net, folder);
  t.import_s = seconds_since(t0);
  net.use_sparse_solver = true;
  net.use_direct_sparse_solver = true;
  t0 = Clock::now();
  start_network_computation(net);
  t.start_s = seconds_since(t0);
  net.write_results = results;
  net.result_interval = 0.0;
  net.output_path = (output / "lattice_").string();
  t0 = Clock::now();
  run_network_simulation(net);
  t.loop_s = seconds_since(t0);
  if (replay) t.writer_s = replay_writer(net, output);
  return t;
}

void BM_NetworkResultsLattice(benchmark::State& state) {
  install_network_run_operations();
  const int side = static_cast<int>(state.range(0));
  const std::filesystem::path root = bench::scratch_folder("network_results");
  const std::filesystem::path dir = root / "lattice";
  const std::filesystem::path output = root / "results";
  write_lattice_directory(dir, side);
  PHASES plain, written;
  int peak = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(output);
    std::filesystem::create_directories(output);
    const PHASES a = run_lattice(dir, false, output, true);
    const int base = open_descriptors();
    const size_t held = open_streams().size();
    open_streams_peak = held;
    std::filesystem::remove_all(output);
    std::filesystem::create_directories(output);
    const PHASES b = run_lattice(dir, true, output, false);
    peak = std::max(peak, base + static_cast<int>(open_streams_peak - held));
    plain.import_s += a.import_s, plain.start_s += a.start_s, plain.loop_s += a.loop_s;
    plain.writer_s += a.writer_s;
    written.import_s += b.import_s, written.start_s += b.start_s, written.loop_s += b.loop_s;
  }
  const double n = static_cast<double>(state.iterations());
  const double import_s = 0.5 * (plain.import_s + written.import_s) / n;
  const double start_s = 0.5 * (plain.start_s + written.start_s) / n;
  const double loop_s = plain.loop_s / n;
  const double writer_s = plain.writer_s / n;
  state.counters["import_s"] = import_s;
  state.counters["start_s"] = start_s;
  state.counters["loop_s"] = loop_s;
  state.counters["loop_with_results_s"] = written.loop_s / n;
  state.counters["writer_s"] = writer_s;
  state.counters["writer_to_solve"] = writer_s / loop_s;
  state.counters["import_to_solve"] = import_s / loop_s;
  state.counters["open_files_peak"] = peak;
  std::filesystem::remove_all(output);
}
// The lattice with its demands, pattern and tank data in the directory's own files, imported,
// against the lattice with the pattern folder alone imported and given the same data in
// memory; the two networks compared (exchange values and tank volumes, bit for bit).
// Counters: files_s, memory_s (seconds of one import), files_to_memory (goal at most 1.5),
// same_network (1 when the two networks hold the same data).
void BM_NetworkImportDataFiles(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::filesystem::path root = bench::scratch_folder("network_results");
  const std::filesystem::path files_dir = root / "lattice_files";
  const std::filesystem::path memory_dir = root / "lattice_memory";
  write_lattice_directory(files_dir, side);
  write_lattice_data_files(files_dir, side);
  write_lattice_directory(memory_dir, side);
  write_lattice_data_files(memory_dir, side);
  std::filesystem::remove_all(memory_dir / "Extra_data_Junctions");
  std::filesystem::remove_all(memory_dir / "Reservoirs");
  double files_s = 0.0, memory_s = 0.0;
  bool same = true;
  for (auto _ : state) {
    NETWORK_BERNOULLI a, b;
    ConsoleCapture quiet;
    std::string folder = files_dir.string() + "/";
    Clock::time_point t0 = Clock::now();
    import_pipe_network(a, folder);
    files_s += seconds_since(t0);
    folder = memory_dir.string() + "/";
    t0 = Clock::now();
    import_pipe_network(b, folder);
    give_lattice_data(b);
    memory_s += seconds_since(t0);
    same = same && a.chamber_count == b.chamber_count;
    for (int32_t k = 1; same && k <= a.chamber_count; ++k) {
      const CHAMBER& x = a.chamber(k);
      const CHAMBER& y = b.chamber(k);
      same = x.exchange_name_count == y.exchange_name_count && x.volume(1) == y.volume(1) &&
             x.area == y.area && x.link_count == y.link_count &&
             x.exchange_factor.size() == y.exchange_factor.size();
      for (int32_t j = 1; same && j <= x.exchange_factor.size(); ++j) {
        same = x.exchange_factor(j) == y.exchange_factor(j);
      }
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["files_s"] = files_s / n;
  state.counters["memory_s"] = memory_s / n;
  state.counters["files_to_memory"] = files_s / memory_s;
  state.counters["same_network"] = same ? 1.0 : 0.0;
}
BENCHMARK(BM_NetworkImportDataFiles)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK(BM_NetworkResultsLattice)
    ->Arg(20)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
