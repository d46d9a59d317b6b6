#include "network/import/client_counts.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/input/line_splitter.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/tools/value_lookup.hpp"

namespace nolt {

std::string_view element_length_attribute(int32_t zone) {
  static constexpr std::array<std::string_view, 4> names{"Length", "Length_Pump", "Length_valve",
                                                         "Length_Dever"};
  return zone >= 1 && zone <= 4 ? names[static_cast<size_t>(zone - 1)] : std::string_view();
}

void read_client_counts(TREE_ZONES& vectors, std::string_view file_name,
                        Array1<int32_t>& client_positions, Array1<int32_t>& loop_positions,
                        int32_t loop_option) {
  const int32_t zones = vectors.zones.count;
  client_positions.allocate(std::max(zones, 1));
  client_positions.fill(-1);
  if (loop_option >= 1) {
    loop_positions.allocate(std::max(zones, 1));
    loop_positions.fill(-1);
  }
  for (int32_t z = 1; z <= zones; ++z) {
    ZONE& zone = vectors.zones.zone(z);
    const std::string_view length_name = element_length_attribute(z);
    const int32_t lp = loop_option >= 1 && !length_name.empty()
                           ? find_element_by_name_in_list(length_name, vectors, z)
                           : -1;
    int32_t last_count = 0;
    // The element carries no zone tag of its own: the zone that holds it is its zone, and the
    // level simplification takes the "NbC_Dis" column of that zone from there.
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
      if (w == nullptr) continue;
      if (w->values.size() < 1) w->init_vector_with_values(w->vector, true, w->owns_vector);
      DYNAMIC_LIST_OF_PARAM& a = w->values(1);
      // Read before the new column is appended: the length column lies before it.
      const std::string length = lp >= 1 ? element_attribute(*w, lp) : std::string("0");
      a.add_parameter("-1", "NbC_Dis", std::nullopt, true);
      if (loop_option >= 1) a.add_parameter(length, "Loop_Dis", std::nullopt, true);
      last_count = a.count;
    }
    client_positions(z) = loop_option >= 1 ? last_count - 1 : last_count;
    if (loop_option >= 1) loop_positions(z) = last_count;
  }

  NETWORK_TEXT_FILE file(trim_trailing_blanks(file_name));
  if (!file.is_open()) {
    write_list() << "WARNING: client-count file missing, every client count stays -1 : "
                 << std::string(trim_trailing_blanks(file_name));
    return;
  }
  DYNAMIC_LIST_OF_CHARACTER words;
  init_name_table(words);
  std::string line;
  while (file.read_line(line)) {
    clear_words(words);
    parse_line_into_words(line, ',', words);
    if (words.count != 3) continue;
    const std::string name = word_of(words, 1);
    const std::string count = word_of(words, 3);
    bool found = false;
    for (int32_t z = 1; z <= zones && !found; ++z) {
      ZONE& zone = vectors.zones.zone(z);
      for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
        VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
        if (w == nullptr || w->vector == nullptr) continue;
        if (!network_names_match(w->vector->name, name)) continue;
        const int32_t c = client_positions(z);
        if (c >= 1 && c <= w->values(1).count) w->values(1).params(c).value = count;
        found = true;
        break;
      }
    }
  }
}

void compute_class_thresholds(const TREE_ZONES& vectors, std::vector<double>& thresholds,
                              int32_t& minimum_level, int32_t& class_count,
                              std::vector<double>& fractions,
                              const Array1<int32_t>& client_positions) {
  if (!thresholds.empty()) {
    class_count = static_cast<int32_t>(thresholds.size());
    // The classification takes the first class whose threshold the count reaches, so thresholds
    // given in another order would put every element into the first class: they are put in
    // decreasing order, with a WARNING, instead of being used as given.
    if (!std::is_sorted(thresholds.begin(), thresholds.end(), std::greater<double>())) {
      write_list() << "WARNING: class thresholds not in decreasing order, sorted";
      std::sort(thresholds.begin(), thresholds.end(), std::greater<double>());
    }
    return;
  }
  if (minimum_level == 0) minimum_level = 3;
  if (fractions.empty()) {
    for (int32_t k = 1; k <= 5; ++k) {
      fractions.push_back(static_cast<double>(static_cast<float>(k - 1) / 5.0f));
    }
  } else if (!std::is_sorted(fractions.begin(), fractions.end())) {
    // Fractions out of order would give thresholds out of decreasing order (see above).
    write_list() << "WARNING: class fractions not in ascending order, sorted";
    std::sort(fractions.begin(), fractions.end());
  }
  const int32_t n = static_cast<int32_t>(fractions.size());
  class_count = n;
  std::vector<double> values;
  for (int32_t z = 1; z <= vectors.zones.count; ++z) {
    const ZONE& zone = vectors.zones.zone(z);
    const int32_t c = z <= client_positions.size() ? client_positions(z) : -1;
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      const VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
      if (w == nullptr) continue;
      // A count that is no number has no place in the order of the counts: it stops naming
      // the element, the attribute and the text, whether the text reads as no number at all
      // or as NaN. A readable count gives the value the text converter gives.
      bool readable = true;
      const double v = word_to_double(element_attribute(*w, c), &readable);
      if (!readable || std::isnan(v)) {
        stop("The client count \"NbC_Dis\" of the element " +
             std::string(trim_trailing_blanks(w->vector != nullptr ? w->vector->name : "")) +
             " is \"" + std::string(trim_blanks(element_attribute(*w, c))) + "\", not a number");
      }
      values.push_back(v);
    }
  }
  std::sort(values.begin(), values.end());
  thresholds.assign(static_cast<size_t>(n), 0.0);
  if (values.empty()) return;  // no element: every threshold 0
  const double t = static_cast<double>(static_cast<float>(values.size()));
  for (int32_t k = 1; k <= n; ++k) {
    int64_t i = static_cast<int64_t>(t * fractions[static_cast<size_t>(k - 1)]);
    i = std::clamp<int64_t>(i, 1, static_cast<int64_t>(values.size()));
    thresholds[static_cast<size_t>(n - k)] = values[static_cast<size_t>(i - 1)];
  }
}

}  // namespace nolt
