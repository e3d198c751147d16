// #tick, #tickoff, #tickon, #tickset and #ticksize: the tick counter's commands, over the
// counter that aids/ticker keeps.
#include "commands/ticker.h"

#include <cctype>
#include <climits>
#include <ctime>

#include "aids/ticker.h"
#include "base/text.h"
#include "session/session.h"
#include "triggers/messages.h"

// Shared by the commands here that need a session; #ticksize does without it, as the period is set
// with no session at hand.
static const char no_ticker_message[] = "#NO SESSION ACTIVE => NO TICKER!";

session_record* cmd_ticksize(const char* arg, session_record* session) {
    if (arg[0] == '\0') {
        show_message("#SET THE TICK-SIZE TO WHAT?", session);
        return session;
    }
    // Only the first character is tested: "-5" and "abc" are refused, while "12abc" passes and
    // gives 12.
    if (!std::isdigit(static_cast<unsigned char>(arg[0]))) {
        show_message("#SPECIFY A NUMBER!!!!TRYING TO CRASH ME EH?", session);
        return session;
    }
    // Leading digits only; a number too large for an int stops at INT_MAX.
    long long period = 0;
    for (const char* p = arg; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        period = period * 10 + (*p - '0');
        // Limiting inside the loop keeps the next multiplication within long long however many
        // digits follow: 2147483648 becomes 2147483647 here, and each further digit brings it back
        // to that value.
        if (period > INT_MAX) period = INT_MAX;
    }
    ticker_set_period(static_cast<int>(period));
    show_message("#OK NEW TICKSIZE SET", session);
    return session;
}

session_record* cmd_tickset(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message(no_ticker_message, nullptr);
        return session;
    }
    // The restart names no session: the count is common to all of them, and a session whose ticker
    // is off can restart it too.
    ticker_restart();
    return session;
}

session_record* cmd_tickon(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message(no_ticker_message, nullptr);
        return session;
    }
    // Only this session's flag changes; the count is neither restarted nor given another period.
    session->tick_enabled = 1;
    show_message("#TICKER IS NOW ON.", session);
    return session;
}

session_record* cmd_tickoff(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message(no_ticker_message, nullptr);
        return session;
    }
    session->tick_enabled = 0;
    show_message("#TICKER IS NOW OFF.", session);
    return session;
}

session_record* cmd_tick(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message(no_ticker_message, nullptr);
        return session;
    }
    // The flag is read only after the null check above, and a session with its ticker off gets no
    // number even though the count is shared.
    if (!session->tick_enabled) {
        show_message("MY TICKER IS OFF! DUNNO SECONDS TO TICK", session);
        return session;
    }
    char text[text_cap];
    // The seconds left are worked out from the clock at the moment of asking.
    format_text(text, sizeof text, "THERE'S NOW %d SECONDS TO NEXT TICK.", seconds_to_next_tick(std::time(nullptr)));
    show_message(text, session);
    return session;
}
