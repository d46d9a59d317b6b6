#pragma once
// How records hold their vertices: a record in a chain counts as one user of its vertex; a
// record kept out of its chain without being freed counts in nb_detached instead. A vertex made
// by the vector model goes with the last record that designates it.

#include "vectors/model/vector_model.hpp"

namespace nolt::chain {

inline void drop_user(VERTEX* v) {
  if (v != nullptr && v->use_count > 0) --v->use_count;
}

inline void free_vertex_if_unused(VERTEX* v) {
  if (v != nullptr && v->owned_by_records && v->use_count <= 0 && v->nb_detached <= 0) delete v;
}

// Frees a record with its hold on its vertex.
inline void free_record(SEGMENT_PTR* r) {
  VERTEX* v = r->vertex;
  if (v != nullptr) {
    if (r->counts_vertex) {
      drop_user(v);
    } else if (v->nb_detached > 0) {
      --v->nb_detached;
    }
  }
  delete r;
  free_vertex_if_unused(v);
}

// Takes r out of its neighbours' links (r keeps its own).
inline void unlink(SEGMENT_PTR* r) {
  if (r->previous != nullptr) r->previous->next = r->next;
  if (r->next != nullptr) r->next->previous = r->previous;
}

// Links r between anchor's previous record and anchor.
inline void link_before(SEGMENT_PTR* r, SEGMENT_PTR* anchor) {
  r->previous = anchor->previous;
  r->next = anchor;
  if (anchor->previous != nullptr) anchor->previous->next = r;
  anchor->previous = r;
}

// Links r between anchor and anchor's next record.
inline void link_after(SEGMENT_PTR* r, SEGMENT_PTR* anchor) {
  r->next = anchor->next;
  r->previous = anchor;
  if (anchor->next != nullptr) anchor->next->previous = r;
  anchor->next = r;
}

}  // namespace nolt::chain
