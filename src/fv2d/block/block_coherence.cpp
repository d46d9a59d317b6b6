// The coherence checks of a block: its computed lists against their segment counters, the
// links between listed borders and their cells, the averaged and the multiple borders, and the
// time levels of the cells' unknowns. A diagnostic: it reads the block and changes nothing.
//
// It runs on blocks that may be broken, so it follows no link, index or decoded place before
// testing it; whatever it cannot follow is reported by the message of the test that needed it,
// and the check goes on with the next test.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <typeinfo>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/array.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"

namespace nolt {

namespace {

// The values and links of any border of a block, or null for an object of another family.
const BORDER_VALUES_2D* values_of(const BORDER_FV_2D* b) {
  if (b == nullptr) return nullptr;
  if (const auto* m = dynamic_cast<const MULTIPLE_BORDER_PURE_WATER*>(b)) return m;
  if (const auto* p = dynamic_cast<const BORDER_PURE_WATER*>(b)) return p;
  return nullptr;
}

// The border a border stands for: the replaced border of an inner-boundary border, and for a
// multiple border the block's border of its side (its linked border), which the cells reach
// through it.
const BORDER_FV_2D* replaced_of(const BORDER_FV_2D* b) {
  if (b == nullptr) return nullptr;
  if (const auto* m = dynamic_cast<const MULTIPLE_BORDER_PURE_WATER*>(b)) return m->linked_border();
  const BORDER_VALUES_2D* v = values_of(b);
  return v != nullptr ? v->side_links().replaced_border : nullptr;
}

// The place of a border inside the multiple border of a side, from its multiple reference
// (m - 1) x 100 + i.
int32_t place_in_multiple(int32_t reference) {
  int32_t place = 0;
  int32_t multiple = 0;
  split_linear_index_2d(reference, 100, place, multiple);
  return place;
}

// Sub-border `place` of a border viewed as a multiple border; null when it is none or the
// place lies outside its list.
const BORDER_FV_2D* sub_border_at(BORDER_FV_2D* link, int32_t place) {
  const MULTIPLE_BORDER_2D_FV* m = is_multiple_border(link);
  if (m == nullptr || place < 1 || place > m->component_count || place > m->components.size())
    return nullptr;
  return m->components(place);
}

bool designates_one_node(const BORDER_FV_2D* b) {
  return b != nullptr && b->first_node() != nullptr && b->first_node() == b->second_node();
}

// One check of a block: its level, the count of listed borders the level expects, and whether
// a test failed.
class COHERENCE_CHECK {
 public:
  COHERENCE_CHECK(BLOCKS_2D_FV_PW& block, int32_t level) : block_(block), level_(level) {}

  void run();

 private:
  // A failed test: its message with the level.
  void fail(std::string_view message) { entry(message, level_); }
  // A failed duplicate test: its message with the computed position concerned.
  void fail_at(std::string_view message, int32_t position) { entry(message, position); }
  void entry(std::string_view message, int32_t value) {
    block_.log.write_to_file(message, value, std::nullopt, false, block_.verbose);
    failed_ = true;
  }

  // The border at place p of computed_borders (1 to its count), the cell at place p of
  // computed_nodes; null for a place outside the list or one that holds nothing.
  BORDER_FV_2D* listed_border(int64_t p) const {
    return beyond_borders(p) ? nullptr : block_.computed_borders.items(static_cast<int32_t>(p));
  }
  bool beyond_borders(int64_t p) const {
    const auto& list = block_.computed_borders;
    return p < 1 || p > list.count || p > list.item_storage_size();
  }
  NODE_2D_PURE_WATER* listed_node(int64_t p) const {
    const auto& list = block_.computed_nodes;
    if (p < 1 || p > list.count || p > list.item_storage_size()) return nullptr;
    return static_cast<NODE_2D_PURE_WATER*>(list.items(static_cast<int32_t>(p)));
  }
  int32_t position_of(const NODE_2D_FV* n) const { return n != nullptr ? n->list_position : 0; }

  void check_numbering();
  void check_duplicates();
  void check_unknowns();
  void check_segment_statuses();
  void check_border_links(BORDER_FV_2D& b);
  void check_border_to_nodes(const BORDER_FV_2D& b, const NODE_2D_FV* a, const NODE_2D_FV* c);
  void check_node_links(const NODE_2D_PURE_WATER& n, int32_t p);
  void check_averaged_borders();
  void check_multiple_borders();

  BLOCKS_2D_FV_PW& block_;
  const int32_t level_;
  // The expected count of listed borders at the level (none for a level outside 1 to 5).
  std::optional<int64_t> expected_;
  bool failed_ = false;

