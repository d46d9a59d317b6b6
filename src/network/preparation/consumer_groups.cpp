#include "network/preparation/consumer_groups.hpp"

#include <string>
#include <vector>

#include "network/chambers/network_settings.hpp"

namespace nolt {
namespace {

bool group_exists(int32_t g, int32_t count) { return g >= 1 && g <= count; }

// One half of the merge: values and names of q into p, matching on the names.
void merge_named_values(DYNAMIC_LIST_OF_DOUBLE& target_values,
                        DYNAMIC_LIST_OF_CHARACTER& target_names,
                        const DYNAMIC_LIST_OF_DOUBLE& source_values,
                        const DYNAMIC_LIST_OF_CHARACTER& source_names) {
  // Merging a group into itself reads the values as they were before the merge began.
  const int32_t n = source_values.count;
  std::vector<double> values(static_cast<size_t>(n));
  std::vector<std::string> names(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) {
    values[static_cast<size_t>(i - 1)] = source_values.values(i);
    names[static_cast<size_t>(i - 1)] =
        i <= source_names.count ? source_names.cells(i, 1).text : std::string();
  }
  for (int32_t i = 1; i <= n; ++i) {
    const std::string& e = names[static_cast<size_t>(i - 1)];
    const double value = values[static_cast<size_t>(i - 1)];
    bool matched = false;
    const int32_t m = target_values.count;
    for (int32_t j = 1; j <= m && j <= target_names.count; ++j) {
      if (network_names_match(target_names.cells(j, 1).text, e)) {
        target_values.values(j) += value;
        matched = true;
      }
    }
    if (!matched) {
      target_values.add_to_list_of_double(value);
      target_names.add_text_to_list_of_character(e);
    }
  }
}

void ensure_table(DYNAMIC_LIST_OF_CHARACTER& table) {
  if (table.column_count == 0) {
    const int32_t widths[] = {255};
    table.init_list_of_character(widths);
  }
}

}  // namespace

void merge_consumer_groups(DYNAMIC_SET_OF_DOUBLE& meter_consumptions,
                           DYNAMIC_SET_OF_CHARACTER& meter_exchanges,
                           DYNAMIC_SET_OF_CHARACTER& chamber_names,
                           DYNAMIC_SET_OF_DOUBLE& chamber_values, int32_t p, int32_t q) {
  for (const int32_t g : {p, q}) {
    if (!group_exists(g, meter_consumptions.count) || !group_exists(g, meter_exchanges.count) ||
        !group_exists(g, chamber_names.count) || !group_exists(g, chamber_values.count)) {
      return;
    }
  }
  ensure_table(meter_exchanges.members(p));
  ensure_table(chamber_names.members(p));
  merge_named_values(meter_consumptions.members(p), meter_exchanges.members(p),
                     meter_consumptions.members(q), meter_exchanges.members(q));
  merge_named_values(chamber_values.members(p), chamber_names.members(p), chamber_values.members(q),
                     chamber_names.members(q));
}

void merge_consumer_groups(JUNCTION_EXTRA_DATA& d, int32_t p, int32_t q) {
  merge_consumer_groups(d.meter_consumptions, d.meter_exchanges, d.chamber_names, d.chamber_values,
                        p, q);
}

void zero_consumer_group(JUNCTION_EXTRA_DATA& d, int32_t g) {
  if (!group_exists(g, d.meter_consumptions.count)) return;
  DYNAMIC_LIST_OF_DOUBLE& m = d.meter_consumptions.members(g);
  for (int32_t i = 1; i <= m.count; ++i) m.values(i) = 0.0;
}

int32_t add_consumer_group(JUNCTION_EXTRA_DATA& d) {
  d.meter_consumptions.add_list_to_set_of_double(20);
  d.chamber_values.add_list_to_set_of_double(20);
  d.meter_exchanges.add_table_to_set_of_character();
  d.chamber_names.add_table_to_set_of_character();
  return d.meter_consumptions.count;
}

double consumer_group_demand(const JUNCTION_EXTRA_DATA& d, int32_t g) {
  if (!group_exists(g, d.meter_consumptions.count)) return 0.0;
  double s = 0.0;
  const DYNAMIC_LIST_OF_DOUBLE& m = d.meter_consumptions.members(g);
  for (int32_t i = 1; i <= m.count; ++i) s += m.values(i);
  return s;
}

}  // namespace nolt
