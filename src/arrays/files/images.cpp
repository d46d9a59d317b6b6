// Images of arrays: the palette update that spreads sixteen classes over the values of the
// selected cells, the pixmap painted through the palette, its conversion to other image forms
// (optionally georeferenced by a world file, a projection file and gdal_translate), and the
// import of an image into an integer array of packed colours.
//
// Every file is written under a name of its own first and renamed into place once complete;
// the working pixmaps and converted images are unique names beside the target that never
// remain.

#include <algorithm>
#include <cmath>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "arrays/files/image_import.hpp"
#include "arrays/files/pixmap.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/process/run_command.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// Files made on the way to an image, removed whatever happens (a stop included).
class WorkingFiles {
 public:
  WorkingFiles() = default;
  WorkingFiles(const WorkingFiles&) = delete;
  WorkingFiles& operator=(const WorkingFiles&) = delete;
  ~WorkingFiles() {
    for (const std::string& name : names_) delete_file(name);
  }
  std::string add(std::string name) {
    names_.push_back(name);
    return name;
  }

 private:
  std::vector<std::string> names_;
};

struct ImageFormat {
  const char* name;
  const char* world_extension;
  std::vector<std::string> driver_options;
  int64_t colour_limit = 0;  // the most colours an image of the form holds; 0: no limit
};

const ImageFormat* find_image_format(std::string_view format) {
  static const ImageFormat formats[] = {
      {"jpg", "jgw", {"-of", "JPEG"}},
      {"tif", "tfw", {"-of", "GTiff", "-co", "COMPRESS=LZW"}},
      {"png", "pgw", {"-of", "PNG"}},
      {"gif", "gfw", {"-of", "GIF"}, 256},
  };
  for (const ImageFormat& f : formats) {
    if (format == f.name) return &f;
  }
  return nullptr;
}

std::string base_name_of(const NOLT_ARRAY& a, const std::optional<std::string>& name) {
  return clean_text(name ? std::string_view(*name) : std::string_view(a.file_name));
}

int32_t checked_scale(std::optional<int32_t> scale) {
  const int32_t s = scale.value_or(1);
  if (s < 1) stop("The scale of an image must be at least 1, not " + integer_to_text(s));
  return s;
}

// A cell without data: NaN, or the array's no-data value when it has one (0 is every array's
// default, which the palette update's filter leaves out of the selection instead).
bool is_no_data(const NOLT_REAL_2D& a, float v) {
  return std::isnan(v) || (a.nullvalue != 0.0f && v == a.nullvalue);
}

// The number of distinct colours of pixels of `channels` bytes each.
int64_t distinct_colours(const std::vector<uint8_t>& pixels, int64_t channels) {
  std::vector<uint32_t> colours;
  colours.reserve(pixels.size() / static_cast<size_t>(channels));
  for (size_t k = 0; k + static_cast<size_t>(channels) <= pixels.size();
       k += static_cast<size_t>(channels)) {
    uint32_t c = 0;
    for (int64_t b = 0; b < channels; ++b) c = c << 8 | pixels[k + static_cast<size_t>(b)];
    colours.push_back(c);
  }
  std::sort(colours.begin(), colours.end());
  return std::unique(colours.begin(), colours.end()) - colours.begin();
}

