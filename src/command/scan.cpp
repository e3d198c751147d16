#include "command/scan.h"
// The scanners of the command language: words, the rest of a command, raw command texts
// and braced arguments. Every scanner writes at most what it read, so a destination as
// large as the source suffices and the source may be the destination itself. They show
// nothing: a braced argument that never closes is reported to the caller.

#include <cstring>

const char* skip_spaces(const char* text) {
    while (is_white_space(*text)) ++text;
    return text;
}

// Copies the run of src up to the first of the stop characters (or the end) to dst;
// both move past it. The run may overlap its destination, which never lies ahead of it.
static void copy_run(const char*& src, char*& dst, const char* stops) {
    std::size_t n = std::strcspn(src, stops);
    std::memmove(dst, src, n);
    src += n;
    dst += n;
}

const char* get_word(const char* src, char* dst) {
    src = skip_spaces(src);
    bool quoted = false;
    for (;;) {
        copy_run(src, dst, quoted ? "\\\"" : "\\\"; ");
        if (!*src) break;
        if (*src == '\\') {
            if (src[1]) *dst++ = src[1], src += 2;
            else ++src;  // a lone trailing backslash is dropped
        } else if (*src == '"') {
            quoted = !quoted;
            ++src;
        } else {
            break;   // a blank or ; outside quotes
        }
    }
    *dst = '\0';
    return src;
}

// The two rest scanners differ in whether escapes are kept and where a ; stops.
static const char* take_rest(const char* src, char* dst, bool keep_escapes) {
    src = skip_spaces(src);
    int depth = 0;
    for (;;) {
        copy_run(src, dst, "\\;{}");
        if (!*src) break;
        if (*src == '\\') {
            if (keep_escapes) {
                *dst++ = *src++;
                if (*src) *dst++ = *src++;
            } else {
                if (src[1]) *dst++ = src[1], src += 2;
                else ++src;
            }
            continue;
        }
        if (*src == ';' && (keep_escapes ? depth <= 0 : depth == 0)) break;
        if (*src == '{') ++depth;
        else if (*src == '}') --depth;
        *dst++ = *src++;
    }
    *dst = '\0';
    return src;
}

const char* get_rest(const char* src, char* dst) { return take_rest(src, dst, false); }

const char* get_command_text(const char* src, char* dst) { return take_rest(src, dst, true); }

const char* scan_braced_arg(const char* src, char* dst, int whole, bool* unmatched) {
    *unmatched = false;
    src = skip_spaces(src);
    if (*src != '{') return whole ? get_rest(src, dst) : get_word(src, dst);
    ++src;
    int depth = 0;
    for (;;) {
        copy_run(src, dst, "{}\\");
        if (!*src) break;
        if (*src == '\\') {
            // An escaped brace is text, not a brace: both bytes stay for the scanners after.
            *dst++ = *src++;
            if (*src) *dst++ = *src++;
            continue;
        }
        if (*src == '}') {
            if (depth == 0) {
                *dst = '\0';
                return src + 1;
            }
            --depth;
        } else {
            ++depth;
        }
        *dst++ = *src++;
    }
    *dst = '\0';
    *unmatched = true;
    return src;
}
