#include "triggers/highlights.h"
// Highlights: a colour word and a text pattern; the first occurrence of the matched text
// takes the colour word's attribute in the line's style runs.

#include <cstdlib>
#include <cstring>
#include <string>

#include "expand/substitute.h"
#include "console/screen.h"
#include "base/settings.h"
#include "base/text.h"
#include "lists/list.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/captures.h"
#include "triggers/colour_words.h"
#include "triggers/definitions.h"
#include "triggers/matcher.h"
#include "triggers/prefilter.h"
#include "triggers/regex.h"

namespace {
struct colour_keyword {
    const char* word;
    unsigned char attribute;
};
}  // namespace
// In this order every keyword the word abbreviates overrides the earlier ones (b is blink).
constexpr colour_keyword colour_keywords[] = {
    {"bold", 15}, {"reverse", 112}, {"blink", 240}, {"faint", 8}, {"italic", 1}};

// Reads a number the way "%i" does (blanks, sign, 0x hex, leading 0 octal); false when
// the word does not begin with one. Out-of-range values come back as LONG_MIN / LONG_MAX.
static bool read_colour_number(const char* colour, long* number) {
    // A colour word begins with none of the characters a number may begin with.
    char first = colour[0];
    if (!is_white_space(first) && !(first >= '0' && first <= '9') && first != '+' && first != '-') return false;
    char* end = nullptr;

    long n = std::strtol(colour, &end, 0);
    if (end == colour) return false;
    *number = n;
    return true;
}

std::optional<unsigned char> highlight_attribute(const char* colour) {
    long number = 0;
    if (read_colour_number(colour, &number)) {
        // 0 would end the line where the marker stands; no byte is larger than 255.
        if (number < 1 || number > 255) return std::nullopt;
        return static_cast<unsigned char>(number);
    }
    std::optional<unsigned char> attribute;
    for (const auto& k : colour_keywords)
        if (is_prefix_of(colour, k.word)) attribute = k.attribute;
    return attribute;
}

colour_word_check check_colour_word(const char* colour) {
    long number = 0;
    if (named_colour_style(colour)) return colour_word_check::valid;  // stored as typed like the rest
    if (read_colour_number(colour, &number))
        return number < 1 || number > 255 ? colour_word_check::number_out_of_range : colour_word_check::valid;
    for (const auto& k : colour_keywords)
        if (is_prefix_of(colour, k.word)) return colour_word_check::valid;
    return colour_word_check::unknown;
}

// The old keywords come first ("bold" alone is still bright white), then the names, then the
// numbers ("256:9" begins like one).
std::optional<text_style> highlight_style(const char* colour) {
    for (const auto& k : colour_keywords)
        if (is_prefix_of(colour, k.word)) return style_from_pc_attribute(*highlight_attribute(colour));
    if (auto named = named_colour_style(colour)) return named;
    if (auto attribute = highlight_attribute(colour)) return style_from_pc_attribute(*attribute);
    return std::nullopt;
}

namespace {
// What a colour word gives: its style, none for a word that names none.
struct colour_look {
    std::optional<text_style> style;
};
}  // namespace

// The look of a stored colour word, remembered for the word last asked about: the
// highlights of a collection mostly share one word, and a line may take many of them.
static const colour_look& stored_look(const std::string& colour) {
    static std::string word;
    static colour_look look;
    static bool remembered = false;
    if (!remembered || colour != word) {
        look.style = highlight_style(colour.c_str());
        word = colour;
        remembered = true;
    }
    return look;
}

// Colours the span: the highlight's colour lies over the server's, and after the span the
// server's returns. The log (when given) keeps it.
static void mark_span(style_runs& runs, highlight_log* log, std::size_t at, std::size_t end, const text_style& style) {
    style_span_keeping_links(runs, at, end, style);
    if (log && log->complete) {
        if (log->count < highlight_log::spans_max)
            log->spans[log->count++] = {static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(end), style.fg,
                                        style.bg, style.flags};
        else log->complete = false;
    }
}

void apply_highlights(const char* line, style_runs& runs, session_record* session, highlight_log* log) {
    const listhead* list = session_definitions(kind_highlight, session);
    std::size_t position = 0;
    while (const list_entry* entry = prefilter_next_match(list, line, session, &position)) {
        const colour_look look = stored_look(entry->value);
        if (!look.style) {
            show_line("#Error in highlight type.", nullptr);
            if (log) log->complete = false;
            continue;
        }
        // Plain text is coloured where the match found it; an empty text colours nothing.
        std::size_t at = 0, text_len = 0;
        if (prefilter_literal_match(&at, &text_len)) {
            if (text_len > 0) mark_span(runs, log, at, at + text_len, *look.style);
            continue;
        }
        // An expression's span is its whole match (%0); an empty one colours nothing.
        if (is_regex_pattern(entry->key)) {
            if (!captures_get(0, &at, &text_len) || text_len == 0) continue;
            mark_span(runs, log, at, at + text_len, *look.style);
            continue;
        }
        // With this match's captures in the slots, the pattern expands to the text it matched;
        // a pattern without a reference that fits a working buffer is that text already.
        const char* pattern = entry->key.c_str();
        if (*pattern == '^') ++pattern;
        char expanded[text_cap];
        const char* text = pattern;
        text_len = std::strcspn(pattern, "%$");
        if (pattern[text_len] != '\0' || text_len > line_max_chars) {
            substitute_args_and_variables(pattern, expanded, session);
            text = expanded;
            text_len = std::strlen(text);
        }
        // An empty text would colour nothing at the line's end.
        if (!*text) continue;
        const char* found = std::strstr(line, text);
        if (!found) continue;
        at = static_cast<std::size_t>(found - line);
        mark_span(runs, log, at, at + text_len, *look.style);
    }
}
