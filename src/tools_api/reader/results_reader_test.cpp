#include "tools_api/reader/results_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "results/set_2d/result_set_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::path;
void write_set(const std::string& name, int32_t precision = 4) {
  test::SetLayout layout;
  layout.grids = {{2, 2, 0.5f, 0.5f, 1.0f, 2.0f}};
  layout.precision = precision;
  NOLT_RESULTS set;
  test::write_result_set(set, name, layout,
                         {{3, 0.5, {{{2, 1, 0.1, 0.2, 0.3}, {1, 2, 0.4, 0.5, 0.6}}}}});
}

TEST(ResultReader, BaseNamesResolveFromWhatThePathNames) {
  std::filesystem::create_directories(path("run/sub"));
  std::filesystem::create_directories(path("other"));
  write_set(path("run/bloc1"));
  write_set(path("other/simul"));
  write_set(path("direct"));
  struct Case {
    std::string given;
    std::string base;
  };
  const Case cases[] = {
      {path("direct"), path("direct")},
      {"  '" + path("direct") + "'  ", path("direct")},  // cleaned of blanks and quotes
      {path("run"), path("run/bloc1")},
      {path("run/"), path("run/bloc1")},
      {path("run/simulation.param"), path("run/bloc1")},  // a file inside the folder
      {path("other"), path("other/simul")},
      {path("nothing/here"), path("nothing/here")},  // kept as given
  };
  NOLTRESULTS2D_MATLAB reader;
  for (const Case& c : cases) {
    reader.resolve_result_base_name(c.given);
    EXPECT_EQ(reader.results.name, c.base) << c.given;
  }
}

TEST(ResultReader, BackendFillsFourLayersOfTheFirstBlock) {
  for (const int32_t precision : {4, 8}) {
    const std::string name = path("set" + std::to_string(precision));
    write_set(name, precision);
    NOLTRESULTS2D_MATLAB reader;
    reader.resolve_result_base_name(name);
    EXPECT_EQ(reader.count_result_steps_backend(), 1);
    std::array<int32_t, 2> sizes{0, 0};
    reader.read_step_backend(sizes, 1);
    EXPECT_EQ(sizes, (std::array<int32_t, 2>{2, 2}));
    std::vector<double> values(16, -1.0);
    reader.read_block_values_backend(values, sizes);
    // Cells (2, 1) and (1, 2) at positions 2 and 3 of each layer: in double precision as
    // stored, in single precision widened from the nearest single.
    const auto v = [precision](double x) { return precision == 4 ? double(float(x)) : x; };
    const std::vector<double> expected = {0, 0,      0,      0, 0, v(0.1), v(0.4), 0,
                                          0, v(0.2), v(0.5), 0, 0, v(0.3), v(0.6), 0};
    EXPECT_EQ(values, expected) << precision;
    // Sizes that are not the block's give zeros.
    reader.read_block_values_backend(values, {2, 1});
    EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 8), std::vector<double>(8));
  }
}

TEST(ResultReader, DoublePrecisionSetsReachTheHostNarrowed) {
  write_set(path("wide"), 8);
  const std::string p = path("wide");
  r2D_init(p.c_str(), int32_t(p.size()));
  std::vector<float> h(4, -1.0f), qx(4, -1.0f), qy(4, -1.0f);
  r2D_getresults(1, 2, 2, h.data(), qx.data(), qy.data(), 1);
  EXPECT_EQ(h, (std::vector<float>{0, 0.1f, 0.4f, 0}));
  EXPECT_EQ(qx, (std::vector<float>{0, 0.2f, 0.5f, 0}));
  EXPECT_EQ(qy, (std::vector<float>{0, 0.3f, 0.6f, 0}));
  EXPECT_EQ(result_reader_path().size(), 255u);
}

