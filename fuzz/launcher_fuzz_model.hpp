#pragma once
// A model for the fuzz programs of the launcher's files: six places (x = i, tag i), every one
// offered whatever the filter, and exchange lists of one value per point.

#include "launcher/launcher/launcher.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"

namespace nolt::fuzz {

class PlacesModel : public test::PlainModel {
 public:
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t, EXCHANGE_FILTER_COORDINATES*) override {
    auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
    list->vertex_count = 6;
    list->vertices.allocate(6);
    for (int32_t i = 1; i <= 6; ++i) {
      list->vertices(i).set_vertex(i, 0.0);
      list->vertices(i).id = i;
    }
    return list;
  }
  void make_exchange_lists(int32_t, int32_t, EXCHANGE_LIST_OF_VERTEX&,
                           std::array<int32_t, 2>& result) override {
    result = {1, 1};
  }
};

// A launcher of one such model working in `folder`.
inline void give_places_model(LAUNCHER& launcher, const std::string& folder) {
  launcher.directory = folder;
  launcher.nb_instances = 1;
  launcher.instances.allocate(1);
  launcher.instances(1).model = std::make_unique<PlacesModel>();
}

}  // namespace nolt::fuzz
