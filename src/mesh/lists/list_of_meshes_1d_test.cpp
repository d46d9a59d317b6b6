#include "mesh/lists/list_of_meshes_1d.hpp"

#include <gtest/gtest.h>

namespace nolt {
namespace {

TEST(IntegratedSections, ListOfMeshes1dGrowsByItsIncrement) {
  // The list refers to meshes it never touches: any address stands for one.
  alignas(8) char storage[2][64];
  auto& a = *reinterpret_cast<MESH_1D_FV*>(storage[0]);
  auto& b = *reinterpret_cast<MESH_1D_FV*>(storage[1]);
  struct CASE {
    std::optional<int32_t> step;
    int32_t capacity_after_first;
  };
  for (const CASE& c : {CASE{std::nullopt, 1000}, CASE{10, 10}}) {
    DYNAMIC_LIST_OF_MESHES_1D_FV list;
    list.init_list_of_meshes_1d_fv(c.step);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    ASSERT_EQ(list.item_storage_size(), 1);
    EXPECT_EQ(list.items(1), nullptr);
    list.add_mesh_to_list_1d_fv(a);
    list.add_mesh_to_list_1d_fv(b);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.capacity, c.capacity_after_first);
    EXPECT_EQ(&list.at(2), &b);
    // Initialising again keeps the storage.
    const auto* held = list.item_data();
    list.init_list_of_meshes_1d_fv(c.step);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.item_data(), held);
  }
}

}  // namespace
}  // namespace nolt
