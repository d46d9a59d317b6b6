#include <cmath>
#include <limits>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "numerics/plotting/gnuplot.hpp"
#include "numerics/plotting/gnuplot_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::values;

const std::string& preset = test::window_preset;

GPF_VECTOR series(std::initializer_list<double> x, std::initializer_list<double> y,
                  std::string style = "") {
  GPF_VECTOR v;
  v.x_values = values(x);
  v.y_values = values(y);
  v.style = std::move(style);
  return v;
}

// An object whose next plot only writes "<name>.plt".
GPF write_only(const char* name) {
  GPF g;
  g.set_script_file_name(name);
  return g;
}

// Writes the script of a plot for the png terminal and runs the real gnuplot on it.
template <class Plot>
void expect_real_png(const char* name, Plot plot) {
  ASSERT_TRUE(program_available("gnuplot"));
  GPF g;
  g.set_script_file_name(name);
  g.set_output_extension(".png");
  plot(g);
  EXPECT_EQ(run_command("gnuplot", {std::string(name) + ".plt"}), 0) << name;
  EXPECT_TRUE(test::is_png(std::string(name) + ".png")) << name;
}

TEST(SeriesClause, Forms) {
  struct Case {
    int32_t order;
    std::optional<std::string_view> style;
    const char* clause;
  };
  const std::string long_style =
      "with lines lw 2 lc rgb \"#ff0000\" dashtype 2 axes x1y2 smooth csplines";
  const Case cases[] = {
      {1, std::nullopt, "plot \"-\" notitle"},
      {1, "title \"fit\" with lines", "plot \"-\" title \"fit\" with lines"},
      {1, "with lines", "plot \"-\" with lines notitle"},
      {1, "t 'q' with lines", "plot \"-\" t 'q' with lines"},
      {1, "", "plot \"-\"  notitle"},
      {1, "   ", "plot \"-\"  notitle"},
      {2, std::nullopt, ", \"-\" notitle"},
      {3, "title \"b\" with points", ", \"-\" title \"b\" with points"},
      {2, "with points pt 7", ", \"-\" notitle with points pt 7"},
      {2, long_style,
       ", \"-\" notitle with lines lw 2 lc rgb \"#ff0000\" dashtype 2 axes x1y2 smooth cspli"},
  };
  for (const auto& c : cases) {
    const std::string clause = build_series_plot_clause(c.order, c.style);
    EXPECT_EQ(clause, c.clause) << c.order << " " << c.style.value_or("<absent>");
    EXPECT_LE(clause.size(), 80u);
  }
}

TEST(PlotVectors, OneSeriesWithoutStyle) {
  GPF g = write_only("one");
  g.plot_vectors(values({1.0, 2.0}));
  // x alone names one block, which stays empty.
  EXPECT_EQ(test::read_file("one.plt"), preset + "plot \"-\" notitle\ne\nq\n");

  GPF h = write_only("one_y");
  const Array1<double> x = values({1.0, 2.0, 3.0});
  const Array1<double> y = values({0.5, -99999.0, std::numeric_limits<double>::quiet_NaN()});
  h.plot_vectors(x, &y);
  EXPECT_EQ(test::read_file("one_y.plt"), preset +
                                              "plot \"-\" notitle\n"
                                              "1.0000000000000000E+00 5.0000000000000000E-01\n"
                                              "3.0000000000000000E+00 NaN\n"
                                              "e\n"
                                              "q\n");
}

TEST(PlotVectors, SeveralSeriesContinueTheCommand) {
  GPF g = write_only("three");
  const Array1<double> x1 = values({0.0}), y1 = values({1.0});
  const Array1<double> x2 = values({2.0, 3.0}), y2 = values({4.0, 5.0});
  const Array1<double> x3 = values({6.0}), y3 = values({7.0});
  g.plot_vectors(x1, &y1, "with lines", &x2, &y2, "title \"b\"", &x3, &y3);
  EXPECT_EQ(test::read_file("three.plt"), preset +
                                              "plot \"-\" with lines notitle \\\n"
                                              ", \"-\" title \"b\" \\\n"
                                              ", \"-\" notitle\n"
                                              "0.0000000000000000E+00 1.0000000000000000E+00\n"
                                              "e\n"
                                              "2.0000000000000000E+00 4.0000000000000000E+00\n"
                                              "3.0000000000000000E+00 5.0000000000000000E+00\n"
                                              "e\n"
                                              "6.0000000000000000E+00 7.0000000000000000E+00\n"
                                              "e\n"
                                              "q\n");
}

