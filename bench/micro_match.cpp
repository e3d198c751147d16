// Microbenchmarks of the two pattern languages on typical server lines.
#include <benchmark/benchmark.h>

#include "command/parser.h"
#include "console/headless.h"
#include "core/state.h"
#include "lists/list.h"
#include "triggers/matcher.h"

namespace {

const char* const line = "Bob tells you 'meet me at the old oaks by the mossy ruins'";

struct pattern_case {
    const char* name;
    const char* pattern;
};
const pattern_case patterns[] = {
    {"literal_miss", "item4711"},
    {"literal_hit", "tells you"},
    {"anchored_miss", "^The goblin17 arrives from the %1"},
    {"capture_hit", "%0 tells you '%1'"},
    {"capture_miss", "%1 hits you with spell 42"},
};

void bm_match_pattern(benchmark::State& state) {
    reset_process_state();
    reset_headless();
    const pattern_case& c = patterns[state.range(0)];
    state.SetLabel(c.name);
    for (auto _ : state) benchmark::DoNotOptimize(match_pattern(line, c.pattern, nullptr));
}
BENCHMARK(bm_match_pattern)->DenseRange(0, 4);

void bm_wildcard_match(benchmark::State& state) {
    const char* pattern = state.range(0) == 0 ? "Bob*" : "*tells*ruins*";
    for (auto _ : state) benchmark::DoNotOptimize(wildcard_match(line, pattern));
}
BENCHMARK(bm_wildcard_match)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
