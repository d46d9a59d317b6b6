#include "network/preparation/chamber_attribute_files.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/input/line_splitter.hpp"
#include "network/input/table_checks.hpp"
#include "network/preparation/chamber_exchanges.hpp"
#include "network/preparation/name_lists.hpp"
#include "network/preparation/unused_lists.hpp"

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

namespace {

using NAMES = CHAMBER_ATTRIBUTE_NAMES;

// The chambers of the kind's slots by name, so that each record of a folder of 10^4 junctions
// finds its chamber without a pass over all of them. Names compare as network_names_match
// compares them: the first 255 characters without trailing blanks.
class CHAMBERS_BY_NAME {
 public:
  CHAMBERS_BY_NAME(const NETWORK_BERNOULLI& network, int32_t first, int32_t last) {
    for (int32_t k = first; k <= last; ++k) {
      const CHAMBER* c = network.chamber_slots(k).get();
      if (c != nullptr) slots_[key(c->name)] = k;  // the last of a name, as a search finds it
    }
  }
  // The last chamber of the kind's slots whose name is `name`; 0 when none is.
  int32_t slot(std::string_view name) const {
    const auto it = slots_.find(key(name));
    return it == slots_.end() ? 0 : it->second;
  }

 private:
  static std::string key(std::string_view name) {
    return std::string(trim_trailing_blanks(name.substr(0, std::min<size_t>(name.size(), 255))));
  }
  std::unordered_map<std::string, int32_t> slots_;
};

// A record whose value field is left empty ("R1,") gives no value: the reader's blank
// sentinel is no section, height or count of the chamber.
void refuse_blank_value(const std::string& file, const NAME_LIST_TABLE& table, int32_t r,
                        int32_t column) {
  if (!trim_blanks(table.cell(r, column)).empty()) return;
  stop("The attribute file " + file + " holds no value in record " + integer_to_text(r) + " (" +
       table.cell(r, 1) + ")");
}

// The value of record r of an attribute file, which must be a number.
double record_number(const std::string& file, const NAME_LIST_TABLE& table, int32_t r,
                     int32_t column) {
  refuse_blank_value(file, table, r, column);
  bool ok = true;
  const double v = word_to_double(table.cell(r, column), &ok);
  if (!ok) {
    stop("The attribute file " + file + " holds no number in record " + integer_to_text(r) +
         " (" + table.cell(r, 1) + ") : " + table.cell(r, column));
  }
  if (!std::isfinite(v)) {
    stop("The attribute file " + file + " holds a value that is not finite in record " +
         integer_to_text(r) + " (" + table.cell(r, 1) + ") : " + table.cell(r, column));
  }
  return v;
}

// The value of record r of an attribute file, which must be an integer.
int32_t record_integer(const std::string& file, const NAME_LIST_TABLE& table, int32_t r,
                       int32_t column) {
  refuse_blank_value(file, table, r, column);
  bool ok = true;
  const int32_t v = word_to_integer(table.cell(r, column), &ok);
  if (!ok) {
    stop("The attribute file " + file + " holds no integer in record " + integer_to_text(r) +
         " (" + table.cell(r, 1) + ") : " + table.cell(r, column));
  }
  return v;
}

void warn_skipped(int32_t skipped, const std::string& file, std::string_view what) {
  if (skipped < 1) return;
  write_list() << "WARNING: " << integer_to_text(skipped) << " records of " << file
               << " name no " << std::string(what) << "; they are skipped";
}

// A record of a chamber that names an exchange no pattern of the network bears would drop
// that chamber's exchange from the run: the import stops with the file, the record, the
// chamber and the name.
void refuse_unknown_exchange(NETWORK_BERNOULLI& network, const std::string& file,
                             const NAME_LIST_TABLE& table, int32_t r, const std::string& exchange) {
  // "X", the readers' text for none, names no exchange.
  if (exchange == "X" || network_holds_exchange(network, exchange)) return;
  if (trim_blanks(exchange).empty()) {
    stop("The attribute file " + file + " gives " + table.cell(r, 1) + " in record " +
         integer_to_text(r) + " no exchange");
  }
  stop("The attribute file " + file + " gives " + table.cell(r, 1) + " in record " +
       integer_to_text(r) + " the exchange " + table.cell(r, 2) +
       ", which no pattern of the network bears");
}

// Tank data read for one chamber; applied once every file of the folder is read, so that the
// initial state follows the plan area and the roof whatever the order of the files.
struct TANK_DATA {
  std::optional<double> section, roof, initial_height;
  std::optional<bool> held_head;
  std::string roof_file, height_file;  // the files that gave the roof and the initial height
};

// The exchange pair of the junctions: record r of the meter file and record r of the exchange
// file give one junction, one client count and one exchange.
void read_meter_pair(NETWORK_BERNOULLI& network, const std::string& directory,
                     const std::string& folder, const CHAMBERS_BY_NAME& chambers) {
  NAME_LIST_TABLE unused;
  std::string unused_file;
  // A network without a directory has no list of unused meters (the listing would read the
  // working folder).
  const bool alternative =
      !directory.empty() && read_unused_list(directory, "Unused_MC", unused, unused_file) >= 1;
  const std::string meter_base(alternative ? "ConsMet_Alt" : NAMES::meters);
  const std::string exchange_base(alternative ? "BC_Wtr_Exch_Alt" : NAMES::meter_exchanges);
  NAME_LIST_TABLE meters, exchanges;
  read_named_list(folder, meter_base, meters);
  read_named_list(folder, exchange_base, exchanges);
  // A demand file that holds no record leaves every junction without its demand.
  for (const auto& [table, base] : {std::pair{&meters, &meter_base}, {&exchanges, &exchange_base}}) {
    const std::string f = named_list_file(folder, *base);
    if (!f.empty() && table->records == 0) {
      write_list() << "WARNING: the demand file " << f
                   << " holds no record: no junction draws a demand";
    }
  }
  if (!meters.allocated && !exchanges.allocated) return;
  if (!meters.allocated || !exchanges.allocated) {
    write_list() << "Missing file : " << folder << (meters.allocated ? exchange_base : meter_base);
    return;
  }
  if (meters.rows != exchanges.rows) {
    write_list() << unequal_meter_pair_counts;
    return;
  }
  const std::string file = named_list_file(folder, meter_base);
  // Record r of one file goes with record r of the other: a line of one that holds no record
  // (a name without its value) would pair every later record with the wrong one.
  if (meters.records != exchanges.records) {
    stop("The files " + file + " and " + named_list_file(folder, exchange_base) + " hold " +
         integer_to_text(meters.records) + " and " + integer_to_text(exchanges.records) +
         " records of a name and a value, whose lines must pair one to one");
  }
  int32_t skipped = 0;
  for (int32_t r = 1; r <= std::min(meters.records, exchanges.records); ++r) {
    const double clients = record_number(file, meters, r, 2);
    if (clients < 0.0) {
      stop("The attribute file " + file + " gives " + meters.cell(r, 1) +
           " a negative number of clients in record " + integer_to_text(r) + " : " +
           meters.cell(r, 2));
    }
    const int32_t slot = chambers.slot(meters.cell(r, 1));
    const std::string exchange = remove_file_extension(exchanges.cell(r, 2));
    if (slot >= 1) refuse_unknown_exchange(network, named_list_file(folder, exchange_base),
                                           exchanges, r, exchange);
    if (slot < 1 || !attach_exchange_value(network, network.chamber(slot), exchange, clients)) {
      ++skipped;
    }
  }
  warn_skipped(skipped, file + " / " + exchange_base, "junction or no exchange of the network");
}

// Names of the junction folder that are files of their own readers, not attribute files.
bool junction_folder_file(std::string_view base) {
  for (const std::string_view n : {"ConsMeters", "BC_Water_Exchanges", "SimplChmbrs",
                                   "ConsMet_Alt", "BC_Wtr_Exch_Alt", "SimplChmbrs_Alt",
                                   "Unused_M", "Unused_MC"}) {
    if (base == n) return true;
  }
  return false;
}

}  // namespace

