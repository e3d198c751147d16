#include "app/pipeline.h"

// Server text from one read to the screen: log the data as received (telnet taken out),
// cut it into lines and prompts (net/connection holds an unfinished line), run each through
// the trigger steps and show it; a snooped session's block is shown raw with its name in front.
#include <algorithm>
#include <cstring>
#include <optional>

#include "base/byte_scan.h"
#include "command/sessions.h"
#include "commands/gamedata.h"
#include "console/cells.h"
#include "console/editor.h"
#include "console/screen.h"
#include "base/inputs.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/utf8.h"
#include "files/log.h"
#include "hooks/hooks.h"
#include "lists/list.h"
#include "net/connection.h"
#include "net/decode.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/actions.h"
#include "triggers/captures.h"
#include "triggers/highlights.h"
#include "triggers/matcher.h"
#include "triggers/messages.h"
#include "triggers/known_lines.h"
#include "triggers/substitutes.h"

static bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Bytes of one line end at text, as the line assembler counts them: CR and LF bytes up to
// a second LF, which begins the next line end.
static std::size_t line_end_length(const char* text) {
    std::size_t len = 0;
    bool fed = false;
    for (; is_line_end(text[len]); ++len) {
        if (text[len] != '\n') continue;
        if (fed) break;
        fed = true;
    }
    return len;
}

// Appends count bytes of src to the text of used bytes in dst, cutting at the buffer's
// end; returns the new length. The count bytes hold no NUL (they are a span of a
// NUL-terminated text), so the bounded copy takes exactly them, or as many as fit.
static std::size_t append_span(char* dst, std::size_t cap, std::size_t used, const char* src, std::size_t count) {
    if (used + 1 >= cap) return used;
    std::size_t room = cap - used;
    copy_text(dst + used, count + 1 < room ? count + 1 : room, src);
    return used + (count < room - 1 ? count : room - 1);
}

// The session's line in styled text: decoded from the server's raw_len bytes (the colour
// carried on from its last line), cut to one working buffer.
// Returns the line's length; *printable: its text is all printable ASCII (as found on the way).
static std::size_t decode_server_line(const char* raw, std::size_t raw_len, bool complete, session_record* session,
                                      char* line, style_runs& runs, bool* bell, bool* printable) {
    *bell = false;
    *printable = true;
    if (decode_plain_ascii(session->decoder, settings.ansi_on != 0, raw, raw_len, complete)) {
        // Printable ASCII is its own text, all in the colour the last line left.
        const std::size_t len = std::min(raw_len, line_max_chars);
        copy_bytes(line, raw, len);
        line[len] = '\0';
        runs.clear();
        if (len > 0 && !(session->decoder.style == default_text_style)) runs.push_back({0, session->decoder.style});
        return len;
    }
    std::size_t coloured_len = 0;
    if (decode_coloured_ascii(session->decoder, settings.ansi_on != 0, raw, raw_len, complete, line, text_cap,
                              &coloured_len, runs))
        return coloured_len;
    *printable = false;
    static decoded_line decoded;  // kept, so a flood reuses its memory
    decode_line(session->decoder, session->charset, settings.ansi_on != 0, raw, raw_len, complete, decoded);
    const std::string& text = decoded.text.text;
    std::size_t len = utf8_safe_cut(text.data(), text.size(), line_max_chars);
    std::memcpy(line, text.data(), len);
    line[len] = '\0';
    runs.swap(decoded.text.runs);   // the decoder empties its own before the next line
    style_cut(runs, len);
    *bell = decoded.bell;
    return len;
}

static std::size_t run_line_steps(char* line, std::size_t len, style_runs& runs, session_record* session,
                                  std::vector<std::string>* fired, bool* rewritten = nullptr);

