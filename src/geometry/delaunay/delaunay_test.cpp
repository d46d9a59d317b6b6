#include "geometry/delaunay/delaunay.hpp"
#include <gtest/gtest.h>
