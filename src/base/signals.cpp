// A signal only sets a flag and wakes the main loop through a pipe; the quit action then
// runs on the main thread, from the main loop or from whichever wait noticed the flag.
#include "base/signals.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

volatile std::sig_atomic_t quit_requested = 0;
volatile std::sig_atomic_t interrupt_requested = 0;

// Both ends of the wake-up pipe; the handler writes a byte so a blocking poll returns.
static int wake_read_fd = -1;
static int wake_write_fd = -1;
static bool handlers_installed = false;
static void (*quit_action)() = nullptr;

static void wake_main_thread() {
    int saved = errno;
    if (wake_write_fd >= 0) {
        ssize_t ignored = write(wake_write_fd, "q", 1);
        (void)ignored;
    }
    errno = saved;
}

static void on_quit_signal(int) {
    quit_requested = 1;
    wake_main_thread();
}

static void on_interrupt_signal(int) {
    interrupt_requested = 1;
    wake_main_thread();
}

// The SIGINT handler catch_interrupt replaced, and whether it did.
static struct sigaction interrupt_saved {};
static bool interrupt_caught = false;

bool open_quit_wake() {
    if (wake_read_fd >= 0) return true;
    int fds[2];
    if (pipe(fds) != 0) return false;
    // ioctl rather than fcntl: <fcntl.h> declares a struct file_handle of its own.
    for (int fd : fds) {
        int on = 1;
        ioctl(fd, FIONBIO, &on);
        ioctl(fd, FIOCLEX);
    }
    wake_read_fd = fds[0];
    wake_write_fd = fds[1];
    return true;
}

bool install_quit_signal(int sig) {
    handlers_installed = true;
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    // Calls the signal interrupts (a send, a read) carry on; the waits wake through the pipe.
    sa.sa_flags = SA_RESTART;
    return sigaction(sig, &sa, nullptr) == 0;
}

void catch_interrupt(bool on) {
    if (on == interrupt_caught) return;
    if (on) {
        struct sigaction sa {};
        sa.sa_handler = on_interrupt_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        interrupt_requested = 0;
        if (sigaction(SIGINT, &sa, &interrupt_saved) == 0) interrupt_caught = true;
        return;
    }
    sigaction(SIGINT, &interrupt_saved, nullptr);
    interrupt_caught = false;
    interrupt_requested = 0;
}

// The signal wake_on_signal caught (0: none) and the handler it replaced.
static int waking_signal = 0;
static struct sigaction waking_saved {};

static void on_waking_signal(int) { wake_main_thread(); }

void wake_on_signal(int sig, bool on) {
    if (on == (waking_signal != 0)) return;
    if (on) {
        struct sigaction sa {};
        sa.sa_handler = on_waking_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        if (sigaction(sig, &sa, &waking_saved) == 0) waking_signal = sig;
        return;
    }
    sigaction(waking_signal, &waking_saved, nullptr);
    waking_signal = 0;
}

void set_quit_action(void (*action)()) { quit_action = action; }

void check_quit_request() {
    if (!quit_requested) return;
    if (quit_action != nullptr) quit_action();
    // Nothing registered to end the client: end it anyway, a wait must not spin on the flag.
    std::exit(0);
}

int quit_wake_fd() { return wake_read_fd; }

void drain_quit_wake() {
    if (wake_read_fd < 0) return;
    char buf[64];
    while (read(wake_read_fd, buf, sizeof buf) > 0) {
    }
}

void reset_signals() {
    catch_interrupt(false);
    wake_on_signal(0, false);
    if (handlers_installed) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        handlers_installed = false;
    }
    quit_requested = 0;
    drain_quit_wake();
}
