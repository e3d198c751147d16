// Command files: the byte format of both writers, reading it back, the first-line command
// character, line ends and long lines, nesting, and writes that must never damage a file.
#include "command/command_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commands/files.h"
#include "console/cells.h"
#include "console/screen.h"
#include "files/log.h"
#include "base/settings.h"
#include "base/text.h"
#include "files/files_fixture.h"
#include "triggers/definitions.h"

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

const char open_error[] = "#ERROR - COULDN'T OPEN THAT FILE.";
const char written[] = "#COMMANDO-FILE WRITTEN.";
const char nested_error[] = "#ERROR - COMMAND FILES NESTED TOO DEEPLY, FILE NOT READ.";

struct command_file : files_test {};

std::vector<std::string> summary(int aliases, int actions, int antisubs, int subs, int vars, int highs) {
    return {
        "#OK. " + std::to_string(aliases) + " ALIASES LOADED.",
        "#OK. " + std::to_string(actions) + " ACTIONS LOADED.",
        "#OK. " + std::to_string(antisubs) + " ANTISUBS LOADED.",
        "#OK. " + std::to_string(subs) + " SUBSTITUTES LOADED.",
        "#OK. " + std::to_string(vars) + " VARIABLES LOADED.",
        "#OK. " + std::to_string(highs) + " HIGHLIGHTS LOADED.",
    };
}

std::vector<std::string> last_lines(std::size_t n) {
    auto lines = shown_lines();
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<long>(n));
    return lines;
}

}  // namespace

TEST_F(command_file, write_then_read_restores_the_definitions) {
    for (char command : {'#', '/'}) {
        SCOPED_TRACE(std::string("command character ") + command);
        reset_client();
        settings.command_char = command;
        list_insert(global_aliases.get(), "k", "kill %1");
        list_insert(global_substitutes.get(), "tells you", "");
        list_insert(global_highlights.get(), "hp", "bold");
        EXPECT_EQ(cmd_write("{x.cmd}", nullptr), nullptr);
        const std::string c(1, command);
        EXPECT_EQ(read_file("x.cmd"), c + "alias {k} {kill %1}\n" + c + "substitute {tells you} {.}\n" + c +
                                          "highlight {bold} {hp}\n");
        EXPECT_EQ(rows_showing(written), 1);

        // A fresh client with the default '#' learns the character from the first line.
        reset_client();
        EXPECT_EQ(cmd_read("x.cmd", nullptr), nullptr);
        EXPECT_EQ(settings.command_char, command);
        EXPECT_EQ(rows_showing(std::string("#Ok. Gorven-char is now {") + command + "}"), 1);
        EXPECT_EQ(last_lines(6), summary(1, 0, 0, 1, 0, 1));
        EXPECT_EQ(entries(global_aliases.get()), (pairs{{"k", "kill %1"}}));
        EXPECT_EQ(entries(global_substitutes.get()), (pairs{{"tells you", ""}}));
        EXPECT_EQ(entries(global_highlights.get()), (pairs{{"hp", "bold"}}));
        EXPECT_EQ(settings.output_echo, 1);
    }
}

TEST_F(command_file, writers_emit_kinds_in_order_and_writesession_only_additions) {
    session_record* s = add_session("mud");  // before the common entries, so it starts empty
    list_insert(global_aliases.get(), "a", "common body");
    list_insert(global_variables.get(), "hp", "50");
    list_insert(global_antisubs.get(), "spam", "spam");
    // Inserted against the writing order, so the order can only come from the writer.
    list_insert(s->highlights.get(), "dragon", "red");
    list_insert(s->variables.get(), "hp", "100");
    list_insert(s->substitutes.get(), "x", "y");
    list_insert(s->substitutes.get(), "g", "");
    list_insert(s->antisubs.get(), "auction", "auction");
    list_insert(s->actions.get(), "hungry", "eat bread");
    list_insert(s->aliases.get(), "b", "own");
    list_insert(s->aliases.get(), "a", "changed body");

    const std::string every =
        "#alias {a} {changed body}\n#alias {b} {own}\n#action {hungry} {eat bread}\n"
        "#antisubstitute {auction} {auction}\n#substitute {g} {.}\n#substitute {x} {y}\n"
        "#variable {hp} {100}\n#highlight {red} {dragon}\n";
    // Keys the common lists hold are left out even where the value differs.
    const std::string added =
        "#alias {b} {own}\n#action {hungry} {eat bread}\n#antisubstitute {auction}\n"
        "#substitute {g} {.}\n#substitute {x} {y}\n#highlight {red} {dragon}\n";
    const std::string common = "#alias {a} {common body}\n#antisubstitute {spam}\n#variable {hp} {50}\n";
    const struct {
        session_record* (*writer)(const char*, session_record*);
        session_record* session;
        const char* expected;
    } cases[] = {
        {cmd_write, s, every.c_str()},
        {cmd_writesession, s, added.c_str()},
        {cmd_writesession, nullptr, common.c_str()},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row++);
        active_session = c.session;
        EXPECT_EQ(c.writer("out.cmd", c.session), c.session);
        EXPECT_EQ(read_file("out.cmd"), c.expected);
    }
    EXPECT_EQ(rows_showing(written), 3);
}

