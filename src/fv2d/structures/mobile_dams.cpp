#include "fv2d/structures/mobile_dams.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_lookup.hpp"
#include "fv2d/domain/inner_boundaries.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "fv2d/structures/section_records.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

constexpr double unknown_value = -99999.0;
constexpr uint8_t upstream_side = 2;
constexpr uint8_t downstream_side = 3;
constexpr uint8_t wall_side = 99;
constexpr int32_t dam_status = 7;
constexpr int32_t tunnel_status = 71;

// The sign of the segment a -> b for a border of the orientation: a flow crossing the line from
// its left to its right counts positive.
int32_t segment_sign(int8_t orientation, const VERTEX& a, const VERTEX& b) {
  if (orientation == 1) return a.y > b.y ? -1 : 1;
  return b.x > a.x ? -1 : 1;
}

// Calls f(border, sign) for the border under every segment of every vector of the zone.
template <class F>
void for_each_line_border(BLOCK_CONTEXT& block, const ZONE& line, F f) {
  for (int32_t v = 1; v <= line.vectors.count; ++v) {
    const VECTOR& vector = line.vectors.vector(v);
    const SEGMENT_PTR* r = vector.first_segment;
    for (int32_t s = 1; s <= vector.nb_segments && r != nullptr && r->next != nullptr;
         ++s, r = r->next) {
      BORDER_FV_2D* found = find_border_on_segment_2d_fv(block, *r->vertex, *r->next->vertex);
      if (found == nullptr || found->multiple) continue;
      BORDER_PURE_WATER& b = static_cast<BORDER_PURE_WATER&>(*found);
      f(b, segment_sign(b.orientation, *r->vertex, *r->next->vertex));
    }
  }
}

BORDER_PURE_WATER& side(BORDER_FV_2D& b, int32_t k) {
  BORDER_PURE_WATER* a = border_values(b).side_links().auxiliary_borders[static_cast<size_t>(k)];
  if (a == nullptr) stop("A mobile-dam border has no side border");
  return *a;
}

// The border of the code in x's place, its two sides ready for their imposed values.
BORDER_PURE_WATER* convert_with_sides(BORDER_PURE_WATER& x, int32_t code) {
  BORDER_PURE_WATER* d = convert_to_inner_bc_border(x, code);
  if (d == nullptr) return nullptr;
  for (int32_t k = 0; k <= 1; ++k) side(*d, k).allocate_border_bc_values();
  return d;
}

// The time mean of the section's discharge over the last `span` seconds of its history: the
// trapezoids of its records over the time they cover (the stack's own trapezoid average
// divides by the count of records, which would weigh the discharge by the time step).
double mean_recent_discharge(const STACK& history, double span) {
  if (history.top == nullptr) return 0.0;
  const STACK_VALUE* r = history.top;
  double area = 0.0, covered = 0.0;
  for (int32_t i = 1; i < history.count; ++i, r = r->previous) {
    const STACK_VALUE* p = r->previous;
    if (covered > 0.0 && history.top->time - p->time > span) break;
    area += (r->value + p->value) * 0.5 * (r->time - p->time);
    covered += r->time - p->time;
  }
  return covered > 0.0 ? area / covered : history.top->value;
}

}  // namespace

BLOCK_CONTEXT& MOBILE_DAM::block() const { return *parent->model; }

