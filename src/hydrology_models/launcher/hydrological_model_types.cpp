#include "hydrology_models/launcher/hydrological_model_types.hpp"

#include <memory>
#include <typeinfo>

#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"
#include "launcher/launcher/launcher.hpp"

namespace nolt {

void register_hydrological_model_types() {
  set_launcher_model_type(
      model_type_subbasin,
      {[] { return std::unique_ptr<MESH_GEN>(std::make_unique<HYDRO_MODEL>()); }, 8});
  set_launcher_model_type(
      model_type_distributed,
      {[] { return std::unique_ptr<MESH_GEN>(std::make_unique<DISTRIBUTED_HYDRO_MODEL>()); }, 9});
  LAUNCHER_DISTRIBUTED_MODEL operations;
  // The exact class: a class derived from the distributed model runs by compute_model.
  operations.is_distributed = [](const MESH_GEN& model) {
    return typeid(model) == typeid(DISTRIBUTED_HYDRO_MODEL);
  };
  operations.output_steps = [](const MESH_GEN& model) {
    return static_cast<const DISTRIBUTED_HYDRO_MODEL&>(model).time_step_count;
  };
  operations.run = [](MESH_GEN& model) {
    static_cast<DISTRIBUTED_HYDRO_MODEL&>(model).run_distributed_hydro_model();
  };
  // Once per simulation, after the run, when the host installed its function.
  operations.call_first_host_callback = [](MESH_GEN& model) {
    const auto& distributed = static_cast<const DISTRIBUTED_HYDRO_MODEL&>(model);
    if (distributed.first_host_callback != nullptr) {
      distributed.first_host_callback(distributed.callback_argument);
    }
  };
  set_launcher_distributed_model(std::move(operations));
}

}  // namespace nolt
