// The launcher file: its default writer and its reader.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "launcher/launcher/launcher.hpp"
#include "launcher/launcher/result_lists.hpp"
#include "platform/memory/memory_status.hpp"

namespace nolt {

namespace {

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

void latin1_to_utf8(std::string& text) {
  if (is_valid_utf8(text)) return;
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  text = out;
}

}  // namespace

void latin1_names_to_utf8(DYNAMIC_LIST_OF_GROUP& set) {
  for (int32_t g = 1; g <= set.in_use(); ++g) {
    DYNAMIC_LIST_OF_PARAM& group = set.groups(g);
    latin1_to_utf8(group.name);
    for (int32_t p = 1; p <= group.in_use(); ++p) {
      latin1_to_utf8(group.params(p).name);
    }
  }
}

void LAUNCHER::write_default_launcher_parameters(std::string_view path) {
  // The README beside the working directory; an existing one is kept, a missing source ignored.
  {
    std::error_code ignored;
    std::filesystem::copy_file(file_system_path("../../../Doc/README_simullauncher.txt"),
                               file_system_path("./README.txt"),
                               std::filesystem::copy_options::skip_existing, ignored);
  }
  namespace k = launcher_keys;
  const std::string_view geometry_comment =
      "Nom du fichier qui contient les informations de géométrie";
  const std::string_view geometry_kind_comment =
      "Type de géométrie - 1 = segments, 2 = array, 3 = vecteurs, 4 = infiltration";
  const std::string_view exchange_comment =
      "Type d echange à mettre en place - 7 = infiltration, 1 = inconnues, 5 = coefficients, ...";
  const std::string_view data_comment = "Type de données à échanger - voir cst_exchange";
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group(k::calculs);
  set.add_integer_parameter(1, k::model_type);
  set.add_parameter_to_group("mesh_init", k::reference_directory);
  set.add_parameter_to_group("simul", k::reference_name);
  set.add_parameter_to_group("subd_dir", k::subdir_name, "Nom générique auquel un indice est ajouté");
  set.add_integer_parameter(8, k::nb_parallel);
  set.add_integer_parameter(1000, k::nb_simulations, "Nombre maximal de simulations à lancer");
  set.add_group(k::results);
  set.add_integer_parameter(0, k::nb_borders);
  set.add_integer_parameter(10, k::nb_nodes);
  set.add_integer_parameter(0, k::extract, "0 = OFF, 1 = ON");
  set.add_parameter_to_group("my_geom.txt", k::geom_filename, geometry_comment);
  set.add_integer_parameter(2, k::type_of_geom, geometry_kind_comment);
  set.add_integer_parameter(1, k::type_of_exchange, exchange_comment);
  set.add_integer_parameter(13, k::type_of_data, data_comment);
  set.add_group(k::parameters);
  set.add_integer_parameter(0, k::imposition, "Actuellement inutilisé mais peut avoir tout son intérêt");
  // NoltDll's calibration reads one more key per zone and names its data files itself.
  const bool dll = library_variant() == LibraryVariant::nolt_dll;
  if (dll) {
    set.add_integer_parameter(1, k::nb_zones, "Number of parameter to vary");
  } else {
    set.add_integer_parameter(1, k::nb_zones);
  }
  for (std::string_view group :
       {std::string_view("param_1"),
        std::string_view("param_$n(Paramètres à varier,Nombre de paramètres à varier,0,100)$")}) {
    set.add_group(group);
    set.add_parameter_to_group("my_geom.txt", k::geom_filename, geometry_comment);
    set.add_integer_parameter(1, k::type_of_geom, geometry_kind_comment);
    set.add_integer_parameter(-2, k::type_of_exchange, exchange_comment);
    set.add_integer_parameter(91, k::type_of_data, data_comment);
    set.add_parameter_to_group(dll ? "" : "data.txt", k::filename_data,
                               "Eventuel nom du fichier qui contient des données à tester");
    if (dll) {
      set.add_integer_parameter(0, k::subbasin_id,
                                "For hydrology : indicate the id of the sorted subbasin");
    }
    set.add_parameter_to_group("", k::junction_name, "Name of the concerned junction (for Python)");
  }
  set.write_parameters_to_file(std::string(trim_trailing_blanks(path)) + ".default");
}

void LAUNCHER::read_launcher_file(std::optional<std::string_view> path) {
  namespace k = launcher_keys;
  if (path) {
    params = std::make_unique<DYNAMIC_LIST_OF_GROUP>();
    write_default_launcher_parameters(*path);
    // The parameter reader takes a file it cannot open for one without lines: the launcher
    // would then run the defaults of every setting. The default file is written first, so that
    // the user has one to fill in.
    const std::string file = clean_text(*path);
    if (!file_exists(file)) {
      stop("The launcher file " + file + " cannot be opened (" + file +
           ".default lists its keys)");
    }
    params->read_parameters_from_file(*path);
    latin1_names_to_utf8(*params);
  } else if (!params) {
    stop("The launcher settings need a launcher file or a parameter set");
  }
  DYNAMIC_LIST_OF_GROUP& set = *params;
  // A number key held without a value is no setting: read, it would become 0 (model type 0,
  // no model instance, no simulation) and the run would end with nothing computed or said.
  set.require_number_given(k::model_type, k::calculs);
  set.require_number_given(k::nb_parallel, k::calculs);
  set.require_number_given(k::nb_simulations, k::calculs);
  // The model type is a one-byte code: a wider number would wrap into another type (257 would
  // run a river network), so it stops instead.
  if (set.find_parameter(k::model_type, k::calculs) > 0) {
    int32_t code = 0;
    set.get_integer_parameter(k::model_type, k::calculs, code);
    const std::optional<int8_t> byte = zone_code_byte(code);
    if (!byte) {
      stop(set.parameter_location_text(k::model_type, k::calculs) + " is " + integer_to_text(code) +
           ": a model type is a one-byte integer, from -128 to 127");
    }
    model_type = *byte;
  }
  set.get_text_parameter(k::reference_directory, k::calculs, reference_directory);
  std::string resolved(trim_trailing_blanks(reference_directory));
  if (resolve_existing_path(resolved, std::string(trim_trailing_blanks(directory)), false) < 0 ||
      !folder_exists(resolved)) {
    write_list() << "ERROR : in the definition of the path for the reference simulation!";
    stop("Optimisation aborted!");
  }
  reference_directory = resolved;
  set.get_text_parameter(k::reference_name, k::calculs, reference_name);
  set.get_text_parameter(k::subdir_name, k::calculs, subdir_name);
  set.get_integer_parameter(k::nb_parallel, k::calculs, nb_parallel);
  set.get_integer_parameter(k::nb_simulations, k::calculs, nb_simulations);
  int32_t borders = 0;
  int32_t nodes = 0;
  set.get_integer_parameter(k::nb_borders, k::results, borders, 0);
  set.get_integer_parameter(k::nb_nodes, k::results, nodes, 0);
  // A second reading replaces what an earlier one made.
  results_list.reset();
  if (borders > 0 || nodes > 0) {
    // One list a watched border or node: a negative count would take lists from the other.
    const int64_t lists = int64_t{borders} + nodes;
    if (borders < 0 || nodes < 0 || lists > INT32_MAX) {
      const std::string file = path ? " " + clean_text(*path) : std::string();
      stop("The launcher file" + file + " asks for " + integer_to_text(borders) +
           " watched borders (\"" + std::string(k::nb_borders) + "\") and " +
           integer_to_text(nodes) + " watched nodes (\"" + std::string(k::nb_nodes) +
           "\"): each count must be 0 or more and their sum at most 2147483647");
    }
    // The launcher makes every list at once when it starts: lists that the machine cannot
    // hold are refused here, where the file that asks for them is known.
    MEMORYSTATUS memory;
    if (GlobalMemoryStatus(memory, result_list_memory_report()) &&
        static_cast<double>(lists) * sizeof(DYNAMIC_LIST_OF_EXTRACTED_RESULT) >
            static_cast<double>(memory.dwTotalPhys)) {
      const std::string file = path ? " " + clean_text(*path) : std::string();
      stop("The launcher file" + file + " asks for " + integer_to_text(borders) +
           " watched borders (\"" + std::string(k::nb_borders) + "\") and " +
           integer_to_text(nodes) + " watched nodes (\"" + std::string(k::nb_nodes) +
           "\"): their " + integer_8_to_text(lists) +
           " result lists need more memory than this machine has");
    }
    results_list = std::make_unique<LIST_OF_EXTRACTED_RESULTS>();
    results_list->nb_convergence_borders = borders;
    results_list->nb_convergence_nodes = nodes;
  }
  int32_t extraction = 0;
  set.get_integer_parameter(k::extract, k::results, extraction, 0);
  extract_zone.reset();
  if (extraction == 1) extract_zone = std::make_unique<EXTRACT_ZONE>();
  set.get_text_parameter(k::zones_file, k::parameters, zones_filename, "");
  set.get_integer1_parameter(k::imposition, k::parameters, imposition_type);
}

}  // namespace nolt
