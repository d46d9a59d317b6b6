#pragma once
// The files of the two-reservoir test network that the network studies' fuzz programs copy
// beside their inputs, relative to the network's folder.

namespace nolt::fuzz {

inline constexpr const char* network_files[] = {
    "Extra_data_Junctions.jun",   "General_Network.param",
    "Network_Vectors.vecz",       "Reservoirs.vecr",
    "Network_Vectors/Diameter.D", "Network_Vectors/Fixed_Vec.FV",
    "Network_Vectors/Material.S", "Network_Vectors/PIPE_FIRST_DIS.pidb",
    "Network_Vectors/Rugosity.D"};

}  // namespace nolt::fuzz