  static constexpr std::string_view border_and_node =
      "error - bad coherence between border and node";
  static constexpr std::string_view node_and_border =
      "error - bad coherence between node and border";
  static constexpr std::string_view same_node =
      "error - bad coherence between neighbors of impervious border";
  static constexpr std::string_view bad_multiple = "error - bad multiple border";
};

void COHERENCE_CHECK::run() {
  const int64_t s1 = block_.nb_internal_borders, s2 = block_.nb_open_strip_borders,
                s3 = block_.nb_internal_bc_borders, s4 = block_.nb_external_bc_borders,
                s5 = block_.nb_multiple_outer_borders, s6 = block_.nb_multiple_listed;
  switch (level_) {
    case 1:
      expected_ = s1 + s2;
      break;
    case 2:
      expected_ = s1 + s2 + s3;
      break;
    case 3:
    case 4:
      expected_ = s1 + s2 + s3 + s4;
      break;
    case 5:
      expected_ = s1 + s2 + s3 + s4 + s5 + s6;
      break;
    default:
      break;
  }
  check_numbering();
  if (level_ >= 1 && level_ <= 4) check_duplicates();
  if (block_.iteration > 1) check_unknowns();
  check_segment_statuses();
  if (level_ == 3 || level_ == 4) {
    for (int32_t p = 1; p <= block_.computed_borders.count; ++p) {
      BORDER_FV_2D* b = listed_border(p);
      if (b == nullptr) {
        fail(border_and_node);
        if (beyond_borders(p)) break;
        continue;
      }
      check_border_links(*b);
    }
    for (int32_t p = 1; p <= block_.end_strip_nodes; ++p) {
      const NODE_2D_PURE_WATER* n = listed_node(p);
      if (n == nullptr) {
        // The cells from here on are not in the list.
        fail(node_and_border);
        break;
      }
      check_node_links(*n, p);
    }
    check_averaged_borders();
  }
  if (level_ == 5) check_multiple_borders();
  if (!failed_) return;
  block_.log.write_warning_block("error in mesh", block_.verbose);
  write_line(" Press ENTER to continue");
  wait_for_enter();
}

void COHERENCE_CHECK::check_numbering() {
  // A level outside the table expects no count.
  if (!expected_ || *expected_ != block_.computed_borders.count) fail("error in borders numbering");
}

void COHERENCE_CHECK::check_duplicates() {
  const int64_t expected = *expected_;
  // A count of borders beyond the table counts no further than the table.
  const auto nb =
      static_cast<int32_t>(std::clamp<int64_t>(block_.nb_borders, 0, block_.block_borders.size()));
  // How often each computed position 0 to nb_borders occurs.
  Array1<int32_t> occurrences(Range{0, nb});
  // A position outside the table is the first thing the test reports.
  auto count_in = [&](std::optional<int32_t>& first_bad, int32_t position) {
    if (position >= 0 && position <= nb) {
      ++occurrences(position);
    } else if (!first_bad) {
      first_bad = position;
    }
  };
  auto report = [&](std::string_view message, std::optional<int32_t> first_bad, int32_t from) {
    if (!first_bad) {
      for (int32_t k = from; k <= nb && !first_bad; ++k)
        if (occurrences(k) > 1) first_bad = k;
    }
    if (first_bad) fail_at(message, *first_bad);
  };

  constexpr std::string_view in_computed =
      "error - duplicate borders in computed list, position : ";
  std::optional<int32_t> computed_bad;
  occurrences.fill(0);
  for (int64_t p = 1; p <= expected; ++p) {
    const BORDER_FV_2D* b = listed_border(p);
    if (b == nullptr) {
      // A listed place that holds no border, and none after it.
      if (!computed_bad) computed_bad = static_cast<int32_t>(p);
      break;
    }
    count_in(computed_bad, b->list_position);
  }
  report(in_computed, computed_bad, 0);

  // The table: a border counts at its own position, one that a multiple border took the place
  // of at the position of the border it stands for; the unlisted ones at 0, not examined.
  constexpr std::string_view in_general = "error - duplicate borders in general list, position :";
  std::optional<int32_t> general_bad;
  occurrences.fill(0);
  const int64_t table = std::min<int64_t>(block_.nb_borders, block_.block_borders.size());
  for (int64_t k = 1; k <= std::min(expected, table); ++k) {
    const BORDER_FV_2D* b = block_.block_borders(static_cast<int32_t>(k));
    if (b == nullptr) continue;
    if (b->multiple) {
      const BORDER_FV_2D* r = replaced_of(b);
      if (r == nullptr) {
        if (!general_bad) general_bad = b->list_position;
        continue;
      }
      b = r;
    }
    count_in(general_bad, b->list_position);
  }
  report(in_general, general_bad, 1);
}

void COHERENCE_CHECK::check_unknowns() {
  constexpr std::string_view new_level =
      "error - bad coherence between unknowns estimation and previous";
  constexpr std::string_view stage_level = "error - bad coherence for unknowns next_value";
  const int32_t n = block_.state_count;
  for (int32_t p = 1; p <= block_.end_strip_nodes; ++p) {
    const NODE_2D_PURE_WATER* node = listed_node(p);
    if (node == nullptr) {
      fail(new_level);
      break;
    }
    const UNKNOWN_TRIPLES u = node->values();
    // An unknown the cell does not hold fails both tests. NaN differs from everything.
    for (int32_t k = 1; k <= n; ++k)
      if (k > u.count() || u.estimation(k) != u.previous(k)) fail(new_level);
    for (int32_t k = 2; k <= n; ++k)
      if (k > u.count() || u.next(k) != 0.0) fail(stage_level);
  }
}

void COHERENCE_CHECK::check_segment_statuses() {
  struct SEGMENT {
    int64_t size;
    int32_t from_level;
    std::initializer_list<uint8_t> accepted;
    std::string_view status_message;
    std::string_view to_test_message;
  };
  const SEGMENT segments[] = {
      {block_.nb_internal_borders,
       1,
       {1, 7, 71},
       "error - bad internal status",
       "error - bad to_test status (internal)"},
      {block_.nb_open_strip_borders,
       1,
       {2},
       "error - bad open_strip status",
       "error - bad to_test status (open_strip)"},
      {block_.nb_internal_bc_borders,
       2,
       {3, 4, 5, 13, 41, 42, 43, 51},
       "error - bad internal_BC status",
       "error - bad to_test status (internal_BC)"},
      {block_.nb_external_bc_borders,
       3,
       {6},
       "error - bad external_BC status",
       "error - bad to_test status (external_BC)"},
  };
  int64_t end = 0;
  for (const SEGMENT& s : segments) {
    const int64_t from = end + 1;
    end += s.size;
    if (level_ < s.from_level) continue;
    for (int64_t p = from; p <= end; ++p) {
      const BORDER_FV_2D* b = listed_border(p);
      const BORDER_VALUES_2D* v = values_of(b);
      if (v == nullptr) {
        fail(s.status_message);
        // Beyond the list nothing more is listed.
        if (beyond_borders(p)) break;
        continue;
      }
      bool accepted = false;
      for (const uint8_t code : s.accepted) accepted = accepted || v->status == code;
      if (!accepted) fail(s.status_message);
      if (b->tested) fail(s.to_test_message);
    }
  }
}

void COHERENCE_CHECK::check_border_links(BORDER_FV_2D& b) {
  const BORDER_VALUES_2D* v = values_of(&b);
  const uint8_t status = v != nullptr ? v->status : 0;
  // The cells the border joins: its own, or those of the border it stands for.
  const BORDER_FV_2D* pair = &b;
  const std::type_info& type = typeid(b);
  auto from_replaced = [&] { pair = replaced_of(&b); };
  if (type == typeid(BORDER_IMPERVIOUS_INNER_BC_MACRO) ||
      type == typeid(BORDER_FREE_BC_PURE_WATER)) {
    from_replaced();
  } else if (type == typeid(BORDER_OUTER_BC_PURE_WATER)) {
    if (status == 42) {
      from_replaced();
      if (!designates_one_node(&b)) fail(same_node);
    }
  } else if (type == typeid(BORDER_IMPERVIOUS_INNER_BC_PURE_WATER)) {
    from_replaced();
    if (!designates_one_node(&b)) fail(same_node);
  } else if (type == typeid(BORDER_COMPLEX_BC_PURE_WATER)) {
    const auto& sides = v->side_links().auxiliary_borders;
    if (status == 5 || status == 51) {
      from_replaced();
      if (!designates_one_node(sides[0])) fail(same_node);
    } else if (status == 7 || status == 71) {
      // A mobile dam: two outer sides, each joining one cell to itself.
      from_replaced();
      const BORDER_VALUES_2D* first = values_of(sides[0]);
      const BORDER_VALUES_2D* second = values_of(sides[1]);
      if (first == nullptr || second == nullptr || first->status != 6 || second->status != 6)
        fail("error - bad status spec border - mobile dam");
      if (!designates_one_node(sides[0])) fail(same_node);
      if (!designates_one_node(sides[1])) fail(same_node);
    }
  }
  if (status == 71) return;
  check_border_to_nodes(b, pair != nullptr ? pair->first_node() : nullptr,
                        pair != nullptr ? pair->second_node() : nullptr);
}

void COHERENCE_CHECK::check_border_to_nodes(const BORDER_FV_2D& b, const NODE_2D_FV* a,
                                            const NODE_2D_FV* c) {
  const BORDER_VALUES_2D* v = values_of(&b);
  if (v == nullptr) {
    fail(border_and_node);
    return;
  }
  const bool along_x = v->orientation == 1;
  BORDER_FV_2D* links[2] = {nullptr, nullptr};
  if (a != nullptr) links[0] = along_x ? a->right_border() : a->up_border();
  if (c != nullptr) links[1] = along_x ? c->left_border() : c->down_border();
  const auto& references = v->side_links().multiple_position;
  // The border compared on side k: the link itself, or inside the multiple border it is the
  // sub-border at the place of the border's reference on that side.
  auto resolved = [&](int32_t k, bool by_reference) -> const BORDER_FV_2D* {
    BORDER_FV_2D* link = links[k];
    if (link == nullptr || !link->multiple || (by_reference && references[k] == 0)) return link;
    return sub_border_at(link, place_in_multiple(references[k]));
  };
  auto matches = [&](const BORDER_FV_2D* r) {
    return r != nullptr && r->list_position == b.list_position;
  };
  if (v->status == 6) {
    // An outer border joins its cell to itself: one of the two sides is enough.
    if (!matches(resolved(0, true)) && !matches(resolved(1, true))) fail(border_and_node);
    return;
  }
  // A cell left out of the computation (a small cut cell merged into its neighbours) keeps
  // links to the walls its merging made: its side is not tested.
  const NODE_2D_FV* cells[2] = {a, c};
  for (int32_t k = 0; k < 2; ++k) {
    const auto* cell = dynamic_cast<const NODE_2D_PURE_WATER*>(cells[k]);
    if (cell != nullptr && !cell->used) continue;
    if (!matches(resolved(k, false))) fail(border_and_node);
  }
}

void COHERENCE_CHECK::check_node_links(const NODE_2D_PURE_WATER& n, int32_t p) {
  // The node must be the first node of the borders on its right and up sides, the second of
  // those on its left and down sides.
  const struct {
    const BORDER_FV_2D* border;
    bool first;
  } sides[] = {
      {n.right_border(), true}, {n.left_border(), false}, {n.down_border(), false}, {n.up_border(), true}};
  for (const auto& side : sides) {
    const BORDER_FV_2D* d = nullptr;
    if (side.border != nullptr)
      d = side.border->multiple ? replaced_of(side.border)
                                : listed_border(side.border->list_position);
    const NODE_2D_FV* node = d == nullptr ? nullptr : side.first ? d->first_node() : d->second_node();
    if (node == nullptr || position_of(node) != p) fail(node_and_border);
  }
}

void COHERENCE_CHECK::check_averaged_borders() {
  const auto& list = block_.averaged_borders;
  for (int32_t k = 1; k <= list.count && k <= list.item_storage_size(); ++k) {
    const BORDER_FV_2D* b = list.items(k);
    if (b == nullptr) {
      fail("error - bad allocation average border");
      continue;
    }
    const BORDER_FV_ARRAYS& a = b->arrays();
    if (!a.flux_accumulator.is_allocated() && !a.first_scalar_accumulator)
      fail("error - bad allocation average border");
    const BORDER_VALUES_2D* v = values_of(b);
    if (b->list_position < 1 && (v == nullptr || v->status != 1))
      fail("error - bad border status - mobile dam ");
  }
}

void COHERENCE_CHECK::check_multiple_borders() {
  const int64_t classified = static_cast<int64_t>(block_.nb_internal_borders) +
                             block_.nb_open_strip_borders + block_.nb_internal_bc_borders +
                             block_.nb_external_bc_borders;
  for (int64_t p = 1; p <= *expected_; ++p) {
    const BORDER_FV_2D* b = listed_border(p);
    if (b == nullptr) {
      fail(bad_multiple);
      if (beyond_borders(p)) break;
      continue;
    }
    if (p <= classified) {
      if (b->multiple) fail(bad_multiple);
      continue;
    }
    if (b->multiple) continue;
    // Past the classified segments only the walls that live inside a multiple border.
    const BORDER_VALUES_2D* v = values_of(b);
    if (v == nullptr || v->status != 42 || v->position_number() != 0) fail(bad_multiple);
  }
}

}  // namespace

void BLOCKS_2D_FV_PW::check_block_coherence(int32_t& level) { COHERENCE_CHECK(*this, level).run(); }

}  // namespace nolt
