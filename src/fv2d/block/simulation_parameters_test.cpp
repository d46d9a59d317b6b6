// The default parameter file of a 2D block, checked against the file its vocabulary gives.
#include <gtest/gtest.h>

#include <string>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

class ParameterBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// The default file after the defaults of a new block, written out from the vocabulary: group
// order, kinds and their suffixes, choice lists with their spacing, help texts.
const char* const default_file =
    " Time :\n"
    "Maximum iteration\t10\tNumber of iterations (integer)\n"
    "Maximum time\t1.0000000000000000E+01\tTime of simulation in seconds (double)\n"
    "Round Time\t0.0000000000000000E+00\tForced time interval (double)\n"
    "Local time_stepping\t0\tLocal time stepping - 0 = .false., 1 = .true. (integer)\n"
    "%json{\"Values\":{\"False\":0, \"True\": 1}}\n"
    "Start Time\t0.0000000000000000E+00\tStarting time (double)\n"
    "Variable time step\t1\t1 - Pas de temps variable ; 0 - Pas de temps fixe (integer) "
    "(integer)\n"
    "%json{\"Values\":{\"Variable\":1, \"Fixed\": 0}}\n"
    " Results :\n"
    "Write frequency\t1.0000000000000000E+00\tWriting interval (double)\n"
    "Write type\t1\tTesting type - iterations = 1, time = 2 (integer)\n"
    "%json{\"Values\":{\"Iterations\":1, \"Time\": 2}}\n"
    "Precision\t4\tNumerical precision in files results - single = 4, double = 8 (integer)\n"
    "%json{\"Values\":{\"Single\":4, \"Double\":8}}\n"
    " Spatial scheme :\n"
    "Reconstruction\t1\tReconstruction method - constant = 1, linear = 2 (integer1)\n"
    "%json{\"Values\":{\"Constant\":1, \"Linear\": 2}}\n"
    "Limiteur\t7\tType de limiteur en reconstruction lineaire (integer1)\n"
    "%json{\"Values\":{\"not limited\":0, \"barth_and_jespersen\": 1, "
    "\"barth_and_jespersen_modified\": 6, \"venkatakrishnan\": 7, \"superbee\": 2, \"vanleer\": "
    "3, \"vanalbada\": 5, \"monotorized_centered\": 4}}\n"
    "Reconstruction limiter tolerence\t0.0000000000000000E+00\tTolerence de limiteur en "
    "reconstruction lineaire (double)\n"
    " Temporal scheme :\n"
    "RK model\t2\tRunge-Kutta scheme - 1, 2 or 3 - (n-1) coefficients to provide (integer)\n"
    "%json{\"Values\":{\"Euler\":1, \"RK2x\": 2, \"RK3x\": 3}}\n"
    "RK Coeff (2)\t5.0000000000000000E-01\tSecond coefficient (double)\n"
    "RK Coeff (3)\t0.0000000000000000E+00\tThird coefficient (double)\n"
    "Courant Number\t2.5000000000000000E-01\tLimitation of the time step through the Courant "
    "number (double)\n"
    " Limitations :\n"
    "Maximum Froude\t2.0000000000000000E+01\tLimitation of the results through the Froude "
    "number (double)\n"
    " Source Terms :\n"
    "Friction Law\t3\tFriction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst = 4, "
    "Colebrook_White_explicit = 6 (integer1)\n"
    "%json{\"Values\":{\"Bazin\":1, \"Colebrook\": 2, \"Manning\": 3, \"Barr-Bathurst\": 4, "
    "\"Haaland\": 5, \"Colebrook_White_explicit\": 6}}\n"
    "Drag Law\t0\tAucune = 0, Schubert = 1, Ozgen = 2, Guinot = 3, Velickovic = 4 (integer1)\n"
    "%json{\"Values\":{\"None\":0, \"Schubert\": 1, \"Ozgen\": 2, \"Guinot\": 3, \"Velickovic\": "
    "4}}\n"
    " Mesh :\n"
    "Update_mesh\t0\tMise \xC3\xA0 jour du maillage - ON = 1, OFF = 0 (integer1)\n"
    "%json{\"Values\":{\"True\":1, \"False\": 0}}\n"
    "Update every\t0\tFrequence de mise a jour du maillage sur base du module de l iteration "
    "courante (integer)\n"
    " Verbosity :\n"
    "Code Verbosity\t0\tVerbosity of the computation - 1 = .true. , 0 = .false. (integer)\n"
    "%json{\"Values\":{\"True\":1, \"False\": 0}}\n"
    " Topographic Treatment :\n"
    "Method of Aggregation\t3\tAggregation des donnees topographiques si differente de la "
    "maille de calcul (integer)\n"
    "%json{\"Values\":{\"Ternau Veldrik\":1, \"Aggregation uniquement du lit mineur\": 2, "
    "\"Aggregation par moyennage partout\": 3, \"Aggregation sous un seuil\": 4, \"Aggregation "
    "au-dessus d'un seuil\": 5}}\n"
    "Aggregation 2 Threshold 1\t5.0000000000000000E-01\tBuilding level - Used if above/under "
    "threshold (double)\n"
    "Aggregation 2 Threshold 2\t5.0000000000000000E-01\tRiverbed - Used if on riverbed "
    "(double)\n"
    "Aggregation Filter\t0\t\n"
    "%json{\"Values\":{\"Maximum\":4, \"Minimum\": 3, \"Average\": 1, \"Average on X lowest\": "
    "6, \"Tabulate volume and height (node)\": 7, \"Tabulate section and Hmean (border)\": 8, "
    "\"Tabulate section and Pressure (border)\": 9}}\n"
    " Cutcell Method :\n"
    "Cutcell node\t0\tModel with Cutcell - 0 = false or  from cutcell.vec file = -1 from h init "
    "= 1 from zmax = 2 from z0 = 3 (integer)\n"
    "%json{\"Values\":{\"No Cutcell\":0, \"From cutcell.vec file\": -1, \"from h init\": 1, "
    "\"from zmax\": 2, \"from z0\": 3}}\n"
    "Cutcell border\t0\tModel with Cutcell - 0 = false or  from cutcell.vec file = -1 from mean "
    "local rows = 0 from min cells = 3 from min local rows = 1 from min semicells = 2 "
    "(integer)\n"
    "%json{\"Values\":{\"No Cutcell\":0, \"From cutcell.vec file\": -1, \"from mean local "
    "rows\": 0, \"from min cells\": 3, \"from min local rows\": 1, \"from min semicells\": 2}}\n"
    "Minimum porosity\t1.0000000000000001E-01\tMinimum porosity for cutcell computation "
    "(double)\n"
    "Merging cutcell\t0\t- 1 = true or 0 = false (integer)\n"
    "%json{\"Values\":{\"True\":1, \"False\": 0}}\n"
    "Minimum conveyance porosity\t0.0000000000000000E+00\tMinimum conveyance porosity for "
    "cutcell computation (double)\n"
    "Angle street flow\t0.0000000000000000E+00\tAngle between the streets and flow for drag "
    "based on Velickovic (double)\n"
    "Limitation conveyance porosity\t.false.\tRestriction de la porosite de bord selon Guinot "
    "(logical)\n"
    "Gestion de la pluie sur les toits\t0\t1 = true or 0 = false - use cutcell.vec file to "
    "define roofs footprint (integer)\n"
    "%json{\"Values\":{\"True\":1, \"False\": 0}}\n"
    " Numerical Sheme :\n"
    "Choice Method\t1\tChoix de la methode de decentrement - conflit en centr\xC3\xA9 : 1 ou "
    "Kurganov-Petrova : 4 (integer1)\n"
    "%json{\"Values\":{\"Centered\":1, \"Kurganov-Petrova\": 4}}\n"
    "Impervious treatment\t1.0000000000000000E+00\t0.d0 bords impermeables conformes \xC3\xA0 "
    "Valiani et 1.d0 bords impermeables conformes \xC3\xA0 Nolt (double)\n"
    "%json{\"Values\":{\"NOLT\":1, \"Valiani\": 0}}\n"
    " Turbulence Model :\n"
    "Turbulence model\t0\tMod\xC3\xA8le de turbulence 0 - pas de mod\xC3\xA8le, 4 - ke "
    "(integer1)\n"
    "%json{\"Values\":{\"No turbulence\":0, \"Turbulence ke NOLT\": 4, \"Turbulence deriv_q\": "
    "1, \"Turbulence deriv_u\": 2, \"Turbulence deriv_u2\": 3}}\n"
    "Turbulence index\t0\tIndex du modele de turbulence 0D employe (integer1)\n"
    "%json{\"Values\":{\"Smagorinski centered\":1, \"Smagorinski splitted\": 10}}\n"
    "Turbulence param\t0.0000000000000000E+00\tParametre du modele de turbulence 0D employe "
    "(double)\n"
    "Turbulence viscosity 2D max\t1.0000000000000000E+00\tValeur max de la viscosite 2D "
    "(double)\n"
    "Turbulence init ke\t.false.\tInitialisation des valeurs nodales k et e sur base de calculs "
    "et non des fihciers (logical)\n"
    " Water age distribution :\n"
    "Age computation during temporal loop\t.false.\tCalcul de l age moyen en cours de calcul "
    "(logical)\n"
    " Friction wall :\n"
    "To be computed\t.false.\tFaut-il tenir compte des surfaces verticales additionnelles ? "
    "(logical) (logical)\n"
    "External\t.false.\tBords externes (y compris CL interne de limite \xC3\xA9merg\xC3\xA9-"
    "immerg\xC3\xA9) (logical) (logical)\n"
    "Internal\t.false.\tBords internes (tout diff\xC3\xA9rentiel topo entre mailles humides) ? "
    "(logical) (logical)\n"
    " Shields :\n"
    "compute shields\t.false.\tCalcul du Shields ? (logical)\n";

