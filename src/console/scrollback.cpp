// Kept rows, oldest first, packed one after another into large chunks of memory: each row is
// a UTF-8 text with one character per cell that is not the second half of a wide one,
// followed by the runs of styles over its cells (none when it is all in the default look). Trailing blanks of the default look are not
// stored (styled ones, a coloured bar, are). Writing a flood's rows one after another into
// the newest chunk touches memory in order, where a record of its own per row would reuse
// the oldest row's scattered buffers; a chunk whose rows have all dropped out is reused.
#include "console/scrollback.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "base/byte_scan.h"
#include "console/cells.h"
#include "base/utf8.h"

namespace {

using style_run = scrollback_run;

// Where a kept row's bytes are: text_length bytes of text at offset in its chunk, then
// run_count style runs.
struct row_place {
    std::uint32_t chunk;   // the chunk's number (numbers grow as chunks are added)
    std::uint32_t offset;
    std::uint32_t text_length;
    std::uint32_t run_count;
};

// The rows' places, oldest first, in a ring that doubles when full and is never shifted: a
// flood's newest row in and its oldest out are an index step each.
class row_ring {
public:
    std::size_t size() const { return count_; }
    std::size_t capacity() const { return places_.size(); }
    bool empty() const { return count_ == 0; }
    row_place& operator[](std::size_t i) { return places_[(first_ + i) & mask_]; }
    const row_place& operator[](std::size_t i) const { return places_[(first_ + i) & mask_]; }
    row_place& front() { return places_[first_]; }
    row_place& back() { return (*this)[count_ - 1]; }
    void push_back(const row_place& place) {
        if (count_ == slots_) [[unlikely]] grow();
        (*this)[count_++] = place;
    }
    void pop_back() { --count_; }
    void drop_front(std::size_t count) {
        first_ = (first_ + count) & mask_;
        count_ -= count;
    }
    void release() {
        if (count_ == 0) *this = row_ring{};
    }

private:
    [[gnu::noinline]] void grow() {
        std::vector<row_place> bigger(places_.empty() ? 64 : 2 * places_.size());
        for (std::size_t i = 0; i < count_; ++i) bigger[i] = (*this)[i];
        places_.swap(bigger);
        first_ = 0;
        slots_ = places_.size();
        mask_ = slots_ - 1;
    }
    std::vector<row_place> places_;   // a power of two of them, or none
    std::size_t first_ = 0, count_ = 0;
    std::size_t slots_ = 0;           // places_.size()
    std::size_t mask_ = 0;            // slots_ - 1 (0 with none: nothing is read then)
};

struct chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
};

// A chunk holds many rows; one longer row than fits gets a chunk of its own size.
constexpr std::size_t chunk_bytes = 64 * 1024;

struct scrollback_state {
    row_ring rows;
    std::deque<chunk> chunks;
    std::uint32_t first_chunk = 0;   // the number of chunks.front()
    chunk* newest = nullptr;         // chunks.back(), and its number: a flood's every row goes there
    std::uint32_t newest_number = 0;
    chunk spare;                     // a chunk whose rows all dropped out, kept for the next one
    int limit = default_scrollback_rows;
    int view_back = 0;
    int marked = -1;
};

scrollback_state kept;

const cell blank_cell = pc_cell(U' ', 7);

chunk& chunk_of(const row_place& row) { return kept.chunks[row.chunk - kept.first_chunk]; }

// A chunk with room for bytes at its end, added when the newest has none.
chunk& chunk_with_room(std::size_t bytes) {
    if (!kept.chunks.empty() && kept.chunks.back().capacity - kept.chunks.back().used >= bytes) return kept.chunks.back();
    chunk fresh;
    if (kept.spare.capacity >= bytes) {
        fresh = std::move(kept.spare);
        kept.spare = chunk{};
    } else {
        fresh.capacity = std::max(chunk_bytes, bytes);
        fresh.bytes = std::make_unique<char[]>(fresh.capacity);
    }
    fresh.used = 0;
    if (kept.chunks.empty()) kept.first_chunk = 0;
    kept.chunks.push_back(std::move(fresh));
    kept.newest = &kept.chunks.back();
    kept.newest_number = kept.first_chunk + static_cast<std::uint32_t>(kept.chunks.size() - 1);
    return kept.chunks.back();
}

// Releases the chunks before the oldest row's (the newest stays, for the next rows).
void release_old_chunks() {
    while (kept.chunks.size() > 1 && (kept.rows.empty() || kept.rows.front().chunk != kept.first_chunk)) {
        if (kept.spare.capacity < kept.chunks.front().capacity) kept.spare = std::move(kept.chunks.front());
        kept.chunks.pop_front();
        ++kept.first_chunk;
    }
    if (kept.rows.empty() && !kept.chunks.empty()) kept.chunks.front().used = 0;
}

