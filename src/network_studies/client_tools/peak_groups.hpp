#pragma once
// Pipe classes at the peak demand of a run: velocity, travel time and slenderness of every
// pipe at the step of largest total client demand, each measure cut into six classes.

#include <string_view>

#include "network/model/network.hpp"

namespace nolt {

// The peak step is the last step whose absolute total client demand lies within 1e-10 of the
// largest. Each pipe's velocity |stored discharge at the peak| / area, travel time length /
// velocity (-1 without flow) and slenderness length / diameter are sorted and classed at the
// bound positions 3n/4 + ((k-1)n/5)/4, n/6 + ((k-1)n)/6 and n/25 + ((24(k-1)n)/5)/25
// (k = 1..5, the sixth class reaching pipe n). The pipes go to the polyline shapefile
// `shapefile_path` with their standard attributes and "Gr_Deb", "V_Deb", "LV", "Group_LV",
// "LD", "Group_LD"; the six bound values of each measure to "Groups_disch.txt",
// "Groups_LV.txt" and "Groups_LD.txt" in the working folder; with fewer than 25 pipes a bound
// position of 0 writes the smallest value. A network without a step or a pipe, or a pipe whose
// discharge at the peak step is no number, stops with a message before anything is written.
void export_pipe_groups_at_peak_demand(NETWORK_BERNOULLI& network, std::string_view shapefile_path);

}  // namespace nolt