TEST(BlockParameters, DefaultFileHoldsTheWholeVocabulary) {
  ParameterBlock b;
  b.set_simulation_paths(test::temp_dir().string(), "case");
  b.set_default_parameters();
  const auto path = test::temp_dir() / "case.param.default";
  EXPECT_EQ(test::read_file(path), default_file);
  // The fields hold the defaults, some of them other than the file shows.
  EXPECT_TRUE(b.verbose);
  EXPECT_TRUE(b.variable_time_step);
  EXPECT_TRUE(b.write_last_result);
  EXPECT_TRUE(b.use_time_counter);
  EXPECT_EQ(b.rk_stage_count, 2);
  EXPECT_EQ(b.rk_coefficients.size(), 3);
  EXPECT_EQ(b.rk_coefficients(1), 0.5);
  EXPECT_EQ(b.end_time, 10.0);

  // Twice: the same file and one entry per key.
  std::vector<int32_t> counts;
  for (int32_t g = 1; g <= b.default_parameter_set.count; ++g) {
    counts.push_back(b.default_parameter_set.groups(g).count);
  }
  b.set_default_parameters();
  EXPECT_EQ(test::read_file(path), default_file);
  ASSERT_EQ(b.default_parameter_set.count, 15);
  for (int32_t g = 1; g <= 15; ++g) {
    EXPECT_EQ(b.default_parameter_set.groups(g).count, counts[static_cast<size_t>(g - 1)]);
  }
}

