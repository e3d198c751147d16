/*
 * Checks the small commands mostly by calling their cmd_ functions with an argument text and a
 * session, and at times by typing a line, then comparing what was shown with what the session's
 * socket received. add_session puts the newest session at the head of session_list, which settles
 * the order #all follows and the session #zap moves on to. Screen, cells, argument slots and
 * sessions are shared state, so loops over cases reset what they compare before each round. The
 * shell tests run real commands, and one sends SIGINT to the test process itself.
 */
#include "commands/small_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "aids/shell_command.h"
#include "aids/aids_fixture.h"
#include "expand/slots.h"
#include "console/cells.h"
#include "console/headless.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "base/signals.h"

using small_commands_test = aids_test;
using small_commands_death_test = aids_test;

namespace {
// "say N\n\r" for each counter value.
std::string says(std::initializer_list<int> values) {
    std::string out;
    // The x is what %1 becomes in the loop test, which puts "x" into slot 1.
    for (int v : values) out += "say " + std::to_string(v) + " x\n\r";
    return out;
}
// Both ends are included and the direction follows from their order: (250, 255) gives six lines
// going up, (255, 250) the same six going down. The test for the end comes after the line is
// added, so equal ends give one line.
std::string says_range(int from, int to) {
    std::string out;
    int step = from <= to ? 1 : -1;
    for (int v = from;; v += step) {
        out += "say " + std::to_string(v) + " x\n\r";
        if (v == to) break;
    }
    return out;
}
}  // namespace

TEST_F(small_commands_test, showme_fills_in_arguments) {
    session_record* s = add_session("a");
    // Fills slot 1 directly, without running an alias or action, so that %1 has a value.
    copy_text(arg_slots[1], sizeof arg_slots[1], "orc");
    cmd_showme("{kill %1 now}", s);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"kill orc now"});
    EXPECT_EQ(sent(), "");
}

TEST_F(small_commands_test, loop_walks_the_range) {
    // The counter is held to 0 to 255, whichever way it runs: {250,260} stops at 255, {260,250}
    // starts there, and {-5,2} begins at 0. A range wholly outside, such as {300,310} or {-9,-3},
    // runs nothing rather than the nearest limit. The last case has a number too large for 32
    // bits, which must act as a low limit and not wrap round.
    const struct {
        const char* range;
        std::string expected;
    } cases[] = {
        {"{1,3}", says({1, 2, 3})},
        {"{3,1}", says({3, 2, 1})},
        {"{2,2}", says({2})},
        {"0,0", says({0})},
        {"{250,260}", says_range(250, 255)},
        {"{260,250}", says_range(255, 250)},
        {"{-5,2}", says({0, 1, 2})},
        {"{5,-3}", says_range(5, 0)},
        {"{255,255}", says({255})},
        {"{300,310}", ""},
        {"{-9,-3}", ""},
        {"{-3,-9}", ""},
        {"{-99999999999,2}", says({0, 1, 2})},
    };
    session_record* s = add_session("a");
    for (const auto& c : cases) {
        // Set again for each range, so that no case depends on what the loop before it left in the
        // slots. %0 is the counter and %1 has to come through unchanged.
        copy_text(arg_slots[1], sizeof arg_slots[1], "x");
        cmd_loop((std::string(c.range) + " {say %0 %1}").c_str(), s);
        EXPECT_EQ(sent(), c.expected) << c.range;
    }
    EXPECT_TRUE(shown_lines().empty());
}

TEST_F(small_commands_test, loop_needs_two_numbers) {
    session_record* s = add_session("a");
    // One number, letters, an empty side, a wrong separator and no range at all: each gives the
    // same single message, and the body is not run even once.
    for (const char* range : {"{1}", "{a,b}", "{1,}", "{,3}", "{1;3}", ""}) {
        reset_screen();
        reset_cells();
        cmd_loop((std::string(range) + " {say %0}").c_str(), s);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{"#Wrong number of arguments in #loop"}) << range;
    }
    EXPECT_EQ(sent(), "");
}

