// The polygons of vector sets burnt into arrays, zone by zone.

#include <gtest/gtest.h>

#include "arrays/polygons/polygon_test_support.hpp"

namespace nolt {
namespace {}  // namespace
}  // namespace nolt
