#pragma once
// Highlights: colouring the first occurrence of matched text in a line's style runs.
#include <cstdint>
#include <optional>

#include "base/style.h"
#include "base/styled.h"

struct session_record;

// The spans apply_highlights gave a style, in order, so that they can be given it again.
struct highlight_log {
    static constexpr int spans_max = 4;
    // A highlight's look is never a link: its colours and flags are all a span keeps.
    struct span {
        std::uint16_t from, to;
        colour fg, bg;
        std::uint16_t flags;
        text_style style() const {
            text_style s;
            s.fg = fg;
            s.bg = bg;
            s.flags = flags;
            return s;
        }
    };
    span spans[spans_max];
    int count = 0;
    bool complete = true;   // false: more spans than fit, or a message was shown
};
// Gives the highlighted text of the line its attribute's style in the runs; what it did goes
// into the log when one is given.
void apply_highlights(const char* line, style_runs& runs, session_record* session, highlight_log* log = nullptr);
// The attribute byte of a colour word (a number or a keyword), or none.
std::optional<unsigned char> highlight_attribute(const char* colour);
// Whether a colour word can be stored: a word of colour names, a number from 1 to 255 or
// one of the old keywords.
enum class colour_word_check { valid, number_out_of_range, unknown };
colour_word_check check_colour_word(const char* colour);
// The style of a colour word: an old keyword or number as its attribute byte gives it, or
// a word of colour names (triggers/colour_words.h); none when it is neither.
std::optional<text_style> highlight_style(const char* colour);
