#pragma once
// The command table: session names, repeat counts, then the keywords by abbreviation.
struct session_record;

// Every handler gets the argument text (or, for #end, the typed word) and the session.
using command_handler = session_record* (*)(const char* arg, session_record* session);

// The text a handler is given.
enum class handler_text { argument, typed_word, empty };

struct command_entry {
    const char* keyword;
    command_handler handler;
    handler_text text = handler_text::argument;
    bool result_used = false;   // the handler's session becomes the dispatcher's result
    bool gets_session = true;   // false: the handler is given no session
};
constexpr int command_count = 77;
extern const command_entry command_table[command_count];

// A repeat count above this runs this many times (the digits cannot overflow either).
constexpr long repeat_count_max = 10000;

// Runs the client command typed (without the command character) with its argument text.
session_record* dispatch_command(const char* typed, const char* args, session_record* session);

