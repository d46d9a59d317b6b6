// The vocabulary of a 2D block's parameter file: the defaults of every parameter field and the
// declaration of the 15 groups and their keys, with help texts and choice lists, that the
// default file ".param.default" holds.
#include <string>
#include <utility>
#include <vector>

#include "core/text/text.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"

namespace nolt {

namespace {

// {"Values":{"a":1, "b": 2, ...}}: no blank after the first pair's colon, one after the others'
// (the second pair of "Precision" has none either).
std::string choice_list(const std::vector<std::pair<std::string_view, int32_t>>& pairs,
                        bool second_without_blank = false) {
  std::string s = "{\"Values\":{";
  for (size_t k = 0; k < pairs.size(); ++k) {
    if (k > 0) s += ", ";
    s += '"';
    s += pairs[k].first;
    s += "\":";
    if (k > 0 && !(k == 1 && second_without_blank)) s += ' ';
    s += integer_to_text(pairs[k].second);
  }
  s += "}}";
  return s;
}

const std::string true_false = "{\"Values\":{\"True\":1, \"False\": 0}}";

}  // namespace

void MESH_2D_FV::set_default_parameters() {
  thread_key.reset();
  rk_coefficients.allocate(3);
  max_iteration = 10;
  end_time = 10.0;
  round_time = 0.0;
  local_time_stepping = false;
  current_time = 0.0;
  variable_time_step = true;
  write_frequency = 1.0;
  write_type = 1;
  reconstruction = 1;
  limiter = 7;
  limiter_tolerance = 0.0;
  rk_stage_count = 2;
  courant_number = 0.25;
  max_froude = 20.0;
  friction_law = 3;
  drag_law = 0;
  verbose = true;
  aggregation_method = 3;
  aggregation_threshold_1 = 0.5;
  aggregation_threshold_2 = 0.5;
  aggregation_filter = 0;
  cutcell_node_mode = 0;
  cutcell_border_mode = 0;
  minimum_porosity = 0.1;
  cutcell_merging = 0;
  minimum_conveyance_porosity = 0.0;
  street_flow_angle = 0.0;
  limit_conveyance_porosity = false;
  roof_rain = 0;
  choice_method = 1;
  impervious_treatment = 1.0;
  turbulence_model = 0;
  turbulence_index = 0;
  turbulence_parameter = 0.0;
  turbulence_viscosity_max = 1.0;
  turbulence_init_ke = false;
  age_computation = false;
  friction_wall = false;
  friction_wall_external = false;
  friction_wall_internal = false;
  compute_shields = false;
  write_last_result = true;
  use_time_counter = true;
  cutcell_mode = false;
  compute_maxima = 0;
  first_step_implicit_matrix = true;
  rk_coefficients(1) = 0.5;
  rk_coefficients(3) = 0.0;
  rk_coefficients(2) = 1.0 - rk_coefficients(1);
  define_simulation_parameters_2d_fv(default_parameter_set);
}

void MESH_2D_FV::define_simulation_parameters_2d_fv(DYNAMIC_LIST_OF_GROUP& set) {
  auto group = [&set](std::string_view name) -> DYNAMIC_LIST_OF_PARAM& {
    return set.groups(set.add_group(name));
  };
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Time");
    g.add_integer_to_parameter_list(max_iteration, "Maximum iteration", "Number of iterations");
    g.add_double_to_parameter_list(end_time, "Maximum time", "Time of simulation in seconds");
    g.add_double_to_parameter_list(round_time, "Round Time", "Forced time interval");
    g.add_integer_to_parameter_list(
        0, "Local time_stepping", "Local time stepping - 0 = .false., 1 = .true.", false,
        std::nullopt, std::nullopt, choice_list({{"False", 0}, {"True", 1}}));
    g.add_double_to_parameter_list(current_time, "Start Time", "Starting time");
    g.add_integer_to_parameter_list(
        1, "Variable time step", "1 - Pas de temps variable ; 0 - Pas de temps fixe (integer)",
        false, std::nullopt, std::nullopt, "{\"Values\":{\"Variable\":1, \"Fixed\": 0}}");
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Results");
    g.add_double_to_parameter_list(write_frequency, "Write frequency", "Writing interval");
    g.add_integer_to_parameter_list(write_type, "Write type",
                                    "Testing type - iterations = 1, time = 2", false, std::nullopt,
                                    std::nullopt, choice_list({{"Iterations", 1}, {"Time", 2}}));
    g.add_integer_to_parameter_list(
        precision, "Precision", "Numerical precision in files results - single = 4, double = 8",
        false, std::nullopt, std::nullopt, choice_list({{"Single", 4}, {"Double", 8}}, true));
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Spatial scheme");
    g.add_integer1_to_parameter_list(
        reconstruction, "Reconstruction", "Reconstruction method - constant = 1, linear = 2", false,
        std::nullopt, std::nullopt, choice_list({{"Constant", 1}, {"Linear", 2}}));
    g.add_integer1_to_parameter_list(limiter, "Limiteur",
                                     "Type de limiteur en reconstruction lineaire", false,
                                     std::nullopt, std::nullopt,
                                     choice_list({{"not limited", 0},
                                                  {"barth_and_jespersen", 1},
                                                  {"barth_and_jespersen_modified", 6},
                                                  {"venkatakrishnan", 7},
                                                  {"superbee", 2},
                                                  {"vanleer", 3},
                                                  {"vanalbada", 5},
                                                  {"monotorized_centered", 4}}));
    g.add_double_to_parameter_list(limiter_tolerance, "Reconstruction limiter tolerence",
                                   "Tolerence de limiteur en reconstruction lineaire");
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Temporal scheme");
    g.add_integer_to_parameter_list(
        rk_stage_count, "RK model",
        "Runge-Kutta scheme - 1, 2 or 3 - (n-1) coefficients to provide", false, std::nullopt,
        std::nullopt, choice_list({{"Euler", 1}, {"RK2x", 2}, {"RK3x", 3}}));
    g.add_double_to_parameter_list(rk_coefficients.size() >= 2 ? rk_coefficients(2) : 0.0,
                                   "RK Coeff (2)", "Second coefficient");
    if (rk_coefficients.size() == 3) {
      g.add_double_to_parameter_list(rk_coefficients(3), "RK Coeff (3)", "Third coefficient");
    }
    g.add_double_to_parameter_list(courant_number, "Courant Number",
                                   "Limitation of the time step through the Courant number");
  }
  group("Limitations")
      .add_double_to_parameter_list(max_froude, "Maximum Froude",
                                    "Limitation of the results through the Froude number");
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Source Terms");
    g.add_integer1_to_parameter_list(
        friction_law, "Friction Law",
        "Friction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst = 4, "
        "Colebrook_White_explicit = 6",
        false, std::nullopt, std::nullopt,
        choice_list({{"Bazin", 1},
                     {"Colebrook", 2},
                     {"Manning", 3},
                     {"Barr-Bathurst", 4},
                     {"Haaland", 5},
                     {"Colebrook_White_explicit", 6}}));
    g.add_integer1_to_parameter_list(
        drag_law, "Drag Law", "Aucune = 0, Schubert = 1, Ozgen = 2, Guinot = 3, Velickovic = 4",
        false, std::nullopt, std::nullopt,
        choice_list(
            {{"None", 0}, {"Schubert", 1}, {"Ozgen", 2}, {"Guinot", 3}, {"Velickovic", 4}}));
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Mesh");
    g.add_integer1_to_parameter_list(update_mesh, "Update_mesh",
                                     "Mise à jour du maillage - ON = 1, OFF = 0", false,
                                     std::nullopt, std::nullopt, true_false);
    g.add_integer_to_parameter_list(
        update_every, "Update every",
        "Frequence de mise a jour du maillage sur base du module de l iteration courante");
  }
  group("Verbosity")
      .add_integer_to_parameter_list(0, "Code Verbosity",
                                     "Verbosity of the computation - 1 = .true. , 0 = .false.",
                                     false, std::nullopt, std::nullopt, true_false);
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Topographic Treatment");
    g.add_integer_to_parameter_list(
        aggregation_method, "Method of Aggregation",
        "Aggregation des donnees topographiques si differente de la maille de calcul", false,
        std::nullopt, std::nullopt,
        choice_list({{"Ternau Veldrik", 1},
                     {"Aggregation uniquement du lit mineur", 2},
                     {"Aggregation par moyennage partout", 3},
                     {"Aggregation sous un seuil", 4},
                     {"Aggregation au-dessus d'un seuil", 5}}));
    g.add_double_to_parameter_list(aggregation_threshold_1, "Aggregation 2 Threshold 1",
                                   "Building level - Used if above/under threshold");
    g.add_double_to_parameter_list(aggregation_threshold_2, "Aggregation 2 Threshold 2",
                                   "Riverbed - Used if on riverbed");
    g.add_integer_to_parameter_list(aggregation_filter, "Aggregation Filter", std::nullopt, false,
                                    std::nullopt, std::nullopt,
                                    choice_list({{"Maximum", 4},
                                                 {"Minimum", 3},
                                                 {"Average", 1},
                                                 {"Average on X lowest", 6},
                                                 {"Tabulate volume and height (node)", 7},
                                                 {"Tabulate section and Hmean (border)", 8},
                                                 {"Tabulate section and Pressure (border)", 9}}));
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Cutcell Method");
    const std::string cutcell = "Model with Cutcell - 0 = false or  from cutcell.vec file = ";
    g.add_integer_to_parameter_list(cutcell_node_mode, "Cutcell node",
                                    cutcell + "-1 from h init = 1 from zmax = 2 from z0 = 3", false,
                                    std::nullopt, std::nullopt,
                                    choice_list({{"No Cutcell", 0},
                                                 {"From cutcell.vec file", -1},
                                                 {"from h init", 1},
                                                 {"from zmax", 2},
                                                 {"from z0", 3}}));
    g.add_integer_to_parameter_list(
        cutcell_border_mode, "Cutcell border",
        cutcell +
            "-1 from mean local rows = 0 from min cells = 3 from min local rows = 1 from min "
            "semicells = 2",
        false, std::nullopt, std::nullopt,
        choice_list({{"No Cutcell", 0},
                     {"From cutcell.vec file", -1},
                     {"from mean local rows", 0},
                     {"from min cells", 3},
                     {"from min local rows", 1},
                     {"from min semicells", 2}}));
    g.add_double_to_parameter_list(minimum_porosity, "Minimum porosity",
                                   "Minimum porosity for cutcell computation");
    g.add_integer_to_parameter_list(cutcell_merging, "Merging cutcell", "- 1 = true or 0 = false",
                                    false, std::nullopt, std::nullopt, true_false);
    g.add_double_to_parameter_list(minimum_conveyance_porosity, "Minimum conveyance porosity",
                                   "Minimum conveyance porosity for cutcell computation");
    g.add_double_to_parameter_list(
        street_flow_angle, "Angle street flow",
        "Angle between the streets and flow for drag based on Velickovic");
    g.add_logical_to_parameter_list(limit_conveyance_porosity, "Limitation conveyance porosity",
                                    "Restriction de la porosite de bord selon Guinot");
    g.add_integer_to_parameter_list(
        roof_rain, "Gestion de la pluie sur les toits",
        "1 = true or 0 = false - use cutcell.vec file to define roofs footprint", false,
        std::nullopt, std::nullopt, true_false);
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Numerical Sheme");
    g.add_integer1_to_parameter_list(
        choice_method, "Choice Method",
        "Choix de la methode de decentrement - conflit en centré : 1 ou Kurganov-Petrova : 4",
        false, std::nullopt, std::nullopt, choice_list({{"Centered", 1}, {"Kurganov-Petrova", 4}}));
    g.add_double_to_parameter_list(
        impervious_treatment, "Impervious treatment",
        "0.d0 bords impermeables conformes à Valiani et 1.d0 bords impermeables conformes à Nolt",
        false, std::nullopt, std::nullopt, "{\"Values\":{\"NOLT\":1, \"Valiani\": 0}}");
  }
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Turbulence Model");
    g.add_integer1_to_parameter_list(turbulence_model, "Turbulence model",
                                     "Modèle de turbulence 0 - pas de modèle, 4 - ke", false,
                                     std::nullopt, std::nullopt,
                                     choice_list({{"No turbulence", 0},
                                                  {"Turbulence ke NOLT", 4},
                                                  {"Turbulence deriv_q", 1},
                                                  {"Turbulence deriv_u", 2},
                                                  {"Turbulence deriv_u2", 3}}));
    g.add_integer1_to_parameter_list(
        turbulence_index, "Turbulence index", "Index du modele de turbulence 0D employe", false,
        std::nullopt, std::nullopt,
        choice_list({{"Smagorinski centered", 1}, {"Smagorinski splitted", 10}}));
    g.add_double_to_parameter_list(turbulence_parameter, "Turbulence param",
                                   "Parametre du modele de turbulence 0D employe");
    g.add_double_to_parameter_list(turbulence_viscosity_max, "Turbulence viscosity 2D max",
                                   "Valeur max de la viscosite 2D");
    g.add_logical_to_parameter_list(
        turbulence_init_ke, "Turbulence init ke",
        "Initialisation des valeurs nodales k et e sur base de calculs et non des fihciers");
  }
  group("Water age distribution")
      .add_logical_to_parameter_list(age_computation, "Age computation during temporal loop",
                                     "Calcul de l age moyen en cours de calcul");
  {
    DYNAMIC_LIST_OF_PARAM& g = group("Friction wall");
    g.add_logical_to_parameter_list(
        friction_wall, "To be computed",
        "Faut-il tenir compte des surfaces verticales additionnelles ? (logical)");
    g.add_logical_to_parameter_list(
        friction_wall_external, "External",
        "Bords externes (y compris CL interne de limite émergé-immergé) (logical)");
    g.add_logical_to_parameter_list(
        friction_wall_internal, "Internal",
        "Bords internes (tout différentiel topo entre mailles humides) ? (logical)");
  }
  group("Shields").add_logical_to_parameter_list(compute_shields, "compute shields",
                                                 "Calcul du Shields ?");
  set.write_parameters_to_file(std::string(trim_trailing_blanks(simulation_path)) +
                               ".param.default");
}

}  // namespace nolt
