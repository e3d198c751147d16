#pragma once
// Drives the built gorven in a real terminal: a detached tmux session of 80 x 25 on a socket of
// its own, with a shell in the pane that starts the client in a temporary working folder
// (with no XDG folders set, so only that folder, HOME and the installed files count).
//
// Usage in a tests/e2e/<topic>_e2e_test.cpp:
//
//     tmux_session t;                         // temp folders, nothing running yet
//     t.write_file("tab.txt", "north\n");     // files in the client's working folder
//     t.write_home_file("gorven.rc", "#alias k kill\n");   // HOME ends in "/"
//     ASSERT_TRUE(t.start());                 // or t.start({"-v", "other.rc"})
//     t.program = "/tmp/x/bin/gorven";        // (before start) run an installed copy instead
//     t.send_text("abc");                     // literal text
//     t.send_key("Enter");                    // tmux key names: Enter Escape BSpace Tab Up C-c
//     ASSERT_TRUE(t.wait_for_row(24, "abc")); // bounded wait (at most 2 s by default)
//     EXPECT_EQ(t.row(0), "...");             // one row, trailing blanks stripped
//     t.send_text("#end"); t.send_key("Enter");
//     EXPECT_EQ(t.wait_exit(), 0);            // the client's exit status, -1 on time-out
//
// The destructor kills the tmux server by its own socket and removes the folders. Rows are
// UTF-8 as the terminal shows them (box characters come back as "═", "║" and so on).
#include <string>
#include <vector>

struct tmux_session {
    std::string socket_name;  // the -L name, unique per process and session
    std::string root_dir;     // temp folder holding the two below and the launcher
    std::string work_dir;     // the client's current folder
    std::string home_dir;     // the HOME given to the client, ending in "/"
    std::string program;      // the client started: the built one unless a test names another
    bool server_up = false;
    int width = 80, height = 25;  // the window size start() opens with
    std::vector<std::string> client_env;  // NAME=value settings for the client (before start), e.g. TERM=tmux-256color

    tmux_session();
    ~tmux_session();
    tmux_session(const tmux_session&) = delete;
    tmux_session& operator=(const tmux_session&) = delete;

    // Write a file into the working folder or the home folder (before or after start).
    void write_file(const std::string& name, const std::string& content) const;
    void write_home_file(const std::string& name, const std::string& content) const;
    // Read a file the client wrote into its working folder ("" when missing).
    std::string read_file(const std::string& name) const;

    // Starts the shell pane and in it the client with these arguments; true once the client
    // process is running (its pid is known).
    bool start(const std::vector<std::string>& args = {});
    // Types text literally, or sends one tmux key name (Enter, Escape, BSpace, Tab, Up, C-c...).
    void send_text(const std::string& text) const;
    void send_key(const std::string& key_name) const;
    // Types a line and Enter.
    void type_line(const std::string& line) const;

    // The rows now on screen (25, more in a larger window), trailing blanks stripped.
    std::vector<std::string> rows() const;
    std::string row(int r) const;
    // Every row the pane holds: the ones scrolled off into tmux's own history, then those on
    // screen, trailing blanks stripped.
    std::vector<std::string> history_rows() const;
    // The rows as one text for a failure message.
    std::string dump() const;
    // The screen with colour escapes (capture-pane -e), one string per row.
    std::vector<std::string> colour_rows() const;
    // Resizes the window (the terminal the client sees) to cols x rows.
    void resize(int cols, int rows_count) const;
    // The cursor position in the pane.
    int cursor_row() const;
    int cursor_col() const;

    // Bounded waits (poll every 20 ms); true when seen before the time-out.
    bool wait_for(const std::string& text, int timeout_ms = 2000) const;
    bool wait_for_row(int r, const std::string& text, int timeout_ms = 2000) const;
    // Waits for the client to end; its exit status, or -1 on time-out.
    int wait_exit(int timeout_ms = 2000) const;

    // The client's process id (0 before start), and a signal to it by that id.
    int client_pid = 0;
    void signal_client(int sig) const;
    bool client_running() const;
};

// The text in single quotes for sh, its own single quotes escaped.
std::string quote_for_shell(const std::string& text);
// Runs a program with arguments (no shell) and returns its standard output; status in *status.
std::string run_program(const std::vector<std::string>& argv, int* status = nullptr);
