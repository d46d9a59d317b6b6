// The network's exchanges with coupled models: its nodes (location -1) or its borders (-2) as
// exchange points, the exchange lists built on them, and the values moved through a buffer of
// one row per point and one column per value.
#include <string>
#include <vector>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {

namespace {

constexpr int32_t node_items = -1;
constexpr int32_t border_items = -2;

// The exchange point of an item: its coordinates, its index in its table.
VERTEX point_of(double x, double y, double z, int32_t index) {
  VERTEX v;
  v.set_vertex(x, y, z);
  v.id = index;
  return v;
}

}  // namespace

NODE_1D_FV& MESH_1D_FV::node_of_segment(int32_t zone, int32_t vector, int32_t segment) {
  const std::string message = "Error in get_exchange_coordinates_1D_FV : bad segment in vector";
  const VECTOR* v = nullptr;
  if (zone >= 1 && zone <= skeleton.zones.count) {
    const ZONE& z = skeleton.zones.zone(zone);
    if (vector >= 1 && vector <= z.vectors.count) v = z.vectors.items(vector);
  }
  if (v == nullptr || segment > v->nb_segments) stop(message, &log);
  const SEGMENT_PTR* record = v->first_segment;
  for (int32_t k = 2; k <= segment && record != nullptr; ++k) record = record->next;
  const int32_t n = record != nullptr ? record->position : 0;
  if (n < 1 || n > nodes.size() || !nodes(n)) stop(message, &log);
  return *nodes(n);
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_1D_FV::get_exchange_coordinates(
    int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter) {
  std::vector<VERTEX> points;
  const Array2<int32_t>* rows = filter != nullptr ? filter->network_positions : nullptr;
  const auto counting = [&](int64_t r) { return (*rows)(r, 4) >= 1; };
  if (location_code != border_items) {
    if (rows == nullptr) {
      for (int32_t i = 1; i <= node_count; ++i) {
        const NODE_1D_FV& node = *nodes(i);
        points.push_back(point_of(node.x, node.y, node.z, i));
      }
    } else {
      for (int64_t r = 1; r <= rows->size(1); ++r) {
        if (!counting(r)) continue;
        const NODE_1D_FV& node = node_of_segment((*rows)(r, 1), (*rows)(r, 2), (*rows)(r, 3));
        points.push_back(point_of(node.x, node.y, node.z, node.index));
      }
    }
  } else {
    const auto add = [&](const BORDER_FV_1D* b) {
      if (b != nullptr) points.push_back(point_of(b->x, b->y, b->z, b->index));
    };
    if (rows == nullptr) {
      for (int32_t t = 1; t <= skeleton.nb_trees; ++t) {
        select_reach_end_border_1d(t);
        add(reach_end_border);
        const int32_t before = border_list_1.count;
        collect_reach_borders_1d(t);
        for (int32_t k = before + 1; k <= border_list_1.count; ++k) add(&border_list_1.at(k));
      }
    } else {
      for (int64_t r = 1; r <= rows->size(1); ++r) {
        if (!counting(r)) continue;
        const int32_t zone = (*rows)(r, 1), vector = (*rows)(r, 2), end = (*rows)(r, 3);
        const VECTOR* v = nullptr;
        if (zone >= 1 && zone <= skeleton.zones.count) {
          const ZONE& z = skeleton.zones.zone(zone);
          if (vector >= 1 && vector <= z.vectors.count) v = z.vectors.items(vector);
        }
        const BORDER_FV_1D* b = nullptr;
        if (v != nullptr && (end == 1 || end == -1))
          b = border_at_vertex(*(end == 1 ? v->first_segment : v->last_segment)->vertex);
        if (b == nullptr)
          stop("Error in get_exchange_coordinates_1D_FV : the border row " + std::to_string(r) +
                   " (zone " + std::to_string(zone) + ", vector " + std::to_string(vector) +
                   ", end " + std::to_string(end) + ") names no reach end",
               &log);
        add(b);
      }
    }
  }
  auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  list->resize_exchange_list_of_vertex(static_cast<int32_t>(points.size()));
  for (size_t k = 0; k < points.size(); ++k)
    list->vertices(static_cast<int64_t>(k + 1)) = points[k];
  return list;
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_1D_FV::get_exchange_coordinates_1D_FV(
    int32_t location_code, EXCHANGE_FILTER_COORDINATES* filter) {
  return get_exchange_coordinates(location_code, filter);
}

void MESH_1D_FV::make_exchange_lists(int32_t exchange_type, int32_t location_code,
                                     EXCHANGE_LIST_OF_VERTEX& points,
                                     std::array<int32_t, 2>& result) {
  build_exchange_list_1d_fv(exchange_type, location_code, points, result);
}

void MESH_1D_FV::build_exchange_list_1d_fv(int32_t exchange_type, int32_t location_code,
                                           EXCHANGE_LIST_OF_VERTEX& points,
                                           std::array<int32_t, 2>& result) {
  // Imposed values and rating coefficients put where reaches meet would act on nothing: the
  // junction sets that end's discharge and level at every step.
  const bool puts_imposed = exchange_type == 7 || exchange_type == 9 ||
                            (exchange_type >= 71 && exchange_type <= 73) ||
                            (exchange_type >= 91 && exchange_type <= 93);
  if (location_code == border_items && puts_imposed) {
    for (int32_t k = 1; k <= points.vertex_count; ++k) {
      const int32_t b = points.vertices(k).id;
      if (b < 1 || b > borders.size() || !borders(b) ||
          junction_of_border_1d(*borders(b)) == nullptr)
        continue;
      stop("Error in build_exchange_list_1d_fv : point " + std::to_string(k) + " (border " +
               std::to_string(b) + ") of the exchange of type " + std::to_string(exchange_type) +
               " lies where reaches meet: the junction sets its discharge and level, and the "
               "values put there would act on nothing",
           &log);
    }
  }
  if (!exchange_lists) {
    exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
    exchange_lists->init_list_of_exchange_lists();
  }
  EXCHANGE_LIST& list = exchange_lists->add_exchange_list(&points, exchange_type);
  list.location_code = location_code;
  if (location_code == border_items) {
    switch (exchange_type) {
      case 7:
      case 71:
      case 72:
      case 73:
        list.value_count = border_extra_count;
        break;
      case 9:
      case 91:
      case 92:
      case 93:
        list.value_count = rating_coefficient_count;
        break;
      // The flux integrals and the discharge are read in the columns the get writes them to:
      // their lists count those columns, so that the caller's buffer holds them.
      case 80:
      case 100:
        list.value_count = 1;
        break;
      case 81:
        list.value_count = 2;
        break;
      default:
        break;
    }
  } else {
    list.value_count =
        exchange_type == 5 || exchange_type == 8 ? node_data_count : node_unknown_count;
  }
  list.indices.allocate(std::max(points.vertex_count, 0));
  for (int32_t k = 1; k <= points.vertex_count; ++k) list.indices(k) = points.vertices(k).id;
  result = {exchange_lists->count, list.value_count};
}

namespace {

// Value j of point i in a buffer of n rows.
double& cell(double* values, int32_t n, int32_t i, int32_t j) {
  return values[static_cast<int64_t>(j - 1) * n + (i - 1)];
}
double cell(const double* values, int32_t n, int32_t i, int32_t j) {
  return values[static_cast<int64_t>(j - 1) * n + (i - 1)];
}

// Values 1..m of an array into row i (zeros beyond the array), or row i into them.
template <class A>
void get_run(const A& from, double* values, int32_t n, int32_t i, int32_t m) {
  for (int32_t j = 1; j <= m; ++j) cell(values, n, i, j) = j <= from.size() ? from(j) : 0.0;
}
template <class A>
void put_run(A& to, const double* values, int32_t n, int32_t i, int32_t m) {
  for (int32_t j = 1; j <= m && j <= to.size(); ++j) to(j) = cell(values, n, i, j);
}

// Rating coefficients that a put of list `position` would write and that the ".cl" reader
// refuses stop before any item changes.
void check_put_rating_coefficients(MESH_1D_FV& mesh, const EXCHANGE_LIST& list, const double* values, int32_t n,
                                   int32_t m, int32_t position) {
  const int32_t type = list.exchange_type;
  if (type != 9 && (type < 91 || type > 93)) return;
  for (int32_t i = 1; i <= n; ++i) {
    const BORDER_FV_1D& b = *mesh.borders(list.indices(i));
    // The columns that the put writes: 1..m for type 9, column type - 90 for the others.
    const int32_t first = type == 9 ? 1 : type - 90;
    const int32_t last = type == 9 ? m : type - 90;
    for (int32_t c = first; c <= last && c <= m && c <= b.rating_coefficients.size(); ++c) {
      const double v = cell(values, n, i, c);
      if (const std::string fault = rating_coefficient_fault_1d(c, v); !fault.empty())
        stop("Error in put_exchange_values_1d_fv : exchange list " + std::to_string(position) + ", point " +
                 std::to_string(i) + " (border " + std::to_string(b.index) + ") has the rating coefficient " +
                 std::to_string(c) + " " + format_shortest(v) + fault + "; no value of the list was written",
             &mesh.log);
    }
  }
}

}  // namespace

void MESH_1D_FV::get_values_for_exchange(double* values, int32_t& n, int32_t& m, int32_t position) {
  get_exchange_values_1d_fv(values, n, m, position);
}

void MESH_1D_FV::get_exchange_values_1d_fv(double* values, int32_t n, int32_t m,
                                           int32_t position) {
  const EXCHANGE_LIST& list = exchange_lists->list(position);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t item = list.indices(i);
    if (list.location_code == border_items) {
      const BORDER_FV_1D& b = *borders(item);
      switch (list.exchange_type) {
        case 7:
        case 70:
          get_run(b.extra_values, values, n, i, m);
          break;
        case 9:
          get_run(b.rating_coefficients, values, n, i, m);
          break;
        case 11:
          for (int32_t j = 1; j <= m; ++j)
            cell(values, n, i, j) = j <= b.states.size() ? b.states(j).value.get() : 0.0;
          break;
        // A column is written only when the caller's buffer has it.
        case 80:
          if (m >= 1) cell(values, n, i, 1) = b.first_scalar_accumulator.value_or(0.0);
          break;
        case 81:
          if (b.second_scalar_accumulator) {
            if (m >= 1) cell(values, n, i, 1) = b.first_scalar_accumulator.value_or(0.0);
            if (m >= 2) cell(values, n, i, 2) = *b.second_scalar_accumulator;
          } else if (m >= 1) {
            cell(values, n, i, 1) = 0.0;
          }
          break;
        case 100:
          if (m >= 1) cell(values, n, i, 1) = b.states.size() >= 3 ? b.states(3).value.get() : 0.0;
          break;
        default:
          break;
      }
    } else if (list.location_code == node_items) {
      const NODE_1D_FV& node = *nodes(item);
      if (list.exchange_type == 5 || list.exchange_type == 8) {
        get_run(node.data_values, values, n, i, m);
      } else {
        for (int32_t j = 1; j <= m; ++j)
          cell(values, n, i, j) = j <= node.unknowns.size() ? node.unknowns(j).start_value : 0.0;
      }
    }
  }
}

void MESH_1D_FV::put_values_from_exchange(const double* values, int32_t& n, int32_t& m,
                                          int32_t position) {
  put_exchange_values_1d_fv(values, n, m, position);
}

void MESH_1D_FV::put_exchange_values_1d_fv(const double* values, int32_t n, int32_t m,
                                           int32_t position) {
  if (m <= 0) return;
  const EXCHANGE_LIST& list = exchange_lists->list(position);
  if (list.location_code == border_items) check_put_rating_coefficients(*this, list, values, n, m, position);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t item = list.indices(i);
    if (list.location_code == border_items) {
      BORDER_FV_1D& b = *borders(item);
      const int32_t type = list.exchange_type;
      if (type == 7 || type == 71 || type == 72 || type == 73) {
        put_run(b.extra_values, values, n, i, m);
      } else if (type == 9) {
        put_run(b.rating_coefficients, values, n, i, m);
      } else if (type >= 91 && type <= 93) {
        // One coefficient from its own column.
        const int32_t c = type - 90;
        if (c <= m && c <= b.rating_coefficients.size())
          b.rating_coefficients(c) = cell(values, n, i, c);
      }
    } else if (list.location_code == node_items) {
      NODE_1D_FV& node = *nodes(item);
      if (list.exchange_type == 5 || list.exchange_type == 8) {
        put_run(node.data_values, values, n, i, m);
      } else {
        for (int32_t j = 1; j <= m && j <= node.unknowns.size(); ++j)
          node.unknowns(j).start_value = cell(values, n, i, j);
      }
    }
  }
}

}  // namespace nolt