void MOBILE_DAM::read_mobile_dam_record(ListRecordFile& unit) {
  const std::string& file = unit.name();
  const auto fail = [&](const std::string& why) {
    stop("Error reading the file " + file + " at record " + std::to_string(unit.record_number()) +
         " (" + why + " of the structure " + name + ")");
  };
  // A value of the record that no law or move can use: no number, or out of its range.
  const auto finite = [&](double v, const std::string& what) {
    if (!std::isfinite(v)) fail(what + " " + format_shortest(v) + ", which is no finite number");
  };
  unit.read({&name}, "name");
  std::string token;
  unit.read({&token}, "regulation of " + name);
  if (!token.empty() && token[0] == '$') {
    // The law's digit is the token's second character; a lone "$" has none.
    if (token.size() < 2 || token[1] < '0' || token[1] > '9')
      fail("regulation token " + token + " without its digit");
    law_type = token[1] - '0';
    std::string flag;
    unit.read({&flag}, "regulation flag of " + name);
    if (ListReader(flag).read(regulated) != ListStatus::ok)
      fail("regulation flag " + flag + " is not T or F");
  } else if (token.compare(0, 2, ".t") == 0) {
    law_type = 1;
    regulated = true;
  } else if (token.compare(0, 2, ".f") == 0) {
    law_type = 1;
    regulated = false;
  }
  unit.read({&ramp_time_down}, "move down duration of " + name);
  if (!(ramp_time_down >= 0.0)) fail("a move down duration " + format_shortest(ramp_time_down) + " that is no number of 0 or more");
  unit.read({&ramp_time_up}, "move up duration of " + name);
  if (!(ramp_time_up >= 0.0)) fail("a move up duration " + format_shortest(ramp_time_up) + " that is no number of 0 or more");
  unit.read({&ramp_state}, "move state of " + name);
  if (ramp_state < 0 || ramp_state > 2) fail("a move state " + std::to_string(ramp_state) + " other than 0, 1 or 2");
  unit.read({&reserved_value}, "spare value of " + name);
  unit.read({&regulation_interval}, "regulation interval of " + name);
  if (!(regulation_interval > 0.0)) fail("a regulation interval that is not above 0");
  ramp_start_value = unknown_value;
  switch (law_type) {
    case 1: {
      unit.read({&law.first_law_parameter}, "x0 of " + name);
      finite(law.first_law_parameter, "a threshold x0");
      unit.read({&law.second_law_parameter}, "y0 of " + name);
      finite(law.second_law_parameter, "a value y0");
      unit.read({&law.law_count}, "breakpoint count of " + name);
      if (law.law_count < 1) fail("a law 1 without breakpoints");
      // Each breakpoint takes a line: a count beyond what is left of the file ends there.
      std::vector<double> x;
      for (int64_t k = 1; k <= law.law_count; ++k) {
        unit.read({&x.emplace_back()}, "breakpoint of " + name);
        finite(x.back(), "a breakpoint");
        // The cubic of each discharge interval is found by the breakpoints' order.
        if (k > 1 && !(x.back() > x[x.size() - 2])) {
          fail("a breakpoint " + format_shortest(x.back()) + " that does not follow the breakpoint " +
               format_shortest(x[x.size() - 2]));
        }
      }
      law.law_parameters.allocate(law.law_count);
      for (int64_t k = 1; k <= law.law_count; ++k)
        law.law_parameters(k) = x[static_cast<size_t>(k - 1)];
      law.law_coefficients.allocate(law.law_count + 1, 4);
      for (int64_t r = 1; r <= law.law_count + 1; ++r)
        unit.read({&law.law_coefficients(r, 1), &law.law_coefficients(r, 2),
                   &law.law_coefficients(r, 3), &law.law_coefficients(r, 4)},
                  "cubic coefficients of " + name);
      for (int64_t r = 1; r <= law.law_count + 1; ++r)
        for (int32_t c = 1; c <= 4; ++c) finite(law.law_coefficients(r, c), "a cubic coefficient");
      unit.read({&ramp_start_value}, "initial value of " + name);
      finite(ramp_start_value, "an initial value");
      break;
    }
    case 2:
      unit.read({&law.first_law_parameter}, "crest of " + name);
      finite(law.first_law_parameter, "a crest level");
      // The crest correction raises P / L to a fractional power: below 0 it has no number,
      // and the dam would impose a level of no number on its upstream sides.
      if (law.first_law_parameter < 0.0)
        fail("a crest level " + format_shortest(law.first_law_parameter) +
             " below 0, where the crest correction (P / L)^0.731 has no value");
      unit.read({&law.second_law_parameter}, "width of " + name);
      if (!(law.second_law_parameter > 0.0))
        fail("a weir of width " + format_shortest(law.second_law_parameter) + ", not above 0");
      break;
    case 3:
      law.law_parameters.allocate(3);
      for (int32_t k = 1; k <= 3; ++k) {
        unit.read({&law.law_parameters(k)}, "tunnel parameter of " + name);
        finite(law.law_parameters(k), "a tunnel parameter");
      }
      // The conduit's level divides by a1 and raises it to a power: at or below 0 it has no
      // number, and the rating would drop it unnoticed.
      if (!(law.law_parameters(1) > 0.0))
        fail("a tunnel parameter a1 " + format_shortest(law.law_parameters(1)) + ", not above 0");
      break;
    default:
      break;
  }
  target_value = ramp_start_value;
  imposed_value = unknown_value;
  last_interval = 0;
  instant_taken = false;
}

