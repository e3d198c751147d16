// The command line in a real terminal: -e lines run after the start-up file, in order, so
// an alias the file defines can be used on the session a first -e line opens.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

TEST(startup_e2e, execute_lines_run_in_order_after_the_start_up_file) {
    test_server server;
    ASSERT_NE(server.port, 0);
    tmux_session t;
    t.write_home_file("gorven.rc", "#alias {greet} {say hello from the file}\n");
    ASSERT_TRUE(t.start({"-e", "#session dragon 127.0.0.1 " + std::to_string(server.port), "--execute", "greet"}));
    ASSERT_EQ(server.accept_client(), 0);
    EXPECT_TRUE(server.wait_for("say hello from the file\n"));
    EXPECT_EQ(server.received[0].find("greet"), std::string::npos) << server.received[0];
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
