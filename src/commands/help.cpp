// #help: shows the general part of "help.txt" or one topic of it, pausing for a key after
// every page. The file is the first found of the data folders (base/paths); it is opened and
// closed within one command, and the text is not built in.
#include "commands/help.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "command/scan.h"
#include "console/cells.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "base/file_handle.h"
#include "base/paths.h"
#include "base/text.h"
#include "session/output.h"

static const char page_prompt[] = "*****PRESS ANY KEY*****";

// The next piece of the file: at most help_piece_chars characters up to the line end, which
// is dropped (a carriage return before it too). A piece cut at the limit keeps all of its
// characters, and a line of exactly that length keeps its own line end.
static bool read_help_piece(std::FILE* file, char* piece) {
    if (std::fgets(piece, help_piece_chars + 1, file) == nullptr) return false;
    std::size_t len = std::strlen(piece);
    bool ended = len > 0 && piece[len - 1] == '\n';
    if (ended) {
        piece[--len] = '\0';
    } else if (len == help_piece_chars) {
        int c = std::getc(file);
        if (c == '\n')
            ended = true;
        else if (c != EOF)
            std::ungetc(c, file);
    }
    if (ended && len > 0 && piece[len - 1] == '\r') piece[--len] = '\0';
    return true;
}

// The prompt goes where the next line would start; the key is consumed and the prompt wiped.
static void wait_for_page_key() {
    int col = cursor_col();
    int row = cursor_row();
    tty_write(page_prompt);
    terminal_flush();
    wait_for_key();
    char blanks[sizeof page_prompt];
    std::memset(blanks, ' ', sizeof blanks - 1);
    blanks[sizeof blanks - 1] = '\0';
    set_cursor(col, row);
    tty_write(blanks);
    set_cursor(col, row);
    if (row == status_row()) redraw_status_line();
}

// The lines after a topic line, up to the next line that begins with "~".
static void show_topic(std::FILE* file, char* piece) {
    int shown = 0;
    while (read_help_piece(file, piece) && piece[0] != '~') {
        show_line(piece, nullptr);
        // Line mode scrolls as the terminal or the reader does: no pages.
        if (++shown == help_page_lines && !line_mode_on()) {
            wait_for_page_key();
            shown = 0;
        }
    }
}

session_record* cmd_help(const char* arg, session_record* session) {
    owned_file file(std::fopen(paths_data_file("help.txt").c_str(), "r"));
    if (!file) {
        show_line("#help.txt not found, no help available.", nullptr);
        redraw_status_line();
        return session;
    }
    char piece[help_piece_chars + 1];
    if (arg[0] == '\0') {
        while (read_help_piece(file.get(), piece) && piece[0] != '~') show_line(piece, nullptr);
    } else {
        // An argument too long for the marker is cut: no topic name is that long anyway.
        char marker[help_marker_chars + 1] = "~";
        copy_text(marker + 1, sizeof marker - 1, arg);
        for (char* p = marker; *p != '\0'; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        while (read_help_piece(file.get(), piece)) {
            if (piece[0] != '~') continue;
            if (piece[1] == '*') {
                show_line("#Sorry, no help on that word.", nullptr);
                break;
            }
            if (is_prefix_of(marker, piece)) {
                show_topic(file.get(), piece);
                break;
            }
        }
    }
    redraw_status_line();
    return session;
}
