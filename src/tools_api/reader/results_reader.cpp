#include "tools_api/reader/results_reader.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/files/paths.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/section_tables.hpp"
#include "mesh/root/mesh_gen.hpp"
#include "results/set_2d/record_files.hpp"

namespace nolt {

namespace {

// Layer `which` (1 or 2) of a block's dense values as T, from the arrays of the set's
// precision.
template <class T>
void copy_layer(const NOLT_RESULT_BLOCK& block, int which, std::span<T> out) {
  const auto copy = [&](const auto& array) {
    const size_t n = std::min(out.size(), static_cast<size_t>(array.size()));
    std::transform(array.begin(), array.begin() + n, out.begin(),
                   [](auto v) { return static_cast<T>(v); });
  };
  if (block.header->precision == 4) {
    copy(which == 1 ? block.array_sng_1 : block.array_sng_2);
  } else {
    copy(which == 1 ? block.array_dbl_1 : block.array_dbl_2);
  }
}

bool non_empty_file(const std::string& name) { return result_file_size(name) > 0; }

std::string& path_text() {
  static std::string text;
  return text;
}

int64_t cell_count(int32_t nx, int32_t ny) { return nx > 0 && ny > 0 ? int64_t(nx) * ny : 0; }

// Loads the stored step for a request and gives its block when the request fits the set: a
// step from 1 to the stored count (-1: the last one), a block from 1 to the block count and
// the block's own sizes. Null otherwise.
NOLT_RESULT_BLOCK* requested_block(NOLT_RESULTS& set, int32_t step, int32_t nx, int32_t ny,
                                   int32_t block) {
  if (set.name.empty()) return nullptr;
  const int32_t stored = set.count_result_steps();
  if (step == -1) step = stored;
  if (step < 1 || step > stored) return nullptr;
  set.read_result_step(step);
  if (block < 1 || block > set.current.blocks.size()) return nullptr;
  NOLT_RESULT_BLOCK& b = set.current.blocks(block);
  if (b.nx != nx || b.ny != ny) return nullptr;
  return &b;
}

// Block `block` of stored step 1, null when there is none.
NOLT_RESULT_BLOCK* first_step_block(NOLT_RESULTS& set, int32_t block) {
  if (set.name.empty() || set.count_result_steps() < 1) return nullptr;
  set.read_result_step(1);
  if (block < 1 || block > set.current.blocks.size()) return nullptr;
  return &set.current.blocks(block);
}

// Host arrays set back to zero when a read stops before it is `done`.
struct ZEROS_ON_STOP {
  std::vector<std::span<float>> arrays;
  bool done = false;
  ~ZEROS_ON_STOP() {
    if (done) return;
    for (auto s : arrays) std::fill(s.begin(), s.end(), 0.0f);
  }
};

// A host that gives no address for an output gets an error, never a write through null.
void require_outputs(std::string_view export_name, std::initializer_list<const void*> outputs) {
  for (const void* p : outputs) {
    if (p == nullptr) stop("ERROR : " + std::string(export_name) + ": no address for an output");
  }
}

// One unknown (read code) of the block into the host's array.
void read_into(NOLT_RESULTS& set, NOLT_RESULT_BLOCK& block, int32_t code, int which,
               std::span<float> out) {
  set.read_code = code;
  block.read_block_step_values();
  copy_layer(block, which, out);
}

}  // namespace

NOLTRESULTS2D_MATLAB& result_reader() {
  static NOLTRESULTS2D_MATLAB reader;
  return reader;
}

const std::string& result_reader_path() { return path_text(); }

void NOLTRESULTS2D_MATLAB::resolve_result_base_name(std::string_view path) {
  const std::string p = clean_text(path);
  const auto holds = [](const std::string& base) { return result_file_exists(base + ".HEAD"); };
  const std::string folder = get_folder_of_path(p);
  std::string base;
  if (!p.empty() && holds(p)) {
    base = p;
  } else if (!p.empty() && holds(join_path(p, "bloc1"))) {
    base = join_path(p, "bloc1");
  } else if (holds(join_path(folder, "bloc1"))) {
    base = join_path(folder, "bloc1");
  } else if (!p.empty() && holds(join_path(p, "simul"))) {
    base = join_path(p, "simul");
  } else {
    base = std::string(trim_trailing_blanks(path));
  }
  results.name = base;
}

void NOLTRESULTS2D_MATLAB::open_result_header() { results.read_result_header(); }

void NOLTRESULTS2D_MATLAB::read_step_backend(std::array<int32_t, 2>& sizes, int32_t step) {
  results.read_result_step(step);
  if (results.current.blocks.size() >= 1) {
    sizes = {results.current.blocks(1).nx, results.current.blocks(1).ny};
  }
}

int32_t NOLTRESULTS2D_MATLAB::count_result_steps_backend() { return results.count_result_steps(); }

void NOLTRESULTS2D_MATLAB::read_block_values_backend(std::span<double> values,
                                                     std::array<int32_t, 2> sizes) {
  const auto cells = static_cast<size_t>(cell_count(sizes[0], sizes[1]));
  std::fill(values.begin(), values.begin() + std::min(values.size(), 4 * cells), 0.0);
  if (results.current.blocks.size() < 1 || values.size() < 4 * cells) return;
  NOLT_RESULT_BLOCK& block = results.current.blocks(1);
  if (block.nx != sizes[0] || block.ny != sizes[1]) return;
  block.read_csr_structure();
  results.read_code = 1;
  block.read_block_step_values();
  copy_layer(block, 1, values.subspan(cells, cells));
  results.read_code = 2;
  block.read_block_step_values();
  copy_layer(block, 1, values.subspan(2 * cells, cells));
  copy_layer(block, 2, values.subspan(3 * cells, cells));
}

void write_convergence_borders_for_export(std::string_view simulation_path,
                                          std::string_view sections_file, int32_t mode,
                                          std::string_view output_file,
                                          std::string_view cutcell_folder) {
  write_convergence_borders_table(simulation_path, sections_file, mode, output_file,
                                  cutcell_folder);
}

}  // namespace nolt

