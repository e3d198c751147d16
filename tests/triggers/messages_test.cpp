// Which session may show a line: none (the client's own) or the active one, and only while
// the output echo is on.
#include "session/output.h"

#include "console/cells.h"
#include "console/screen.h"
#include "base/settings.h"
#include "session/session.h"
#include "support/fixture.h"

namespace {

struct messages_test : client_test {};

TEST_F(messages_test, show_line_only_for_no_session_or_the_active_one) {
    session_record* other = session_create("other", "", -1);
    session_record* active = session_create("active", "", -1);
    active_session = active;
    struct { session_record* session; int echo; bool shown; } cases[] = {
        {nullptr, 1, true}, {active, 1, true}, {other, 1, false}, {nullptr, 0, false}, {active, 0, false}};
    for (const auto& c : cases) {
        reset_cells();
        reset_screen();
        settings.output_echo = c.echo;
        show_line("hello", c.session);
        EXPECT_EQ(memory_row_text(0) == "hello", c.shown) << c.echo;
        EXPECT_EQ(screen.output_written, c.shown ? 1 : 0) << c.echo;
        EXPECT_EQ(screen.out_row, c.shown ? 1 : 0) << c.echo;
    }
    active_session = nullptr;
}

}  // namespace