void MOBILE_DAM::init_mobile_dam(ListRecordFile& unit, const ZONE& first, const ZONE& second,
                                 std::optional<int32_t> tunnel) {
  read_mobile_dam_record(unit);
  if (tunnel && (*tunnel & 1) != 0)
    init_tunnel_borders(first, second);
  else
    init_dam_borders(first, second);
}

void MOBILE_DAM::init_dam_borders(const ZONE& dam_line, const ZONE& control_line) {
  BLOCK_CONTEXT& b = block();
  dam_borders.init_list_of_borders_2d_fv(10);
  // A polygon drawn as control line keeps no section; on the grid it is a staircase that ends
  // where it starts.
  const auto is_closed = [](const VECTOR& v) {
    return v.closed ||
           (v.nb_vertices > 2 && v.first_segment != nullptr && v.last_segment != nullptr &&
            v.first_segment->vertex->x == v.last_segment->vertex->x && v.first_segment->vertex->y == v.last_segment->vertex->y);
  };
  const bool closed = control_line.vectors.count >= 1 && is_closed(control_line.vectors.vector(1));
  // The discharge the law reads runs towards the dam, however the control line is drawn: a
  // control border counts the flow towards the nearest point of the dam line positive (the
  // drawing's sign decides only for a border level with that point).
  std::vector<VERTEX> dam_points;
  for (int32_t v = 1; v <= dam_line.vectors.count; ++v)
    for (const SEGMENT_PTR* r = dam_line.vectors.vector(v).first_segment; r != nullptr; r = r->next)
      if (r->vertex != nullptr) dam_points.push_back(*r->vertex);
  const auto towards_dam = [&](const BORDER_PURE_WATER& x, int32_t drawn) {
    const VERTEX* nearest = nullptr;
    double best = 0.0;
    for (const VERTEX& p : dam_points) {
      const double d = std::hypot(p.x - x.x(), p.y - x.y());
      if (nearest == nullptr || d < best) {
        best = d;
        nearest = &p;
      }
    }
    if (nearest == nullptr) return drawn;
    const double ahead = x.orientation == 1 ? nearest->x - x.x() : nearest->y - x.y();
    return ahead > 0.0 ? 1 : ahead < 0.0 ? -1 : drawn;
  };
  if (closed) {
    section_kind = 2;
  } else {
    section_kind = 1;
    section.init_integrated_border_discharge();
    section.increment = 10;
    section.configure_integrated_border_discharge(regulation_interval, regulation_interval / 20.0);
    for_each_line_border(b, control_line, [&](BORDER_PURE_WATER& x, int32_t sign) {
      if (x.status == 6 || x.status == 16) return;
      section.add_border_to_integrated_discharge(x, towards_dam(x, sign));
      b.averaged_borders.add_border_to_average_list(x, 2);
    });
  }
  // The side of the dam the control line stands on is its upstream side, however the dam
  // line is drawn: the segment's sign, which follows the drawing, decides only without one.
  std::vector<VERTEX> control_points;
  if (section_kind == 1) {
    for (int32_t v = 1; v <= control_line.vectors.count; ++v)
      for (const SEGMENT_PTR* r = control_line.vectors.vector(v).first_segment; r != nullptr; r = r->next)
        if (r->vertex != nullptr) control_points.push_back(*r->vertex);
  }
  const auto upstream_sign = [&](const BORDER_PURE_WATER& x, int32_t sign) {
    if (control_points.empty()) return sign;
    const double at = x.orientation == 1 ? x.x() : x.y();
    double nearest = 0.0, best = -1.0;
    for (const VERTEX& p : control_points) {
      const double d = std::hypot(p.x - x.x(), p.y - x.y());
      if (best < 0.0 || d < best) {
        best = d;
        nearest = x.orientation == 1 ? p.x : p.y;
      }
    }
    // The first side is that of the border's first cell, below the line in x or y.
    return nearest < at ? 1 : nearest > at ? -1 : sign;
  };
  for_each_line_border(b, dam_line, [&](BORDER_PURE_WATER& x, int32_t drawn) {
    if (x.status != 1 || x.list_position <= 0) return;
    const int32_t sign = upstream_sign(x, drawn);
    BORDER_PURE_WATER* d = convert_with_sides(x, dam_status);
    if (d == nullptr) return;
    BORDER_PURE_WATER& first = side(*d, 0);
    BORDER_PURE_WATER& second = side(*d, 1);
    first.type_of_bc = sign > 0 ? upstream_side : downstream_side;
    second.type_of_bc = sign > 0 ? downstream_side : upstream_side;
    b.averaged_borders.add_border_to_average_list(sign > 0 ? first : second, 3);
    dam_borders.add_border_to_list(*d);
  });
}