TEST(BlockParameters, DeclarationWritesTheCurrentValuesAndItsConstants) {
  ParameterBlock b;
  b.set_simulation_paths(test::temp_dir().string(), "now");
  b.set_default_parameters();
  b.local_time_stepping = true;
  b.variable_time_step = false;
  b.verbose = false;
  b.end_time = 3600.0;
  b.rk_coefficients.allocate(2);  // two stage weights: no third coefficient declared
  b.rk_coefficients(2) = 0.25;
  DYNAMIC_LIST_OF_GROUP set;
  b.define_simulation_parameters_2d_fv(set);
  const std::string text = test::read_file(test::temp_dir() / "now.param.default");
  EXPECT_NE(text.find("Maximum time\t3.6000000000000000E+03\t"), std::string::npos);
  EXPECT_NE(text.find("Local time_stepping\t0\t"), std::string::npos);
  EXPECT_NE(text.find("Variable time step\t1\t"), std::string::npos);
  EXPECT_NE(text.find("Code Verbosity\t0\t"), std::string::npos);
  EXPECT_NE(text.find("RK Coeff (2)\t2.5000000000000000E-01\t"), std::string::npos);
  EXPECT_EQ(text.find("RK Coeff (3)"), std::string::npos);
}

}  // namespace
}  // namespace nolt
