// The ncursesw backend, linked only into the program: shows the cell grid (code-page-437
// glyphs in Unicode, PC attributes as terminal colours) and turns terminal keys into the
// editor's byte codes. Tests link the headless backend instead.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "console/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cwchar>
#include <clocale>
#include <cstring>
#include <deque>

#include "console/cells.h"
#include "core/fatal.h"
#include "core/signals.h"

// Code page 437 in Unicode, including the pictures of the control bytes.
static const wchar_t cp437_glyphs[256] = {
    L' ',    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    L' ', L'!', L'"', L'#', L'$', L'%', L'&', L'\'', L'(', L')', L'*', L'+', L',', L'-', L'.', L'/',
    L'0', L'1', L'2', L'3', L'4', L'5', L'6', L'7', L'8', L'9', L':', L';', L'<', L'=', L'>', L'?',
    L'@', L'A', L'B', L'C', L'D', L'E', L'F', L'G', L'H', L'I', L'J', L'K', L'L', L'M', L'N', L'O',
    L'P', L'Q', L'R', L'S', L'T', L'U', L'V', L'W', L'X', L'Y', L'Z', L'[', L'\\', L']', L'^', L'_',
    L'`', L'a', L'b', L'c', L'd', L'e', L'f', L'g', L'h', L'i', L'j', L'k', L'l', L'm', L'n', L'o',
    L'p', L'q', L'r', L's', L't', L'u', L'v', L'w', L'x', L'y', L'z', L'{', L'|', L'}', L'~', 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// PC colour numbers (blue is 1, red 4) to curses colour numbers (red is 1, blue 4).
static const short pc_to_curses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                      COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

static bool is_open = false;
static bool is_suspended = false;
static bool colours = false;
static std::deque<unsigned char> pending_keys;
// What the terminal shows now, so a flush sends only the cells that changed.
static cell shown[screen_rows][screen_cols];
static bool shown_valid = false;

// Colour pair for background and foreground (PC numbers); pair 0 is white on black.
static short pair_for(int bg, int fg) {
    int n = bg * 8 + (7 - fg);
    return static_cast<short>(n);
}

static void set_up_colours() {
    colours = has_colors() && start_color() == OK && COLOR_PAIRS >= 64;
    if (!colours) return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
            short p = pair_for(bg, fg);
            if (p != 0) init_pair(p, pc_to_curses[fg], pc_to_curses[bg]);
        }
}

static void draw_cell(int row, int col, const cell& c) {
    wchar_t text[2] = {cp437_glyphs[c.ch], L'\0'};
    attr_t attrs = A_NORMAL;
    short pair = 0;
    int fg = c.attr & 7;
    int bg = (c.attr >> 4) & 7;
    if (c.attr & 8) attrs |= A_BOLD;
    if (c.attr & 128) attrs |= A_BLINK;
    if (colours) pair = pair_for(bg, fg);
    else if (bg != 0) attrs |= A_REVERSE;
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvadd_wch(row, col, &cc);
}

static void learn_key_sequences();

static void repaint_all() {
    shown_valid = false;
    grid.dirty = true;
    clearok(curscr, TRUE);
    terminal_flush();
}

void terminal_open() {
    if (is_open) return;
    std::setlocale(LC_ALL, "");
    // The glyphs need a UTF-8 character type even when the environment names none.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    set_escdelay(25);
    if (newterm(nullptr, stdout, stdin) == nullptr) fatal_error("Unable to open the terminal");
    is_open = true;
    cbreak();  // not raw: Ctrl-C still raises SIGINT
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_up_colours();
    learn_key_sequences();
    mousemask(BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);
    shown_valid = false;
    grid.dirty = true;
}

void terminal_close() {
    if (!is_open) return;
    is_open = false;
    is_suspended = false;
    endwin();
    std::fflush(stdout);
}

void terminal_flush() {
    if (!is_open || is_suspended) return;
    if (grid.dirty) {
        int rows = LINES < screen_rows ? LINES : screen_rows;
        int cols = COLS < screen_cols ? COLS : screen_cols;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const cell& now = grid.cells[r][c];
                if (shown_valid && shown[r][c].ch == now.ch && shown[r][c].attr == now.attr) continue;
                draw_cell(r, c, now);
                shown[r][c] = now;
            }
        shown_valid = true;
        int cr = grid.cursor_row < rows ? grid.cursor_row : rows - 1;
        int cc = grid.cursor_col < cols ? grid.cursor_col : cols - 1;
        if (cr >= 0 && cc >= 0) move(cr, cc);
        grid.dirty = false;
        wnoutrefresh(stdscr);
        doupdate();
    }
    if (grid.pending_bells > 0) {
        grid.pending_bells = 0;
        beep();
    }
}

void terminal_suspend() {
    if (!is_open || is_suspended) return;
    endwin();
    std::fflush(stdout);
    is_suspended = true;
}

void terminal_wait_after_command() {
    if (!is_open || !is_suspended) return;
    std::fputs("\r\n[Press Enter to return to GORVEN]", stdout);
    std::fflush(stdout);
    // The terminal is in its normal mode here, so a key arrives with the Enter that ends it.
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {quit_wake_fd(), POLLIN, 0}};
        int n = poll(fds, quit_wake_fd() >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) return;
        check_quit_request();
        if (n <= 0) continue;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) {
            drain_quit_wake();
            continue;
        }
        char buffer[256];
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0 || std::memchr(buffer, '\n', static_cast<std::size_t>(got)) != nullptr) return;
    }
}

void terminal_resume() {
    if (!is_open || !is_suspended) return;
    is_suspended = false;
    refresh();
    repaint_all();
}

