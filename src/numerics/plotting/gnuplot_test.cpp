#include "numerics/plotting/gnuplot.hpp"

#include <chrono>
#include <sstream>
#include <thread>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "numerics/plotting/gnuplot_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::window_preset;

std::string preset_of(const GPF& g) {
  std::ostringstream out;
  g.write_preset_options(out);
  return out.str();
}

TEST(GpfPreset, NewObjectWritesThreeLines) {
  GPF g;
  EXPECT_EQ(preset_of(g), window_preset);
  EXPECT_EQ(g.script_file_name, "ogpf_temp_script_file.plt");
  EXPECT_TRUE(g.run_gnuplot);
  EXPECT_FALSE(g.persist);
}

TEST(GpfPreset, EverySettingInItsOrder) {
  GPF g;
  g.set_output_extension(".png");
  g.set_plot_options("set grid");
  g.set_plot_options("set key left;set mxtics 2");
  g.plot_scale = "semilogy";
  g.set_plot_title("Débit");
  g.set_x_label("x");
  g.set_y_label("y [m3/s]");
  g.set_z_label("z");
  g.set_x_format("\"%.1f\"");
  g.set_y_format("\"%g\"");
  g.set_z_format("\"%e\"");
  g.set_x_range(0.0, 10.0);
  g.set_y_range(-1.5, 2.0);
  g.set_z_range(1e-3, 1e5);
  EXPECT_EQ(g.options, ";set grid;set key left;set mxtics 2");
  EXPECT_EQ(g.x_range, "[0.0000000000000000E+00:1.0000000000000000E+01]");
  EXPECT_EQ(preset_of(g),
            "reset\n"
            "set term png font \"Arial,10\" size 1024,768\n"
            "set output \"ogpf_temp_script_file.png\"\n"
            "set style data linespoints\n"
            "set grid\n"
            "set key left\n"
            "set mxtics 2\n"
            "set logscale  y\n"
            "set title  \"Débit\"\n"
            "set xlabel \"x\"\n"
            "set ylabel \"y [m3/s]\"\n"
            "set zlabel \"z\"\n"
            "set format x \"%.1f\"\n"
            "set format y \"%g\"\n"
            "set format z \"%e\"\n"
            "set xrange [0.0000000000000000E+00:1.0000000000000000E+01]\n"
            "set yrange [-1.5000000000000000E+00:2.0000000000000000E+00]\n"
            "set zrange [1.0000000000000000E-03:1.0000000000000000E+05]\n");
}

TEST(GpfPreset, TerminalsAndLogScales) {
  struct Case {
    const char* extension;
    const char* scale;
    const char* lines;  // between "reset" and "set style data linespoints" and after it
  };
  const Case cases[] = {
      {".eps", "loglog",
       "reset\nset term postscript eps enhanced font \"Arial,10\" color\n"
       "set output \"ogpf_temp_script_file.eps\"\nset style data linespoints\n"
       "set logscale  xy\n"},
      {".svg", "semilogx", "reset\nset style data linespoints\nset logscale  x\n"},
      {".PNG", "normal", "reset\nset style data linespoints\n"},
  };
  for (const auto& c : cases) {
    GPF g;
    g.set_output_extension(c.extension);
    g.plot_scale = c.scale;
    EXPECT_EQ(preset_of(g), c.lines) << c.extension;
  }
}

TEST(GpfPreset, TitleAndLabelsStayTexts) {
  GPF g;
  g.set_plot_title("a\"b\\c`touch pwned`\nd");
  g.set_x_label("`rm -rf x`");
  EXPECT_EQ(preset_of(g), window_preset +
                              "set title  \"a\\\"b\\\\c\\`touch pwned\\` d\"\n"
                              "set xlabel \"\\`rm -rf x\\`\"\n");
}

TEST(GpfSettings, OptionsBeyondTheirFieldAreCut) {
  GPF g;
  {
    ConsoleCapture cap;
    g.set_plot_options("set grid");
    EXPECT_EQ(cap.text(), "");
  }
  ConsoleCapture cap;
  g.set_plot_options(std::string(9995, 'x'));
  EXPECT_EQ(cap.text(),
            " ogpf warning: the length of options exceeds than the set value :       10000\n"
            " options is truncated to        10000\n");
  EXPECT_EQ(g.options.size(), 10000u);
  EXPECT_EQ(g.options.substr(0, 10), ";set grid;");
}

