// Command files: the reader runs each line through the input parser as if it were typed;
// the two writers emit definition lines the reader turns back into the same definitions.
// The definitions themselves belong to the list and trigger modules.
#include "files/command_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aids/toggles.h"
#include "command/parser.h"
#include "command/scan.h"
#include "console/screen.h"
#include "base/file_handle.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/utf8.h"
#include "files/log.h"
#include "hooks/hooks.h"
#include "lists/list.h"
#include "net/session.h"
#include "timers/timers.h"
#include "triggers/definitions.h"
#include "triggers/messages.h"

static const char open_failed[] = "#ERROR - COULDN'T OPEN THAT FILE.";
static const char write_failed[] = "#ERROR - COULDN'T WRITE THAT FILE, IT WAS LEFT AS IT WAS.";
static const char nested_too_deep[] = "#ERROR - COMMAND FILES NESTED TOO DEEPLY, FILE NOT READ.";

// Reads currently open, outermost first.
static int read_depth = 0;

void reset_command_files() {
    read_depth = 0;
    log_hide_sent_lines = 0;
}

// Shows a message even while a quiet read has the output switched off.
static void show_message_always(const char* text, session_record* session) {
    int noted = settings.output_echo;
    settings.output_echo = 1;
    show_message(text, session);
    settings.output_echo = noted;
}

// The next piece of a line: at most file_piece_chars characters, up to a line feed (not
// kept). A carriage return just before the line feed goes too, so files saved with
// two-character line ends read the same. False at the end of the file.
static bool read_piece(std::FILE* file, char* buffer) {
    std::size_t len = 0;
    bool any = false, ended = false;
    int c = 0;
    while (len < file_piece_chars && (c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') {
            ended = true;
            break;
        }
        buffer[len++] = static_cast<char>(c);
    }
    if (!any) return false;
    if (!ended && len == file_piece_chars) {
        // A line exactly one piece long keeps its line end instead of giving an empty line.
        c = std::getc(file);
        if (c == '\n')
            ended = true;
        else if (c != EOF)
            std::ungetc(c, file);
    }
    if (ended && len > 0 && buffer[len - 1] == '\r') --len;
    buffer[len] = '\0';
    return true;
}

// The file's text in UTF-8: as it is when it is valid UTF-8, else read as code page 437
// (files written for the old PC character set); nullptr when it cannot be read.
static std::FILE* open_as_utf8(std::FILE* file, std::string& text) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    if (std::ferror(file)) return nullptr;
    if (!utf8_valid(text.data(), text.size())) {
        std::string converted;
        converted.reserve(text.size() * 2);
        for (unsigned char b : text) {
            if (b < 0x80) converted.push_back(static_cast<char>(b));
            else utf8_append(converted, cp437_chars[b]);
        }
        text.swap(converted);
    }
    // An empty file still reads as a file with no lines.
    return text.empty() ? std::tmpfile() : fmemopen(text.data(), text.size(), "r");
}

namespace {
struct kind_info {
    definition_kind kind;
    const char* keyword;
    const char* loaded;  // the kind in the summary after a read
};

// The order in which the writers emit the kinds and the summary counts them.
const kind_info kinds[] = {
    {kind_alias, "alias", "ALIASES"},
    {kind_action, "action", "ACTIONS"},
    {kind_antisub, "antisubstitute", "ANTISUBS"},
    {kind_substitute, "substitute", "SUBSTITUTES"},
    {kind_variable, "variable", "VARIABLES"},
    {kind_highlight, "highlight", "HIGHLIGHTS"},
};
}  // namespace

static void show_summary(session_record* session) {
    char message[text_cap];
    for (const auto& info : kinds) {
        format_text(message, sizeof message, "#OK. %d %s LOADED.", definitions_made[info.kind], info.loaded);
        show_line(message, session);
    }
}

session_record* read_command_file(const char* path, session_record* session) {
    if (read_depth >= read_depth_max) {
        show_message_always(nested_too_deep, session);
        redraw_status_line();
        return session;
    }
    owned_file file(path != nullptr && path[0] != '\0' ? std::fopen(path, "r") : nullptr);
    // A folder opens for reading here but has no lines; it is no command file.
    struct stat info {};
    if (file && (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode))) file.reset();
    if (!file) {
        show_message(open_failed, session);
        redraw_status_line();
        return session;
    }
    std::string content;
    owned_file text_file(open_as_utf8(file.get(), content));
    file.reset();
    if (!text_file) {
        show_message(open_failed, session);
        redraw_status_line();
        return session;
    }
    ++read_depth;
    const bool quiet = settings.verbose_read == 0;
    const int echo_before = settings.output_echo;
    if (quiet) settings.output_echo = 0;
    reset_definitions_made();

    char line[text_cap];
    bool first = true;
    while (read_piece(text_file.get(), line)) {
        if (first) {
            // The first line may set the command character; #char confirms even when quiet.
            first = false;
            int noted = settings.output_echo;
            settings.output_echo = 1;
            cmd_char_in_place(line);
            settings.output_echo = noted;
        }
        session = run_input_line(line, session);
    }

    if (quiet) {
        settings.output_echo = 1;
        show_summary(session);
        // An outer quiet read stays quiet; at the top this is the switch as the user left it.
        settings.output_echo = echo_before;
    }
    --read_depth;
    text_file.reset();
    redraw_status_line();
    return session;
}

session_record* cmd_read(const char* arg, session_record* session) {
    char text[text_cap];
    char name[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, name, 1);
    return read_command_file(name, session);
}

