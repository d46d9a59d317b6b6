#pragma once
// Nearest-source assignment on the link graph of a network: every chamber that the pipes,
// valves and pumps reach (travelled in either direction) is given to the source from which its
// path weight is smallest, and that source's number k goes into every step of its
// supply_source; source k itself holds -(offset + k). A path weighs the sum of its links: a
// pipe or valve its length (option 1), its head-loss weight path_weight (option 2) or nothing
// (any other option), a pump always 0.5.
//
// One label-setting search per source, in list order, over a binary heap of candidates
// (Dijkstra's algorithm). The best weight of each chamber persists from source to source, so a
// later source takes a chamber over only when strictly nearer, and a search neither passes
// through another source nor goes on from a chamber it does not take over. Chambers that no
// source reaches keep their codes.

#include <cstdint>
#include <vector>

#include "core/containers/lists.hpp"
#include "network/model/network.hpp"

namespace nolt {

// One entry of the candidate heap: the weight of the path to `chamber` and the signed link
// that reaches it (a pipe i as i, a valve i as pipe count + i, a pump i as -i).
struct PATH_CANDIDATE {
  double weight = 0.0;
  int32_t chamber = 0;
  int32_t link = 0;
};

// The pending candidates of one search, lightest on top.
class PATH_CANDIDATES {
 public:
  void clear() { heap_.clear(); }
  bool empty() const { return heap_.empty(); }
  void push(const PATH_CANDIDATE& c);
  PATH_CANDIDATE pop();

 private:
  std::vector<PATH_CANDIDATE> heap_;
};

// The link graph of one call: per chamber, the links of its slots with both end chambers and
// their weights under the call's option, packed so that a search walks no element record.
struct LINK_GRAPH {
  struct ARC {
    int32_t upstream = 0;
    int32_t downstream = 0;
    int32_t link = 0;  // the signed entry of the numbering above
    double weight = 0.0;
  };
  std::vector<int32_t> first;  // arcs of chamber c: first[c] .. first[c + 1] - 1
  std::vector<ARC> arcs;
  // Per search: -1 not taken, 0 taken; chambers by position, links by entry (pumps apart).
  std::vector<int8_t> chamber_marks, link_marks, pump_marks;

  void build(const NETWORK_BERNOULLI& network, int32_t weight_option);
};

// Sources are chamber positions; offset is added to k in the sources' own codes. Pipes hold
// their positions as link_number afterwards, and so do valves; the search marks of the
// chambers and links are those of the last source's search.
void compute_shortest_paths(NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_INTEGER& sources,
                            int32_t weight_option, int32_t offset);

// Expands chamber n reached at `weight`: a candidate per link slot whose far end is not taken
// in this search (the upstream end when it is not, else the downstream end).
void add_path_candidates(const LINK_GRAPH& graph, PATH_CANDIDATES& candidates, int32_t n,
                         double weight);

// The weight of a path given as its signed link entries in the numbering above.
double compute_path_weight(const NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_INTEGER& path,
                           int32_t weight_option);

// path_weight of every pipe (lambda L / D^5) and valve (lambda L / D Q^2 / A^2), lambda taken
// at the network's mean absolute discharge over all pipes, valves and used steps, which is
// returned (0 for a network without steps or links).
double compute_head_loss_weights(NETWORK_BERNOULLI& network);

}  // namespace nolt
