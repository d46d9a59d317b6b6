// Reading the gauge scenario tables that the rain-gauge preparation writes.

#include <string>
#include <vector>

#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/inputs/input_access.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

std::vector<int64_t> read_gauge_scenario_ids(std::string_view common_folder) {
  const std::string name = join_path(common_folder, "unique.txt");
  ListRecordFile file(name);
  int32_t u = 0;
  file.read({&u});
  if (u < 0) u = 0;
  // A count the file cannot hold stops before anything is sized from it.
  check_record_count(name, u);
  std::vector<int64_t> ids(static_cast<size_t>(u), 0);
  std::vector<ListRecordFile::Item> items;
  for (int64_t& id : ids) items.emplace_back(&id);
  // One read: the ids may share lines.
  if (u > 0) file.read(std::span<const ListRecordFile::Item>(items));
  return ids;
}

GAUGE_SCENARIO_TABLES read_gauge_scenario_tables(std::string_view common_folder) {
  GAUGE_SCENARIO_TABLES tables;
  tables.ids = read_gauge_scenario_ids(common_folder);
  {
    const std::string name = join_path(common_folder, "scenarios.txt");
    ListRecordFile file(name);
    int32_t n = 0;
    file.read({&n});
    if (n < 0) n = 0;
    check_record_count(name, n, 2);
    tables.times.assign(static_cast<size_t>(n), 0);
    tables.numbers.assign(static_cast<size_t>(n), 0);
    for (int32_t s = 0; s < n; ++s) file.read({&tables.times[s], &tables.numbers[s]});
  }
  return tables;
}

}  // namespace nolt
