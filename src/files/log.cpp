// Session logs: each session may write its traffic to a file of its own. Every write is
// flushed at once, so what arrived is on disk even if the client is killed. The session
// record owns the open file; its teardown closes it.
#include "files/log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "base/style.h"
#include "base/text.h"
#include "files/target.h"
#include "session/session.h"

int log_hide_sent_lines = 0;
int log_time_stamps = 0;

namespace {

log_format format_of(const session_record* session) { return static_cast<log_format>(session->log_format); }

// Write errors are not reported: a full disk must not stop the game.
void log_write(session_record* session, const char* bytes, std::size_t count) {
    if (session == nullptr || !session->log_file) return;
    std::FILE* file = session->log_file.get();
    if (count > 0) std::fwrite(bytes, 1, count, file);
    std::fflush(file);
}

void log_write(session_record* session, const std::string& text) { log_write(session, text.data(), text.size()); }

std::string time_stamp() {
    if (!log_time_stamps) return {};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "[%H:%M:%S] ", &local);
    return stamp;
}

// Every character a server or a player may send is written as text: the markup
// characters as references, control characters left out.
void append_html_text(std::string& out, const char* text, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
            else if (c == '\t') out += ' ';
        }
    }
}

// The screen's default colours, which the page's own colours are.
constexpr int default_fg[3] = {229, 229, 229};
constexpr int default_bg[3] = {0, 0, 0};

// The colour as CSS, or empty for the default.
std::string css_colour(const colour& c, const int fallback[3], bool force) {
    int r = fallback[0], g = fallback[1], b = fallback[2];
    switch (c.kind) {
    case colour_kind::standard:
        if (!force) return {};
        break;
    case colour_kind::palette: palette_rgb(c.index, &r, &g, &b); break;
    case colour_kind::rgb:
        r = c.r;
        g = c.g;
        b = c.b;
        break;
    }
    char css[8];
    std::snprintf(css, sizeof css, "#%02x%02x%02x", r & 255, g & 255, b & 255);
    return css;
}

// The inline CSS of a style, empty for the default look.
std::string css_of(const text_style& style) {
    const bool reverse = (style.flags & style_reverse) != 0;
    std::string fg = css_colour(reverse ? style.bg : style.fg, reverse ? default_bg : default_fg, reverse);
    std::string bg = css_colour(reverse ? style.fg : style.bg, reverse ? default_fg : default_bg, reverse);
    std::string css;
    if (style.flags & style_hidden) fg = bg.empty() ? css_colour(colour{}, default_bg, true) : bg;
    if (!fg.empty()) css += "color:" + fg + ";";
    if (!bg.empty()) css += "background-color:" + bg + ";";
    if (style.flags & style_bold) css += "font-weight:bold;";
    if (style.flags & style_faint) css += "opacity:0.6;";
    if (style.flags & style_italic) css += "font-style:italic;";
    std::string lines;
    if (style.flags & style_underline) lines += " underline";
    if (style.flags & style_strike) lines += " line-through";
    if (!lines.empty()) css += "text-decoration:" + lines.substr(1) + ";";
    return css;
}

// A shown line in the log's form, without its time stamp or line end.
std::string rendered(const session_record* session, const char* text, const style_runs& runs) {
    const std::size_t len = std::strlen(text);
    if (format_of(session) == log_format::plain) return std::string(text, len);
    std::string out;
    for (std::size_t k = 0; k <= runs.size(); ++k) {
        std::size_t from = k == 0 ? 0 : runs[k - 1].start;
        std::size_t to = k < runs.size() ? runs[k].start : len;
        from = std::min(from, len);
        to = std::min(to, len);
        if (to <= from) continue;
        const std::string css = k == 0 ? std::string() : css_of(runs[k - 1].style);
        if (css.empty()) {
            append_html_text(out, text + from, to - from);
        } else {
            out += "<span style=\"" + css + "\">";
            append_html_text(out, text + from, to - from);
            out += "</span>";
        }
    }
    return out;
}

void write_log_line(session_record* session, const std::string& body) {
    log_write(session, time_stamp() + body + "\n");
}

void write_pending(session_record* session) {
    if (session->log_pending.empty()) return;
    std::string pending;
    pending.swap(session->log_pending);
    write_log_line(session, pending);
}

// A line the player sent, marked as typed.
void write_typed(session_record* session, const char* text, std::size_t len) {
    write_pending(session);
    std::string body;
    if (format_of(session) == log_format::plain) {
        body = "> " + std::string(text, len);
    } else {
        body = "<span class=\"typed\">&gt; ";
        append_html_text(body, text, len);
        body += "</span>";
    }
    write_log_line(session, body);
}

void write_html_head(session_record* session, const char* name) {
    std::string head =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    append_html_text(head, name, std::strlen(name));
    head += "</title>\n<style>body{background-color:#000000;color:#e5e5e5}"
            "pre{font-family:monospace;white-space:pre-wrap}.typed{color:#cdcd00}</style>\n</head><body>\n";
    log_write(session, head);
}

}  // namespace

const char* log_format_word(log_format format) {
    switch (format) {
    case log_format::plain: return "plain";
    case log_format::html: return "html";
    default: return "raw";
    }
}

void log_received(session_record* session, const char* bytes, std::size_t count) {
    if (session == nullptr || format_of(session) != log_format::raw) return;
    log_write(session, bytes, count);
}

void log_sent_line(session_record* session, const char* line) {
    // A password typed with the echo off leaves no trace in the log, not even its length.
    if (log_hide_sent_lines) return;
    if (session == nullptr || !session->log_file) return;
    if (format_of(session) != log_format::raw) {
        write_typed(session, line, std::strlen(line));
        return;
    }
    std::FILE* file = session->log_file.get();
    std::fputs(line, file);
    std::fputc('\n', file);
    std::fflush(file);
}

void log_raw(session_record* session, const char* bytes, std::size_t count) {
    if (session == nullptr || !session->log_file) return;
    if (format_of(session) == log_format::raw) {
        log_write(session, bytes, count);
        return;
    }
    while (count > 0 && (bytes[count - 1] == '\n' || bytes[count - 1] == '\r')) --count;
    write_typed(session, bytes, count);
}

void log_shown_line(session_record* session, const char* text, const style_runs& runs, bool complete,
                    bool continues_prompt) {
    if (session == nullptr || !session->log_file || format_of(session) == log_format::raw) return;
    if (continues_prompt) session->log_pending.clear();
    else write_pending(session);
    std::string body = rendered(session, text, runs);
    if (!complete) {
        // Written when what follows it is known; an empty prompt is nothing to write.
        session->log_pending = body;
        return;
    }
    write_log_line(session, body);
}

void close_session_log(session_record* session) {
    if (!session->log_file) return;
    write_pending(session);
    if (format_of(session) == log_format::html) log_write(session, "</pre></body></html>\n");
    session->log_file.reset();
    session->log_pending.clear();
}

void reset_logs() {
    log_hide_sent_lines = 0;
    log_time_stamps = 0;
}

bool log_open(session_record* session, const char* name, log_format format, bool append, const char** refused) {
    *refused = nullptr;
    session->log_file.reset(file_target_open(name, append, refused));
    if (!session->log_file) return false;
    session->log_format = static_cast<int>(format);
    session->log_name = name;
    session->log_pending.clear();
    if (format == log_format::html) {
        // A file appended to already holds a page; its text goes on after it.
        struct stat held {};
        if (fstat(fileno(session->log_file.get()), &held) != 0 || held.st_size == 0) write_html_head(session, name);
        log_write(session, "<pre>\n");
    }
    return true;
}
