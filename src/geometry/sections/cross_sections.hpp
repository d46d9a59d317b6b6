#pragma once
// River cross sections. A CROSS_SECTIONS set is a zone set whose first zone holds the sections
// in their current order, together with the river axis they cross (the skeleton), its
// resampled copy and the profiles of that copy. A CROSS_SECTION is a polyline whose vertices
// are the surveyed profile: x the distance along the section from its start point, y the bed
// elevation. 99999 marks a bank value or limit that is not set.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class NOLT_REAL_2D;

// A bank value or limit that is not set.
inline constexpr double no_bank_value = 99999.0;

// Declared with the sections; nothing here makes, reads or writes one.
struct PROPERTIES_CROSS_SECTION {};

class CROSS_SECTION : public VECTOR {
 public:
  CROSS_SECTION();
  ~CROSS_SECTION() override;

  // The attribute record of the section file (one line, ending with a line feed).
  void read_vector_attributes(VectorFileLines& in) override { read_cross_section_attributes(in); }
  void write_vector_attributes(std::string& out) const override {
    write_cross_section_attributes(out);
  }
  virtual void read_cross_section_attributes(VectorFileLines& in);
  virtual void write_cross_section_attributes(std::string& out) const;
  // The profile's lengths always in the dimension of its vertices (the plan flag is ignored).
  void compute_vector_lengths(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                              bool plan_view = false) override;

  // Depths at every distinct bed level (refined to steps of at most dz, topped by vertical
  // walls of wall_height), with area, wetted perimeter and, with 4 columns, top width.
  virtual void build_section_relation_table(std::optional<int32_t> column_count = std::nullopt,
                                            std::optional<double> dz = std::nullopt,
                                            std::optional<double> wall_height = std::nullopt);
  // Area, wetted perimeter and top width at a depth above the stored lowest bed elevation.
  virtual void compute_section_wetted_geometry(double depth, double& area, double& perimeter,
                                               double& width) const;

  // Where the trace first crosses a selected polyline of the skeleton, zones and polylines in
  // order: bed_point, curvilinear_position and axis_vector. No crossing changes nothing.
  virtual void locate_section_on_axis(ZONES& skeleton);
  // Start and end points moved to the banks (distances along the trace), the profile cut
  // between them and both bank distances 99999. A trace of no length stops.
  virtual void apply_section_limits();

  // Where the trace crosses each bank polyline (the first crossing in the bank's order, every
  // crossing inserted into the bank): the crossing vertex and its plan distance from the start
  // point. No crossing: the left distance 0, the right one the trace length.
  virtual void locate_banks_on_section(VECTOR& left, VECTOR& right);
  // Appends to the polyline the section in plan with its elevations: the profile points on the
  // chord from the start point at their profile distances, the last on the end point. A trace
  // of no length stops.
  virtual void build_section_trace_3d(VECTOR& polyline);

  // Start and end points (plan) become new vertices and the trace runs from one to the other.
  void set_trace_points(double start_x, double start_y, double end_x, double end_y);

  int32_t integer_attribute_1 = 0;
  int32_t integer_attribute_2 = 0;
  double real_attribute = 0.0;
  bool logical_attribute_1 = false;
  bool logical_attribute_2 = true;
  int32_t section_number = 0;
  std::unique_ptr<VERTEX> end_point;
  std::unique_ptr<VERTEX> start_point;  // origin of the distances along the section
  VERTEX left_bank;   // x: distance from the start point; y: bank value (99999: not set)
  VERTEX right_bank;
  std::unique_ptr<VERTEX> bed_point;
  bool logical_attribute_3 = false;
  double curvilinear_position = 0.0;
  VECTOR* axis_vector = nullptr;           // the skeleton polyline crossed; not owned
  VERTEX* left_bank_crossing = nullptr;    // shared with the bank polyline
  VERTEX* right_bank_crossing = nullptr;
  VECTOR trace;                            // start_point, then end_point (the same objects)
  TABULAR_VALUES relation_table;           // depth, area, wetted perimeter, top width
  // Minimum x, minimum y (the lowest bed, origin of the depths), maximum x, maximum y.
  double profile_bounds[4] = {0.0, 0.0, 0.0, 0.0};
};

class CROSS_SECTIONS : public ZONES {
 public:
  CROSS_SECTIONS() = default;
  ~CROSS_SECTIONS() override = default;

  // The section file replaces the vector file of a plain zone set.
  void read_zones_file(std::string_view file_name, std::optional<double> dx = std::nullopt,
                       std::optional<double> dy = std::nullopt, bool use_file_translation = false,
                       bool with_values = false) override;
  void write_zones_file(std::string_view file_name, std::optional<double> dx = std::nullopt,
                        std::optional<double> dy = std::nullopt, bool use_own_translation = false,
                        bool with_values = false) override;
  // Appends a zone "all_cross_sections" of the file's sections; the shifts are subtracted from
  // the profile coordinates. Two section counts that differ stop.
  virtual void read_cross_sections(std::string_view file_name,
                                   std::optional<double> dx = std::nullopt,
                                   std::optional<double> dy = std::nullopt);
  // Sections 1..nb_sections of the first zone, the shifts added to the profile coordinates.
  virtual void write_cross_sections(std::string_view file_name,
                                    std::optional<double> dx = std::nullopt,
                                    std::optional<double> dy = std::nullopt);