TEST(PlotVectors, LengthMismatchWritesNothing) {
  const Array1<double> x = values({1.0, 2.0}), y = values({1.0, 2.0, 3.0});
  {
    GPF g = write_only("mismatch");
    ConsoleCapture cap;
    g.plot_vectors(x, &y);
    EXPECT_EQ(cap.text(),
              " gpf - Fatal error!\r The length of x, and y vectors must be equal.\n"
              " gpf error: length of x1 and y1 doesnot match\n");
  }
  {
    GPF g = write_only("mismatch");
    ConsoleCapture cap;
    g.plot_semilogy(x, &x, std::nullopt, &x, &y);
    EXPECT_EQ(cap.text(), " gpf - Fatal error!\r The length of x, and y vectors must be equal.\n");
    EXPECT_EQ(g.plot_scale, "normal");
    EXPECT_FALSE(g.run_gnuplot);  // still pending: nothing was written
  }
  EXPECT_FALSE(std::filesystem::exists("mismatch.plt"));
}

TEST(PlotVectors, LogarithmicVariants) {
  struct Case {
    void (GPF::*plot)(const Array1<double>&, const Array1<double>*, std::optional<std::string_view>,
                      const Array1<double>*, const Array1<double>*, std::optional<std::string_view>,
                      const Array1<double>*, const Array1<double>*, std::optional<std::string_view>,
                      const Array1<double>*, const Array1<double>*,
                      std::optional<std::string_view>);
    const char* line;
  };
  const Case cases[] = {{&GPF::plot_semilogx, "set logscale  x\n"},
                        {&GPF::plot_semilogy, "set logscale  y\n"},
                        {&GPF::plot_loglog, "set logscale  xy\n"}};
  const Array1<double> x = values({10.0}), y = values({100.0});
  for (const auto& c : cases) {
    GPF g = write_only("log");
    (g.*c.plot)(x, &y, std::nullopt, nullptr, nullptr, std::nullopt, nullptr, nullptr, std::nullopt,
                nullptr, nullptr, std::nullopt);
    EXPECT_EQ(test::read_file("log.plt"), preset + c.line +
                                              "plot \"-\" notitle\n"
                                              "1.0000000000000000E+01 1.0000000000000000E+02\n"
                                              "e\nq\n");
    EXPECT_EQ(g.plot_scale, "normal");
  }
}

TEST(PlotGpfVectors, SeriesInOrderWithTheirOwnMarkers) {
  Array1<GPF_VECTOR> v(2);
  v(1) = series({1.0, 2.0}, {99999.0, 3.0}, "title \"rain\" with boxes");
  v(2) = series({4.0}, {-99999.0}, "with lines t");
  GPF g = write_only("vectors");
  g.plot_gpf_vectors(v);
  // The style of a vector is a padded text: "t" at its end stands between blanks.
  EXPECT_EQ(test::read_file("vectors.plt"), preset +
                                                "plot \"-\" title \"rain\" with boxes \\\n"
                                                ", \"-\" with lines t\n"
                                                "2.0000000000000000E+00 3.0000000000000000E+00\n"
                                                "e\n"
                                                "4.0000000000000000E+00 -9.9999000000000000E+04\n"
                                                "e\n"
                                                "q\n");
}

TEST(PlotGpfVectors, SetsAreNumberedAcrossArrays) {
  Array1<GPF_VECTOR> a(1), b(2), c(1);
  a(1) = series({1.0}, {1.0});
  b(1) = series({2.0}, {2.0}, "with points");
  b(2) = series({3.0}, {3.0});
  c(1) = series({4.0}, {4.0});
  GPF g = write_only("sets");
  g.plot_gpf_vector_sets(a, b, &c);
  EXPECT_EQ(test::read_file("sets.plt"), preset +
                                             "plot \"-\"  notitle \\\n"
                                             ", \"-\" notitle with points \\\n"
                                             ", \"-\" notitle \\\n"
                                             ", \"-\" notitle\n"
                                             "1.0000000000000000E+00 1.0000000000000000E+00\ne\n"
                                             "2.0000000000000000E+00 2.0000000000000000E+00\ne\n"
                                             "3.0000000000000000E+00 3.0000000000000000E+00\ne\n"
                                             "4.0000000000000000E+00 4.0000000000000000E+00\ne\n"
                                             "q\n");
}

