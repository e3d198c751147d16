#include "aids/status_area.h"

// The texts of the status area's rows. Drawing them, with their references filled in, is
// the status commands' business; the screen owns the rows themselves.

static std::string rows[status_area_max_rows];

void status_area_set(int row, const std::string& text) {
    if (row >= 1 && row <= status_area_max_rows) rows[row - 1] = text;
}

const std::string& status_area_text(int row) {
    static const std::string none;
    return row >= 1 && row <= status_area_max_rows ? rows[row - 1] : none;
}

int status_area_height() {
    for (int row = status_area_max_rows; row >= 1; --row)
        if (!rows[row - 1].empty()) return row;
    return 0;
}

void reset_status_area() {
    for (std::string& text : rows) text.clear();
}