// Decodes a line, runs the steps on it and shows it; false when an action ended the session.
// shown: bytes of it shown before as a prompt that stayed open, so it is decoded again from
// where it began, and no action it set off then fires again; while nothing else has been
// drawn since, the rows shown are taken back first, so the screen is as if the line had come
// whole (what its actions show, then the line). stays_open: it is a prompt shown because its
// wait ran out, which may go on.
static bool handle_line(const char* raw, std::size_t raw_len, bool complete, session_record* session,
                        session_watch& watch, char* line, std::size_t shown, bool stays_open) {
    static style_runs runs;
    bool bell = false;
    open_prompt& prompt = session->prompt;
    const bool again = shown > 0;
    if (again) {
        const bool utf8 = session->decoder.server_sent_utf8;
        session->decoder = prompt.decoder;
        session->decoder.server_sent_utf8 = session->decoder.server_sent_utf8 || utf8;
        if (session == active_session) screen_take_back_line(prompt.screen_line);
    } else if (stays_open) {
        prompt = open_prompt{};
        prompt.decoder = session->decoder;
    }
    bool printable = false, rewritten = false;
    const std::size_t len = decode_server_line(raw, raw_len, complete, session, line, runs, &bell, &printable);
    const std::size_t shown_len =
        run_line_steps(line, len, runs, session, again || stays_open ? &prompt.fired : nullptr, &rewritten);
    if (watch.gone) return false;
    unsigned long long mark = show_styled_line_marked(line, shown_len, runs, session, printable && !rewritten);
    log_shown_line(session, line, runs, complete, again);
    if (bell && !(again && prompt.rang) && session == active_session) ++grid.pending_bells;
    if (stays_open) {
        prompt.screen_line = mark;
        screen_keep_open_line(mark);
        prompt.rang = prompt.rang || bell;
    }
    // A prompt (not gagged) sets off the session's prompt hook with its text.
    if (!complete && line[0] != '\0' && std::strcmp(line, ".") != 0) fire_hook(session, "prompt", {line});
    return !watch.gone;
}

// What the handling of one read keeps track of.
struct read_handling {
    session_record* session;
    session_watch watch;
    bool display_empty = true;  // nothing of this read was drawn as a line
};

static bool handle_assembled(const char* raw, std::size_t raw_len, bool prompt, std::size_t shown, void* context) {
    auto* h = static_cast<read_handling*>(context);
    // A prompt shown whose end comes with nothing added stands as it was shown and run.
    if (shown > 0 && raw_len <= shown) {
        h->display_empty = false;
        return true;
    }
    char line[text_cap];
    if (!handle_line(raw, raw_len, !prompt, h->session, h->watch, line, shown, false)) return false;
    // A complete line of just "." stays out of the display copy; a prompt counts when it has text.
    if (prompt ? line[0] != '\0' : std::strcmp(line, ".") != 0) h->display_empty = false;
    return true;
}

// A game-data event between the lines: stored (and its hooks run) before the next line.
static bool handle_game_event(const telnet_event& event, void* context) {
    auto* h = static_cast<read_handling*>(context);
    gamedata_take_event(h->session, event);
    return !h->watch.gone;
}

static void redraw_typed_text() {
    if (settings.redraw_on && screen.output_written && settings.input_echo) {
        screen_write(editor.input_line);
        screen.output_written = 0;
    }
}

// Ends the session with its messages; if it was the active one, the next becomes active.
static void end_session_and_activate(session_record* session, const char* why) {
    bool was_active = session == active_session;
    end_session(session, why);
    if (was_active) active_session = activate_first_session();
}

void process_server_data(session_record* session, std::size_t read_size) {
    telnet_output out;
    read_result result = receive_from_mud(session, out, read_size);
    if (result == read_result::nothing) return;
    if (result == read_result::closed) {
        // What the server sent last without a line end is still shown before the end.
        if (process_held_prompt(session)) end_session_and_activate(session, "closed");
        return;
    }
    if (session->log_file && !out.data.empty()) log_received(session, out.data.data(), out.data.size());
    // Agreeing on UTF-8 through telnet sets the charset once; #charset may change it later.
    if (!session->charset_agreed && session->telnet.charset == "UTF-8") {
        session->charset_agreed = true;
        session->charset = charset_kind::utf8;
    }

    read_handling h{session, {}};
    session_watch_begin(h.watch, session);
    bool alive = assemble_lines(session, out, handle_assembled, &h, handle_game_event);
    session_watch_end(h.watch);
    if (!alive) return;
    telnet_recycle(session->telnet, out);

    if (session->snooped && !(session == active_session && !h.display_empty) && !out.data.empty())
        show_snoop(out.data.c_str(), session);

    if (result == read_result::damaged) {
        char message[text_cap];
        format_text(message, sizeof message, "#SESSION '%s': THE COMPRESSED DATA IS DAMAGED.", session->name.c_str());
        show_message(message, nullptr);
        end_session_and_activate(session, "damaged");
        return;
    }
    redraw_typed_text();
}

