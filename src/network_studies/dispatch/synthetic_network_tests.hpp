#pragma once
// The synthetic-network test dispatcher: reads the tests' settings and hands them to the Monte
// Carlo test ("Type of simulation" 1) or to the phased parallel study (2).

#include <string_view>

namespace nolt {

// Reads the settings and runs the test that "Type of simulation" chooses; any other type runs
// nothing.
void run_synthetic_network_tests(std::string_view file_name);

}  // namespace nolt
