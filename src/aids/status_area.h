#pragma once
// The status area's rows: the texts #status set for rows 1 to status_area_max_rows, kept as
// typed (their references are filled in each time a row is drawn, by the caller).
#include <string>

#include "console/screen.h"

// Sets the row's text (row 1 to status_area_max_rows); an empty text removes the row.
void status_area_set(int row, const std::string& text);
// The row's text, "" when it has none.
const std::string& status_area_text(int row);
// How many rows the area takes: up to the highest row that has a text (0: no area).
int status_area_height();
// Every row gone.
void reset_status_area();
