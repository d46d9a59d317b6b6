// The default main parameter file of the distributed model, "Main_model.param.default": its 27
// groups in file order, the model settings that stand when "Main_model.param" lacks their keys,
// and the drainage basin's own default file under "Characteristic_maps".

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/distributed_model/installation_directories.hpp"

namespace nolt {

INSTALLATION_DIRECTORIES& installation_directories() {
  static INSTALLATION_DIRECTORIES directories;
  return directories;
}

namespace {

using CHOICES = std::vector<std::pair<std::string_view, int32_t>>;

std::string code_text(int32_t code) { return clean_text(integer_to_text(code)); }

// {"Values":{"a":1, "b": 2}}: every choice after the first with a blank after its comma and
// after its colon; `spaced` gives the first one that blank after its colon too.
std::string choice_list(const CHOICES& choices, bool spaced = false) {
  std::string list = "{\"Values\":{";
  bool first = true;
  for (const auto& [name, code] : choices) {
    if (!first) list += ", ";
    list += "\"" + std::string(name) + "\":" + (first && !spaced ? "" : " ") + code_text(code);
    first = false;
  }
  return list + "}}";
}

// "a = 1 ; b = 2" after its lead text.
std::string possible_values(std::string_view lead, const CHOICES& choices) {
  std::string text(lead);
  bool first = true;
  for (const auto& [name, code] : choices) {
    if (!first) text += " ; ";
    text += std::string(name) + " = " + code_text(code);
    first = false;
  }
  return text;
}

const CHOICES hydrological_types{{"linear reservoir", 1},
                                     {"VHM", 2},
                                     {"Unit Hydrograph", 3},
                                     {"VHMmodif", 4},
                                     {"VHMmodif2", 5},
                                     {"GR4", 6},
                                     {"2 layers distributed/lumped", 7},
                                     {"2 layers distributed UH", 8},
                                     {"HBV", 9},
                                     {"SAC-SMA", 10},
                                     {"NAM", 11},
                                     {"SAC-SMA with linear reservoir", 12}};

// The outlet, mesh, model, scheme, runoff, preprocessing and atmospheric groups.
void add_model_groups(DISTRIBUTED_HYDRO_MODEL& m, DYNAMIC_LIST_OF_GROUP& p) {
  p.add_group("Outlet Coordinates");
  p.add_integer_parameter(-1, "Station Code", "Code of the ZPH station");
  p.add_parameter_to_group("", "Station Name", "Name of the ZPH station");
  p.add_parameter_to_group("", "River Name", "Name of the river on which is the ZPH station");
  p.add_double_parameter(0.0, "X", "X coordinate of the outlet - Lambert72 [m]");
  p.add_double_parameter(0.0, "Y", "Y coordinate of the outlet - Lambert72 [m]");

  p.add_group("Topographical mesh");
  p.add_double_parameter(m.space_step, "Space step", "Spatial resolution [m]");

  p.add_group("Model Type");
  const CHOICES distributions{{"lumped", 1}, {"semi distributed", 2}, {"fully distributed", 3}};
  p.add_integer_parameter(m.spatial_distribution, "Spatial distribution",
                          possible_values("Possible values -- ", distributions) + "(integer)",
                          std::nullopt, std::nullopt, choice_list(distributions));
  p.add_integer_parameter(m.hydrological_model_type, "Type of hydrological model",
                          possible_values("Possible values -- ", hydrological_types) + "(integer)",
                          std::nullopt, std::nullopt, choice_list(hydrological_types));
  const CHOICES hydraulic{{"temporal shift", 1}};
  p.add_integer_parameter(m.hydraulic_model_type, "Type of hydraulic model",
                          possible_values("Possible values -- ", hydraulic), std::nullopt,
                          std::nullopt, choice_list(hydraulic));

  p.add_group("Calculation method");
  const CHOICES schemes{
      {"Explicit scheme", 1}, {"Implicit scheme", 2}, {"Semi-implicit scheme", 3}};
  p.add_integer_parameter(1, "Temporal Scheme", possible_values("Possible values -- ", schemes),
                          std::nullopt, std::nullopt, choice_list(schemes));
  p.add_integer_parameter(
      0, "RK order",
      "Order of Runge-Kutta Scheme 1 or 2 or 3 or 4 where only (n-1) coefficients are to be "
      "provided");
  p.add_double_parameter(0.0, "RK Coeff ($n(RK order,1,4)$)", "Runge-Kutta order");

  p.add_group("Runoff");
  const CHOICES speeds{{"ORVEN", 3}, {"Ven te Chow", 2}, {"Froude based", 1}};
  p.add_integer1_parameter(3, "How to compute local runoff speed?",
                           possible_values("Possible values -- ", speeds), std::nullopt,
                           std::nullopt, choice_list(speeds));
  p.add_integer_parameter(300, "Time step", "Rounded time step [s]");

  m.lumped_input = 1;
  m.delimiting_subbasin = 1;
  m.cropping_topo = 1;
  m.subbasin_preprocessing = 1;
  m.whole_basin_preprocessing = 1;
  m.quit_after_preprocessing = 0;
  m.atmospheric_time_step = 86400;
  m.source_type = 3;

  p.add_group("Preprocessing");
  p.add_integer_parameter(m.cropping_topo, "Cropping topo",
                          "Generate the topographic data cropped from QV Lidar (0, 1 or 2)",
                          std::nullopt, std::nullopt,
                          choice_list({{"All data", 0}, {"To crop", 1},
                                       {"To read from existing file", 2}}));
  const std::string yes_no = choice_list({{"False", 0}, {"True", 1}});
  p.add_integer_parameter(m.quit_after_preprocessing, "Quit immediatly after",
                          "Quit the program immediatly after the preprocessing (0, 1)",
                          std::nullopt, std::nullopt, yes_no);
  p.add_integer_parameter(m.delimiting_subbasin, "Delimiting subbasin",
                          "Delimiting the basin attached to the outlet (1 = yes; 0 = no)",
                          std::nullopt, std::nullopt, yes_no);
  p.add_integer_parameter(m.whole_basin_preprocessing, "Whole basin (atmospheric geometry & data)",
                          "Execute preprocessing on the whole basin (1 = yes; 0 = no)",
                          std::nullopt, std::nullopt, yes_no);
  p.add_integer_parameter(
      m.subbasin_preprocessing, "Subbasin (atmospheric geometry & data)",
      "Execute preprocessing on each subbasin (1 = yes; 0 = no) -- Whole basin prepro necessary",
      std::nullopt, std::nullopt, yes_no);
  p.add_integer_parameter(m.lumped_input, "Lumped input",
                          "Compute lumped data (rain and evapotranspiration) (1 = yes; 0 = no)",
                          std::nullopt, std::nullopt, yes_no);

  p.add_group("Atmospheric data");
  const CHOICES sources{
      {"ZPH", 4}, {"TKV", 2}, {"NetCDF", 1}, {"QDF Municipality", 3}, {"Custom", 0}};
  p.add_integer_parameter(m.source_type, "Type of source",
                          possible_values("Possible values -- ", sources), std::nullopt,
                          std::nullopt, choice_list(sources));
  p.add_integer_parameter(m.atmospheric_time_step, "Time step", "Time Step (integer) [s]");
}

void add_lag_and_position(DYNAMIC_LIST_OF_GROUP& p, std::string_view data_kind, int32_t lag,
                          std::optional<double> position,
                          std::string_view position_comment =
                              "Determine how to take the value (left, right or in between)") {
  p.add_parameter_to_group(".", "Directory", "Directory of the " + std::string(data_kind) +
                                                 " data (directory)");
  p.add_integer_parameter(lag, "Lag", "Lag in time to apply to the input data in [sec]");
  if (position) p.add_double_parameter(*position, "Relative position", position_comment);
}

// The custom inputs, time, interior-point and data-source groups.
void add_data_groups(DISTRIBUTED_HYDRO_MODEL& m, DYNAMIC_LIST_OF_GROUP& p) {
  p.add_group("Custom inputs");
  const CHOICES listed{
      {"ZPH", 4}, {"TKV", 2}, {"NetCDF", 1}, {"QDF Municipality", 3}, {"None", -1}};
  p.add_integer_parameter(m.source_type, "Rain data",
                          possible_values("Possible values for rain -- ", listed), std::nullopt,
                          std::nullopt,
                          choice_list({{"ZPH", 4}, {"TKV", 2}, {"NetCDF", 1}, {"QDF Municipality", 3},
                                       {"Gridded (Dist)", 6}, {"None", -1}}));
  p.add_integer_parameter(
      m.source_type, "Evap data", possible_values("Possible values for evap -- ", listed),
      std::nullopt, std::nullopt,
      choice_list({{"TKV", 2}, {"NetCDF", 1}, {"Gridded (Dist)", 6}, {"None", -1}}, true));

  for (DATE_TIME* date : {&m.start_date, &m.end_date}) {
    date->hour = 0;
    date->minute = 0;
    date->second = 0;
    date->day = 1;
    date->month = 1;
    date->year = date == &m.start_date ? 1971 : 2019;
    date->compute_seconds_of_date();
  }
  m.time_step = 3600.0 * 24.0;

  p.add_group("Temporal Parameters");
  p.add_parameter_to_group("19710101-000000", "Start date time", "Start date [YYYYMMDD-HHMMSS]");
  p.add_parameter_to_group("20190101-000000", "End date time", "End date [YYYYMMDD-HHMMSS]");
  p.add_double_parameter(m.time_step, "Time step", "Computation time step (double precision) [s]");

  p.add_group("Simulation intervals");
  p.add_integer_parameter(0, "Nb", "Number of simulation intervals to consider");
  p.add_parameter_to_group("19700101-000000", "Date begin $n(Nb,0,1000)$",
                           "date begin [YYYYMMDD-HHMMSS]");
  p.add_parameter_to_group("19710101-000000", "Date end $n(Nb,0,1000)$",
                           "date end [YYYYMMDD-HHMMSS]");

  p.add_group("Cropping Parameters");
  p.add_double_parameter(42000.0, "X minimum", "X coordinate - left [m]");
  p.add_double_parameter(25400.0 * 10.0 + 42000.0, "X maximum", "X coordinate - Right [m]");
  p.add_double_parameter(20000.0, "Y minimum", "Y coordinate - Down [m]");
  p.add_double_parameter(14800.0 * 10.0 + 20000.0, "Y maximum", "Y coordinate - Up [m]");

  p.add_group("Semi distributed model");
  p.add_integer_parameter(0, "How many?", "Number of interior points");
  p.add_integer_parameter(
      -1, "Compute all?",
      "Computation of all interior points (-1 == No, and take the outlet ; 0 == No ; 1 == Yes)");

  for (std::string_view n : {"1", "n"}) {
    const std::string point(n);
    p.add_group(n == "1" ? "Interior point 1"
                         : "Interior point $n(Semi distributed model,How many?,0,100)$");
    p.add_double_parameter(0.0, "X", "X Coordinate of the outlet " + point);
    p.add_double_parameter(0.0, "Y", "Y Coordinate of the outlet " + point);
    p.add_integer_parameter(0, "Which type", (n == "1" ? " outlet " : "outlet ") + point);
    p.add_integer_parameter(0, "Active",
                            "Computation of outlet " + point + " ? (0 == No ; 1 == Yes)");
  }

  const INSTALLATION_DIRECTORIES& installed = installation_directories();
  p.add_group("Measuring stations ZPH");
  p.add_parameter_to_group(installed.station_measurements, "Directory",
                           "Path to the measures (directory)");
  p.add_parameter_to_group("Stations_ZPH.txt", "Filename",
                           "File containing the characteristics of the stations (file)");
  p.add_integer_parameter(1, "To read", "Must we read the data from files? (0 == No ; 1 == Yes)",
                          std::nullopt, std::nullopt, choice_list({{"False", 0}, {"True", 1}}));

  p.add_group("Municipality QDF");
  p.add_parameter_to_group(installed.municipality_data, "Directory",
                           "Directory containing Municipality data (directory)");
  p.add_parameter_to_group("pluvio.ini", "Pluvio Filename", "Name of the \"Pluvio.ini\" file (file)");
  p.add_parameter_to_group("Match_num_zone_shapefile_INS_index.txt", "Matching Filename",
                           "Name of the matching file (INS->name) (file)");
  p.add_integer_parameter(25, "Return period", "Return period to compute (5,10,25,50,100)",
                          std::nullopt, std::nullopt,
                          choice_list({{"5 years", 5}, {"10 years", 10}, {"25 years", 25},
                                       {"50 years", 50}, {"100 years", 100}}));
  p.add_double_parameter(0.5, "Symmetry coefficient",
                         ".5 == symmetry, 1. --> assymmertry on the right");
  p.add_integer_parameter(1, "Value",
                          "Possible values (mean value = " + code_text(1) +
                              " ; confidence interval 95% up = " + code_text(3) +
                              " ; confidence interval 95% down = " + code_text(2),
                          std::nullopt, std::nullopt,
                          choice_list({{"Mean", 1}, {"95% up", 3}, {"95% down", 2}}));
  p.add_double_parameter(24.0 * 3600.0, "Max time", "Total time");
  p.add_double_parameter(1.0, "Relative position",
                         "Determine how to take the value (left, right or in between)");

  p.add_group("NetCDF");
  p.add_parameter_to_group("DirNetCDF", "Directory", "Directory (directory)");
  p.add_parameter_to_group("QAM2NOLT-QAMv3.9.0-", "Generic filename", "Local Generic NetCDF file");
  p.add_parameter_to_group("QAM2NOLT-QAMv3.9.0-1990.nc", "First filename",
                           "Local NetCDF file for the first year (file)");
  p.add_integer_parameter(0, "Lag", "Lag in time to apply to the input data in [sec]");
  p.add_double_parameter(0.0, "Relative position",
                         "Determine how to take the value (left, right or in between)");

  p.add_group("LandUse");
  p.add_parameter_to_group(installed.land_use_maps, "Directory",
                           "Directory of the LandUse map (vector or array format) (directory)");

  p.add_group("Topography");
  p.add_parameter_to_group(installed.dem, "Directory", "Directory of the MNT (directory)");
  p.add_parameter_to_group("mnt.flt", "Filename", "File name of the MNT file (file)");

  for (std::string_view group : {"Rain data", "Evap data"}) {
    p.add_group(group);
    p.add_integer_parameter(-1, "Custom inputs", "Give the type of custom rain used");
  }

  p.add_group("ZPH Rain");
  add_lag_and_position(p, "ZPH", 0, 1.0);
  p.add_group("TKV Rain");
  add_lag_and_position(p, "TKV", 0, 0.0);
  p.add_group("TKV Evap");
  add_lag_and_position(p, "TKV", 0, std::nullopt);
  p.add_integer_parameter(m.atmospheric_time_step, "Time step",
                          "Time step of the evap data that overwrites the timestep in the group "
                          "Atmospheric data, if present [sec]");
  p.add_integer_parameter(2, "Method",
                          "Method or algorithm chosen to evaluate the evapotranspiration",
                          std::nullopt, std::nullopt,
                          choice_list({{"External etp", 0}, {"Thornthwaite", 1}, {"Oudin2005", 2},
                                       {"Hargreaves", 3}}));
  p.add_double_parameter(0.0, "Relative position",
                         "Determine how to take the value (left, right or in between)");
  p.add_group("Dist Evap");
  add_lag_and_position(p, "TKV", 0, 0.0,
                       "Determine how to take the value (left, right or in between))");
  p.add_group("Dist Rain");
  add_lag_and_position(p, "TKV", 0, std::nullopt);

  p.add_group("Save additionnal information");
  p.add_integer_parameter(0, "Input matrices",
                          "Write input matrices at each time steps? (0 == No ; 1 == Yes)");
}

// A path text of the model: at most 255 bytes.
std::string path_text(std::string text) {
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::write_default_main_model_parameters() {
  space_step = 250.0;
  spatial_distribution = 1;
  hydrological_model_type = 1;
  hydraulic_model_type = 1;
  if (!default_parameters.groups.is_allocated()) default_parameters.init_parameter_groups();
  add_model_groups(*this, default_parameters);
  add_data_groups(*this, default_parameters);
  default_parameters.write_parameters_to_file(join_path(directory, "Main_model.param.default"));
  // The drainage basin's files lie in "Characteristic_maps", named "Drainage_basin".
  if (!drainage_basin) drainage_basin = std::make_unique<DRAINAGE_BASIN>();
  drainage_basin->directory = path_text(join_path(directory, "Characteristic_maps"));
  drainage_basin->simulation_path =
      path_text(join_path(directory, "Characteristic_maps/Drainage_basin"));
  std::string folder = join_path(directory, "Characteristic_maps");
  make_folder_tree(folder, true);
  drainage_basin->write_default_drainage_basin_parameters();
}

}  // namespace nolt