TEST(GpfSettings, TextsAreCutToTheirFields) {
  GPF g;
  g.set_plot_title(std::string(150, 'T'));
  EXPECT_EQ(g.plot_title, std::string(100, 'T'));
  g.set_y_label("  flow   ");
  EXPECT_EQ(g.y_label, "  flow");
  EXPECT_TRUE(g.has_y_label);
}

TEST(GpfSettings, Persist) {
  struct Case {
    const char* text;
    bool persist;
  };
  const Case cases[] = {{"on", true},   {"ON", true},   {"On   ", true}, {"off", false},
                        {" on", false}, {"yes", false}, {"", false}};
  for (const auto& c : cases) {
    GPF g;
    g.persist = !c.persist;
    g.set_persist(c.text);
    EXPECT_EQ(g.persist, c.persist) << "'" << c.text << "'";
  }
}

TEST(GpfSettings, OutputNameFromTheScriptName) {
  struct Case {
    const char* script;
    const char* extension;
    const char* output;
  };
  const Case cases[] = {
      {"ogpf_temp_script_file.plt", ".png", "ogpf_temp_script_file.png"},
      {"a.plt.plt", ".eps", "a.eps"},
      {"no_extension", ".png", ".png"},
      {".plt", ".png", ".png"},
      {"x.plt", ".pngxy", "x.pngxy"},
      {"y.plt", ".pngxyz", "y.pngxy"},  // 6 characters at most
  };
  for (const auto& c : cases) {
    GPF g;
    g.script_file_name = c.script;
    g.set_output_extension(c.extension);
    EXPECT_TRUE(g.has_output);
    EXPECT_EQ(g.output_file_name, c.output) << c.script;
  }
}

TEST(GpfSettings, ScriptFileNameMakesTheNextPlotWriteOnly) {
  GPF g;
  g.set_output_extension(".png");
  g.set_script_file_name(" 'soil_curve' ");
  EXPECT_EQ(g.script_file_name, "soil_curve.plt");
  EXPECT_EQ(g.output_file_name, "soil_curve.png");
  EXPECT_FALSE(g.run_gnuplot);
  g.set_script_file_name("again", true);
  EXPECT_TRUE(g.run_gnuplot);
}

TEST(GpfNaming, UniqueNameSkipsExistingScripts) {
  test::write_file("gnuplot_1.plt", "");
  test::write_file("gnuplot_2.plt", "");
  test::write_file("gnuplot_7.plt", "old");
  GPF g;
  g.set_plot_title("lost");
  g.set_persist("on");
  g.run_gnuplot = false;
  g.make_unique_script_name();
  EXPECT_EQ(g.script_file_name, "gnuplot_3.plt");
  EXPECT_EQ(g.script_number, 3);
  EXPECT_FALSE(g.has_title);
  EXPECT_EQ(g.plot_title, "");
  EXPECT_FALSE(g.persist);
  EXPECT_TRUE(g.run_gnuplot);
  g.make_unique_script_name(7);
  EXPECT_EQ(g.script_file_name, "gnuplot_7.plt");
  g.make_unique_script_name(-12);
  EXPECT_EQ(g.script_file_name, "gnuplot_-12.plt");
  ASSERT_EQ(g.used_script_numbers.count, 3);
  EXPECT_EQ(g.used_script_numbers.values(1), 3);
  EXPECT_EQ(g.used_script_numbers.values(2), 7);
  EXPECT_EQ(g.used_script_numbers.values(3), -12);
  EXPECT_EQ(g.used_script_numbers.increment, 50);
}

TEST(GpfNaming, ResetKeepsTheOutputChoiceFieldsButDropsTheFlags) {
  GPF g;
  g.set_output_extension(".png");
  g.plot_scale = "loglog";
  g.message = "m";
  g.set_x_range(1, 2);
  g.set_plot_options("set grid");
  g.reset_plot_settings();
  EXPECT_FALSE(g.has_output);
  EXPECT_FALSE(g.has_x_range);
  EXPECT_FALSE(g.has_options);
  EXPECT_EQ(g.options, "");
  EXPECT_EQ(g.x_range, "");
  EXPECT_EQ(g.output_extension, ".png");
  EXPECT_EQ(g.output_file_name, "ogpf_temp_script_file.png");
  EXPECT_EQ(g.plot_scale, "loglog");
  EXPECT_EQ(g.message, "m");
}

