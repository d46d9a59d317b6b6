#include "network_studies/correspondence/node_correspondence.hpp"

#include <fstream>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/text_table.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"
#include "core/vertex/vertex.hpp"
#include "network/input/line_splitter.hpp"

namespace nolt {

std::string node_correspondence_file_name(std::string_view network_folder) {
  return std::string(trim_trailing_blanks(network_folder)) + "Node_Correspondance.txt";
}

void read_node_correspondence(const NETWORK_BERNOULLI& network, DYNAMIC_LIST_OF_INTEGER& chambers,
                              Array1<std::string>& names, std::string_view network_folder) {
  const std::string file = node_correspondence_file_name(network_folder);
  const int32_t n = std::max(network.chamber_count, 0);
  names.allocate(n);
  names.fill("X");
  Array1<int32_t> marks(n);
  marks.fill(0);
  std::ifstream in;
  if (!open_file(in, file)) stop("The node correspondence file " + file + " cannot be opened");
  chambers.init_list_of_integer(200);
  std::string line;
  DYNAMIC_LIST_OF_CHARACTER words;
  while (read_line(in, line)) {
    // The line is a text of 255 characters: a longer one is cut there.
    if (line.size() > network_line_width) line.resize(network_line_width);
    clear_words(words);
    parse_line_into_words(line, ',', words);
    if (words.count != 2) continue;
    const std::string chamber = word_of(words, 1);
    bool found = false;
    for (int32_t k = 1; k <= n && !found; ++k) {
      if (!network_names_match(network.chamber_slots(k)->name, chamber)) continue;
      marks(k) = 1;
      names(k) = word_of(words, 2);
      found = true;
    }
    if (!found) {
      write_list() << "WARNING: the node correspondence file " + file +
                          " names no chamber of the network: " + chamber;
    }
  }
  // The first three chambers always take part (those the network has).
  for (int32_t k = 1; k <= std::min(3, n); ++k) marks(k) = 1;
  for (int32_t k = 1; k <= n; ++k) {
    if (marks(k) == 1) chambers.add_to_list_of_integer(k);
  }
}

void select_nodes_by_position(const NETWORK_BERNOULLI& network, const Array1<std::string>& names,
                              Array1<int32_t>& positions, int32_t mode,
                              const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES* vertices,
                              const DYNAMIC_LIST_OF_INTEGER* selected) {
  positions.deallocate();
  if (mode != 1) return;
  const int32_t n = std::max(network.chamber_count, 0);
  positions.allocate(n);
  positions.fill(-1);
  const bool every = selected == nullptr || selected->count < 1 || vertices == nullptr;
  for (int32_t k = 1; k <= n; ++k) {
    const CHAMBER& c = *network.chamber_slots(k);
    bool considered = every;
    for (int32_t i = 1; !considered && i <= selected->count; ++i) {
      const int32_t v = selected->values(i);
      if (v < 1 || v > vertices->count) continue;
      const VERTEX* p = vertices->vertex_with_values(v).vertex;
      considered = p != nullptr && vertex_distance(c.position, *p) < 1e-6;
    }
    if (!considered) continue;
    for (int32_t i = 1; i <= names.size(); ++i) {
      if (network_names_match(names(i), c.name)) positions(k) = static_cast<int32_t>(i);
    }
  }
}

}  // namespace nolt
