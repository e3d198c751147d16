// Server bytes through the whole output pipeline: the input is cut into chunks that are
// written to one end of a socket pair whose other end is a session's connection, and the
// pipeline reads them as it would in the main loop. The first byte picks snooping, the
// presub switch, the active session, logging and the screen: its size (changed again at
// every chunk-length byte of 0xFF) and a view back in the scrollback that is drawn after
// every chunk; the session's death ends each run. The byte before each chunk may also let
// the held line's wait run out, and answer the prompt shown.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "console/headless.h"
#include "console/screen.h"
#include "app/main_loop.h"
#include "app/pipeline.h"
#include "commands/gamedata.h"
#include "base/settings.h"
#include "fuzz/definitions.h"
#include "fuzz/harness.h"
#include "hooks/hooks.h"
#include "net/connection.h"
#include "session/session.h"

static bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

// Lets the pipeline read everything waiting on the session's socket.
static void drain(session_record* s, int fd) {
    for (int reads = 0; reads < 10000 && session_in_list(s) && (connection_input_held(s) || readable(fd)); ++reads)
        process_server_data(s);
}

// Terminal sizes from below the screen's minimum to larger than the usual one.
static const int layout_sizes[][2] = {{80, 25}, {1, 1}, {2, 3}, {7, 4}, {13, 6}, {41, 10}, {81, 26}, {200, 60}};
constexpr unsigned layout_count = sizeof layout_sizes / sizeof layout_sizes[0];

// The terminal takes the size, and the client follows it as after a resize.
static void lay_out(unsigned which) {
    const int* size = layout_sizes[which % layout_count];
    headless_size = {size[0], size[1]};
    follow_terminal_size();
}

// Draws every row the screen shows now, the scrollback view's included.
static void draw_shown_rows() {
    for (int r = 0; r <= input_row(); ++r) (void)screen_shown_row(r);
}

int LLVMFuzzerInitialize(int*, char***) { return fuzz_enter_scratch_folder() ? 0 : 1; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz_reset_client();
    fuzz_define_triggers();
    unsigned flags = data[0];
    ++data;
    --size;

    int pair[2], idle[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, idle) != 0) {
        close(pair[0]);
        close(pair[1]);
        return 0;
    }
    session_record* quiet = session_create("quiet", "127.0.0.1 4000", idle[1]);
    session_record* s = session_create("mud", "127.0.0.1 4000", pair[1]);
    hooks_copy_common(s);   // as a session opened by #session gets them
    s->snooped = (flags & 1) != 0;
    settings.presub_on = (flags & 2) != 0;
    active_session = (flags & 4) ? quiet : s;
    if (flags & 8) s->log_file.reset(std::fopen(fuzz_scratch_files[0], "w"));
    unsigned layout = flags >> 5;
    lay_out(layout);
    const bool viewing_back = (flags & 16) != 0;

    // Chunk sizes come from the input itself: a byte gives the next chunk's length (1 to
    // 1024), so the fuzzer can line up full 512-byte reads and half lines.
    std::size_t pos = 0;
    while (pos < size && session_in_list(s)) {
        const unsigned char lead = data[pos];
        std::size_t chunk = (std::size_t(lead) * 4) % 1024 + 1;
        if (lead == 0xFF) lay_out(++layout);
        ++pos;
        if (chunk > size - pos) chunk = size - pos;
        if (chunk > 0 && write(pair[0], data + pos, chunk) != static_cast<ssize_t>(chunk)) break;
        pos += chunk;
        drain(s, pair[1]);
        // The lead byte's top bits: the held line's wait runs out (it is shown and stays
        // open), and the player answers it.
        if ((lead & 0x80) && session_in_list(s)) process_held_prompt(s);
        if ((lead & 0x40) && session_in_list(s)) end_shown_line(s);
        if (lead & 0x20) status_area_refresh();   // as the main loop does before the screen goes out
        if (viewing_back) {
            screen_scroll_view(static_cast<int>(chunk % 7) - 2);
            draw_shown_rows();
        }
    }
    close(pair[0]);
    drain(s, pair[1]);  // the end of the connection tears the session down
    (void)quiet;
    fuzz_reset_client();
    close(idle[0]);
    return 0;
}
