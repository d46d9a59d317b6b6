#pragma once
// An analytic model for the launcher's tests: a few places (x = i, y = 10 i, tag i), exchange
// lists that keep their values, and outputs y = x1 + 2 x2^2 (x1, x2: column 1 of the first
// point of exchange lists 1 and 2) at three times.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "launcher/launcher/launcher.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "test_support.hpp"

namespace nolt::test {

inline std::vector<int32_t>& initialisation_order() {
  static std::vector<int32_t> order;
  return order;
}

class AnalyticModel : public ConcreteModel<MESH_GEN> {
 public:
  static constexpr int32_t place_count = 6;

  void initialise_model() override {
    initialisation_order().push_back(tag);
    initialised = true;
  }
  void prepare_simulation_start() override { ++prepared; }
  void start_computation() override { ++started; }
  void compute_model() override {
    ++computed;
    run_status = next_status;
    last_output = x(1) + 2.0 * x(2) * x(2);
  }
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      int32_t, EXCHANGE_FILTER_COORDINATES* filter) override {
    ++coordinate_requests;
    auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
    std::vector<int32_t> keys;
    for (int32_t i = 1; i <= place_count; ++i) {
      bool take = filter == nullptr;
      if (filter && filter->network_positions) {
        for (int64_t r = 1; r <= filter->network_positions->size(1); ++r) {
          take = take || (*filter->network_positions)(r, 1) == i;
        }
      }
      if (filter && filter->selection_array) {
        const NOLT_INTEGER_2D& a = *filter->selection_array;
        take = i <= a.nbx && a.values(i, 1) != 0;
      }
      if (filter && filter->vector) {
        // The places whose x is the x of a vertex of the vector.
        const SEGMENT_PTR* record = filter->vector->first_segment;
        for (int32_t v = 1; v <= filter->vector->nb_vertices && record; ++v) {
          take = take || record->vertex->x == i;
          record = record->next;
        }
      }
      if (take) keys.push_back(i);
    }
    list->vertex_count = static_cast<int32_t>(keys.size());
    list->vertices.allocate(list->vertex_count);
    for (int32_t p = 1; p <= list->vertex_count; ++p) {
      const int32_t i = keys[static_cast<size_t>(p - 1)];
      list->vertices(p).set_vertex(i, 10.0 * i);
      list->vertices(p).id = i;
    }
    return list;
  }
  void make_exchange_lists(int32_t data_kind, int32_t exchange_kind,
                           EXCHANGE_LIST_OF_VERTEX& points,
                           std::array<int32_t, 2>& result) override {
    registered_kinds.emplace_back(data_kind, exchange_kind);
    // One list per data kind: a zone and the extraction of the same kind share their values.
    for (size_t l = 0; l + 1 < registered_kinds.size(); ++l) {
      if (registered_kinds[l].first == data_kind) {
        list_of_kind.push_back(list_of_kind[l]);
        result = {list_of_kind.back(), values_per_point};
        return;
      }
    }
    Array2<double> values(points.vertex_count, values_per_point);
    values.fill(0.0);
    lists.push_back(values);
    list_of_kind.push_back(static_cast<int32_t>(lists.size()));
    result = {list_of_kind.back(), values_per_point};
  }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* values, int32_t& n, int32_t& m, int32_t position) override {
    const Array2<double>& stored = lists.at(static_cast<size_t>(position - 1));
    if (n * m > 0) std::copy(stored.data(), stored.data() + n * m, values);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                int32_t position) override {
    ++puts;
    Array2<double>& stored = lists.at(static_cast<size_t>(position - 1));
    if (n * m > 0) std::copy(values, values + n * m, stored.data());
  }
  HEADER_NOLT_ARRAY get_mesh_header() override {
    HEADER_NOLT_ARRAY header;
    header.translx = 100.0;
    header.transly = 200.0;
    return header;
  }
  Array2<double> get_model_outputs() override {
    Array2<double> outputs(3, 2 * output_count);
    for (int32_t f = 1; f <= output_count; ++f) {
      for (int32_t t = 1; t <= 3; ++t) {
        outputs(t, 2 * f - 1) = t - 1;
        outputs(t, 2 * f) = last_output * t / 3.0 + f - 1;
      }
    }
    return outputs;
  }
  // Column 1 of the first point of exchange list `list` (0 when absent): x1, x2 of the model.
  double x(size_t list) const {
    if (lists.size() < list || lists[list - 1].size() == 0) return 0.0;
    return lists[list - 1](1, 1);
  }

  int32_t tag = 0;
  int32_t values_per_point = 16;
  int32_t output_count = 3;
  int32_t next_status = 0;
  bool initialised = false;
  int32_t prepared = 0, started = 0, computed = 0, puts = 0, coordinate_requests = 0;
  double last_output = 0.0;
  std::vector<Array2<double>> lists;
  std::vector<std::pair<int32_t, int32_t>> registered_kinds;
  std::vector<int32_t> list_of_kind;  // per registration
};

// The analytic model's launcher code; the models it creates are numbered in creation order.
inline constexpr int8_t analytic_model_type = -100;

inline void install_analytic_model_type() {
  static int32_t created = 0;
  set_launcher_model_type(analytic_model_type, {[] {
                            auto model = std::make_unique<AnalyticModel>();
                            model->tag = ++created;
                            return std::unique_ptr<MESH_GEN>(std::move(model));
                          },
                          -100});
}

// A launcher holding `n` analytic models, without initialisation: the zones' and lists' tests.
inline void give_analytic_instances(LAUNCHER& launcher, int32_t n, std::string directory) {
  launcher.directory = std::move(directory);
  launcher.nb_instances = n;
  launcher.nb_parallel = n;
  launcher.instances.allocate(n);
  for (int32_t i = 1; i <= n; ++i) {
    auto model = std::make_unique<AnalyticModel>();
    model->tag = i;
    launcher.instances(i).model = std::move(model);
  }
}

inline AnalyticModel& analytic(LAUNCHER& launcher, int32_t i) {
  return dynamic_cast<AnalyticModel&>(launcher.instance(i));
}

// A temporary folder of one test, removed at its end.
class LauncherFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = nolt::test::temp_dir() / "launcher";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  std::string folder() const { return folder_.string(); }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
  }

  std::filesystem::path folder_;
  std::filesystem::path previous_;
};

}  // namespace nolt::test
