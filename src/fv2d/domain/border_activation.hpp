#pragma once
// The two wet-dry procedures a border carries by its type code (its wet-dry pair, chosen when
// the border is made):
//
//   pair 1 (codes 1, 6, 7, 11, 16, 21, 31, 36, 71)  activation_test_pw      after_listing_pw
//   pair 2 (codes 3, 5, 13)                          activation_test_free_complex
//                                                                           after_listing_free_complex
//   pair 3 (codes 4, 41, 43)                         activation_test_impervious
//                                                                           after_listing_impervious
//   pair 4 (code 42)                                 activation_test_queue after_listing_impervious
//   pair 5 (code 51)                                 activation_test_queue  none
//
// The activation test runs for a border taken from the block's borders to test: it opens the
// border when water of its wet cell reaches the other cell, which joins the computed cells as
// a strip cell, and queues that cell's borders. The after-listing procedure runs when a border
// enters the computed borders at the edge of the domain: it gives the border the boundary class
// the state of its two cells calls for and says whether the border keeps its place. A multiple
// border carries neither.

#include "fv2d/cells/borders_pure_water.hpp"

namespace nolt {

void activation_test_pw(BORDER_PURE_WATER& b);
void activation_test_free_complex(BORDER_PURE_WATER& b);
void activation_test_impervious(BORDER_PURE_WATER& b);
void activation_test_queue(BORDER_PURE_WATER& b);
bool after_listing_pw(BORDER_PURE_WATER& b);
bool after_listing_free_complex(BORDER_PURE_WATER& b);
bool after_listing_impervious(BORDER_PURE_WATER& b);

// The border's own procedures; nothing (and false) for a border that carries none.
void activation_test(BORDER_FV_2D& b);
bool after_listing(BORDER_FV_2D& b);
// True when the border carries an after-listing procedure.
bool has_after_listing(const BORDER_FV_2D& b);

// Every dry cell behind an outer border that imposes a discharge into the block (kinds 3 and
// 61 to 63) joins the computed cells as a strip cell, as a cell the front reaches does, and its
// borders are queued: the imposed water enters the cell whatever its depth. Run after the
// front's activation tests, before the strip is counted.
void open_inflow_boundary_cells(BLOCK_CONTEXT& block);

}  // namespace nolt
