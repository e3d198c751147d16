// The benchmark driver: a loopback server streams a generated MUD-like corpus to the real
// gorven binary running in an 80 x 25 pseudo-terminal (its screen output drained), and
// measures wall time, the child's CPU time and peak RSS, next to a trivial reader on the
// same socket and pty and, when installed, TinyFugue 5 with equivalent triggers.
//
//   bench_driver <gorven> [size_mb]
//   bench_driver --raw-reader <port>        (the baseline child; reads the socket to stdout)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "workload.h"

namespace {

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point t) {
    return std::chrono::duration<double>(bench_clock::now() - t).count();
}

bool write_file(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

// ---- the loopback server and the child in its pty ----------------------------------------

int listen_loopback(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    *port = ntohs(a.sin_port);
    return fd;
}

struct run_result {
    bool ok = false;
    double wall = 0;       // fork to exit
    double stream = 0;     // first byte sent to the client's end of the connection
    double cpu = 0;        // user + system of the child
    long max_rss_kb = 0;
    long replies = 0;      // "reply " lines the client sent back
    int status = -1;
    double key_latency_ms = -1;  // a line typed mid-flood: keys written to its arrival
    std::vector<long> rss_samples_kb;
};

// One field of /proc/<pid>/status in kB (VmRSS now, VmHWM the peak since exec), or -1.
// The child's ru_maxrss is no use here: it counts the driver's own pages (the corpus)
// that the forked child shared until it ran exec.
long status_kb(pid_t pid, const char* field) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

struct run_options {
    std::vector<std::string> argv;
    std::string work_dir;
    const std::string* data = nullptr;
    bool close_after_data = false;  // the raw reader ends at end of stream
    std::string typed_mid_flood;    // typed into the pty once half the data is out
    std::string greeting;           // sent at once on connecting
    std::string awaited;            // the data waits until the client sent this (a telnet answer)
    double limit_s = 900;
};

run_result run_client(const run_options& o, int listen_fd) {
    run_result r;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    auto start = bench_clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        std::perror("forkpty");
        return r;
    }
    if (pid == 0) {
        if (chdir(o.work_dir.c_str()) != 0) _exit(127);
        std::string home = o.work_dir + "/";
        setenv("HOME", home.c_str(), 1);
        setenv("TERM", "xterm-256color", 1);
        setenv("ESCDELAY", "25", 1);
        std::vector<char*> args;
        for (const auto& a : o.argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }

    const std::string& data = *o.data;
    int conn = -1;
    std::size_t sent = 0;
    std::string received;
    bool typed = o.typed_mid_flood.empty();
    bool answered = o.awaited.empty();   // the client's answer the data waits for has come
    bench_clock::time_point typed_at{}, stream_start{};
    std::string wanted = o.typed_mid_flood.empty() ? "" : o.typed_mid_flood.substr(0, o.typed_mid_flood.size() - 1);
    char buffer[65536];
    bool pty_open = true, conn_open = false;
    int status = 0;
    rusage usage{};
    bool exited = false;
    auto last_sample = bench_clock::now();

    while (!exited) {
        if (seconds_since(start) > o.limit_s) {
            std::fprintf(stderr, "time limit: stopping pid %d\n", static_cast<int>(pid));
            kill(pid, SIGKILL);
        }
        pollfd fds[3];
        int n = 0;
        int conn_index = -1, pty_index = -1, listen_index = -1;
        if (pty_open) { pty_index = n; fds[n++] = {master, POLLIN, 0}; }
        if (conn_open) {
            conn_index = n;
            short events = POLLIN;
            if (sent < data.size()) events |= POLLOUT;
            fds[n++] = {conn, events, 0};
        } else if (conn < 0) {
            listen_index = n;
            fds[n++] = {listen_fd, POLLIN, 0};
        }
        poll(fds, static_cast<nfds_t>(n), 50);

        if (listen_index >= 0 && (fds[listen_index].revents & POLLIN)) {
            conn = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (conn >= 0) {
                conn_open = true;
                stream_start = bench_clock::now();
                if (!o.greeting.empty() && send(conn, o.greeting.data(), o.greeting.size(), MSG_NOSIGNAL) < 0)
                    std::perror("greeting");
            }
        }
        if (pty_index >= 0 && fds[pty_index].revents) {
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0 && errno != EAGAIN && errno != EINTR) pty_open = false;
        }
        if (conn_index >= 0 && fds[conn_index].revents) {
            if (fds[conn_index].revents & POLLIN) {
                ssize_t got = recv(conn, buffer, sizeof buffer, 0);
                if (got > 0) {
                    // Only the new bytes (and the few before them a match may start in) are
                    // searched: a search of everything received would slow this loop, and so
                    // the delay measured, as the replies pile up.
                    std::size_t from = received.size() > wanted.size() ? received.size() - wanted.size() : 0;
                    received.append(buffer, static_cast<std::size_t>(got));
                    if (!wanted.empty() && r.key_latency_ms < 0 && received.find(wanted, from) != std::string::npos)
                        r.key_latency_ms = seconds_since(typed_at) * 1000;
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    conn_open = false;
                }
            }
            answered = answered || received.find(o.awaited) != std::string::npos;
            if (conn_open && answered && sent < data.size() && (fds[conn_index].revents & POLLOUT)) {
                ssize_t put = send(conn, data.data() + sent, std::min<std::size_t>(data.size() - sent, 65536),
                                   MSG_NOSIGNAL);
                if (put > 0) sent += static_cast<std::size_t>(put);
                if (sent == data.size() && o.close_after_data) shutdown(conn, SHUT_WR);
            }
        }
        if (!typed && sent >= data.size() / 2) {
            typed_at = bench_clock::now();
            if (write(master, o.typed_mid_flood.data(), o.typed_mid_flood.size()) < 0) std::perror("type");
            typed = true;
        }
        if (seconds_since(last_sample) > 0.05) {
            last_sample = bench_clock::now();
            long kb = status_kb(pid, "VmRSS");
            if (kb > 0) r.rss_samples_kb.push_back(kb);
            long peak = status_kb(pid, "VmHWM");
            if (peak > r.max_rss_kb) r.max_rss_kb = peak;
        }
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) exited = true;
    }
    r.wall = seconds_since(start);
    r.stream = stream_start.time_since_epoch().count() ? seconds_since(stream_start) : 0;
    // What the client sent just before it ended may still be on its way (through a TLS
    // terminator): read the connection to its end, for at most 2 s.
    for (auto drain_start = bench_clock::now(); conn_open && seconds_since(drain_start) < 2;) {
        pollfd fd{conn, POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0) continue;
        ssize_t got = recv(conn, buffer, sizeof buffer, 0);
        if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR)) conn_open = false;
    }
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (std::size_t at = received.find("reply "); at != std::string::npos; at = received.find("reply ", at + 1))
        ++r.replies;
    r.ok = sent == data.size() && r.status == 0;
    if (conn >= 0) close(conn);
    close(master);
    return r;
}

