#include "mesh/root/mesh_gen.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/keys.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// ---- list of models ------------------------------------------------------------------------

void DYNAMIC_LIST_OF_MESHES_GEN::free_list_storage_of_meshes() {
  if (items.is_allocated()) items.deallocate();
}

void DYNAMIC_LIST_OF_MESHES_GEN::extend_list_of_meshes(int32_t n) {
  grow_list_storage(items, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_MESHES_GEN::append_mesh_to_list(MESH_GEN& model) {
  extend_list_of_meshes(1);
  items(count).mesh = &model;
}

void DYNAMIC_LIST_OF_MESHES_GEN::init_list_of_meshes(std::optional<int32_t> step) {
  increment = step.value_or(1000);
  count = 0;
  init_list_storage(items, capacity);
}

// ---- the model root ------------------------------------------------------------------------

namespace {

// The numbers of the live models: the highest given, and the numbers freed since.
struct LINK_NUMBERS {
  std::mutex lock;
  uint32_t highest = 0;
  std::vector<uint16_t> freed;
};
LINK_NUMBERS& link_numbers() {
  static LINK_NUMBERS numbers;
  return numbers;
}

}  // namespace

MESH_GEN::MESH_GEN() = default;

MESH_GEN::~MESH_GEN() {
  const uint16_t n = link_number_.load(std::memory_order_acquire);
  if (n == 0) return;
  LINK_NUMBERS& numbers = link_numbers();
  const std::lock_guard<std::mutex> hold(numbers.lock);
  linked_models()[n] = nullptr;
  numbers.freed.push_back(n);
}

uint16_t MESH_GEN::take_link_number() const {
  LINK_NUMBERS& numbers = link_numbers();
  const std::lock_guard<std::mutex> hold(numbers.lock);
  uint16_t n = link_number_.load(std::memory_order_acquire);
  if (n != 0) return n;
  if (!numbers.freed.empty()) {
    n = numbers.freed.back();
    numbers.freed.pop_back();
  } else if (numbers.highest + 1 < link_table_size) {
    n = static_cast<uint16_t>(++numbers.highest);
  } else {
    stop("More than 65535 models hold cells or borders at once");
  }
  linked_models()[n] = const_cast<MESH_GEN*>(this);
  link_number_.store(n, std::memory_order_release);
  return n;
}

void MESH_GEN::plot(const PLOT_OPTIONS& options) { draw_mesh_gen(options); }
void MESH_GEN::draw_mesh_gen(const PLOT_OPTIONS&) {}

namespace {

// One line of the location file read as one list-directed text. False when the line holds a
// quoted text without its closing quote: such a line cannot be read as a text.
bool read_location_text(const std::string& line, std::string& text) {
  text.clear();
  const size_t first = line.find_first_not_of(" \t");
  if (first != std::string::npos && (line[first] == '\'' || line[first] == '"')) {
    const char quote = line[first];
    size_t k = first + 1;
    bool closed = false;
    while (k < line.size()) {
      if (line[k] == quote) {
        if (k + 1 < line.size() && line[k + 1] == quote) {
          k += 2;
          continue;
        }
        closed = true;
        break;
      }
      ++k;
    }
    if (!closed) return false;
  }
  ListReader reader(line);
  std::string value;
  if (reader.read(value) == ListStatus::ok) text = value;
  return true;
}

// The next line that holds a value. A text item read list-directed passes over lines of blanks
// and tabs, so a blank line between or after the values stands for nothing.
bool read_location_line(std::FILE* file, std::string& line) {
  while (read_line(file, line)) {
    if (line.find_first_not_of(" \t\r") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void MESH_GEN::find_simul(std::optional<std::string_view> location_file) {
  const std::string name(location_file ? trim_trailing_blanks(*location_file)
                                       : std::string_view("emplacement.ini"));
  if (!file_exists(name)) {
    set_simulation_paths(".", "simul");
    return;
  }
  std::FILE* file = open_file(name, "r");
  if (!file) stop("Error opening file: " + name);
  std::string line;
  std::string in_directory;
  std::string generic_name;
  for (std::string* target : {&in_directory, &generic_name}) {
    if (!read_location_line(file, line) || !read_location_text(line, *target)) {
      std::fclose(file);
      stop("End of file while reading the location file " + name);
    }
  }
  std::string out_directory;
  std::string out_name;
  if (!read_location_line(file, line)) {
    set_simulation_paths(trim_trailing_blanks(in_directory), trim_trailing_blanks(generic_name));
  } else if (!read_location_text(line, out_directory)) {
    write_list() << "Erreur dans find_simul()";
  } else {
    // A missing or unreadable fourth line counts as blank.
    if (!read_location_line(file, line) || !read_location_text(line, out_name)) out_name.clear();
    set_simulation_paths(trim_trailing_blanks(in_directory), trim_trailing_blanks(generic_name),
                         trim_trailing_blanks(out_directory), trim_trailing_blanks(out_name));
  }
  std::fclose(file);
}

void MESH_GEN::create_simulation() {}

void MESH_GEN::set_simulation_paths(std::string_view in_directory, std::string_view generic_name,
                                    std::optional<std::string_view> out_directory,
                                    std::optional<std::string_view> out_name) {
  // Each text is cleaned once and the cleaned folder already ends with its separator, so the
  // paths are plain concatenations: joining would clean the texts a second time, strip a quote
  // that the first cleaning uncovered, and put the base path in another folder than
  // `directory`.
  std::string name = clean_text(generic_name);
  if (name.empty()) name = "simul_tmp";
  directory = clean_text(in_directory, true);
  simulation_path = directory + name;
  if (out_directory && out_name) {
    output_directory = clean_text(*out_directory, true);
    const std::string cleaned_out_name = clean_text(*out_name);
    if (!output_directory.empty()) {
      output_path = output_directory + (cleaned_out_name.empty() ? name : cleaned_out_name);
    } else {
      output_path = cleaned_out_name.empty() ? name : cleaned_out_name;
    }
  } else {
    output_directory = directory;
    output_path = simulation_path;
  }
}

void MESH_GEN::open_simulation_log() {
  if (trim_trailing_blanks(simulation_path).empty()) return;
  // A log still open from an earlier opening is closed first, so that its file is not lost.
  if (log.unit != 0) log.close_log_file();
  log.open_log_file(output_path, 0);
}

void MESH_GEN::close_simulation_logs() {
  log.close_log_file();
  second_log.close_log_file();
}

void MESH_GEN::init_model_from_mask() { init_model_from_mask_gen(); }
void MESH_GEN::init_model_from_mask_gen() {}
void MESH_GEN::run_time_loop() {}
void MESH_GEN::prepare_time_loop() {}
void MESH_GEN::write_history_files() { write_history_files_gen(); }
void MESH_GEN::write_history_files_gen() {}
void MESH_GEN::compute_one_time_step() {}

Array2<double> MESH_GEN::get_model_outputs() { return {}; }

void MESH_GEN::write_time_step_results() { write_time_step_results_gen(); }
void MESH_GEN::close_results() { close_results_gen(); }
void MESH_GEN::write_time_step_results_gen() {}
void MESH_GEN::close_results_gen() {}

void MESH_GEN::evaluate_time_step() { reset_time_step(); }
void MESH_GEN::reset_time_step() { time_step = 0.0; }

void MESH_GEN::list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                               int32_t& parameter_count, int32_t) {
  list_parameters(identifiers, set_count, parameter_count);
}

int32_t MESH_GEN::get_count_by_code(int32_t code) { return return_false_mesh_hook(code); }
int32_t MESH_GEN::return_false_mesh_hook(int32_t) { return 0; }

void MESH_GEN::initialise_firststep() {}

void MESH_GEN::deallocate_mesh() { deallocate_mesh_gen(); }

void MESH_GEN::deallocate_mesh_gen() {
  if (nap_storage.is_allocated()) nap_storage.deallocate();
  if (border_code_storage.is_allocated()) border_code_storage.deallocate();
  // The container releases its lists with itself.
  exchange_lists.reset();
}

int32_t MESH_GEN::poll_console_command() {
  const std::optional<char> key = read_pending_key();
  if (!key) return 0;
  switch (*key) {
    case 'X':
    case 'x':
      write_list() << "end of time loop";
      return 1;
    case 'W':
    case 'w':
      return 2;
    case 'C':
    case 'c':
      return 3;
    case 'F':
    case 'f':
      return 102;
    case 'L':
    case 'l':
      return 108;
    default:
      return 0;
  }
}

void MESH_GEN::interactive_menu(int32_t code) { interactive_menu_gen(code); }
void MESH_GEN::interactive_menu_gen(int32_t) {}

void MESH_GEN::extra_outputs_hook(MESH_GEN*, std::optional<int32_t>, std::optional<int32_t>) {}

void MESH_GEN::disable_infiltration_zone(std::string_view, double*) {}

void MESH_GEN::init_infiltration_zones(int32_t geometry_kind, std::string_view file_name,
                                       std::unique_ptr<INFILTRATION_ZONES>& zones,
                                       std::unique_ptr<GEOMETRY_INFILTRATION_ZONE>& geometry) {
  init_infiltration_zones_mesh(*this, geometry_kind, file_name, zones, geometry);
}

void init_infiltration_zones_mesh(MESH_GEN& model, int32_t geometry_kind,
                                  std::string_view file_name,
                                  std::unique_ptr<INFILTRATION_ZONES>& zones,
                                  std::unique_ptr<GEOMETRY_INFILTRATION_ZONE>& geometry) {
  zones = std::make_unique<INFILTRATION_ZONES>();
  zones->model = &model;
  geometry = std::make_unique<GEOMETRY_INFILTRATION_ZONE>();
  geometry->zones = zones.get();
  geometry->geometry_file_name = std::string(file_name);
  geometry->geometry_kind = geometry_kind;
  geometry->read_infiltration_geometry();
  int32_t count = zones->nb_zones;
  if (geometry_kind == zone_geometry_cell_table) {
    count = 0;
    for (int64_t r = 1; r <= geometry->cell_table.size(1); ++r) {
      count = std::max(count, geometry->cell_table(r, 4));
    }
  } else if (geometry_kind == zone_geometry_polygons && geometry->zone_polygons) {
    count = geometry->zone_polygons->zones.count;
  }
  int32_t declared = count;
  if (geometry_kind == zone_geometry_index_array && geometry->zone_index_array) {
    // The set keeps its default count for a zone-number grid, and no series declares its
    // zones here: the grid's own numbers are the declared ones, or any zone cell stopped the run.
    for (const int32_t v : geometry->zone_index_array->values) declared = std::max(declared, v);
  }
  geometry->nb_zones_declared = declared;
  zones->allocate_infiltration_zones(count);
  geometry->count_zone_cells_by_geometry();
}

void MESH_GEN::get_zone_value_references(Array1<double*>& references, std::string_view file_name,
                                         int32_t geometry_kind, int32_t quantity_kind) {
  std::unique_ptr<INFILTRATION_ZONES> zones;
  std::unique_ptr<GEOMETRY_INFILTRATION_ZONE> geometry;
  init_infiltration_zones(geometry_kind, file_name, zones, geometry);
  if (geometry_kind != zone_geometry_cell_table) return;
  // Every zone's points, zone by zone: the references of several zones are kept together.
  const Array2<int32_t>& table = geometry->cell_table;
  const bool with_zone = table.size(2) >= 4;
  std::vector<double*> found;
  for (int32_t z = 1; z <= zones->nb_zones; ++z) {
    if (z > geometry->zone_cell_counts.size() || geometry->zone_cell_counts(z) <= 0) continue;
    for (int64_t r = 1; r <= table.size(1); ++r) {
      if (with_zone && table(r, 4) != z) continue;
      found.push_back(zones->zones(z).model->get_value_pointer_by_kind(
          quantity_kind, std::nullopt, std::nullopt, table(r, 1), table(r, 2), table(r, 3)));
    }
  }
  references.allocate(static_cast<int64_t>(found.size()));
  for (size_t k = 0; k < found.size(); ++k) references(static_cast<int64_t>(k) + 1) = found[k];
  geometry->free_infiltration_geometry();
}

void MESH_GEN::impose_zone_hydrogram(std::string_view, TABULAR_VALUES&) {}

}  // namespace nolt
