#include "core/styled.h"

#include <algorithm>

// The first run that starts after offset at.
static style_runs::const_iterator run_after(const style_runs& runs, std::size_t at) {
    return std::upper_bound(runs.begin(), runs.end(), at,
                            [](std::size_t offset, const style_run& r) { return offset < r.start; });
}

text_style style_at(const style_runs& runs, std::size_t at) {
    auto it = run_after(runs, at);
    return it == runs.begin() ? text_style{} : std::prev(it)->style;
}

void style_push(style_runs& runs, std::size_t start, const text_style& style) {
    while (!runs.empty() && runs.back().start >= start) runs.pop_back();
    text_style before = runs.empty() ? text_style{} : runs.back().style;
    if (before == style) return;
    runs.push_back(style_run{static_cast<std::uint32_t>(start), style});
}

void style_span(style_runs& runs, std::size_t from, std::size_t to, const text_style& style) {
    if (from >= to) return;
    text_style after = style_at(runs, to);
    style_runs rebuilt;
    rebuilt.reserve(runs.size() + 2);
    for (const style_run& r : runs)
        if (r.start < from) rebuilt.push_back(r);
    style_push(rebuilt, from, style);
    style_push(rebuilt, to, after);
    for (const style_run& r : runs)
        if (r.start > to) style_push(rebuilt, r.start, r.style);
    runs.swap(rebuilt);
}

void style_cut(style_runs& runs, std::size_t end) {
    while (!runs.empty() && runs.back().start >= end) runs.pop_back();
}
