// The pre-processing object: its file names, its inputs and the driver of its steps.
#include "fv1d/preprocessing/preprocessing_1d.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

constexpr std::array<const char*, 7> preprocessing_files = {
    "distances.bin", "topo.bin", "mylog_prepro1DFV", "list_simul2D.txt", "infos.txt",
    "fmm_start.vec", "simul"};

// The object's own hold on one of its vectors, so that the zone lists that refer to it never
// free it.
VECTOR* held_vector(std::string_view name) {
  auto* v = new VECTOR;
  v->init_vector();
  v->name = std::string(name);
  v->ref_count = 1;
  return v;
}

void drop_hold(VECTOR*& v) {
  if (v == nullptr) return;
  if (v->ref_count > 1) {
    --v->ref_count;
  } else {
    delete v;
  }
  v = nullptr;
}

}  // namespace

PREPROCESSING_1D::PREPROCESSING_1D()
    : nodes_vector(held_vector("nodes")), borders_vector(held_vector("borders")) {}

PREPROCESSING_1D::~PREPROCESSING_1D() {
  // The zones first: they refer to the two vectors.
  geometry_zones.finalize_zones();
  drop_hold(nodes_vector);
  drop_hold(borders_vector);
}

std::string PREPROCESSING_1D::get_preprocessing_file_name(int32_t code, std::string_view otherwise) {
  if (code < 1 || code > static_cast<int32_t>(preprocessing_files.size())) return std::string(otherwise);
  // The whole name: a working directory deep in a tree still finds its files.
  return std::string(trim_trailing_blanks(working_directory)) + "/" +
         preprocessing_files[static_cast<size_t>(code - 1)];
}

void PREPROCESSING_1D::stop_preprocessing(std::string_view message) {
  stop(message, preprocessing_log.unit != 0 ? &preprocessing_log : nullptr);
}

void PREPROCESSING_1D::announce(std::string_view message) {
  preprocessing_log.write_to_file(message, std::nullopt, std::nullopt, true, true);
}

int32_t PREPROCESSING_1D::last_class_of_node(int32_t i, int32_t class_count) const {
  return std::min(i * classes_per_node, class_count);
}

void PREPROCESSING_1D::read_emplacement_ini_1d() {
  const std::string name = "emplacement.ini";
  if (!file_exists(name)) stop_preprocessing("Missing file : " + name);
  ListRecordFile file(name);
  std::string directory;
  // An empty item ('', a lone comma or slash) names no directory either: joined to it, every
  // file of the pre-processing would be read and written at the root of the file system.
  if (!file.try_read({&directory}) || trim_trailing_blanks(directory).empty())
    stop_preprocessing("The file " + name + " holds no working directory");
  working_directory = std::string(trim_trailing_blanks(directory));
}

void PREPROCESSING_1D::initialise_preprocessing_1d() {
  preprocessing_log.close_log_file();
  preprocessing_log.open_log_file(get_preprocessing_file_name(3), 0);
  announce("Initialisation");
  // The topography and its cells of non-zero value.
  const std::string topo = get_preprocessing_file_name(2);
  if (!file_exists(topo)) stop_preprocessing("Missing file : " + topo);
  // A second initialisation drops the cells and the mask of the grid read before: the file
  // may have changed size since.
  topography.release();
  topography.read_array(topo);
  FILTER_HEADER non_zero;
  non_zero.filter_code = 6;
  non_zero.real_value = 0.0f;
  topography.select_cells_by_condition_real_2d(non_zero);
  // The four numbers.
  const std::string infos = get_preprocessing_file_name(5);
  if (!file_exists(infos)) stop_preprocessing("Missing file : " + infos);
  {
    ListRecordFile file(infos);
    if (!file.try_read({&node_spacing}) || !file.try_read({&classes_per_node}) ||
        !file.try_read({&third_value}) || !file.try_read({&fourth_value}))
      stop_preprocessing("The file " + infos + " holds fewer than its four values");
  }
  if (!(node_spacing > 0.0))
    stop_preprocessing("The node spacing of " + infos + " is not positive: " +
                       std::to_string(node_spacing));
  if (classes_per_node < 1)
    stop_preprocessing("The classes per node of " + infos + " are fewer than 1: " +
                       std::to_string(classes_per_node));
  // The 2D simulations.
  const std::string list = get_preprocessing_file_name(4);
  if (!file_exists(list)) stop_preprocessing("Missing file : " + list);
  {
    ListRecordFile file(list);
    int32_t n = 0;
    if (!file.try_read({&n})) stop_preprocessing("The file " + list + " holds no simulation count");
    // The names are gathered as they are read: the count in the file sizes nothing before
    // the file holds that many names.
    std::vector<std::string> names;
    for (int32_t k = 1; k <= n; ++k) {
      std::string folder;
      if (!file.try_read({&folder}))
        stop_preprocessing("The file " + list + " names " + std::to_string(k - 1) + " of its " +
                           std::to_string(n) + " simulations");
      names.emplace_back(trim_trailing_blanks(folder));
    }
    simulation_names.deallocate();
    simulation_names.allocate(static_cast<int64_t>(names.size()));
    for (size_t k = 0; k < names.size(); ++k) {
      simulation_names(static_cast<int64_t>(k) + 1) = std::move(names[k]);
    }
    simulation_count = std::max(n, 0);
  }
  // The first row of a table and its width factor need two simulations.
  if (simulation_count < 2)
    stop_preprocessing("The file " + list + " lists " + std::to_string(simulation_count) +
                       " 2D simulations: at least 2 are needed");
}

void PREPROCESSING_1D::run_preprocessing_1d(double& width_factor) {
  announce("Generation/Lecture de la carte des distances");
  const std::string distances = get_preprocessing_file_name(1);
  if (file_exists(distances)) {
    // The map of an earlier run of this object goes first: the file may have changed size.
    distance_map.release();
    distance_map.read_array(distances);
  } else {
    compute_zones_of_influence_fmm();
  }
  build_distance_classes_1d(classes_per_node);
  announce("Generation du vecz");
  build_network_geometry_vecz();
  announce("Generation des valeurs tabul\xC3\xA9""es");
  build_tabulated_sections_1d(width_factor);
  preprocessing_log.close_log_file();
}

}  // namespace nolt