TEST(GpfScript, WriteOnlyActsOnce) {
  test::RecordingGnuplot gnuplot;
  GPF g;
  g.set_script_file_name("only_written");
  g.run_script_text("plot sin(x)");
  EXPECT_EQ(test::read_file("only_written.plt"), "plot sin(x)\nq\n");
  EXPECT_EQ(test::RecordingGnuplot::arguments(), "");
  EXPECT_TRUE(g.run_gnuplot);
  EXPECT_EQ(g.script_file_name, "ogpf_temp_script_file.plt");
  // The next script is written under the default name and run (and waited for).
  g.run_script_text("set grid;plot x");
  EXPECT_EQ(test::read_file("ogpf_temp_script_file.plt"), "set grid\nplot x\nq\n");
  EXPECT_EQ(test::RecordingGnuplot::arguments(), "ogpf_temp_script_file.plt\n");
}

TEST(GpfScript, PersistentWindowIsNotWaitedFor) {
  test::RecordingGnuplot gnuplot;
  GPF g;
  g.set_persist("on");
  {
    // run_script_text announces nothing
    ConsoleCapture cap;
    g.run_script_text("plot x");
    EXPECT_EQ(cap.text(), "");
  }
  EXPECT_EQ(test::read_file("ogpf_temp_script_file.plt"), "plot x\n");
  ConsoleCapture cap;
  const Array1<double> x(2);
  g.plot_vectors(x, &x);
  EXPECT_EQ(cap.text(), "\nThis is gnuplot interactive mode!\nType q and press enter to exit\n\n");
  const std::string script = test::read_file("ogpf_temp_script_file.plt");
  EXPECT_EQ(script.substr(script.size() - 2), "e\n");
  // The detached program records its start on its own time.
  for (int i = 0; i < 1000 && test::RecordingGnuplot::arguments().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(test::RecordingGnuplot::arguments(), "-persist\nogpf_temp_script_file.plt\n");
}

TEST(GpfScript, OptionLikeScriptNamesReachGnuplotAsFiles) {
  test::RecordingGnuplot gnuplot;
  GPF g;
  g.script_file_name = "-e.plt";
  g.run_script_text("plot x");
  EXPECT_EQ(test::read_file("-e.plt"), "plot x\nq\n");
  EXPECT_EQ(test::RecordingGnuplot::arguments(), "./-e.plt\n");
}

TEST(GpfScript, UnwritableScriptIsReportedOnce) {
  test::RecordingGnuplot gnuplot;
  GPF g;
  g.set_script_file_name("no_such_folder/plot");
  ConsoleCapture cap;
  const Array1<double> x(3);
  g.plot_vectors(x, &x);
  EXPECT_EQ(cap.text(), " gpf error: cannot open file for output\n");
  EXPECT_EQ(g.message, "gpf error: cannot open file for output");
  EXPECT_NE(g.open_status, 0);
  EXPECT_FALSE(std::filesystem::exists("no_such_folder"));
  EXPECT_EQ(test::RecordingGnuplot::arguments(), "");
  // The write-only state is still pending.
  EXPECT_FALSE(g.run_gnuplot);
  EXPECT_EQ(g.script_file_name, "no_such_folder/plot.plt");
}

// A folder that bears the script's name is a script that cannot be opened: reported, and the
// plot returns to its caller.
TEST(GpfScript, RealGnuplotDrawsTheScriptText) {
  ASSERT_TRUE(program_available("gnuplot"));
  GPF g;
  g.run_script_text("set term png size 200,100;set output \"text.png\";plot sin(x)");
  EXPECT_TRUE(test::is_png("text.png"));
}

TEST(GpfScript, HostileTitleIsDrawnAsText) {
  ASSERT_TRUE(program_available("gnuplot"));
  GPF g;
  g.set_script_file_name("hostile");
  g.set_output_extension(".png");
  g.set_plot_title("\" `touch pwned` \\\" @x\nsystem(\"touch pwned\")");
  const Array1<double> x = linspace(0.0, 1.0, 3);
  g.plot_vectors(x, &x);
  EXPECT_EQ(run_command("gnuplot", {"hostile.plt"}), 0);
  EXPECT_TRUE(test::is_png("hostile.png"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(GpfFailure, ReportStopsTheProcess) {
  ConsoleCapture cap;
  EXPECT_THROW(report_gpf_failure("open window"), ProcessStop);
  EXPECT_EQ(cap.text(), " open window failed\n Error in gpf \n See gpf GUI Module....   \n");
}

}  // namespace
}  // namespace nolt