void MOBILE_DAM::init_tunnel_borders(const ZONE& outlet_line, const ZONE& intake_line) {
  BLOCK_CONTEXT& b = block();
  dam_borders.init_list_of_borders_2d_fv(10);
  section_kind = 1;
  section.init_integrated_border_discharge();
  section.increment = 10;
  section.configure_integrated_border_discharge(regulation_interval, regulation_interval / 20.0);
  // A computed border that stands for another gives its cells back to that one, which becomes
  // the tunnel border.
  const auto convert = [&](BORDER_PURE_WATER& x) -> BORDER_PURE_WATER* {
    if (x.list_position <= 0) return nullptr;
    BORDER_PURE_WATER* plain = &x;
    if (x.status != 1) {
      plain = apply_mobile_dam_to_border(x);
      if (plain == nullptr) return nullptr;
      block_structures(b).restored_borders.add_border_to_list(x);
    }
    return convert_with_sides(*plain, tunnel_status);
  };
  for_each_line_border(b, intake_line, [&](BORDER_PURE_WATER& x, int32_t sign) {
    BORDER_PURE_WATER* d = convert(x);
    if (d == nullptr) return;
    BORDER_PURE_WATER& in = side(*d, sign > 0 ? 0 : 1);
    side(*d, sign > 0 ? 1 : 0).type_of_bc = wall_side;
    in.type_of_bc = upstream_side;
    section.add_border_to_integrated_discharge(in, sign);
    b.averaged_borders.add_border_to_average_list(in, 3);
    dam_borders.add_border_to_list(*d);
  });
  const int32_t m = dam_borders.count;
  for_each_line_border(b, outlet_line, [&](BORDER_PURE_WATER& x, int32_t sign) {
    BORDER_PURE_WATER* d = convert(x);
    if (d == nullptr) return;
    side(*d, 0).type_of_bc = sign > 0 ? wall_side : downstream_side;
    side(*d, 1).type_of_bc = sign > 0 ? downstream_side : wall_side;
    dam_borders.add_border_to_list(*d);
  });
  if (dam_borders.count != 2 * m)
    b.log.write_stop_block(
        "Problem with tunnel - incoherence between 'nb' .tunnelin and 'nb' .tunnelout");
  // Water taken at the intake must go somewhere: without outlet the share has no length.
  if (m > 0 && dam_borders.count == m)
    stop("The tunnel " + name + " has no outlet border on a computed border of the block");
}