bool process_held_prompt(session_record* session) {
    char raw[raw_line_cap];
    std::size_t shown = 0;
    if (!show_held_line(session, raw, &shown)) return true;
    session_watch watch;
    session_watch_begin(watch, session);
    char line[text_cap];
    bool alive = handle_line(raw, std::strlen(raw), false, session, watch, line, shown, true);
    session_watch_end(watch);
    if (alive) redraw_typed_text();
    return alive;
}

// The switches the steps depend on, as one number.
static unsigned step_switches(bool actions_on) {
    return (settings.presub_on ? 1u : 0u) | (actions_on ? 2u : 0u) | (settings.subs_ignored ? 4u : 0u);
}

namespace {
// What a session (or, for none, the common lists) has to match its lines against.
struct line_definitions {
    unsigned kinds = 0;   // bits (1 << kind) of the kinds with entries: actions, substitutes, antisubstitutes, highlights
    int count = 0;        // their entries, counted up to known_lines_least_definitions_default
    // The session (by its serial) and list_generation they were counted for.
    bool counted = false;
    std::uint64_t counted_for = 0, counted_at = 0;
};
line_definitions last_counted;
}  // namespace

// Counts the session's line definitions into last_counted.
[[gnu::noinline]] static void count_line_definitions(const session_record* session) {
    line_definitions& found = last_counted;
    found = {};
    for (definition_kind kind : {kind_action, kind_substitute, kind_antisub, kind_highlight}) {
        const listhead* list = session_definitions(kind, session);
        if (!list || !list->next) continue;
        found.kinds |= 1u << kind;
        for (const list_entry* e = list->next.get(); e && found.count < known_lines_least_definitions_default;
             e = e->next.get())
            ++found.count;
    }
    found.counted = true;
    found.counted_for = session_serial(session);
    found.counted_at = list_generation;
}

// The session's line definitions, counted again only after a list changes (or for another
// session): every line asks.
static const line_definitions& line_definitions_of(const session_record* session) {
    const line_definitions& found = last_counted;
    if (!found.counted || found.counted_for != session_serial(session) || found.counted_at != list_generation)
        count_line_definitions(session);
    return found;
}

namespace {
// A line's run through the steps: where it is, and what it did, to be kept when it may be.
struct line_steps {
    line_steps(char* text, style_runs& styles, session_record* s, bool actions)
        : line(text), runs(styles), session(s), actions_on(actions), switches(step_switches(actions)),
          kinds(line_definitions_of(s).kinds) {}
    // Whether a step of the kind may do anything: its list has entries, or some list changed
    // since the line came (an action's commands may have made one).
    bool may_find(definition_kind kind) const { return (kinds & (1u << kind)) != 0 || list_generation != generation; }
    char* line;
    style_runs& runs;
    session_record* session;
    bool actions_on;
    session_watch watch;
    unsigned long long generation = list_generation;   // the lists as the steps began
    unsigned switches;
    unsigned kinds;   // line_definitions_of(session).kinds as the steps began
    std::vector<std::string>* fired = nullptr;  // the actions this line set off while part of it was shown
    bool rewritten = false;   // a substitute replaced the text (its length is new)
    bool recording = false;   // noting what the steps do
    bool keepable = false;    // what they did may be given again
    // What they did, made only for a line whose steps are recorded.
    struct steps_record {
        steps_record() { clear_outcome(outcome); }
        line_outcome outcome;
        highlight_log highlighted;
    };
    std::optional<steps_record> record;
};

// Where the steps start: from the beginning, or after the action of a kept outcome ran.
enum class first_step { actions, substitutes, highlights };
}  // namespace

// What the steps read that the table's key (the line, the session, the switches and the
// lists) covers: variables live in lists; a slot the steps' own captures set is a piece of
// the line. Any other input (a slot set before the line came, or by an action's commands)
// keeps the outcome out of the table.
constexpr std::uint32_t inputs_the_key_covers = input_variable;

// Fires the action. Its commands run again whenever the line comes, so what they read does
// not go into the steps' record; what they leave in the slots is no piece of the line.
static void fire_line_action(const list_entry* action, session_record* session) {
    const input_record steps_read = inputs_read;
    fire_action(action, session, line_source::server);
    inputs_read = steps_read;
    inputs_read.own_slots = 0;
}

