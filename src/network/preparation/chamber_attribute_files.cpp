#include "network/preparation/chamber_attribute_files.hpp"

#include <algorithm>

#include "core/console/console.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/preparation/name_lists.hpp"

namespace nolt {

namespace {

std::string attribute_file(std::string_view folder) {
  return clean_text(folder, true) + std::string(assigned_reservoir_attribute) + ".I";
}

}  // namespace

void chamber_kind_range(const NETWORK_BERNOULLI& network, int32_t kind, int32_t& first,
                        int32_t& last) {
  first = 1;
  last = 0;
  if (kind == 1) {
    last = network.plain_chamber_count;
  } else if (kind == 3) {
    first = network.plain_chamber_count + 1;
    last = network.plain_chamber_count + network.pressurised_chamber_count;
  } else {
    first = network.plain_chamber_count + network.pressurised_chamber_count + 1;
    last = network.chamber_count;
  }
  last = static_cast<int32_t>(std::min<int64_t>(last, network.chamber_slots.size()));
}

int32_t find_chamber_index_by_name(const NETWORK_BERNOULLI& network, std::string_view name) {
  int32_t found = -1;
  const int32_t n =
      static_cast<int32_t>(std::min<int64_t>(network.chamber_count, network.chamber_slots.size()));
  for (int32_t k = 1; k <= n; ++k) {
    const CHAMBER* c = network.chamber_slots(k).get();
    if (c != nullptr && network_names_match(c->name, name)) found = k;
  }
  return found;
}

int32_t assigned_reservoir_number(const CHAMBER& chamber) {
  if (chamber.supply_source.size() >= 1) return chamber.supply_source(1);
  return chamber.supply_chambers.count >= 1 ? chamber.supply_chambers.values(1) : 0;
}

void set_assigned_reservoir_number(CHAMBER& chamber, int32_t steps, int32_t number) {
  const int32_t n = std::max<int32_t>(steps, 1);
  if (chamber.supply_source.size() < n) chamber.supply_source.allocate(n);
  chamber.supply_source.fill(number);
}

bool write_assigned_reservoir_file(const NETWORK_BERNOULLI& network, int32_t kind,
                                   std::string_view folder) {
  int32_t first = 0, last = 0;
  chamber_kind_range(network, kind, first, last);
  std::string text = integer_to_text(std::max(last - first + 1, 0)) + "\n";
  for (int32_t k = first; k <= last; ++k) {
    const CHAMBER& c = *network.chamber_slots(k);
    text += std::string(trim_trailing_blanks(c.name)) + "," +
            integer_to_text(assigned_reservoir_number(c)) + "\n";
  }
  return write_whole_file(attribute_file(folder), text);
}

void read_reservoirs(NETWORK_BERNOULLI& network, int32_t kind, int32_t evaluation,
                     std::optional<std::string_view> folder) {
  (void)evaluation;
  const std::string where = folder ? clean_text(*folder, true) : network_attribute_folder(network);
  NAME_LIST_TABLE table;
  int32_t count = 0;
  // Records are matched against the chambers of the kind; the others read as "X".
  read_name_list_file(network, attribute_file(where), kind, table, count, false);
  int32_t first = 0, last = 0;
  chamber_kind_range(network, kind, first, last);
  const int32_t steps = std::max(network.used_step_count, 1);
  for (int32_t r = 1; r <= count; ++r) {
    const std::string& name = table.cell(r, 1);
    if (name == "X") continue;
    int32_t slot = -1;
    for (int32_t k = first; k <= last; ++k) {
      if (network_names_match(network.chamber_slots(k)->name, name)) slot = k;
    }
    if (slot < 1) continue;
    set_assigned_reservoir_number(network.chamber(slot), steps, text_to_integer(table.cell(r, 2)));
  }
}

std::string network_attribute_folder(const NETWORK_BERNOULLI& network) {
  return clean_text(network.simulation_path, true);
}

}  // namespace nolt
