// The ncursesw backend, linked only into the program: shows the cell grid (Unicode
// characters, styles as extended colour pairs and attributes) and turns terminal keys into
// the editor's byte codes. Tests link the headless backend instead.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "console/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <cstdlib>
#include <string>
#include <clocale>
#include <cstring>
#include <deque>
#include <vector>

#include "console/cells.h"
#include "console/line_terminal.h"
#include "console/screen.h"
#include "base/fatal.h"
#include "base/links.h"
#include "base/settings.h"
#include "base/signals.h"
#include "base/utf8.h"

// The terminfo calls (setupterm, del_curterm); its capability macros would hide our names.
#include <term.h>
#undef lines
#undef columns
#undef clear_screen

static bool is_open = false;
static bool screen_made = false;  // newterm ran: opening again resumes that screen
static bool colours = false;
static bool direct_colours = false;
static std::deque<unsigned char> pending_keys;
// What the terminal shows now, so a flush sends only the cells that changed.
static std::vector<cell> shown;  // shown_cols x shown_rows cells
static int shown_cols = 0, shown_rows = 0;
static bool shown_valid = false;
// A new terminal size waits for the main loop to lay the screen out (set at open, too).
static bool resize_pending = false;
// The keypad mode wanted, and the one last written (-1: unknown, as after opening).
static bool keypad_wanted = false;
static int keypad_written = -1;

static bool colorterm_says_direct() {
    const char* v = std::getenv("COLORTERM");
    return v != nullptr && (std::strcmp(v, "truecolor") == 0 || std::strcmp(v, "24bit") == 0);
}

// When COLORTERM promises 24-bit colour but TERM's description does not say so, the
// direct-colour description of the same family ("xterm-256color" -> "xterm-direct"), if the
// terminfo database has one; else "" (the colours then come out as the nearest of 256).
static std::string direct_colour_entry() {
    const char* term = std::getenv("TERM");
    if (!colorterm_says_direct() || term == nullptr || *term == '\0') return {};
    int err = 0;
    if (setupterm(term, STDOUT_FILENO, &err) == OK) {
        bool has_rgb = tigetflag(const_cast<char*>("RGB")) > 0;
        del_curterm(cur_term);
        if (has_rgb) return {};
    }
    std::string family(term, std::strcspn(term, "-"));
    std::string candidate = family + "-direct";
    if (setupterm(candidate.c_str(), STDOUT_FILENO, &err) != OK) return {};
    del_curterm(cur_term);
    return candidate;
}

static void set_up_colours() {
    colours = has_colors() && start_color() == OK;
    if (!colours) return;
    // The default colours are the terminal's own, so plain text looks as in the shell.
    use_default_colors();
    direct_colours = tigetflag(const_cast<char*>("RGB")) > 0 && COLORS >= 0x1000000;
}

// A colour as a curses colour number: -1 for the default; palette colours the terminal
// lacks come out as the nearest it has (a bright one of 16 as the normal one and bold).
static int curses_colour(const colour& c, bool* bright) {
    int count = COLORS >= 256 ? 256 : (COLORS >= 16 ? 16 : 8);
    int r = 0, g = 0, b = 0;
    switch (c.kind) {
    case colour_kind::standard: return -1;
    case colour_kind::palette:
        if (direct_colours && c.index >= 8) {
            palette_rgb(c.index, &r, &g, &b);
            return (r << 16) | (g << 8) | b;
        }
        if (c.index < count) return c.index;
        palette_rgb(c.index, &r, &g, &b);
        break;
    case colour_kind::rgb:
        r = c.r, g = c.g, b = c.b;
        if (direct_colours) return (r << 16) | (g << 8) | b;
        break;
    }
    int n = nearest_palette(r, g, b, count == 8 ? 16 : count);
    if (n >= count) {
        *bright = true;
        n -= 8;
    }
    return n;
}

