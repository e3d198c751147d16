// Command files: the reader runs each line through the input parser as if it were typed;
// the two writers emit definition lines the reader turns back into the same definitions.
// The definitions themselves belong to the list and trigger modules.
#include "command/command_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command/arguments.h"
#include "commands/toggles.h"
#include "command/parser.h"
#include "command/scan.h"
#include "console/screen.h"
#include "base/file_handle.h"
#include "base/settings.h"
#include "base/signals.h"
#include "base/text.h"
#include "base/utf8.h"
#include "files/log.h"
#include "files/target.h"
#include "aids/status_area.h"
#include "gamedata/gamedata.h"
#include "hooks/hooks.h"
#include "keys/bindings.h"
#include "lists/list.h"
#include "session/output.h"
#include "session/session.h"
#include "timers/timers.h"
#include "triggers/definitions.h"
#include "triggers/messages.h"

static const char open_failed[] = "#ERROR - COULDN'T OPEN THAT FILE.";
static const char write_failed[] = "#ERROR - COULDN'T WRITE THAT FILE, IT WAS LEFT AS IT WAS.";
static const char nested_too_deep[] = "#ERROR - COMMAND FILES NESTED TOO DEEPLY, FILE NOT READ.";

// Reads currently open, outermost first.
static int read_depth = 0;
// Lines taken by the outermost read and the reads within it: files that read themselves
// several times over end at the bound as one endless file does.
static long lines_read = 0;
static bool bound_reported = false;

void reset_command_files() {
    read_depth = 0;
    lines_read = 0;
    bound_reported = false;
    log_hide_sent_lines = 0;
}

// Shows a message even while a quiet read has the output switched off.
static void show_message_always(const char* text, session_record* session) {
    int noted = settings.output_echo;
    settings.output_echo = 1;
    show_message(text, session);
    settings.output_echo = noted;
}

namespace {

// How a read of a command file ended.
enum class read_end { done, nul_byte, too_many_lines, read_error };

// Reads a command file a piece at a time through a buffer of its own, so memory stays the
// same whatever the file's size, and an endless file (a device, a pipe) ends at a bound.
// The text is UTF-8 until a line is not: from that line on it is code page 437 (files
// written for the old PC character set), as the lines before it read the same either way.
struct piece_reader {
    int fd = -1;
    char buffer[65536];
    std::size_t start = 0, end = 0;  // the unread bytes
    bool at_eof = false;
    bool cp437 = false;
    int line_number = 1;             // the file line the next piece begins on
    read_end ended = read_end::done;

    // Makes at least want bytes readable, fewer only at the end of the file or on an error.
    void fill(std::size_t want) {
        if (end - start >= want || at_eof) return;
        std::memmove(buffer, buffer + start, end - start);
        end -= start;
        start = 0;
        while (end < want && !at_eof) {
            ssize_t n = ::read(fd, buffer + end, sizeof buffer - end);
            if (n > 0) {
                end += static_cast<std::size_t>(n);
            } else if (n == 0) {
                at_eof = true;
            } else if (errno == EINTR) {
                check_quit_request();
            } else {
                at_eof = true;
                ended = read_end::read_error;
            }
        }
    }

    // The next piece of a line into line (text_cap bytes): at most file_piece_chars bytes,
    // up to a line feed (not kept); a carriage return just before the line feed goes too, so
    // files saved with two-character line ends read the same. False at the end, or when
    // the reading must stop (ended says why).
    bool next(char* line) {
        if (ended != read_end::done) return false;
        // A piece, its line feed and the byte behind it, which tells whether a piece that
        // ends a line exactly keeps its line end.
        fill(file_piece_chars + 2);
        if (ended != read_end::done || start == end) return false;
        if (++lines_read > command_file_pieces_max) {
            ended = read_end::too_many_lines;
            return false;
        }
        const char* raw = buffer + start;
        std::size_t avail = end - start;
        std::size_t window = avail < file_piece_chars ? avail : file_piece_chars;
        const void* lf = std::memchr(raw, '\n', window);
        std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - raw) : window;
        if (std::memchr(raw, '\0', take)) {
            ended = read_end::nul_byte;
            return false;
        }
        std::size_t len = 0;
        if (!cp437) {
            // A full piece is cut where no character is split; the rest begins the next one.
            if (!lf && take == file_piece_chars) take = utf8_safe_cut(raw, take, file_piece_chars);
            if (utf8_valid(raw, take)) {
                std::memcpy(line, raw, take);
                len = take;
            } else {
                cp437 = true;
            }
        }
        if (cp437) {
            std::size_t used = 0;
            for (; used < take; ++used) {
                char glyph[4];
                auto b = static_cast<unsigned char>(raw[used]);
                int n = b < 0x80 ? 1 : utf8_encode(cp437_chars[b], glyph);
                if (len + static_cast<std::size_t>(n) > file_piece_chars) break;
                if (b < 0x80) line[len] = static_cast<char>(b);
                else std::memcpy(line + len, glyph, static_cast<std::size_t>(n));
                len += static_cast<std::size_t>(n);
            }
            take = used;
        }
        start += take;
        if (start < end && buffer[start] == '\n') {
            ++start;
            ++line_number;
            if (len > 0 && line[len - 1] == '\r') --len;
        }
        line[len] = '\0';
        return true;
    }
};

}  // namespace

