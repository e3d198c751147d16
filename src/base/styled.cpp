#include "base/styled.h"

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

void style_span_keeping_links(style_runs& runs, std::size_t from, std::size_t to, const text_style& style) {
    if (from >= to) return;
    // Mostly no text of the span is a link: then it is one span, looked for without a copy.
    const auto inside = run_after(runs, from);
    const std::uint16_t first_link = inside == runs.begin() ? 0 : std::prev(inside)->style.link;
    bool one_link = first_link == style.link;
    for (auto it = inside; one_link && it != runs.end() && it->start < to; ++it) one_link = it->style.link == first_link;
    if (one_link) return style_span(runs, from, to, style);
    // The pieces of the span by the link each had.
    struct piece {
        std::size_t start;
        std::uint16_t link;
    };
    static std::vector<piece> pieces;
    pieces.assign(1, piece{from, first_link});
    for (auto it = inside; it != runs.end() && it->start < to; ++it)
        if (it->style.link != pieces.back().link) pieces.push_back({it->start, it->style.link});
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        text_style linked = style;
        linked.link = pieces[k].link;
        style_span(runs, pieces[k].start, k + 1 < pieces.size() ? pieces[k + 1].start : to, linked);
    }
}

void style_push(style_runs& runs, std::size_t start, const text_style& style) {
    while (!runs.empty() && runs.back().start >= start) runs.pop_back();
    if (style == (runs.empty() ? default_text_style : runs.back().style)) return;
    runs.push_back(style_run{static_cast<std::uint32_t>(start), style});
}

void style_span(style_runs& runs, std::size_t from, std::size_t to, const text_style& style) {
    if (from >= to) return;
    // runs[0, first) start before the span and stay, runs[first, rest) start inside it or at
    // its end and give way to the span's own, the runs after it stay as they are. A line
    // that highlights colour many times has many runs: they are found by halving.
    const auto first_at = std::lower_bound(runs.begin(), runs.end(), from,
                                           [](const style_run& r, std::size_t offset) { return r.start < offset; });
    const std::size_t first = static_cast<std::size_t>(first_at - runs.begin());
    const std::size_t rest = static_cast<std::size_t>(run_after(runs, to) - runs.begin());
    const text_style before = first == 0 ? text_style{} : runs[first - 1].style;
    const text_style after = rest == 0 ? text_style{} : runs[rest - 1].style;
    // Where the span's style begins (unless it is in force already) and where the text after
    // it returns to its own (unless that is the span's style). Neither can equal the run
    // after it, so the runs around them need no merging.
    style_run added[2];
    std::size_t adding = 0;
    if (!(before == style)) added[adding++] = style_run{static_cast<std::uint32_t>(from), style};
    if (!(style == after)) added[adding++] = style_run{static_cast<std::uint32_t>(to), after};
    const std::size_t inside = rest - first;
    const std::size_t overwritten = std::min(adding, inside);
    std::copy(added, added + overwritten, runs.begin() + static_cast<std::ptrdiff_t>(first));
    if (adding < inside)
        runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(first + adding), runs.begin() + static_cast<std::ptrdiff_t>(rest));
    else if (rest == runs.size())   // the span is past every run: the usual case, and cheaper
        for (std::size_t k = overwritten; k < adding; ++k) runs.push_back(added[k]);
    else if (adding > inside)
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(rest), added + overwritten, added + adding);
}

void style_cut(style_runs& runs, std::size_t end) {
    while (!runs.empty() && runs.back().start >= end) runs.pop_back();
}
