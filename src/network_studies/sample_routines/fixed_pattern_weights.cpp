// The fixed client types of a drawn demand configuration: their demand groups keep their whole
// demand whatever the draw gave them.

#include <string>

#include "core/text/text.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {

void apply_fixed_pattern_weights(NETWORK_BERNOULLI& network,
                                 std::span<const std::string> fixed_pattern_names) {
  for (int32_t j = 1; j <= network.chamber_count; ++j) {
    CHAMBER& c = network.chamber(j);
    for (int32_t g = 1; g <= c.exchange_name_count && g <= c.exchange_names.size(); ++g) {
      const int32_t e = c.exchange_position(g);
      if (e < 1 || !free_exchange_position(c, e)) continue;
      for (const std::string& fixed : fixed_pattern_names) {
        if (trim_trailing_blanks(c.exchange_names(g)) == trim_trailing_blanks(fixed)) {
          c.exchange_base(e) = 1.0;
        }
      }
    }
  }
}

}  // namespace nolt
