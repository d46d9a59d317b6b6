#pragma once
// A small concrete network for the tests of the network frame: plain nodes whose wave speed is
// given, plain borders (outer borders at the reach ends), every node computed, and counters of
// the deferred operations that the frame calls.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fv1d/network/mesh_1d_fv.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::test {

class TestNode : public NODE_1D_FV {
 public:
  void compute_wave_celerity_1d() override { celerity = given_speed; }
  double given_speed = 1.0;
};

class TestNetwork : public MESH_1D_FV {
 public:
  TestNetwork() {
    impose_model_parameters();
    rk_stage_count = 1;
    rk_coefficients.allocate(1);
    rk_coefficients(1) = 1.0;
  }
  double* get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>, double,
                                    double, double) override {
    return nullptr;
  }
  INFILTRATION_ZONE* get_infiltration_zone(int32_t) override { return nullptr; }
  void read_infiltration_and_controllers_1d() override {}
  void after_computed_lists_hook_1d() override {}
  void after_derivative_records_hook_1d() override {}
  void allocate_node_arrays_1d() override {}
  // Nodes of rectangular section 2 m wide; the border at a reach end is an outer border.
  void allocate_nodes_and_borders_1d() override {
    nodes.allocate(node_count);
    for (int32_t i = 1; i <= node_count; ++i) nodes(i) = new_node();
    borders.allocate(nb_borders);
    for (int32_t b = 1; b <= nb_borders; ++b) {
      borders(b) = new_border();
      if (b > nb_inner_borders) borders(b)->border_type = 6;
      borders(b)->initialise_border_1d(*this, b);
    }
  }
  // The border class of the network; a test network may give its own.
  virtual std::unique_ptr<BORDER_FV_1D> new_border() { return std::make_unique<BORDER_FV_1D>(); }
  // A node of this network with its unknowns and section references.
  std::unique_ptr<TestNode> new_node() {
    auto node = std::make_unique<TestNode>();
    node->owner = this;
    node->allocate_node_unknowns_1d();
    node->allocate_node_section_storage(section_value_count, node_relation_flag,
                                        node_relation_columns);
    node->link_node_derivative_storage_1d();
    *node->section_values(4) = 2.0;
    return node;
  }
  void read_network_data_1d() override { ++data_reads; }
  void find_computed_nodes_and_borders_1d() override {
    for (int32_t i = 1; i <= node_count; ++i)
      computed_nodes.append_counted_node_1d_fv(nodes(i).get());
    nb_dt_nodes = nb_source_nodes = computed_nodes.count;
  }
  void build_computed_lists_1d() override { ++list_builds; }
  void check_network_consistency_1d() override {}
  void iterate_onlyone_step_mesh_1d_fv() override {
    ++steps;
    MESH_1D_FV::iterate_onlyone_step_mesh_1d_fv();
  }
  void write_step_results_1d_fv() override {
    ++stored_steps;
    if (results.nb_nodes == node_count && results.values.is_allocated())
      MESH_1D_FV::write_step_results_1d_fv();
  }

  int32_t data_reads = 0;
  int32_t list_builds = 0;
  int32_t steps = 0;
  int32_t stored_steps = 0;
};

// Appends to the skeleton a zone holding one vector per point list (in use).
inline void add_zone(TREE_ZONES& skeleton,
                     const std::vector<std::vector<std::array<double, 3>>>& vectors) {
  auto* zone = new ZONE;
  zone->parent = &skeleton;
  for (const auto& points : vectors) {
    auto* v = new VECTOR;
    for (const auto& p : points) v->add_point_to_vector(p[0], p[1], p[2]);
    v->parent_zone = zone;
    zone->vectors.add_vector_to_list(v);
  }
  skeleton.zones.add_zone_to_list(zone);
}

using Reach = std::vector<std::array<double, 3>>;

// A network whose files are named `folder`/river (the folder made), with one zone of the
// given reaches, meshed.
inline std::filesystem::path network_in_folder(TestNetwork& network,
                                               const std::filesystem::path& folder,
                                               const std::vector<Reach>& reaches) {
  std::filesystem::create_directories(folder);
  network.set_simulation_paths(folder.string() + "/", "river");
  add_zone(network.skeleton, reaches);
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
  return folder;
}

// The small network of the fuzz programs: zone 1 with reaches of 3 and 2 segments, zone 2 with
// one of 2, meshed, its files named `folder` + `name`.
inline void small_network(TestNetwork& network, const std::string& folder,
                          const std::string& name) {
  network.set_simulation_paths(folder, name);
  add_zone(network.skeleton,
           {{{0, 0, 9}, {1, 0, 8}, {2, 0, 7}, {3, 0, 6}}, {{10, 0, 9}, {11, 0, 8}, {12, 0, 7}}});
  add_zone(network.skeleton, {{{20, 0, 9}, {21, 0, 8}, {22, 0, 7}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
}

}  // namespace nolt::test
