#include "network/preparation/unused_lists.hpp"

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/input/line_splitter.hpp"
#include "network/preparation/network_trees.hpp"

namespace nolt {

std::string network_directory_folder(std::string_view directory) {
  size_t p = directory.rfind('/');
  if (p == std::string_view::npos) p = directory.rfind('\\');
  if (p == std::string_view::npos) return "";
  return std::string(directory.substr(0, p));
}

int32_t read_unused_list(std::string_view directory, std::string_view base_name,
                         NAME_LIST_TABLE& table, std::string& file) {
  std::vector<std::string> files;
  const std::string folder = network_directory_folder(directory);
  list_folder_files(folder.empty() ? std::string(".") : folder, files);
  int32_t records = 0;
  const NETWORK_BERNOULLI none;
  for (const std::string& f : files) {
    if (trim_trailing_blanks(get_file_name_of_path(remove_file_extension(f))) != base_name) {
      continue;
    }
    file = std::string(directory) + f;
    read_name_list_file(none, file, 2, table, records, true);
  }
  return table.allocated ? records : 0;
}

void apply_unused_list(ZONES& vectors, const NAME_LIST_TABLE& table, std::string_view file) {
  for (int32_t r = 1; r <= table.records; ++r) {
    bool zone_ok = true, position_ok = true;
    const int32_t z = word_to_integer(table.cell(r, 1), &zone_ok);
    const int32_t p = word_to_integer(table.cell(r, 2), &position_ok);
    if (!zone_ok || !position_ok) {
      stop("The file " + std::string(file) + " holds in record " + integer_to_text(r) +
           " (line " + integer_to_text(r + 1) + ") the element \"" + table.cell(r, 1) + "," +
           table.cell(r, 2) + "\", not a zone and a position");
    }
    VECTOR_WITH_VALUES* w = network_element_at(vectors, z, p);
    if (w == nullptr) {
      write_list() << "WARNING: no element " << table.cell(r, 1) << "," << table.cell(r, 2)
                   << " in the network, skipped : " << std::string(file) << " line "
                   << std::to_string(r + 1);
      continue;
    }
    w->vector->used = false;
  }
}

int32_t write_unused_list(const ZONES& vectors, std::string_view path) {
  std::string lines;
  int32_t count = 0;
  for (int32_t z = 1; z <= vectors.zones.count; ++z) {
    const ZONE& zone = vectors.zones.zone(z);
    for (int32_t p = 1; p <= zone.vectors_with_values.count; ++p) {
      const VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(p);
      if (w == nullptr || w->vector == nullptr || w->vector->used) continue;
      lines += integer_to_text(z) + "," + integer_to_text(p) + "\n";
      ++count;
    }
  }
  if (!write_whole_file(path, integer_to_text(count) + "\n" + lines)) {
    write_list() << "WARNING: cannot write the file " << std::string(path);
  }
  return count;
}

}  // namespace nolt
