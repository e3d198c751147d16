#pragma once
// What a piece of work read besides its own text: argument slots, variables, and whatever
// other state a reference may name. A keeper of results (the known lines keeps what the
// trigger steps did to a line) clears the record before the work and looks at it after: a
// result that read an input the keeper does not cover must not be given again.
//
// Every reader notes the kind of what it read. The keeper names the kinds it covers, so a
// new kind of reference (game data, a timer, the clock) is safe once it notes a bit of its
// own: no keeper covers it until one learns how.
#include <cstdint>

// The kinds of input, one bit each.
enum input_kind : std::uint32_t {
    input_slot = 1u << 0,       // an argument slot the work did not set itself
    input_variable = 1u << 1,   // a variable (held in a definition list)
    input_game_data = 1u << 2,  // a value of a session's game data (${gmcp...})
};

struct input_record {
    std::uint32_t read = 0;        // input_kind bits of what was read
    std::uint16_t own_slots = 0;   // bit d: the work itself set slot d (a capture of its line)
};
extern input_record inputs_read;

// The work read an input of this kind.
inline void note_input(input_kind kind) { inputs_read.read |= kind; }
// The work read argument slot d: an input unless the work set that slot itself.
inline void note_slot_read(int d) {
    if (!(inputs_read.own_slots >> d & 1u)) inputs_read.read |= input_slot;
}
// The work set the slots in mask (bit d: slot d) from its own line.
inline void note_slots_set(unsigned mask) { inputs_read.own_slots = static_cast<std::uint16_t>(inputs_read.own_slots | mask); }
