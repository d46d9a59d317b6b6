#include "network/numbering/newton_structure.hpp"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "network/numbering/numbering.hpp"

namespace nolt {
namespace {

// The pattern while it is built: entries in production order.
struct PATTERN {
  DYNAMIC_LIST_OF_INTEGER rows;
  DYNAMIC_LIST_OF_INTEGER columns;
  Array1<int32_t> row_counts;
  int32_t size = 0;  // R
  int32_t equations = 0;
};

[[noreturn]] void refuse(const char* kind, int32_t number, const std::string& what) {
  stop("Error in build_newton_structure : " + std::string(kind) + " " + std::to_string(number) +
       " " + what);
}

// Appends the columns of one equation as the entries of row r.
void add_equation(PATTERN& p, const NETWORK_EQUATION_ROW& row, int32_t r, int32_t unknown,
                  const char* kind, int32_t number) {
  if (r != unknown) {
    refuse(kind, number, "has its equation in row " + std::to_string(r) + " and its unknown " +
                             std::to_string(unknown));
  }
  if (r < 1 || r > p.size) {
    refuse(kind, number, "has its equation in row " + std::to_string(r) + " outside 1.." +
                             std::to_string(p.size));
  }
  if (row.count < 0 || row.count > row.capacity) {
    refuse(kind, number, "reports " + std::to_string(row.count) + " entries for a row of " +
                             std::to_string(row.capacity));
  }
  for (int32_t j = 1; j <= row.count; ++j) {
    const int32_t c = row.columns(j);
    if (c < 1 || c > p.size) {
      refuse(kind, number, "reports column " + std::to_string(c) + " outside 1.." +
                               std::to_string(p.size));
    }
    p.rows.add_to_list_of_integer(r);
    p.columns.add_to_list_of_integer(c);
  }
  p.row_counts(r) = row.count;
  ++p.equations;
}

void add_entry(PATTERN& p, int32_t r, int32_t c) {
  p.rows.add_to_list_of_integer(r);
  p.columns.add_to_list_of_integer(c);
  ++p.row_counts(r);
}

// The dry-chamber unknown w of a plain chamber's unknown q (row h): (w, q), (h, w), (w, w).
void add_dry_rows(PATTERN& p, int32_t w, int32_t q, int32_t h, int32_t number) {
  if (w < 1 || w > p.size || q < 1 || q > p.size) {
    refuse("chamber", number, "has no dry-chamber unknown within 1.." + std::to_string(p.size));
  }
  ++p.equations;
  p.row_counts(w) = 0;
  add_entry(p, w, q);
  add_entry(p, h, w);
  add_entry(p, w, w);
}

template <class F>
void require(const F& f, const char* kind) {
  if (!f) stop(std::string("Error in build_newton_structure : no equation for the ") + kind);
}

int32_t find_held(const Array1<int32_t>& held, int32_t last, int32_t q) {
  const int32_t end = std::min<int32_t>(last, static_cast<int32_t>(held.size()));
  for (int32_t m = 1; m <= end && held(m) != 0; ++m) {
    if (held(m) == q) return m;
  }
  return 0;
}

}  // namespace

void build_newton_structure(NETWORK_BERNOULLI& network, SPARSE_CSR_MATRIX& matrix,
                            Array1<int32_t>& newton_positions, Array1<int32_t>& newton_row_starts,
                            int32_t& equation_count) {
  const NETWORK_EQUATIONS& eq = network_equations();
  PATTERN p;
  p.size = prepare_links_for_step(network);
  const int32_t r_count = p.size;
  p.rows.init_list_of_integer(std::max(4 * r_count, 1));
  p.columns.init_list_of_integer(std::max(4 * r_count, 1));
  p.row_counts.allocate(r_count);
  p.row_counts.fill(0);
  // Ten entries, or as many as the largest chamber's links and its own unknowns need.
  int32_t capacity = 10;
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    capacity = std::max(capacity, network.chamber(k).link_capacity + 3);
  }
  NETWORK_EQUATION_ROW row;
  row.size_row(capacity);
  const double dt = network.time_step;
  const auto evaluate = [&](auto& op, auto& element) {
    row.count = 0;
    op(element, row, dt, 1);
  };

  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!c.is_computed || c.unknown_number <= 0) continue;
    require(eq.chamber_equation, "chambers");
    evaluate(eq.chamber_equation, c);
    add_equation(p, row, c.constraint_number, c.unknown_number, "chamber", k);
    if (c.has_air_cushion && c.air_unknown_number > 0) {
      require(eq.air_mass_equation, "air masses");
      evaluate(eq.air_mass_equation, c);
      add_equation(p, row, c.air_constraint_number, c.air_unknown_number, "chamber air of", k);
    }
  }
  // The links' rows: a link takes the row of its discharge unknown.
  const auto links = [&](auto& array, int32_t count, const auto& op, const char* kinds,
                         const char* kind, const auto& unknown) {
    for (int32_t j = 1; j <= count; ++j) {
      auto& link = array(j);
      if (unknown(link) <= 0) continue;
      require(op, kinds);
      evaluate(op, link);
      add_equation(p, row, link.constraint_number, unknown(link), kind, j);
    }
  };
  const auto discharge = [](const PIPE& l) { return l.unknown_number; };
  links(network.pipes, network.pipe_count, eq.pipe_equation, "pipes", "pipe", discharge);
  links(network.valves, network.valve_count, eq.valve_equation, "valves", "valve", discharge);
  links(network.pumps, network.pump_count, eq.pump_equation, "pumps", "pump",
        [](const PUMP_LINEAR& l) { return l.discharge_unknown; });
  if (network.add_dry_chamber_rows && network.companion_unknowns) {
    for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
      CHAMBER& c = network.chamber(k);
      if (!c.is_computed || c.unknown_number <= 0) continue;
      add_dry_rows(p, c.dry_unknown, c.unknown_number, c.constraint_number, k);
      if (c.has_air_cushion && c.air_unknown_number > 0) {
        add_dry_rows(p, c.dry_air_unknown, c.air_unknown_number, c.air_constraint_number, k);
      }
    }
  }

  const int32_t total = p.rows.count;
  equation_count = p.equations;
  newton_row_starts.deallocate();
  newton_row_starts.allocate(r_count);
  int32_t start = 1;
  for (int32_t r = 1; r <= r_count; ++r) {
    newton_row_starts(r) = start;
    start += p.row_counts(r);
  }
  // Entries by row, production order kept within a row (a counting sort on the row starts).
  std::vector<int32_t> sorted_columns(static_cast<size_t>(total));
  {
    std::vector<int32_t> next(static_cast<size_t>(r_count) + 1);
    for (int32_t r = 1; r <= r_count; ++r) next[r] = newton_row_starts(r);
    for (int32_t i = 1; i <= total; ++i) {
      const int32_t r = p.rows.values(i);
      sorted_columns[static_cast<size_t>(next[r]++ - 1)] = p.columns.values(i);
    }
  }
  p.rows.reset_list_of_integer();
  p.columns.reset_list_of_integer();

  // Within a row, the stored entries are its distinct columns in ascending order.
  newton_positions.deallocate();
  newton_positions.allocate(total);
  matrix.init_sparse_matrix();
  matrix.n = r_count;
  matrix.rows.deallocate();
  matrix.rows.allocate(r_count + 1);
  matrix.columns.deallocate();
  matrix.columns.allocate(total);
  std::vector<int32_t> order;
  int32_t stored = 0;
  for (int32_t r = 1; r <= r_count; ++r) {
    matrix.rows(r) = stored + 1;
    const int32_t s = newton_row_starts(r);
    const int32_t length = p.row_counts(r);
    order.resize(static_cast<size_t>(length));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return sorted_columns[static_cast<size_t>(s - 1 + a)] <
             sorted_columns[static_cast<size_t>(s - 1 + b)];
    });
    int32_t previous = 0;
    for (const int32_t i : order) {
      const int32_t c = sorted_columns[static_cast<size_t>(s - 1 + i)];
      if (c != previous) {
        ++stored;
        matrix.columns(stored) = c;
        previous = c;
      }
      newton_positions(s + i) = stored;
    }
  }
  matrix.rows(r_count + 1) = stored + 1;
  matrix.nnz = stored;
  if (stored < total) {
    Array1<int32_t> columns(stored);
    for (int32_t i = 1; i <= stored; ++i) columns(i) = matrix.columns(i);
    matrix.columns = std::move(columns);
  }
  matrix.values.deallocate();
  matrix.values.allocate(stored);
  for (int32_t i = 1; i <= stored; ++i) matrix.values(i) = i;
}

