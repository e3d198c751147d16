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
    const text_style after = style_at(runs, to);
    // The runs before the span stay; those that start inside it (or at its end) give way to
    // the span's two; the rest are pushed again behind them, in place: the vector is a reused
    // one, so a highlight allocates nothing.
    std::size_t first = 0;
    while (first < runs.size() && runs[first].start < from) ++first;
    std::size_t rest = first;
    while (rest < runs.size() && runs[rest].start <= to) ++rest;
    if (rest - first < 2) {
        // Room for the span's runs, so that every write lands on a run already read.
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(rest), 2 - (rest - first), style_run{});
        rest = first + 2;
    }
    std::size_t kept = first;
    // style_push on runs[0, kept).
    auto push = [&runs, &kept](std::size_t start, const text_style& s) {
        while (kept > 0 && runs[kept - 1].start >= start) --kept;
        if ((kept == 0 ? text_style{} : runs[kept - 1].style) == s) return;
        runs[kept++] = style_run{static_cast<std::uint32_t>(start), s};
    };
    push(from, style);
    push(to, after);
    for (std::size_t i = rest; i < runs.size(); ++i) {
        const style_run r = runs[i];
        push(r.start, r.style);
    }
    runs.resize(kept);
}

void style_cut(style_runs& runs, std::size_t end) {
    while (!runs.empty() && runs.back().start >= end) runs.pop_back();
}
