#include "mesh/lists/list_of_meshes_1d.hpp"

namespace nolt {

void DYNAMIC_LIST_OF_MESHES_1D_FV::grow_list_of_meshes_1d_fv(int32_t n) { grow_frame(n); }

void DYNAMIC_LIST_OF_MESHES_1D_FV::add_mesh_to_list_1d_fv(MESH_1D_FV& mesh) {
  grow_list_of_meshes_1d_fv(1);
  set_item(count, &mesh);
}

void DYNAMIC_LIST_OF_MESHES_1D_FV::init_list_of_meshes_1d_fv(std::optional<int32_t> step) {
  init_frame(step.value_or(1000));
}

}  // namespace nolt