TEST(PlotGpfVectors, EmptyReferencesAreSkipped) {
  const GPF_VECTOR a = series({1.0}, {2.0}, "with lines");
  const GPF_VECTOR b = series({3.0}, {4.0}, "with points");
  Array1<const GPF_VECTOR*> refs(3);
  refs(1) = nullptr;
  refs(2) = &a;
  refs(3) = &b;
  GPF g = write_only("refs");
  g.plot_gpf_vector_refs(refs);
  EXPECT_EQ(test::read_file("refs.plt"), preset +
                                             "plot \"-\" with lines notitle \\\n"
                                             ", \"-\" notitle with points\n"
                                             "1.0000000000000000E+00 2.0000000000000000E+00\ne\n"
                                             "3.0000000000000000E+00 4.0000000000000000E+00\ne\n"
                                             "q\n");
}

TEST(PlotVectorVsColumns, UntitledColumns) {
  const Array1<double> x = values({1.0, -2.5});
  Array2<double> m(2, 3);
  m(1, 1) = 0.1;
  m(2, 1) = 2e6;  // too wide for its fixed field: written in free form
  m(1, 2) = -3.0;
  m(2, 2) = 12345.6789;
  m(1, 3) = 0.0;
  m(2, 3) = 1.0;
  GPF g = write_only("columns");
  g.plot_vector_vs_columns(x, m);
  EXPECT_EQ(test::read_file("columns.plt"), preset +
                                                " plot \"-\" notitle, \\\n"
                                                "\"-\" notitle, \\\n"
                                                "\"-\" notitle\n"
                                                "     1.0000000     0.1000000\n"
                                                "    -2.5000000 2.0000000000000000E+06\n"
                                                "e\n"
                                                "     1.0000000    -3.0000000\n"
                                                "    -2.5000000 12345.6789000\n"
                                                "e\n"
                                                "     1.0000000     0.0000000\n"
                                                "    -2.5000000     1.0000000\n"
                                                "e\n"
                                                "q\n");
}

// A value that fills its 14 characters gets one blank before it, else it runs into the value
// before it and gnuplot drops the whole point.
TEST(PlotVectorVsColumns, FullFieldsStaySeparate) {
  const Array1<double> x = values({1.0, -12345.5, 2.0});
  Array2<double> m(3, 1);
  m(1, 1) = -12345.0;
  m(2, 1) = 100000.25;
  m(3, 1) = 5.0;
  GPF g = write_only("full");
  g.set_output_extension(".png");  // a terminal that gnuplot-nox has
  g.set_plot_options("set table \"full.txt\"");
  g.plot_vector_vs_columns(x, m);
  EXPECT_EQ(test::read_file("full.plt"),
            "reset\n"
            "set term png font \"Arial,10\" size 1024,768\n"
            "set output \"full.png\"\n"
            "set style data linespoints\n"
            "set table \"full.txt\"\n"
            " plot \"-\" notitle\n"
            "     1.0000000 -12345.0000000\n"
            "-12345.5000000 100000.2500000\n"
            "     2.0000000     5.0000000\n"
            "e\nq\n");
  // gnuplot reads all three points back.
  ASSERT_TRUE(program_available("gnuplot"));
  run_command("gnuplot", {"full.plt"});
  const std::string table = test::read_file("full.txt");
  EXPECT_NE(table.find("3 points"), std::string::npos) << table;
  for (const char* point : {"\n 1 -12345  i\n", "\n-12345.5  100000  i\n", "\n 2  5  i\n"}) {
    EXPECT_NE(table.find(point), std::string::npos) << point << "\n" << table;
  }
}