// The action step: the first matching action runs. What the steps did is kept only while its
// commands change no list and no switch.
[[gnu::always_inline]] inline static void action_step(line_steps& run) {
    if (!actions_allowed()) {
        run.keepable = false;   // the actions were not looked at
        return;
    }
    // A password prompt (perhaps made so by a substitute) turns the echo off here: never kept.
    if (is_password_prompt(run.line)) run.keepable = false;
    const list_entry* action = match_action(run.line, run.session);
    if (!action) return;
    if (run.fired) {
        // An action the part shown as a prompt set off does not fire again for the line.
        if (std::find(run.fired->begin(), run.fired->end(), action->key) != run.fired->end()) return;
        run.fired->push_back(action->key);
    }
    if (run.recording) {
        line_outcome& outcome = run.record->outcome;
        run.keepable = run.keepable && !outcome.action && keep_slot_values(outcome.slots, captures_take_slots_set(), false);
        outcome.action = action;
    }
    fire_line_action(action, run.session);
    if (run.recording) {
        if (list_generation != run.generation || step_switches(run.actions_on) != run.switches) run.keepable = false;
        captures_take_slots_set();   // the commands' own captures: they are set again when the action runs again
    }
}

// Actions, substitutes (antisubstitutes first) and highlights, from the given step on, each
// with the switches as they are when it comes.
[[gnu::always_inline]] inline static void run_steps(line_steps& run, first_step from) {
    if (from == first_step::actions && !settings.presub_on && run.actions_on) action_step(run);
    // A step whose list is empty finds nothing: it is not gone through.
    if (from != first_step::highlights && !run.watch.gone && !settings.subs_ignored && run.may_find(kind_substitute) &&
        !(run.may_find(kind_antisub) && is_antisubstituted(run.line, run.session))) {
        const bool replaced = apply_substitutes(run.line, run.runs, run.session);
        run.rewritten |= replaced;
        if (run.recording) run.record->outcome.replaced = replaced;
    }
    if (from != first_step::highlights && !run.watch.gone && settings.presub_on && run.actions_on) action_step(run);
    if (!run.watch.gone && run.may_find(kind_highlight))
        apply_highlights(run.line, run.runs, run.session, run.recording ? &run.record->highlighted : nullptr);
}

// What apply_substitutes did to a kept line, done again.
static void give_replacement(const line_outcome& known, char* line, style_runs& runs) {
    if (!known.replaced) return;
    const text_style first = style_at(runs, 0);
    copy_bytes(line, known.text, known.text_length);
    line[known.text_length] = '\0';
    runs.clear();
    style_push(runs, 0, first);
}

// The kept action of a line runs again with its captures; false when what its commands did
// leaves the rest of the outcome in doubt (the rest of the steps then run), or the session ended.
static bool run_known_action(line_steps& run, const line_outcome& known) {
    if (!actions_allowed() || !known.action) return true;
    give_slot_values(known.slots, false);
    fire_action(known.action, run.session, line_source::server);
    return !run.watch.gone && list_generation == run.generation && step_switches(run.actions_on) == run.switches;
}

// Gives a kept outcome again: the action runs, the rest is what the steps did last time.
static void give_outcome(line_steps& run, const line_outcome& known) {
    const bool presub = settings.presub_on;
    if (!presub && run.actions_on && !run_known_action(run, known)) {
        if (!run.watch.gone) run_steps(run, first_step::substitutes);
        return;
    }
    give_replacement(known, run.line, run.runs);
    run.rewritten |= known.replaced;
    if (presub && run.actions_on && !run_known_action(run, known)) {
        if (!run.watch.gone) run_steps(run, first_step::highlights);
        return;
    }
    give_slot_values(known.slots, true);
    for (int k = 0; k < known.span_count; ++k) {
        const highlight_log::span& span = known.spans[k];
        style_span_keeping_links(run.runs, span.from, span.to, span.style());
    }
}

// True when the session (or, for none, the common lists) has fewer actions, substitutes,
// antisubstitutes and highlights than the known-lines table needs to pay for itself.
static bool few_line_definitions(const session_record* session) {
    return line_definitions_of(session).count < known_lines_least_definitions;
}

// The length of the line after its steps (len unless a substitute replaced its text, which
// *rewritten then tells when asked).
static std::size_t run_length(const line_steps& run, const char* line, std::size_t len, bool* rewritten) {
    if (rewritten) *rewritten = run.rewritten;
    return run.rewritten ? std::strlen(line) : len;
}

