// The headless backend: nothing is shown; keys come from a queue that tests fill, and a
// blocking wait for a key takes the next queued byte (or a blank when the queue is empty).
#include "console/headless.h"

#include <deque>

#include "console/cells.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "base/signals.h"

// Implements the terminal functions over plain in-memory state, so the console runs with no real
// device. Tests set the capabilities, the next size and the key queue, and the terminal calls read
// them. Calls back from the console leave their trace in the counters and, in line mode, in the
// collected output text.
headless_counters headless_stats;
headless_terminal_caps headless_caps;
headless_new_size headless_size;
std::string headless_line_output;
static std::deque<unsigned char> queued_keys;

void headless_push_keys(const std::string& bytes) {
    // Going through unsigned char keeps bytes above 127 positive: the prefix 0xE0 is read back as
    // 224.
    for (unsigned char c : bytes) queued_keys.push_back(c);
}

void reset_headless() {
    queued_keys.clear();
    headless_stats = headless_counters{};
    headless_caps = headless_terminal_caps{};
    headless_size = headless_new_size{};
    headless_line_output.clear();
}

void terminal_open() {}
const char* terminal_library_version() { return "none (headless)"; }
void terminal_close() {}
void terminal_flush() {
    ++headless_stats.flushes;
    // Outside line mode a flush changes nothing but its counter.
    if (!line_mode_on()) return;
    line_mode_frame(grid_row(input_row()), screen_cols());
    headless_line_output += line_mode_take_output();
}

bool terminal_take_resize(int* cols, int* rows) {
    // Only cols decides whether a size is set.
    if (headless_size.cols == 0) return false;
    *cols = headless_size.cols;
    *rows = headless_size.rows;
    // Clearing the size makes each resize reported once; the next call returns false.
    headless_size = headless_new_size{};
    return true;
}
int terminal_input_fd() { return -1; }
bool key_waiting() { return !queued_keys.empty(); }

int read_key_byte() {
    // An empty queue yields 32 at once, so a caller never blocks here.
    if (queued_keys.empty()) return ' ';
    unsigned char c = queued_keys.front();
    queued_keys.pop_front();
    return c;
}

int wait_for_key() {
    check_quit_request();
    return read_key_byte();
}

void terminal_keypad_application(bool on) { headless_stats.keypad_application = on; }

void terminal_beep() { ++headless_stats.beeps; }

const char* terminal_kind_name() { return headless_caps.kind; }
int terminal_color_count() { return headless_caps.colors; }
bool terminal_direct_color() { return headless_caps.direct; }
bool terminal_utf8() { return headless_caps.utf8; }

bool terminal_line_waiting() { return false; }
bool terminal_take_line(char* /*line*/) { return false; }
bool terminal_input_ended() { return false; }
bool terminal_waits_in_poll() { return false; }

void terminal_set_line_mode(line_mode_kind kind) {
    // Flushed before the kind changes, so the last frame is made under the old one; this counts in
    // the flush counter too.
    terminal_flush();
    line_mode.kind = kind;
}