TEST(PlotVectorVsColumns, StylesAndOneColumn) {
  const Array1<double> x = values({1.0});
  Array2<double> one(1, 1);
  one(1, 1) = 2.0;
  GPF g = write_only("column");
  g.plot_vector_vs_columns(x, one);
  EXPECT_EQ(test::read_file("column.plt"),
            preset + " plot \"-\" notitle\n     1.0000000     2.0000000\ne\nq\n");

  Array2<double> two(1, 2);
  Array1<std::string> shared(1);
  shared(1) = "with lines";
  GPF h = write_only("styled");
  h.plot_vector_vs_columns(x, two, &shared);
  EXPECT_EQ(test::read_file("styled.plt"), preset +
                                               "plot \"-\" with lines notitle \\\n"
                                               ", \"-\" notitle with lines\n"
                                               "     1.0000000     0.0000000\ne\n"
                                               "     1.0000000     0.0000000\ne\nq\n");
  Array1<std::string> own(2);
  own(1) = "title \"a\"";
  own(2) = "title \"b\"";
  GPF k = write_only("styled");
  k.plot_vector_vs_columns(x, two, &own);
  const std::string script = test::read_file("styled.plt");
  EXPECT_NE(script.find("plot \"-\" title \"a\" \\\n, \"-\" title \"b\"\n"), std::string::npos);

  GPF bad = write_only("bad_columns");
  ConsoleCapture cap;
  bad.plot_vector_vs_columns(values({1.0, 2.0}), two);
  EXPECT_EQ(cap.text(),
            " gpf - Fatal error!\r The length of x, and y vectors must be equal.\n"
            " gpf error: The length of arrays does not match\n");
  EXPECT_FALSE(std::filesystem::exists("bad_columns.plt"));
}

TEST(PlotVectorField, ArrowsInExponentFields) {
  GPF g = write_only("field");
  g.plot_vector_field(values({1.0, -2.0}), values({0.5, 0.0}), values({1.0, 2.0}),
                      values({-1.0, 1e-3}), 2.0, "title \"wind\"");
  EXPECT_EQ(test::read_file("field.plt"),
            preset +
                "plot \"-\" title \"wind\" with vectors\n"
                " 0.100000E+01\t 0.500000E+00\t 0.200000E+01\t-0.200000E+01\n"
                "-0.200000E+01\t 0.000000E+00\t 0.400000E+01\t 0.200000E-02\n"
                "e\nq\n");
  GPF h = write_only("field_default");
  h.plot_vector_field(values({1.0}), values({1.0}), values({3.0}), values({4.0}));
  EXPECT_EQ(test::read_file("field_default.plt"),
            preset +
                "plot \"-\" notitle with vectors\n"
                " 0.100000E+01\t 0.100000E+01\t 0.300000E+01\t 0.400000E+01\n"
                "e\nq\n");
  ConsoleCapture cap;
  GPF bad = write_only("bad_field");
  bad.plot_vector_field(values({1.0}), values({1.0}), values({1.0, 2.0}), values({1.0}));
  EXPECT_EQ(cap.text(), " gpf error: vector lengths do not match\n");
  EXPECT_FALSE(std::filesystem::exists("bad_field.plt"));
}

// Values with three-digit exponents keep their exponent letter in every data line and range,
// so that gnuplot reads them whole: without it "1.0000000000000001+300" reads as 1, and as a
// range bound as the sum 1 + 300.
TEST(PlotVectors, ThreeDigitExponentsKeepTheirLetter) {
  GPF g = write_only("tiny");
  g.set_x_range(-1e-300, 1e300);
  const Array1<double> x = values({-1e-300, 2.5e-100}), y = values({1e300, -1e100});
  g.plot_vectors(x, &y);
  EXPECT_EQ(test::read_file("tiny.plt"),
            preset +
                "set xrange [-1.0000000000000000E-300:1.0000000000000001E+300]\n"
                "plot \"-\" notitle\n"
                "-1.0000000000000000E-300 1.0000000000000001E+300\n"
                "2.5000000000000000E-100 -1.0000000000000000E+100\n"
                "e\nq\n");

  GPF h = write_only("tiny_field");
  h.plot_vector_field(values({1e-120}), values({1.0}), values({-3e200}), values({4.0}));
  EXPECT_EQ(test::read_file("tiny_field.plt"),
            preset +
                "plot \"-\" notitle with vectors\n"
                " 0.100000E-119\t 0.100000E+01\t-0.300000E+201\t 0.400000E+01\n"
                "e\nq\n");
}

TEST(PlotSurface, OneMatrixOverRowAndColumnNumbers) {
  Array2<double> z(2, 3);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) z(i, j) = 10.0 * i + j;
  }
  GPF g = write_only("surface");
  g.plot_scale = "loglog";
  g.plot_surface(z);
  EXPECT_EQ(test::read_file("surface.plt"), preset +
                                                "splot \"-\" notitle\n"
                                                "#data x y z\n"
                                                "1 1 1.1000000000000000E+01\n"
                                                "2 1 2.1000000000000000E+01\n"
                                                "\n"
                                                "1 2 1.2000000000000000E+01\n"
                                                "2 2 2.2000000000000000E+01\n"
                                                "\n"
                                                "1 3 1.3000000000000000E+01\n"
                                                "2 3 2.3000000000000000E+01\n"
                                                "\n"
                                                "e\n"
                                                "q\n");
  EXPECT_EQ(g.plot_scale, "normal");
}

