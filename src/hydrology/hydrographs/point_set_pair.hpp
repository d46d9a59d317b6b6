#pragma once
// POINT_SET_PAIR: two sets of points and their symmetric Hausdorff distance in the plane (the
// largest distance from a point of either set to the nearest point of the other).

#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

class POINT_SET_PAIR {
 public:
  Array2<double> first_points;   // (point, coordinate)
  Array2<double> second_points;  // (point, coordinate)
  int32_t nb_dimensions = 0;
  int32_t nb_first_points = 0;
  int32_t nb_second_points = 0;
  double hausdorff_distance = 0.0;
};

// Copies a x dimensions and b x dimensions points (negative sizes count as 0).
void init_point_set_pair(POINT_SET_PAIR& pair, int32_t dimensions, int32_t a,
                         const Array2<double>& first, int32_t b, const Array2<double>& second);
// Over coordinates 1 and 2; a set measured against an empty one is at the largest finite real,
// and a coordinate that is no number makes the distance NaN.
void compute_hausdorff_distance(POINT_SET_PAIR& pair);
void finalise_point_set_pair(POINT_SET_PAIR& pair);

}  // namespace nolt