// The corpus as an MCCP2 stream: the start of compression, then the whole corpus deflated.
std::string mccp2_stream(const std::string& bytes) {
    std::string out = "\xff\xfa\x56\xff\xf0";
    uLongf room = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(room, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &room, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 6) != Z_OK)
        return {};
    packed.resize(room);
    return out + packed;
}

// A TLS terminator in front of the loopback server: socat with a certificate made here by
// openssl, listening on a free loopback port. Returns its pid (0 when it could not start).
pid_t start_tls_terminator(const std::string& dir, int server_port, int* tls_port) {
    std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" + dir +
                            "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
    if (std::system(make_cert.c_str()) != 0) return 0;
    int probe_port = 0;
    close(listen_loopback(&probe_port));   // a port that was free a moment ago
    *tls_port = probe_port;
    pid_t pid = fork();
    if (pid == 0) {
        std::string listen = "OPENSSL-LISTEN:" + std::to_string(probe_port) + ",bind=127.0.0.1,reuseaddr,fork,cert=" +
                             dir + "/cert.pem,key=" + dir + "/key.pem,verify=0";
        std::string target = "TCP:127.0.0.1:" + std::to_string(server_port);
        execlp("socat", "socat", listen.c_str(), target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once the port takes connections (at most 5 s).
    for (int tries = 0; tries < 100; ++tries) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(probe_port));
        bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (up) return pid;
        usleep(50000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}

// CPU time of a running process in seconds (from /proc).
double cpu_of(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char text[1024] = {};
    std::size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[got] = '\0';
    const char* p = std::strrchr(text, ')');
    if (!p) return -1;
    unsigned long utime = 0, stime = 0;
    // Fields after the command name: state is field 3; utime and stime are 14 and 15.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The client connected and idle for seconds: its CPU time over that stretch.
double idle_cpu(const std::string& gorven, const std::string& dir, double seconds) {
    int port = 0;
    int lfd = listen_loopback(&port);
    write_file(dir + "/idle.rc", "#session idle 127.0.0.1 " + std::to_string(port) + "\n");
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("HOME", (dir + "/").c_str(), 1);
        setenv("TERM", "xterm-256color", 1);
        execl(gorven.c_str(), gorven.c_str(), "idle.rc", static_cast<char*>(nullptr));
        _exit(127);
    }
    char buffer[4096];
    auto drain_for = [&](double s) {
        auto t = bench_clock::now();
        while (seconds_since(t) < s) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
        }
    };
    pollfd a{lfd, POLLIN, 0};
    int conn = poll(&a, 1, 5000) > 0 ? accept(lfd, nullptr, nullptr) : -1;
    drain_for(1.0);
    double before = cpu_of(pid);
    drain_for(seconds);
    double after = cpu_of(pid);
    if (write(master, "#end\r", 5) < 0) std::perror("type");
    drain_for(1.0);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (conn >= 0) close(conn);
    close(lfd);
    close(master);
    return before < 0 || after < 0 ? -1 : after - before;
}

int raw_reader(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
    char buffer[512];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(1, buffer + off, static_cast<std::size_t>(n - off));
            if (w <= 0) return 1;
            off += w;
        }
    }
    return 0;
}