// The pixmap of the array at `scale` into `target` (through a temporary of its own). Cells
// without data are white, or transparent when `with_alpha` makes it a four-channel pixmap
// (PAM, red, green, blue and alpha); cells left out of the selection are white. With `colours`
// given, it receives the number of distinct colours of the pixmap.
void write_pixmap_of(NOLT_REAL_2D& a, const std::string& target, int32_t scale,
                     bool with_alpha = false, int64_t* colours = nullptr) {
  a.update_palette_real_2d(a.nullvalue);
  const int64_t channels = with_alpha ? 4 : 3;
  const int64_t width = int64_t{scale} * std::max(a.nbx, 0);
  const int64_t height = int64_t{scale} * std::max(a.nby, 0);
  const int64_t bytes = storage_bytes({width, height}, channels);
  if (width > INT32_MAX || height > INT32_MAX || bytes < 0 || !a.values.is_allocated() ||
      a.values.size(1) < a.nbx || a.values.size(2) < a.nby) {
    stop("No image can be made of the array " + a.file_name + " at scale " +
         integer_to_text(scale));
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes), 255);
  for (int32_t j = 1; j <= a.nby; ++j) {
    for (int32_t i = 1; i <= a.nbx; ++i) {
      const float v = a.values(i, j);
      const bool no_data = is_no_data(a, v);
      if (!no_data && !mask_flag(a.mask(i, j, 1))) continue;
      if (no_data && !with_alpha) continue;
      const std::array<uint8_t, 4> rgba =
          no_data ? std::array<uint8_t, 4>{255, 255, 255, 0} : [&] {
            const std::array<uint8_t, 3> c = a.palette.get_palette_color(v);
            return std::array<uint8_t, 4>{c[0], c[1], c[2], 255};
          }();
      // The northern row of cells is at the top of the image.
      const int64_t row0 = int64_t{scale} * (a.nby - j);
      const int64_t col0 = int64_t{scale} * (i - 1);
      for (int64_t r = row0; r < row0 + scale; ++r) {
        uint8_t* p = pixels.data() + channels * (r * width + col0);
        for (int32_t c = 0; c < scale; ++c, p += channels) {
          for (int64_t k = 0; k < channels; ++k) p[k] = rgba[static_cast<size_t>(k)];
        }
      }
    }
  }
  if (colours != nullptr) *colours = distinct_colours(pixels, channels);
  WholeFile file;
  if (!file.open(target)) stop("Error writing file: " + target);
  if (with_alpha) {
    file.write("P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  } else {
    file.write(pixmap_header(static_cast<int32_t>(width), static_cast<int32_t>(height)));
  }
  file.write(pixels.data(), pixels.size());
  file.commit();
}

// Converts the array's pixmap into `target` in `format` (a converter format name), through
// working files that never remain.
bool has_no_data_cells(const NOLT_REAL_2D& a) {
  if (!a.values.is_allocated()) return false;
  return std::any_of(a.values.begin(), a.values.end(), [&](float v) { return is_no_data(a, v); });
}

// Forms with an alpha channel get the cells without data transparent (an array without such
// cells keeps an image without alpha); JPEG has none, and shows them white.
// A form that holds fewer colours than the picture has makes the converter reduce them: the
// image is read back to count what it kept, and the loss is reported.
void report_reduced_colours(const std::string& base, const std::string& format,
                            const std::string& image, const std::string& target,
                            int64_t before, int64_t limit) {
  WorkingFiles work;
  const std::string decoded = work.add(reserve_unique_file(base, ".ppm"));
  run_image_converter(format + ":" + command_file_argument(image), {"-depth", "8"},
                      "ppm:" + command_file_argument(decoded));
  const int64_t after = distinct_colours(read_pixmap_file(decoded).pixels, 3);
  write_line("WARNING: the " + to_upper_case(format) + " image " + target + " holds " +
             clean_text(integer_8_to_text(after)) + " colours of the picture's " +
             clean_text(integer_8_to_text(before)) + ": the form keeps at most " +
             clean_text(integer_8_to_text(limit)));
}

void convert_array_image(NOLT_REAL_2D& a, const std::string& base, int32_t scale,
                         const ImageFormat& format, const std::string& target) {
  WorkingFiles work;
  const std::string name = format.name;
  const bool alpha = name != "jpg" && has_no_data_cells(a);
  const std::string kind = alpha ? "pam" : "ppm";
  const std::string pixmap = work.add(reserve_unique_file(base, "." + kind));
  int64_t colours = 0;
  write_pixmap_of(a, pixmap, scale, alpha, format.colour_limit > 0 ? &colours : nullptr);
  const std::string image = work.add(reserve_unique_file(base, "." + name));
  run_image_converter(kind + ":" + command_file_argument(pixmap), {},
                      name + ":" + command_file_argument(image));
  if (format.colour_limit > 0 && colours > format.colour_limit) {
    report_reduced_colours(base, name, image, target, colours, format.colour_limit);
  }
  if (!move_file_over(image, target)) stop("Error writing file: " + target);
}

