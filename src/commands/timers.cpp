// The timer commands. A timer belongs to the session it was made for (the client's with
// none); listings and deletions see only that owner's timers.
#include "commands/timers.h"

#include <cctype>
#include <vector>

#include "base/text.h"
#include "command/arguments.h"
#include "command/scan.h"
#include "commands/replies.h"
#include "console/screen.h"
#include "lists/list.h"
#include "net/connection.h"
#include "session/output.h"
#include "session/session.h"
#include "timers/timers.h"
#include "triggers/messages.h"

// Turns the text of the timer commands into calls on the shared client_timers list and answers
// with a message. An argument is split into fixed buffers, its seconds go through
// parse_timer_seconds, and the timer is stored under the owner's session_serial with the current
// time. Commands given without their values list entries instead, one-shot ones for cmd_after and
// repeating ones for cmd_timer. The prompt wait is separate: it is a plain number kept in the
// session or in the process-wide setting.
static const char bad_seconds[] = "#THE SECONDS MUST BE A NUMBER FROM 0.01 TO 86400.";

// Accepts digits, digits with a point, or a point followed by a digit: "5", "5." and ".5" pass,
// while "", "." and "-1" fail on the first test. *out is written only on success, so a caller's
// value survives a refusal.
bool parse_timer_seconds(const char* text, std::chrono::milliseconds* out) {
    const long long longest = timer_longest.count();
    long long whole = 0;
    const char* p = text;
    if (!std::isdigit(static_cast<unsigned char>(*p)) && !(*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))))
        return false;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (whole <= longest) whole = whole * 10 + (*p - '0');   // held past the range, never overflowing
    long long thousandths = 0;
    if (*p == '.') {
        ++p;
        int places = 0;
        // The first three places weigh 100, 10 and 1: ".305" gives 300 + 0 + 5 = 305. Later digits
        // are still stepped over, so that the end-of-text test below judges what follows them.
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++places)
            if (places < 3) thousandths += (*p - '0') * (places == 0 ? 100 : places == 1 ? 10 : 1);
    }
    // Trailing text such as "5s" is refused here. Dropping an oversized whole part now keeps the
    // multiplication below small; a fraction just over the limit, such as "86400.5", passes this
    // line and is caught by the range test on the milliseconds.
    if (*p != '\0' || whole > longest / 1000) return false;
    std::chrono::milliseconds ms(whole * 1000 + thousandths);
    if (ms < timer_shortest || ms > timer_longest) return false;
    *out = ms;
    return true;
}

// Time left until due, rounded up to the hundredth of a second shown.
static std::string time_left(timer_clock::time_point due) {
    // Both roundings go up, so a timer that still has a moment to run does not show as zero. A due
    // time already past is held at 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(due - timer_clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    // Adding 9 before the integer division rounds up to a multiple of 10: 1231 becomes 1240, while
    // 1230 stays 1230.
    left = std::chrono::milliseconds((left.count() + 9) / 10 * 10);
    return timer_seconds_text(left);
}

static void list_waiting(session_record* session) {
    const std::uint64_t owner = session_serial(session);
    show_line("#THESE COMMANDS ARE WAITING TO RUN:", session);
    char line[text_cap];
    for (const timer_entry& e : client_timers.entries) {
        // One list holds both kinds of timer for all owners, so the one-shot entries of this owner
        // have to be picked out here.
        if (e.owner != owner || e.repeating()) continue;
        format_text(line, sizeof line, "in %s: {%s}", time_left(e.due).c_str(), e.commands.c_str());
        show_line(line, nullptr);
    }
    redraw_status_line();
}

session_record* cmd_after(const char* arg, session_record* session) {
    if (!braces_checked(arg, session)) return session;
    char text[text_cap], seconds[text_cap], commands[text_cap];
    copy_text(text, sizeof text, arg);
    take_two_args(text, seconds, commands);
    // Empty seconds mean a request for the listing. The seconds are checked before the commands,
    // so an argument wrong in both ways is answered with the seconds message.
    if (seconds[0] == '\0') {
        list_waiting(session);
        return session;
    }
    std::chrono::milliseconds delay{};
    if (!parse_timer_seconds(seconds, &delay)) {
        say(bad_seconds, session);
        return session;
    }
    if (commands[0] == '\0') {
        say("#AFTER THE SECONDS, WHAT SHOULD RUN?", session);
        return session;
    }
    timer_add_once(client_timers, session_serial(session), delay, commands, timer_clock::now());
    char message[text_cap];
    // The time shown is made from the parsed delay, not from the typed text, so digits that were
    // dropped in parsing are not confirmed.
    format_text(message, sizeof message, "#Ok. {%s} runs in %s seconds.", commands, timer_seconds_text(delay).c_str());
    say(message, session);
    return session;
}