double MOBILE_DAM::evaluate_regulation_law(double q) const {
  switch (law_type) {
    case 1: {
      if (q <= law.first_law_parameter) return law.second_law_parameter;
      const int64_t n = law.law_count;
      const Array1<double>& x = law.law_parameters;
      int64_t r = 1;
      if (q >= x(n)) {
        r = n + 1;
      } else {
        for (int64_t i = 1; i <= n - 1; ++i)
          if (x(i) <= q) r = i + 1;
      }
      const Array2<double>& t = law.law_coefficients;
      return t(r, 1) * q * q * q + t(r, 2) * q * q + t(r, 3) * q + t(r, 4);
    }
    case 2: {
      const double p = law.first_law_parameter;
      const double l = law.second_law_parameter;
      const double hc = std::pow(q * q / 9.81 / (l * l), 1.0 / 3.0);
      return p + hc * (1.0 + 0.793 * std::pow(p / l, 0.731));
    }
    default:
      return target_value;
  }
}

void MOBILE_DAM::update_mobile_dam() {
  BLOCK_CONTEXT& b = block();
  const double t = b.current_time;
  if (section_kind == 1) {
    // The section's history opens at the run's start: the record of 0 its set-up leaves at
    // time 0 is no discharge of a run that starts later, and averaged into the first
    // regulation instant it would halve the discharge measured there.
    if (!instant_taken && section.history.count == 1 && section.history.top != nullptr)
      section.history.top->time = t;
    section.record_integrated_discharge_alt(t);
  }
  // Saturated at the 32-bit ends: a time far before or after 0 gives the far interval, no
  // undefined conversion. Rounded down, so that before time 0 too interval k runs from
  // (k - 1) to k regulation intervals (truncation would make interval 0 twice as long); from
  // time 0 on this is the truncation.
  const int32_t k = detail::truncate_int32(std::floor(t / regulation_interval + 1.0));
  bool fresh = false;
  double q1 = 0.0;
  if (k != last_interval || !instant_taken) {
    last_interval = k;
    instant_taken = true;
    fresh = true;
    double q = 0.0;
    if (section_kind == 1 && (law_type == 1 || law_type == 2 || law_type == 3)) {
      q = mean_recent_discharge(section.history, regulation_interval);
      if (law_type == 3) {
        // The tunnel's rating: the larger of its inlet and conduit levels.
        q1 = section.history.average_recent_stack_values(std::nullopt, regulation_interval, 1);
        const double a1 = law.law_parameters(1);
        const double t1 =
            351.6 + std::pow(std::pow(q1 / (0.42 * 120.0), 2) / (9.81 + 9.81), 1.0 / 3.0);
        const double w = 0.92 + 0.532 * std::pow(a1, 0.4163);
        const double u = std::pow(q1 / a1, 2) * 40.0 * w / (50.45 + 50.45);
        const double kk = 500.0 * 0.038 * 0.25 / 9.81 / 1.88;
        const double t2 =
            (339.0 - 0.92) + w + kk * std::pow(0.5 * q1 / 50.45, 2) + 0.6021 * u * u - 0.1502 * u;
        target_value = std::max(t1, t2);
        apply_tunnel_outlets(q1, law.law_parameters(2));
        ramp_start_value =
            ramp_start_value == unknown_value ? law.law_parameters(3) : last_ramp_value;
      } else {
        target_value = evaluate_regulation_law(q);
      }
    }
    if (ramp_start_value == unknown_value && law_type != 3) ramp_start_value = target_value;
    // A move still under way when the next instant comes goes on from the level it reached:
    // a move longer than the interval would otherwise start again from the same level at
    // every instant and never bring the dam to its law.
    if (law_type != 3 && (ramp_state == 1 || ramp_state == 2) && imposed_value != unknown_value)
      ramp_start_value = imposed_value;
    if (LOG_FILE& h = b.second_log; h.unit != 0) {
      h.write_to_file("", std::nullopt, t, false, false);
      h.write_to_file("", std::nullopt, q, false, false);
      h.write_to_file("", std::nullopt, target_value, false, false);
    }
    if (target_value > ramp_start_value) ramp_state = 2;
    if (target_value < ramp_start_value) ramp_state = 1;
  }
  double v = target_value;
  if (ramp_state == 1 || ramp_state == 2) {
    fresh = true;
    const double d = ramp_state == 2 ? ramp_time_up : ramp_time_down;
    const double e = std::max(0.0, t - (last_interval - 1) * regulation_interval);
    if (d > 0.0 && d >= e) {
      v = ramp_start_value + 0.5 * (target_value - ramp_start_value) * e / d;
      if (d >= regulation_interval) last_ramp_value = v;
    } else {
      // A move ends half-way for one step; one of no duration started at the very instant
      // the interval begins has no elapsed time to go by and ends at its target.
      v = d > 0.0 || e > 0.0 ? (target_value + ramp_start_value) / 2.0 : target_value;
      ramp_state = 0;
      ramp_start_value = target_value;
    }
  }
  apply_dam_value(v, fresh);
}

