// Microbenchmarks of the two pattern languages on typical server lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "command/parser.h"
#include "console/headless.h"
#include "app/state.h"
#include "lists/list.h"
#include "triggers/matcher.h"
#include "triggers/prefilter.h"
#include "workload.h"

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

// The lines of a stretch of the benchmark corpus, colour-free.
std::vector<std::string> corpus_lines() {
    corpus c = make_corpus(400000);
    std::vector<std::string> lines;
    std::string cur;
    for (char ch : c.bytes) {
        if (ch == '\r' || ch == '\n') {
            if (!cur.empty()) lines.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    return lines;
}

// The list a trigger of the mix goes into.
listhead* list_for(trigger_kind kind) {
    return kind == trigger_kind::action       ? global_actions.get()
           : kind == trigger_kind::substitute ? global_substitutes.get()
           : kind == trigger_kind::gag        ? global_substitutes.get()
                                              : global_highlights.get();
}

// Fills the lists with the trigger mix of count entries.
void insert_triggers(int count) {
    for (const trigger& t : make_triggers(count))
        list_insert(list_for(t.kind), t.pattern.c_str(), t.text.empty() ? "." : t.text.c_str());
}

// Each corpus line against the four lists of the trigger mix of state.range(0) entries, as
// the pipeline looks them up (first action, antisubstitute, every substitute and highlight),
// without running anything: the scan and the exact checks alone.
void bm_prefilter_lists(benchmark::State& state) {
    reset_process_state();
    reset_headless();
    insert_triggers(static_cast<int>(state.range(0)));
    static const std::vector<std::string> lines = corpus_lines();
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const char* text = lines[i++ % lines.size()].c_str();
        bytes += std::char_traits<char>::length(text);
        benchmark::DoNotOptimize(prefilter_first_match(global_actions.get(), text, nullptr));
        benchmark::DoNotOptimize(prefilter_first_match(global_antisubs.get(), text, nullptr));
        for (const listhead* list : {global_substitutes.get(), global_highlights.get()}) {
            std::size_t position = 0;
            while (const list_entry* e = prefilter_next_match(list, text, nullptr, &position)) benchmark::DoNotOptimize(e);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    reset_process_state();
}
BENCHMARK(bm_prefilter_lists)->Arg(100)->Arg(1000)->Arg(10000);

// The first line after the lists are filled (or changed): every list of the group compiled,
// keys chosen and the automaton built, then the one scan.
void bm_prefilter_build(benchmark::State& state) {
    reset_process_state();
    reset_headless();
    insert_triggers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        reset_prefilter();
        benchmark::DoNotOptimize(prefilter_first_match(global_actions.get(), line, nullptr));
    }
    reset_process_state();
}
BENCHMARK(bm_prefilter_build)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