// The attributes curses has no flag for: strikethrough, double underline and overline. Each
// is drawn by its own sequences, written over the cells after curses has drawn them, where
// the terminal's description has them (ncurses' extended capabilities smxx/rmxx, Smulx,
// Smol/Rmol), or where it is of tmux or a direct-colour terminal, whose standard SGR codes
// are known. Elsewhere it is left out (a double underline is drawn single).
namespace {
struct extra_attribute {
    std::uint16_t flag;
    std::string on, off;  // both empty: the terminal cannot draw it
};
}  // namespace
static extra_attribute extras[] = {{style_strike, {}, {}}, {style_double_underline, {}, {}}, {style_overline, {}, {}}};
static std::uint16_t extra_flags = 0;  // the flags of the extras the terminal draws

static std::string capability(const char* name, int param = -1) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    if (param < 0) return s;
    char* with = tiparm(s, param);
    return with ? with : "";
}

static void learn_extra_attributes() {
    const std::string name = termname() ? termname() : "";
    const bool sgr_known = name.rfind("tmux", 0) == 0 ||
                           (name.size() > 7 && name.compare(name.size() - 7, 7, "-direct") == 0);
    struct { std::string on, off; const char* sgr_on; const char* sgr_off; } found[] = {
        {capability("smxx"), capability("rmxx"), "\033[9m", "\033[29m"},
        {capability("Smulx", 2), capability("Smulx", 0), "\033[21m", "\033[24m"},
        {capability("Smol"), capability("Rmol"), "\033[53m", "\033[55m"},
    };
    extra_flags = 0;
    for (std::size_t k = 0; k < std::size(extras); ++k) {
        bool have = !found[k].on.empty() && !found[k].off.empty();
        extras[k].on = have ? found[k].on : sgr_known ? found[k].sgr_on : "";
        extras[k].off = have ? found[k].off : sgr_known ? found[k].sgr_off : "";
        if (!extras[k].on.empty()) extra_flags |= extras[k].flag;
    }
}

static attr_t curses_attributes(const text_style& st) {
    attr_t a = A_NORMAL;
    if (st.flags & style_bold) a |= A_BOLD;
    if (st.flags & style_faint) a |= A_DIM;
    if (st.flags & style_italic) a |= A_ITALIC;
    if (st.flags & style_underline) a |= A_UNDERLINE;
    if ((st.flags & style_double_underline) && !(extra_flags & style_double_underline)) a |= A_UNDERLINE;
    if (st.flags & style_blink) a |= A_BLINK;
    if (st.flags & style_reverse) a |= A_REVERSE;
    if (st.flags & style_hidden) a |= A_INVIS;
    return a;
}

// The curses attributes and colour pair of a style.
struct curses_look {
    attr_t attrs = A_NORMAL;
    int pair = 0;
};

static curses_look look_of(const text_style& st) {
    curses_look look;
    look.attrs = curses_attributes(st);
    if (colours) {
        bool bright = false;
        int fg = curses_colour(st.fg, &bright);
        bool ignored = false;
        int bg = curses_colour(st.bg, &ignored);
        if (bright) look.attrs |= A_BOLD;
        if (fg != -1 || bg != -1) {
            look.pair = alloc_pair(fg, bg);
            if (look.pair < 0) look.pair = 0;
        }
    } else if (st.bg.kind != colour_kind::standard) {
        look.attrs |= A_REVERSE;
    }
    return look;
}

static void draw_cell(int row, int col, const cell& c) {
    // Neighbouring cells mostly share their style: the last one's look is kept.
    static text_style last_style;
    static curses_look last_look;
    static bool last_valid = false;
    if (!last_valid || !(c.style == last_style)) {
        last_look = look_of(c.style);
        last_style = c.style;
        last_valid = true;
    }
    wchar_t text[2 + cell_marks_max] = {static_cast<wchar_t>(c.ch)};
    for (int k = 0; k < cell_marks_max && c.marks[k] != 0; ++k) text[1 + k] = static_cast<wchar_t>(c.marks[k]);
    int pair = last_look.pair;
    cchar_t cc;
    setcchar(&cc, text, last_look.attrs, static_cast<short>(pair < 0x7fff ? pair : 0), &pair);
    mvadd_wch(row, col, &cc);
}