TEST(PlotSurface, ThreeMatricesAndStyles) {
  Array2<double> x(1, 2), y(1, 2), z(1, 2);
  x(1, 1) = 1.0;
  x(1, 2) = 2.0;
  y(1, 1) = 3.0;
  y(1, 2) = 4.0;
  z(1, 1) = 5.0;
  z(1, 2) = 6.0;
  GPF g = write_only("surface3");
  g.plot_surface(x, &y, &z, "title \"bed\" with pm3d");
  EXPECT_EQ(test::read_file("surface3.plt"),
            preset +
                "splot \"-\" title \"bed\" with pm3d\n"
                "#data x y z\n"
                "1.0000000000000000E+00 3.0000000000000000E+00 5.0000000000000000E+00\n\n"
                "2.0000000000000000E+00 4.0000000000000000E+00 6.0000000000000000E+00\n\n"
                "e\nq\n");
  GPF h = write_only("surface_styled");
  h.plot_surface(z, nullptr, nullptr, "with lines");
  EXPECT_EQ(test::read_file("surface_styled.plt").substr(preset.size(), 30),
            "splot \"-\" notitle with lines\n#");
}

TEST(PlotSurface, MissingZMatrixLeavesTheScriptAlone) {
  test::write_file("kept.plt", "old");
  Array2<double> x(1, 1), y(1, 1);
  GPF g = write_only("kept");
  ConsoleCapture cap;
  g.plot_surface(x, &y);
  EXPECT_EQ(cap.text(), " gpf error: Z matrix was not sent to 3D plot routine\n");
  EXPECT_EQ(test::read_file("kept.plt"), "old");
}

TEST(PlotImageMap, DataFileBesideTheScript) {
  test::write_file("palette.plt", "set palette gray\n");
  set_palette_script_path("palette.plt");
  const Array1<double> x = values({0.0, 1.5});
  const Array1<double> y = values({-1.0, 2.0, 1e5});
  Array2<double> v(2, 3);
  Array2<bool> mask(2, 3);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) {
      v(i, j) = i * 100.0 + j;
      mask(i, j) = !(i == 2 && j == 2);
    }
  }
  GPF g = write_only("map");
  g.plot_image_map(x, y, v, mask);
  EXPECT_EQ(test::read_file("map.dat"),
            " 0.000000E+00 -0.100000E+01  0.101000E+03\n"
            " 0.000000E+00  0.200000E+01  0.102000E+03\n"
            " 0.000000E+00  0.100000E+06  0.103000E+03\n"
            "\n"
            " 0.150000E+01 -0.100000E+01  0.201000E+03\n"
            " 0.150000E+01  0.200000E+01 NaN\n"
            " 0.150000E+01  0.100000E+06  0.203000E+03\n"
            "\n");
  EXPECT_EQ(test::read_file("map.plt"), preset +
                                            "load \"palette.plt\"\n"
                                            "set view map\n"
                                            "plot \"map.dat\" using 1:2:($3) with image\n"
                                            "q\n");
  // A name that gnuplot would read as a command stays a file name.
  GPF h = write_only("<map");
  h.plot_image_map(x, y, v, mask);
  EXPECT_EQ(test::read_file("<map.dat"), test::read_file("map.dat"));
  EXPECT_NE(test::read_file("<map.plt").find("\nplot \"./<map.dat\" using"), std::string::npos);
  // Without ".plt" in the script name the data file is ".dat".
  GPF k;
  k.script_file_name = "noextension";
  k.run_gnuplot = false;
  k.plot_image_map(x, y, v, mask);
  EXPECT_EQ(test::read_file(".dat"), test::read_file("map.dat"));
  EXPECT_NE(test::read_file("noextension").find("\nplot \".dat\" using"), std::string::npos);
  set_palette_script_path(NOLT_PALETTE_SCRIPT);
}

