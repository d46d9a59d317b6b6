#include "network_studies/synthetic_tests/mean_max_tables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

void write_mean_and_max_tables(const NETWORK_BERNOULLI& network, const Array2<double>& results,
                               int32_t sample_count, std::string_view folder,
                               std::optional<int32_t> named_sample_count) {
  const int32_t entries = network.chamber_count;
  const int32_t pipes = network.pipe_count;
  const int32_t junctions = std::max(entries - network.plain_chamber_count, 0);
  const int32_t samples = std::max(sample_count, 0);
  if (junctions > 0 && samples > 0 &&
      (results.size(1) < pipes + junctions || results.size(2) < samples)) {
    stop("The results matrix of " + integer_to_text(static_cast<int32_t>(results.size(1))) +
         " rows and " + integer_to_text(static_cast<int32_t>(results.size(2))) +
         " columns cannot hold " + integer_to_text(pipes) + " pipes, " +
         integer_to_text(junctions) + " junctions and " + integer_to_text(samples) + " samples");
  }
  Array1<double> mean(junctions);
  Array1<double> maximum(junctions);
  mean.fill(0.0);
  maximum.fill(0.0);
  // A maximum is a value of the samples, so that heads that all lie below 0 (a network below
  // its datum) keep their own largest value; a value that is not a number is never taken, and
  // a junction without a number among its samples has none as its maximum either.
  for (int32_t k = 1; k <= junctions; ++k) {
    bool taken = false;
    for (int32_t s = 1; s <= samples; ++s) {
      const double v = results(pipes + k, s);
      mean(k) += v / sample_count;
      if (!taken ? !std::isnan(v) : v > maximum(k)) {
        maximum(k) = v;
        taken = true;
      }
    }
    if (samples > 0 && !taken) maximum(k) = std::numeric_limits<double>::quiet_NaN();
  }
  const std::string base = clean_text(folder, true);
  const std::string suffix =
      integer_to_text(entries) + "_" + integer_to_text(named_sample_count.value_or(sample_count)) +
      ".txt";
  std::string means;
  std::string maxima;
  for (int32_t k = 1; k <= junctions; ++k) {
    const std::string name(
        trim_trailing_blanks(network.chamber_slots(network.plain_chamber_count + k)->name));
    means += " " + name + list_directed_double(mean(k)) + "\n";
    maxima += " " + name + list_directed_double(maximum(k)) + "\n";
  }
  for (const auto& [prefix, text] :
       {std::pair{"Mean_Results_", &means}, std::pair{"Max_Results_", &maxima}}) {
    const std::string file = base + prefix + suffix;
    if (!write_whole_file(file, *text)) stop("Error opening file: " + file);
  }
}

}  // namespace nolt
