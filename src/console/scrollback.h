#pragma once
// The scrollback: rows that scrolled off the top of the screen, kept as their text and the
// runs of their styles (so a row costs what its text needs, not what the width is), and the
// view that pages back through them over the output area.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/style.h"

struct cell;

// The style of a kept row from cell col on, to the next run's col.
struct scrollback_run {
    std::uint16_t col;
    text_style style;
};

constexpr int default_scrollback_rows = 10000;
// The most rows a player may ask to keep.
constexpr int max_scrollback_rows = 1000000;

// Keeps count cells as the newest row (the oldest drops out past the limit). While the view
// is scrolled back it stays on the same rows.
void scrollback_keep(const cell* cells, int count);
// Keeps a row of count one-cell characters (printable ASCII, text) in the styles of runs
// (the first from column 0, each differing from the one before), blank after them: what
// scrollback_keep keeps of the cells drawn so, without drawing them.
void scrollback_keep_ascii(const char* text, int count, const scrollback_run* runs, int run_count);
// Rows kept now, and the most that are kept (0: none).
int scrollback_size();
int scrollback_limit();
// Sets the limit (0 to max_scrollback_rows); rows past it are dropped, oldest first.
void scrollback_set_limit(int rows);
// Kept row index (0 oldest) as count cells: its characters and styles, blanks after them.
void scrollback_row_cells(int index, cell* out, int count);
// Takes the newest kept row back out into count cells; false when none is kept.
bool scrollback_take_newest(cell* out, int count);
// The text of kept row index in UTF-8 (good until the next row is kept or dropped).
std::string_view scrollback_row_text(int index);
// The newest row below index from whose text holds needle, -1 when none does.
int scrollback_find_back(std::string_view needle, int from);

// How many rows the view is scrolled back (0: the live screen).
int scrollback_view_back();
// Whether the view is scrolled back at all. Held rows only move a view that is already back,
// so this needs no catching up and leaves a flood's held lines held.
bool scrollback_viewing_back();
// Scrolls the view back (rows > 0) or forward (rows < 0), within what is kept.
void scrollback_scroll_view(int rows);
// Back to the live screen; the search mark goes.
void scrollback_to_live();
// Sets how far back the view is (clamped to what is kept).
void scrollback_set_view_back(int rows);
// The kept row marked by the last search, or -1.
int scrollback_marked_row();
void scrollback_set_mark(int index);

// Bytes the kept rows take (their records and the memory their texts and runs are packed in).
std::size_t scrollback_memory_bytes();
// Drops every kept row, back to the default limit and the live view; from now on the rows
// the grid scrolls off come here.
void reset_scrollback();
