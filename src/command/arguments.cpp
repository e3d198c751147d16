/*
 * Scans command arguments through scan_braced_arg and shows an error when a brace stays open; the
 * other two functions build on take_braced_arg.
 */
#include "command/arguments.h"

#include <cstring>
#include <vector>

#include "command/scan.h"
#include "session/output.h"

const char* take_braced_arg(const char* src, char* dst, int whole) {
    bool unmatched = false;
    const char* stop = scan_braced_arg(src, dst, whole, &unmatched);
    if (unmatched) show_line("#Unmatched braces error!", nullptr);
    return stop;
}

void take_two_args(const char* src, char* first, char* second) {
    // The inner call runs first, and where it stops is where the second scan starts.
    take_braced_arg(take_braced_arg(src, first, 0), second, 1);
}

std::string take_arg(const char* src, int whole, const char** rest) {
    std::vector<char> buffer(std::strlen(src) + 1);
    const char* stop = take_braced_arg(src, buffer.data(), whole);
    if (rest != nullptr) *rest = stop;
    return std::string(buffer.data());
}
