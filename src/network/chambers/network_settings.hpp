#pragma once
// What every element of a pressurised network reads of the network that holds it: its step
// counts, the current step, its fluid records and its time step. NETWORK_BERNOULLI extends it,
// so that the element classes, which lie below the network object, reach these settings
// through their non-owning network reference.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/text/text.hpp"

namespace nolt {

class NETWORK_BERNOULLI;
class PIPE;

// A fluid record of the network: kinematic viscosity (m2/s), density (kg/m3) and, for air, the
// polytropic exponent of the cushion law (1 for water).
struct FLUID_PROPERTIES {
  double kinematic_viscosity = 1e-6;
  double density = 1000.0;
  double exponent = 1.0;
};

// The records of a network that has been reset: water, and the air of the cushions.
inline constexpr FLUID_PROPERTIES network_water{1e-6, 1000.0, 1.0};
inline constexpr FLUID_PROPERTIES network_air{1.5e-5, 1.2, 1.4};

class NETWORK_SETTINGS {
 public:
  virtual ~NETWORK_SETTINGS() = default;
  // The network's time step (s); the model's own time step on the network object.
  virtual double network_time_step() const = 0;
  // The network's current time (s); 0 for settings without a run.
  virtual double network_current_time() const { return 0.0; }
  // The network object that extends these settings; none for settings of their own. The
  // equations ask it of every element they evaluate, so it is a virtual call, not a cast.
  virtual NETWORK_BERNOULLI* owning_network() { return nullptr; }
  virtual const NETWORK_BERNOULLI* owning_network() const { return nullptr; }

  // "Type of time network evaluation": steps of the horizon (1: step-by-step simulation).
  int32_t step_count = 1;
  // "Number of time used steps": values kept per element series.
  int32_t used_step_count = 1;
  int32_t current_step_index = 1;
  FLUID_PROPERTIES fluid = network_water;
  FLUID_PROPERTIES air_properties = network_air;  // the air of the cushions
  // 1 volume form, 2 level form, 401 head form of the chamber equations.
  int32_t evaluation_mode = 1;
  // The links carry a roughness unknown of the program.
  bool has_parameter_unknown = false;
  // Steepness of the upwind smoothing law of a link whose equation form is 2.
  double upwind_smoothing = 10.0;
  // Per-step counters of the network, one per used step; every link initialisation clears
  // them.
  Array1<int32_t> step_counters;
  // Per roughness group, its shared roughness unknown: 0 none yet, -n numbered n and not yet
  // visited by the front numbering, n visited.
  DYNAMIC_LIST_OF_INTEGER roughness_group_unknowns;
  // The roughness unknowns of a horizon of several steps take their places in the centre of
  // the program's matrix, not beside their link's discharge.
  bool roughness_in_centre = false;

  // The owner table of the step's unknowns records the link at unknown q (a network object
  // has one; settings of their own record nothing).
  virtual void record_link_unknown(const PIPE& link, int32_t q) {
    (void)link;
    (void)q;
  }
};

// True when two element names are equal as blank-padded texts of 255 characters: trailing
// blanks ignored, case-sensitive.
inline bool network_names_match(std::string_view a, std::string_view b) {
  const auto padded = [](std::string_view s) {
    return trim_trailing_blanks(s.substr(0, std::min<size_t>(s.size(), 255)));
  };
  return padded(a) == padded(b);
}

// The network object behind an element's network reference; none without one.
inline NETWORK_BERNOULLI* owning_network(NETWORK_SETTINGS* s) {
  return s ? s->owning_network() : nullptr;
}
inline const NETWORK_BERNOULLI* owning_network(const NETWORK_SETTINGS* s) {
  return s ? s->owning_network() : nullptr;
}

}  // namespace nolt
