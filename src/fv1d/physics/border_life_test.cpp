#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"

namespace nolt {
namespace {

// A row of pure-water nodes (bed 10, rectangular 2 m wide) with the borders between them owned
// here; the network's lists start empty.
struct Row {
  explicit Row(int n) : nodes(n), borders(n + 1) {
    for (int i = 1; i <= n; ++i) {
      NODE_1D_PURE_WATER& x = nodes(i);
      x.owner = &network;
      x.allocate_node_unknowns_1d();
      x.allocate_node_section_storage(network.section_value_count, 0, 0);
      x.link_node_derivative_storage_1d();
      x.allocate_node_work_arrays_1d();
      *x.section_values(4) = 2.0;
      x.unknowns(1) = {0.0, 10.0, 10.0};
    }
    for (int b = 1; b <= n + 1; ++b) {
      create_border_by_type_code_1d(b == 1 || b == n + 1 ? 6 : 1, borders(b));
      BORDER_1D_PURE_WATER& x = *borders(b);
      x.owner = &network;
      x.states.allocate(3);
      x.work_values.allocate(5);
      x.first_node = b > 1 ? &nodes(b - 1) : &nodes(1);
      x.second_node = b <= n ? &nodes(b) : &nodes(n);
      if (b > 1) nodes(b - 1).second_border = &x;
      if (b <= n) nodes(b).first_border = &x;
    }
    network.computed_borders.init_list_of_borders_1d_fv(20);
    network.computed_nodes.init_list_of_nodes_1d_fv_with_step(20);
  }
  void wet(int i, double depth) {
    nodes(i).wet = true;
    nodes(i).wet_for_borders = true;
    nodes(i).unknowns(2) = {0.0, 2.0 * depth, 2.0 * depth};
    nodes(i).update_section_geometry_1d(2);
  }
  test::TestNetwork network;
  Array1<NODE_1D_PURE_WATER> nodes;
  Array1<std::unique_ptr<BORDER_1D_PURE_WATER>> borders;
};

TEST(BorderLife1d, CreationByCode) {
  struct Case { int8_t code; const char* kind; FRONT_PROCEDURES_1D pair; };
  const FRONT_PROCEDURES_1D front{activate_front_border_1d, retype_front_border_1d};
  const FRONT_PROCEDURES_1D substitute{activate_front_substitute_1d, retype_front_substitute_1d};
  const FRONT_PROCEDURES_1D wall{activate_front_wall_1d, retype_front_wall_1d};
  const Case cases[] = {
      {1, "pure", front},  {20, "pure", front},     {6, "outer", front},  {7, "complex", front},
      {3, "free", substitute}, {5, "complex", substitute}, {4, "wall", wall},
  };
  for (const Case& c : cases) {
    std::unique_ptr<BORDER_1D_PURE_WATER> b;
    create_border_by_type_code_1d(c.code, b);
    ASSERT_TRUE(b) << int(c.code);
    EXPECT_EQ(b->border_type, c.code);
    EXPECT_EQ(b->front_procedures.activate, c.pair.activate) << int(c.code);
    EXPECT_EQ(b->front_procedures.retype, c.pair.retype) << int(c.code);
    const std::string kind = c.kind;
    EXPECT_EQ(dynamic_cast<BORDER_1D_OUTER_BC_PURE_WATER*>(b.get()) != nullptr, kind == "outer");
    EXPECT_EQ(dynamic_cast<BORDER_1D_FREE_BC_PURE_WATER*>(b.get()) != nullptr, kind == "free");
    EXPECT_EQ(dynamic_cast<BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER*>(b.get()) != nullptr, kind == "wall");
    EXPECT_EQ(dynamic_cast<BORDER_1D_COMPLEX_BC_PURE_WATER*>(b.get()) != nullptr, kind == "complex");
  }
  for (int8_t code : {2, 8, 19, 0}) {
    std::unique_ptr<BORDER_1D_PURE_WATER> b;
    create_border_by_type_code_1d(code, b);
    EXPECT_FALSE(b) << int(code);
  }
  // The node factory.
  test::TestNetwork network;
  std::unique_ptr<NODE_1D_FV> node;
  EXPECT_FALSE(create_node_by_code_1d(1, node, network));
  ASSERT_TRUE(dynamic_cast<NODE_1D_PURE_WATER*>(node.get()));
  EXPECT_EQ(node->owner, &network);
  EXPECT_EQ(node->unknowns.size(), 3);
}

TEST(BorderLife1d, DuplicationCopiesArraysAndMakesComponents) {
  Row row(2);
  BORDER_1D_PURE_WATER& source = *row.borders(2);
  source.work_values.fill(3.0);
  source.states(2).left = &row.nodes(1).unknowns(2).current_value;
  source.momentum_area = 4.5;
  source.top_width = 2.5;
  for (int8_t code : {1, 5, 7}) {
    std::unique_ptr<BORDER_1D_PURE_WATER> b;
    create_border_by_type_code_1d(code, b);
    b->duplicate_border_1d(source);
    EXPECT_EQ(b->border_type, code);
    EXPECT_EQ(b->source_border, &source);
    EXPECT_EQ(b->first_node, &row.nodes(1));
    EXPECT_EQ(b->second_node, &row.nodes(2));
    EXPECT_EQ(b->work_values(5), 3.0);
    EXPECT_NE(&b->work_values(5), &source.work_values(5));
    EXPECT_EQ(b->states(2).left, source.states(2).left);  // the same node value
    EXPECT_EQ(b->momentum_area, 4.5);
    EXPECT_EQ(b->top_width, 2.5);
    auto* c = dynamic_cast<BORDER_1D_COMPLEX_BC_PURE_WATER*>(b.get());
    if (code == 1) {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    ASSERT_TRUE(c->first_component && c->second_component);
    const int8_t first = code == 5 ? 3 : 1, second = code == 5 ? 4 : 1;
    EXPECT_EQ(c->first_component->border_type, first);
    EXPECT_EQ(c->second_component->border_type, second);
    for (auto* k : {c->first_component.get(), c->second_component.get()}) {
      EXPECT_EQ(k->parent_border, b.get());
      EXPECT_EQ(k->source_border, &source);
      EXPECT_EQ(k->work_values(1), 3.0);
      EXPECT_EQ(k->extra_values.is_allocated(), code == 7);
    }
    EXPECT_EQ(c->first_sub_border, c->first_component.get());
  }
}

TEST(BorderLife1d, ChangeOfTypeTakesTheListPlace) {
  Row row(2);
  ConsoleCapture capture;
  BORDER_1D_PURE_WATER& old = *row.borders(2);
  for (int k = 1; k <= 7; ++k) row.network.computed_borders.append_counted_border_1d_fv(k == 7 ? &old : row.borders(1).get());
  old.average_position = 1;
  old.averaging_mode = 2;
  row.network.averaged_borders.append_border_1d_fv(&old);
  old.change_border_type_1d(4);
  BORDER_FV_1D* placed = row.network.computed_borders.items(7);
  auto* wall = dynamic_cast<BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER*>(placed);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->list_position, 7);
  EXPECT_EQ(old.list_position, 7);
  EXPECT_EQ(wall->source_border, &old);
  EXPECT_EQ(row.network.averaged_borders.items(1), wall);
  EXPECT_EQ(wall->average_position, 1);
  EXPECT_EQ(wall->averaging_mode, 2);
  // A mobile-dam border says it cannot and still changes.
  old.border_type = 7;
  old.change_border_type_1d(1);
  EXPECT_NE(capture.text().find("Try to convert mobile dam border into internal BC - Impossible !!"),
            std::string::npos);
  EXPECT_NE(row.network.computed_borders.items(7), wall);
  // A code with no class changes nothing.
  placed = row.network.computed_borders.items(7);
  old.change_border_type_1d(2);
  EXPECT_EQ(row.network.computed_borders.items(7), placed);
  delete wall;
  delete placed;
}

TEST(BorderLife1d, ChangeOfTypeOutsideTheListStopsAndKeepsTheBorder) {
  // Positions the list cannot take: none, beyond the count + 1, beyond a full list.
  enum Where { none, past_count, past_capacity };
  for (Where where : {none, past_count, past_capacity}) {
    Row row(2);
    BORDER_1D_PURE_WATER& old = *row.borders(2);
    old.index = 2;
    DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& list = row.network.computed_borders;
    list.append_counted_border_1d_fv(row.borders(1).get());
    if (where == past_capacity) {
      while (list.count < list.capacity) list.append_counted_border_1d_fv(row.borders(3).get());
    }
    const int32_t position = where == none ? 0 : where == past_count ? 3 : list.capacity + 1;
    old.list_position = position;
    std::vector<BORDER_FV_1D*> before;
    for (int k = 1; k <= list.capacity; ++k) before.push_back(list.items(k));
    const int32_t count_before = list.count;
    ConsoleCapture console;
    EXPECT_THROW(old.change_border_type_1d(4), ProcessStop) << position;
    EXPECT_NE(console.text().find("Border 2 cannot change to type 4 : its list position " +
                                  std::to_string(position) + " is outside the computed borders (" +
                                  std::to_string(list.count) + ")"),
              std::string::npos)
        << console.text();
    // The nodes and the list keep what they had; no stand-in was left behind.
    EXPECT_EQ(row.nodes(1).second_border, &old);
    EXPECT_EQ(row.nodes(2).first_border, &old);
    EXPECT_EQ(old.list_position, position);
    EXPECT_EQ(list.count, count_before) << position;
    ASSERT_EQ(static_cast<size_t>(list.capacity), before.size()) << position;
    for (int k = 1; k <= list.capacity; ++k) {
      EXPECT_EQ(list.items(k), before[static_cast<size_t>(k - 1)]) << position << " " << k;
    }
  }
}

TEST(BorderLife1d, RegistrationAndActivation) {
  Row row(3);
  BORDER_1D_PURE_WATER& b = *row.borders(2);
  b.register_border_in_lists_1d();
  EXPECT_EQ(row.network.computed_borders.count, 0);
  EXPECT_EQ(row.network.test_border_list_1.count, 0);
  row.wet(1, 0.5);
  b.register_border_in_lists_1d();
  EXPECT_EQ(row.network.test_border_list_1.count, 1);
  EXPECT_TRUE(b.tested);
  // Its second node still dry: not activated.
  EXPECT_FALSE(b.try_activate_border_1d(false));
  EXPECT_EQ(row.network.computed_borders.count, 0);
  row.wet(2, 0.5);
  EXPECT_TRUE(b.try_activate_border_1d(false));
  EXPECT_EQ(row.network.computed_borders.count, 1);
  EXPECT_EQ(b.border_type, 1);
  EXPECT_FALSE(b.tested);
  BORDER_1D_PURE_WATER& c = *row.borders(3);
  c.border_type = 3;
  c.register_border_in_lists_1d();  // one wet node: on the test list
  row.wet(3, 0.5);
  c.register_border_in_lists_1d();
  EXPECT_EQ(c.border_type, 1);
  EXPECT_EQ(c.list_position, 2);

  // A stand-in passes the call to its source; on success it waits for release.
  std::unique_ptr<BORDER_1D_PURE_WATER> stand_in;
  create_border_by_type_code_1d(3, stand_in);
  BORDER_1D_PURE_WATER& source = *row.borders(2);
  source.list_position = 0;
  row.network.computed_borders.count = 0;
  stand_in->duplicate_border_1d(source);
  row.nodes(1).second_border = stand_in.get();
  EXPECT_TRUE(stand_in->try_activate_border_1d(false));
  EXPECT_EQ(row.nodes(1).second_border, &source);
  EXPECT_EQ(row.nodes(2).first_border, &source);
  EXPECT_EQ(row.network.border_list_2.count, 1);
  row.network.border_list_2.count = 0;

  // A mobile dam beside a dry node says so and is not set aside.
  ConsoleCapture capture;
  row.nodes(2).wet = false;
  std::unique_ptr<BORDER_1D_PURE_WATER> dam;
  create_border_by_type_code_1d(7, dam);
  dam->duplicate_border_1d(source);
  dam->tested = true;
  EXPECT_FALSE(dam->try_activate_border_1d(false));
  EXPECT_NE(capture.text().find("Bord de barrage mobile qui est voisin de maille seche"), std::string::npos);
  EXPECT_FALSE(dam->tested);
  EXPECT_EQ(row.network.border_list_2.count, 0);
}

TEST(BorderLife1d, ReleaseLeavesSourceParentAndNodes) {
  Row row(2);
  auto* b = new BORDER_1D_COMPLEX_BC_PURE_WATER;
  b->border_type = 5;
  b->duplicate_border_1d(*row.borders(2));
  b->parent_border = row.borders(1).get();
  row.network.border_list_2.append_border_1d_fv(b);
  release_replaced_borders_1d(row.network);
  EXPECT_EQ(row.network.border_list_2.count, 0);
  EXPECT_EQ(row.network.border_list_2.items(1), nullptr);
  // Source, parent and nodes are still whole.
  EXPECT_EQ(row.borders(2)->work_values.size(), 5);
  EXPECT_EQ(row.borders(1)->work_values.size(), 5);
  EXPECT_EQ(row.nodes(1).unknowns.size(), 3);
  release_replaced_borders_1d(row.network);
  EXPECT_EQ(row.network.border_list_2.count, 0);
  // A stand-in set aside twice is released once.
  auto* twice = new BORDER_1D_FREE_BC_PURE_WATER;
  twice->border_type = 3;
  twice->duplicate_border_1d(*row.borders(2));
  row.network.border_list_2.append_border_1d_fv(twice);
  row.network.border_list_2.append_border_1d_fv(twice);
  release_replaced_borders_1d(row.network);
  EXPECT_EQ(row.network.border_list_2.count, 0);
  EXPECT_EQ(row.network.border_list_2.items(2), nullptr);
  EXPECT_EQ(row.borders(2)->work_values.size(), 5);
}

TEST(WetDryFront1d, WettingActivatesTheNeighbour) {
  for (const auto& [bed, activated] : {std::pair{10.4, true}, std::pair{10.5, false}}) {
    Row row(3);
    row.wet(1, 0.5);
    row.network.computed_nodes.append_counted_node_1d_fv(&row.nodes(1));
    row.nodes(2).unknowns(1) = {0.0, bed, bed};
    BORDER_1D_PURE_WATER& b = *row.borders(2);
    b.front_procedures.activate(b);
    EXPECT_EQ(row.network.computed_nodes.count, activated ? 2 : 1) << bed;
    EXPECT_EQ(row.nodes(2).registered, activated);
    EXPECT_EQ(row.network.computed_borders.count, activated ? 1 : 0);
    EXPECT_EQ(b.border_type, activated ? 2 : 1);
    EXPECT_EQ(row.network.test_border_list_1.count, activated ? 0 : 1);
    // The next front: node 2's right border, not yet listed, for the next pass.
    EXPECT_EQ(row.network.test_border_list_2.count, activated ? 1 : 0);
    if (activated) {
      EXPECT_EQ(row.network.test_border_list_2.items(1), row.borders(3).get());
    }
  }
}

TEST(WetDryFront1d, DryPairsRequeueAndComputedNeighboursStay) {
  Row row(2);
  BORDER_1D_PURE_WATER& b = *row.borders(2);
  b.front_procedures.activate(b);
  EXPECT_EQ(row.network.test_border_list_1.count, 1);
  EXPECT_EQ(row.network.computed_nodes.count, 0);
  // The neighbour is already computed: not appended again, its flag kept.
  row.wet(1, 0.5);
  row.network.computed_nodes.append_counted_node_1d_fv(&row.nodes(1));
  row.network.computed_nodes.append_counted_node_1d_fv(&row.nodes(2));
  row.nodes(2).wet = false;
  b.front_procedures.activate(b);
  EXPECT_EQ(row.network.computed_nodes.count, 2);
  EXPECT_FALSE(row.nodes(2).registered);
  // An outer border is swapped into place but keeps its code and is not counted.
  BORDER_1D_PURE_WATER& end = *row.borders(3);
  row.network.computed_borders.append_counted_border_1d_fv(row.borders(1).get());
  const int32_t counted = row.network.computed_borders.count;
  row.wet(2, 0.5);
  end.front_procedures.activate(end);
  EXPECT_EQ(end.border_type, 6);
  EXPECT_EQ(row.network.computed_borders.count, counted);
}

TEST(WetDryFront1d, RetypingByWetAndComputedNodes) {
  struct Case { bool wet1, wet2, comp1, comp2; int8_t code; bool result; };
  // Beside a wet node and a computed one the border stays plain (here code 1), so that water
  // crosses the front; a composite border there passed none.
  const Case cases[] = {
      {true, true, true, true, 1, true},
      {true, false, true, true, 1, true},
      {false, true, true, true, 1, true},
      {true, false, true, false, 4, true},
      {false, false, true, false, 3, true},
      {false, false, false, false, 1, false},
  };
  for (const Case& c : cases) {
    Row row(2);
    BORDER_1D_PURE_WATER& b = *row.borders(2);
    row.network.computed_borders.append_counted_border_1d_fv(&b);
    row.nodes(1).wet = c.wet1, row.nodes(2).wet = c.wet2;
    row.nodes(1).computed = c.comp1, row.nodes(2).computed = c.comp2;
    b.tested = true;
    EXPECT_EQ(b.front_procedures.retype(b), c.result);
    BORDER_FV_1D* placed = row.network.computed_borders.items(1);
    EXPECT_EQ(placed->border_type, c.code);
    EXPECT_FALSE(b.tested);
    if (placed != &b) delete placed;
  }
  // Outer borders keep code 6 and their condition, wet or dry.
  for (bool wet : {true, false}) {
    Row row(2);
    BORDER_1D_PURE_WATER& end = *row.borders(3);
    end.control_code = 3;
    row.network.computed_borders.append_counted_border_1d_fv(&end);
    row.nodes(2).wet = row.nodes(2).computed = wet;
    EXPECT_EQ(end.front_procedures.retype(end), wet);
    EXPECT_EQ(row.network.computed_borders.items(1), &end);
    EXPECT_EQ(end.border_type, 6);
    EXPECT_EQ(end.control_code, 3);
  }
}

TEST(WetDryFront1d, SubstituteGoesBackWhenTheNodesWet) {
  Row row(2);
  BORDER_1D_PURE_WATER& source = *row.borders(2);
  row.network.computed_borders.append_counted_border_1d_fv(&source);
  row.nodes(1).computed = true;
  source.change_border_type_1d(3);  // a free border beside one computed node
  auto* free = dynamic_cast<BORDER_1D_PURE_WATER*>(row.network.computed_borders.items(1));
  ASSERT_NE(free, &source);
  row.nodes(1).second_border = free;
  row.wet(1, 0.5);
  EXPECT_TRUE(free->front_procedures.retype(*free));
  // The source was given back and then replaced by a wall, which now borders the wet node.
  BORDER_FV_1D* wall = row.network.computed_borders.items(1);
  EXPECT_EQ(wall->border_type, 4);
  EXPECT_EQ(dynamic_cast<BORDER_1D_PURE_WATER*>(wall)->source_border, &source);
  EXPECT_EQ(row.nodes(1).second_border, wall);
  EXPECT_EQ(row.network.border_list_2.count, 1);
  EXPECT_EQ(row.network.border_list_2.items(1), free);
  release_replaced_borders_1d(row.network);
  EXPECT_EQ(row.network.border_list_2.count, 0);
  delete wall;
}

TEST(WetDryFront1d, SubstituteBetweenAWetAndAComputedNodeGivesBackThePlainBorder) {
  Row row(2);
  BORDER_1D_PURE_WATER& source = *row.borders(2);
  row.network.computed_borders.append_counted_border_1d_fv(&source);
  row.nodes(1).computed = true;
  source.change_border_type_1d(3);
  auto* free = dynamic_cast<BORDER_1D_PURE_WATER*>(row.network.computed_borders.items(1));
  ASSERT_NE(free, &source);
  row.wet(1, 0.5);
  row.nodes(2).computed = true;
  EXPECT_TRUE(free->front_procedures.retype(*free));
  // The plain border stands in the list again, as its activation leaves it, and links both
  // nodes: the water crosses the front through it.
  EXPECT_EQ(row.network.computed_borders.items(1), &source);
  EXPECT_EQ(source.list_position, 1);
  EXPECT_EQ(source.border_type, 2);
  EXPECT_EQ(row.nodes(1).second_border, &source);
  EXPECT_EQ(row.nodes(2).first_border, &source);
  EXPECT_EQ(row.network.border_list_2.count, 1);
  EXPECT_EQ(row.network.border_list_2.items(1), free);
  release_replaced_borders_1d(row.network);
}

}  // namespace
}  // namespace nolt
