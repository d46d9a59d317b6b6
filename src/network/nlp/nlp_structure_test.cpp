#include "network/nlp/nlp_structure.hpp"

#include <gtest/gtest.h>
