#pragma once
// The maker of the HBV, SAC-SMA, NAM and assessment modules that the sub-basin model asks for
// by class name.

#include <memory>
#include <string_view>

#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

std::unique_ptr<MESH_GEN_HYDROLOGY> make_additional_subbasin_module(std::string_view class_name);

// Installs make_additional_subbasin_module as the sub-basin model's module maker.
void install_subbasin_module_factory();

}  // namespace nolt