static void learn_key_sequences();

// Links: ncurses knows nothing of OSC 8, so after each update the cells of every link on
// screen are written again, the same characters in the same look, between an OSC 8 that
// names the address and one that ends it; the cursor then goes back where ncurses left it.
static std::string* link_output = nullptr;
static int put_link_byte(int c) {
    link_output->push_back(static_cast<char>(c));
    return c;
}

static bool links_shown() {
    return settings.links_mode == 1 || (settings.links_mode == 0 && environment_opens_links());
}

static void write_links(int rows, int cols, int cursor_r, int cursor_c) {
    std::string out;
    link_output = &out;
    for (int r = 0; r < rows; ++r) {
        const cell* row = shown.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
        for (int c = 0; c < cols;) {
            const std::uint16_t link = row[c].style.link;
            const std::string_view address = link_address(link);
            if (address.empty()) {
                ++c;
                continue;
            }
            out += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H\x1b]8;;";
            out.append(address);
            out += "\x1b\\";
            for (; c < cols && row[c].style.link == link; ++c) {
                const cell& now = row[c];
                if (now.width == 0) continue;   // the second half of a wide character
                if (c + now.width > cols) break;
                curses_look look = look_of(now.style);
                int pair = look.pair;
                vid_puts(look.attrs, static_cast<short>(pair < 0x7fff ? pair : 0), &pair, put_link_byte);
                char bytes[8];
                out.append(bytes, static_cast<std::size_t>(utf8_encode(now.ch, bytes)));
                for (int m = 0; m < cell_marks_max && now.marks[m] != 0; ++m)
                    out.append(bytes, static_cast<std::size_t>(utf8_encode(now.marks[m], bytes)));
            }
            out += "\x1b]8;;\x1b\\";
        }
    }
    if (!out.empty()) {
        vid_puts(A_NORMAL, 0, nullptr, put_link_byte);
        out += "\x1b[" + std::to_string(cursor_r + 1) + ";" + std::to_string(cursor_c + 1) + "H";
        for (std::size_t done = 0; done < out.size();) {
            ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) done += static_cast<std::size_t>(n);
        }
    }
    link_output = nullptr;
}

// The next flush draws every cell on a terminal cleared first.
static void repaint_all() {
    shown_valid = false;
    grid.dirty = true;
    clearok(curscr, TRUE);
}

void terminal_open() {
    if (line_mode_on()) return line_terminal_open();
    if (is_open) return;
    if (screen_made) {
        // Back from line mode: endwin left the screen, the next refresh takes it again.
        is_open = true;
        resize_pending = true;
        repaint_all();
        return;
    }
    std::setlocale(LC_ALL, "");
    // The glyphs need a UTF-8 character type even when the environment names none.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    set_escdelay(25);
    std::string direct = direct_colour_entry();
    if ((direct.empty() || newterm(direct.c_str(), stdout, stdin) == nullptr) && newterm(nullptr, stdout, stdin) == nullptr)
        fatal_error("Unable to open the terminal");
    is_open = true;
    screen_made = true;
    cbreak();  // not raw: Ctrl-C still raises SIGINT
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_up_colours();
    learn_extra_attributes();
    learn_key_sequences();
    mousemask(BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);
    shown_valid = false;
    resize_pending = true;
    grid.dirty = true;
    keypad_written = -1;   // keypad() switched it to application mode: the next flush sets the wanted one
}

const char* terminal_library_version() { return curses_version(); }

void terminal_close() {
    if (line_mode_on()) return line_terminal_close();
    if (!is_open) return;
    is_open = false;
    endwin();
    std::fflush(stdout);
}

