#include "network_studies/comparisons/compared_networks.hpp"

#include <cstdlib>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/common/network_types.hpp"

namespace nolt {

std::string network_folder_of_type(int32_t code, std::string_view key) {
  std::string folder;
  get_network_folder_name(folder, code);
  if (folder.empty()) {
    stop("The network type " + integer_to_text(code) + " of \"" + std::string(key) +
         "\" has no network folder");
  }
  return folder;
}

std::string suffixed_network_name(std::string_view suffix, int32_t id) {
  // Widened, so that the most negative identifier keeps its magnitude.
  return concatenate_texts(suffix, std::to_string(std::llabs(static_cast<long long>(id))));
}

double chamber_client_total(const CHAMBER& chamber) {
  double total = 0.0;
  for (int32_t k = 1; k <= chamber.exchange_factor.size(); ++k) total += chamber.exchange_factor(k);
  return total;
}

}  // namespace nolt