using nolt::entry_status;
using nolt::result_reader;
using nolt::run_entry;

int32_t r2D_init(const char* path, int32_t length) {
  return entry_status([&] {
    nolt::path_text() = nolt::fit_text(nolt::host_text(path, length), nolt::fixed_text_length);
    result_reader().resolve_result_base_name(nolt::path_text());
  });
}

int32_t r2D_nbblocks() {
  return run_entry(
      [] {
        auto& set = result_reader().results;
        // A run that has stored no whole step yet still gives the block count of its header.
        if (!set.name.empty() && set.count_result_steps() > 0) set.read_result_step(1);
        return set.header.block_count;
      },
      -1);
}

int32_t r2D_header_block(int32_t* nx, int32_t* ny, double* dx, double* dy, double* origin_x,
                         double* origin_y, double* translation_x, double* translation_y,
                         int32_t block) {
  return entry_status([&] {
    nolt::require_outputs("r2D_header_block",
                          {nx, ny, dx, dy, origin_x, origin_y, translation_x, translation_y});
    *nx = *ny = 0;
    *dx = *dy = *origin_x = *origin_y = *translation_x = *translation_y = 0.0;
    auto& set = result_reader().results;
    const nolt::NOLT_RESULT_BLOCK* b = nolt::first_step_block(set, block);
    if (!b) return;
    *nx = b->nx;
    *ny = b->ny;
    *dx = b->dx;
    *dy = b->dy;
    *origin_x = b->origin_x;
    *origin_y = b->origin_y;
    *translation_x = set.header.translation_x;
    *translation_y = set.header.translation_y;
  });
}

int32_t r2D_getsizes(int32_t* nx, int32_t* ny, int32_t block) {
  return entry_status([&] {
    nolt::require_outputs("r2D_getsizes", {nx, ny});
    *nx = *ny = 0;
    const nolt::NOLT_RESULT_BLOCK* b = nolt::first_step_block(result_reader().results, block);
    if (!b) return;
    *nx = b->nx;
    *ny = b->ny;
  });
}

int32_t r2D_getnbresults() {
  return run_entry(
      [] {
        auto& set = result_reader().results;
        return set.name.empty() ? 0 : set.count_result_steps();
      },
      -1);
}

