#include "fv1d/zones/zones_test_support.hpp"