void MOBILE_DAM::apply_tunnel_outlets(double q1, double a2) {
  const int32_t m = dam_borders.count / 2;
  // The released discharge spread over the outlet borders by their own lengths: across x
  // the unit discharge q, across y a2 q. Counting a border across x by the cell width dx
  // instead would release Q1 dy / dx wherever the cells are not square.
  double spread = 0.0;
  for (int32_t i = m + 1; i <= 2 * m; ++i) {
    const BORDER_FV_2D& x = dam_borders.at(i);
    const int8_t o = border_values(x).orientation;
    const double l = border_section_length(x);
    spread += o == 1 ? l : o == 2 ? l * std::fabs(a2) : 0.0;
  }
  if (spread == 0.0) return;
  const double q = q1 / spread;
  const double r = a2 * q;
  for (int32_t i = m + 1; i <= 2 * m; ++i) {
    BORDER_FV_2D& x = dam_borders.at(i);
    const int8_t o = border_values(x).orientation;
    if (o != 1 && o != 2) continue;
    BORDER_PURE_WATER& first = side(x, 0);
    BORDER_PURE_WATER& second = side(x, 1);
    const bool out_first = first.type_of_bc == downstream_side;
    BORDER_PURE_WATER& out = out_first ? first : second;
    const int32_t d = o == 1 ? first.first_cell().i - second.first_cell().i
                             : first.first_cell().j - second.first_cell().j;
    if (d != -1 && d != 1) {
      wait_for_enter();
      write_line(" Probleme update valeur à un tunnel");
      continue;
    }
    // +1 when the released discharge runs along the axis.
    const double s = (o == 1) == out_first ? (d == 1 ? 1.0 : -1.0) : (d == 1 ? -1.0 : 1.0);
    const VALUE_RUN bc = out.bc_values();
    if (bc.size() < 3) continue;
    if (o == 1) {
      bc(2) = s * q;
      bc(3) = s * r;
    } else {
      bc(2) = s * r;
      bc(3) = s * q;
    }
  }
}

