#pragma once
// Known lines: what the trigger steps did to recent server lines. Game text repeats a great
// deal (combat rounds, weather, the same room contents), and while no list (variables
// included) has changed and the switches are the same, a line goes through the steps exactly
// as it did last time: the same action fires with the same captures, the same substitutes
// replace it, the same highlights colour it. A small table keeps that outcome for recent
// short lines, so the matching can be skipped and the outcome given again; a change to any
// list makes every entry stale at once. The action itself still runs each time. An outcome
// whose steps read anything else (base/inputs.h: a slot they did not set from the line, say)
// is never kept.
#include <cstddef>
#include <cstdint>

#include "triggers/highlights.h"

struct list_entry;

// Lines (before and after their substitutes) longer than this are not kept: they repeat
// seldom, and the table stays small.
constexpr std::size_t known_line_max = 64;
// Room for the argument slot values of one line (captures are pieces of a kept line).
constexpr std::size_t known_slot_bytes = 128;

// Argument slot values the steps left, in two parts: those set before the action fired (its
// captures, and with #presub the substitutes') and those set after it. Each part's values
// are in slot order, one after another in text.
struct known_slots {
    std::uint16_t before;       // bit d: slot d is set before the action fires
    std::uint16_t after;        // bit d: slot d is set once it has run
    std::uint8_t used;          // bytes of text
    std::uint8_t length[20];    // the values' lengths: before's, then after's
    char text[known_slot_bytes];
};

// What the steps did to a line. The parts every line has come first, the texts few lines
// have last, so that giving an outcome again mostly reads its first cache lines. Texts are
// read only as far as they are filled (the masks and lengths tell), so clear_outcome leaves
// them, and the table of outcomes needs no setting up.
struct line_outcome {
    const list_entry* action;             // the action it set off, if any
    bool replaced;                        // a substitute replaced it (its runs became one)
    std::uint8_t text_length;             // the text that replaced it
    std::uint8_t span_count;              // then the highlights coloured these spans
    highlight_log::span spans[highlight_log::spans_max];
    known_slots slots;
    char text[known_line_max];
};

// Makes outcome a new one: no action, no slot values, not replaced, no spans.
void clear_outcome(line_outcome& outcome);

// Adds the values of the slots in mask (bits of slots set since the last part) as the part
// before the action, or after it (kept second); false when they do not fit.
bool keep_slot_values(known_slots& slots, unsigned mask, bool after);
// Puts one part's kept values back into arg_slots.
void give_slot_values(const known_slots& slots, bool after);

// False for most lines while the table has found none of the last known_misses_max it was
// asked for: on text that does not repeat, hashing and looking for a line only cost. One
// line in known_sample_lines is still looked for, so that lines that repeat again are soon
// kept and found again (a line found opens the table to every line).
bool known_line_worth_looking();
// The table is looked in only when a session has at least this many actions, substitutes,
// antisubstitutes and highlights together: with fewer the steps cost less than finding a line
// in the table, whose memory a flood reads at random. Tests lower it to see the table at work
// on a few definitions; reset_known_lines puts the default back.
extern int known_lines_least_definitions;
constexpr int known_lines_least_definitions_default = 8;
constexpr unsigned known_misses_max = 1024;
constexpr unsigned known_sample_lines = 16;
// The hash a line (len bytes, at most known_line_max) is found and kept by.
std::uint64_t known_line_hash(const char* line, std::size_t len);
// True when the line (by its known_line_hash) was looked for lately: its outcome is worth
// keeping now. The first time, the line is only noted, so that the many lines a game shows
// once (a room's description, a line of chat) do not push out those it repeats.
bool known_line_worth_keeping(std::uint64_t hash);
// The outcome of the line (len bytes, hash its known_line_hash) for this session with these
// switches (any number that tells the switches apart), at the present state of the lists;
// null when not known.
const line_outcome* known_line_find(std::uint64_t hash, const void* session, unsigned switches, const char* line,
                                    std::size_t len);
// Keeps the outcome of the line; it holds while the lists stay as they were at generation
// (the list_generation read before its steps ran).
void known_line_keep(std::uint64_t hash, const void* session, unsigned switches, const char* line, std::size_t len,
                     unsigned long long generation, const line_outcome& outcome);
// Forgets every line.
void reset_known_lines();
