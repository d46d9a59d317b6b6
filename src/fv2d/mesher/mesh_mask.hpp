#pragma once
// The cell mask of a 2D block: its mask file, gridded-array and "cutcell.vec" polygon forms are
// those of every 2D mesh (mesh/regular/nap_masks.hpp).

#include "arrays/family/nolt_array.hpp"
#include "mesh/regular/nap_masks.hpp"