TEST_F(command_file, first_line_passes_through_the_command_character) {
    const struct {
        const char* content;
        char command_char;
        std::vector<std::string> aliases;
        const char* shown;
    } cases[] = {
        // The check reads a copy: the first line runs whole, as any other line does.
        {"#alias {a} {b};#alias {c} {d}\n", '#', {"a", "c"}, "#Ok. Gorven-char is now {#}"},
        {"#nop\n#alias {a} {b};#alias {c} {d}\n", '#', {"a", "c"}, "#Ok. Gorven-char is now {#}"},
        // The character comes from the text inside a leading brace group; the line still runs
        // as typed (its first word, {/alias, goes nowhere without a session).
        {"  {/alias {a} {b}};/alias {c} {d}\n", '/', {"c"}, "#Ok. Gorven-char is now {/}"},
        // Its escapes stay: the alias keeps its \; and sends one line.
        {"#alias {go} {say 1\\;2}\n", '#', {"go"}, "#Ok. Gorven-char is now {#}"},
        // No punctuation first: the complaint, and the line still runs (here for no session).
        {"alias {a} {b}\n#alias {c} {d}\n", '#', {"c"}, "#Specify a proper Gorven-Char! Something like # or /!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        reset_client();
        write_file("first.cmd", c.content);
        cmd_read("first.cmd", nullptr);
        EXPECT_EQ(settings.command_char, c.command_char);
        std::vector<std::string> keys;
        for (const auto& e : entries(global_aliases.get())) keys.push_back(e.first);
        EXPECT_EQ(keys, c.aliases);
        // Shown although the read is quiet.
        EXPECT_EQ(rows_showing(c.shown), 1);
    }
}

TEST_F(command_file, lines_are_cut_at_line_ends_and_in_pieces) {
    const std::string x1009(1009, 'x'), x1008(1008, 'x');
    const struct {
        std::string content;
        pairs variables;
    } cases[] = {
        // Two-character line ends read like one-character ones.
        {"#nop\r\n#variable {v} abc\r\n#variable {w} {d}\r\n", {{"v", "abc"}, {"w", "d"}}},
        // A longer line runs as pieces of 1023 characters, each a line of its own.
        {"#nop\n#variable {a} " + x1009 + "#variable {b} c\n", {{"a", x1009}, {"b", "c"}}},
        // A line of exactly 1023 characters (with either line end) gives no extra empty line.
        {"#nop\n#variable {a} " + x1009 + "\n#variable {b} c\n", {{"a", x1009}, {"b", "c"}}},
        {"#nop\n#variable {a} " + x1008 + "\r\n#variable {b} c\r\n", {{"a", x1008}, {"b", "c"}}},
        // The last line needs no line end.
        {"#nop\n#variable {b} c", {{"b", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 40));
        reset_client();
        settings.verbose_read = 1;  // an empty line would show the no-session message
        write_file("lines.cmd", c.content);
        cmd_read("lines.cmd", nullptr);
        EXPECT_EQ(entries(global_variables.get()), c.variables);
        for (const auto& row : output_rows()) EXPECT_EQ(row.find("NO SESSION ACTIVE"), std::string::npos) << row;
    }
}

TEST_F(command_file, lines_run_for_the_session_current_at_that_line) {
    session_record* first = add_session("first");
    session_record* second = add_session("second");
    active_session = first;
    // An empty line sends an empty line; naming a session makes it current for what follows.
    write_file("play.cmd", "#nop\n\n#second\nsay hi\n");
    EXPECT_EQ(cmd_read("play.cmd", first), second);
    EXPECT_EQ(sent(0), "\n\r");
    EXPECT_EQ(sent(1), "say hi\n\r");
}

TEST_F(command_file, nesting_stops_at_the_depth_limit) {
    // A chain of files, each defining its variable and reading the next one.
    for (int i = 0; i <= read_depth_max + 2; ++i)
        write_file("f" + std::to_string(i), "#nop\n#variable {v" + std::to_string(i) + "} {x}\n#read f" +
                                                std::to_string(i + 1) + "\n");
    settings.verbose_read = 1;
    cmd_read("f0", nullptr);
    pairs expected;
    for (int i = 0; i < read_depth_max; ++i) expected.emplace_back("v" + std::to_string(i), "x");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(global_variables.get()), expected);
    EXPECT_EQ(rows_showing(nested_error), 1);

    // The depth unwound: a file that reads itself ends, with the one message at its deepest.
    reset_client();
    settings.verbose_read = 1;
    write_file("self.cmd", "#nop\n#read self.cmd\n");
    cmd_read("self.cmd", nullptr);
    EXPECT_EQ(rows_showing(nested_error), 1);
    EXPECT_EQ(settings.output_echo, 1);

    // Quiet: the message shows through the silenced output, and the summaries follow.
    reset_client();
    cmd_read("self.cmd", nullptr);
    EXPECT_EQ(last_lines(6), summary(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(settings.output_echo, 1);
}

TEST_F(command_file, failed_reads_change_nothing) {
    ASSERT_EQ(mkdir("folder", 0755), 0);
    for (const char* arg : {"missing.cmd", "", "{}", "folder"}) {
        SCOPED_TRACE(arg);
        reset_client();
        session_record* s = add_session("mud");
        EXPECT_EQ(cmd_read(arg, s), s);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{open_error});
        EXPECT_EQ(settings.output_echo, 1);
    }
}

TEST_F(command_file, quiet_and_verbose_reads) {
    const struct {
        int verbose, echo_before;
        bool confirmation_shown, summary_shown;
    } cases[] = {
        {0, 1, false, true},
        {1, 1, true, false},
        // The summary shows even with the output switched off, which then stays off.
        {0, 0, false, true},
    };
    write_file("one.cmd", "#nop\n#alias {k} {kill}\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verbose * 10 + c.echo_before);
        reset_client();
        settings.verbose_read = c.verbose;
        settings.output_echo = c.echo_before;
        cmd_read("one.cmd", nullptr);
        EXPECT_EQ(rows_showing("#Ok. {k} aliases {kill}.") == 1, c.confirmation_shown);
        EXPECT_EQ(last_lines(6) == summary(1, 0, 0, 0, 0, 0), c.summary_shown);
        EXPECT_EQ(settings.output_echo, c.echo_before);
        EXPECT_EQ(definitions_made[kind_alias], 1);
    }
}

TEST_F(command_file, failed_writes_leave_the_old_file_untouched) {
    ASSERT_EQ(mkdir("locked", 0755), 0);
    write_file("locked/x.cmd", "old\n");
    ASSERT_EQ(chmod("locked", 0555), 0);
    list_insert(global_aliases.get(), "k", "kill");
    const struct {
        const char* arg;
        const char* file;
        bool needs_permissions;  // root may write anywhere
    } cases[] = {
        {"", nullptr, false},
        {"no/such/folder/x.cmd", nullptr, false},
        {"locked/x.cmd", "locked/x.cmd", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        if (c.needs_permissions && geteuid() == 0) continue;
        for (auto writer : {cmd_write, cmd_writesession}) {
            reset_client();
            list_insert(global_aliases.get(), "k", "kill");
            session_record* s = add_session("mud");
            const auto before = folder_names(dir);
            const auto locked_before = folder_names(dir + "/locked");
            EXPECT_EQ(writer(c.arg, s), s);
            EXPECT_EQ(shown_lines(), std::vector<std::string>{open_error});
            EXPECT_EQ(folder_names(dir), before);
            EXPECT_EQ(folder_names(dir + "/locked"), locked_before);
            if (c.file != nullptr) {
                EXPECT_EQ(read_file(c.file), "old\n");
            }
        }
    }
    EXPECT_EQ(chmod("locked", 0755), 0);
}

// Runs in a child that may write only 64 bytes to any file, so the new file cannot be
// completed; exits 0 when the old file, the message and the folder are all as they should be.
static void write_beyond_the_file_size_limit(const std::string& folder) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    for (int i = 0; i < 50; ++i) {
        std::string key = "alias" + std::to_string(i);
        list_insert(global_aliases.get(), key.c_str(), "a body long enough to need several blocks");
    }
    cmd_write("x.cmd", nullptr);
    bool kept = read_file("x.cmd") == "#alias {old} {file}\n";
    bool told = shown_lines() == std::vector<std::string>{"#ERROR - COULDN'T WRITE THAT FILE, IT WAS LEFT AS IT WAS."};
    bool tidy = folder_names(folder) == std::vector<std::string>{"x.cmd"};
    std::fprintf(stderr, "kept %d told %d tidy %d\n", kept, told, tidy);
    std::exit(kept && told && tidy ? 0 : 1);
}

TEST_F(command_file, a_write_that_fails_midway_keeps_the_old_file) {
    write_file("x.cmd", "#alias {old} {file}\n");
    EXPECT_EXIT(write_beyond_the_file_size_limit(dir), ::testing::ExitedWithCode(0), "kept 1 told 1 tidy 1");
}

TEST_F(command_file, writing_through_a_link_keeps_the_link) {
    write_file("real.cmd", "old\n");
    ASSERT_EQ(symlink("real.cmd", "rc"), 0);
    list_insert(global_aliases.get(), "k", "kill");
    cmd_write("rc", nullptr);
    struct stat info {};
    ASSERT_EQ(lstat("rc", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file("real.cmd"), "#alias {k} {kill}\n");
    EXPECT_EQ(rows_showing(written), 1);
}

TEST_F(command_file, definitions_too_long_for_a_line_are_left_out) {
    // "#alias {k} {" + body + "}\n" must fit the 1023 characters of one line.
    const struct { std::size_t body; bool fits; } limits[] = {{1009, true}, {1010, false}};
    for (const auto& c : limits) {
        char line[text_cap];
        std::string body(c.body, 'b');
        EXPECT_EQ(format_definition_line("alias", "k", body.c_str(), line), c.fits) << c.body;
        EXPECT_EQ(std::string(line), c.fits ? "#alias {k} {" + body + "}\n" : "") << c.body;
    }

    list_insert(global_aliases.get(), "long", std::string(1100, 'b').c_str());
    list_insert(global_aliases.get(), "short", "kill");
    cmd_write("x.cmd", nullptr);
    EXPECT_EQ(read_file("x.cmd"), "#alias {short} {kill}\n");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{
                                 written, "#1 DEFINITION TOO LONG FOR A COMMAND FILE, LEFT OUT."}));
}

TEST_F(command_file, files_are_written_in_utf8_and_read_as_utf8_or_code_page_437) {
    list_insert(global_aliases.get(), "é", "say café 中");
    EXPECT_EQ(cmd_write("{u.cmd}", nullptr), nullptr);
    EXPECT_EQ(read_file("u.cmd"), "#alias {é} {say café 中}\n");
    struct { const char* content; pairs aliases; } cases[] = {
        {"#alias {é} {say café 中}\n", {{"é", "say café 中"}}},
        // Not UTF-8: the old PC character set, box lines and accents alike.
        {"#alias {box} {say \xc9\xcd\xbb caf\x82}\n", {{"box", "say ╔═╗ café"}}},
    };
    for (const auto& c : cases) {
        reset_client();
        write_file("in.cmd", c.content);
        EXPECT_EQ(cmd_read("in.cmd", nullptr), nullptr);
        EXPECT_EQ(entries(global_aliases.get()), c.aliases) << c.content;
    }
}

// A long file of actions in scrambled key order, with a key defined twice: the list comes out
// in key order with the later definition, and the messages are those of each line.
TEST_F(command_file, a_long_file_of_actions_loads_in_key_order) {
    const int count = 3000;
    std::string text;
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        std::string key = "mob" + std::to_string((i * 7919) % count) + " attacks %1";
        keys.push_back(key);
        text += "#action {" + key + "} {flee " + std::to_string(i) + "}\n";
    }
    text += "#action {" + keys[5] + "} {stand}\n";
    write_file("many.cmd", text);
    for (int verbose : {0, 1}) {
        SCOPED_TRACE(verbose);
        reset_client();
        settings.verbose_read = verbose;
        cmd_read("many.cmd", nullptr);
        std::vector<std::string> got;
        for (const list_entry* e = global_actions->next.get(); e; e = e->next.get()) got.push_back(e->key);
        std::vector<std::string> want = keys;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(list_find(global_actions.get(), keys[5].c_str())->value, "stand");
        if (verbose) {
            EXPECT_EQ(last_lines(2), (std::vector<std::string>{"#Ok. {" + keys[count - 1] + "} now triggers {flee " +
                                                                   std::to_string(count - 1) + "}",
                                                               "#Ok. {" + keys[5] + "} now triggers {stand}"}));
        } else {
            EXPECT_EQ(last_lines(6), summary(0, count + 1, 0, 0, 0, 0));
        }
    }
}

