/*
 * Turns the spans of the last match into argument slot texts. After captures_begin and
 * captures_set have recorded a match, captures_store cuts the pieces out of the line, which must
 * be the one matched since the spans are offsets into it. Slots the match did not capture keep
 * their older text.
 */
#include "triggers/captures.h"

#include <algorithm>
#include <cstring>

#include "base/inputs.h"
#include "base/text.h"
#include "expand/slots.h"

capture_state captures;

bool captures_get(int d, std::size_t* start, std::size_t* length) {
    if (!(captures.set & (1u << d))) return false;
    *start = captures.spans[d].start;
    *length = captures.spans[d].length;
    return true;
}

unsigned captures_take_slots_set() {
    unsigned set = captures.slots_set;
    captures.slots_set = 0;
    return set;
}

void captures_store(const char* line) {
    // The line may itself be one of the slots; take the pieces from a copy then.
    char copy[text_cap];
    const char* base = line;
    const char* slots_begin = &arg_slots[0][0];
    const char* slots_end = slots_begin + sizeof arg_slots;
    if (line >= slots_begin && line < slots_end) {
        copy_text(copy, sizeof copy, line);
        base = copy;
    }
    // Added to rather than replaced, so several stores can pass before captures_take_slots_set
    // collects them.
    captures.slots_set |= captures.set;
    note_slots_set(captures.set);   // the slots now hold pieces of this line
    // Each pass drops the lowest set bit: 0b101 fills slot 0, then slot 2.
    for (unsigned bits = captures.set; bits; bits &= bits - 1) {
        const int d = __builtin_ctz(bits);
        const capture_span& c = captures.spans[d];
        std::size_t n = std::min(c.length, line_max_chars);
        std::memcpy(arg_slots[d], base + c.start, n);
        arg_slots[d][n] = '\0';
    }
}

void reset_captures() { captures = capture_state{}; }