TEST_F(small_commands_test, all_runs_for_every_session_newest_first) {
    // Both sessions write into the same stream, so the order of their lines shows.
    session_record* older = add_session("older");
    session_record* newer = add_session("newer");
    close(newer->socket);
    // dup gives the newer session a descriptor of its own on the older one's stream, so each
    // session still has its own number to close. Its first socket is closed before the field is
    // overwritten, or it would be left open.
    newer->socket = dup(older->socket);
    // The same alias has a different text in each session, so the output shows whose list was used
    // as well as the order.
    list_insert(older->aliases.get(), "k", "kill from older");
    list_insert(newer->aliases.get(), "k", "kill from newer");
    active_session = older;
    // The command visits both sessions but must return the one it was given and leave
    // active_session as it was.
    EXPECT_EQ(cmd_all("{k}", older), older);
    EXPECT_EQ(sent(0), "kill from newer\n\rkill from older\n\r");
    EXPECT_EQ(active_session, older);
}

TEST_F(small_commands_test, all_without_sessions) {
    EXPECT_EQ(cmd_all("{look}", nullptr), nullptr);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"BUT THERE ISN'T ANY SESSION AT ALL!"});
}

TEST_F(small_commands_test, system_draws_the_output_between_the_two_messages) {
    const std::string start = "^#Ok executing shell command.", done = "!#Ok command executed.";
    struct {
        const char* command;
        std::vector<std::string> between;
    } cases[] = {
        {"{echo SYS$((40+2))OUT}", {"SYS42OUT"}},
        {"{echo to-err >&2; echo to-out}", {"to-err", "to-out"}},
        {"{cat; echo after-cat}", {"after-cat"}},                // the input is /dev/null
        {"{printf 'a\\tb'}", {"a       b"}},                    // no line end: the message still starts a row
        {"{printf '\\001\\014red\\n'}", {"?\u2640red"}},      // the marker is not obeyed; 12 shows its picture
        {"{printf '\\303'; printf '\\251\\n'}", {"\xc3\xa9"}},  // a character split over two writes
        {"{exit 3}", {}},
    };
    for (const auto& c : cases) {
        reset_client();
        cmd_system(c.command, nullptr);
        std::vector<std::string> expected{start};
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.push_back(done);
        EXPECT_EQ(shown_lines(), expected) << c.command;
        EXPECT_EQ(memory_attr(status_row(), 0), 112);
    }
    reset_client();
    cmd_system("", nullptr);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"#Execute what command?"});
}

TEST_F(small_commands_test, system_output_is_capped_and_the_command_stopped) {
    auto began = std::chrono::steady_clock::now();
    std::size_t shown = 0;
    // The callback gets the output piece by piece, and the pieces must add up to the cap exactly,
    // though 10M is on offer. What exceeds the cap is not passed on.
    shell_end end = run_shell_command("yes | head -c 10M", [&](const char*, std::size_t n) { shown += n; });
    EXPECT_EQ(end, shell_end::capped);
    EXPECT_EQ(shown, shell_output_cap_bytes);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));

    // This yes has no end of its own, so the call returns only because the command is stopped at
    // the cap. The cut is announced first, and the usual closing message still follows.
    cmd_system("{yes}", nullptr);
    std::vector<std::string> lines = shown_lines();
    // The checks below count back from the end, so fewer than three lines must stop the test here.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "y");
    EXPECT_EQ(lines[lines.size() - 2], "#Output cut: the command was stopped.");
    EXPECT_EQ(lines.back(), "!#Ok command executed.");
}

TEST_F(small_commands_test, ctrl_c_ends_the_shell_command_not_the_client) {
    // The terminal's Ctrl-C: SIGINT to the client while the command runs.
    std::thread interrupter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(getpid(), SIGINT);
    });
    auto began = std::chrono::steady_clock::now();
    shell_end end = run_shell_command("sleep 30", [](const char*, std::size_t) {});
    auto took = std::chrono::steady_clock::now() - began;
    // A std::thread must be joined before it is destroyed, or the program is terminated.
    interrupter.join();
    EXPECT_EQ(end, shell_end::interrupted);
    EXPECT_LT(took, std::chrono::seconds(1));
    // The interrupt was used up by the command and must not also be taken as a request to quit the
    // client.
    EXPECT_EQ(quit_requested, 0);
    // A shell that ignores the interrupt is killed once its grace runs out.
    std::thread again([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(getpid(), SIGINT);
    });
    began = std::chrono::steady_clock::now();
    // A signal the shell ignores stays ignored in the sleep it starts, so SIGINT ends neither of
    // them. The second allowed below covers both the 200 ms before the signal and the grace before
    // the kill.
    end = run_shell_command("trap '' INT; sleep 30; echo never", [](const char*, std::size_t) {});
    took = std::chrono::steady_clock::now() - began;
    again.join();
    EXPECT_EQ(end, shell_end::interrupted);
    EXPECT_LT(took, std::chrono::seconds(1));
}