bool format_definition_line(const char* keyword, const char* first, const char* second, char* buffer) {
    bool fits = format_text(buffer, text_cap, "%c%s {%s}", settings.command_char, keyword, first) <
                static_cast<int>(text_cap - 1);
    if (fits && second[0] != '\0') {
        fits = append_text(buffer, text_cap, " {") && append_text(buffer, text_cap, second) &&
               append_text(buffer, text_cap, "}");
    }
    // The line feed must fit too, or the reader would take the rest as a line of its own.
    fits = fits && append_text(buffer, text_cap, "\n");
    if (!fits) buffer[0] = '\0';
    return fits;
}

namespace {

struct file_writer {
    std::FILE* file = nullptr;
    bool ok = true;
    int left_out = 0;      // definitions too long for one line of a command file
};

}  // namespace

static void write_definition(file_writer& writer, const char* keyword, const char* first, const char* second) {
    char line[text_cap];
    if (!format_definition_line(keyword, first, second, line)) {
        ++writer.left_out;
        return;
    }
    if (writer.ok && std::fputs(line, writer.file) < 0) writer.ok = false;
}

// The repeating timers and the hooks of the session (the client's with none); with
// session_only those the client's own lack (by name or event).
static void write_timers_and_hooks(file_writer& writer, session_record* session, bool session_only) {
    const std::uint64_t owner = session_serial(session);
    const bool only_added = session_only && owner != 0;
    for (const timer_entry& e : client_timers.entries) {
        if (e.owner != owner || !e.repeating()) continue;
        if (only_added && timer_find(client_timers, 0, e.name) != nullptr) continue;
        // The seconds and the commands as two braced arguments after the name.
        std::string rest = timer_seconds_text(e.period) + "} {" + e.commands;
        write_definition(writer, "timer", e.name.c_str(), rest.c_str());
    }
    const listhead* common = only_added ? hooks_of(nullptr) : nullptr;
    for (const list_entry* e = hooks_of(session)->next.get(); e != nullptr; e = e->next.get()) {
        if (common != nullptr && list_find(common, e->key.c_str()) != nullptr) continue;
        write_definition(writer, "hook", e->key.c_str(), e->value.c_str());
    }
}

static void write_definitions(file_writer& writer, session_record* session, bool session_only) {
    for (const auto& info : kinds) {
        const listhead* list = session_definitions(info.kind, session);
        const listhead* common = session != nullptr && session_only ? session_definitions(info.kind, nullptr) : nullptr;
        if (list == nullptr) continue;
        for (const list_entry* e = list->next.get(); e != nullptr; e = e->next.get()) {
            // What the session added: keys the common list lacks, whatever their values.
            if (common != nullptr && list_find(common, e->key.c_str()) != nullptr) continue;
            const char* key = e->key.c_str();
            const char* value = e->value.c_str();
            switch (info.kind) {
            case kind_antisub:
                write_definition(writer, info.keyword, key, session_only ? "" : key);
                break;
            case kind_substitute:
                write_definition(writer, info.keyword, key, value[0] == '\0' ? "." : value);
                break;
            case kind_highlight:
                write_definition(writer, info.keyword, value, key);
                break;
            default:
                write_definition(writer, info.keyword, key, value);
                break;
            }
        }
    }
}

// Where the file really goes: a symbolic link is followed, so the link itself stays.
static bool resolve_target(const char* name, std::string& target) {
    struct stat info {};
    target = name;
    if (lstat(name, &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char resolved[PATH_MAX];
    if (realpath(name, resolved) == nullptr) return false;
    target = resolved;
    return true;
}

// A new file beside the target, so that the rename below stays within one folder.
static std::FILE* open_temporary(const std::string& target, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
        // "x": create it or fail, never reuse a file that is already there.
        std::FILE* file = std::fopen(temporary.c_str(), "wx");
        if (file != nullptr || errno != EEXIST) return file;
    }
    return nullptr;
}

// Both writers: the definitions go to a temporary file that replaces the target only when
// every write, the flush and the close succeeded; otherwise the old file is left untouched.
static session_record* write_command_file(const char* arg, session_record* session, bool session_only) {
    char text[text_cap];
    char name[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, name, 1);

    std::string target;
    struct stat existing {};
    bool exists = false;
    bool can_open = name[0] != '\0' && resolve_target(name, target);
    if (can_open && stat(target.c_str(), &existing) == 0) {
        exists = true;
        // Writing must fail where opening the file itself for writing would.
        can_open = !S_ISDIR(existing.st_mode) && access(target.c_str(), W_OK) == 0;
    }
    std::string temporary;
    std::FILE* file = can_open ? open_temporary(target, temporary) : nullptr;
    if (file == nullptr) {
        show_message(open_failed, session);
        redraw_status_line();
        return session;
    }
    const int fd = fileno(file);
    if (exists) fchmod(fd, existing.st_mode & 07777);

    file_writer writer;
    writer.file = file;
    write_definitions(writer, session, session_only);
    write_timers_and_hooks(writer, session, session_only);
    writer.ok = writer.ok && std::fflush(file) == 0 && !std::ferror(file) && fsync(fd) == 0;
    writer.ok = std::fclose(file) == 0 && writer.ok;
    writer.ok = writer.ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!writer.ok) {
        unlink(temporary.c_str());
        show_message(write_failed, session);
        redraw_status_line();
        return session;
    }
    show_message("#COMMANDO-FILE WRITTEN.", session);
    if (writer.left_out > 0) {
        char message[text_cap];
        format_text(message, sizeof message, "#%d DEFINITION%s TOO LONG FOR A COMMAND FILE, LEFT OUT.",
                    writer.left_out, writer.left_out == 1 ? "" : "S");
        show_message(message, session);
    }
    return session;
}

session_record* cmd_write(const char* arg, session_record* session) {
    return write_command_file(arg, session, false);
}

session_record* cmd_writesession(const char* arg, session_record* session) {
    return write_command_file(arg, session, true);
}