int terminal_input_fd() { return is_open ? STDIN_FILENO : -1; }

static void push_extended(unsigned char scan) {
    pending_keys.push_back(key_extended);
    pending_keys.push_back(scan);
}

// Key codes of our own for the Ctrl and Shift combinations, past every code ncurses uses.
constexpr int code_ctrl_left = KEY_MAX + 0x1000, code_ctrl_right = code_ctrl_left + 1;
constexpr int code_shift_up = code_ctrl_left + 2, code_shift_down = code_ctrl_left + 3;
// Codes the terminal description gives the extended key names (0 when it has none).
static int ctrl_left_code = 0, ctrl_right_code = 0;

static int code_of_key_name(const char* name) {
    char* sequence = tigetstr(name);
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return 0;
    int code = key_defined(sequence);
    return code > 0 ? code : 0;
}

// The Ctrl and Shift arrows, Home and End in the forms today's terminals send them; each is
// taught to ncurses only where the terminal description leaves the sequence unbound, so no
// sequence reaches the line as an Escape and loose characters.
static void learn_key_sequences() {
    ctrl_left_code = code_of_key_name("kLFT5");
    ctrl_right_code = code_of_key_name("kRIT5");
    static const struct { const char* sequence; int code; } known[] = {
        {"\033[1;5D", code_ctrl_left}, {"\033[5D", code_ctrl_left}, {"\033Od", code_ctrl_left},
        {"\033[1;5C", code_ctrl_right}, {"\033[5C", code_ctrl_right}, {"\033Oc", code_ctrl_right},
        {"\033[1;2A", code_shift_up}, {"\033[a", code_shift_up},
        {"\033[1;2B", code_shift_down}, {"\033[b", code_shift_down},
        {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME}, {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME},
        {"\033[F", KEY_END}, {"\033OF", KEY_END}, {"\033[4~", KEY_END}, {"\033[8~", KEY_END},
    };
    for (const auto& k : known)
        if (key_defined(k.sequence) == 0) define_key(k.sequence, k.code);
}

// The mouse wheel scrolls like Shift-Up and Shift-Down; other mouse events are dropped.
static void decode_mouse() {
    MEVENT event;
    if (getmouse(&event) != OK) return;
    if (event.bstate & BUTTON4_PRESSED) push_extended(scan_shift_up);
    else if (event.bstate & BUTTON5_PRESSED) push_extended(scan_shift_down);
}

// A typed character goes in as its UTF-8 bytes.
static void push_utf8(wint_t wc) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(wc), &state);
    if (n == static_cast<std::size_t>(-1)) return;
    for (std::size_t i = 0; i < n; ++i) pending_keys.push_back(static_cast<unsigned char>(bytes[i]));
}

static void decode_key(int kind, wint_t wc) {
    if (kind == KEY_CODE_YES) {
        int code = static_cast<int>(wc);
        if (code == code_ctrl_left || (ctrl_left_code != 0 && code == ctrl_left_code)) return push_extended(scan_ctrl_left);
        if (code == code_ctrl_right || (ctrl_right_code != 0 && code == ctrl_right_code)) return push_extended(scan_ctrl_right);
        switch (code) {
        case KEY_UP: push_extended(scan_up); break;
        case KEY_DOWN: push_extended(scan_down); break;
        case KEY_LEFT: push_extended(scan_left); break;
        case KEY_RIGHT: push_extended(scan_right); break;
        case KEY_HOME:
        case KEY_FIND: push_extended(scan_home); break;
        case KEY_END:
        case KEY_SELECT: push_extended(scan_end); break;
        case KEY_PPAGE: push_extended(scan_pgup); break;
        case KEY_NPAGE: push_extended(scan_pgdn); break;
        case KEY_SR:
        case code_shift_up: push_extended(scan_shift_up); break;
        case KEY_SF:
        case code_shift_down: push_extended(scan_shift_down); break;
        case KEY_IC: push_extended(scan_insert); break;
        case KEY_DC: push_extended(scan_delete); break;
        case KEY_BACKSPACE: pending_keys.push_back(8); break;
        case KEY_ENTER: pending_keys.push_back(13); break;
        case KEY_MOUSE: decode_mouse(); break;
        case KEY_RESIZE: repaint_all(); break;
        default: push_extended(scan_unknown); break;  // the editor beeps at it
        }
        return;
    }
    if (wc == 127 || wc == 8) {
        pending_keys.push_back(8);
        return;
    }
    // NUL (Ctrl-Space) would end the key's text early; it is not typed.
    if (wc == 0) return;
    if (wc < 128) {
        pending_keys.push_back(static_cast<unsigned char>(wc));
        return;
    }
    push_utf8(wc);
}

bool key_waiting() {
    if (!pending_keys.empty()) return true;
    if (!is_open || is_suspended) return false;
    for (int tries = 0; tries < 64 && pending_keys.empty(); ++tries) {
        wint_t wc = 0;
        int kind = get_wch(&wc);
        if (kind == ERR) break;
        decode_key(kind, wc);
    }
    return !pending_keys.empty();
}

int read_key_byte() {
    if (!key_waiting()) return 0;
    unsigned char b = pending_keys.front();
    pending_keys.pop_front();
    return b;
}

int wait_for_key() {
    for (;;) {
        check_quit_request();
        if (key_waiting()) return read_key_byte();
        terminal_flush();
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {quit_wake_fd(), POLLIN, 0}};
        int n = poll(fds, quit_wake_fd() >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) fatal_error("select");
        if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !key_waiting()) {
            quit_requested = 1;  // the terminal is gone: nobody will press a key
        }
    }
}

void terminal_beep() {
    if (is_open && !is_suspended) beep();
}
