// #reader switches line mode on and off with its messages said in reader mode, refuses in
// batch mode; #ansi in line mode turns that mode's colours on and off and leaves the
// reading of escape codes alone.
#include "commands/reader.h"

#include <algorithm>
#include <string>

#include "commands/gamedata.h"
#include "console/headless.h"
#include "console/line_mode.h"
#include "console/terminal.h"
#include "base/settings.h"
#include "support/fixture.h"

namespace {

struct reader_test : client_test {
    // Flushes what is still pending, then takes and empties headless_line_output, so each call
    // returns the text written since the call before it. A test that skips a call finds the older
    // text in its next one.
    std::string flushed() {
        terminal_flush();
        std::string out = headless_line_output;
        headless_line_output.clear();
        return out;
    }
};

TEST_F(reader_test, switches_and_says_so_in_reader_mode) {
    type_line("#reader");
    EXPECT_EQ(line_mode.kind, line_mode_kind::reader);
    EXPECT_EQ(flushed(), "#Reader mode is now ON.\r\n");
    type_line("#reader");
    EXPECT_EQ(line_mode.kind, line_mode_kind::off);
    EXPECT_EQ(flushed(), "#Reader mode is now OFF.\r\n");
    // Taking the flushed text leaves the shown lines alone, so both messages are still there in
    // order.
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Reader mode is now ON.", "#Reader mode is now OFF."}));
}

TEST_F(reader_test, batch_mode_has_no_terminal_to_switch) {
    line_mode.kind = line_mode_kind::batch;
    type_line("#reader");
    EXPECT_EQ(line_mode.kind, line_mode_kind::batch);
    // The refusal ends in a bare \n, while the messages in reader mode above end in \r\n.
    EXPECT_EQ(flushed(), "#READER MODE NEEDS A TERMINAL.\n");
}

TEST_F(reader_test, ansi_turns_the_colours_of_line_mode_on_and_off) {
    struct {
        line_mode_kind kind;
        const char* message;
        int colours, ansi_on;
    } cases[] = {
        {line_mode_kind::reader, "#ANSI colours are now ON.", 1, 1},
        {line_mode_kind::batch, "#ANSI colours are now ON.", 1, 1},
        {line_mode_kind::off, "#ANSI colours are now OFF.", 0, 0},
    };
    for (const auto& c : cases) {
        reset_client();
        line_mode.kind = c.kind;
        type_line("#ansi");
        EXPECT_EQ(shown_lines(), std::vector<std::string>{c.message});
        EXPECT_EQ(line_mode.colours, c.colours);
        EXPECT_EQ(settings.ansi_on, c.ansi_on);
    }
    reset_client();
    line_mode.kind = line_mode_kind::batch;
    // Starting from 1 shows the other direction of the same switch.
    line_mode.colours = 1;
    type_line("#ansi");
    EXPECT_EQ(flushed(), "#ANSI colours are now OFF.\n");
    EXPECT_EQ(line_mode.colours, 0);
}

TEST_F(reader_test, status_read_says_the_status_line_and_each_row_filled_in) {
    type_line("#variable {room} {Hall}");
    type_line("#status read");
    type_line("#statline HP 5");
    type_line("#status 2 {Room $room}");
    type_line("#status read");
    std::vector<std::string> lines = shown_lines();
    // The search wants these four lines next to each other, so a line said for the unset row 1
    // between "HP 5" and "Status row 2" would fail it. $room stays as typed in the confirmation
    // and becomes Hall when the row is read.
    const std::vector<std::string> said = {"Status line: empty", "#Ok. status row {2} now shows {Room $room}.",
                                           "Status line: HP 5", "Status row 2: Room Hall"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), said.begin(), said.end()), lines.end())
        << testing::PrintToString(lines);
}

TEST_F(reader_test, status_rows_are_said_as_they_change_in_line_mode) {
    line_mode.kind = line_mode_kind::batch;
    type_line("#variable {hp} {10}");
    type_line("#status 1 {HP $hp}");
    EXPECT_NE(flushed().find("Status row 1: HP 10\n"), std::string::npos);
    type_line("#variable {hp} {9}");
    status_area_refresh();
    EXPECT_EQ(flushed(), "#Ok. $hp is now set to {9}.\nStatus row 1: HP 9\n");
    // The row's text is still "HP 9", so a second refresh says nothing.
    status_area_refresh();
    EXPECT_EQ(flushed(), "");
}

}  // namespace
