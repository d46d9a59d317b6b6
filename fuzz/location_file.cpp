// Location files of a simulation: input directory, generic name, and optionally an output
// directory and an output name, one list-directed text a line; the model's four paths are
// then built from them.

#include "fuzz/support/fuzz_support.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt::fuzz {

namespace {

class LocatedModel : public MESH_GEN {
 public:
  void initialise_model() override {}
  void impose_model_parameters() override {}
  void compute_model() override {}
  void prepare_simulation_start() override {}
  void start_computation() override {}
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t, EXCHANGE_FILTER_COORDINATES*) override {
    return nullptr;
  }
  void make_exchange_lists(int32_t, int32_t, EXCHANGE_LIST_OF_VERTEX&,
                           std::array<int32_t, 2>& result) override {
    result = {0, 0};
  }
  void get_values_for_exchange(double*, int32_t, int32_t, int32_t) override {}
  void put_values_from_exchange(const double*, int32_t, int32_t, int32_t) override {}
  void list_parameters(Array1<int32_t>&, int32_t& a, int32_t& b) override { a = b = 0; }
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>, double,
                                    double, double) override {
    return nullptr;
  }
  INFILTRATION_ZONE* get_infiltration_zone(int32_t) override { return nullptr; }
  HEADER_NOLT_ARRAY get_mesh_header() override { return {}; }
};

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("emplacement.ini", bytes);
  LocatedModel model;
  model.find_simul(path);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "'/runs'\ncase1\n",
      "'/in'\na\n'/out'\nb\n",
      "C:\\runs\ncase\r\n'D:\\out dir'\r\n\"b\"\r\n",
      "in\n'  '\n",
  };
}

}  // namespace nolt::fuzz
