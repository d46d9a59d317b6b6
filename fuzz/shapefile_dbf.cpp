// dBASE attribute tables of shapefiles: header, field descriptors and records.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/shapefiles/byte_image.hpp"
#include "vectors/shapefiles/dbf_file.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  write_scratch_file("table.dbf", bytes);
  DBF_FILE table;
  table.read_dbf_file(scratch_folder() + "table");
  // What was read must write back (or be refused with a message).
  table.write_dbf_file(scratch_folder() + "copy");
}

namespace {

std::string read_seed_file(const char* name) {
  std::string bytes;
  shapefile_bytes::read_file_bytes(scratch_folder() + name, bytes);
  return bytes;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  std::vector<std::string> seeds;
  DBF_FILE t;
  const std::vector<int32_t> widths{5, 12};
  const std::vector<std::string> names{"depth", "name"};
  const std::vector<char> kinds{'N', 'C'};
  const std::vector<int16_t> decimals{2, 0};
  t.init_list_of_character(widths, names, {}, 2, kinds, decimals);
  t.add_text_to_list_of_character(" 1.50Liège");
  t.add_text_to_list_of_character("12.25abc", '*');
  t.write_dbf_file(scratch_folder() + "seed");
  seeds.push_back(read_seed_file("seed.dbf"));
  // A FoxPro header: 263 bytes of backlink after the terminator.
  std::string foxpro = read_seed_file("seed.dbf");
  const int header_length = 32 * 2 + 33 + 263;
  foxpro[0] = 0x30;
  foxpro[8] = static_cast<char>(header_length & 0xff);
  foxpro[9] = static_cast<char>(header_length >> 8);
  foxpro.insert(32 * 2 + 33, std::string(263, '\0'));
  seeds.push_back(foxpro);
  DBF_FILE empty;
  empty.init_list_of_character({});
  empty.write_dbf_file(scratch_folder() + "seed");
  seeds.push_back(read_seed_file("seed.dbf"));
  return seeds;
}

}  // namespace nolt::fuzz
