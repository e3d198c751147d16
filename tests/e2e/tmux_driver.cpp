// The tmux driver: every tmux call goes to this session's own socket, every wait is bounded,
// and the destructor ends the server it started (and the client, by its pid).
#include "e2e/tmux_driver.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Gives each session made in this process its own number; joined with the process id in the
// constructor, it keeps two sessions, or two test programs running at once, from sharing a tmux
// server.
std::atomic<int> session_counter{0};

void write_whole_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// Inside single quotes sh takes every character as it stands, so only the quote itself needs work:
// close, add an escaped quote, reopen. For example it's becomes 'it'\''s', and empty text becomes
// '', which still counts as one argument.
std::string quote_for_shell(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// Forks a child whose standard output is a pipe, reads that pipe to its end, then reaps the child.
// The status is the exit code, 127 when the program could not be executed, and -1 when the pipe or
// fork failed or a signal ended the child.
std::string run_program(const std::vector<std::string>& argv, int* status) {
    int fds[2];
    if (pipe(fds) != 0) {
        if (status) *status = -1;
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        int null_fd = open("/dev/null", O_RDWR);
        // Input comes from /dev/null and error text goes there, so the returned string holds
        // standard output alone.
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 2);
        }
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which would otherwise run or be flushed twice.
        _exit(127);
    }
    // The parent must drop its write end, or the read below would never see end of file.
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(fds[0]);
    int st = 0;
    // Waiting comes after reading: a child with more output than the pipe can hold would block in
    // its write and never exit.
    if (pid > 0) waitpid(pid, &st, 0);
    if (status) *status = (pid > 0 && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
    return out;
}

tmux_session::tmux_session() : program(GORVEN_BINARY) {
    int n = session_counter++;
    socket_name = "gorven-e2e-" + std::to_string(getpid()) + "-" + std::to_string(n);
    std::string tmpl = (std::filesystem::temp_directory_path() / "gorven-e2e-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) root_dir = buf.data();
    work_dir = root_dir + "/work";
    home_dir = root_dir + "/home/";
    std::error_code ec;
    std::filesystem::create_directories(work_dir, ec);
    std::filesystem::create_directories(home_dir, ec);
}

// The order matters: ending the server hangs up the pane, the client then gets about a second to
// finish, and the folders go last, once nothing should be using them. The client is the shell's
// child, not ours, so its end is polled for rather than waited on.
tmux_session::~tmux_session() {
    if (server_up) run_program({"tmux", "-L", socket_name, "-f", "/dev/null", "kill-server"});
    if (client_pid > 0) {
        // The pane's hang-up normally ends the client; make sure, by its own pid.
        for (int i = 0; i < 50 && client_running(); ++i) pause_ms(20);
        if (client_running()) kill(client_pid, SIGKILL);
    }
    if (!root_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_dir, ec);
    }
}

void tmux_session::write_file(const std::string& name, const std::string& content) const {
    write_whole_file(work_dir + "/" + name, content);
}

void tmux_session::write_home_file(const std::string& name, const std::string& content) const {
    write_whole_file(home_dir + name, content);
}

std::string tmux_session::read_file(const std::string& name) const {
    std::ifstream in(work_dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool tmux_session::start(const std::vector<std::string>& args) {
    // The launcher notes the client's pid and then becomes the client, so the pid is the
    // client's own; the shell around it prints the exit status once it ends.
    std::string launcher = "#!/bin/sh\necho $$ > " + quote_for_shell(root_dir + "/client.pid") +
                           "\ncd " + quote_for_shell(work_dir) + " || exit 99\nunset XDG_DATA_HOME XDG_CONFIG_HOME\nHOME=" +
                           quote_for_shell(home_dir) + " exec env";
    // env reads NAME=value words until the first other word, so the settings must precede the
    // program. With client_env TERM=x and argument -v the line ends: exec env 'TERM=x' 'program'
    // '-v'.
    for (const auto& e : client_env) launcher += " " + quote_for_shell(e);
    launcher += " " + quote_for_shell(program);
    for (const auto& a : args) launcher += " " + quote_for_shell(a);
    launcher += "\n";
    write_whole_file(root_dir + "/launch.sh", launcher);

    int st = 0;
    // The empty configuration keeps the user's tmux settings out, and PS1 fixes the prompt that
    // the loop below looks for. Starting in root_dir lets the shell find launch.sh by its bare
    // name.
    run_program({"tmux", "-L", socket_name, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(width), "-y",
                 std::to_string(height),
                 "-c", root_dir, "env", "PS1=$ ", "TERM=screen", "sh"},
                &st);
    if (st != 0) return false;
    server_up = true;
    // The status line would take one row of the window from the pane.
    run_program({"tmux", "-L", socket_name, "set-option", "-g", "status", "off"});
    for (int i = 0; i < 100 && rows()[0].find('$') == std::string::npos; ++i) pause_ms(20);
    send_text("sh launch.sh; echo EXIT=$?");
    send_key("Enter");
    std::string pid_path = root_dir + "/client.pid";
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(pid_path);
        int pid = 0;
        // The shell creates the file before echo fills it, so an empty read just means another
        // try.
        if (in >> pid && pid > 0) {
            client_pid = pid;
            return true;
        }
        pause_ms(20);
    }
    return false;
}

// With -l tmux types the word Enter as five letters; send_key leaves it out so that names are
// looked up as keys.
void tmux_session::send_text(const std::string& text) const {
    run_program({"tmux", "-L", socket_name, "send-keys", "-t", "0", "-l", text});
}

void tmux_session::send_key(const std::string& key_name) const {
    run_program({"tmux", "-L", socket_name, "send-keys", "-t", "0", key_name});
}

// A final newline adds no extra row, and short output is padded to 25 rows, so rows()[0] is valid
// even when tmux printed nothing. With strip, "ab  \n\ncd" gives "ab", "", "cd" and 22 empty rows.
static std::vector<std::string> split_rows(const std::string& text, bool strip) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(start, nl - start);
        if (strip) {
            std::size_t end = line.find_last_not_of(' ');
            line.resize(end == std::string::npos ? 0 : end + 1);
        }
        out.push_back(line);
        start = nl + 1;
    }
    if (out.size() < 25) out.resize(25);
    return out;
}