// DECKPAM or DECKPNM, written between two screen updates (ncurses holds no output then);
// the cursor keys stay as ncurses set them.
static void apply_keypad_mode() {
    if (keypad_written == (keypad_wanted ? 1 : 0)) return;
    const char* code = keypad_wanted ? "\033=" : "\033>";
    if (write(STDOUT_FILENO, code, 2) == 2) keypad_written = keypad_wanted ? 1 : 0;
}

void terminal_keypad_application(bool on) { keypad_wanted = on; }

// Bytes for the terminal written after curses has drawn (tputs and vid_puts put them here).
static std::string extra_output;
static int put_extra(int ch) {
    extra_output.push_back(static_cast<char>(ch));
    return ch;
}

// Draws the cells of the rows curses has just drawn again with the extra attributes they
// carry; then the cursor goes back where curses left it. Curses may draw a row's unchanged
// cells again, so every such cell of a row drawn on is drawn, not only those that changed.
static void draw_extra_attributes(const std::vector<bool>& rows_drawn, int cols, int cursor_row, int cursor_col) {
    const char* cup = tigetstr(const_cast<char*>("cup"));
    if (extra_flags == 0 || cup == nullptr || cup == reinterpret_cast<char*>(-1)) return;
    extra_output.clear();
    for (std::size_t r = 0; r < rows_drawn.size(); ++r) {
        if (!rows_drawn[r]) continue;
        const cell* line = shown.data() + r * static_cast<std::size_t>(cols);
        for (int c = 0; c < cols; ++c) {
            const cell& now = line[c];
            if ((now.style.flags & extra_flags) == 0 || now.width == 0 || (now.width == 2 && c + 1 >= cols)) continue;
            tputs(tiparm(cup, static_cast<int>(r), c), 1, put_extra);
            curses_look look = look_of(now.style);
            int pair = look.pair;
            vid_puts(look.attrs, static_cast<short>(pair < 0x7fff ? pair : 0), &pair, put_extra);
            for (const auto& e : extras)
                if (now.style.flags & extra_flags & e.flag) extra_output += e.on;
            std::string text;
            utf8_append(text, now.ch);
            for (char32_t m : now.marks)
                if (m != 0) utf8_append(text, m);
            extra_output += text;
            for (const auto& e : extras)
                if (now.style.flags & extra_flags & e.flag) extra_output += e.off;
        }
    }
    if (extra_output.empty()) return;
    tputs(tiparm(cup, cursor_row, cursor_col), 1, put_extra);
    std::size_t at = 0;
    while (at < extra_output.size()) {
        ssize_t n = write(STDOUT_FILENO, extra_output.data() + at, extra_output.size() - at);
        if (n > 0) at += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
}

void terminal_flush() {
    if (line_mode_on()) return line_terminal_flush();
    if (!is_open) return;
    apply_keypad_mode();
    if (grid.dirty) {
        int rows = LINES < screen_rows() ? LINES : screen_rows();
        int cols = COLS < screen_cols() ? COLS : screen_cols();
        if (rows != shown_rows || cols != shown_cols) {
            // A new size: everything is drawn again on a cleared terminal.
            shown.assign(static_cast<std::size_t>(rows > 0 && cols > 0 ? rows * cols : 0), cell{});
            shown_rows = rows;
            shown_cols = cols;
            shown_valid = false;
            erase();
        }
        static std::vector<bool> rows_drawn;
        rows_drawn.assign(static_cast<std::size_t>(rows > 0 ? rows : 0), false);
        for (int r = 0; r < rows; ++r) {
            const cell* line = screen_shown_row(r);
            cell* was = shown.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
            for (int c = 0; c < cols; ++c) {
                const cell& now = line[c];
                if (shown_valid && was[c] == now) continue;
                was[c] = now;
                rows_drawn[static_cast<std::size_t>(r)] = true;
                // The second half of a wide character is drawn with its first half.
                if (now.width == 0 && c > 0 && line[c - 1].width == 2) continue;
                if (now.width == 2 && c + 1 >= cols) {
                    draw_cell(r, c, pc_cell(U' ', 7));
                    continue;
                }
                draw_cell(r, c, now);
            }
        }
        shown_valid = true;
        int cr = grid.cursor_row < rows ? grid.cursor_row : rows - 1;
        int cc = grid.cursor_col < cols ? grid.cursor_col : cols - 1;
        if (cr >= 0 && cc >= 0) move(cr, cc);
        grid.dirty = false;
        wnoutrefresh(stdscr);
        doupdate();
        draw_extra_attributes(rows_drawn, cols, cr, cc);
        // Links last: a cell written again without its link would lose it.
        if (links_shown()) write_links(rows, cols, cr >= 0 ? cr : 0, cc >= 0 ? cc : 0);
    }
    if (grid.pending_bells > 0) {
        grid.pending_bells = 0;
        beep();
    }
}

bool terminal_take_resize(int* cols, int* rows) {
    if (line_mode_on()) return line_terminal_take_resize(cols, rows);
    if (!is_open || !resize_pending) return false;
    resize_pending = false;
    *cols = COLS;
    *rows = LINES;
    return true;
}

int terminal_input_fd() {
    if (line_mode_on()) return line_terminal_input_fd();
    return is_open ? STDIN_FILENO : -1;
}

static void push_extended(unsigned char scan) {
    pending_keys.push_back(key_extended);
    pending_keys.push_back(scan);
}

// Key codes of our own for the Ctrl and Shift combinations, past every code ncurses uses.
constexpr int code_ctrl_left = KEY_MAX + 0x1000, code_ctrl_right = code_ctrl_left + 1;
constexpr int code_shift_up = code_ctrl_left + 2, code_shift_down = code_ctrl_left + 3;
// The keypad's application-mode keys, in the order of keypad_sequences.
constexpr int code_keypad_first = code_ctrl_left + 16;
static const struct {
    const char* sequence;
    unsigned char scan;
} keypad_sequences[] = {
    {"\033Op", scan_kp0},     {"\033Oq", scan_kp0 + 1}, {"\033Or", scan_kp0 + 2}, {"\033Os", scan_kp0 + 3},
    {"\033Ot", scan_kp0 + 4}, {"\033Ou", scan_kp0 + 5}, {"\033Ov", scan_kp0 + 6}, {"\033Ow", scan_kp0 + 7},
    {"\033Ox", scan_kp0 + 8}, {"\033Oy", scan_kp0 + 9}, {"\033Oo", scan_kp_slash}, {"\033Oj", scan_kp_star},
    {"\033Om", scan_kp_minus}, {"\033Ok", scan_kp_plus}, {"\033On", scan_kp_point}, {"\033OM", scan_kp_enter},
};
constexpr int keypad_count = sizeof keypad_sequences / sizeof keypad_sequences[0];
// What the terminal description calls some of them: the code ncurses hands over for each
// sequence, whichever name it came by.
static int keypad_codes[keypad_count] = {};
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
    for (int i = 0; i < keypad_count; ++i) {
        int code = key_defined(keypad_sequences[i].sequence);
        if (code <= 0) {
            code = code_keypad_first + i;
            define_key(keypad_sequences[i].sequence, code);
        }
        keypad_codes[i] = code;
    }
}

