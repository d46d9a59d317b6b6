#pragma once
// The hydrological models of the launcher: model type 3 (one sub-basin, kind code 8) and model
// type 4 (the distributed model of a whole basin, kind code 9), with the run and the output
// steps of the distributed model. The libraries that carry both the launcher and the
// hydrological models install them at load.

namespace nolt {

void register_hydrological_model_types();

}  // namespace nolt