// Sets of several blocks of other sizes, in both precisions, with turbulence, read through
// every export: each block's header, each step's time and number, and each block's depths,
// discharges and turbulence of each step are what a plain Python reader of the byte layout
// finds, narrowed to single precision.
TEST(ResultReader, EveryBlockOfEveryStepAsAPlainPythonReaderFindsIt) {
  for (const int32_t precision : {4, 8}) {
    test::SetLayout layout;
    layout.grids = {{9, 4, 0.5f, 0.25f, 3.0f, -4.0f},
                    {1, 1, 2.0f, 2.0f, 100.0f, 0.0f},
                    {300, 2, 0.1f, 0.3f, -7.5f, 1e4f}};
    layout.precision = precision;
    layout.turbulence = 1;
    layout.translation = {150000.25, -20.5};
    std::vector<test::StoredStep> steps;
    for (int32_t s = 1; s <= 3; ++s) {
      test::StoredStep step{5 * s + 1, 3600.125 * s, {{}, {}, {}}};
      for (int32_t b = 1; b <= 3; ++b) {
        const test::BlockGrid& g = layout.grids[size_t(b - 1)];
        for (int32_t j = 1; j <= g.ny; ++j) {
          for (int32_t i = 1; i <= g.nx; ++i) {
            if ((i + 2 * j + s + b) % 5 == 0) continue;
            const double h = 0.3 * i - 0.07 * j + s + b / 3.0;
            step.blocks[size_t(b - 1)].push_back({i, j, h, h / 7.0, -h / 9.0, h / 11.0, h / 13.0});
          }
        }
      }
      steps.push_back(step);
    }
    const std::string name = path("blocks" + std::to_string(precision));
    NOLT_RESULTS writer;
    test::write_result_set(writer, name, layout, steps);

    // The Python reading, by step and block: the block line, then the dense layers h, qx,
    // qy, k, epsilon narrowed to single precision (i fastest).
    const auto lines = test::python_reading(NOLT_PYTHON, name);
    ASSERT_FALSE(lines.empty());
    const std::vector<double>& set_line = lines[0];
    ASSERT_EQ(set_line.size(), 10u);
    struct Read {
      std::vector<double> block;
      std::vector<std::vector<float>> layers;
    };
    std::vector<std::vector<Read>> read;  // [step][block]
    std::vector<std::pair<int32_t, float>> times;
    for (size_t l = 1; l < lines.size(); ++l) {
      const std::vector<double>& line = lines[l];
      if (line[0] == 1) {
        read.emplace_back();
        times.push_back({int32_t(line[2]), float(line[3])});
      } else if (line[0] == 2) {
        ASSERT_FALSE(read.empty());
        const size_t cells = size_t(line[5]) * size_t(line[6]);
        read.back().push_back({line, std::vector<std::vector<float>>(5, std::vector<float>(cells))});
      } else {
        ASSERT_EQ(line.size(), 8u);
        Read& r = read.back().back();
        const size_t at = size_t(line[2] - 1) * size_t(r.block[5]) + size_t(line[1] - 1);
        for (size_t q = 0; q < 5; ++q) r.layers[q][at] = float(line[3 + q]);
      }
    }
    ASSERT_EQ(read.size(), 3u);

    r2D_init(name.c_str(), int32_t(name.size()));
    EXPECT_EQ(r2D_nbblocks(), 3);
    EXPECT_EQ(r2D_getnbresults(), 3);
    std::vector<float> stored_times(3);
    std::vector<int32_t> numbers(3);
    r2D_get_times_steps(stored_times.data(), numbers.data(), 3);
    for (size_t s = 0; s < 3; ++s) {
      EXPECT_EQ(numbers[s], times[s].first) << precision;
      EXPECT_EQ(stored_times[s], times[s].second) << precision;
    }
    for (int32_t b = 1; b <= 3; ++b) {
      const std::vector<double>& block = read[0][size_t(b - 1)].block;
      int32_t nx = 0, ny = 0;
      double dx = 0, dy = 0, ox = 0, oy = 0, tx = 0, ty = 0;
      r2D_header_block(&nx, &ny, &dx, &dy, &ox, &oy, &tx, &ty, b);
      EXPECT_EQ((std::vector<double>{double(nx), double(ny), dx, dy, ox, oy}),
                std::vector<double>(block.begin() + 5, block.begin() + 11))
          << precision << " block " << b;
      EXPECT_EQ(tx, set_line[6]);
      EXPECT_EQ(ty, set_line[7]);
      const size_t cells = size_t(nx) * size_t(ny);
      for (int32_t s = 1; s <= 3; ++s) {
        const Read& r = read[size_t(s - 1)][size_t(b - 1)];
        std::vector<std::vector<float>> got(5, std::vector<float>(cells, -1.0f));
        r2D_getresults(s, nx, ny, got[0].data(), got[1].data(), got[2].data(), b);
        r2D_getturbresults(s, nx, ny, got[3].data(), got[4].data(), b);
        // Cells that the step does not store reach the host as 0.
        for (size_t q = 0; q < 5; ++q) {
          EXPECT_EQ(got[q], r.layers[q]) << precision << " step " << s << " block " << b
                                         << " layer " << q;
        }
      }
    }
  }
}

// A host that follows a run which has stored no whole step yet sees the run's blocks and no
// step, and goes on.
TEST(ResultReader, ARunWithoutAWholeStepGivesItsBlocksAndNoStep) {
  test::SetLayout layout;
  layout.grids = {{2, 2}, {3, 1}};
  NOLT_RESULTS run;
  const std::string name = path("begun");
  test::write_result_set(run, name, layout, {});
  run.current.write_step_header_record(1, 0.5);
  run.current.blocks(1).write_block_header_record();
  r2D_init(name.c_str(), int32_t(name.size()));
  EXPECT_EQ(r2D_nbblocks(), 2);
  EXPECT_EQ(r2D_getnbresults(), 0);
  int32_t nx = -1, ny = -1;
  r2D_getsizes(&nx, &ny, 1);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);
  std::vector<float> h(4, -1.0f);
  r2D_getresults(1, 2, 2, h.data(), nullptr, nullptr, 1);
  EXPECT_EQ(h, std::vector<float>(4, 0.0f));
}