TEST_F(small_commands_test, zap_ends_the_session_and_activates_the_next) {
    add_session("other");
    session_record* doomed = add_session("doomed");
    // doomed is ended by this call, so from here on the test looks only at the session returned.
    session_record* result = cmd_zap("", doomed);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->name, "other");
    EXPECT_EQ(session_list, result);
    EXPECT_EQ(result->next, nullptr);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#ZZZZZZZAAAAAAAAPPPP!!!!!!!!! LET'S GET OUTTA HERE!!!!!!!!",
                                                       "#SESSION 'doomed' DIED.", "#SESSION 'other' ACTIVATED."}));
}

TEST_F(small_commands_test, end_refuses_anything_but_the_full_word) {
    // Shorter, longer and upper-case forms are all refused, as is an empty word.
    for (const char* word : {"en", "e", "END", "ends", ""}) {
        reset_screen();
        reset_cells();
        cmd_end(word, nullptr);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{"#You have to write #end - No less, to end!"}) << word;
    }
    // Typed, the short form still reaches the command, which sees the word as it was written and
    // refuses it.
    type_line("#en");
    EXPECT_EQ(last_line(), "#You have to write #end - No less, to end!");
}

TEST_F(small_commands_death_test, end_and_zap_without_session_exit_with_status_0) {
    // In this style the child starts the test program anew and runs the test up to the statement,
    // instead of going on from a bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    add_session("a");
    EXPECT_EXIT(cmd_end("end", active_session), ::testing::ExitedWithCode(0), "");
    // Each exit happens in a child process, so the session made above is still there for this
    // second check.
    EXPECT_EXIT(type_line("#end"), ::testing::ExitedWithCode(0), "");
    // With a session open #zap would end that session; with none left it ends the client.
    drop_sessions();
    EXPECT_EXIT(cmd_zap("", nullptr), ::testing::ExitedWithCode(0), "");
}

TEST_F(small_commands_test, bell_writes_one_byte) {
    cmd_bell("", nullptr);
    // The bell is counted in the grid as pending and puts no text on the screen.
    EXPECT_EQ(grid.pending_bells, 1);
    EXPECT_TRUE(shown_lines().empty());
}

TEST_F(small_commands_test, boss_fills_the_screen_and_waits_for_a_key) {
    // The key is queued beforehand, so that the command finds one when it waits. That none is
    // waiting afterwards shows it was taken.
    headless_push_keys("q");
    cmd_boss("", nullptr);
    EXPECT_FALSE(key_waiting());
    auto lines = shown_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "in-order traverse of tree starting from node 49 resulted in 1 red nodes");
    EXPECT_EQ(lines[lines.size() - 2], "in-order traverse of tree starting from node 48 resulted in 2 red nodes");
    // The last line of the output stands in row 22 of the screen memory.
    EXPECT_EQ(memory_row_text(22), lines.back());
}

TEST_F(small_commands_test, wizlist_box_and_version) {
    add_session("a");
    cmd_wizlist("", active_session);
    auto lines = shown_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), std::string(74, '='));
    EXPECT_EQ(lines.back(), std::string(74, '='));
    // The box ends with a rule of dashes, one line of text and the closing border, all of the same
    // width of 74.
    EXPECT_EQ(lines[lines.size() - 3], std::string(74, '-'));
    EXPECT_EQ(memory_attr(status_row(), 0), 112);

    reset_client();
    cmd_version("", nullptr);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"#You are using gorven++ for OS/2 0.99"});
    EXPECT_EQ(screen.out_row, 2);
}
