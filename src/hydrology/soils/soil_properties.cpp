#include "hydrology/soils/soil_properties.hpp"

#include <cstdio>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/free_format_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

namespace {

struct TEXTURE_ROW {
  const char* name;
  double theta_r, theta_s, ks, alpha, n;
};

constexpr TEXTURE_ROW texture_rows[12] = {
    {"Sand", 0.045, 0.43, 8.25e-5, 14.5, 2.68},
    {"Loamy sand", 0.057, 0.43, 4.05e-5, 12.4, 2.78},
    {"Sandy loam", 0.065, 0.41, 1.23e-5, 7.5, 1.89},
    {"Loam", 0.078, 0.43, 2.89e-6, 3.6, 1.56},
    {"Silt loam", 0.067, 0.45, 1.25e-6, 2.0, 1.41},
    {"Sandy clay loam", 0.1, 0.39, 3.63e-6, 5.9, 1.48},
    {"Clay loam", 0.098, 0.41, 7.18e-7, 1.9, 1.31},
    {"Silty clay loam", 0.089, 0.43, 1.97e-7, 1.0, 1.23},
    {"Sandy clay", 0.1, 0.38, 3.37e-7, 2.7, 1.23},
    {"Silty clay", 0.07, 0.36, 5.78e-8, 0.5, 1.09},
    {"Clay", 0.068, 0.38, 5.67e-7, 0.8, 1.09},
    {"New-Mexico", 0.102, 0.368, 9.22e-5, 3.35, 2.0},
};

// Items of a free-format file read in turn; an item may run on over further lines, and what
// follows the last item of a record on its last line is ignored.
class ItemCursor {
 public:
  explicit ItemCursor(FreeFormatFile& file) : file_(file) {}

  // Starts a new record: the next item comes from the next line.
  void next_record() { reader_.reset(); }

  template <class T>
  void read(T& value, const std::string& what) {
    for (;;) {
      if (!reader_) {
        line_ = file_.read_record(what);
        reader_.emplace(line_);
      }
      const ListStatus status = reader_->read(value);
      if (status == ListStatus::ok || status == ListStatus::null_value) return;
      if (status == ListStatus::error) file_.fail(what, "a value cannot be read");
      reader_.reset();
    }
  }

 private:
  FreeFormatFile& file_;
  std::string line_;
  std::optional<ListReader> reader_;
};

// A text in single quotes with its apostrophes doubled, so that it reads back whole: a name
// ("Limon d'argile") or a group letter that is an apostrophe.
std::string quoted_soil_text(const std::string& text) {
  std::string quoted = "'";
  for (const char ch : text) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
  return quoted + "'";
}

}  // namespace

std::unique_ptr<SOIL_PARAMS> make_soil_law(int32_t law_code) {
  switch (law_code) {
    case 1: return std::make_unique<VANGENUCHTEN_PARAMS>();
    case 2: return std::make_unique<LINEAR_PARAMS>();
    case 3: return std::make_unique<LINEAR_UNBOUNDED_PARAMS>();
    case 4: return std::make_unique<LINEAR_BYPARTS_PARAMS>();
    default: return nullptr;
  }
}

void DEFAULT_VG_SOILS::fill_default_van_genuchten_soils() {
  n_textures = 12;
  textures.allocate(n_textures);
  for (int32_t i = 1; i <= n_textures; ++i) {
    const TEXTURE_ROW& row = texture_rows[i - 1];
    VANGENUCHTEN_PARAMS& t = textures(i);
    t.name = fit_soil_name(row.name);
    t.theta_r = row.theta_r;
    t.theta_s = row.theta_s;
    t.k_sat = {row.ks, row.ks, row.ks};
    t.alpha = row.alpha;
    t.n = row.n;
    t.initialise();  // head_wet, head_dry, head_span
  }
}

void SOIL_PROPERTIES::allocate_soil_classes() {
  if (classes.is_allocated() || group_deep.is_allocated()) {
    // The fill that set a new count fails: the table keeps counting the classes it holds.
    n_classes = static_cast<int32_t>(classes.size());
    stop("The soil classes are already allocated");
  }
  const int32_t n = std::max(n_classes, 0);
  classes.allocate(n);
  group_deep.allocate(n);
  group_shallow.allocate(n);
}

