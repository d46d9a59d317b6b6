// The date texts of a main parameter file: the window of "Temporal Parameters" and the dated
// keys of "Simulation intervals", read at their fixed positions, the intervals kept inside the
// window and the window's time steps counted, and the thread key of "Temporal Parameters". The
// input is the parameter file itself.

#include <string>

#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/threads/thread_setting.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string name = write_scratch_file("Main_model.param", bytes);
  DISTRIBUTED_HYDRO_MODEL model;
  model.directory = scratch_folder() + "/";
  model.start_date = read_date_text("19710101-000000", "Start date time");
  model.end_date = read_date_text("20190101-000000", "End date time");
  model.time_step = 86400.0;
  model.main_parameters.init_parameter_groups();
  model.main_parameters.read_parameters_from_file(name);
  DISTRIBUTED_INITIALISATION init;
  init.parameters = &model.main_parameters;
  try {
    model.thread_key = read_thread_key(model.main_parameters, "Temporal Parameters", name);
    read_time_window_and_sources(model, init);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  const std::string window =
      " Temporal Parameters :\nStart date time\t20200101-000000\nEnd date time\t20200111-000000\n"
      "Time step\t3600.0\n";
  return {
      window,
      window + " Simulation intervals :\nNb\t2\nDate begin 1\t20200102-000000\n"
               "Date end 1\t20200103-120000\nDate begin 2\t20200105\nDate end 2\t20200106\n",
      " Temporal Parameters :\nStart date time\t2020 1 1- 0 0 0\nTime step\t1.0E-3\n",
      " Simulation intervals :\nNb\t1000\nDate begin 1\t19800101\nDate end 1\t19810101\n",
      " Temporal Parameters :\nEnd date time\t1960O101\n",
      window + "Number of threads\t2\n",
  };
}

}  // namespace nolt::fuzz
