// The scrollback's two commands. A repeated search goes on from the row it marked; a new
// text, or a search after the view went back to the live screen, starts at the newest row.
#include "commands/scrollback.h"

#include <cctype>
#include <string>

#include "command/arguments.h"
#include "command/scan.h"
#include "console/screen.h"
#include "console/scrollback.h"
#include "base/text.h"
#include "triggers/messages.h"

// The text of the latest #search, one for all sessions; comparing with it is what tells a repeated
// search from a new one.
static std::string last_search;

static void show_for(const char* text, session_record* session) {
    show_message(text, session);
    redraw_status_line();
}

session_record* cmd_scrollback(const char* arg, session_record* session) {
    std::string word = take_arg(arg, 1, nullptr);
    char message[text_cap];
    if (word.empty()) {
        format_text(message, sizeof message, "#The scrollback holds %d rows; it keeps at most %d.", scrollback_size(),
                    scrollback_limit());
        show_for(message, session);
        return session;
    }
    // Stays -1 for a word with anything but digits in it, so "-5" and "12x" are refused below
    // together with numbers that are too large.
    long long rows = 0;
    for (char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            rows = -1;
            break;
        }
        rows = rows * 10 + (c - '0');
        // Stopping at the first value over the maximum keeps a very long run of digits from
        // overflowing rows; the value is already enough to be refused.
        if (rows > max_scrollback_rows) break;
    }
    if (rows < 0 || rows > max_scrollback_rows) {
        format_text(message, sizeof message, "#The scrollback takes a number of rows from 0 to %d.", max_scrollback_rows);
        show_for(message, session);
        return session;
    }
    scrollback_set_limit(static_cast<int>(rows));
    // Leaving the scrolled-back view also makes the next #search start at the newest row, even for
    // the same text.
    screen_view_live();
    if (rows == 0) {
        show_for("#Ok. No scrollback now.", session);
    } else {
        format_text(message, sizeof message, "#Ok. The scrollback keeps at most %d rows.", static_cast<int>(rows));
        show_for(message, session);
    }
    return session;
}

session_record* cmd_search(const char* arg, session_record* session) {
    std::string text = take_arg(arg, 1, nullptr);
    if (text.empty()) {
        show_for("#Search for what?", session);
        return session;
    }
    int mark = scrollback_marked_row();
    // With a mark at row 40, the same text again searches on from 40; another text, or no mark (a
    // negative row), searches from the row count, which is the newest end.
    int from = text == last_search && mark >= 0 ? mark : scrollback_size();
    last_search = text;
    if (screen_search_back(text.c_str(), from) < 0) {
        // A start below the row count means the search went on from a mark, so only older rows
        // were left to look through.
        show_for(from < scrollback_size() ? "#No older row holds that text." : "#No row of the scrollback holds that text.",
                 session);
    }
    return session;
}

void reset_scrollback_commands() { last_search.clear(); }
