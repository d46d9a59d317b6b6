#pragma once
// The geometry of cut cells on a block's grid: the crossings of an obstacle polygon with the
// grid lines, taken in pairs as the stretches of each line inside the polygon, and the open
// length of a cell side measured on the fine cut-cell source array.
//
// Grid lines: vertical line i (1 to nbx + 1) is x = origin_x + (i - 1) dx, between columns
// i - 1 and i; horizontal line j (1 to nby + 1) is y = origin_y + (j - 1) dy, between rows
// j - 1 and j. Side (i, j, orientation): orientation 1 the side on vertical line i in row j
// (west side of cell (i, j), length dy), orientation 2 the side on horizontal line j in
// column i (south side of cell (i, j), length dx).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nolt {

class BLOCK_CONTEXT;
class BORDER_FV_2D;
class NOLT_REAL_2D;
class VECTOR;
class ZONES;

// The node number of cell (i, j); 0 for a cell without node and for indices off the grid.
int32_t node_number_at(BLOCK_CONTEXT& block, int32_t i, int32_t j);

// The cell along an axis (origin o, step d) of a coordinate: the cell whose lower edge is at or
// below it, a point on a grid line or within single-precision 1e-6 below it taking the next.
int32_t cut_cell_index(double x, double o, double d);
// Whether the coordinate lies strictly inside its cell (more than 1e-8 from both edges).
bool strictly_inside_cell(double x, double o, double d);
// Whether the coordinate lies within 1e-8 above a grid line.
bool on_grid_line(double x, double o, double d);

// Twice the signed area of the polygon, counter-clockwise positive, summed about the block's
// origin.
double cut_polygon_area(const VECTOR& polygon, double origin_x, double origin_y);

// ---- the outlines ----

// The cut-cell rules read the first vector of each zone, the outline of the open domain,
// counter-clockwise (its inside is water) and the others, the obstacles and buildings,
// clockwise. The direction in which a user lists an outline carries no meaning: a vector
// listed the other way is turned, from the same first vertex (and the same closing one when
// the list repeats it), so that both listings give the same vertices in the same order. A
// vector of no area is left as it is.
void orient_cutcell_outlines(ZONES& zones);

// Stops, naming `source`, the vector, its zone and the vertex, when an in-use vertex is no
// finite number, or when a vertex of a domain outline (the first vector of a zone) lies out of
// the block's grid (its outer edges within 1e-8): the part of the domain beyond the grid would
// cut no side and lose the open length it bounds there (a part of an inflow line).
void check_cutcell_outlines(const BLOCK_CONTEXT& block, const ZONES& zones,
                            const std::string& source);

// The outlines checked, then turned as above (a set lent to the block is turned where it is).
void prepare_cutcell_outlines(const BLOCK_CONTEXT& block, ZONES& zones, const std::string& source);
// The name of the outlines lent to the block in its messages.
inline constexpr const char* lent_cutcell_outlines = "The block's cut-cell zone set";

// The block's cut-cell outlines of the file `path` (read with the block's translation),
// checked and turned.
void read_cutcell_outlines(const BLOCK_CONTEXT& block, const std::string& path, ZONES& zones);

// One stretch of a grid line inside a polygon: the line (its number), along it the coordinates
// of the two ends and their cells (the second end on a grid line taking the cell before it),
// and the cell across the line given by the first end. `horizontal` for a horizontal line,
// whose ends are x coordinates and whose cell across is a row.
struct LINE_STRETCH {
  bool horizontal = true;
  int32_t line = 0;
  int32_t across = 0;
  double first = 0.0;
  double second = 0.0;
  int32_t first_cell = 0;
  int32_t second_cell = 0;
};

// Cuts the polygon by the grid lines of the whole block and hands every pair of consecutive
// crossings of a line, horizontal lines from bottom to top then vertical lines from left to
// right, each along the line, to `stretch`.
// A line with an odd number of crossings (three or more) first writes "Nombre de segments d
// intersection horizontal (vertical) impair sur un contour ferme"; its last crossing, without
// partner, is left out.
void walk_polygon_stretches(const BLOCK_CONTEXT& block, const VECTOR& polygon,
                            const std::function<void(const LINE_STRETCH&)>& stretch);

// The value of an opening without measurement.
inline constexpr float no_opening = -999999.0f;

// The open length of a side measured on the source array by the "Cutcell border" method
// (0 to 3): the side lies on the vertical line x = line (`vertical`) or the horizontal line
// y = line, with its centre at `centre` along the line; dx and dy are the block's cell sizes.
// Rectangles leaving the source array are measured on the part inside it. no_opening when
// there is no value.
float measure_side_opening(const NOLT_REAL_2D& source, int32_t method, bool vertical, double line,
                           double centre, double dx, double dy);

// Stops, naming "Cutcell border", when the method is not one of 0 to 3.
void check_cutcell_border_method(int32_t method);

// The openings of a border (its centre, orientation and block) on the source array by the four
// methods, with its full length (dy for orientation 1, dx for 2); a border of another
// orientation leaves both unwritten.
void compute_length_border_from_mean_local_rows(const BORDER_FV_2D& border,
                                                const NOLT_REAL_2D& array, float& open_length,
                                                double& length);
void compute_length_border_from_min_local_rows(const BORDER_FV_2D& border,
                                               const NOLT_REAL_2D& array, float& open_length,
                                               double& length);
void compute_length_border_from_min_semicells(const BORDER_FV_2D& border,
                                              const NOLT_REAL_2D& array, float& open_length,
                                              double& length);
void compute_length_border_from_min_cells(const BORDER_FV_2D& border, const NOLT_REAL_2D& array,
                                          float& open_length, double& length);

// ---- walls thinner than a cell ----

using PLANE_POINT = std::array<double, 2>;

// The vertices of a polygon in chain order, its closing vertex not repeated.
std::vector<PLANE_POINT> polygon_vertices(const VECTOR& polygon);
// Whether the point lies inside the polygon (even-odd rule, either orientation).
bool point_in_polygon(const std::vector<PLANE_POINT>& polygon, const PLANE_POINT& p);
// Whether the segment from a to b meets the polygon: an end inside it, or a crossing or a
// touch of its outline.
bool segment_meets_polygon(const std::vector<PLANE_POINT>& polygon, const PLANE_POINT& a,
                           const PLANE_POINT& b);
// Whether some stretch of the segment from a to b, however short, lies inside none of the
// polygons: the segment leaves them, as it crosses a strip between two of them.
bool segment_leaves_polygons(const std::vector<std::vector<PLANE_POINT>>& polygons,
                             const PLANE_POINT& a, const PLANE_POINT& b);
// Whether the polygon parts the rectangle [x0, x1] x [y0, y1]: its outline leaves two or more
// separate stretches of the rectangle's outline outside it, as an obstacle thinner than the
// rectangle that runs across it does. One cell then holds the water of both sides.
bool polygon_parts_rectangle(const std::vector<PLANE_POINT>& polygon, double x0, double y0,
                             double x1, double y1);

}  // namespace nolt