void SOIL_PROPERTIES::read_soil_properties(std::string_view file_name) {
  FreeFormatFile file{std::string(file_name)};
  if (!file.is_open()) stop("Error opening " + std::string(file_name) + ": the file cannot be read");
  ItemCursor items(file);
  int32_t count = 0;
  items.read(count, "record 1 (number of classes)");
  if (count < 0) file.fail("record 1 (number of classes)", "the number is negative");
  // The classes are gathered as they are read, so that a count the file does not hold stops at
  // its end without a large allocation, and a bad file leaves this table empty.
  std::vector<SOIL> read_classes;
  std::vector<char> read_deep, read_shallow;
  for (int32_t i = 1; i <= count; ++i) {
    const std::string cls = "class " + std::to_string(i);
    std::string name;
    int32_t code = 0;
    items.next_record();
    items.read(name, cls + " name and law code");
    items.read(code, cls + " name and law code");
    std::unique_ptr<SOIL_PARAMS> law = make_soil_law(code);
    if (!law) {
      stop("Law code " + std::to_string(code) + " of soil class " + std::to_string(i) +
           " in " + std::string(file_name) + " is not 1 to 4");
    }
    law->name = fit_soil_name(name);
    const std::string base = cls + " water contents and conductivities";
    items.next_record();
    items.read(law->theta_s, base);
    items.read(law->theta_r, base);
    for (double& k : law->k_sat) items.read(k, base);
    const int npar = code == 1 ? 2 : code == 2 ? 2 : code == 3 ? 4 : 10;
    std::array<double, 10> p{};
    items.next_record();
    for (int k = 0; k < npar; ++k) items.read(p[static_cast<size_t>(k)], cls + " law parameters");
    switch (code) {
      case 1: {
        auto& vg = static_cast<VANGENUCHTEN_PARAMS&>(*law);
        vg.alpha = p[0];
        vg.n = p[1];
        break;
      }
      case 2: {
        auto& lin = static_cast<LINEAR_PARAMS&>(*law);
        lin.h_break = p[0];
        lin.h_sat = p[1];
        lin.h_res = -99999.0;
        lin.dtheta = 1e-8;
        break;
      }
      case 3: {
        auto& un = static_cast<LINEAR_UNBOUNDED_PARAMS&>(*law);
        un.theta_slope = p[0];
        un.k_slope = p[1];
        un.theta_intercept = p[2];
        un.k_intercept = p[3];
        break;
      }
      default: {
        auto& bp = static_cast<LINEAR_BYPARTS_PARAMS&>(*law);
        for (size_t j = 0; j < 4; ++j) {
          bp.segment_slope[j] = p[j];
          bp.segment_intercept[j] = p[j + 4];
        }
        bp.break_curve[0].logistic5_initialise(0.0, 1.0, 1.0, 50.0, p[8]);
        bp.break_curve[1].logistic5_initialise(0.0, 1.0, 1.0, 100.0, p[9]);
        bp.break_curve[2].logistic5_initialise(0.0, 1.0, 1.0, 50.0, 3.0 * p[9]);
        break;
      }
    }
    law->law_code = static_cast<int8_t>(code);
    std::string shallow, deep;
    items.next_record();
    items.read(shallow, cls + " soil groups");
    items.read(deep, cls + " soil groups");
    read_shallow.push_back(shallow.empty() ? ' ' : shallow[0]);
    read_deep.push_back(deep.empty() ? ' ' : deep[0]);
    law->initialise();
    SOIL& soil = read_classes.emplace_back();
    soil.law_code = static_cast<int8_t>(code);
    soil.law = std::move(law);
  }
  n_classes = count;
  allocate_soil_classes();
  for (int32_t i = 1; i <= count; ++i) {
    classes(i) = std::move(read_classes[static_cast<size_t>(i - 1)]);
    group_deep(i) = read_deep[static_cast<size_t>(i - 1)];
    group_shallow(i) = read_shallow[static_cast<size_t>(i - 1)];
  }
}

