#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/process/run_command.hpp"
#include "core/variant/library_variant.hpp"
#include "fv2d/transport/divergence_test_support.hpp"
#include "fv2d/transport/flux_files.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A field as a reader by column expects it: right-aligned in 12 with 5 decimals, 12 asterisks
// when the value needs more.
std::string field(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%12.5f", v);
  return std::string(text).size() > 12 ? std::string(12, '*') : std::string(text);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A 3 by 2 open block whose borders carry discharges of every width: ordinary values, a value
// that fills its field (touching the one before), and values of 10^6 and more.
struct FluxCase {
  FluxCase() : f("flux_files", 3, 2, 4) {
    const double values[] = {0.25, -12345.67891, 1e6, -1.5, 999999.999994, -100000.0, 3.0};
    for (int32_t p = 1; p <= f.b.computed_borders.count; ++p) {
      const BORDER_VALUES_2D& v = border_values(f.b.computed_borders.at(p));
      v.state(3).value = values[p % 7];
      v.state(4).value = -values[(p + 3) % 7];
    }
    for (int32_t p = 1; p <= f.b.computed_nodes.count; ++p)
      static_cast<NODE_2D_PURE_WATER&>(f.b.computed_nodes.at(p)).rhs()(1) = 0.5 * p;
  }
  std::string base() const { return f.b.simulation_path; }
  OPEN_BLOCK<> f;
};

TEST(FluxFiles, TextRecordsByColumn) {
  FluxCase c;
  c.f.b.write_divergence_files();
  const std::string text = test::read_file(c.base() + "_after.fle");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(static_cast<int32_t>(lines.size()), c.f.b.computed_borders.count);
  bool touching = false;
  bool starred = false;
  for (int32_t p = 1; p <= c.f.b.computed_borders.count; ++p) {
    const BORDER_VALUES_2D& v = border_values(c.f.b.computed_borders.at(p));
    const std::string expected =
        field(v.x()) + field(v.y()) + field(v.state(3).value) + field(v.state(4).value);
    EXPECT_EQ(lines[p - 1], expected) << p;
    EXPECT_EQ(lines[p - 1].size(), 48u);
    touching = touching || expected.find("-12345.67891") != std::string::npos;
    starred = starred || expected.find(std::string(12, '*')) != std::string::npos;
  }
  EXPECT_TRUE(touching && starred);
  // The same records as "_before.fle" would list them.
  write_flux_text_file(c.f.b, "before.fle");
  EXPECT_EQ(test::read_file("before.fle"), text);
}

TEST(FluxFiles, BinaryRecordsReadByNumpy) {
  FluxCase c;
  c.f.b.write_divergence_files();
  const std::string bin = c.base() + "_after.fle.bin";
  EXPECT_EQ(fs::file_size(bin), 32u * static_cast<uintmax_t>(c.f.b.computed_borders.count));
  const std::string script =
      "import sys, numpy as np\n"
      "r = np.fromfile(sys.argv[1], dtype='<f8').reshape(-1, 4)\n"
      "print(r.shape[0])\n"
      "for row in r: print(' '.join(repr(float(v)) for v in row))\n";
  std::string out;
  if (run_command_capture("/usr/bin/python3", {"-c", script, bin}, out) != 0)
    GTEST_SKIP() << "no numpy";
  std::istringstream in(out);
  int32_t rows = 0;
  in >> rows;
  ASSERT_EQ(rows, c.f.b.computed_borders.count);
  const std::vector<std::string> lines = lines_of(test::read_file(c.base() + "_after.fle"));
  for (int32_t p = 1; p <= rows; ++p) {
    const BORDER_VALUES_2D& v = border_values(c.f.b.computed_borders.at(p));
    const double exact[4] = {v.x(), v.y(), v.state(3).value, v.state(4).value};
    for (int32_t k = 0; k < 4; ++k) {
      double read = 0.0;
      in >> read;
      EXPECT_EQ(read, exact[k]) << p << " " << k;
      // The text holds the same value to its 5 decimals, unless it has no room for it.
      const std::string text = lines[p - 1].substr(static_cast<size_t>(12 * k), 12);
      if (text != std::string(12, '*')) {
        EXPECT_TRUE(test::close(std::stod(text), read, 5e-6, 0.0)) << p << " " << k;
      }
    }
  }
}

TEST(FluxFiles, DivergenceGridReadByGdal) {
  FluxCase c;
  c.f.b.write_divergence_files();
  // GDAL reads the raw 4-byte reals through a description of their layout: rows of nbx
  // values from the south, as the block's grid holds them.
  const MESH_2D_FV& b = c.f.b;
  std::ostringstream vrt;
  vrt << "<VRTDataset rasterXSize=\"" << b.nbx << "\" rasterYSize=\"" << b.nby << "\">\n"
      << "<GeoTransform>" << b.origin.x << ", " << b.dx << ", 0, " << b.origin.y << ", 0, " << b.dy
      << "</GeoTransform>\n"
      << "<VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
      << "<SourceFilename relativeToVRT=\"1\">block_divergence.bin</SourceFilename>\n"
      << "<ByteOrder>LSB</ByteOrder><ImageOffset>0</ImageOffset><PixelOffset>4</PixelOffset>"
      << "<LineOffset>" << 4 * b.nbx << "</LineOffset>\n</VRTRasterBand>\n</VRTDataset>\n";
  const fs::path dir = fs::path(c.base()).parent_path();
  EXPECT_EQ(fs::file_size(dir / "block_divergence.bin"), 4u * b.nbx * b.nby);
  test::write_file(dir / "divergence.vrt", vrt.str());
  if (!program_available("gdalinfo")) GTEST_SKIP() << "no gdalinfo";
  const std::string out = [&] {
    std::string o;
    run_command_capture("gdalinfo", {"-stats", (dir / "divergence.vrt").string()}, o);
    return o;
  }();
  // The rates 0.5 to 3 of the six computed cells, 0 on the ring of empty cells.
  const int32_t n = c.f.b.computed_nodes.count;
  std::ostringstream stats;
  stats << "Minimum=0.000, Maximum=" << std::fixed;
  stats.precision(3);
  stats << 0.5 * n;
  EXPECT_NE(out.find(stats.str()), std::string::npos) << out;
}

TEST(FluxFiles, EmptyBorderListAndLibraryForms) {
  struct Case {
    LibraryVariant variant;
    bool binary;
  };
  for (const Case& v : {Case{LibraryVariant::nolt_hydrology, true}, Case{LibraryVariant::nolt_dll, false}}) {
    VariantScope scope(v.variant);
    FluxCase c;
    fs::remove(c.base() + "_after.fle.bin");
    c.f.b.computed_borders.count = 0;
    for (int32_t p = 1; p <= c.f.b.computed_nodes.count; ++p)
      static_cast<NODE_2D_PURE_WATER&>(c.f.b.computed_nodes.at(p)).rhs()(1) = 0.0;
    c.f.b.write_divergence_files();
    EXPECT_EQ(test::read_file(c.base() + "_after.fle"), "");
    EXPECT_EQ(fs::exists(c.base() + "_after.fle.bin"), v.binary);
    if (v.binary) {
      EXPECT_EQ(fs::file_size(c.base() + "_after.fle.bin"), 0u);
    }
    const std::string grid = test::read_file(c.base() + "_divergence.bin");
    EXPECT_EQ(grid, std::string(grid.size(), '\0'));
    // No temporary is left beside the files.
    for (const auto& e : fs::directory_iterator(fs::path(c.base()).parent_path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

}  // namespace
}  // namespace nolt
