#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/text/list_reader.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "fv2d/conditions/border_lookup.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::add_zone;
using test::TestNetwork;
namespace fs = std::filesystem;

// A reach of 3 nodes and one of 2, meshed, every node computed, results in `folder`.
fs::path network_in(TestNetwork& network, const std::string& name) {
  const fs::path folder = test::network_in_folder(
      network, test::temp_dir() / name,
      {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}, {30, 0, 0}}, {{0, 50, 9}, {10, 50, 8}, {20, 50, 7}}});
  network.find_computed_nodes_and_borders_1d();
  return folder;
}

// The node values of step k: area, discharge, depth of a 2 m wide section, source.
void set_step_values(TestNetwork& network, int32_t k) {
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& node = *network.nodes(i);
    node.unknowns(2).start_value = 10.0 * k + i;
    node.unknowns(3).start_value = -0.5 * k * i;
    node.unknowns(2).current_value = node.unknowns(2).start_value;
    node.update_section_geometry_1d(2);
    node.source_terms(1) = 0.01 * k;
  }
}

float real_at(const std::string& bytes, size_t offset) {
  float v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

TEST(ResultSet1d, ANetworkWritesItsSetAndItReadsBack) {
  TestNetwork network;
  const fs::path folder = network_in(network, "network_set");
  const int32_t n = network.node_count;
  ASSERT_EQ(n, 5);
  network.create_network_result_files_1d();
  const fs::path base = folder / "network1";
  EXPECT_EQ(network.results.name, base.string());
  EXPECT_EQ(fs::file_size(base.string() + ".HEAD"), 4u + 12u * n);
  EXPECT_EQ(fs::file_size(base.string() + ".RB"), 4u * n);
  const std::string rb = test::read_file(base.string() + ".RB");
  for (int32_t i = 1; i <= n; ++i)
    EXPECT_EQ(real_at(rb, 4 * (i - 1)), static_cast<float>(network.nodes(i)->z));
  for (int32_t k = 1; k <= 3; ++k) {
    set_step_values(network, k);
    network.iteration = 10 * k;
    network.current_time = 1.1 * k;
    network.write_step_results_1d_fv();
  }
  EXPECT_EQ(fs::file_size(base.string() + ".HEAD"), 4u + 12u * n + 8u * 3);
  for (const char* e : {".RA", ".RH", ".RQ", ".RS"})
    EXPECT_EQ(fs::file_size(base.string() + e), 3u * 4u * n) << e;
  // Read back through the set, and byte by byte.
  NOLT_RESULTS_1D reader;
  reader.read_header_1d(base.string());
  EXPECT_EQ(reader.nb_steps, 3);
  EXPECT_EQ(reader.coordinates(2, 1), static_cast<float>(network.nodes(2)->x));
  const std::string head = test::read_file(base.string() + ".HEAD");
  const std::string rs = test::read_file(base.string() + ".RS");
  Array1<double> a, q, h;
  double time = 0;
  for (int32_t k = 1; k <= 3; ++k) {
    reader.read_time_step_1d(k, time, a, q, h);
    EXPECT_EQ(time, static_cast<double>(static_cast<float>(1.1 * k)));
    int32_t step = 0;
    std::memcpy(&step, head.data() + 4 + 12 * n + 8 * (k - 1), 4);
    EXPECT_EQ(step, 10 * k);
    for (int32_t i = 1; i <= n; ++i) {
      const double area = 10.0 * k + i;
      EXPECT_EQ(a(i), static_cast<float>(area));
      EXPECT_EQ(q(i), static_cast<float>(-0.5 * k * i));
      EXPECT_EQ(h(i), static_cast<float>(area / 2.0));
      EXPECT_EQ(real_at(rs, 4 * n * (k - 1) + 4 * (i - 1)),
                static_cast<float>(0.01 * k * network.nodes(i)->length));
    }
  }
  // A directory without its final separator names the same files.
  TestNetwork other;
  network_in(other, "network_set_other");
  other.output_directory = folder.string();
  other.create_network_result_files_1d();
  EXPECT_EQ(other.results.name, base.string());
}

TEST(ResultSet1d, AnOutputDirectoryDeeperThan255CharactersReceivesTheWholeSet) {
  TestNetwork network;
  network_in(network, "network_set_deep");
  const fs::path folder = test::temp_dir() / std::string(200, 'a') / std::string(100, 'b');
  fs::create_directories(folder);
  network.output_directory = folder.string() + "   ";
  network.create_network_result_files_1d();
  const std::string base = (folder / "network1").string();
  ASSERT_GT(base.size(), 255u);
  EXPECT_EQ(network.results.name, base);
  EXPECT_EQ(fs::file_size(base + ".RB"), 4u * network.node_count);
  set_step_values(network, 1);
  network.write_step_results_1d_fv();
  for (const char* e : {".RA", ".RH", ".RQ", ".RS"})
    EXPECT_EQ(fs::file_size(base + e), 4u * network.node_count) << e;
  NOLT_RESULTS_1D reader;
  reader.read_header_1d(base);
  EXPECT_EQ(reader.nb_steps, 1);
}

// The iterations or times at which a run stores its results.
std::vector<double> stored_at(TestNetwork& network, int32_t calls, double step) {
  std::vector<double> stored;
  for (int32_t c = 0; c < calls; ++c) {
    const int32_t before = network.stored_steps;
    network.write_results_1d_fv();
    if (network.stored_steps > before)
      stored.push_back(network.write_type == 1 ? network.iteration : network.current_time);
    network.iteration += 1;
    network.current_time += step;
  }
  return stored;
}

TEST(ResultSet1d, CadenceByIterationsAndByTime) {
  struct Case {
    int32_t write_type;
    double frequency, start;
    int32_t calls;
    double step;
    std::vector<double> expected;  // the first stored iterations or times
    double next_write_time;        // after the calls, in time mode
  };
  const std::vector<Case> cases = {
      {1, 10, 0, 25, 1.0, {0, 10, 20}, 0},
      {1, 2.9, 0, 5, 1.0, {0, 2, 4}, 0},
      {1, 0.5, 0, 3, 1.0, {0, 1, 2}, 0},  // a frequency below 1 stores every iteration
      {1, std::nan(""), 0, 3, 1.0, {0, 1, 2}, 0},  // as does one that is no number
      // An interval past what an iteration count can reach stores iteration 0 only.
      {1, 1e30, 0, 4, 1.0, {0}, 0},
      {1, 3e9, 0, 4, 1.0, {0}, 0},
      {2, 60, 0, 9, 25.0, {0, 75, 125, 200}, 240},
      // Started late: due at every call until the writing time has caught up.
      {2, 600, 3600, 62, 10.0, {3600, 3610, 3620, 3630, 3640, 3650, 3660, 4200}, 4800},
  };
  for (const Case& c : cases) {
    TestNetwork network;
    network.write_type = c.write_type;
    network.write_frequency = c.frequency;
    network.current_time = c.start;
    EXPECT_EQ(stored_at(network, c.calls, c.step), c.expected) << c.frequency;
    if (c.write_type != 1) {
      EXPECT_EQ(network.next_write_time, c.next_write_time) << c.frequency;
    }
  }
  // In time mode a time that is no number is never due, nor is any time once the writing time
  // has become no number: an interval that is no number stores the first call only.
  for (const auto& [frequency, start, stored] :
       {std::tuple{std::nan(""), 0.0, 1}, std::tuple{60.0, std::nan(""), 0},
        std::tuple{std::nan(""), std::nan(""), 0}}) {
    TestNetwork network;
    network.write_type = 2;
    network.write_frequency = frequency;
    network.current_time = start;
    stored_at(network, 5, 10.0);
    EXPECT_EQ(network.stored_steps, stored) << frequency << " " << start;
  }
  // Results off: nothing; the closing write stores whatever the flag holds.
  TestNetwork off;
  off.results_enabled = false;
  EXPECT_TRUE(stored_at(off, 3, 1.0).empty());
  off.write_all_results_1d_fv();
  EXPECT_EQ(off.stored_steps, 1);
}

TEST(ResultSet1d, InitialConditionFilesReadBackAsPositionValues) {
  TestNetwork network;
  const fs::path folder = network_in(network, "initial");
  set_step_values(network, 3);
  network.write_initial_conditions_1d();
  for (const auto& [extension, unknown, depth] :
       {std::tuple{".aini", 2, false}, std::tuple{".hini", 0, true}, std::tuple{".zini", 1, true},
        std::tuple{".qini", 3, false}}) {
    const std::string path = (folder / "river").string() + extension;
    const std::string text = test::read_file(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    // Each record on a line of its own, beginning with a blank.
    for (size_t at = text.find('\n'); at + 1 < text.size(); at = text.find('\n', at + 1))
      EXPECT_EQ(text[at + 1], ' ') << extension;
    Array2<int32_t> positions;
    Array1<double> values;
    network.read_position_value_file_1d(extension, positions, values);
    TestNetwork again;
    network_in(again, std::string("initial_again") + extension);
    again.put_values_from_vector_by_kind_1d(positions, values, 2, 1);
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      double expected = unknown >= 2 ? node.unknowns(unknown).start_value : 0.0;
      if (depth)
        expected = *node.section_values(2) + (unknown == 1 ? node.unknowns(1).start_value : 0.0);
      EXPECT_EQ(again.nodes(i)->unknowns(2).start_value, expected) << extension << " " << i;
    }
  }
}

TEST(ResultSet1d, BoundaryConditionFileOfTheConditionsInUse) {
  TestNetwork network;
  const fs::path folder = network_in(network, "conditions");
  network.nb_boundary_conditions = 4;
  VECTOR& first = network.skeleton.zones.zone(1).vectors.vector(1);
  VECTOR& second = network.skeleton.zones.zone(1).vectors.vector(2);
  BORDER_FV_1D& up = *network.border_at_vertex(*first.first_segment->vertex);
  BORDER_FV_1D& down = *network.border_at_vertex(*first.last_segment->vertex);
  up.control_code = 31;
  up.extra_values(2) = 12.5;
  down.control_code = 51;
  down.rating_coefficients.allocate(3);
  down.rating_coefficients(1) = 1.5, down.rating_coefficients(2) = 2,
  down.rating_coefficients(3) = 0.5;
  network.border_at_vertex(*second.first_segment->vertex)->control_code = 0;
  network.border_at_vertex(*second.last_segment->vertex)->control_code = 99;
  network.write_boundary_conditions_file_1d();
  const std::string text = test::read_file((folder / "river.cl").string());
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u);
  const auto values_of = [](const std::string& l) {
    std::vector<double> v;
    ListReader reader(l);
    double x;
    while (reader.read(x) == ListStatus::ok) v.push_back(x);
    return v;
  };
  // The count of the conditions written, not the 4 last read: the reader takes that many.
  EXPECT_EQ(values_of(lines[0]), (std::vector<double>{3}));
  EXPECT_EQ(values_of(lines[1]), (std::vector<double>{1, 1, 1, 3, 12.5}));
  EXPECT_EQ(values_of(lines[2]), (std::vector<double>{1, 1, -1, 51, 0}));
  EXPECT_EQ(values_of(lines[3]), (std::vector<double>{1.5, 2, 0.5}));
  EXPECT_EQ(values_of(lines[4]), (std::vector<double>{1, 2, -1, 99, 0}));
  // A vector out of use gives no line.
  first.used = false;
  network.write_boundary_conditions_file_1d();
  const std::string again = test::read_file((folder / "river.cl").string());
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 2);
}

TEST(ResultSet1d, NetworkStateRecords) {
  TestNetwork network;
  const fs::path folder = network_in(network, "state");
  const std::string path = (folder / "state.bin").string();
  const int32_t unit = get_free_unit();
  ASSERT_TRUE(open_unit(unit, path, "wb"));
  network.write_network_state_binary_1d(unit);
  close_unit(unit);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::vector<std::string> records;
  std::string bytes;
  while (read_unformatted_record(file, bytes)) records.push_back(bytes);
  std::fclose(file);
  // 3 size records, the coefficient count and its coefficient, the node count and 5 x 11 node
  // records, the border count (none are computed here).
  ASSERT_EQ(records.size(), 3u + 1u + 1u + 1u + 55u + 1u);
  EXPECT_EQ(records[0], std::string("\x01\x02\x02", 3));
  EXPECT_EQ(records[1], std::string("\x05\x03\x04\x04", 4));
  EXPECT_EQ(records[2], std::string("\x03\x00\x03", 3));
  int32_t count = 0;
  std::memcpy(&count, records[5].data(), 4);
  EXPECT_EQ(count, 5);
}

}  // namespace
}  // namespace nolt