// A cell whose number has a three-digit exponent keeps its exponent letter: gnuplot reads
// " 0.100000+151" as 0.1, so a value of 1e151 would be drawn as 0.1.
TEST(PlotImageMap, ThreeDigitExponentsKeepTheirLetter) {
  const Array1<double> x = values({1e-120}), y = values({-2.5e200, 1.0});
  Array2<double> v(1, 2);
  v(1, 1) = 1e151;
  v(1, 2) = -3e-150;
  Array2<bool> mask(1, 2);
  mask(1, 1) = true;
  mask(1, 2) = true;
  GPF g = write_only("wide");
  g.plot_image_map(x, y, v, mask);
  EXPECT_EQ(test::read_file("wide.dat"),
            " 0.100000E-119 -0.250000E+201  0.100000E+152\n"
            " 0.100000E-119  0.100000E+01 -0.300000E-149\n"
            "\n");
}

TEST(PlotImageMap, WrongSizesWriteAndRunNothing) {
  test::write_file("stale.dat", "old");
  const Array1<double> x = values({0.0, 1.0});
  Array2<double> v(2, 2);
  Array2<bool> mask(2, 3);
  GPF g = write_only("stale");
  ConsoleCapture cap;
  g.plot_image_map(x, x, v, mask);
  EXPECT_EQ(cap.text(), " write_dat_file : Erreur dans les dimensions\n");
  EXPECT_EQ(test::read_file("stale.dat"), "old");
  EXPECT_FALSE(std::filesystem::exists("stale.plt"));
}

TEST(QuotedFileNames, PipesBecomeFiles) {
  EXPECT_EQ(gnuplot_quoted_file_name("plain.dat"), "\"plain.dat\"");
  EXPECT_EQ(gnuplot_quoted_file_name("<cat /etc/passwd"), "\"./<cat /etc/passwd\"");
  EXPECT_EQ(gnuplot_quoted_file_name("|lpr"), "\"./|lpr\"");
  EXPECT_EQ(gnuplot_quoted_file_name("/abs/a\"b`c`.dat"), "\"/abs/a\\\"b\\`c\\`.dat\"");
}

TEST(RealGnuplot, EachPlotKindDrawsAPicture) {
  const Array1<double> x = linspace(0.0, 1.0, 5);
  const Array1<double> y = linspace(1.0, 2.0, 5);
  expect_real_png("real_vectors", [&](GPF& g) {
    g.set_plot_title("vectors");
    g.set_x_label("x");
    g.set_plot_options("set grid");
    g.set_x_range(0.0, 1.0);
    g.plot_vectors(x, &y, "title \"a\" with lines", &x, &x, "with points");
  });
  expect_real_png("real_log", [&](GPF& g) { g.plot_loglog(y, &y); });
  expect_real_png("real_gpf_vectors", [&](GPF& g) {
    Array1<GPF_VECTOR> v(2);
    v(1) = series({1.0, 2.0}, {1.0, 99999.0}, "with boxes");
    v(2) = series({1.0, 2.0}, {2.0, 1.0}, "title \"b\" with lines");
    g.plot_gpf_vectors(v);
  });
  expect_real_png("real_columns", [&](GPF& g) {
    Array2<double> m(5, 2);
    for (int i = 1; i <= 5; ++i) {
      m(i, 1) = i;
      m(i, 2) = -i;
    }
    g.plot_vector_vs_columns(x, m);
  });
  expect_real_png("real_field", [&](GPF& g) { g.plot_vector_field(x, y, y, x, 0.1); });
  expect_real_png("real_surface", [&](GPF& g) {
    Array2<double> z(3, 4);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 4; ++j) z(i, j) = i * j;
    }
    g.plot_surface(z);
  });
  set_palette_script_path(NOLT_PALETTE_SCRIPT);
  expect_real_png("real_map", [&](GPF& g) {
    // A masked cell inside the grid, which gnuplot must leave empty.
    const Array1<double> xm = linspace(0.0, 2.0, 3), ym = linspace(0.0, 2.0, 3);
    Array2<double> v(3, 3);
    Array2<bool> mask(3, 3);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) {
        v(i, j) = (i - 1) * (j - 1) + 1;
        mask(i, j) = !(i == 2 && j == 2);
      }
    }
    g.plot_image_map(xm, ym, v, mask);
  });
}

TEST(RealGnuplot, LaunchWaitsForThePicture) {
  ASSERT_TRUE(program_available("gnuplot"));
  GPF g;
  g.make_unique_script_name();
  g.set_output_extension(".png");
  const Array1<double> x = values({1.0, 2.0}), y = values({2.0, 1.0});
  g.plot_vectors(x, &y);
  EXPECT_TRUE(test::is_png("gnuplot_1.png"));
}

}  // namespace
}  // namespace nolt