TEST_F(command_file, named_highlight_colours_are_written_as_typed_and_read_back) {
    list_insert(global_highlights.get(), "orc", "bright red on blue, bold");
    list_insert(global_highlights.get(), "elf", "256:208 on #102030");
    EXPECT_EQ(cmd_write("{x.cmd}", nullptr), nullptr);
    EXPECT_EQ(read_file("x.cmd"), "#highlight {256:208 on #102030} {elf}\n#highlight {bright red on blue, bold} {orc}\n");
    reset_client();
    EXPECT_EQ(cmd_read("x.cmd", nullptr), nullptr);
    EXPECT_EQ(last_lines(1).back(), summary(0, 0, 0, 0, 0, 2).back());
    EXPECT_EQ(entries(global_highlights.get()), (pairs{{"elf", "256:208 on #102030"}, {"orc", "bright red on blue, bold"}}));
}

// Repeating timers and hooks are written after the six kinds, and a read makes them again;
// #writesession leaves out what the client's own have (by name or event).
TEST_F(command_file, timers_and_hooks_are_written_and_read_back) {
    type_line("#timer {t} {0.25} {say tick;#showme {x}}");
    type_line("#hook {connect} {say login}");
    type_line("#after {30} {say once}");   // pending, no definition: not written
    type_line("#bind {kp8} {north}");      // the client's: #write saves it, #writesession does not
    session_record* s = add_session("mud");
    type_line("#timer {own} {2} {say own}");
    type_line("#timer {t} {1} {say changed}");
    type_line("#hook {prompt} {#showme got %0}");
    const struct {
        session_record* (*writer)(const char*, session_record*);
        session_record* session;
        const char* expected;
    } cases[] = {
        {cmd_write, nullptr, "#timer {t} {0.25} {say tick;#showme {x}}\n#hook {connect} {say login}\n#bind {KP8} {north}\n"},
        {cmd_write, s,
         "#timer {own} {2} {say own}\n#timer {t} {1} {say changed}\n#hook {prompt} {#showme got %0}\n#bind {KP8} {north}\n"},
        {cmd_writesession, s, "#timer {own} {2} {say own}\n#hook {prompt} {#showme got %0}\n"},
    };
    for (const auto& c : cases) {
        c.writer("out.cmd", c.session);
        EXPECT_EQ(read_file("out.cmd"), c.expected);
    }
    cmd_write("all.cmd", nullptr);
    reset_client();
    cmd_read("all.cmd", nullptr);
    reset_cells();
    reset_screen();
    type_line("#hook");
    type_line("#timer {t}");
    type_line("#bind {KP8}");
    std::vector<std::string> lines = shown_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "{KP8}={north}");
    EXPECT_EQ(lines[0], "#THESE HOOKS HAVE BEEN DEFINED:");
    EXPECT_EQ(lines[1], "{connect}={say login}");
    EXPECT_TRUE(lines[2].starts_with("{t} every 0.25, next in ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(": {say tick;#showme {x}}")) << lines[2];
}

// Every kind of definition with escapes, ; braces and $ in it: written, forgotten and read
// back, each comes back exactly as it was, and the alias of the first line still sends one line.
TEST_F(command_file, every_definition_survives_a_round_trip) {
    const char* typed[] = {
        "#alias {go} {say 1\\;2}",
        "#alias {walk} {north;{say {a} b};$hp}",
        "#action {%1 gives you %2} {say thanks\\; {$hp} \"q\"}",
        "#antisubstitute {spam\\;eggs {x}}",
        "#substitute {cost $5} {price {five}\\;}",
        "#substitute {junk;line} {.}",
        "#variable {hp} {100 {a;b} \\$x}",
        "#highlight {bold} {hp {is} $low\\;}",
    };
    for (const char* line : typed) type_line(line);
    const definition_kind all[] = {kind_alias, kind_action, kind_antisub, kind_substitute, kind_variable,
                                   kind_highlight};
    std::vector<pairs> before;
    for (definition_kind k : all) before.push_back(entries(session_definitions(k, nullptr)));
    ASSERT_EQ(before[0], (pairs{{"go", "say 1\\;2"}, {"walk", "north;{say {a} b};$hp"}}));
    type_line("#write {rt.cmd}");
    // The texts are written exactly as they were typed, the escape of the first line too.
    EXPECT_EQ(read_file("rt.cmd").substr(0, 61), "#alias {go} {say 1\\;2}\n#alias {walk} {north;{say {a} b};$hp}\n");

    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "a fresh client" : "after #unalias go");
        if (fresh) reset_client();
        else type_line("#unalias go");
        type_line("#read {rt.cmd}");
        for (std::size_t i = 0; i < std::size(all); ++i)
            EXPECT_EQ(entries(session_definitions(all[i], nullptr)), before[i]) << i;
    }
    session_record* s = add_session("mud");
    type_line("go");
    EXPECT_EQ(sent(), "say 1;2\n\r");
    (void)s;
}