  // The relation table between two sections at a weight (0: section_a, 1: section_b); the
  // caller owns it.
  // Only tables of 3 or 4 columns are interpolated; other counts stop.
  virtual std::unique_ptr<TABULAR_VALUES> interpolate_cross_section(CROSS_SECTION& section_a,
                                                                    CROSS_SECTION& section_b,
                                                                    double weight);
  // The same for vectors number_a and number_b of the first zone, which must be sections.
  virtual std::unique_ptr<TABULAR_VALUES> interpolate_sections_by_number(int32_t number_a,
                                                                         int32_t number_b,
                                                                         double weight);
  // Vector i of the first zone when it is a section; null otherwise.
  virtual CROSS_SECTION* get_section_by_index(int32_t i) const;

  // Relation tables of the selected sections of the first zone (dz only when positive).
  virtual void build_all_relation_tables(int32_t column_count, double dz, double wall_height);
  // One zone of resampled copies and one of their profiles per skeleton zone that has
  // selected polylines; the zones and polylines are then numbered.
  virtual void resample_river_axis(double step, double tolerance);
  virtual void locate_sections_on_axis();
  // Sections located on the axis first, grouped by axis polyline in the order of their first
  // appearance, each group by curvilinear position; nb_sections counts them, the others are
  // unselected. A section moved to position k is numbered k.
  virtual void sort_sections_along_axis();
  virtual void apply_all_section_limits();
  // directory / generic_name ".lengths": the segment lengths of the selected resampled
  // polylines.
  virtual void write_axis_lengths();

  // The whole preparation of a 1D river model's geometry: the skeleton and the section file
  // read, the axis resampled, the sections located, sorted, cut and tabulated, the geometry
  // files written, then the sections in use to directory / generic name ".sxy".
  virtual void create_1d_geometry(std::string_view directory, std::string_view generic_name,
                                  std::string_view section_file, std::string_view skeleton_file,
                                  double step, double tolerance, int32_t column_count, double dz,
                                  double wall_height);
  // The simulation creator's entry to create_1d_geometry, with the options as it holds them.
  virtual void set_sections_file(std::string_view directory, std::string_view generic_name,
                                 std::string_view section_file, std::string_view skeleton_file,
                                 double& step, double& tolerance, int32_t& column_count,
                                 double& dz, double& wall_height);
  // The axis with the sections' bed levels (".vecz", "_lengths.vecz"), ".lengths", one
  // relation file "tv_<zone>_<polyline>_<point>.tv" per segment of an axis polyline that
  // carries sections, and their lists ".gtv", ".ptv" and ".banks".
  virtual void write_1d_model_geometry();

  // The bank crossings of sections 1..nb_sections; with cut, every section then cut to them.
  virtual void locate_banks_on_sections(VECTOR& left, VECTOR& right,
                                        std::optional<bool> cut = std::nullopt);
  // The set's zones replaced by one zone of sections, one per selected polyline (x, y, z) of
  // the zone read from the file (when it exists) or else of `zone`. Without either source:
  // "Nothing to do ! - Retry !" and the set stays as it was.
  virtual void build_sections_from_vectors(ZONE* zone = nullptr,
                                           std::optional<std::string_view> file_name = std::nullopt);
  // The sections in use as 3D polylines in one zone of a vector file.
  virtual void write_sections_3d(std::string_view file_name);

  // The JSON description of sections 1..nb_sections (which must be sections) and of the first
  // skeleton polyline, densified at the spacing; plan coordinates shifted by (tx, ty), or by
  // the set's own translation with use_set_translation. A skeleton without zone stops.
  virtual void export_sections_json(std::string_view file_name, double spacing,
                                    std::optional<double> tx = std::nullopt,
                                    std::optional<double> ty = std::nullopt,
                                    std::optional<bool> use_set_translation = std::nullopt);

  // The river bed gridded from surveyed sections: sections built from the source zone's
  // selected polylines, placed along the axis (added to the skeleton), located on the banks
  // and cut there; with a base name, base ".sxy" and base ".json" written. Every section must
  // cross both banks, else the missing crossings are listed and the run stops. Each reach
  // between two consecutive sections is then lofted between its bank pieces and interpolated
  // onto the array (cells outside keep their values), and with a base name written as
  // base <reach> ".tri". A reach the surface builder refuses is skipped.
  virtual void grid_river_bed_from_sections(ZONE& source, VECTOR& left_bank, VECTOR& axis,
                                            VECTOR& right_bank, NOLT_REAL_2D& array,
                                            std::optional<std::string_view> base_name =
                                                std::nullopt);

  ZONES skeleton;        // the river axis; a polyline takes part while selected (in_use)
  ZONES resampled_axis;  // per skeleton zone with selected polylines, their resampled copies
  ZONES axis_profiles;   // per resampled polyline, its profile (distance, 0, z)
  int32_t nb_sections = 0;
  std::string directory;
  std::string generic_name;
};

// The simulation creator's geometry step: a cross-section set in its default state for this
// one call (the form the libraries install for the creator).
void set_sections_file_of_default_set(std::string_view directory, std::string_view generic_name,
                                      std::string_view section_file,
                                      std::string_view skeleton_file, double& step,
                                      double& tolerance, int32_t& column_count, double& dz,
                                      double& wall_height);

}  // namespace nolt