// process_server_line for a line of len bytes; returns its length after the steps.
static std::size_t run_line_steps(char* line, std::size_t len, style_runs& runs, session_record* session,
                                  std::vector<std::string>* fired, bool* rewritten) {
    const bool actions_on = !settings.ignore_actions;
    line_steps run(line, runs, session, actions_on);
    run.fired = fired;
    session_watch_begin(run.watch, session);
    // Nothing to match: the steps run as ever (a password prompt still turns the echo off),
    // with no hashing, looking up or keeping.
    if (run.kinds == 0) {
        run_steps(run, first_step::actions);
        session_watch_end(run.watch);
        return run_length(run, line, len, rewritten);
    }
    // A line seen lately goes the same way now, while no list has changed. A prompt shown
    // while it may go on notes its actions, which a kept outcome would not: it is not kept.
    const bool looked_for = len <= known_line_max && !fired && !few_line_definitions(session) && known_line_worth_looking();
    const std::uint64_t hash = looked_for ? known_line_hash(line, len) : 0;
    if (const line_outcome* known = looked_for ? known_line_find(hash, session, run.switches, line, len) : nullptr) {
        give_outcome(run, *known);
        session_watch_end(run.watch);
        return run_length(run, line, len, rewritten);
    }
    run.recording = run.keepable = looked_for && known_line_worth_keeping(hash);
    char original[known_line_max + 1];
    if (run.recording) {
        run.record.emplace();
        std::memcpy(original, line, len + 1);
        captures_take_slots_set();
        inputs_read = {};
    }
    run_steps(run, first_step::actions);
    session_watch_end(run.watch);
    const std::size_t now_len = run_length(run, line, len, rewritten);
    if (!run.keepable || run.watch.gone || !run.record->highlighted.complete) return now_len;
    line_outcome& outcome = run.record->outcome;
    const highlight_log& highlighted = run.record->highlighted;
    if ((inputs_read.read & ~inputs_the_key_covers) != 0) return now_len;
    // Kept when the line fits the table, and so do the slot values.
    if (now_len > known_line_max || !keep_slot_values(outcome.slots, captures_take_slots_set(), true)) return now_len;
    outcome.text_length = static_cast<std::uint8_t>(now_len);
    if (outcome.replaced) std::memcpy(outcome.text, line, now_len);
    outcome.span_count = static_cast<std::uint8_t>(highlighted.count);
    std::copy(highlighted.spans, highlighted.spans + highlighted.count, outcome.spans);
    known_line_keep(hash, session, run.switches, original, len, run.generation, outcome);
    return now_len;
}

void process_server_line(char* line, style_runs& runs, session_record* session, std::vector<std::string>* fired) {
    run_line_steps(line, std::strlen(line), runs, session, fired);
}

void process_server_line(char* line, session_record* session) {
    style_runs runs;
    process_server_line(line, runs, session);
}

void show_snoop(const char* text, session_record* session) {
    char prefix[text_cap];
    std::size_t prefix_len = static_cast<std::size_t>(format_text(prefix, sizeof prefix, "%s%% ", session->name.c_str()));
    // Each line decoded as the session's lines are, by a state of its own (the lines
    // themselves went through the session's), then put behind the prefix in plain style and
    // written on its own, so a block of any size is shown whole.
    char out[text_cap];
    style_runs runs;
    std::string raw;
    decoded_line decoded;
    const char* p = text;
    while (*p) {
        std::size_t span = std::strcspn(p, "\r\n");
        raw.assign(p, span);
        p += span;
        decode_line(session->snoop_decoder, session->charset, settings.ansi_on != 0, raw.data(), raw.size(), *p != '\0',
                    decoded);
        runs.clear();
        std::size_t used = append_span(out, sizeof out, 0, prefix, prefix_len);
        style_push(runs, used, text_style{});
        std::size_t line_start = used;
        // Room is kept for the line end, so a long line is cut, never its end.
        std::size_t room = sizeof out - 1 - used;
        room = room > 2 ? room - 2 : 0;
        used = append_span(out, sizeof out, used, decoded.text.text.data(),
                           utf8_safe_cut(decoded.text.text.data(), decoded.text.text.size(), room));
        for (const style_run& r : decoded.text.runs)
            if (line_start + r.start < used) style_push(runs, line_start + r.start, r.style);
        style_push(runs, used, text_style{});
        if (!*p) {
            used = append_span(out, sizeof out, used, "\r\n", 2);
            screen_write_styled(out, runs);
            break;
        }
        // Each line end as CR LF, so a server's bare LF neither loses the row's start nor
        // an empty line.
        used = append_span(out, sizeof out, used, "\r\n", 2);
        p += line_end_length(p);
        screen_write_styled(out, runs);
    }
}