void set_dry_chamber_coefficient(NETWORK_BERNOULLI& network, SPARSE_CSR_MATRIX& matrix,
                                 int32_t entry_in_row, int32_t row,
                                 const Array1<int32_t>& newton_positions,
                                 const Array1<int32_t>& newton_row_starts,
                                 const Array1<int32_t>& held_unknowns) {
  if (find_held(held_unknowns, 2 * network.plain_chamber_count, row) == 0) return;
  // Only a plain chamber's water or air row holds a dry-chamber entry: in any other row the
  // place after its equation's entries belongs to the next row.
  bool carries_dry_entry = false;
  for (int32_t k = 1; k <= network.plain_chamber_count && !carries_dry_entry; ++k) {
    const CHAMBER& c = network.chamber(k);
    if (!c.is_computed || c.unknown_number <= 0) continue;
    carries_dry_entry = (row == c.constraint_number && c.dry_unknown > 0) ||
                        (c.has_air_cushion && c.air_unknown_number > 0 &&
                         c.dry_air_unknown > 0 && row == c.air_constraint_number);
  }
  if (!carries_dry_entry) return;
  matrix.values(newton_positions(newton_row_starts(row) + entry_in_row - 1)) = -1.0;
}

void set_dry_chamber_rows(NETWORK_BERNOULLI& network, SPARSE_CSR_MATRIX& matrix,
                          const Array1<int32_t>& newton_positions,
                          const Array1<int32_t>& newton_row_starts,
                          const Array1<int32_t>& held_unknowns, const Array1<double>& held_values,
                          Array1<double>& right_hand_side, Array1<double>& solution) {
  const int32_t all = static_cast<int32_t>(held_unknowns.size());
  const auto hold = [&](int32_t w, int32_t q) {
    const int32_t p = newton_row_starts(w);
    const int32_t m = find_held(held_unknowns, all, q);
    if (m > 0) {
      matrix.values(newton_positions(p)) = 1.0;
      right_hand_side(w) = -held_values(m);
      solution(w) = 1.0;
    } else {
      matrix.values(newton_positions(p + 1)) = 1.0;
      right_hand_side(w) = 0.0;
      solution(w) = 0.0;
    }
  };
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    const CHAMBER& c = network.chamber(k);
    if (c.dry_unknown <= 0) continue;
    hold(c.dry_unknown, c.unknown_number);
    if (c.has_air_cushion && c.dry_air_unknown > 0) hold(c.dry_air_unknown, c.air_unknown_number);
  }
}

}  // namespace nolt
