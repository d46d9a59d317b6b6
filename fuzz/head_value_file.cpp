// Head value files of the classification of network variants: a master file of two values
// per line and a compared network's file of a name and two values per line, pooled against a
// master and a compared network of three chambers each, then classified into groups.

#include <filesystem>
#include <memory>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/classification/head_values.hpp"
#include "network_studies/classification/pooled_classification.hpp"

namespace nolt::fuzz {

namespace {

std::unique_ptr<NETWORK_BERNOULLI> three_chambers(const char* a, const char* b, const char* c) {
  auto n = std::make_unique<NETWORK_BERNOULLI>();
  n->reset_network_lists();
  n->allocate_network_elements(1, 0, 0, 0, 0, 0, 2);
  const char* names[] = {a, b, c};
  for (int32_t k = 1; k <= 3; ++k) n->chamber(k).name = names[k - 1];
  return n;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  std::filesystem::create_directories(scratch_folder() + "Main");
  std::filesystem::create_directories(scratch_folder() + "Net1");
  write_scratch_file("Main/Head_Value_4_1_1_2.txt", parts[0]);
  write_scratch_file("Net1/Head_Value_1_1_1_2.txt", parts[1]);
  CLASSIFICATION_SETTINGS settings;
  settings.master = 4;
  settings.special_master_name = scratch_folder() + "Main";
  settings.suffix = scratch_folder() + "Net";
  settings.scatter = 1;
  settings.group_count = 3;
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> networks;
  networks.push_back(three_chambers("C", "Z", "A"));
  const auto master = three_chambers("A", "B", "C");
  const Array1<std::string> master_names = network_chamber_names(*master);
  DYNAMIC_LIST_OF_INTEGER identifiers;
  identifiers.init_list_of_integer(10);
  identifiers.add_to_list_of_integer(-1);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES special;
  special.init_vertex_with_values_list();
  DYNAMIC_LIST_OF_INTEGER selected;
  selected.init_list_of_integer(10);
  SAMPLE_POOL pool;
  pool_head_value_files(settings, networks, identifiers, master_names, special, selected, pool);
  // Files shorter than the chambers give samples for their lines only: never more than the
  // two files and the three chambers.
  if (pool.total < 0 || pool.total > 2 || pool.scatter_heads.members(1).count > 3) {
    __builtin_trap();
  }
  if (pool.total != 2 || pool.scatter_heads.members(1).count != 3) return;
  POOLED_CLASSIFICATION classification;
  classify_pooled_samples(pool, settings.group_count, classification);
  for (int32_t s = 1; s <= 2; ++s) {
    const int32_t g = classification.groups[0].members(1).values(s);
    if (g < 1 || g > 3) __builtin_trap();
  }
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"1.0 0.1\n2.0 0.2\n3.0 0.3\n", "C 13.0 1.3\nZ 99 9\nA 11.0 1.1\n"}),
          join_parts({"1,0.1\r\n2 , 0.2\n\n3 0.3\n4 4\n", "'C' 1 2\n\"Z\",3*5\nA 1e3 2D-1\n"}),
          join_parts({"1 0.1\n", "C 1 1\n"}),
          join_parts({"1 x\n2 2\n3 3\n", "C 1 1\nZ 2 2\nA 3 3\n"})};
}

}  // namespace nolt::fuzz