std::string_view chamber_kind_folder(int32_t kind) {
  if (kind == 1) return "Reservoirs";
  if (kind == 3) return "Rsrv_closed";
  return "Extra_data_Junctions";
}

void read_reservoirs(NETWORK_BERNOULLI& network, int32_t kind, int32_t evaluation,
                     std::optional<std::string_view> folder) {
  (void)evaluation;
  int32_t first = 0, last = 0;
  chamber_kind_range(network, kind, first, last);
  const int32_t steps = std::max(network.used_step_count, 1);
  if (!folder) {
    // Records are matched against the chambers of the kind; the others read as "X".
    NAME_LIST_TABLE table;
    int32_t count = 0;
    read_name_list_file(network, attribute_file(network_attribute_folder(network)), kind, table,
                        count, false);
    const CHAMBERS_BY_NAME chambers(network, first, last);
    for (int32_t r = 1; r <= count; ++r) {
      const int32_t slot = table.cell(r, 1) == "X" ? 0 : chambers.slot(table.cell(r, 1));
      if (slot >= 1) {
        set_assigned_reservoir_number(
            network.chamber(slot), steps,
            record_integer(attribute_file(network_attribute_folder(network)), table, r, 2));
      }
    }
    return;
  }
  const std::string where = clean_text(*folder, true);
  std::vector<std::string> files;
  list_folder_files(where, files);
  std::sort(files.begin(), files.end());
  const bool storage = kind == 1 || kind == 3;
  std::vector<TANK_DATA> tanks(static_cast<size_t>(std::max(last - first + 1, 0)));
  const CHAMBERS_BY_NAME chambers(network, first, last);
  std::vector<std::string> not_read;
  for (const std::string& name : files) {
    const std::string base = get_base_name_of_path(remove_file_extension(name));
    const std::string file = where + name;
    const bool tank_attribute = base == NAMES::section || base == NAMES::roof ||
                                base == NAMES::initial_height || base == NAMES::held_head;
    const bool attribute = base == assigned_reservoir_attribute || base == NAMES::minimum_head ||
                           base == NAMES::optimisation_node || base == NAMES::exchanges ||
                           (storage && tank_attribute);
    if (!attribute) {
      if (storage || !junction_folder_file(base)) not_read.push_back(name);
      continue;
    }
    NAME_LIST_TABLE table;
    int32_t count = 0;
    const NETWORK_BERNOULLI no_network;
    read_name_list_file(no_network, file, kind, table, count, true);
    // A tank's attribute is given once for each tank: an empty file, or one that announces
    // records and holds none, would leave every tank with its default, a record given twice
    // one of its two values. A count of 0 gives no tank the attribute (as the writer puts it
    // for tanks without a plan area and a roof).
    if (storage && tank_attribute && count == 0 && (!table.allocated || table.rows > 0)) {
      stop("The attribute file " + file + " holds no record of a reservoir");
    }
    std::vector<int32_t> given(tanks.size(), 0);
    int32_t skipped = 0;
    for (int32_t r = 1; r <= count; ++r) {
      const int32_t slot = chambers.slot(table.cell(r, 1));
      if (slot < 1) {
        ++skipped;
        continue;
      }
      if (storage && tank_attribute) {
        int32_t& first_record = given[static_cast<size_t>(slot - first)];
        if (first_record > 0) {
          stop("The attribute file " + file + " gives the reservoir " + table.cell(r, 1) +
               " twice, in records " + integer_to_text(first_record) + " (" +
               table.cell(first_record, 2) + ") and " + integer_to_text(r) + " (" +
               table.cell(r, 2) + ")");
        }
        first_record = r;
      }
      CHAMBER& c = network.chamber(slot);
      TANK_DATA& tank = tanks[static_cast<size_t>(slot - first)];
      if (base == NAMES::exchanges) {
        refuse_unknown_exchange(network, file, table, r, remove_file_extension(table.cell(r, 2)));
        // No multiplier, or a third field left empty after a final comma: the exchange is
        // taken whole.
        const double coefficient =
            table.cell(r, 3) == "X" || trim_blanks(table.cell(r, 3)).empty()
                ? 1.0
                : record_number(file, table, r, 3);
        if (!attach_exchange_value(network, c, remove_file_extension(table.cell(r, 2)),
                                   coefficient)) {
          ++skipped;
        }
        continue;
      }
      if (base == assigned_reservoir_attribute) {
        // The integer part, as the folder-less reader takes it (a value such as 1e12 is no
        // number of a 32-bit reservoir position).
        set_assigned_reservoir_number(c, steps, record_integer(file, table, r, 2));
        continue;
      }
      const double v = record_number(file, table, r, 2);
      if (base == NAMES::minimum_head) {
        c.minimum_value = v;
      } else if (base == NAMES::optimisation_node || base == NAMES::held_head) {
        // A switch: 0 or 1.
        if (v != 0.0 && v != 1.0) {
          stop("The attribute file " + file + " gives " + table.cell(r, 1) +
               " a switch other than 0 or 1 : " + table.cell(r, 2));
        }
        if (base == NAMES::held_head) {
          tank.held_head = v != 0.0;
        } else {
          c.is_optimisation_node = v != 0.0;
        }
      } else {
        const bool initial = base == NAMES::initial_height;
        if (initial ? v < 0.0 : !(v > 0.0)) {
          stop("The attribute file " + file + " gives " + table.cell(r, 1) +
               (initial ? " a negative initial height : " : " a value not above 0 : ") +
               table.cell(r, 2));
        }
        (base == NAMES::section ? tank.section : base == NAMES::roof ? tank.roof
                                                                      : tank.initial_height) = v;
        if (base == NAMES::roof) tank.roof_file = file;
        if (initial) tank.height_file = file;
      }
    }
    warn_skipped(skipped, file,
                 base == NAMES::exchanges ? "chamber of the folder or no exchange of the network"
                                          : "chamber of the folder");
    // The plan area makes the tank's volume: a file that announces a record for every tank
    // holds one for each.
    if (storage && base == NAMES::section && table.rows >= last - first + 1) {
      for (int32_t k = first; k <= last; ++k) {
        if (given[static_cast<size_t>(k - first)] > 0) continue;
        stop("The attribute file " + file + " holds no record of the reservoir " +
             std::string(trim_trailing_blanks(network.chamber(k).name)) +
             ", whose section it gives");
      }
    }
  }
  for (int32_t k = first; k <= last; ++k) {
    const TANK_DATA& t = tanks[static_cast<size_t>(k - first)];
    CHAMBER& c = network.chamber(k);
    if (t.section || t.roof || t.initial_height) {
      const double height = t.initial_height.value_or(c.start_height);
      const double roof = t.roof.value_or(c.roof_height);
      // A tank cannot start with its water above its roof.
      if ((t.roof || t.initial_height) && height > roof) {
        stop("The tank " + std::string(trim_trailing_blanks(c.name)) + " starts with the height " +
             network_value_text(height) + " m (" +
             (t.initial_height ? "file " + t.height_file : std::string("no initial height given")) +
             "), above its roof height " + network_value_text(roof) + " m (" +
             (t.roof ? "file " + t.roof_file : std::string("no roof height given")) + ")");
      }
      c.build_chamber_volume_relation(t.section.value_or(c.area), t.roof.value_or(c.roof_height),
                                      c.relation_kind, c.has_air_cushion, c.slot_area);
      c.load_chamber_initial_state(height);
    }
    if (t.held_head) c.imposed_head = *t.held_head;
  }
  if (!storage) {
    read_meter_pair(network,
                    network.directory.empty() ? std::string() : clean_text(network.directory, true),
                    where, chambers);
  }
  if (!not_read.empty()) {
    std::string list;
    for (const std::string& n : not_read) list += (list.empty() ? "" : ", ") + n;
    write_list() << "WARNING: files of " << where << " not read : " << list;
  }
}