bool have_program(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// One table row; the ratios are per megabyte against the raw reader.
void print_row(const char* label, int actions, const run_result& r, double mb, long lines, long expected,
               const run_result* raw, double raw_mb) {
    double rate = r.stream > 0 ? mb / r.stream : 0;
    std::printf("%-7s %6d %6.1f %8.2f %8.2f %8.2f %8.1f %10.0f %7.1f %8ld/%-8ld", label, actions, mb, r.wall, r.stream,
                r.cpu, rate, r.stream > 0 ? static_cast<double>(lines) / r.stream : 0, r.max_rss_kb / 1024.0,
                r.replies, expected);
    if (raw && raw->stream > 0 && r.stream > 0)
        std::printf(" %7.2fx %7.2fx", (r.stream / mb) / (raw->stream / raw_mb),
                    (r.cpu / mb) / (std::max(raw->cpu, 0.001) / raw_mb));
    std::printf("%s\n", r.ok ? "" : "  (FAILED: did not finish cleanly)");
}

// tf5 slows down steeply with many triggers: it gets a shorter corpus there (same generator,
// so the same mix of lines), and the comparison is per megabyte.
double tf_corpus_mb(int actions, double size_mb) {
    if (actions >= 10000) return std::min(size_mb, 0.5);
    if (actions >= 1000) return std::min(size_mb, 4.0);
    return size_mb;
}

// A line typed while a 50 MB flood streams: keys written to the pty halfway through, timed
// until the line reaches the server; three runs and their median. Returns the failed runs.
int typing_delay(const std::string& gorven, const std::string& dir, int port, int lfd) {
    int failures = 0;
    corpus flood = make_corpus(50000000);
    write_file(dir + "/bench.rc", gorven_file(make_triggers(100), port));
    std::vector<double> delays;
    for (int run = 0; run < 3; ++run) {
        run_options o;
        o.argv = {gorven, "bench.rc"};
        o.work_dir = dir;
        o.data = &flood.bytes;
        o.typed_mid_flood = "typed-in-flood\r";
        run_result g = run_client(o, lfd);
        if (!g.ok || g.key_latency_ms < 0) ++failures;
        delays.push_back(g.key_latency_ms);
    }
    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    std::printf("\nline typed during a 50 MB flood reached the server after %.1f ms (median; runs %.1f, %.1f, %.1f ms)\n",
                sorted[1], delays[0], delays[1], delays[2]);
    return failures;
}

// The corpus replayed from a file (--replay, on the full screen and in batch mode) against
// the same corpus from the loopback server on the full screen, 0 and 1000 triggers: the
// median wall time (start to exit) and CPU time of three runs, and the speed of each against
// the server's run (higher is faster).
int replay_rows(const std::string& gorven, const std::string& dir, int port, int lfd, const corpus& c) {
    int failures = 0;
    double mb = static_cast<double>(c.bytes.size()) / 1e6;
    write_file(dir + "/replay.log", c.bytes);
    const std::string none;
    struct timing {
        double wall, cpu;  // medians of three runs
    };
    auto median_of_three = [&](run_options o, const std::string& data) {
        o.data = &data;
        std::vector<double> walls, cpus;
        for (int run = 0; run < 3; ++run) {
            run_result r = run_client(o, lfd);
            if (!r.ok) ++failures;
            walls.push_back(r.wall);
            cpus.push_back(r.cpu);
        }
        std::sort(walls.begin(), walls.end());
        std::sort(cpus.begin(), cpus.end());
        return timing{walls[1], cpus[1]};
    };
    for (int count : {0, 1000}) {
        std::string defs = gorven_file(make_triggers(count), port);
        write_file(dir + "/bench.rc", defs);
        // The replay's definitions are the same but for the session line.
        write_file(dir + "/replay.rc", defs.substr(0, defs.rfind("#session")));
        run_options o;
        o.work_dir = dir;
        o.argv = {gorven, "bench.rc"};
        timing live = median_of_three(o, c.bytes);
        o.argv = {gorven, "--replay", "replay.log", "replay.rc"};
        timing screen_replay = median_of_three(o, none);
        o.argv = {gorven, "--batch", "--replay", "replay.log", "replay.rc"};
        timing batch_replay = median_of_three(o, none);
        // Batch mode's lines to a file, as a player testing triggers keeps them, not to the pty.
        o.argv = {"/bin/sh", "-c", "exec \"$0\" --batch --replay replay.log replay.rc > replay.out", gorven};
        timing batch_to_file = median_of_three(o, none);
        auto row = [&](const char* name, const timing& t) {
            std::printf("replay %5d triggers %.1f MB  %-28s wall %.2f s (%.2fx)  cpu %.2f s (%.2fx)\n", count, mb, name,
                        t.wall, live.wall / t.wall, t.cpu, live.cpu / std::max(t.cpu, 0.001));
        };
        row("full screen from the server", live);
        row("--replay, full screen", screen_replay);
        row("--batch --replay, to the pty", batch_replay);
        row("--batch --replay, to a file", batch_to_file);
    }
    return failures;
}

// The corpus with count GMCP Char.Vitals messages spread evenly over its line ends, each
// between two lines as a game sends them.
std::string mix_gmcp(const std::string& bytes, long lines, long count) {
    std::string out;
    out.reserve(bytes.size() + static_cast<std::size_t>(count) * 48);
    long every = std::max(1L, lines / std::max(1L, count));
    long line = 0, sent = 0;
    std::size_t from = 0;
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
        out.append(bytes, from, at + 1 - from);
        from = at + 1;
        if (++line % every == 0 && sent < count) {
            ++sent;
            out += "\xff\xfa\xc9" "Char.Vitals {\"hp\":" + std::to_string(sent % 300) + ",\"mp\":" +
                   std::to_string(sent % 97) + ",\"maxhp\":300}\xff\xf0";
        }
    }
    out.append(bytes, from, std::string::npos);
    return out;
}

