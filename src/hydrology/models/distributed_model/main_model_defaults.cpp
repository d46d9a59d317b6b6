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
#include "core/variant/library_variant.hpp"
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

// The two other libraries write the same file with a few differences of their own: comments
// that name their key's kind, a few keys and groups more or less.
bool other_library() {
  const LibraryVariant v = library_variant();
  return v == LibraryVariant::nolt_dll || v == LibraryVariant::nolt_tools;
}
bool tools_library() { return library_variant() == LibraryVariant::nolt_tools; }

// A comment of the other libraries, which name the key's kind in their own text as well.
std::string kind_named(std::string comment, std::string_view kind) {
  if (other_library()) comment += " (" + std::string(kind) + ")";
  return comment;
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
  p.add_double_parameter(0.0, "X", kind_named("X coordinate of the outlet - Lambert72 [m]", "double"));
  p.add_double_parameter(0.0, "Y", kind_named("Y coordinate of the outlet - Lambert72 [m]", "double"));

  p.add_group("Topographical mesh");
  if (other_library()) {
    p.add_double_parameter(m.space_step, "Space step", "Spatial resolution [m] (integer)",
                           std::nullopt, std::nullopt,
                           choice_list({{"1 m", 1}, {"10 m", 10}, {"20 m", 20}, {"100 m", 100},
                                        {"250 m", 250}, {"500 m", 500}, {"5000 m", 5000}}));
  } else {
    p.add_double_parameter(m.space_step, "Space step", "Spatial resolution [m]");
  }

  p.add_group("Model Type");
  const CHOICES distributions{{"lumped", 1}, {"semi distributed", 2}, {"fully distributed", 3}};
  p.add_integer_parameter(m.spatial_distribution, "Spatial distribution",
                          possible_values("Possible values -- ", distributions) + "(integer)",
                          std::nullopt, std::nullopt, choice_list(distributions));
  // Nolt_tools offers the first eight types only.
  const CHOICES types(hydrological_types.begin(),
                      hydrological_types.begin() + (tools_library() ? 8 : 12));
  p.add_integer_parameter(m.hydrological_model_type, "Type of hydrological model",
                          possible_values("Possible values -- ", types) + "(integer)",
                          std::nullopt, std::nullopt, choice_list(types));
  // The other libraries put "(integer)" directly after the last code of these coded keys.
  const std::string code_kind = other_library() ? "(integer)" : "";
  const CHOICES hydraulic{{"temporal shift", 1}};
  p.add_integer_parameter(m.hydraulic_model_type, "Type of hydraulic model",
                          possible_values("Possible values -- ", hydraulic) + code_kind,
                          std::nullopt, std::nullopt, choice_list(hydraulic));

  if (!tools_library()) {
    p.add_group("Calculation method");
    // NoltDll names the first scheme as it always has.
    const CHOICES schemes{{other_library() ? "Eplicit scheme" : "Explicit scheme", 1},
                          {"Implicit scheme", 2},
                          {"Semi-implicit scheme", 3}};
    p.add_integer_parameter(1, "Temporal Scheme", possible_values("Possible values -- ", schemes),
                            std::nullopt, std::nullopt, choice_list(schemes));
    p.add_integer_parameter(
        0, "RK order",
        "Order of Runge-Kutta Scheme 1 or 2 or 3 or 4 where only (n-1) coefficients are to be "
        "provided");
    p.add_double_parameter(0.0, "RK Coeff ($n(RK order,1,4)$)", "Runge-Kutta order");
  }

  p.add_group("Runoff");
  const CHOICES speeds{{"ORVEN", 3}, {"Ven te Chow", 2}, {"Froude based", 1}};
  p.add_integer1_parameter(3, "How to compute local runoff speed?",
                           possible_values("Possible values -- ", speeds) + code_kind,
                           std::nullopt, std::nullopt, choice_list(speeds));
  p.add_integer_parameter(300, "Time step",
                          other_library() ? "Rounded time step (integer) [s] (double)"
                                          : "Rounded time step [s]");

  m.lumped_input = 1;
  m.delimiting_subbasin = 1;
  m.cropping_topo = 1;
  m.subbasin_preprocessing = 1;
  m.whole_basin_preprocessing = 1;
  if (!other_library()) m.quit_after_preprocessing = 0;
  m.atmospheric_time_step = 86400;
  m.source_type = 3;

  p.add_group("Preprocessing");
  p.add_integer_parameter(
      m.cropping_topo, "Cropping topo",
      kind_named("Generate the topographic data cropped from QV Lidar (0, 1 or 2)", "integer"),
      std::nullopt, std::nullopt,
      choice_list({{"All data", 0}, {"To crop", 1}, {"To read from existing file", 2}}));
  const std::string yes_no = choice_list({{"False", 0}, {"True", 1}});
  if (!other_library()) {
    p.add_integer_parameter(m.quit_after_preprocessing, "Quit immediatly after",
                            "Quit the program immediatly after the preprocessing (0, 1)",
                            std::nullopt, std::nullopt, yes_no);
  }
  p.add_integer_parameter(
      m.delimiting_subbasin, "Delimiting subbasin",
      kind_named("Delimiting the basin attached to the outlet (1 = yes; 0 = no)", "integer"),
      std::nullopt, std::nullopt, yes_no);
  p.add_integer_parameter(
      m.whole_basin_preprocessing, "Whole basin (atmospheric geometry & data)",
      kind_named("Execute preprocessing on the whole basin (1 = yes; 0 = no)", "integer"),
      std::nullopt, std::nullopt, yes_no);
  p.add_integer_parameter(m.subbasin_preprocessing, "Subbasin (atmospheric geometry & data)",
                          kind_named("Execute preprocessing on each subbasin (1 = yes; 0 = no) -- "
                                     "Whole basin prepro necessary",
                                     "integer"),
                          std::nullopt, std::nullopt, yes_no);
  p.add_integer_parameter(
      m.lumped_input, "Lumped input",
      kind_named("Compute lumped data (rain and evapotranspiration) (1 = yes; 0 = no)", "integer"),
      std::nullopt, std::nullopt, yes_no);

  p.add_group("Atmospheric data");
  // Nolt_tools offers no "Custom" source.
  CHOICES sources{{"ZPH", 4}, {"TKV", 2}, {"NetCDF", 1}, {"QDF Municipality", 3}, {"Custom", 0}};
  if (tools_library()) sources.pop_back();
  p.add_integer_parameter(m.source_type, "Type of source",
                          possible_values("Possible values -- ", sources) + code_kind,
                          std::nullopt, std::nullopt, choice_list(sources));
  p.add_integer_parameter(m.atmospheric_time_step, "Time step",
                          other_library() ? "Time Step (integer) [s] (double)"
                                          : "Time Step (integer) [s]");
}

