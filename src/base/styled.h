#pragma once
// Styled text: UTF-8 text without escape codes plus style runs. A run covers the bytes from
// its start up to the next run's start (the last one to the end of the text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/style.h"

struct style_run {
    std::uint32_t start = 0;
    text_style style;
};
using style_runs = std::vector<style_run>;

struct styled_text {
    std::string text;
    style_runs runs;
};

// The style of the byte at offset at (the default style before the first run).
text_style style_at(const style_runs& runs, std::size_t at);
// Starts a run at offset start; runs that start there or later are replaced, and a run in
// the style already in force is not added.
void style_push(style_runs& runs, std::size_t start, const text_style& style);
// Gives bytes [from, to) the style; the text on either side keeps its own. The runs are as
// style_push makes them (in order, each in a style other than the one before it).
void style_span(style_runs& runs, std::size_t from, std::size_t to, const text_style& style);
// As style_span, but each piece of [from, to) keeps the link it belonged to (a highlight's
// colours go over a link without ending it).
void style_span_keeping_links(style_runs& runs, std::size_t from, std::size_t to, const text_style& style);
// Drops runs that start at or after offset end (the text was cut there).
void style_cut(style_runs& runs, std::size_t end);
