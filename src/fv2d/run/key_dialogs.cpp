// The dialogs behind the keys of a running 2D block: a diagnostic grid (W), the roughness of
// the computed cells (C), the result writing (F) and the locked cells (L). The time loop hands
// over the key's code after a step and carries on with the block as the dialog left it.
//
// Every answer is read from the block's console script when it has one, else from standard
// input. At the end of input a dialog returns at once and changes nothing more. An answer
// that should be a number and is not changes nothing: an answer read as it stands ends the
// dialog, an answer converted from its line counts as a choice that is not offered.

#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/console_answers.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/domain/inner_boundaries.hpp"

namespace nolt {

namespace {

// Console codes of the keys the block answers.
constexpr int32_t key_write_grid = 2;
constexpr int32_t key_coefficients = 3;
constexpr int32_t key_writing = 102;
constexpr int32_t key_lock = 108;

class KEY_DIALOG {
 public:
  KEY_DIALOG(BLOCKS_2D_FV_PW& block, std::istream& input)
      : block_(block), input_(input), answers_(input) {}

  void write_grid();
  void change_coefficients();
  void change_writing();
  void lock_or_free_cells();

 private:
  // A line of up to 255 characters; none at the end of input.
  std::optional<std::string> line() {
    std::string text;
    if (!read_console_line(input_, text)) return std::nullopt;
    if (text.size() > 255) text.resize(255);
    return text;
  }
  // The next answer read as it stands: the first item of the next line that holds one.
  std::optional<int32_t> integer_item() {
    const std::optional<std::string> item = answers_.read_text();
    int64_t v = 0;
    if (!item || !parse_list_integer(*item, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
      return std::nullopt;
    return static_cast<int32_t>(v);
  }
  std::optional<double> real_item() {
    const std::optional<std::string> item = answers_.read_text();
    double v = 0.0;
    if (!item || !parse_list_real(*item, v)) return std::nullopt;
    return v;
  }
  // The next line converted to a number; for a line that holds no number (the conversion has
  // said so) `none`, an answer that asks for nothing, so that a slip of the keyboard does not
  // end the run. Nothing at the end of input.
  template <class T>
  std::optional<T> converted_line(T (*convert)(std::string_view), T none) {
    const std::optional<std::string> text = line();
    if (!text) return std::nullopt;
    try {
      return convert(*text);
    } catch (const ProcessStop&) {
      return none;
    }
  }
  std::optional<int32_t> integer_line(int32_t none = 0) {
    return converted_line<int32_t>(text_to_integer, none);
  }
  std::optional<double> real_line() { return converted_line<double>(text_to_double, 0.0); }

  void show_writing(const char* indent);
  void rebuild_computed_lists();

  BLOCKS_2D_FV_PW& block_;
  std::istream& input_;
  CONSOLE_ANSWERS answers_;
};

NODE_2D_PURE_WATER& computed_node(BLOCKS_2D_FV_PW& block, int32_t k) {
  return static_cast<NODE_2D_PURE_WATER&>(block.computed_nodes.at(k));
}

void KEY_DIALOG::write_grid() {
  const std::optional<char> write = answers_.ask_character("Write to file? (Y/n)");
  if (!write || to_upper_case(std::string(1, *write)) == "N") return;
  write_list() << "1 - nodal circulation";
  write_list() << "2 - unsteady roughness";
  write_list() << "Which?";
  const std::optional<int32_t> which = integer_item();
  if (which != 1 && which != 2) return;
  NOLT_REAL_2D grid;
  grid.init_from_header_real_2d(block_.get_mesh_header());
  for (int32_t k = 1; k <= block_.computed_nodes.count; ++k) {
    NODE_2D_PURE_WATER& n = computed_node(block_, k);
    if (n.i < 1 || n.i > grid.nbx || n.j < 1 || n.j > grid.nby) continue;
    double value = 0.0;
    if (which == 1) {
      n.get_node_value_by_code(1, value);
    } else {
      const VALUE_RUN c = n.coefficients();
      const UNKNOWN_TRIPLES u = n.values();
      if (c.size() < 3 || u.count() < 4) continue;
      const double h = u.previous(2);
      const double q = std::hypot(u.previous(3), u.previous(4));
      value = c(1) * c(1) * std::fabs(c(3)) * q / std::pow(h + 1e-20, 4.0 / 3.0);
    }
    grid.values(n.i, n.j) = static_cast<float>(value);
  }
  write_list() << "filename?";
  const std::optional<std::string> name = line();
  if (!name) return;
  const std::string file = clean_text(*name);
  if (!file.empty()) grid.write_array_within_size(file);
}

void KEY_DIALOG::change_coefficients() {
  write_list() << "1 - roughness coefficient";
  write_list() << "2 - c2";
  const std::optional<char> which = answers_.ask_character("Which?");
  if (which != '1' && which != '2') return;
  write_list() << (which == '1' ? "New n value?" : "New c2 value?");
  const std::optional<double> value = real_item();
  if (!value || !(*value >= 0.0)) return;
  const int32_t entry = which == '1' ? 1 : 2;
  for (int32_t k = 1; k <= block_.computed_nodes.count; ++k) {
    const VALUE_RUN c = computed_node(block_, k).coefficients();
    if (c.size() >= entry) c(entry) = *value;
  }
}

void KEY_DIALOG::show_writing(const char* indent) {
  const std::string type = std::string(indent) + "type :";
  write_list() << type << block_.write_type;
  if (block_.write_type == 1) {
    write_list() << std::string(indent) + "frequency (iteration) :"
                 << detail::truncate_int32(block_.write_frequency);
  } else {
    write_list() << std::string(indent) + "frequency (seconds) :" << block_.write_frequency;
  }
}

void KEY_DIALOG::change_writing() {
  for (;;) {
    write_list() << "change of writing options :";
    show_writing(" ");
    write_list() << "new values...";
    for (;;) {
      write_list() << " type ? 1 = iteration, 2 = time";
      const std::optional<int32_t> type = integer_line();
      if (!type) return;
      if (*type == 1 || *type == 2) {
        block_.write_type = *type;
        break;
      }
      write_list() << "retry !";
    }
    for (;;) {
      double frequency = 0.0;
      if (block_.write_type == 1) {
        write_list() << " frequency ? (nb iteration --> integer)";
        const std::optional<int32_t> n = integer_line();
        if (!n) return;
        frequency = *n;
      } else {
        write_list() << " frequency ? (seconds --> double)";
        const std::optional<double> s = real_line();
        if (!s) return;
        frequency = *s;
      }
      if (frequency > 0.0) {
        block_.write_frequency = frequency;
        break;
      }
    }
    write_line("");
    write_list() << "New values are";
    show_writing("  ");
    write_list() << "OK = 1, KO = 0";
    // 1 confirms; any other number shows the values now in force and asks again.
    const std::optional<int32_t> ok = integer_item();
    if (!ok || *ok == 1) return;
  }
}

void KEY_DIALOG::lock_or_free_cells() {
  write_list() << "Do you want to lock nodes? (yes=1 / no=0)";
  const std::optional<int32_t> lock = integer_line();
  if (!lock) return;
  if (*lock == 1) {
    write_list() << "Based on :";
    write_list() << "  - a vector file = 0";
    write_list() << "  - a nolt array file = 1";
    const std::optional<int32_t> source = integer_line(-1);
    if (!source) return;
    for (;;) {
      write_list() << "Path to file? (\"x\" to stop)";
      const std::optional<std::string> answer = line();
      if (!answer) return;
      const std::string name = clean_text(*answer);
      // The file is looked up, and read, in the simulation directory.
      const std::string path = join_path(block_.directory, name);
      if (file_exists(path)) {
        if (source == 0) block_.lock_cells_from_vectors(path);
        if (source == 1) block_.lock_cells_from_vectors(std::nullopt, std::nullopt, path);
        break;
      }
      if (name == "x") break;
    }
  } else {
    write_list() << "Do you want to free all nodes ? (yes=1 / no=0)";
    const std::optional<int32_t> free = integer_line();
    if (!free) return;
    if (*free != 1) {
      write_list() << "Nothing to do! Try again...";
      return;
    }
    block_.clear_node_listed_flags_2d_fv();
  }
  rebuild_computed_lists();
}

void KEY_DIALOG::rebuild_computed_lists() {
  // The borders that stand in for others at the wet front give the places back, so that the
  // lists are built on the mesher's borders alone.
  for (int32_t p = 1; p <= block_.computed_borders.count; ++p) {
    BORDER_FV_2D* b = block_.computed_borders.items(p);
    if (b == nullptr || b->multiple) continue;
    auto& x = static_cast<BORDER_PURE_WATER&>(*b);
    if (x.side_links().replaced_border != nullptr) restore_inner_border(x);
  }
  for (int32_t k = 1; k <= static_cast<int32_t>(block_.block_borders.size()); ++k)
    if (block_.block_borders(k) != nullptr) block_.block_borders(k)->list_position = 0;
  for (int32_t k = 1; k <= static_cast<int32_t>(block_.block_nodes.size()); ++k)
    if (block_.block_nodes(k) != nullptr) block_.block_nodes(k)->list_position = 0;
  block_.find_computed_nodes_and_borders();
}

}  // namespace

void BLOCKS_2D_FV_PW::interactive_menu(int32_t code) { interactive_menu_2d_fv(code); }

void BLOCKS_2D_FV_PW::interactive_menu_2d_fv(int32_t code) {
  // The time loop hands over every pass's code, 0 when no key was pressed: only the four keys
  // have a dialog, and only a dialog may change cells.
  if (code != key_write_grid && code != key_coefficients && code != key_writing && code != key_lock)
    return;
  drying_marks.drop();
  KEY_DIALOG dialog(*this, console_script != nullptr ? *console_script : std::cin);
  switch (code) {
    case key_write_grid:
      dialog.write_grid();
      break;
    case key_coefficients:
      dialog.change_coefficients();
      break;
    case key_writing:
      dialog.change_writing();
      break;
    case key_lock:
      dialog.lock_or_free_cells();
      break;
    default:
      break;
  }
}

}  // namespace nolt