// Packs a row of cells behind the newest row, in one pass.
void pack_row(const cell* cells, int count) {
    static std::vector<style_run> runs;
    int used = count;
    while (used > 0 && cells[used - 1] == blank_cell) --used;
    // At most a character and its marks of four bytes each a cell, and a run a cell.
    chunk& into = chunk_with_room(static_cast<std::size_t>(used) * (4 * (1 + cell_marks_max) + sizeof(style_run)));
    char* const begin = into.bytes.get() + into.used;
    char* out = begin;
    runs.clear();
    // The style of the run being written, kept here rather than read back from the runs
    // (that read waited on the store just made whenever a highlight began a run).
    text_style current = used > 0 ? cells[0].style : text_style{};
    if (used > 0) runs.push_back({0, current});
    for (int c = 0; c < used; ++c) {
        const cell& now = cells[c];
        if (!(now.style == current)) {
            current = now.style;
            runs.push_back({static_cast<std::uint16_t>(c), current});
        }
        if (now.width == 0) continue;
        if (now.ch < 0x80) *out++ = static_cast<char>(now.ch);
        else out += utf8_encode(now.ch, out);
        for (char32_t m : now.marks)
            if (m != 0) out += utf8_encode(m, out);
    }
    std::size_t text_length = static_cast<std::size_t>(out - begin);
    // A row all in the default look needs no run: a row without runs is read so.
    if (runs.size() == 1 && runs[0].style == blank_cell.style) runs.clear();
    if (!runs.empty()) std::memcpy(out, runs.data(), runs.size() * sizeof(style_run));
    kept.rows.push_back({kept.first_chunk + static_cast<std::uint32_t>(kept.chunks.size() - 1),
                         static_cast<std::uint32_t>(into.used), static_cast<std::uint32_t>(text_length),
                         static_cast<std::uint32_t>(runs.size())});
    into.used += text_length + runs.size() * sizeof(style_run);
}

void drop_oldest(std::size_t count) {
    count = std::min(count, kept.rows.size());
    const std::uint32_t oldest_chunk = kept.rows.empty() ? 0 : kept.rows.front().chunk;
    kept.rows.drop_front(count);
    // Chunks go only when the oldest row left is in a newer one (or none is left).
    if (kept.rows.empty() || kept.rows.front().chunk != oldest_chunk) release_old_chunks();
    if (kept.marked >= 0) kept.marked = kept.marked >= static_cast<int>(count) ? kept.marked - static_cast<int>(count) : -1;
    kept.view_back = std::min(kept.view_back, static_cast<int>(kept.rows.size()));
}

// drop_oldest(1), as a full scrollback does for each row it keeps.
inline void drop_oldest_row() {
    const std::uint32_t oldest_chunk = kept.rows.front().chunk;
    kept.rows.drop_front(1);
    if (kept.rows.empty() || kept.rows.front().chunk != oldest_chunk) [[unlikely]] release_old_chunks();
    if (kept.marked >= 0) --kept.marked;   // the marked row itself gone: -1
    kept.view_back = std::min(kept.view_back, static_cast<int>(kept.rows.size()));
}

// The style run k of a kept row (runs are stored unaligned).
style_run run_of(const row_place& row, std::size_t k) {
    style_run run;
    std::memcpy(&run, chunk_of(row).bytes.get() + row.offset + row.text_length + k * sizeof(style_run), sizeof run);
    return run;
}

}  // namespace

void scrollback_keep(const cell* cells, int count) {
    grid_catch_up();
    if (kept.limit == 0) return;
    if (static_cast<int>(kept.rows.size()) >= kept.limit) drop_oldest(kept.rows.size() - static_cast<std::size_t>(kept.limit) + 1);
    pack_row(cells, count);
    if (kept.view_back > 0) ++kept.view_back;
}

void scrollback_keep_ascii(const char* text, int count, const scrollback_run* runs, int run_count) {
    if (kept.limit == 0) return;
    if (static_cast<int>(kept.rows.size()) >= kept.limit) {
        if (static_cast<int>(kept.rows.size()) == kept.limit) drop_oldest_row();
        else drop_oldest(kept.rows.size() - static_cast<std::size_t>(kept.limit) + 1);
    }
    // Trailing blanks of the default look are not kept, nor the runs that begin among them.
    int used = count, runs_used = run_count;
    for (;;) {
        while (runs_used > 0 && runs[runs_used - 1].col >= used) --runs_used;
        if (used == 0 || text[used - 1] != ' ' || runs_used == 0 || !(runs[runs_used - 1].style == blank_cell.style)) break;
        --used;
    }
    if (runs_used == 1 && runs[0].style == blank_cell.style) runs_used = 0;
    const std::size_t run_bytes = static_cast<std::size_t>(runs_used) * sizeof(style_run);
    const std::size_t bytes = static_cast<std::size_t>(used) + run_bytes;
    chunk& into = kept.newest && kept.newest->capacity - kept.newest->used >= bytes ? *kept.newest : chunk_with_room(bytes);
    char* const begin = into.bytes.get() + into.used;
    if (used > 0) std::memcpy(begin, text, static_cast<std::size_t>(used));
    if (runs_used > 0) std::memcpy(begin + used, runs, run_bytes);
    kept.rows.push_back({kept.newest_number, static_cast<std::uint32_t>(into.used), static_cast<std::uint32_t>(used),
                         static_cast<std::uint32_t>(runs_used)});
    into.used += static_cast<std::size_t>(used) + run_bytes;
    if (kept.view_back > 0) ++kept.view_back;
}