// Opens a command file without waiting on it (a FIFO with no writer reads as empty); a
// directory is no command file. -1 when it cannot be read.
static int open_command_file(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // From here a pipe is read as it comes, as a file is.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Why a read stopped before the end of its file, shown even while the read is quiet.
static void show_read_end(const piece_reader& reader, session_record* session) {
    char message[text_cap];
    switch (reader.ended) {
    case read_end::done: return;
    case read_end::nul_byte:
        format_text(message, sizeof message, "#ERROR - LINE %d OF THAT FILE HOLDS A NUL BYTE, READING STOPPED THERE.",
                    reader.line_number);
        break;
    case read_end::too_many_lines:
        if (bound_reported) return;  // once, where the bound was reached
        bound_reported = true;
        format_text(message, sizeof message, "#ERROR - THAT FILE GOES ON PAST %ld LINES, READING STOPPED THERE.",
                    command_file_pieces_max);
        break;
    case read_end::read_error:
        format_text(message, sizeof message, "#ERROR - THAT FILE COULD NOT BE READ PAST LINE %d.", reader.line_number);
        break;
    }
    show_message_always(message, session);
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
    auto reader = std::make_unique<piece_reader>();
    reader->fd = open_command_file(path);
    if (reader->fd < 0) {
        show_message(open_failed, session);
        redraw_status_line();
        return session;
    }
    if (read_depth == 0) {
        lines_read = 0;
        bound_reported = false;
    }
    ++read_depth;
    const bool quiet = settings.verbose_read == 0;
    const int echo_before = settings.output_echo;
    if (quiet) settings.output_echo = 0;
    reset_definitions_made();

    char line[text_cap];
    bool first = true;
    while (reader->next(line)) {
        check_quit_request();
        if (first) {
            // The first line may set the command character; #char confirms even when quiet.
            // It reads a copy: the line itself runs as it stands, as any other line does.
            first = false;
            int noted = settings.output_echo;
            settings.output_echo = 1;
            cmd_char(line, session);
            settings.output_echo = noted;
        }
        // Each line has the budget of a typed line: a long file is no long line.
        const char* stopped = nullptr;
        session = run_input_line_alone(line, session, &stopped);
        if (stopped != nullptr && quiet) show_message_always(stopped, session);
    }
    ::close(reader->fd);
    show_read_end(*reader, session);

    if (quiet) {
        settings.output_echo = 1;
        show_summary(session);
        // An outer quiet read stays quiet; at the top this is the switch as the user left it.
        settings.output_echo = echo_before;
    }
    --read_depth;
    redraw_status_line();
    return session;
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
// session_only those the client's own lack (by name or event). The key bindings belong to
// no session: #write saves them, #writesession does not.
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
    if (session_only) return;
    for (const list_entry* e = key_bindings()->next.get(); e != nullptr; e = e->next.get())
        write_definition(writer, "bind", e->key.c_str(), e->value.c_str());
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

// The settings of the game data: the session's GMCP module list (when not the default, or
// with session_only not the client's) and the client's status rows (not with session_only).
static void write_game_settings(file_writer& writer, session_record* session, bool session_only) {
    const std::vector<std::string>& modules = gamedata_modules(session);
    const bool only_added = session_only && session != nullptr;
    if (modules != (only_added ? gamedata_modules(nullptr) : gamedata_default_modules)) {
        std::string list;
        for (const std::string& m : modules) list += (list.empty() ? "" : ", ") + m;
        write_definition(writer, "gmcp", "modules", list.c_str());
    }
    if (session_only) return;
    for (int row = 1; row <= status_area_max_rows; ++row)
        if (!status_area_text(row).empty())
            write_definition(writer, "status", std::to_string(row).c_str(), status_area_text(row).c_str());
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

// The definitions go to a temporary file that replaces the target only when
// every write, the flush and the close succeeded; otherwise the old file is left untouched.
session_record* write_command_file(const char* arg, session_record* session, bool session_only) {
    char text[text_cap];
    char name[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, name, 1);

    std::string target;
    struct stat existing {};
    bool exists = false;
    bool can_open = name[0] != '\0' && resolve_target(name, target);
    if (can_open && stat(target.c_str(), &existing) == 0) {
        // Only a regular file is replaced: a FIFO, a device, a socket or a directory stays.
        if (const char* refused = file_target_refusal(target.c_str())) {
            char message[text_cap];
            file_target_message(refused, message);
            show_message(message, session);
            redraw_status_line();
            return session;
        }
        exists = true;
        // Writing must fail where opening the file itself for writing would.
        can_open = access(target.c_str(), W_OK) == 0;
    }
    std::string temporary;
    std::FILE* file = can_open ? open_temporary(target, temporary) : nullptr;
    if (file == nullptr) {
        show_message(open_failed, session);
        redraw_status_line();
        return session;
    }
    const int fd = fileno(file);
    if (exists) {
        // The new file takes the old one's place: its owner (where we may) and its mode.
        (void)fchown(fd, existing.st_uid, existing.st_gid);
        fchmod(fd, existing.st_mode & 07777);
    }

    file_writer writer;
    writer.file = file;
    write_definitions(writer, session, session_only);
    write_timers_and_hooks(writer, session, session_only);
    write_game_settings(writer, session, session_only);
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
