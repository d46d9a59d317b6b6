#include "network_studies/synthetic_tests/pattern_builders.hpp"

#include "core/console/stop.hpp"

namespace nolt {
namespace {

[[noreturn]] void stop_not_built(std::string_view name) {
  stop(std::string(name) + ": this demand-pattern builder is not available yet");
}

}  // namespace

void build_client_type_patterns(NETWORK_BERNOULLI&, const Array2<double>&, const Array3<double>&,
                                Array1<std::string>&, Array1<std::string>&,
                                const Array1<double>&, std::optional<int32_t>) {
  stop_not_built("build_client_type_patterns");
}
void assign_reservoir_patterns(NETWORK_BERNOULLI&, const Array1<std::string>&,
                               const Array1<std::string>&, std::optional<int32_t>) {
  stop_not_built("assign_reservoir_patterns");
}
void build_chamber_client_type_shares(NETWORK_BERNOULLI&, Array1<CHAMBER_CLIENT_TYPES>&,
                                      const Array1<DYNAMIC_LIST_OF_DOUBLE>&, int32_t, int32_t) {
  stop_not_built("build_chamber_client_type_shares");
}
void transfer_chamber_demands(NETWORK_BERNOULLI&, NETWORK_BERNOULLI&, Array1<int32_t>&) {
  stop_not_built("transfer_chamber_demands");
}
void build_building_class_patterns(NETWORK_BERNOULLI&, int32_t, Array1<double>&, Array1<double>&,
                                   Array1<double>&, Array1<int32_t>&, Array1<std::string>&,
                                   Array1<double>&, Array1<std::string>&, double&, int32_t&,
                                   int32_t&, std::optional<bool>) {
  stop_not_built("build_building_class_patterns");
}
void redistribute_customers(NETWORK_BERNOULLI&, int32_t, const Array1<std::string>&,
                            const Array1<std::string>&, const Array1<std::string>&, int32_t) {
  stop_not_built("redistribute_customers");
}
void randomise_class_customers(NETWORK_BERNOULLI&, int32_t, const Array1<std::string>&,
                               const Array1<std::string>&, Array1<double>&, int32_t, int32_t) {
  stop_not_built("randomise_class_customers");
}
void read_chamber_values_file(NETWORK_BERNOULLI&, std::string_view) {
  stop_not_built("read_chamber_values_file");
}

}  // namespace nolt