// The corpus alone against the same corpus with 100,000 GMCP messages mixed in (GMCP offered
// in both), runs alternating, with 0 and 1000 triggers, with and without a status row that
// shows a value of them: the median CPU time and wall time of each and their ratio.
int gmcp_rows(const std::string& gorven, const std::string& dir, int port, int lfd, const corpus& c) {
    int failures = 0;
    constexpr long messages = 100000;
    const int runs = std::getenv("BENCH_GMCP_RUNS") ? std::max(1, std::atoi(std::getenv("BENCH_GMCP_RUNS"))) : 5;
    // BENCH_GMCP_SIDE=0 or 1 runs only the corpus alone or only the mixed one (for a profiler).
    const char* side = std::getenv("BENCH_GMCP_SIDE");
    std::string mixed = mix_gmcp(c.bytes, c.lines, messages);
    const std::string will_gmcp = "\xff\xfb\xc9";
    std::printf("gmcp: %.1f MB corpus, %.1f MB with %ld Char.Vitals messages; %d runs each, alternating\n",
                static_cast<double>(c.bytes.size()) / 1e6, static_cast<double>(mixed.size()) / 1e6, messages, runs);
    // BENCH_GMCP_TRIGGERS=0 or 1000 and BENCH_GMCP_STATUS=0 or 1 run only that row.
    const char* only_count = std::getenv("BENCH_GMCP_TRIGGERS");
    const char* only_status = std::getenv("BENCH_GMCP_STATUS");
    for (int count : {0, 1000}) {
        for (bool status_row : {false, true}) {
            if ((only_count && std::atoi(only_count) != count) || (only_status && std::atoi(only_status) != status_row))
                continue;
            std::string defs = gorven_file(make_triggers(count), port);
            if (status_row)
                defs = "#status {1} {HP ${gmcp.Char.Vitals.hp}/${gmcp.Char.Vitals.maxhp} MP ${gmcp.Char.Vitals.mp}}\n" + defs;
            write_file(dir + "/bench.rc", defs);
            run_options o;
            o.argv = {gorven, "bench.rc"};
            o.work_dir = dir;
            o.greeting = will_gmcp;
            std::vector<double> cpu[2], wall[2];
            for (int run = 0; run < runs; ++run) {
                for (int with = 0; with < 2; ++with) {
                    if (side && std::atoi(side) != with) {
                        cpu[with].push_back(1);
                        wall[with].push_back(1);
                        continue;
                    }
                    o.data = with ? &mixed : &c.bytes;
                    // BENCH_GMCP_PERF=<folder>: each run under perf stat, its counts in a file there.
                    // BENCH_GMCP_CALLGRIND=<folder>: under callgrind instead (where the machine has
                    // no counters for perf), its output files there.
                    std::string run_name = std::to_string(count) + (status_row ? "s" : "") +
                                           (with ? "-mixed" : "-alone") + "-" + std::to_string(run);
                    if (const char* perf_dir = std::getenv("BENCH_GMCP_PERF"))
                        o.argv = {"perf", "stat", "-e", "instructions:u", "-o", std::string(perf_dir) + "/" + run_name,
                                  "--", gorven, "bench.rc"};
                    else if (const char* callgrind_dir = std::getenv("BENCH_GMCP_CALLGRIND"))
                        o.argv = {"valgrind", "--tool=callgrind", "-q",
                                  "--callgrind-out-file=" + std::string(callgrind_dir) + "/" + run_name, gorven,
                                  "bench.rc"};
                    run_result r = run_client(o, lfd);
                    if (!r.ok) ++failures;
                    cpu[with].push_back(r.cpu);
                    wall[with].push_back(r.stream);
                }
            }
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            std::printf("gmcp %5d triggers%s: cpu s %.3f alone, %.3f mixed (%.3fx); stream s %.3f alone, %.3f mixed "
                        "(%.3fx)\n",
                        count, status_row ? ", status row" : "", median(cpu[0]), median(cpu[1]),
                        median(cpu[1]) / median(cpu[0]), median(wall[0]), median(wall[1]),
                        median(wall[1]) / median(wall[0]));
        }
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--raw-reader") == 0) return raw_reader(std::atoi(argv[2]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <gorven binary> [size_mb]\n", argv[0]);
        return 2;
    }
    std::string gorven = argv[1];
    double size_mb = argc > 2 ? std::atof(argv[2]) : 20;
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);  // rows appear as they are measured, also in a pipe
    char dir_template[] = "/tmp/gorven-bench-XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    std::string dir = dir_template;
    std::string self = argv[0];
    if (self.find('/') != std::string::npos && self[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) self = std::string(cwd) + "/" + self;
    }

    corpus c = make_corpus(static_cast<std::size_t>(size_mb * 1e6));
    corpus coloured = make_corpus(static_cast<std::size_t>(size_mb * 1e6), true);
    double mb = static_cast<double>(c.bytes.size()) / 1e6;
    double coloured_mb = static_cast<double>(coloured.bytes.size()) / 1e6;
    bool quick = std::getenv("BENCH_QUICK") != nullptr;  // no tf5, no long runs
    std::printf("corpus: %.1f MB (10^6 bytes), %ld lines, %ld tells; coloured %.1f MB; pty 80x25; host %ld cpus\n", mb,
                c.lines, c.tells, coloured_mb, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-7s %6s %6s %8s %8s %8s %8s %10s %7s %17s %8s %8s\n", "client", "N", "MB", "wall_s", "stream_s",
                "cpu_s", "MB/s", "lines/s", "rss_MB", "replies/expected", "t/raw", "cpu/raw");

    int port = 0;
    int lfd = listen_loopback(&port);
    if (std::getenv("BENCH_TYPING_ONLY")) return typing_delay(gorven, dir, port, lfd) == 0 ? 0 : 1;
    if (std::getenv("BENCH_REPLAY_ONLY")) return replay_rows(gorven, dir, port, lfd, c) == 0 ? 0 : 1;
    if (std::getenv("BENCH_GMCP_ONLY")) return gmcp_rows(gorven, dir, port, lfd, c) == 0 ? 0 : 1;
    auto raw_run = [&](const corpus& data) {
        run_options raw_opts;
        raw_opts.argv = {self, "--raw-reader", std::to_string(port)};
        raw_opts.work_dir = dir;
        raw_opts.data = &data.bytes;
        raw_opts.close_after_data = true;
        return run_client(raw_opts, lfd);
    };
    run_result raw = raw_run(c);
    print_row("raw", 0, raw, mb, c.lines, 0, nullptr, mb);
    int failures = raw.ok ? 0 : 1;
    run_result coloured_raw = raw_run(coloured);
    print_row("raw-ansi", 0, coloured_raw, coloured_mb, coloured.lines, 0, nullptr, coloured_mb);
    if (!coloured_raw.ok) ++failures;

    bool tf = !quick && (have_program("tf5") || have_program("tf"));
    const char* tf_name = have_program("tf5") ? "tf5" : "tf";
    long peak_10000_kb = 0;
    for (int count : {0, 100, 1000, 10000}) {
        std::vector<trigger> triggers = make_triggers(count);
        write_file(dir + "/bench.rc", gorven_file(triggers, port));
        run_options o;
        o.argv = {gorven, "bench.rc"};
        o.work_dir = dir;
        o.data = &c.bytes;
        run_result g = run_client(o, lfd);
        // Without triggers nothing answers the tells.
        long tells = count > 0 ? c.tells : 0, coloured_tells = count > 0 ? coloured.tells : 0;
        print_row("gorven", count, g, mb, c.lines, tells, &raw, mb);
        if (!g.ok || g.replies != tells) ++failures;
        if (count == 10000) peak_10000_kb = g.max_rss_kb;
        o.data = &coloured.bytes;
        run_result a = run_client(o, lfd);
        print_row("ansi", count, a, coloured_mb, coloured.lines, coloured_tells, &coloured_raw, coloured_mb);
        if (!a.ok || a.replies != coloured_tells) ++failures;
        if (tf) {
            write_file(dir + "/bench.tf", tf_file(triggers, port));
            double tmb = tf_corpus_mb(count, size_mb);
            corpus tc = tmb < size_mb ? make_corpus(static_cast<std::size_t>(tmb * 1e6)) : corpus{};
            const corpus& used = tmb < size_mb ? tc : c;
            double used_mb = static_cast<double>(used.bytes.size()) / 1e6;
            run_options t;
            t.argv = {tf_name, "-f" + dir + "/bench.tf", "-n"};
            t.work_dir = dir;
            t.data = &used.bytes;
            run_result tr = run_client(t, lfd);
            print_row(tf_name, count, tr, used_mb, used.lines, count > 0 ? used.tells : 0, &raw, mb);
            if (g.stream > 0 && tr.stream > 0)
                std::printf("        %s/gorven per MB: time %.1fx, cpu %.1fx; peak rss gorven/%s %.2fx\n", tf_name,
                            (tr.stream / used_mb) / (g.stream / mb), (tr.cpu / used_mb) / (std::max(g.cpu, 0.001) / mb),
                            tf_name, static_cast<double>(g.max_rss_kb) / static_cast<double>(std::max(tr.max_rss_kb, 1L)));
        }
    }
    std::printf("peak RSS with 10,000 triggers and the scrollback full (%ld lines through it): %.1f MB\n", c.lines,
                peak_10000_kb / 1024.0);
    if (!quick) failures += replay_rows(gorven, dir, port, lfd, c);

    // The same corpus compressed (MCCP2): the server offers it, starts once the client agrees.
    {
        std::string packed = mccp2_stream(c.bytes);
        for (int actions : {0, 1000}) {
            write_file(dir + "/bench.rc", gorven_file(make_triggers(actions), port));
            run_options o;
            o.argv = {gorven, "bench.rc"};
            o.work_dir = dir;
            o.data = &packed;
            o.greeting = "\xff\xfb\x56";   // IAC WILL COMPRESS2
            o.awaited = "\xff\xfd\x56";    // IAC DO COMPRESS2
            run_result g = run_client(o, lfd);
            long tells = actions > 0 ? c.tells : 0;
            print_row("mccp2", actions, g, mb, c.lines, tells, &raw, mb);
            if (!g.ok || g.replies != tells) ++failures;
        }
    }

    // The same corpus over TLS through the terminator (its certificate is self-made, so the
    // session skips the check); the probe connection above reached the server first.
    if (have_program("socat") && have_program("openssl")) {
        int tls_port = 0;
        pid_t terminator = start_tls_terminator(dir, port, &tls_port);
        if (terminator > 0) {
            // The readiness probe made socat connect to the server once: take that connection.
            pollfd probe{lfd, POLLIN, 0};
            if (poll(&probe, 1, 2000) > 0) {
                int stray = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
                if (stray >= 0) close(stray);
            }
            for (int actions : {0, 1000}) {
                write_file(dir + "/bench.rc", gorven_file(make_triggers(actions), tls_port, " tls-noverify"));
                run_options o;
                o.argv = {gorven, "bench.rc"};
                o.work_dir = dir;
                o.data = &c.bytes;
                run_result g = run_client(o, lfd);
                long tells = actions > 0 ? c.tells : 0;
                print_row("tls", actions, g, mb, c.lines, tells, &raw, mb);
                if (!g.ok || g.replies != tells) ++failures;
            }
            kill(terminator, SIGTERM);
            waitpid(terminator, nullptr, 0);
        } else {
            std::printf("tls: the terminator did not start\n");
        }
    }

    // Start-up: reading 10,000 definitions and ending, against an empty command file.
    {
        std::string defs;
        defs = gorven_file(make_triggers(10000), port);
        defs.resize(defs.rfind("#session"));   // definitions only
        double wall[2] = {0, 0}, cpu[2] = {0, 0};
        for (int which = 0; which < 2; ++which) {
            write_file(dir + "/start.rc", (which ? defs : std::string()) + "#end\n");
            run_options o;
            o.argv = {gorven, "start.rc"};
            o.work_dir = dir;
            std::string nothing;
            o.data = &nothing;
            run_result g = run_client(o, lfd);
            wall[which] = g.wall;
            cpu[which] = g.cpu;
        }
        std::printf("\nstart-up to exit with the 10,000 definitions of the mix: wall %.3f s, cpu %.3f s; with none: "
                    "wall %.3f s, cpu %.3f s (the definitions: %.1f ms of cpu)\n",
                    wall[1], cpu[1], wall[0], cpu[0], (cpu[1] - cpu[0]) * 1000);
    }

    if (quick) return failures == 0 ? 0 : 1;
    // Peak RSS against the corpus size: 10 MB and 100 MB with 100 actions, sampled on the way.
    std::printf("\nmemory under a long flood (100 actions):\n");
    for (double size : {10.0, 100.0}) {
        corpus big = make_corpus(static_cast<std::size_t>(size * 1e6));
        write_file(dir + "/bench.rc", gorven_file(make_triggers(100), port));
        run_options o;
        o.argv = {gorven, "bench.rc"};
        o.work_dir = dir;
        o.data = &big.bytes;
        run_result g = run_client(o, lfd);
        long first = g.rss_samples_kb.empty() ? 0 : g.rss_samples_kb.front();
        long last = g.rss_samples_kb.empty() ? 0 : g.rss_samples_kb.back();
        std::printf("  %5.0f MB: peak RSS %.1f MB (samples: first %.1f MB, last %.1f MB, %zu samples), %.2f s%s\n",
                    size, g.max_rss_kb / 1024.0, first / 1024.0, last / 1024.0, g.rss_samples_kb.size(), g.stream,
                    g.ok ? "" : " (FAILED)");
        if (!g.ok) ++failures;
    }

    failures += typing_delay(gorven, dir, port, lfd);

    double idle = idle_cpu(gorven, dir, 10.0);
    std::printf("CPU time over 10 idle seconds (connected, nothing arriving): %.3f s\n", idle);
    close(lfd);
    std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    return failures == 0 ? 0 : 1;
}
