/*
 * Copies, appends and formats C strings within a capacity that counts the terminator. append_text
 * hands the room left in dst to copy_text, so both cut between UTF-8 characters; format_text
 * leaves the cut to vsnprintf, which counts bytes.
 */
#include "base/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/fatal.h"
#include "base/utf8.h"

bool copy_text(char* dst, std::size_t cap, const char* src) {
    if (cap == 0) return false;
    std::size_t len = std::strlen(src);
    bool whole = len < cap;
    if (!whole) len = utf8_safe_cut(src, len, cap - 1);
    std::memmove(dst, src, len);
    dst[len] = '\0';
    return whole;
}

bool append_text(char* dst, std::size_t cap, const char* src) {
    std::size_t used = std::strlen(dst);
    if (used >= cap) return false;
    return copy_text(dst + used, cap - used, src);
}

int format_text(char* dst, std::size_t cap, const char* fmt, ...) {
    if (cap == 0) return 0;
    va_list args;
    va_start(args, fmt);
    int wanted = std::vsnprintf(dst, cap, fmt, args);
    va_end(args);
    if (wanted < 0) {
        dst[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text wanted: with cap 8 and 20 wanted, 7 were
    // written.
    return static_cast<std::size_t>(wanted) < cap ? wanted : static_cast<int>(cap - 1);
}

std::unique_ptr<char[]> dup_string(const char* text) {
    std::size_t len = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[len]);
    if (!copy) fatal_error("Not enought memory for strdup.");
    std::memcpy(copy.get(), text, len);
    return copy;
}