TEST_F(command_file, first_line_runs_every_command_it_holds) {
    write_file("two.cmd", "#variable {a} {1};#variable {b} {2}\n");
    cmd_read("two.cmd", nullptr);
    EXPECT_EQ(entries(global_variables.get()), (pairs{{"a", "1"}, {"b", "2"}}));
}

// A FIFO, a socket and a directory are refused by every writer and left as they were.
TEST_F(command_file, writers_refuse_what_is_not_a_regular_file) {
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    ASSERT_EQ(mkdir("folder", 0755), 0);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strcpy(where.sun_path, "sock");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(symlink("fifo", "link_to_fifo"), 0);
    const struct {
        const char* name;
        const char* kind;
        mode_t type;
    } targets[] = {
        {"fifo", "A FIFO", S_IFIFO},
        {"{fifo}", "A FIFO", S_IFIFO},
        {"link_to_fifo", "A FIFO", S_IFIFO},
        {"sock", "A SOCKET", S_IFSOCK},
        {"folder", "A DIRECTORY", S_IFDIR},
    };
    for (const auto& t : targets) {
        const std::string refusal =
            std::string("#ERROR - THAT NAME IS ") + t.kind + ", NOT A REGULAR FILE; IT WAS LEFT AS IT IS.";
        for (auto writer : {cmd_write, cmd_writesession, cmd_log}) {
            SCOPED_TRACE(t.name);
            reset_client();
            list_insert(global_aliases.get(), "k", "kill");
            session_record* s = add_session("mud");
            const auto names = folder_names(dir);
            EXPECT_EQ(writer(t.name, s), s);
            EXPECT_EQ(shown_lines(), std::vector<std::string>{refusal});
            EXPECT_EQ(s->log_file, nullptr);
            struct stat info {};
            ASSERT_EQ(stat("fifo", &info), 0);
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
            std::string plain = t.name[0] == '{' ? "fifo" : t.name;
            ASSERT_EQ(stat(plain.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & S_IFMT, t.type);
            EXPECT_EQ(folder_names(dir), names);
            drop_sessions();
        }
    }
    close(listener);
}

// A typed line's budget of commands holds for each line of a file, not for the whole file.
TEST_F(command_file, the_command_budget_counts_per_line) {
    const int count = 100000;
    std::string text;
    for (int i = 0; i < count; ++i) text += "#nop " + std::to_string(i) + "\n";
    text += "#variable {last} {line}\n";
    write_file("long.cmd", text);
    type_line("#read long.cmd");
    EXPECT_EQ(entries(global_variables.get()), (pairs{{"last", "line"}}));
    EXPECT_EQ(last_lines(6), summary(0, 0, 0, 0, 1, 0));

    // One line that runs past the budget stops alone, with its message even in a quiet read.
    reset_client();
    write_file("loop.cmd", "#nop\n#loop {0,255} {#loop {0,255} {#loop {0,2} {#nop}}}\n#variable {after} {yes}\n");
    type_line("#read loop.cmd");
    EXPECT_EQ(rows_showing("#TOO MANY COMMANDS FROM ONE LINE - STOPPED."), 1);
    EXPECT_EQ(entries(global_variables.get()), (pairs{{"after", "yes"}}));
}

namespace {

// Writes bytes into a FIFO from a thread of its own, over and over (times, or until the
// reader goes away when times is 0), then closes it. A read end is held open meanwhile, so
// the writer is connected before the client opens the FIFO, and sees EPIPE once both are gone.
struct fifo_writer {
    int keeper = -1;
    std::thread thread;
    fifo_writer(const std::string& path, std::string bytes, long times) {
        keeper = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        int fd = open(path.c_str(), O_WRONLY);
        thread = std::thread([fd, bytes, times] {
            if (fd < 0) return;
            for (long i = 0; times == 0 || i < times; ++i) {
                std::size_t done = 0;
                while (done < bytes.size()) {
                    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                    if (n <= 0) {
                        close(fd);
                        return;
                    }
                    done += static_cast<std::size_t>(n);
                }
            }
            close(fd);
        });
    }
    ~fifo_writer() {
        close(keeper);
        thread.join();
    }
};

}  // namespace

// Reads that must stop before the end: a NUL byte, a file that never ends, a read error.
// Each says so, even when quiet, and the lines before it have run.
TEST_F(command_file, reads_that_cannot_finish_say_why) {
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(mkfifo("endless", 0644), 0);
    {
        // A pipe that never ends: the bound stops it, with memory flat, and the writer sees
        // the reader go.
        fifo_writer writer("endless", std::string("#nop\n#nop\n#nop\n#nop\n"), 0);
        type_line("#read endless");
        EXPECT_EQ(rows_showing("#ERROR - THAT FILE GOES ON PAST 1000000 LINES, READING STOPPED THERE."), 1);
        EXPECT_EQ(last_lines(6), summary(0, 0, 0, 0, 0, 0));
    }
    reset_client();
    {
        // Zeros without end, as a device of zeros gives them.
        fifo_writer writer("endless", std::string(65536, '\0'), 0);
        type_line("#read endless");
        EXPECT_EQ(rows_showing("#ERROR - LINE 1 OF THAT FILE HOLDS A NUL BYTE, READING STOPPED THERE."), 1);
    }
    reset_client();
    const char with_nul[] = "#variable {a} {1}\n#variable {b} {2}\n#nop x\0y\n#variable {c} {3}\n";
    write_file("nul.cmd", std::string(with_nul, sizeof with_nul - 1));
    type_line("#read nul.cmd");
    EXPECT_EQ(rows_showing("#ERROR - LINE 3 OF THAT FILE HOLDS A NUL BYTE, READING STOPPED THERE."), 1);
    EXPECT_EQ(entries(global_variables.get()), (pairs{{"a", "1"}, {"b", "2"}}));

    // The memory of this process cannot be read from its start: a read error at once.
    reset_client();
    type_line("#read /proc/self/mem");
    EXPECT_EQ(rows_showing("#ERROR - THAT FILE COULD NOT BE READ PAST LINE 1."), 1);
}

TEST_F(command_file, a_fifo_without_a_writer_reads_as_empty) {
    ASSERT_EQ(mkfifo("quiet", 0644), 0);
    type_line("#read quiet");
    EXPECT_EQ(last_lines(6), summary(0, 0, 0, 0, 0, 0));
}