void write_world_file(const NOLT_REAL_2D& a, const std::string& name, int32_t scale) {
  const double px = a.dx / scale;
  const double py = a.dy / scale;
  const auto number = [](double v) { return double_to_text(v, 5) + "\n"; };
  // Lines 5 and 6: the centre of the upper-left pixel.
  const std::string text = number(px) + "0\n0\n" + number(-py) +
                           number(a.origx + a.translx + px / 2.0) +
                           number(a.origy + a.transly + a.nby * a.dy - py / 2.0);
  if (!write_whole_file(name, text)) stop("Error writing file: " + name);
}

// gdal_translate of `image` with the reference system; the image is replaced only once the
// translation has succeeded, with the side file of the projection that some drivers write.
void georeference_image(const std::string& base, const ImageFormat& format,
                        const std::string& image) {
  const int32_t epsg = 31370;
  write_lambert_prj_file(base + ".prj");
  WorkingFiles work;
  const std::string translated =
      work.add(reserve_unique_file(base, "." + std::string(format.name)));
  const std::string side = work.add(translated + ".aux.xml");
  std::vector<std::string> arguments{"-a_srs", "epsg:" + clean_text(integer_to_text(epsg))};
  arguments.insert(arguments.end(), format.driver_options.begin(), format.driver_options.end());
  arguments.push_back(command_file_argument(image));
  arguments.push_back(command_file_argument(translated));
  const int status = run_gdal_translate(arguments);
  if (status != 0) {
    stop("gdal_translate failed (status " + integer_to_text(status) + ") on " + image +
         ": the image is left without its reference system");
  }
  if (!move_file_over(translated, image)) stop("Error writing file: " + image);
  if (file_exists(side) && !move_file_over(side, image + ".aux.xml")) {
    stop("Error writing file: " + image + ".aux.xml");
  }
}

}  // namespace

void NOLT_REAL_2D::update_palette_real_2d(float null_value,
                                          std::optional<std::array<int32_t, 4>> window,
                                          std::optional<bool> force_filter,
                                          std::optional<bool> use_drawing_steps) {
  write_list() << "Update palette";
  if (!has_mask() || force_filter.value_or(false)) {
    write_list() << " - filetring null value";
    filter.filter_code = 6;
    filter.real_value = null_value;
    // Replaces the selection, or restricts it when the last cell operation asked to combine.
    apply_cell_operation_real_2d(filter);
    deselect_nan_nodata_cells(*this, null_value);
  }
  if (int64_t{nbx} * nby == 4) {
    palette.init_palette_four_classes();
    palette.needs_update = false;
    return;
  }
  palette.init_palette_default();

  write_list() << " - statistics";
  if (!statistics) statistics = std::make_unique<SAMPLE>();
  // The section of cells taken: the window (kept inside the grid) and, for a drawing, every
  // drawn group's first cell.
  int32_t i1 = 1, i2 = nbx, j1 = 1, j2 = nby;
  if (window) {
    i1 = std::max((*window)[0], 1);
    i2 = std::min((*window)[1], nbx);
    j1 = std::max((*window)[2], 1);
    j2 = std::min((*window)[3], nby);
  }
  i2 = static_cast<int32_t>(std::min<int64_t>(i2, values.size(1)));
  j2 = static_cast<int32_t>(std::min<int64_t>(j2, values.size(2)));
  const bool steps = use_drawing_steps.value_or(false);
  const int32_t sx = steps ? std::max(plot_step_x, 1) : 1;
  const int32_t sy = steps ? std::max(plot_step_y, 1) : 1;
  const int64_t ni = i2 >= i1 ? (int64_t{i2} - i1) / sx + 1 : 0;
  const int64_t nj = j2 >= j1 ? (int64_t{j2} - j1) / sy + 1 : 0;
  Array2<float> section(ni, nj);
  Array2<uint8_t> selected(ni, nj);
  for (int64_t b = 1; b <= nj; ++b) {
    const int64_t j = j1 + (b - 1) * sy;
    for (int64_t a = 1; a <= ni; ++a) {
      const int64_t i = i1 + (a - 1) * sx;
      section(a, b) = values(i, j);
      const bool in_mask = i <= mask.size(1) && j <= mask.size(2) && mask_flag(mask(i, j, 1));
      // Cells without data never stretch the classes.
      const float v = values(i, j);
      const bool no_data = std::isnan(v) || (null_value != 0.0f && v == null_value);
      selected(a, b) = in_mask && !no_data ? mask_true : mask_false;
    }
  }
  SAMPLE& sample = *statistics;
  sample.init_sample_from_real_2d(section, &selected);

  write_list() << " - distribution of colors";
  // Without any selected cell the classes stay those of the default palette.
  if (sample.n_included > 0) {
    sample.evalMaxMin();
    sample.build_sample_histogram();
    int64_t total = 0;
    for (int32_t c = 1; c <= sample.n_classes; ++c) total += sample.class_counts(c);
    const int64_t per_class = std::max<int64_t>(total / 15, 1);
    const double lowest = sample.min_value;
    palette.class_values(1) = lowest;
    palette.class_values(16) = sample.max_value;
    for (int32_t k = 2; k <= 15; ++k) {
      const int64_t target = std::min<int64_t>(per_class * (k - 1), INT32_MAX);
      const int32_t c =
          find_class_of_cumulated_count(sample.class_counts, static_cast<int32_t>(target));
      palette.class_values(k) = lowest + (c - 1) * sample.class_width;
    }
  }
  if (int64_t{nbx} * nby > 1000000) statistics.reset();
  palette.needs_update = false;
}