void MOBILE_DAM::apply_dam_value(double v, bool fresh) {
  const auto up_of = [](BORDER_FV_2D& x) -> BORDER_PURE_WATER& {
    BORDER_PURE_WATER& first = side(x, 0);
    return first.type_of_bc == upstream_side ? first : side(x, 1);
  };
  const auto down_of = [](BORDER_FV_2D& x) -> BORDER_PURE_WATER& {
    BORDER_PURE_WATER& first = side(x, 0);
    return first.type_of_bc == upstream_side ? side(x, 1) : first;
  };
  const auto set = [](BORDER_PURE_WATER& x, int32_t k, double value) {
    const VALUE_RUN bc = x.bc_values();
    if (k <= bc.size()) bc(k) = value;
  };
  if (law_type == 3) {
    if (!regulated) {
      write_line(" Absence de regulation sur un bord de type tunnel");
      wait_for_enter();
      return;
    }
    const int32_t m = dam_borders.count / 2;
    if (fresh)
      for (int32_t i = 1; i <= m; ++i) set(up_of(dam_borders.at(i)), 1, v);
    return;
  }
  // The downstream sides pass the discharge the upstream sides carry at the step's start, as
  // it stands, not times the ratio of the previous step to this one: under a fixed step the
  // block never sets its previous step, which stays 0 and would close the dam to all flow. The
  // upstream sides hold the dam's level at every step, at rest as during a move: rewritten
  // only at instants and during moves, they would keep the half-way level that a move's last
  // step writes until the next instant.
  if (regulated) imposed_value = v;
  for (int32_t i = 1; i <= dam_borders.count; ++i) {
    BORDER_FV_2D& x = dam_borders.at(i);
    BORDER_PURE_WATER& up = up_of(x);
    BORDER_PURE_WATER& down = down_of(x);
    if (regulated) {
      const bool along_x = border_values(x).orientation == 1;
      const double qn = up.state(along_x ? 3 : 4).value;
      const double qt = up.state(along_x ? 4 : 3).value;
      set(down, 2, qn);
      set(down, 3, qt);
      set(up, 1, v);
    } else {
      set(down, 2, 0.0);
      set(down, 3, 0.0);
      set(up, 1, down.state(1).value + down.state(2).value);
    }
  }
}

