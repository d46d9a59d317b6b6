#include "fv1d/zones/zones_of_influence.hpp"
