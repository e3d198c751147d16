// The headless backend: nothing is shown; keys come from a queue that tests fill, and a
// blocking wait for a key takes the next queued byte (or a blank when the queue is empty).
#include "console/headless.h"

#include <deque>

#include "console/terminal.h"
#include "base/signals.h"

headless_counters headless_stats;
headless_terminal_caps headless_caps;
headless_new_size headless_size;
static std::deque<unsigned char> queued_keys;

void headless_push_keys(const std::string& bytes) {
    for (unsigned char c : bytes) queued_keys.push_back(c);
}

void reset_headless() {
    queued_keys.clear();
    headless_stats = headless_counters{};
    headless_caps = headless_terminal_caps{};
    headless_size = headless_new_size{};
}

void terminal_open() {}
const char* terminal_library_version() { return "none (headless)"; }
void terminal_close() {}
void terminal_flush() { ++headless_stats.flushes; }

bool terminal_take_resize(int* cols, int* rows) {
    if (headless_size.cols == 0) return false;
    *cols = headless_size.cols;
    *rows = headless_size.rows;
    headless_size = headless_new_size{};
    return true;
}
int terminal_input_fd() { return -1; }
bool key_waiting() { return !queued_keys.empty(); }

int read_key_byte() {
    if (queued_keys.empty()) return ' ';
    unsigned char c = queued_keys.front();
    queued_keys.pop_front();
    return c;
}

int wait_for_key() {
    check_quit_request();
    return read_key_byte();
}

void terminal_beep() { ++headless_stats.beeps; }

const char* terminal_kind_name() { return headless_caps.kind; }
int terminal_color_count() { return headless_caps.colors; }
bool terminal_direct_color() { return headless_caps.direct; }
bool terminal_utf8() { return headless_caps.utf8; }
