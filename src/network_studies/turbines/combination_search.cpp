#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/containers/sets.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/turbines/turbine_study.hpp"

namespace nolt {

namespace {

// One combination of the store: the network's series after its solve and what the search
// judged of it.
struct COMBINATION_ENTRY {
  Array2<double> pipe_discharges;  // Nl x Nt
  Array2<double> pump_discharges;  // Np x Nt
  Array2<double> chamber_heads;    // Nc x Nt
  Array2<double> production;       // Np x Nt, the production matrix
  double production_value = 0.0;
  Array1<int32_t> stored_flags;  // Np: 1 where the pump's measure rose with the combination
};

void take_network_series(COMBINATION_ENTRY& e, const NETWORK_BERNOULLI& network) {
  const int32_t nt = network.used_step_count;
  e.pipe_discharges.allocate(network.pipe_count, nt);
  e.pump_discharges.allocate(network.pump_count, nt);
  e.chamber_heads.allocate(network.chamber_count, nt);
  for (int32_t t = 1; t <= nt; ++t) {
    for (int32_t i = 1; i <= network.pipe_count; ++i) {
      e.pipe_discharges(i, t) = network.pipes(i).discharge(t);
    }
    for (int32_t i = 1; i <= network.pump_count; ++i) {
      e.pump_discharges(i, t) = network.pumps(i).discharge(t);
    }
    for (int32_t i = 1; i <= network.chamber_count; ++i) {
      e.chamber_heads(i, t) = network.chamber_slots(i)->head(t);
    }
  }
}

// The store grows with the accepted combinations, by half its size at a time, up to its limit:
// reserving every entry up front would take 50,000 Nt (Nl + 2 Np + Nc) reals.
void append_entry(std::vector<COMBINATION_ENTRY>& store, COMBINATION_ENTRY&& entry) {
  if (store.size() == store.capacity()) store.reserve(store.size() + store.size() / 2 + 1);
  store.push_back(std::move(entry));
}

std::string search_results_text(const std::vector<COMBINATION_ENTRY>& store,
                                DYNAMIC_SET_OF_INTEGERS& accepted, int32_t level_count) {
  std::string text = format_integer(accepted.count, 12) + "\n";
  for (int32_t m = 1; m <= accepted.count; ++m) {
    DYNAMIC_LIST_OF_INTEGER& members = accepted.members(m);
    while (members.count < level_count) members.add_to_list_of_integer(0);
    if (members.count < 1 || members.count > 5) continue;
    text += list_directed_double(store[static_cast<size_t>(m)].production_value);
    for (int32_t k = 1; k <= members.count; ++k) text += format_integer(members.values(k), 12);
    text += "\n";
  }
  return text;
}

}  // namespace

bool combination_accepted(int32_t parent, double parent_production, double production,
                          bool productive) {
  return productive && (parent == 0 || production > parent_production + 0.05);
}

PUMP_SEARCH_SUMMARY search_pump_combinations(NETWORK_BERNOULLI& network, int32_t& level_count,
                                             int32_t selection_mode) {
  // The search always grows three levels; the caller's variable is left as it was, so that
  // a caller that reads it again still finds its own mode.
  const int32_t levels = 3;
  const int32_t np = network.pump_count;
  PUMP_SEARCH_SUMMARY summary;

  Array1<int32_t> eligible(np), persistent(np);
  eligible.fill(0);
  persistent.fill(1);
  for (int32_t i = 1; i <= np; ++i) {
    PUMP_LINEAR& u = network.pumps(i);
    u.bep_ratio_bounds = {-0.35, 0.35};
    u.range_upper_bounds[0] = 1.0;
    u.range_lower_bounds[0] = 0.0;
  }
  std::vector<COMBINATION_ENTRY> store;
  {
    COMBINATION_ENTRY reference;
    take_network_series(reference, network);
    compute_pump_production_matrix(reference.production, network);
    reference.stored_flags.allocate(np);
    reference.stored_flags.fill(0);
    append_entry(store, std::move(reference));
  }
  DYNAMIC_SET_OF_INTEGERS accepted;
  accepted.init_set_of_integers(1);
  DYNAMIC_LIST_OF_INTEGER candidate;
  candidate.init_list_of_integer(1);
  set_chamber_minimum_heads(network, 10.0, 2);
  network.write_nlp_values = false;  // no value dumps while the search solves
  const COMBINATION_ENTRY& reference = store.front();
  const Array2<double> reference_pipes = reference.pipe_discharges;
  const Array2<double> reference_heads = reference.chamber_heads;
  const Array2<double> reference_pumps = reference.pump_discharges;

  int32_t first = 0, after = 1, next = 1, threshold = 0;
  bool flags_loaded = false, full = false;
  for (int32_t level = 1; level <= levels && !full; ++level) {
    if (first == after) break;
    next = after;
    for (int32_t parent = first; parent < after && !full;) {
      // The parent's series are read again before every choice: the store may have moved.
      const COMBINATION_ENTRY& p = store[static_cast<size_t>(parent)];
      if (parent >= 1 && !flags_loaded) {
        for (int32_t i = 1; i <= np; ++i) eligible(i) = p.stored_flags(i) == 1 ? 0 : 1;
        // A pump of the parent is not chosen again: it would count its production twice.
        const DYNAMIC_LIST_OF_INTEGER& own = accepted.members(parent);
        for (int32_t k = 1; k <= own.count; ++k) eligible(own.values(k)) = 1;
        flags_loaded = true;
      }
      const int32_t k =
          choose_next_pump(network, eligible, p.chamber_heads, p.pump_discharges, selection_mode);
      if (k == 0) {
        ++parent;
        write_list() << next;
        if (parent >= threshold) {
          write_list() << parent;
          threshold += 30;
        }
        eligible.fill(0);
        flags_loaded = false;
        continue;
      }
      candidate.count = 0;
      if (parent >= 1) {
        const DYNAMIC_LIST_OF_INTEGER& own = accepted.members(parent);
        for (int32_t j = 1; j <= own.count; ++j) candidate.add_to_list_of_integer(own.values(j));
      }
      candidate.add_to_list_of_integer(k);
      quicksort_integers(1, candidate.count, &candidate.values(1), candidate.count);

      // Only the candidate's members are in service.
      for (int32_t i = 1; i <= np; ++i) {
        PUMP_LINEAR& u = network.pumps(i);
        set_pump_in_service(network, u, false);
        u.bep_unknown = -1;
        u.operating_range_constraint = -1;
        u.opening_unknown = -1;
      }
      for (int32_t j = 1; j <= candidate.count; ++j) set_pump_in_service(network, network.pumps(candidate.values(j)), true);
      copy_chamber_state_arrays(network, reference_pipes, reference_heads, reference_pumps);
      solve_combination_at_mean_discharge(network, true, candidate, 1.0, 1e-5, 0);
      ++summary.evaluated;

      bool dropped = false;
      for (int32_t j = 1; j <= candidate.count; ++j) {
        if (std::fabs(network.pumps(candidate.values(j)).bep_discharge) < 0.001) dropped = true;
      }
      if (!dropped) {
        const COMBINATION_ENTRY& pp = store[static_cast<size_t>(parent)];
        if (!study_solve_succeeded(network_problem_status(network))) {
          for (int32_t j = 1; j <= candidate.count; ++j) {
            PUMP_LINEAR& u = network.pumps(candidate.values(j));
            u.operating_range_constraint = -1;
            u.bep_unknown = -1;
          }
          copy_chamber_state_arrays(network, pp.pipe_discharges, pp.chamber_heads,
                                    pp.pump_discharges);
        }
        COMBINATION_ENTRY c;
        compute_pump_production_matrix(c.production, network);
        if (parent >= 1) persistent = pp.stored_flags;
        update_increase_flags(network, eligible,
                              selection_mode == 1 ? pp.pump_discharges : pp.production,
                              c.production, persistent, selection_mode);
        c.stored_flags = persistent;
        take_network_series(c, network);
        bool productive = true;
        for (int32_t j = 1; j <= candidate.count; ++j) {
          const double own = pump_production_sum(network, network.pumps(candidate.values(j)));
          c.production_value += own;
          if (!(own >= 0.05)) productive = false;
        }
        if (combination_accepted(parent, pp.production_value, c.production_value, productive)) {
          append_entry(store, std::move(c));
          accepted.add_list_to_set_of_integers(1);
          accepted.members(accepted.count).copy_list_of_integer(candidate);
          ++next;
          if (next >= combination_store_limit) full = true;
        }
      }
      for (int32_t j = 1; j <= candidate.count; ++j) {
        const int32_t m = candidate.values(j);
        eligible(m) = 1;
        if (parent >= 1) store[static_cast<size_t>(parent)].stored_flags(m) = 0;
      }
      candidate.count = 0;
    }
    first = after;
    after = next;
  }

  const std::string name =
      concatenate_texts(concatenate_texts("Heuristic_MethodProd_", integer_to_text(levels)), ".txt");
  if (!write_whole_file(name, search_results_text(store, accepted, levels))) {
    stop("The results of the pump combination search cannot be written to " + name);
  }
  summary.accepted = accepted.count;
  summary.store_capacity = static_cast<int64_t>(store.capacity());
  free_list_of_integer_storage(candidate);
  (void)level_count;
  return summary;
}

}  // namespace nolt
