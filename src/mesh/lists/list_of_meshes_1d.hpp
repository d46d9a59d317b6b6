#pragma once
// A growable list of references to 1D finite-volume meshes (river networks) that a model
// couples with; the list never owns the meshes.

#include <cstdint>
#include <optional>

#include "mesh/lists/mesh_lists.hpp"

namespace nolt {

class MESH_1D_FV;

class DYNAMIC_LIST_OF_MESHES_1D_FV : public REFERENCE_LIST_FRAME<MESH_1D_FV> {
 public:
  virtual ~DYNAMIC_LIST_OF_MESHES_1D_FV() = default;

  // n more places, left empty.
  virtual void grow_list_of_meshes_1d_fv(int32_t n);
  // Grows by one and stores the mesh in the last place.
  virtual void add_mesh_to_list_1d_fv(MESH_1D_FV& mesh);
  // Growth step as given (1000 when absent), count 0; storage held stays, otherwise one
  // place holding no mesh.
  virtual void init_list_of_meshes_1d_fv(std::optional<int32_t> step = std::nullopt);
};

}  // namespace nolt