// The integer and double keys of the data groups, whose comments the other libraries end with
// the key's kind.
struct DATA_KEYS {
  DYNAMIC_LIST_OF_GROUP& p;
  void integer(int32_t value, std::string_view key, std::string_view comment,
               OptionalText choices = std::nullopt) const {
    p.add_integer_parameter(value, key, kind_named(std::string(comment), "integer"), std::nullopt,
                            std::nullopt, choices);
  }
  void real(double value, std::string_view key, std::string_view comment) const {
    p.add_double_parameter(value, key, kind_named(std::string(comment), "double"));
  }
  void text(std::string_view value, std::string_view key, std::string_view comment) const {
    p.add_parameter_to_group(value, key, comment);
  }
  // "Relative position", which Nolt_tools leaves out of its data-source groups.
  void position(double value, std::string_view comment =
                                  "Determine how to take the value (left, right or in between)") const {
    if (!tools_library()) real(value, "Relative position", comment);
  }
  void directory(std::string_view data_kind) const {
    text(".", "Directory", "Directory of the " + std::string(data_kind) + " data (directory)");
  }
  void lag(int32_t value) const {
    integer(value, "Lag", "Lag in time to apply to the input data in [sec]");
  }
};

// The custom inputs, time, interior-point and data-source groups.
void add_data_groups(DISTRIBUTED_HYDRO_MODEL& m, DYNAMIC_LIST_OF_GROUP& p) {
  const DATA_KEYS k{p};
  const bool other = other_library();
  const bool tools = tools_library();
  if (!tools) {
    p.add_group("Custom inputs");
    const CHOICES listed{
        {"ZPH", 4}, {"TKV", 2}, {"NetCDF", 1}, {"QDF Municipality", 3}, {"None", -1}};
    k.integer(m.source_type, "Rain data", possible_values("Possible values for rain -- ", listed),
              choice_list({{"ZPH", 4}, {"TKV", 2}, {"NetCDF", 1}, {"QDF Municipality", 3},
                           {"Gridded (Dist)", 6}, {"None", -1}}));
    k.integer(m.source_type, "Evap data", possible_values("Possible values for evap -- ", listed),
              choice_list({{"TKV", 2}, {"NetCDF", 1}, {"Gridded (Dist)", 6}, {"None", -1}}, true));
  }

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
  k.text("19710101-000000", "Start date time", "Start date [YYYYMMDD-HHMMSS]");
  k.text("20190101-000000", "End date time", "End date [YYYYMMDD-HHMMSS]");
  k.real(m.time_step, "Time step", "Computation time step (double precision) [s]");

  p.add_group("Simulation intervals");
  k.integer(0, "Nb", "Number of simulation intervals to consider");
  k.text("19700101-000000", "Date begin $n(Nb,0,1000)$", "date begin [YYYYMMDD-HHMMSS]");
  k.text("19710101-000000", "Date end $n(Nb,0,1000)$", "date end [YYYYMMDD-HHMMSS]");

  p.add_group("Cropping Parameters");
  k.real(42000.0, "X minimum", "X coordinate - left [m]");
  k.real(25400.0 * 10.0 + 42000.0, "X maximum", "X coordinate - Right [m]");
  k.real(20000.0, "Y minimum", "Y coordinate - Down [m]");
  k.real(14800.0 * 10.0 + 20000.0, "Y maximum", "Y coordinate - Up [m]");

  p.add_group("Semi distributed model");
  k.integer(0, "How many?", "Number of interior points");
  k.integer(-1, "Compute all?",
            "Computation of all interior points (-1 == No, and take the outlet ; 0 == No ; 1 == "
            "Yes)");

  for (std::string_view n : {"1", "n"}) {
    const std::string point(n);
    p.add_group(n == "1" ? "Interior point 1"
                         : "Interior point $n(Semi distributed model,How many?,0,100)$");
    k.real(0.0, "X", "X Coordinate of the outlet " + point);
    k.real(0.0, "Y", "Y Coordinate of the outlet " + point);
    k.integer(0, "Which type", (n == "1" ? " outlet " : "outlet ") + point);
    k.integer(0, "Active", "Computation of outlet " + point + " ? (0 == No ; 1 == Yes)");
  }

  const INSTALLATION_DIRECTORIES& installed = installation_directories();
  p.add_group("Measuring stations ZPH");
  k.text(installed.station_measurements, "Directory", "Path to the measures (directory)");
  k.text(other ? "Stations_RT.txt" : "Stations_ZPH.txt", "Filename",
         "File containing the characteristics of the stations (file)");
  k.integer(1, "To read", "Must we read the data from files? (0 == No ; 1 == Yes)",
            choice_list({{"False", 0}, {"True", 1}}));

  p.add_group("Municipality QDF");
  k.text(installed.municipality_data, "Directory",
         "Directory containing Municipality data (directory)");
  k.text("pluvio.ini", "Pluvio Filename", "Name of the \"Pluvio.ini\" file (file)");
  k.text("Match_num_zone_shapefile_INS_index.txt", "Matching Filename",
         "Name of the matching file (INS->name) (file)");
  k.integer(25, "Return period", "Return period to compute (5,10,25,50,100)",
            choice_list({{"5 years", 5}, {"10 years", 10}, {"25 years", 25}, {"50 years", 50},
                         {"100 years", 100}}));
  k.real(0.5, "Symmetry coefficient", ".5 == symmetry, 1. --> assymmertry on the right");
  // The other libraries put "(integer)" directly after the last code of "Value".
  p.add_integer_parameter(1, "Value",
                          "Possible values (mean value = " + code_text(1) +
                              " ; confidence interval 95% up = " + code_text(3) +
                              " ; confidence interval 95% down = " + code_text(2) +
                              (other ? "(integer)" : ""),
                          std::nullopt, std::nullopt,
                          choice_list({{"Mean", 1}, {"95% up", 3}, {"95% down", 2}}));
  k.real(24.0 * 3600.0, "Max time", "Total time");
  k.position(1.0);

  p.add_group("NetCDF");
  k.text("DirNetCDF", "Directory", "Directory (directory)");
  k.text("QAM2NOLT-QAMv3.9.0-", "Generic filename", "Local Generic NetCDF file");
  k.text("QAM2NOLT-QAMv3.9.0-1990.nc", "First filename",
         "Local NetCDF file for the first year (file)");
  k.lag(0);
  k.position(0.0);

  p.add_group("LandUse");
  k.text(installed.land_use_maps, "Directory",
         "Directory of the LandUse map (vector or array format) (directory)");

  p.add_group("Topography");
  k.text(installed.dem, "Directory", "Directory of the MNT (directory)");
  k.text("mnt.flt", "Filename", "File name of the MNT file (file)");

  if (!tools) {
    for (std::string_view group : {"Rain data", "Evap data"}) {
      p.add_group(group);
      k.integer(-1, "Custom inputs", "Give the type of custom rain used");
    }
  }

  p.add_group("ZPH Rain");
  k.directory("ZPH");
  // NoltDll reads its ZPH rain from a balance file, an hour late by default.
  const bool dll = other && !tools;
  if (dll) k.text("Bilan_Phor.txt", "Filename", "Directory of the ZPH data (file)");
  k.lag(dll ? 3600 : 0);
  k.position(1.0);
  p.add_group("TKV Rain");
  k.directory("TKV");
  k.lag(0);
  k.position(0.0);
  if (!tools) {
    p.add_group("TKV Evap");
    k.directory("TKV");
    k.lag(0);
    k.integer(m.atmospheric_time_step, "Time step",
              "Time step of the evap data that overwrites the timestep in the group Atmospheric "
              "data, if present [sec]");
    k.integer(2, "Method", "Method or algorithm chosen to evaluate the evapotranspiration",
              choice_list({{"External etp", 0}, {"Thornthwaite", 1}, {"Oudin2005", 2},
                           {"Hargreaves", 3}}));
    k.position(0.0);
    p.add_group("Dist Evap");
    if (dll) {
      k.text(".", "Directory", "Directory of the dist evap data (directory)");
      k.text("-1", "Method",
             " 0-Etp is directly given, 1-Thornthwaite, 2-oudin2005, 3-Hargreaves (directory)");
    } else {
      k.directory("TKV");
    }
    k.lag(0);
    k.position(0.0, "Determine how to take the value (left, right or in between))");
    p.add_group("Dist Rain");
    k.directory("TKV");
    k.lag(0);
    if (dll) k.position(0.0);
  }

  if (other) {
    p.add_group("Forced Exchanges");
    k.text(m.directory, "Directory", "Directory of the forced Exchanges (directory)");
    k.text("N-O", "Filename", "File of the forced Exchanges (file)");
    k.integer(0, "Manual properties definition",
              "Do you want to define manually the type of forced exchanges ? 1 = Yes , 0 = No "
              "(reservoir forced exchange by default");
  }

  if (!tools) {
    p.add_group("Save additionnal information");
    k.integer(0, "Input matrices",
              "Write input matrices at each time steps? (0 == No ; 1 == Yes)");
  }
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
  // The drainage basin's files lie in "Characteristic_maps", named "Drainage_basin". Both
  // paths stay whole, as the model's directory does: cut to 255 characters, a deep model
  // folder had its basin's default file written under a name cut short, or nowhere.
  if (!drainage_basin) drainage_basin = std::make_unique<DRAINAGE_BASIN>();
  drainage_basin->directory = join_path(directory, "Characteristic_maps");
  drainage_basin->simulation_path = join_path(directory, "Characteristic_maps/Drainage_basin");
  std::string folder = join_path(directory, "Characteristic_maps");
  make_folder_tree(folder, true);
  drainage_basin->write_default_drainage_basin_parameters();
}

}  // namespace nolt