std::vector<std::string> tmux_session::rows() const {
    return split_rows(run_program({"tmux", "-L", socket_name, "capture-pane", "-p", "-t", "0"}), true);
}

std::vector<std::string> tmux_session::history_rows() const {
    return split_rows(run_program({"tmux", "-L", socket_name, "capture-pane", "-p", "-S", "-", "-E", "-", "-t", "0"}), true);
}

std::string tmux_session::dump() const {
    std::string all = "\n--- screen ---\n";
    for (const auto& r : rows()) all += r + "\n";
    return all;
}

void tmux_session::type_line(const std::string& line) const {
    send_text(line);
    send_key("Enter");
}

std::string tmux_session::row(int r) const {
    auto all = rows();
    return r >= 0 && r < static_cast<int>(all.size()) ? all[r] : std::string();
}

std::vector<std::string> tmux_session::colour_rows() const {
    // Trailing blanks stay, since a background colour can make them visible.
    return split_rows(run_program({"tmux", "-L", socket_name, "capture-pane", "-p", "-e", "-t", "0"}), false);
}

void tmux_session::resize(int cols, int rows_count) const {
    run_program({"tmux", "-L", socket_name, "resize-window", "-t", "0", "-x", std::to_string(cols), "-y",
                 std::to_string(rows_count)});
}

int tmux_session::cursor_row() const {
    return std::atoi(run_program({"tmux", "-L", socket_name, "display-message", "-p", "-t", "0", "#{cursor_y}"}).c_str());
}

int tmux_session::cursor_col() const {
    return std::atoi(run_program({"tmux", "-L", socket_name, "display-message", "-p", "-t", "0", "#{cursor_x}"}).c_str());
}

// Matches within single rows, so text wrapped across two is not found, while text left from an
// earlier step matches at once. The screen is read before the clock, so even a zero time-out gets
// one look.
bool tmux_session::wait_for(const std::string& text, int timeout_ms) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (int i = 0; i < 1000; ++i) {
        for (const auto& r : rows())
            if (r.find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        pause_ms(20);
    }
    return false;
}

bool tmux_session::wait_for_row(int r, const std::string& text, int timeout_ms) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (int i = 0; i < 1000; ++i) {
        if (row(r).find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        pause_ms(20);
    }
    return false;
}

// A row reading EXIT=3 returns 3. The shell reports a client ended by a signal as 128 plus its
// number, so SIGKILL gives 137.
int tmux_session::wait_exit(int timeout_ms) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (int i = 0; i < 1000; ++i) {
        for (const auto& r : rows()) {
            std::size_t at = r.find("EXIT=");
            // The typed launch line also holds "EXIT=$?"; only a digit is the status.
            if (at != std::string::npos && at + 5 < r.size() && r[at + 5] >= '0' && r[at + 5] <= '9')
                return std::atoi(r.c_str() + at + 5);
        }
        if (std::chrono::steady_clock::now() >= until) return -1;
        pause_ms(20);
    }
    return -1;
}

void tmux_session::signal_client(int sig) const {
    // A pid of 0 would make kill signal the test's own process group.
    if (client_pid > 0) kill(client_pid, sig);
}

bool tmux_session::client_running() const {
    if (client_pid <= 0) return false;
    // A zombie is not running: look at the state letter in /proc.
    std::ifstream in("/proc/" + std::to_string(client_pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name in parentheses may itself hold spaces or parentheses, so the last one marks its
    // end. In "123 (gorven) S 1" the state S is two places after it. A process that is gone leaves
    // the text empty and counts as not running.
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) return false;
    char state = stat[paren + 2];
    return state != 'Z' && state != 'X';
}
