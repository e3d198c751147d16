// Kept rows as a ring (a deque, oldest first): each a UTF-8 text with one character per
// cell that is not the second half of a wide one, and the runs of styles over its cells.
// Trailing blanks of the default look are not stored (styled ones, a coloured bar, are).
#include "console/scrollback.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "console/cells.h"
#include "core/utf8.h"

namespace {

struct style_run {
    std::uint16_t col;  // the first cell in this style
    text_style style;
};

struct kept_row {
    std::string text;
    std::vector<style_run> runs;
};

struct scrollback_state {
    std::deque<kept_row> rows;
    int limit = default_scrollback_rows;
    int view_back = 0;
    int marked = -1;
};

scrollback_state kept;

const cell blank_cell = pc_cell(U' ', 7);

// Packs a row of cells into row, whose buffers are reused. One pass writes the text into a
// scratch buffer of the longest size a row can take, then the row takes its exact length.
void pack_row(const cell* cells, int count, kept_row& row) {
    static std::string scratch;
    int used = count;
    while (used > 0 && cells[used - 1] == blank_cell) --used;
    // At most a character and a mark of four bytes each a cell.
    std::size_t longest = static_cast<std::size_t>(used) * 8;
    if (scratch.size() < longest) scratch.resize(longest);
    row.runs.clear();
    char* const begin = scratch.data();
    char* out = begin;
    // The style of the run being written, kept here rather than read back from the runs
    // (that read waited on the store just made whenever a highlight began a run).
    text_style current = used > 0 ? cells[0].style : text_style{};
    if (used > 0) row.runs.push_back({0, current});
    for (int c = 0; c < used; ++c) {
        const cell& now = cells[c];
        if (!(now.style == current)) {
            current = now.style;
            row.runs.push_back({static_cast<std::uint16_t>(c), current});
        }
        if (now.width == 0) continue;
        if (now.ch < 0x80) *out++ = static_cast<char>(now.ch);
        else out += utf8_encode(now.ch, out);
        if (now.mark != 0) out += utf8_encode(now.mark, out);
    }
    row.text.assign(begin, static_cast<std::size_t>(out - begin));
}

void drop_oldest(std::size_t count) {
    count = std::min(count, kept.rows.size());
    if (count == 1) kept.rows.pop_front();   // a flood's case: much cheaper than a range erase
    else kept.rows.erase(kept.rows.begin(), kept.rows.begin() + static_cast<std::ptrdiff_t>(count));
    if (kept.marked >= 0) kept.marked = kept.marked >= static_cast<int>(count) ? kept.marked - static_cast<int>(count) : -1;
    kept.view_back = std::min(kept.view_back, static_cast<int>(kept.rows.size()));
}

}  // namespace

void scrollback_keep(const cell* cells, int count) {
    if (kept.limit == 0) return;
    kept_row row;
    if (static_cast<int>(kept.rows.size()) >= kept.limit) {
        // A full ring: the oldest row's memory takes the new one (a flood keeps a row for
        // every line it shows, and so allocates nothing once the ring is full).
        row = std::move(kept.rows.front());
        drop_oldest(1);
    }
    pack_row(cells, count, row);
    kept.rows.push_back(std::move(row));
    if (kept.view_back > 0) ++kept.view_back;
    if (static_cast<int>(kept.rows.size()) > kept.limit) drop_oldest(kept.rows.size() - static_cast<std::size_t>(kept.limit));
}

int scrollback_size() { return static_cast<int>(kept.rows.size()); }
int scrollback_limit() { return kept.limit; }

void scrollback_set_limit(int rows) {
    kept.limit = std::clamp(rows, 0, max_scrollback_rows);
    if (static_cast<int>(kept.rows.size()) > kept.limit) drop_oldest(kept.rows.size() - static_cast<std::size_t>(kept.limit));
    if (kept.limit == 0) kept.rows.shrink_to_fit();
}

void scrollback_row_cells(int index, cell* out, int count) {
    std::fill_n(out, count, blank_cell);
    if (index < 0 || index >= scrollback_size()) return;
    const kept_row& row = kept.rows[static_cast<std::size_t>(index)];
    std::size_t run = 0;
    int col = 0;
    auto style_at = [&](int c) {
        while (run + 1 < row.runs.size() && row.runs[run + 1].col <= c) ++run;
        return row.runs.empty() ? blank_cell.style : row.runs[run].style;
    };
    for (std::size_t pos = 0; pos < row.text.size() && col < count;) {
        char32_t ch;
        int n = utf8_decode(row.text.data() + pos, row.text.size() - pos, &ch);
        pos += n > 0 ? static_cast<std::size_t>(n) : 1;
        if (n <= 0) ch = replacement_char;
        int width = char_width(ch);
        if (width == 0) {
            int base = col - 1;
            if (base > 0 && out[base].width == 0) --base;
            if (base >= 0) out[base].mark = ch;
            continue;
        }
        if (col + width > count) break;
        out[col].ch = ch;
        out[col].mark = 0;
        out[col].width = static_cast<unsigned char>(width);
        out[col].style = style_at(col);
        if (width == 2) {
            out[col + 1] = out[col];
            out[col + 1].ch = U' ';
            out[col + 1].width = 0;
            out[col + 1].style = style_at(col + 1);
        }
        col += width;
    }
}

bool scrollback_take_newest(cell* out, int count) {
    if (kept.rows.empty()) return false;
    scrollback_row_cells(scrollback_size() - 1, out, count);
    kept.rows.pop_back();
    if (kept.marked >= scrollback_size()) kept.marked = -1;
    kept.view_back = std::min(kept.view_back, scrollback_size());
    return true;
}

const std::string& scrollback_row_text(int index) { return kept.rows[static_cast<std::size_t>(index)].text; }

int scrollback_view_back() { return kept.view_back; }

void scrollback_scroll_view(int rows) { scrollback_set_view_back(kept.view_back + rows); }

void scrollback_set_view_back(int rows) {
    kept.view_back = std::clamp(rows, 0, scrollback_size());
    if (kept.view_back == 0) kept.marked = -1;
}

void scrollback_to_live() { scrollback_set_view_back(0); }

int scrollback_marked_row() { return kept.marked; }
void scrollback_set_mark(int index) { kept.marked = index; }

std::size_t scrollback_memory_bytes() {
    std::size_t bytes = 0;
    for (const kept_row& row : kept.rows) {
        bytes += sizeof row;
        // A short text lives inside the string record itself.
        if (row.text.capacity() > std::string().capacity()) bytes += row.text.capacity() + 1;
        bytes += row.runs.capacity() * sizeof(style_run);
    }
    return bytes;
}

void reset_scrollback() {
    kept = scrollback_state{};
    row_scrolled_off = scrollback_keep;
}