int32_t r2D_getresults(int32_t step, int32_t nx, int32_t ny, float* h, float* qx, float* qy,
                       int32_t block) {
  return entry_status([&] {
    const auto cells = static_cast<size_t>(nolt::cell_count(nx, ny));
    const std::span<float> depth(h, h ? cells : 0), ux(qx, qx ? cells : 0), uy(qy, qy ? cells : 0);
    for (auto s : {depth, ux, uy}) std::fill(s.begin(), s.end(), 0.0f);
    auto& set = result_reader().results;
    nolt::NOLT_RESULT_BLOCK* b = nolt::requested_block(set, step, nx, ny, block);
    if (!b) return;
    // What a damaged file leaves half-copied is not handed over.
    nolt::ZEROS_ON_STOP clear{{depth, ux, uy}};
    b->read_csr_structure();
    nolt::read_into(set, *b, 1, 1, depth);
    if (nolt::non_empty_file(set.name + ".RUH") && nolt::non_empty_file(set.name + ".RVH")) {
      nolt::read_into(set, *b, 2, 1, ux);
      nolt::copy_layer(*b, 2, uy);
    }
    clear.done = true;
  });
}

int32_t r2D_getturbresults(int32_t step, int32_t nx, int32_t ny, float* k, float* epsilon,
                           int32_t block) {
  return entry_status([&] {
    const auto cells = static_cast<size_t>(nolt::cell_count(nx, ny));
    const std::span<float> kinetic(k, k ? cells : 0), dissipation(epsilon, epsilon ? cells : 0);
    for (auto s : {kinetic, dissipation}) std::fill(s.begin(), s.end(), 0.0f);
    auto& set = result_reader().results;
    nolt::ZEROS_ON_STOP clear{{kinetic, dissipation}};
    const struct {
      const char* suffix;
      int32_t code;
      std::span<float> out;
    } unknowns[] = {{".RTK", 10, kinetic}, {".RTE", 9, dissipation}};
    for (const auto& u : unknowns) {
      if (!nolt::non_empty_file(set.name + u.suffix)) continue;
      nolt::NOLT_RESULT_BLOCK* b = nolt::requested_block(set, step, nx, ny, block);
      if (!b) break;
      b->read_csr_structure();
      nolt::read_into(set, *b, u.code, 1, u.out);
    }
    clear.done = true;
  });
}

int32_t r2D_get_times_steps(float* times, int32_t* steps, int32_t n) {
  return entry_status([&] {
    if (n < 1 || !times) return;
    std::fill(times, times + n, 0.0f);
    auto& set = result_reader().results;
    if (set.name.empty() || !nolt::result_file_exists(set.name + ".RCSR")) return;
    const int32_t stored = std::min(n, set.count_result_steps());
    for (int32_t i = 1; i <= stored; ++i) {
      set.read_result_step(i);
      times[i - 1] = static_cast<float>(set.current.get_step_time());
      if (steps) steps[i - 1] = set.current.step_number;
    }
  });
}

int32_t r2D_get_conv_border(const char* simulation_path, const char* sections_file, int32_t mode,
                            const char* output_file, const char* cutcell_folder,
                            int32_t /*simulation_path_length*/, int32_t /*sections_file_length*/,
                            int32_t /*output_file_length*/, int32_t /*cutcell_folder_length*/) {
  return entry_status([&] {
    // Each text is a blank-padded field of 255 characters whatever length the host passes
    // beside it; a terminating zero ends it early, so that a shorter C text is not read beyond.
    const auto field = [](const char* text) {
      return nolt::fit_text(nolt::host_text(text, static_cast<int32_t>(nolt::fixed_text_length)),
                            nolt::fixed_text_length);
    };
    nolt::write_convergence_borders_for_export(field(simulation_path), field(sections_file), mode,
                                               field(output_file), field(cutcell_folder));
  });
}

int32_t r2D_get_error(char* message, int32_t length) {
  const std::string& text = nolt::entry_error_message();
  if (message != nullptr && length > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(length));
    std::memcpy(message, text.data(), n);
    std::memset(message + n, ' ', static_cast<size_t>(length) - n);
  }
  return static_cast<int32_t>(text.size());
}
