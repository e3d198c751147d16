// The common ending: status 0 and the farewell repeated on the normal terminal (standard
// output, sent to standard error here so the death test can read it).
#include "command/shutdown.h"

#include <unistd.h>

#include "app/startup.h"
#include "support/fixture.h"

namespace {

struct shutdown_test : client_test {};

TEST_F(shutdown_test, quit_handler_repeats_the_three_lines_and_exits_zero) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            quit_handler();
        },
        ::testing::ExitedWithCode(0),
        "\n\rYour fireball hits GORVEN with full force, causing an immediate death.\n\r"
        "GORVEN is dead! R.I.P.\n\rYour blood freezes as you hear GORVEN's death cry.\n\r$");
}

TEST_F(shutdown_test, lines_without_a_line_end_get_one_on_the_terminal) {
    static const char* const lines[] = {"first", "second"};
    EXPECT_EXIT(
        {
            dup2(2, 1);
            exit_client(lines, 2, true);
        },
        ::testing::ExitedWithCode(0), "^first\nsecond\n$");
}

}  // namespace