void SOIL_PROPERTIES::write_soil_properties(std::string_view file_name) {
  std::string out = std::to_string(n_classes) + "\n";
  for (int32_t i = 1; i <= n_classes; ++i) {
    SOIL_PARAMS& law = class_law(i);
    out += quoted_soil_text(law.name) + " " + std::to_string(classes(i).law_code) + "\n";
    out += soil_real_text(law.theta_s) + " " + soil_real_text(law.theta_r);
    for (double k : law.k_sat) out += " " + soil_real_text(k);
    out += "\n";
    std::vector<double> p;
    if (auto* vg = dynamic_cast<VANGENUCHTEN_PARAMS*>(&law)) {
      p = {vg->alpha, vg->n};
    } else if (auto* lin = dynamic_cast<LINEAR_PARAMS*>(&law)) {
      p = {lin->h_break, lin->h_sat};
    } else if (auto* un = dynamic_cast<LINEAR_UNBOUNDED_PARAMS*>(&law)) {
      p = {un->theta_slope, un->k_slope, un->theta_intercept, un->k_intercept};
    } else if (auto* bp = dynamic_cast<LINEAR_BYPARTS_PARAMS*>(&law)) {
      for (double a : bp->segment_slope) p.push_back(a);
      for (double b : bp->segment_intercept) p.push_back(b);
      for (const auto& c : bp->break_curve) p.push_back(c.midpoint);
    }
    for (size_t k = 0; k < p.size(); ++k) out += (k ? " " : "") + soil_real_text(p[k]);
    out += "\n";
    out += quoted_soil_text(std::string(1, group_shallow(i))) + "\t" +
           quoted_soil_text(std::string(1, group_deep(i))) + "\n";
  }
  if (!write_whole_file(file_name, out)) {
    stop("Error writing " + std::string(file_name) + ": the file cannot be made");
  }
}

void SOIL_PROPERTIES::set_default_soil_from_texture(int32_t n,
                                                    const std::vector<int8_t>& texture_numbers,
                                                    int8_t law_code) {
  if (n > static_cast<int32_t>(texture_numbers.size())) {
    stop("The soil texture list holds " + std::to_string(texture_numbers.size()) +
         " numbers for " + std::to_string(n) + " classes");
  }
  for (int32_t i = 1; i <= n; ++i) {
    const int t = texture_numbers[static_cast<size_t>(i - 1)];
    if (t < 1 || t > 12) {
      stop("Texture " + std::to_string(t) + " of soil class " + std::to_string(i) +
           " is not 1 to 12");
    }
  }
  if (law_code < 1 || law_code > 4) {
    stop("Law code " + std::to_string(law_code) + " of the default soil classes is not 1 to 4");
  }
  n_classes = n;
  allocate_soil_classes();
  DEFAULT_VG_SOILS defaults;
  defaults.fill_default_van_genuchten_soils();
  for (int32_t i = 1; i <= n_classes; ++i) {
    const VANGENUCHTEN_PARAMS& T = defaults.textures(texture_numbers[static_cast<size_t>(i - 1)]);
    SOIL& soil = classes(i);
    soil.law_code = law_code;
    soil.law = make_soil_law(law_code);
    SOIL_PARAMS& law = *soil.law;
    switch (law_code) {
      case 4:
      case 2:
        // Break point at the texture's 5 % head, saturation at its 95 % head.
        law.initialise_from_VanGenuchten(T.name, T.k_sat, T.theta_r, T.theta_s, T.head_dry,
                                         T.head_wet, T.alpha, T.n);
        break;
      case 3:
        law.set_named_law(T.name, T.k_sat, T.theta_r, T.theta_s, 1.0 - 1.0 / T.n, T.alpha);
        break;
      default: {
        auto& vg = static_cast<VANGENUCHTEN_PARAMS&>(law);
        vg.name = T.name;
        vg.theta_r = T.theta_r;
        vg.theta_s = T.theta_s;
        vg.k_sat = T.k_sat;
        vg.alpha = T.alpha;
        vg.n = T.n;
        vg.head_span = T.head_span;
        break;
      }
    }
    law.law_code = law_code;
    group_deep(i) = 'A';
    group_shallow(i) = 'A';
  }
}

