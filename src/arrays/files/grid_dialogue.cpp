#include "arrays/files/grid_dialogue.hpp"

#include <cmath>

#include "core/console/console.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

template <class T>
T given(std::optional<T> answer) {
  if (!answer) throw END_OF_INPUT{};
  return *answer;
}

// The count of one axis, or from its end when the count given is 0.
int32_t ask_axis_count(GRID_DIALOGUE& d, WINDOW_ANSWERS answers, const char* count_question,
                       const char* end_question, double origin, double size) {
  const int32_t n =
      answers == WINDOW_ANSWERS::checked ? d.count(count_question) : d.integer(count_question);
  if (n != 0) return n;
  for (;;) {
    const double end = d.real(end_question);
    const int32_t k = detail::truncate_int32((end - origin) / size);
    if (k > 0) return k;
    write_list() << "Try again...";
  }
}

}  // namespace

char GRID_DIALOGUE::character(std::string_view question) {
  return given(answers_.ask_character(question));
}
int32_t GRID_DIALOGUE::integer(std::string_view question) {
  return given(answers_.ask_integer(question));
}
double GRID_DIALOGUE::real(std::string_view question) { return given(answers_.ask_real(question)); }
std::string GRID_DIALOGUE::text() { return given(answers_.read_text()); }

double GRID_DIALOGUE::cell_size(std::string_view question) {
  // Every cell index divides by it.
  for (;;) {
    const double d = real(question);
    if (d > 0.0 && std::isfinite(d)) return d;
    write_list() << "Try again...";
  }
}

int32_t GRID_DIALOGUE::count(std::string_view question) {
  for (;;) {
    const int32_t n = integer(question);
    if (n >= 0) return n;
    write_list() << "Try again...";
  }
}

void report_grid_header(const HEADER_NOLT_GENERIC& h) {
  write_list() << "dx: " << h.dx;
  write_list() << "dy: " << h.dy;
  write_list() << "origx: " << h.origx;
  write_list() << "origy: " << h.origy;
  write_list() << "endx: " << h.nbx * h.dx + h.origx;
  write_list() << "endy: " << h.nby * h.dy + h.origy;
  write_list() << "nbx: " << h.nbx;
  write_list() << "nby: " << h.nby;
  write_line("");
}

HEADER_NOLT_ARRAY ask_grid_window(GRID_DIALOGUE& d, WINDOW_ANSWERS answers) {
  const bool checked = answers == WINDOW_ANSWERS::checked;
  for (;;) {
    HEADER_NOLT_ARRAY w;
    write_line("");
    w.dx = checked ? d.cell_size("dx?") : d.real("dx?");
    w.dy = checked ? d.cell_size("dy?") : d.real("dy?");
    w.origx = d.real("origx?");
    w.origy = d.real("origy?");
    w.nbx = ask_axis_count(d, answers, "nbx? (0 if you prefer endx)", "endx?", w.origx, w.dx);
    w.nby = ask_axis_count(d, answers, "nby? (0 if you prefer endy)", "endy?", w.origy, w.dy);
    write_line("");
    report_grid_header(w);
    if (d.character("OK? (1=yes - 0 = no)") == '1') return w;
  }
}

std::string ask_points_file_name(std::optional<std::string_view> given_name, GRID_DIALOGUE& d) {
  if (given_name) return std::string(*given_name);
  write_list() << "Filename with full or relative path";
  write_list() << "example : ..\\myfile.xyz or p:\\contrats\\test.xyz";
  return d.text();
}

void survey_message() {
  write_line("");
  write_list() << "Searching data properties...";
  write_line("");
}

void waiting_message() { write_list() << " import -- Waiting please..."; }

std::string task_file_name(const std::string& name, int32_t n) {
  return concatenate_texts(name, "_" + clean_text(integer_to_text(n)) + ".bin");
}

}  // namespace nolt
