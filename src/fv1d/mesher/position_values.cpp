// Values addressed by skeleton segment (zone, vector, segment) into the nodes, node values out
// into single-precision arrays, and one stored result step back into the nodes.
#include <climits>
#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "fv1d/mesher/segment_rows.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"

namespace nolt {

namespace {

// Sorts the rows of an address list by their combined key (zone and vector), then every run of
// equal keys by segment, and calls apply(node, row) for each row in that order, walking each
// addressed vector once, forward. Column 2 keeps the combined keys on return.
template <class Apply>
void for_each_addressed_node(MESH_1D_FV& network, Array2<int32_t>& positions,
                             Array1<double>& values, const Apply& apply) {
  const auto n = static_cast<int32_t>(values.size());
  if (n < 1) return;
  TREE_ZONES& skeleton = network.skeleton;
  const int32_t m = skeleton.index_stride;
  for (int32_t r = 1; r <= n; ++r) {
    const int32_t zone = positions(r, 1);
    const int32_t vector = positions(r, 2);
    if (zone < 1 || zone > m || vector < 1 || vector - 1 > (INT32_MAX - zone) / m)
      stop("Error in put_values_1D_FV : zone " + std::to_string(zone) + ", vector " +
               std::to_string(vector) + " of row " + std::to_string(r) +
               " lie outside the skeleton",
           &network.log);
    positions(r, 2) = (vector - 1) * m + zone;
  }
  int32_t* zones = &positions(1, 1);
  int32_t* keys = &positions(1, 2);
  int32_t* segments = &positions(1, 3);
  // The zone column moves with its row as well: each row returned still names its own
  // address, zone and key together.
  if (n >= 2) quicksort_keys(1, n, keys, segments, values.data(), zones);
  // Each run of rows on one vector sorted by segment.
  for (int32_t start = 1, end = 1; start <= n; start = end + 1) {
    end = start;
    while (end < n && keys[end] == keys[start - 1]) ++end;
    if (end > start)
      quicksort_keys(1, end - start + 1, segments + (start - 1), keys + (start - 1),
                     values.data() + (start - 1), zones + (start - 1));
  }
  walk_sorted_segment_rows(network, positions, n, apply);
}

}  // namespace

void MESH_1D_FV::put_values_1D_FV(Array2<int32_t>& positions, Array1<double>& values, int32_t value,
                                  int8_t kind) {
  for_each_addressed_node(*this, positions, values, [&](NODE_1D_FV& node, int32_t) {
    if (kind == 4) node.section_kind = static_cast<int8_t>(value);
  });
}

void MESH_1D_FV::put_values_from_vector_by_kind_1d(Array2<int32_t>& positions,
                                                   Array1<double>& values, int32_t index,
                                                   int8_t kind) {
  for_each_addressed_node(*this, positions, values, [&](NODE_1D_FV& node, int32_t r) {
    const double value = values(r);
    switch (kind) {
      case 1:
        node.unknowns(index).start_value = value;
        break;
      case 2:
        if (index == -100) {
          const double t = std::trunc(value);
          if (!(t >= 1.0 && t <= static_cast<double>(generic_tables.size())))
            stop("Error in put_values_1D_FV : tabulated relation " + std::to_string(value) +
                     " of row " + std::to_string(r) + " is not among the " +
                     std::to_string(generic_tables.size()) + " generic tables",
                 &log);
          if (!node.relation) node.relation = std::make_unique<TABULAR_VALUES>();
          node.relation->copy_tabular_values(*generic_tables(static_cast<int32_t>(t)));
          // Named by its file in the messages about the node's section.
          node.relation->file_name = generic_tables(static_cast<int32_t>(t))->file_name;
          if (node.relation->column_count == 3) node.section_kind = 2;
          if (node.relation->column_count == 4) node.section_kind = 3;
          node.relation->select_tabular_abscissa_column(2);
          // The node's second coefficient scales the relation's perimeter with depth.
          if (node.data_values.size() >= 2)
            node.relation->modulation_factor = &node.data_values(2);
          // A fresh copy holds a fresh row: the references follow it.
          if (node.section_values.is_allocated()) node.link_node_section_references_1d();
        } else {
          node.data_values(index) = value;
        }
        break;
      case 5:
        *node.section_values(index) = value;
        break;
      case 9:
        node.length = value;
        break;
      default:
        break;
    }
  });
}

void MESH_1D_FV::get_node_values_by_kind_1d(Array1<float>& out, int32_t index, int8_t kind) {
  // A kind that names no node value leaves the array as it is, even one too short.
  switch (kind) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
      break;
    default:
      return;
  }
  if (out.size() < node_count) out.allocate(node_count);
  for (int32_t i = 1; i <= node_count; ++i) {
    NODE_1D_FV& node = *nodes(i);
    switch (kind) {
      case 1:
        // Nor has a node never computed its balance rates: it changes at no rate.
        if (index >= 0)
          out(i) = static_cast<float>(node.unknowns(index).start_value);
        else
          out(i) = -index <= node.rates.size() ? static_cast<float>(node.rates(-index)) : 0.0F;
        break;
      case 5:
        out(i) = static_cast<float>(*node.section_values(index));
        break;
      case 6:
        out(i) = static_cast<float>(node.x);
        break;
      case 7:
        out(i) = static_cast<float>(node.y);
        break;
      case 8:
        out(i) = static_cast<float>(node.z);
        break;
      case 9:
        out(i) = static_cast<float>(node.length);
        break;
      case 11:
        // A node never computed has no work arrays, hence no source.
        out(i) = index >= 1 && index <= node.source_terms.size()
                     ? static_cast<float>(node.source_terms(index) * node.length)
                     : 0.0F;
        break;
      default:
        return;
    }
  }
}

void MESH_1D_FV::load_step_results_into_nodes_1d(int32_t step) {
  Array1<double> area(node_count), discharge(node_count), depth(node_count);
  double time = 0.0;
  results.read_time_step_1d(step, time, area, discharge, depth);
  for (int32_t i = 1; i <= node_count && i <= area.size(); ++i) {
    NODE_1D_FV& node = *nodes(i);
    node.unknowns(2).start_value = node.unknowns(2).current_value = area(i);
    node.unknowns(3).start_value = node.unknowns(3).current_value = discharge(i);
    node.update_section_geometry_1d(2);
  }
}

}  // namespace nolt