bool write_chamber_attribute_files(const NETWORK_BERNOULLI& network, int32_t kind,
                                   std::string_view folder_in) {
  int32_t first = 0, last = 0;
  chamber_kind_range(network, kind, first, last);
  const std::string folder = clean_text(folder_in, true);
  if (!folder_exists_or_create(folder)) return false;
  const bool storage = kind == 1 || kind == 3;
  const int32_t n = std::max(last - first + 1, 0);
  bool ok = true;
  // One record per chamber of the kind.
  const auto per_chamber = [&](std::string_view attribute, std::string_view extension,
                               const auto& value) {
    std::string text = integer_to_text(n) + "\n";
    for (int32_t k = first; k <= last; ++k) {
      const CHAMBER& c = *network.chamber_slots(k);
      text += std::string(trim_trailing_blanks(c.name)) + "," + value(c) + "\n";
    }
    ok = write_whole_file(folder + std::string(attribute) + std::string(extension), text) && ok;
  };
  const auto any = [&](const auto& test) {
    for (int32_t k = first; k <= last; ++k) {
      if (test(*network.chamber_slots(k))) return true;
    }
    return false;
  };
  const auto real = [](double v) { return double_to_text(v); };
  if (storage) {
    // A tank that a caller built without a plan area or a roof (its volumes imposed, for
    // instance) writes no such record: it reads back with the import's defaults, as before.
    const auto tank_records = [&](std::string_view attribute, const auto& value,
                                  const auto& usable) {
      int32_t count = 0;
      std::string text;
      for (int32_t k = first; k <= last; ++k) {
        const CHAMBER& c = *network.chamber_slots(k);
        if (!usable(c)) continue;
        ++count;
        text += std::string(trim_trailing_blanks(c.name)) + "," + real(value(c)) + "\n";
      }
      ok = write_whole_file(folder + std::string(attribute) + ".D",
                            integer_to_text(count) + "\n" + text) &&
           ok;
    };
    const auto has_relation = [](const CHAMBER& c) {
      return c.area > 0.0 && c.roof_height > 0.0;
    };
    tank_records(NAMES::section, [](const CHAMBER& c) { return c.area; }, has_relation);
    tank_records(NAMES::roof, [](const CHAMBER& c) { return c.roof_height; }, has_relation);
    // The start state, not the state of a step computed since.
    tank_records(NAMES::initial_height, [](const CHAMBER& c) { return c.start_height; },
                 has_relation);
    per_chamber(NAMES::held_head, ".I",
                [](const CHAMBER& c) { return integer_to_text(c.imposed_head ? 1 : 0); });
  }
  if (any([](const CHAMBER& c) { return c.minimum_value != 0.0; })) {
    per_chamber(NAMES::minimum_head, ".D", [&](const CHAMBER& c) { return real(c.minimum_value); });
  }
  if (any([](const CHAMBER& c) { return c.is_optimisation_node; })) {
    per_chamber(NAMES::optimisation_node, ".I",
                [](const CHAMBER& c) { return integer_to_text(c.is_optimisation_node ? 1 : 0); });
  }
  if (any([](const CHAMBER& c) { return assigned_reservoir_number(c) != 0; })) {
    ok = write_assigned_reservoir_file(network, kind, folder) && ok;
  }
  // The exchanges of the chambers, one record per exchange name: the reservoirs' as
  // "chamber,exchange,coefficient", the junctions' as the row-parallel meter pair.
  int32_t records = 0;
  std::string names, values;
  for (int32_t k = first; k <= last; ++k) {
    const CHAMBER& c = *network.chamber_slots(k);
    const std::string chamber(trim_trailing_blanks(c.name));
    for (int32_t j = 1; j <= c.exchange_name_count; ++j) {
      const double coefficient = j <= c.exchange_factor.size() ? c.exchange_factor(j) : 0.0;
      const std::string exchange(trim_trailing_blanks(c.exchange_names(j)));
      ++records;
      if (storage) {
        names += chamber + "," + exchange + "," + real(coefficient) + "\n";
      } else {
        values += chamber + "," + real(coefficient) + "\n";
        names += chamber + "," + exchange + "\n";
      }
    }
  }
  if (records > 0) {
    const std::string count = integer_to_text(records) + "\n";
    if (storage) {
      ok = write_whole_file(folder + std::string(NAMES::exchanges) + ".S", count + names) && ok;
    } else {
      ok = write_whole_file(folder + std::string(NAMES::meters) + ".I", count + values) && ok;
      ok = write_whole_file(folder + std::string(NAMES::meter_exchanges) + ".S", count + names) &&
           ok;
    }
  }
  return ok;
}

std::string network_attribute_folder(const NETWORK_BERNOULLI& network) {
  return clean_text(network.simulation_path, true);
}

}  // namespace nolt