void MOBILE_DAMS::read_mobile_dams(std::string_view generic_name, BLOCK_CONTEXT& block,
                                   std::optional<bool> tunnel) {
  model = &block;
  tunnels = tunnel.value_or(false);
  const std::string base(trim_trailing_blanks(generic_name));
  const std::string record_name = base + (tunnels ? ".tunnel" : ".mobdam");
  ListRecordFile unit(record_name);
  const auto read_lines = [&](const std::string& name) {
    auto z = std::make_unique<ZONES>();
    z->read_zones_file(name, block.translation.x, block.translation.y);
    return z;
  };
  std::unique_ptr<ZONES> first_read =
      read_lines(base + (tunnels ? ".tunnelout.vec" : ".mobdam.vec"));
  std::unique_ptr<ZONES> second_read = tunnels ? read_lines(base + ".tunnelin.vec") : nullptr;
  unit.read({&nb}, "structure count");
  if (nb < 0)
    stop("Error reading the file " + record_name + " at record 1 (a negative count " +
         std::to_string(nb) + ")");
  if (tunnels && (nb != first_read->zones.count || nb != second_read->zones.count))
    block.log.write_stop_block(
        "Problem with tunnel - incoherence between 'nb' .tunnelin and 'nb' .tunnelout");
  if (!tunnels && nb != first_read->zones.count)
    block.log.write_stop_block(
        "Problem with mobile dam - incoherence between 'nb' .mobdam and 'nb' in .modam.vec");
  const HEADER_NOLT_ARRAY grid = block.get_mesh_header();
  std::unique_ptr<ZONES> first = first_read->discretize_zones_on_grid(grid);
  std::unique_ptr<ZONES> second = tunnels ? second_read->discretize_zones_on_grid(grid) : nullptr;
  const auto zone = [&](ZONES& set, int32_t i, const char* file, int32_t vectors) -> ZONE& {
    if (i > set.zones.count || set.zones.items(i)->vectors.count < vectors)
      stop("The structure " + std::to_string(i) + " of " + record_name + " has no zone " +
           std::to_string(i) + " with " + std::to_string(vectors) + " vectors in " + base + file);
    return *set.zones.items(i);
  };
  // Structure i takes zone i of each vector file.
  const int32_t zones =
      std::min(first->zones.count, tunnels ? second->zones.count : first->zones.count);
  if (nb > zones)
    zone(tunnels && second->zones.count < nb ? *second : *first, zones + 1,
         tunnels ? (second->zones.count < nb ? ".tunnelin.vec" : ".tunnelout.vec") : ".mobdam.vec",
         1);
  dams.allocate(nb);
  for (int32_t i = 1; i <= nb; ++i) {
    MOBILE_DAM& d = dams(i);
    d.parent = this;
    if (tunnels) {
      d.init_mobile_dam(unit, zone(*first, i, ".tunnelout.vec", 1),
                        zone(*second, i, ".tunnelin.vec", 1), 1);
    } else {
      // Dam i takes zone i: its first vector is the dam line, its second the control line.
      ZONE& z = zone(*first, i, ".mobdam.vec", 2);
      ZONE dam_line, control_line;
      dam_line.name = control_line.name = z.name;
      dam_line.vectors.init_vector_list();
      control_line.vectors.init_vector_list();
      dam_line.vectors.add_vector_to_list(&z.vectors.vector(1));
      control_line.vectors.add_vector_to_list(&z.vectors.vector(2));
      d.init_mobile_dam(unit, dam_line, control_line);
    }
    // A line on no computed border (beyond the grid, along the outline, on walls) leaves the
    // structure acting on nothing, or its law reading the discharge of no section.
    const auto on_nothing = [&](const char* line, const char* file, const std::string& why) {
      stop(std::string(tunnels ? "The tunnel " : "The mobile dam ") + d.name + " (structure " +
           std::to_string(i) + " of " + record_name + ") has its " + line + " (zone " +
           std::to_string(i) + " of " + base + file +
           ") on no computed border of the block: " + why);
    };
    if (tunnels) {
      // The intake sides are the tunnel's section.
      if (d.section.count == 0)
        on_nothing("intake line", ".tunnelin.vec", "the tunnel takes in nothing");
    } else {
      if (d.dam_borders.count == 0)
        on_nothing("dam line", ".mobdam.vec", "the dam acts on nothing");
      // Only a regulated dam reads its section, through laws 1 and 2.
      if (d.regulated && d.section_kind == 1 && (d.law_type == 1 || d.law_type == 2) &&
          d.section.count == 0)
        on_nothing("control line", ".mobdam.vec", "its law would read the discharge of no section");
    }
    // A regulated structure imposes its law's level: one that has no law, or whose law has no
    // discharge to read and no initial value, would impose the "no value" -99999 as a level.
    if (d.regulated) {
      const std::string head = std::string(tunnels ? "The tunnel " : "The mobile dam ") + d.name +
                               " (structure " + std::to_string(i) + " of " + record_name +
                               ") is regulated by law " + std::to_string(d.law_type) +
                               ", which gives it no level: ";
      if (d.law_type < 1 || d.law_type > 3) stop(head + "the laws are 1, 2 and 3");
      if (d.section_kind == 2 && (d.law_type != 1 || d.ramp_start_value == unknown_value)) {
        stop(head + "its control line (zone " + std::to_string(i) + " of " + base +
             ".mobdam.vec) is a closed polygon, so that the law reads no discharge" +
             (d.law_type == 1 ? ", and its initial value is -99999" : ""));
      }
    }
  }
  if (tunnels) {
    second->write_zones_file(base + "_computed.tunnelin.vec", block.translation.x,
                             block.translation.y);
    first->write_zones_file(base + "_computed.tunnelout.vec", block.translation.x,
                            block.translation.y);
  } else {
    first->write_zones_file(base + "_computed.mobdam.vec", block.translation.x,
                            block.translation.y);
  }
}

void MOBILE_DAMS::update_mobile_dams() {
  for (int32_t i = 1; i <= nb; ++i) dams(i).update_mobile_dam();
}

}  // namespace nolt