void SOIL_PROPERTIES::assign_soil_class_law(const SOIL_PARAMS& law) {
  n_classes = 1;
  allocate_soil_classes();
  SOIL& soil = classes(1);
  if (auto* vg = dynamic_cast<const VANGENUCHTEN_PARAMS*>(&law)) {
    auto copy = std::make_unique<VANGENUCHTEN_PARAMS>();
    copy->alpha = vg->alpha;
    copy->n = vg->n;
    copy->vg_reserve = vg->vg_reserve;
    soil.law = std::move(copy);
    soil.law_code = 1;
  } else if (auto* lin = dynamic_cast<const LINEAR_PARAMS*>(&law)) {
    auto copy = std::make_unique<LINEAR_PARAMS>();
    copy->h_break = lin->h_break;
    copy->h_sat = lin->h_sat;
    copy->h_res = -99999.0;
    copy->dtheta = 1e-8;
    soil.law = std::move(copy);
    soil.law_code = 2;
  } else if (auto* un = dynamic_cast<const LINEAR_UNBOUNDED_PARAMS*>(&law)) {
    auto copy = std::make_unique<LINEAR_UNBOUNDED_PARAMS>();
    copy->theta_slope = un->theta_slope;
    copy->k_slope = un->k_slope;
    copy->theta_intercept = un->theta_intercept;
    copy->k_intercept = un->k_intercept;
    soil.law = std::move(copy);
    soil.law_code = 3;
  } else if (auto* bp = dynamic_cast<const LINEAR_BYPARTS_PARAMS*>(&law)) {
    auto copy = std::make_unique<LINEAR_BYPARTS_PARAMS>();
    copy->segment_slope = bp->segment_slope;
    copy->segment_intercept = bp->segment_intercept;
    copy->break_curve = bp->break_curve;
    soil.law = std::move(copy);
    soil.law_code = 4;
  } else {
    stop("The soil law " + law.name + " is of no known kind");
  }
  SOIL_PARAMS& c = *soil.law;
  c.name = law.name;
  c.theta_r = law.theta_r;
  c.theta_s = law.theta_s;
  c.k_sat = law.k_sat;
  c.head_span = law.head_span;
  c.law_code = soil.law_code;
  group_deep(1) = 'A';
  group_shallow(1) = 'A';
}

SOIL_PARAMS& SOIL_PROPERTIES::class_law(int32_t soil_class) {
  if (soil_class < 1 || soil_class > n_classes || !classes(soil_class).law) {
    stop("Soil class " + std::to_string(soil_class) + " is not in the table of " +
         std::to_string(n_classes) + " classes");
  }
  return *classes(soil_class).law;
}

double SOIL_PROPERTIES::harmonic_mean_soil_conductivity(int32_t class1, double theta1,
                                                        int32_t class2, double theta2,
                                                        int8_t direction) {
  const double k1 = get_soil_conductivity(class1, theta1, direction);
  const double k2 = get_soil_conductivity(class2, theta2, direction);
  return 2.0 / (1.0 / k1 + 1.0 / k2);
}

double SOIL_PROPERTIES::interface_soil_parameter(int32_t class1, int32_t class2,
                                                 int8_t direction) {
  const double k1 = class_law(class1).k_sat_of(direction);
  if (class1 == class2) return k1;
  const double k2 = class_law(class2).k_sat_of(direction);
  return 2.0 / (1.0 / k1 + 1.0 / k2);
}

double SOIL_PROPERTIES::get_soil_conductivity(int32_t soil_class, double theta,
                                              int8_t direction) {
  return class_law(soil_class).conductivity(theta, direction);
}

double SOIL_PROPERTIES::get_soil_moisture_capacity(int32_t soil_class, double theta,
                                                   std::optional<double> factor,
                                                   std::optional<double> centre) {
  return class_law(soil_class).moisture_capacity(theta, factor, centre);
}

double SOIL_PROPERTIES::get_soil_water_content(int32_t soil_class, double h,
                                               std::optional<double> factor,
                                               std::optional<double> centre) {
  return class_law(soil_class).water_content(h, factor, centre);
}

}  // namespace nolt