static void show_timer(const timer_entry& e) {
    char line[text_cap];
    format_text(line, sizeof line, "{%s} every %s, next in %s: {%s}", e.name.c_str(),
                timer_seconds_text(e.period).c_str(), time_left(e.due).c_str(), e.commands.c_str());
    show_line(line, nullptr);
}

// A null pattern lists the owner's repeating timers under a heading. With a pattern there is no
// heading, and a search that matches nothing says so; an empty full listing shows the heading
// alone.
static void list_timers(session_record* session, const char* pattern) {
    const std::uint64_t owner = session_serial(session);
    bool any = false;
    if (pattern == nullptr) show_line("#THESE TIMERS HAVE BEEN DEFINED:", session);
    for (const timer_entry& e : client_timers.entries) {
        if (e.owner != owner || !e.repeating()) continue;
        if (pattern != nullptr && !wildcard_match(e.name.c_str(), pattern)) continue;
        show_timer(e);
        any = true;
    }
    if (pattern != nullptr && !any) show_line("#THAT TIMER IS NOT DEFINED.", session);
    redraw_status_line();
}

session_record* cmd_timer(const char* arg, session_record* session) {
    if (!braces_checked(arg, session)) return session;
    char text[text_cap], name[text_cap], seconds[text_cap], commands[text_cap];
    copy_text(text, sizeof text, arg);
    const char* rest = take_braced_arg(text, name, 0);
    rest = take_braced_arg(rest, seconds, 0);
    take_braced_arg(rest, commands, 1);
    if (name[0] == '\0') {
        list_timers(session, nullptr);
        return session;
    }
    // A name without seconds is a query, and the name then serves as a wildcard pattern. Only when
    // seconds are present is it taken as the name of a timer to set.
    if (seconds[0] == '\0') {
        list_timers(session, name);
        return session;
    }
    std::chrono::milliseconds period{};
    if (!parse_timer_seconds(seconds, &period)) {
        say(bad_seconds, session);
        return session;
    }
    if (commands[0] == '\0') {
        say("#A TIMER NEEDS A NAME, THE SECONDS AND THE COMMANDS.", session);
        return session;
    }
    timer_set_repeating(client_timers, session_serial(session), name, period, commands, timer_clock::now());
    char message[text_cap];
    format_text(message, sizeof message, "#Ok. Timer {%s} runs {%s} every %s seconds.", name, commands,
                timer_seconds_text(period).c_str());
    say(message, session);
    return session;
}

session_record* cmd_untimer(const char* arg, session_record* session) {
    char pattern[text_cap];
    if (!take_delete_pattern(arg, pattern, "#DELETE WHICH TIMER? (* DELETES ALL)", session)) return session;
    const std::uint64_t owner = session_serial(session);
    std::vector<std::string> names;
    // The names are copied out before the removal, because the entries that hold them are gone
    // when the confirmations are written. The test is the listing's: same owner, repeating, name
    // matching.
    for (const timer_entry& e : client_timers.entries)
        if (e.owner == owner && e.repeating() && wildcard_match(e.name.c_str(), pattern)) names.push_back(e.name);
    timer_remove_matching(client_timers, owner, pattern);
    if (names.empty()) say("#THAT TIMER IS NOT DEFINED.", session);
    char message[text_cap];
    for (const std::string& name : names) {
        format_text(message, sizeof message, "#Ok. {%s} is no longer a timer.", name.c_str());
        show_message(message, session);
    }
    redraw_status_line();
    return session;
}

session_record* cmd_promptwait(const char* arg, session_record* session) {
    char text[text_cap], value[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, value, 1);
    // The pointer chooses what is read and written below: the session's own wait, or the
    // process-wide setting when there is no session.
    int* wait = session != nullptr ? &session->prompt_wait_ms : &prompt_wait_ms_setting;
    char message[text_cap];
    if (value[0] == '\0') {
        // A negative session value means that the session follows the process-wide setting, so
        // that setting is the one shown. The parser below takes no minus sign, so this command
        // cannot store such a value.
        int now = *wait >= 0 ? *wait : prompt_wait_ms_setting;
        format_text(message, sizeof message, "#THE PROMPT WAIT IS %d MS.", now);
        say(message, session);
        return session;
    }
    int ms = 0;
    const char* p = value;
    // The loop stops once the number passes the limit, so a long run of digits cannot keep growing
    // it. The test after it refuses both that case and a character that is no digit.
    for (; std::isdigit(static_cast<unsigned char>(*p)) && ms <= prompt_wait_longest_ms; ++p) ms = ms * 10 + (*p - '0');
    if (*p != '\0' || ms > prompt_wait_longest_ms) {
        format_text(message, sizeof message, "#THE PROMPT WAIT IS A NUMBER OF MS FROM 0 TO %d.", prompt_wait_longest_ms);
        say(message, session);
        return session;
    }
    *wait = ms;
    format_text(message, sizeof message, "#OK. THE PROMPT WAIT IS NOW %d MS.", ms);
    say(message, session);
    return session;
}