// The scan code of a keypad key by the code ncurses gave it, 0 for none.
static unsigned char keypad_scan(int code) {
    for (int i = 0; i < keypad_count; ++i)
        if (keypad_codes[i] == code) return keypad_sequences[i].scan;
    return 0;
}

// F1-F12 alone, then with Shift, Ctrl, Ctrl-Shift and Alt, as terminals of the xterm kind
// number them (kf1 to kf60); scan_unknown for the rest.
static unsigned char function_scan(int code) {
    int n = code - KEY_F(1);
    int modifier = n / 12;
    static const int modifier_of_block[5] = {0, 1, 2, -1, 3};
    if (n < 0 || modifier > 4 || modifier_of_block[modifier] < 0) return scan_unknown;
    return function_key_scan(n % 12 + 1, modifier_of_block[modifier]);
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
        if (unsigned char scan = keypad_scan(code)) return push_extended(scan);
        if (code >= KEY_F(1) && code < KEY_F(61)) return push_extended(function_scan(code));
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
        case KEY_BTAB: push_extended(scan_shift_tab); break;
        case KEY_BACKSPACE: pending_keys.push_back(8); break;
        case KEY_ENTER: pending_keys.push_back(13); break;
        case KEY_MOUSE: decode_mouse(); break;
        case KEY_RESIZE:
            resize_pending = true;
            repaint_all();
            break;
        default: push_extended(scan_unknown); break;  // the editor beeps at it
        }
        return;
    }
    if (wc == 127 || wc == 8) {
        pending_keys.push_back(8);
        return;
    }
    if (wc == 27) {
        // Alt with a letter comes as Escape and the letter at once.
        wint_t next = 0;
        int next_kind = get_wch(&next);
        if (next_kind == OK && next < 128 && alt_letter_scan(static_cast<char>(next)) != 0)
            return push_extended(alt_letter_scan(static_cast<char>(next)));
        pending_keys.push_back(27);
        if (next_kind != ERR) decode_key(next_kind, next);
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
    if (line_mode_on()) return line_terminal_key_waiting();
    if (!pending_keys.empty()) return true;
    if (!is_open) return false;
    for (int tries = 0; tries < 64 && pending_keys.empty(); ++tries) {
        wint_t wc = 0;
        int kind = get_wch(&wc);
        if (kind == ERR) break;
        decode_key(kind, wc);
    }
    return !pending_keys.empty();
}

