#pragma once
// The precision check of the demand studies on client networks: the withdrawal, step by step,
// of the exchanges that follow the listed patterns.

#include <cstdint>
#include <string>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// The two settings of the check, from group "General" over their defaults.
struct STUDY_PRECISION_SETTINGS {
  double precision = 1e-5;                 // "Precision verification methodology"
  double daily_consumption = 0.527111618;  // "Daily consumption of a user"
};
STUDY_PRECISION_SETTINGS read_study_precision_settings(DYNAMIC_LIST_OF_GROUP& parameters);

// Reads the settings, then writes, for every exchange whose name is entry u of `names`, its
// withdrawal at every used step: values(u) (the clients of that pattern) times the factor of
// the step (column 2 of its table), into network.exchange_step_values(step, exchange). Nothing
// else of the network changes; the studies pass both switches false and no draws, which the
// check does not use.
void verify_study_precision(DYNAMIC_LIST_OF_GROUP& parameters, NETWORK_BERNOULLI& network,
                            const Array1<std::string>& names, const Array1<double>& values,
                            bool first_switch, const SAMPLE* draws = nullptr,
                            bool second_switch = false);

}  // namespace nolt