int scrollback_size() {
    grid_catch_up();
    return static_cast<int>(kept.rows.size());
}
int scrollback_limit() { return kept.limit; }

void scrollback_set_limit(int rows) {
    grid_catch_up();
    kept.limit = std::clamp(rows, 0, max_scrollback_rows);
    if (static_cast<int>(kept.rows.size()) > kept.limit) drop_oldest(kept.rows.size() - static_cast<std::size_t>(kept.limit));
    if (kept.limit == 0) {
        kept.rows.release();
        kept.chunks.clear();
        kept.newest = nullptr;
        kept.spare = chunk{};
    }
}

void scrollback_row_cells(int index, cell* out, int count) {
    grid_catch_up();
    std::fill_n(out, count, blank_cell);
    if (index < 0 || index >= scrollback_size()) return;
    const row_place& row = kept.rows[static_cast<std::size_t>(index)];
    const std::string_view text = scrollback_row_text(index);
    std::size_t run = 0;
    style_run now = row.run_count > 0 ? run_of(row, 0) : style_run{0, blank_cell.style};
    style_run next = row.run_count > 1 ? run_of(row, 1) : style_run{};
    auto style_at = [&](int c) {
        while (run + 1 < row.run_count && next.col <= c) {
            now = next;
            ++run;
            if (run + 1 < row.run_count) next = run_of(row, run + 1);
        }
        return now.style;
    };
    int col = 0;
    for (std::size_t pos = 0; pos < text.size() && col < count;) {
        char32_t ch;
        int n = utf8_decode(text.data() + pos, text.size() - pos, &ch);
        pos += n > 0 ? static_cast<std::size_t>(n) : 1;
        if (n <= 0) ch = replacement_char;
        int width = char_width(ch);
        if (width == 0) {
            int base = col - 1;
            if (base > 0 && out[base].width == 0) --base;
            if (base >= 0) cell_add_mark(out[base], ch);
            continue;
        }
        if (col + width > count) break;
        out[col].ch = ch;
        cell_clear_marks(out[col]);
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
    grid_catch_up();
    if (kept.rows.empty()) return false;
    scrollback_row_cells(scrollback_size() - 1, out, count);
    // The newest row is the last one written into its chunk: its bytes become free again.
    chunk_of(kept.rows.back()).used = kept.rows.back().offset;
    kept.rows.pop_back();
    if (kept.marked >= scrollback_size()) kept.marked = -1;
    kept.view_back = std::min(kept.view_back, scrollback_size());
    return true;
}

std::string_view scrollback_row_text(int index) {
    grid_catch_up();
    const row_place& row = kept.rows[static_cast<std::size_t>(index)];
    return {chunk_of(row).bytes.get() + row.offset, row.text_length};
}

int scrollback_find_back(std::string_view needle, int from) {
    grid_catch_up();
    for (int index = std::min(from, static_cast<int>(kept.rows.size())) - 1; index >= 0; --index) {
        const row_place& row = kept.rows[static_cast<std::size_t>(index)];
        const char* text = chunk_of(row).bytes.get() + row.offset;
        if (find_text(text, row.text_length, needle.data(), needle.size()) != nullptr) return index;
    }
    return -1;
}

int scrollback_view_back() {
    grid_catch_up();
    return kept.view_back;
}

bool scrollback_viewing_back() { return kept.view_back > 0; }

void scrollback_scroll_view(int rows) { scrollback_set_view_back(kept.view_back + rows); }

void scrollback_set_view_back(int rows) {
    grid_catch_up();
    kept.view_back = std::clamp(rows, 0, scrollback_size());
    if (kept.view_back == 0) kept.marked = -1;
}

void scrollback_to_live() { scrollback_set_view_back(0); }

int scrollback_marked_row() {
    grid_catch_up();
    return kept.marked;
}
void scrollback_set_mark(int index) {
    grid_catch_up();
    kept.marked = index;
}

std::size_t scrollback_memory_bytes() {
    grid_catch_up();
    std::size_t bytes = kept.rows.capacity() * sizeof(row_place) + kept.spare.capacity;
    for (const chunk& c : kept.chunks) bytes += c.capacity;
    return bytes;
}

void reset_scrollback() {
    grid_catch_up();
    kept = scrollback_state{};
    row_scrolled_off = scrollback_keep;
}
