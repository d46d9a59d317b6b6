// The section laws at the nodes and borders of a network: the references that let a node's
// section quantities follow its relation, the node's geometry from its area or its depth, and
// the border's own section from a value.
#include <algorithm>

#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv1d/sections/section_laws.hpp"

namespace nolt {

// ---------------------------------------------------------------------------------------------
// Nodes

void NODE_1D_FV::link_node_section_references_1d() {
  const int64_t n = section_values.size();
  if (n < 1) return;
  const bool fresh = section_storage.size() != n;
  if (fresh) {
    section_storage.allocate(n);
    section_storage.fill(0.0);
    section_values.fill(nullptr);
  }
  // The rows of a relation of fewer than 3 columns hold no perimeter: such a node keeps cells.
  const bool on_row = relation && relation->column_count >= 3;
  if (on_row && relation->row.size() != relation->column_count)
    relation->row.allocate(relation->column_count);
  constexpr int32_t row_column[4] = {2, 1, 3, 0};  // area, depth, perimeter in the row
  for (int64_t k = 1; k <= std::min<int64_t>(n, 3); ++k) {
    if (on_row) {
      section_values(k) = &relation->row(row_column[k - 1]);
    } else {
      section_storage(k) = 0.0;
      section_values(k) = &section_storage(k);
    }
  }
  // The width (or diameter) is the node's own datum; it stays once set.
  if (n >= 4 && section_values(4) == nullptr) {
    section_storage(4) = 1.0;
    section_values(4) = &section_storage(4);
  }
  for (int64_t k = 5; k <= n; ++k)
    if (section_values(k) == nullptr) section_values(k) = &section_storage(k);
}

void NODE_1D_FV::update_section_geometry_1d(int8_t level) {
  if (level < 1 || level > 3 || unknowns.size() < 2 || section_values.size() < 4) return;
  SECTION_STATE_1D s;
  s.area = unknown_level(2, level);
  s.depth = *section_values(2);  // the conduit's Newton iterations start there
  if (!section_from_area_1d(section_kind, relation.get(), *section_values(4), s, true)) return;
  if (section_kind == 1) *section_values(1) = s.area;
  *section_values(2) = s.depth;
  *section_values(3) = s.perimeter;
  top_width = s.top_width;
}

void NODE_1D_FV::evaluate_section_relation_by_kind_1d(int8_t mode, double h, int8_t level) {
  if (mode != 2 || level < 1 || level > 3 || unknowns.size() < 2 || section_values.size() < 4) return;
  SECTION_STATE_1D s;
  s.depth = h;
  if (!section_from_depth_1d(section_kind, relation.get(), *section_values(4), s)) return;
  unknown_level(2, level) = s.area;
  top_width = s.top_width;
  if (section_kind == 4) *section_values(3) = s.perimeter;
}

// ---------------------------------------------------------------------------------------------
// Borders

void BORDER_FV_1D::allocate_border_arrays(int8_t nb_refs, int8_t nb_relations) {
  if (!section_relations.is_allocated() && nb_relations > 0) {
    section_relations.allocate(nb_relations);
    for (auto& r : section_relations) r = std::make_unique<TABULAR_VALUES>();
  }
  allocate_border_values(nb_refs);
}

void BORDER_FV_1D::allocate_border_values(int8_t nb_refs) {
  if (section_states.is_allocated() || nb_refs < 1) return;
  section_states.allocate(nb_refs);
  section_states.fill(STATE_1D{});
}

void BORDER_FV_1D::link_border_section_views_1d() {
  if (control_code != 0 && first_node != nullptr && first_node->relation) {
    if (section_relations.size() < 1) section_relations.allocate(1);
    if (!section_relations(1)) section_relations(1) = std::make_unique<TABULAR_VALUES>();
    section_relations(1)->copy_tabular_values(*first_node->relation);
  }
  if (first_node == nullptr || second_node == nullptr) return;
  const int64_t n = std::min({section_states.size(), first_node->section_values.size(),
                              second_node->section_values.size(), int64_t{4}});
  for (int64_t k = 1; k <= n; ++k) {
    section_states(k).left = first_node->section_values(k);
    section_states(k).right = second_node->section_values(k);
  }
}

namespace {

// The border's own relation, its section-law kind and the width (or diameter) of its left node.
struct BorderLaw {
  int8_t kind = 0;
  TABULAR_VALUES* relation = nullptr;
  double width = 0.0;
};

BorderLaw law_of(BORDER_FV_1D& b) {
  BorderLaw law;
  if (b.first_node == nullptr) return law;
  law.kind = b.first_node->section_kind;
  if (b.section_relations.size() >= 1) law.relation = b.section_relations(1).get();
  if (b.first_node->section_values.size() >= 4 && b.first_node->section_values(4) != nullptr)
    law.width = *b.first_node->section_values(4);
  return law;
}

}  // namespace

void BORDER_FV_1D::set_border_section_from_value_1d(std::optional<double> area,
                                                    std::optional<double> depth) {
  if (section_states.size() >= 3 && (area || depth)) {
    const BorderLaw law = law_of(*this);
    SECTION_STATE_1D s;
    s.depth = section_states(2).value;
    bool done = false;
    if (area) {
      s.area = *area;
      done = section_from_area_1d(law.kind, law.relation, law.width, s, true);
    } else {
      s.depth = *depth;
      done = section_from_depth_1d(law.kind, law.relation, law.width, s);
    }
    if (done) {
      section_states(1).value = s.area;
      section_states(2).value = s.depth;
      section_states(3).value = s.perimeter;
      top_width = s.top_width;
    }
  }
  if (states.size() >= 2 && section_states.size() >= 1) states(2).value = section_states(1).value;
}

void BORDER_FV_1D::update_border_section_1d(std::optional<double> area,
                                            std::optional<double> depth) {
  if (!area && !depth) return;
  const BorderLaw law = law_of(*this);
  if (law.kind == 1) {
    top_width = law.width;
  } else if (is_tabulated_section_kind(law.kind) && law.relation != nullptr) {
    top_width =
        tabulated_top_width_1d(law.kind, *law.relation, area ? *area : *depth, area.has_value());
  }
}

}  // namespace nolt
