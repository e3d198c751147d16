// Microbenchmark of the per-line pipeline (actions, antisubstitutes, substitutes, gags and
// highlights) with 0 to 10000 actions defined, the trigger set the benchmark driver uses.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "command/parser.h"
#include "console/headless.h"
#include "app/pipeline.h"
#include "app/state.h"
#include "base/text.h"

namespace {

// Bob's line meets the fixed action and one highlight, the orc's the other highlight, Alice's the
// substitute and Grom's the gag; the other three meet no fixed trigger.
const char* const lines[] = {
    "Bob tells you 'meet me at the old oaks'",
    "The orc hits you for 12 damage.",
    "You hit the troll. The troll is bleeding.",
    "Alice arrives from the north.",
    "Grom says 'spam spam spam'",
    "The ancient stone wall glimmers faintly under moonlight and a path winds between old oaks",
    "<412hp 120m 260mv> ",
};

// Starts from a clean state, then enters the definitions as command lines. The parameter counts
// only the generated actions: at 0 the six fixed triggers are still there.
void define(int actions) {
    reset_process_state();
    reset_headless();
    const char* fixed[] = {"#action {%0 tells you '%1'} {#nop %0}", "#substitute {%1 arrives from the %2} {%1 comes in from the %2}",
                           "#gag {spam spam}", "#antisubstitute {Zed arrives}", "#highlight {bold} {tells you}",
                           "#highlight {0x1E} {%1 hits you}"};
    for (const char* f : fixed) (void)run_input_line(f, nullptr);
    char line[256];
    for (int k = 0; k < actions; ++k) {
        switch (k % 4) {
        // The doubled percent sign leaves one in the command: k = 4 gives "#action {%1 gives you 4
        // coins} {#nop 4}".
        case 0: std::snprintf(line, sizeof line, "#action {%%1 gives you %d coins} {#nop %d}", k, k); break;
        case 1: std::snprintf(line, sizeof line, "#action {^The goblin%d arrives from the %%1} {#nop}", k); break;
        case 2: std::snprintf(line, sizeof line, "#action {%%1 hits you with spell %d} {#nop}", k); break;
        default: std::snprintf(line, sizeof line, "#action {item%d} {#nop}", k); break;
        }
        (void)run_input_line(line, nullptr);
    }
}

void bm_process_server_line(benchmark::State& state) {
    define(static_cast<int>(state.range(0)));
    char buffer[text_cap];
    std::size_t i = 0;
    for (auto _ : state) {
        // The pipeline gets a writable buffer, so each round copies its line afresh, and that copy
        // is part of the measured time. The index wraps after seven lines, so the result is an
        // average over them.
        copy_text(buffer, sizeof buffer, lines[i++ % (sizeof lines / sizeof lines[0])]);
        process_server_line(buffer, nullptr);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
    reset_process_state();
}
BENCHMARK(bm_process_server_line)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
