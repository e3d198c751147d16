#include "support/fixture.h"

#include "command/parser.h"
#include "console/cells.h"
#include "console/headless.h"
#include "app/state.h"
#include "net/session.h"

void reset_client() {
    reset_process_state();
    reset_headless();
}

void client_test::SetUp() { reset_client(); }
void client_test::TearDown() { reset_client(); }

std::vector<std::string> output_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r <= 22; ++r) rows.push_back(memory_row_text(r));
    return rows;
}

std::vector<std::string> shown_lines() {
    std::vector<std::string> lines;
    for (const auto& row : output_rows())
        if (!row.empty()) lines.push_back(row);
    return lines;
}

void type_line(const std::string& line) {
    active_session = run_input_line(line.c_str(), active_session);
}