void NOLT_REAL_2D::write_ppm_real_2d(std::optional<std::string> name,
                                     std::optional<int32_t> scale) {
  write_pixmap_of(*this, base_name_of(*this, name) + ".ppm", checked_scale(scale));
}

void NOLT_REAL_2D::write_png_real_2d(std::optional<std::string> name,
                                     std::optional<int32_t> scale) {
  const std::string base = base_name_of(*this, name);
  convert_array_image(*this, base, checked_scale(scale), *find_image_format("png"), base + ".png");
}

void NOLT_REAL_2D::export_image_real_2d(std::string_view format, std::optional<std::string> name,
                                        std::optional<int32_t> scale,
                                        std::optional<bool> georeference) {
  // The format becomes part of the converter's and gdal_translate's arguments: only the four
  // image forms are taken.
  const ImageFormat* f = find_image_format(format);
  if (f == nullptr) {
    stop("Image format not available for export: " + std::string(format) +
         " (jpg, tif, png or gif)");
  }
  const std::string base = base_name_of(*this, name);
  const int32_t s = checked_scale(scale);
  const std::string image = base + "." + f->name;
  convert_array_image(*this, base, s, *f, image);
  if (georeference.value_or(false)) {
    write_world_file(*this, base + "." + f->world_extension, s);
    georeference_image(base, *f, image);
  }
}

void NOLT_INTEGER_2D::import_jpeg_integer_2d(std::optional<std::string> name,
                                             std::optional<std::string> extension,
                                             const HEADER_NOLT_ARRAY* header) {
  std::string base;
  std::string ext;
  if (name && extension) {
    base = *name;
    ext = *extension;
  } else if (name) {
    base = remove_file_extension(*name);
    ext = get_file_extension(clean_text(*name));
  } else {
    base = clean_text(file_name);
    ext = ".jpg";
  }
  const std::string image = concatenate_texts(base, ext);

  // The working pixmap goes to the working folder, under a name of its own.
  WorkingFiles work;
  const std::string pixmap = work.add(reserve_unique_file(get_file_name_of_path(base), ".ppm"));
  run_image_converter(command_file_argument(image), {"-depth", "8"},
                      "ppm:" + command_file_argument(pixmap));
  fill_integer_2d_from_pixmap(*this, read_pixmap_file(pixmap), image);

  if (header != nullptr) {
    // The header gives the whole image's width and height as its cell sizes.
    dx = header->dx / nbx;
    dy = header->dy / nby;
    origx = header->origx;
    origy = header->origy;
    return;
  }
  origx = 0.0;
  origy = 0.0;
  dx = 1.0;
  dy = 1.0;
  const std::string upper = to_upper_case(clean_text(ext));
  const std::string world = concatenate_texts(base, ".jgw");
  if ((upper != ".JPG" && upper != ".JPEG") || !file_exists(world)) return;
  if (const std::optional<IMAGE_PLACEMENT> p = read_image_world_file(world, nby)) {
    dx = p->dx;
    dy = p->dy;
    origx = p->origx;
    origy = p->origy;
  }
}

}  // namespace nolt
