#pragma once
// The settings of the classification of network variants by their Monte Carlo heads, and the
// folders the variants live in.
//
// A compared network of identifier i >= 1 lives in the folder of network type i; one of
// identifier i < 1 in the folder "Suffix name network" followed by |i|. The master network lives
// in "Special name master network" unless that is "X", else in the folder of its type code.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/params/generic_parameters.hpp"

namespace nolt {

struct CLASSIFICATION_SETTINGS {
  int32_t used_configurations = 1;        // "Number of used MC configs" (part of the file names)
  int32_t network_count = 0;              // "Number of used networks"
  int32_t group_count = 5;                // "Number of classification groups"
  std::string boundary_directory;         // "Export boundary directory": read, not used
  int32_t master = -1;                    // "Master network": >= 1 turns the master mode on
  std::string suffix = "X";               // "Suffix name network"
  int32_t special_structure = 0;          // "Special structure files": != 0, the master's lines
                                          // carry the chamber name first
  std::string special_master_name = "X";  // "Special name master network"
  std::string special_column = "X";       // "Special attribute column"
  std::string special_nodes = "X";        // "Special nodes of network"
  int32_t scatter = 0;                    // "Extract scatter common nodes": exactly 1 writes them

  bool master_mode() const { return master >= 1; }
  bool collect_scatter() const { return scatter == 1; }
};

// Reads the keys, "Number of used MC configs" from group "General", the others from group
// "Graphics"; an absent key keeps the preset.
void read_classification_settings(DYNAMIC_LIST_OF_GROUP& parameters,
                                  CLASSIFICATION_SETTINGS& settings);

// The folder of the network type `code`; a code without a folder stops, naming it and the
// study key that gave it.
std::string network_type_folder(int32_t code, std::string_view key = {});
// |identifier| in decimal, taken in 64 bits: the smallest 32-bit identifier has no 32-bit
// absolute value. The folders and files of the compared networks are named by it.
std::string absolute_identifier_text(int32_t identifier);
// The folder of a compared network of that identifier, the n-th of the study ("ID of network n"
// followed by n, the key a code without a folder is named by; 0 when not known).
std::string compared_network_folder(const CLASSIFICATION_SETTINGS& settings, int32_t identifier,
                                    int32_t n = 0);
// The folder of the master network.
std::string master_network_folder(const CLASSIFICATION_SETTINGS& settings);
// A folder as the directory of file names: cleaned and ended by a separator.
std::string folder_as_directory(const std::string& folder);

}  // namespace nolt