int read_key_byte() {
    if (line_mode_on()) return line_terminal_read_key_byte();
    if (!key_waiting()) return 0;
    unsigned char b = pending_keys.front();
    pending_keys.pop_front();
    return b;
}

int wait_for_key() {
    if (line_mode_on()) return line_terminal_wait_for_key();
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
    if (line_mode_on()) return line_terminal_beep();
    if (is_open) beep();
}

bool terminal_line_waiting() { return line_mode_on() && line_terminal_line_waiting(); }
bool terminal_take_line(char* line) { return line_mode_on() && line_terminal_take_line(line); }
bool terminal_input_ended() { return line_mode_on() && line_terminal_input_ended(); }
bool terminal_waits_in_poll() { return true; }

void terminal_set_line_mode(line_mode_kind kind) {
    terminal_close();
    line_mode.kind = kind;
    terminal_open();
}

// Colours as the terminal's description gives them, for line mode (no screen is opened).
static int described_colour_count() {
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return 0;
    int count = tigetnum(const_cast<char*>("colors"));
    del_curterm(cur_term);
    return count > 0 ? count : 0;
}

const char* terminal_kind_name() {
    static std::string name;
    const char* term = std::getenv("TERM");
    name = term && *term ? term : "UNKNOWN";
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name.c_str();
}

int terminal_color_count() {
    // Batch mode has no terminal: with --ansi it writes the codes as the server sent them.
    if (line_mode.kind == line_mode_kind::batch) return line_mode.colours ? 256 : 0;
    if (line_mode.kind == line_mode_kind::reader) return described_colour_count();
    if (!is_open) return 0;
    if (!colours) return 0;
    if (direct_colours) return 0x1000000;
    return COLORS;
}

bool terminal_direct_color() {
    if (line_mode_on()) return colorterm_says_direct();
    return is_open ? direct_colours : colorterm_says_direct();
}

bool terminal_utf8() {
    if (line_mode.kind == line_mode_kind::batch) return true;  // what batch mode writes
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}
