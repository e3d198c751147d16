// The #system child: fork, a process group of its own (so the terminal's Ctrl-C reaches only
// the client, which passes it on), default signal handling, /dev/null as input, one pipe for
// output and errors, and no other descriptor of the client (game sockets, logs) inherited.
#include "aids/shell_command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "base/signals.h"

using shell_clock = std::chrono::steady_clock;
// How often the wait looks at the shell when no output comes.
constexpr int shell_poll_ms = 50;
constexpr std::size_t shell_read_chunk = 4096;

// In the child after fork: only async-signal-safe calls.
[[noreturn]] static void exec_shell(const char* command, int out_fd) {
    setpgid(0, 0);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGQUIT, SIGHUP}) std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(out_fd, STDERR_FILENO);
    close_range(3, ~0U, 0);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
}

// Everything still waiting in the pipe, without blocking.
static void drain_pipe(int fd, std::size_t& shown, const std::function<void(const char*, std::size_t)>& on_output) {
    char buffer[shell_read_chunk];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0 || shown >= shell_output_cap_bytes) return;
        std::size_t n = static_cast<std::size_t>(got);
        if (n > shell_output_cap_bytes - shown) n = shell_output_cap_bytes - shown;
        shown += n;
        on_output(buffer, n);
    }
}

shell_end run_shell_command(const char* command, const std::function<void(const char*, std::size_t)>& on_output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return shell_end::failed;
    catch_interrupt(true);
    pid_t pid = fork();
    if (pid < 0) {
        catch_interrupt(false);
        close(fds[0]);
        close(fds[1]);
        return shell_end::failed;
    }
    if (pid == 0) exec_shell(command, fds[1]);
    // Also here, so a signal sent before the child got to it still finds the group.
    setpgid(pid, pid);
    close(fds[1]);
    int out_fd = fds[0];

    shell_end end = shell_end::finished;
    std::size_t shown = 0;
    bool stopping = false, killed = false;
    shell_clock::time_point stop_deadline{};
    auto stop = [&](shell_end why) {
        if (stopping) return;
        stopping = true;
        end = why;
        kill(-pid, why == shell_end::interrupted ? SIGINT : SIGTERM);
        stop_deadline = shell_clock::now() + std::chrono::milliseconds(shell_stop_grace_ms);
    };

    for (;;) {
        pollfd wait_fds[2] = {{out_fd, POLLIN, 0}, {quit_wake_fd(), POLLIN, 0}};
        int n = poll(wait_fds, 2, shell_poll_ms);
        if (n > 0 && out_fd >= 0 && (wait_fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[shell_read_chunk];
            ssize_t got = read(out_fd, buffer, sizeof buffer);
            if (got > 0) {
                std::size_t count = static_cast<std::size_t>(got);
                if (count > shell_output_cap_bytes - shown) count = shell_output_cap_bytes - shown;
                shown += count;
                if (count > 0) on_output(buffer, count);
                if (shown >= shell_output_cap_bytes) stop(shell_end::capped);
            } else if (got == 0 || errno != EINTR) {
                close(out_fd);
                out_fd = -1;
            }
        }
        if (n > 0 && (wait_fds[1].revents & POLLIN) != 0) drain_quit_wake();
        if (quit_requested) {
            // The client is ending: the command goes with it.
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            if (out_fd >= 0) close(out_fd);
            catch_interrupt(false);
            check_quit_request();
        }
        if (interrupt_requested) {
            interrupt_requested = 0;
            stop(shell_end::interrupted);
        }
        if (stopping && !killed && shell_clock::now() >= stop_deadline) {
            kill(-pid, SIGKILL);
            killed = true;
        }
        // The shell has ended: what it wrote is shown, a background child keeping the pipe
        // open is not waited for.
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    }
    if (out_fd >= 0) {
        int flags = fcntl(out_fd, F_GETFL);
        fcntl(out_fd, F_SETFL, flags | O_NONBLOCK);
        if (end != shell_end::capped) drain_pipe(out_fd, shown, on_output);
        close(out_fd);
    }
    catch_interrupt(false);
    return end;
}
