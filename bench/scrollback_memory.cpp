// The scrollback at its largest: a 1,000,000-row scrollback fed a flood of game text (100 MB
// by default: the driver's 10 MB corpus over and over, drawn line by line as the pipeline
// draws them; with "full", its text cut into lines that fill the 80-column row), then the
// memory it takes and how long #search takes over all of it (for a text no row holds).
//     build-bench/scrollback_memory [corpus_mb [full]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/state.h"
#include "base/text.h"
#include "console/headless.h"
#include "console/screen.h"
#include "console/scrollback.h"
#include "workload.h"

// A line of /proc/self/status (VmRSS, VmHWM) in MB.
static double status_mb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    return -1;
}

static double search_ms(const char* text, int* found) {
    auto start = std::chrono::steady_clock::now();
    *found = screen_search_back(text, scrollback_size());
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    screen_view_live();
    return took.count();
}

int main(int argc, char** argv) {
    const std::size_t mb = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 100;
    const bool full_rows = argc > 2 && std::strcmp(argv[2], "full") == 0;
    reset_process_state();
    reset_headless();
    scrollback_set_limit(max_scrollback_rows);
    std::string text = make_corpus(10 * 1000000).bytes;
    if (full_rows) {
        std::string rows;
        for (char c : text)
            if (c != '\r' && c != '\n') rows += c;
        for (std::size_t at = 80; at < rows.size(); at += 81) rows.insert(at, 1, '\n');
        text = std::move(rows);
    }
    const double before = status_mb("VmRSS:");
    char line[text_cap];
    std::size_t lines = 0, fed = 0;
    while (fed < mb * 1000000) {
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::size_t len = std::min(end - at, text_cap - 1);
            std::memcpy(line, text.data() + at, len);
            while (len > 0 && line[len - 1] == '\r') --len;
            line[len] = '\0';
            screen_write_line(line[0] == '\r' ? line + 1 : line);
            ++lines;
            at = end + 1;
        }
        fed += text.size();
    }
    std::size_t kept_text = 0;
    for (int i = 0; i < scrollback_size(); ++i) kept_text += scrollback_row_text(i).size();
    int found_none = 0;
    const double none_ms = search_ms("no row holds this text", &found_none);
    std::printf("fed %.1f MB in %zu lines; kept %d rows holding %.1f MB of text\n", fed / 1e6, lines, scrollback_size(),
                kept_text / 1e6);
    std::printf("scrollback memory %.1f MB (%.1f bytes a row); process RSS %.1f MB (%.1f MB before the flood, the corpus in it), peak %.1f MB\n",
                scrollback_memory_bytes() / 1e6, static_cast<double>(scrollback_memory_bytes()) / scrollback_size(),
                status_mb("VmRSS:"), before, status_mb("VmHWM:"));
    std::printf("#search through every row for a text none holds: %.1f ms (found %d)\n", none_ms, found_none);
    return 0;
}
