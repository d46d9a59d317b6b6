#include "network/preparation/directory_emptying.hpp"

#include <string>
#include <vector>

#include "core/files/folders.hpp"
#include "core/text/text.hpp"

namespace nolt {
namespace {

// Deletes the files directly inside `folder` (ending with a separator).
int32_t delete_folder_files(const std::string& folder) {
  std::vector<std::string> names;
  if (list_folder_files(folder.substr(0, folder.size() - 1), names) != 0) return 0;
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back(concatenate_texts(folder, n));
  return delete_listed_files(paths);
}

}  // namespace

int32_t empty_network_subfolder(std::string_view directory, std::string_view subfolder) {
  const std::string path = concatenate_texts(clean_text(directory, true), subfolder);
  if (!folder_exists(path)) return 0;
  int32_t folders = 0, files = 0;
  const int32_t status = count_folder_entries(path, folders, files);
  if (files <= 0) return status;
  return delete_folder_files(clean_text(path, true));
}

void empty_network_directory(NETWORK_BERNOULLI& network, std::string_view directory) {
  (void)network;
  const std::string d = clean_text(directory, true);
  if (d.empty()) return;
  if (folder_exists(d)) delete_folder_files(d);
  for (const std::string_view sub : network_subfolders) empty_network_subfolder(d, sub);
}

void empty_network_subfolders(NETWORK_BERNOULLI& network,
                              std::optional<std::string_view> directory) {
  const std::string d = clean_text(directory ? *directory : std::string_view(network.directory), true);
  if (d.empty()) return;
  for (const std::string_view sub : network_subfolders) empty_network_subfolder(d, sub);
}

}  // namespace nolt