// A host that passes a null address for any output of the header or the sizes gets status -1
// and the message, nothing is written through the others, and the next good call reads the set.
TEST(ResultReader, NullOutputAddressesGiveAnErrorAndTheReaderGoesOn) {
  const std::string name = path("bloc1");
  write_set(name);
  ASSERT_EQ(r2D_init(name.c_str(), int32_t(name.size())), 0);
  for (int32_t missing = 0; missing < 8; ++missing) {
    int32_t n[2] = {-7, -7};
    double d[6] = {-7, -7, -7, -7, -7, -7};
    void* outputs[8] = {&n[0], &n[1], &d[0], &d[1], &d[2], &d[3], &d[4], &d[5]};
    outputs[missing] = nullptr;
    EXPECT_EQ(r2D_header_block(static_cast<int32_t*>(outputs[0]), static_cast<int32_t*>(outputs[1]),
                               static_cast<double*>(outputs[2]), static_cast<double*>(outputs[3]),
                               static_cast<double*>(outputs[4]), static_cast<double*>(outputs[5]),
                               static_cast<double*>(outputs[6]), static_cast<double*>(outputs[7]),
                               1),
              -1)
        << missing;
    EXPECT_EQ(entry_error_message(), "ERROR : r2D_header_block: no address for an output");
    EXPECT_EQ(std::vector<double>(d, d + 6), std::vector<double>(6, -7.0)) << missing;
    EXPECT_EQ(n[0] + n[1], -14) << missing;
    if (missing < 2) {
      int32_t* sizes[2] = {&n[0], &n[1]};
      sizes[missing] = nullptr;
      EXPECT_EQ(r2D_getsizes(sizes[0], sizes[1], 1), -1) << missing;
      EXPECT_EQ(entry_error_message(), "ERROR : r2D_getsizes: no address for an output");
      EXPECT_EQ(n[0] + n[1], -14) << missing;
    }
  }
  int32_t nx = 0, ny = 0;
  EXPECT_EQ(r2D_getsizes(&nx, &ny, 1), 0);
  EXPECT_EQ(nx, 2);
  EXPECT_EQ(ny, 2);
}

// A host reads a set through every export, then names another one, 10^4 times over: the
// reader's module state keeps nothing of the sets it has left.
TEST(ResultReader, SetsNamedOneAfterTheOtherKeepNoMemory) {
  if (test::freed_memory_is_held) GTEST_SKIP() << "the sanitizer holds freed memory";
  const std::string name = path("bloc1");
  test::write_two_block_set(name);
  const std::string nowhere = path("elsewhere/nothing");
  std::vector<float> h(120), qx(120), qy(120), k(120), e(120), times(3);
  std::vector<int32_t> steps(3);
  EXPECT_TRUE(test::keeps_resident_size([&](int32_t n) {
    r2D_init(name.c_str(), int32_t(name.size()));
    EXPECT_EQ(r2D_nbblocks(), 2);
    int32_t nx = 0, ny = 0;
    double dx, dy, ox, oy, tx, ty;
    r2D_header_block(&nx, &ny, &dx, &dy, &ox, &oy, &tx, &ty, 1);
    EXPECT_EQ(nx * ny, 120);
    r2D_getsizes(&nx, &ny, 1);
    EXPECT_EQ(r2D_getnbresults(), 3);
    r2D_getresults(n % 3 + 1, nx, ny, h.data(), qx.data(), qy.data(), 1);
    r2D_getturbresults(-1, nx, ny, k.data(), e.data(), 1);
    r2D_get_times_steps(times.data(), steps.data(), 3);
    // Released: the next calls read another set, which does not exist.
    r2D_init(nowhere.c_str(), int32_t(nowhere.size()));
    EXPECT_EQ(r2D_getnbresults(), 0);
  }));
}

// The convergence-border export takes each text as a field of 255 characters, whatever length
// the host passes beside it: a simulation that does not exist is named whole in the error.
TEST(ResultReader, ConvergenceBorderTextsAreFieldsOf255Characters) {
  const std::string simulation = path("no_simulation/sim");
  const auto field = [](const std::string& text) {
    std::string f(255, ' ');
    f.replace(0, text.size(), text);
    return f;
  };
  const std::string texts[4] = {field(simulation), field(path("sections.vec")),
                                field(path("table.txt")), field("")};
  std::string errors[3];
  const int32_t lengths[3][4] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {3, -1, 7, 0}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(r2D_get_conv_border(texts[0].c_str(), texts[1].c_str(), 0, texts[2].c_str(),
                                  texts[3].c_str(), lengths[c][0], lengths[c][1], lengths[c][2],
                                  lengths[c][3]),
              -1);
    std::string message(512, ' ');
    message.resize(size_t(r2D_get_error(message.data(), int32_t(message.size()))));
    errors[c] = message;
  }
  EXPECT_NE(errors[0].find(simulation), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], errors[0]);
  EXPECT_EQ(errors[2], errors[0]);
  EXPECT_FALSE(std::filesystem::exists(path("table.txt")));
}

}  // namespace
}  // namespace nolt
